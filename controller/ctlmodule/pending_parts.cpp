// The main root as the packages' own tests see it: the frame and the task roots call it, but a
// package's test runs its own operators through a root of its own, so this one does nothing. Its
// context keeps the numbers per type of the machine's root (root/observables.tab).
// The module itself carries the machine's root (root/main_root.cpp).
#include "ctl/binding.h"
#include "ctl/task_frame.h"
#include "ctl_root/table_counts.h"
#include "task_roots/task_roots.h"

extern "C" {

void QTXlink_SCADE0_QTXIntegration_Toplevel(void) {}
void QTXlink_SCADE0_reset_QTXIntegration_Toplevel(void) {}
struct MainRootStandIn {
  kcg_bool booleans[CTL_ROOT_OBSERVABLE_BOOLS];
  kcg_int integers[CTL_ROOT_OBSERVABLE_INTS];
  kcg_real reals[CTL_ROOT_OBSERVABLE_REALS];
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
