// Saving the working equipment's positions as correction values once the operator confirms a save
// request on the display within 6 s; the bucket-return setting and the ride-control mode.
#include "ctl/parameters.h"
#include "platform/qtx_values.h"
#include "working_equipment/pkSafetyWEAutoFunction.h"

namespace {
// Gives each save request its own confirmation editor and writes the positions listed in kWrites
// when that editor reports the operator's confirmation. The results of all requests are merged
// into the busy, saved and refused outputs. The bucket-return setting goes through a separate
// editor with the same window time, and the ride-control mode is taken from RideControlMode. Init
// or reset must prepare the editors before the cyclic call.
constexpr kcg_int kWindowMs = 6000;

// An entry {5, 3} writes in->value[3] under in->id[5]. An id of -1 marks an unused slot, which the
// write loop skips.
struct Write {
  int id;     // index into the identifiers
  int value;  // index into the position values
};
// What each save request writes.
constexpr Write kWrites[SAVE_POSITION_REQUESTS][3] = {
    {{0, 0}, {-1, -1}, {-1, -1}},
    {{1, 0}, {-1, -1}, {-1, -1}},
    {{2, 1}, {3, 2}, {-1, -1}},
    {{5, 3}, {4, 0}, {6, 4}},
    {{7, 5}, {-1, -1}, {-1, -1}},
};
}  // namespace

void SavePositionsEquipDisp_init_pkSafetyWEAutoFunction(outC_SavePositionsEquipDisp_pkSafetyWEAutoFunction *outC) {
  for (kcg_bool &w : outC->window_open) w = kcg_true;
  outC->busy = outC->saved = outC->refused = kcg_true;
  outC->ride_mode = 0;
  outC->bucket_return = kcg_true;
  outC->bucket_return_state = 0;
  outC->position = 0.0f;
  SetBoolValueState_init_Display(&outC->bucket_return_editor);
  for (auto &c : outC->confirm) SetBoolValueOnce_Enter_init_Display(&c);
}

void SavePositionsEquipDisp_reset_pkSafetyWEAutoFunction(outC_SavePositionsEquipDisp_pkSafetyWEAutoFunction *outC) {
  SetBoolValueState_reset_Display(&outC->bucket_return_editor);
  for (auto &c : outC->confirm) SetBoolValueOnce_Enter_reset_Display(&c);
}

void SavePositionsEquipDisp_pkSafetyWEAutoFunction(const inC_SavePositionsEquipDisp_pkSafetyWEAutoFunction *in,
                                                   outC_SavePositionsEquipDisp_pkSafetyWEAutoFunction *outC) {
  kcg_bool any_window = kcg_false, any_saved = kcg_false, any_pulse = kcg_false;
  kcg_bool saved_3 = kcg_false;
  for (int k = 0; k < SAVE_POSITION_REQUESTS; ++k) {
    // The editors are assigned in reverse: request 0 uses the last one.
    outC_SetBoolValueOnce_Enter_Display *confirm = &outC->confirm[SAVE_POSITION_REQUESTS - 1 - k];
    SetBoolValueOnce_Enter_Display(in->request[k] && in->permission[k] && !in->block, in->enter, kWindowMs, confirm);
    outC->window_open[k] = confirm->window_open;
    // The permission is checked again here, so a confirmation that arrives after it was withdrawn
    // writes nothing.
    const kcg_bool confirmed = in->permission[k] && confirm->out;
    // Saved only when the run-time took every value of the request.
    kcg_bool taken = confirmed;
    for (const Write &w : kWrites[k]) {
      if (w.id < 0) continue;
      // Called in unconfirmed cycles too, with confirmed false; taken is then already false, so
      // the result changes nothing. A failed write does not stop the request's remaining writes,
      // but the request no longer counts as saved.
      if (CorrWrite_Real_QTX_Lib(in->id[w.id], in->value[w.value], confirmed) != 0) taken = kcg_false;
    }
    any_window = any_window || confirm->window_open;
    any_pulse = any_pulse || confirm->out;
    any_saved = any_saved || taken;
    if (k == 2) saved_3 = taken;
  }
  // Without the option the editor is given a constant false as its request.
  SetBoolValueState_Display(CXWEBuckRetCC3Enable ? in->bucket_return : kcg_false, in->enter, in->bucket_return_key,
                            kWindowMs, &outC->bucket_return_editor);
  outC->bucket_return = outC->bucket_return_editor.out;
  outC->bucket_return_state = outC->bucket_return_editor.display_state;
  outC->busy = any_window || in->block || outC->bucket_return_state >= 2;
  outC->saved = any_saved;
  // A confirmation came but no request was saved, either for lack of permission or because a write
  // returned an error. One successful save in the same cycle suppresses it.
  outC->refused = any_pulse && !any_saved;
  outC->position = saved_3 ? in->value[3] : in->position_default;
  outC->ride_mode = RideControlMode_pkSafetyWEAutoFunction(in->ride_mode, in->ride_b1, in->ride_b2, in->ride_b3);
}
