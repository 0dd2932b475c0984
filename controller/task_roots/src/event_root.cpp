// The event task: the weighing evaluation on the curves in retain memory and the saving of the
// driver profile, both on the main task's request.
#include <cstring>

#include "cells.h"
#include "ctl/task_frame.h"
#include "task_roots/task_roots.h"

namespace {

constexpr int kSaveCounterCell = 166;  // D/2
constexpr int kFirstCurveCell = 2045;  // D/2: field i of curve k is this cell - 5k - i
constexpr int kProfileValuesCell = 125;  // D/0, ten cells

// Curves lie downwards in memory: curve 0 takes cells 2045 to 2041, and curve 7 ends with field 4
// at 2045 - 35 - 4 = 2006.
int CurveCell(int curve, int field) { return kFirstCurveCell - 5 * curve - field; }

}  // namespace

extern "C" {

Ctxt_QTXlink_SCADE2_QTXIntegration_Toplevel_t Ctxt_QTXlink_SCADE2_QTXIntegration_Toplevel;

// The store's error lands in result_1, its count in result_2 and its keys in values. Profile 0
// calls the store with its first flag false.
void opDriverProfileSave2DB(kcg_int profile, kcg_int save_counter, outC_opDriverProfileSave2DB *outC) {
  kcg_bool done = kcg_false;
  WriteProfile2DB_pkInitFunctions(profile != 0, profile, kcg_true, &done, &outC->result_1, &outC->result_2,
                                  outC->values);
  // Only a completed store advances the counter, say from 41 to 42; otherwise the caller gets its
  // own number back.
  outC->save_counter = done ? save_counter + 1 : save_counter;
}

// Resets the weighing record alone. The other outputs keep their values until the next run.
void opApplication_Event_reset(outC_opApplication_Event *outC) { opWGHTAlgEvent_reset(&outC->weighing); }

void opApplication_Event(const application_event_inputs_t *in, outC_opApplication_Event *outC) {
  // The evaluation reads the input curves and writes to a separate array, which is then copied
  // into the record.
  kcg_tag_tWGHTCurve_WGHTCalc updated[WGHT_CURVES];
  opWGHTAlgEvent(in->weighing_enabled, in->machine_type, in->force_spread_limit, in->speed_spread_limit, in->equipment,
                 in->curves, in->evaluation_request, in->weighing_counter, in->weighing_command, in->weighing_value,
                 &outC->latched_payload, &outC->counter, &outC->accepted, &outC->status, updated, &outC->weighing);
  std::memcpy(outC->curves, updated, sizeof outC->curves);
  // The level counts here, not an edge: every run with both inputs true calls the save.
  outC->save_flag = in->save_request && in->profile_enabled ? kcg_true : kcg_false;
  if (outC->save_flag) {
    opDriverProfileSave2DB(in->profile, in->save_counter, &outC->save);
    outC->save_counter = outC->save.save_counter;
    outC->result_1 = outC->save.result_1;
    std::memcpy(outC->values, outC->save.values, sizeof outC->values);
  } else {
    // Without a save the counter passes through, so writing it back leaves the retained cell as it
    // was. Error and values go to 0, while the save record keeps its last result.
    outC->save_counter = in->save_counter;
    outC->result_1 = 0;
    std::memset(outC->values, 0, sizeof outC->values);
  }
}

void QTXlink_SCADE2_reset_QTXIntegration_Toplevel(void) {
  opApplication_Event_reset(&Ctxt_QTXlink_SCADE2_QTXIntegration_Toplevel.event);
}

// Copies all inputs from the cells first, runs the event operator on that copy, then writes the
// results back.
void QTXlink_SCADE2_QTXIntegration_Toplevel(void) {
  using ctl_roots::D;
  using ctl_roots::X;
  application_event_inputs_t in;
  in.profile_enabled = X(1, 128).Bool();
  in.profile = D(2, 104).Int();
  in.save_counter = D(2, kSaveCounterCell).Int();
  in.save_request = X(0, 89).Bool();
  in.machine_type = D(1, 74).Int();
  in.force_spread_limit = ctl_roots::At(ctl::kWeighingForceSpreadLimitCell).Real();
  in.speed_spread_limit = ctl_roots::At(ctl::kWeighingSpeedSpreadLimitCell).Real();
  in.weighing_enabled = X(1, 100).Bool();
  in.equipment = D(2, 122).Int();
  for (int k = 0; k < WGHT_CURVES; ++k) {
    kcg_tag_tWGHTCurve_WGHTCalc& c = in.curves[k];
    c.identifier = D(2, CurveCell(k, 0)).Int();
    c.weight = D(2, CurveCell(k, 1)).Int();
    c.coefficient_0 = D(2, CurveCell(k, 2)).Real();
    c.coefficient_1 = D(2, CurveCell(k, 3)).Real();
    c.coefficient_2 = D(2, CurveCell(k, 4)).Real();
  }
  in.evaluation_request = X(0, 94).Bool();
  in.weighing_counter = D(0, 162).Int();
  in.weighing_value = D(0, 275).Int();
  in.weighing_command = D(0, 274).Int();

  // A reference into the global context, so the results and the weighing state last from one run
  // to the next.
  outC_opApplication_Event& e = Ctxt_QTXlink_SCADE2_QTXIntegration_Toplevel.event;
  opApplication_Event(&in, &e);

  // Retained writes change nothing when the value is unchanged.
  ST_M_T3(kSaveCounterCell, e.save_counter);
  // Uses the same CurveCell mapping as the read loop; the two must change together, or curves
  // would move between cells at each run.
  for (int k = 0; k < WGHT_CURVES; ++k) {
    const kcg_tag_tWGHTCurve_WGHTCalc& c = e.curves[k];
    ST_M_T3(static_cast<uint16_t>(CurveCell(k, 0)), c.identifier);
    ST_M_T3(static_cast<uint16_t>(CurveCell(k, 1)), c.weight);
    ST_M_R3(static_cast<uint16_t>(CurveCell(k, 2)), c.coefficient_0);
    ST_M_R3(static_cast<uint16_t>(CurveCell(k, 3)), c.coefficient_1);
    ST_M_R3(static_cast<uint16_t>(CurveCell(k, 4)), c.coefficient_2);
  }
  // The field's type picks the Set overload: a boolean stores one byte, an integer four.
  X(0, 93).Set(e.accepted);
  // The same cell was read as weighing_counter, so the counter carries over to the next run
  // through it.
  D(0, 162).Set(e.counter);
  D(0, 143).Set(e.latched_payload);
  D(0, 272).Set(e.status);
  D(0, 135).Set(e.result_1);
  // Fills cells 125 to 134, directly below the error in 135, so an eleventh value would overwrite
  // it.
  for (int i = 0; i < 10; ++i) D(0, kProfileValuesCell + i).Set(e.values[i]);
}

}  // extern "C"
