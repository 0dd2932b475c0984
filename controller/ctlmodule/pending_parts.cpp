// The entry of the packages' own tests: the frame bound with the task roots of the module, but a
// main root that does nothing, since a package's test runs its own operators through a root of its
// own. The stand-in's context keeps the numbers per type of the machine's root
// (root/observables.tab). The module itself hands the frame the machine's root (module.cpp).
#include "ctl/binding.h"
#include "ctl/task_frame.h"
#include "ctl_root/table_counts.h"
#include "task_roots/task_roots.h"

namespace {

struct MainRootStandIn {
  kcg_bool booleans[CTL_ROOT_OBSERVABLE_BOOLS];
  kcg_int integers[CTL_ROOT_OBSERVABLE_INTS];
  kcg_real reals[CTL_ROOT_OBSERVABLE_REALS];
} g_main_root;

void MainRootCycle() {}
void MainRootReset() {}

void MainRootObservables(observable_slot_t fields[OBS_MAIN_ROOT_FIELDS], const void** context, size_t* context_size) {
  size_t n = 0;
  for (kcg_bool& b : g_main_root.booleans) fields[n++] = {reinterpret_cast<uintptr_t>(&b), OBS_TYPE_BOOL};
  for (kcg_int& i : g_main_root.integers) fields[n++] = {reinterpret_cast<uintptr_t>(&i), OBS_TYPE_INT};
  for (kcg_real& r : g_main_root.reals) fields[n++] = {reinterpret_cast<uintptr_t>(&r), OBS_TYPE_REAL};
  *context = &g_main_root;
  *context_size = sizeof g_main_root;
}

const ctl::TaskRoots kRoots = {
    {MainRootCycle, MainRootReset},
    {QTXlink_SCADE1_QTXIntegration_Toplevel, QTXlink_SCADE1_reset_QTXIntegration_Toplevel},
    {QTXlink_SCADE2_QTXIntegration_Toplevel, QTXlink_SCADE2_reset_QTXIntegration_Toplevel},
    {QTXlink_SCADE3_QTXIntegration_Toplevel, QTXlink_SCADE3_reset_QTXIntegration_Toplevel},
    MainRootObservables,
};

// The tests of the observables table read it without binding a run-time: the roots are in use
// from the program's start.
const bool g_roots_in_use = (ctl::UseTaskRoots(kRoots), true);

}  // namespace

extern "C" int32_t sc_app_init(uint32_t, uint32_t, ma_appif_core_t* core, ma_appif_app_t* app, ma_appif_os_t* os,
                               ma_appif_ansic_t* ansic) {
  return ctl::Bind(core, app, os, ansic, kRoots);
}
