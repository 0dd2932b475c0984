// Entry points ctlmodule's frame and task roots call whose own code joins the module later: the
// main root with its published fields and a library's start-up. Each stands in with the smallest faithful
// behaviour; delete an entry here
// when its real definition is linked into the module.
#include "ctl/binding.h"
#include "ctl/task_frame.h"
#include "task_roots/task_roots.h"

extern "C" {

#ifndef CTL_BENCHMARK_MAIN_ROOT  // the benchmark build brings a main root of its own
void QTXlink_SCADE0_QTXIntegration_Toplevel(void) {}
void QTXlink_SCADE0_reset_QTXIntegration_Toplevel(void) {}
#endif
// The main root's context until the machine's own root joins: the fields it publishes as
// observables, in the numbers per type it has (575 booleans, 305 integers, 722 reals).
struct MainRootStandIn {
  kcg_bool booleans[575];
  kcg_int integers[305];
  kcg_real reals[722];
} Ctxt_QTXlink_SCADE0_QTXIntegration_Toplevel;

void ctl_main_root_observables(observable_slot_t fields[OBS_MAIN_ROOT_FIELDS], const void** context,
                               size_t* context_size) {
  MainRootStandIn& c = Ctxt_QTXlink_SCADE0_QTXIntegration_Toplevel;
  size_t n = 0;
  for (kcg_bool& b : c.booleans) fields[n++] = {reinterpret_cast<uintptr_t>(&b), OBS_TYPE_BOOL};
  for (kcg_int& i : c.integers) fields[n++] = {reinterpret_cast<uintptr_t>(&i), OBS_TYPE_INT};
  for (kcg_real& r : c.reals) fields[n++] = {reinterpret_cast<uintptr_t>(&r), OBS_TYPE_REAL};
  *context = &c;
  *context_size = sizeof c;
}

}  // extern "C"
