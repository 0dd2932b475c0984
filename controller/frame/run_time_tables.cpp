// The run-time's function tables as sc_app_init keeps them: every library of the module calls the
// run-time through these (ctl::CallCore), so they sit below the libraries that the module's
// start-up in turn starts.
#include "ctl/binding.h"

extern "C" {

ma_appif_core_t* sc_core = nullptr;
ma_appif_app_t* sc_app = nullptr;
ma_appif_os_t* sc_os = nullptr;
ma_appif_ansic_t* sc_ansic = nullptr;

}  // extern "C"
