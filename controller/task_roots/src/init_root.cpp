// The initialisation task: software-update detection with the parameter import, and the boot
// identification.
#include "cells.h"
#include "ctl/task_frame.h"
#include "platform/common_lib.h"
#include "task_roots/task_roots.h"

namespace {

// Retained version cells and their inputs.
constexpr int kStoredVersionCell = 139;    // D/2
// Holds the version that the last accepted version change replaced.
constexpr int kPreviousVersionCell = 173;  // D/2

}  // namespace

extern "C" {

Ctxt_QTXlink_SCADE1_QTXIntegration_Toplevel_t Ctxt_QTXlink_SCADE1_QTXIntegration_Toplevel;

// Only the state of the two messages is reset here; the versions, the count and the error are
// assigned anew by each call.
void opInitCorrValuesCFunc_reset_pkInitFunctions(outC_opInitCorrValuesCFunc_pkInitFunctions *outC) {
  msg_put_IntInt_reset_QTX_Lib(&outC->done_message);
  msg_put_IntInt_reset_QTX_Lib(&outC->failed_message);
}

// Chooses by comparing stored with current: 0 to 120 takes the version over without an import, 118
// to 120 imports first, and 120 to 118 takes the lower version over without an import.
void opInitCorrValuesCFunc_pkInitFunctions(kcg_int stored, kcg_int previous, kcg_int machine_type, kcg_int current,
                                           outC_opInitCorrValuesCFunc_pkInitFunctions *outC) {
  // Without the test for 0, a first start would count as an update and run the import.
  const bool update = stored != 0 && current > stored;
  // These stay 0 when no import runs, so both outputs then read 0.
  kcg_int count = 0, error = 0;
  kcg_bool done = kcg_false;
  if (update) InitCorrValsOnSWUpd_pkInitFunctions(kcg_true, machine_type, stored, &count, &done, &error);
  // Stored goes in the upper half and current in the lower: 118 and 120 give 118 * 65536 + 120 =
  // 7733368. The halves read back cleanly only while current fits in 16 bits.
  const kcg_int versions =
      static_cast<kcg_int>((static_cast<uint32_t>(stored) << 16) + static_cast<uint32_t>(current));
  // Both messages are put on each activation, even with a false condition, because a condition
  // that falls is what clears a message raised earlier.
  msg_put_IntInt_QTX_Lib(update && done, INIT_MSG_IMPORT_DONE, group_applicat_QTX_Lib,
                         subgroup_applicat_machine_QTX_Lib, priority_04_info_QTX_Lib, count, versions,
                         &outC->done_message);
  msg_put_IntInt_QTX_Lib(update && !done, INIT_MSG_IMPORT_FAILED, group_applicat_QTX_Lib,
                         subgroup_applicat_machine_QTX_Lib, priority_10_error_QTX_Lib, error, versions,
                         &outC->failed_message);
  // A failed import keeps the old version, so the next start tries it again.
  if (stored == 0 || current < stored || done) {
    outC->version_keep = current;
    outC->previous_keep = stored;
  } else {
    // Equal versions land here too; taking the branch above would overwrite the previous version
    // with the current one.
    outC->version_keep = stored;
    outC->previous_keep = previous;
  }
  outC->import_error = error;
  outC->imported = count;
}

void opApplication_Init_reset(outC_opApplication_Init *outC) {
  opInitCorrValuesCFunc_reset_pkInitFunctions(&outC->corr_values);
}

void opApplication_Init(kcg_int stored, kcg_int previous, kcg_int machine_type, kcg_int current,
                        outC_opApplication_Init *outC) {
  opInitCorrValuesCFunc_pkInitFunctions(stored, previous, machine_type, current, &outC->corr_values);
  outC->version_keep = outC->corr_values.version_keep;
  outC->previous_keep = outC->corr_values.previous_keep;
  // Needed only as a place for the third result; the slow task publishes the voltage.
  kcg_real voltage = 0.0f;
  ReadSWVersion_pkInitFunctions(&outC->boot_ident, &outC->boot_ident_index, &voltage);
}

void QTXlink_SCADE1_reset_QTXIntegration_Toplevel(void) {
  opApplication_Init_reset(&Ctxt_QTXlink_SCADE1_QTXIntegration_Toplevel.init);
}

void QTXlink_SCADE1_QTXIntegration_Toplevel(void) {
  using ctl_roots::D;
  outC_opApplication_Init& init = Ctxt_QTXlink_SCADE1_QTXIntegration_Toplevel.init;
  opApplication_Init(D(2, kStoredVersionCell).Int(), D(2, kPreviousVersionCell).Int(), D(1, 74).Int(),
                     D(0, 106).Int(), &init);
  // The previous version is written first: if the activation stops between the two writes, the
  // stored cell still holds the old version and the next start repeats the update.
  ST_M_T3(kPreviousVersionCell, init.previous_keep);
  ST_M_T3(kStoredVersionCell, init.version_keep);
  D(0, 112).Set(init.boot_ident);
  D(0, 113).Set(init.boot_ident_index);
}

// Stops at the first difference; both arrays must have 13 elements, as the bound in the parameter
// is not enforced by the language.
kcg_bool kcg_comp_array_853482(const kcg_tag_tEnumText a[13], const kcg_tag_tEnumText b[13]) {
  for (int i = 0; i < 13; ++i)
    if (a[i] != b[i]) return kcg_false;
  return kcg_true;
}

kcg_bool kcg_comp_tSPN_FMI_Entry_SharedFunc(const kcg_tag_tSPN_FMI_Entry_SharedFunc *a,
                                            const kcg_tag_tSPN_FMI_Entry_SharedFunc *b) {
  return a->spn == b->spn && a->fmi == b->fmi ? kcg_true : kcg_false;
}

}  // extern "C"
