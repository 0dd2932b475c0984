// Entry points ctlmodule's frame calls whose own code joins the module later: the task roots,
// the observables table and the libraries' start-up. Each stands in with the smallest faithful
// behaviour (a library start registers the library, as the real one does); delete an entry here
// when its real definition is linked into the module.
#include "ctl/binding.h"
#include "ctl/task_frame.h"

namespace {

void RegisterLibrary(const char* name, const char* version, const char* environment) {
  ctl::CallCore<18>(name, version, environment, __DATE__, __TIME__);
}

}  // namespace

extern "C" {

#ifndef CTL_BENCHMARK_MAIN_ROOT  // the benchmark build brings a main root of its own
void QTXlink_SCADE0_QTXIntegration_Toplevel(void) {}
void QTXlink_SCADE0_reset_QTXIntegration_Toplevel(void) {}
#endif
void QTXlink_SCADE1_QTXIntegration_Toplevel(void) {}
void QTXlink_SCADE1_reset_QTXIntegration_Toplevel(void) {}
void QTXlink_SCADE2_QTXIntegration_Toplevel(void) {}
void QTXlink_SCADE2_reset_QTXIntegration_Toplevel(void) {}
void QTXlink_SCADE3_QTXIntegration_Toplevel(void) {}
void QTXlink_SCADE3_reset_QTXIntegration_Toplevel(void) {}

// An object directory of three slots with no table yet.
const uintptr_t __obj__table[3] = {3, 0, 0};
void observables_init(void) {}
int32_t hardware_config(void*, void*, void*) { return 0; }
int32_t read_SC_Obj(uint32_t, uint32_t, uint32_t, uint32_t, void*) { return 0; }
int32_t write_SC_Obj(uint32_t, uint32_t, uint32_t, uint32_t, const void*) { return 0; }

void safety_lib_init(void) { RegisterLibrary("safety_lib", "1.500", "06500"); }
void common_lib_init(void) { RegisterLibrary("common_lib", "1.117", "06500"); }
void security_lib_init(void) { RegisterLibrary("security_lib", "1.501", "06500"); }

}  // extern "C"
