// The weighing evaluation of the event task: on the main task's request (or a calibration
// command) the library weighs the recorded lift or carries out the command on the curves; the
// result is accepted when the lift was steady enough, and a running counter tells the main task
// that a new result is there.
#include "weighing/weighing_operators.h"
#include "weighing_common.h"

namespace {

constexpr kcg_int kCurvesMissing = 255;
constexpr kcg_int kNegativeConstantMessage = static_cast<kcg_int>(0x8500A447u);

}  // namespace

extern "C" {

kcg_int CheckWghtCurve_WGHTAlgorithm_Helpers(kcg_int count, const kcg_tag_tWGHTCurve_WGHTCalc *curve,
                                             kcg_int identifier) {
  const bool usable = curve->identifier == identifier && curve->coefficient_1 != 0.0f && curve->coefficient_2 != 0.0f;
  return usable ? WghtSatAdd(count, 1) : count;  // a count saturates, it never turns negative
}

kcg_bool CheckWghtCurves_WGHTAlgorithm_Helpers(kcg_int identifier,
                                               const kcg_tag_tWGHTCurve_WGHTCalc curves[WGHT_CURVES]) {
  kcg_int count = 0;
  for (int k = 0; k < WGHT_CURVES; ++k) count = CheckWghtCurve_WGHTAlgorithm_Helpers(count, &curves[k], identifier);
  return count > 2 ? kcg_true : kcg_false;
}

void opWGHTAlgEvent_init(outC_opWGHTAlgEvent *outC) {
  outC->minimum_force = outC->lift_speed_spread = outC->maximum_force = outC->mean_lift_speed = 0.0f;
  outC->library_status = outC->payload = outC->status = outC->counter = outC->latched_payload = 0;
  outC->accepted = kcg_false;
  msg_put_EdgeIntInt_init_QTX_Lib(&outC->message);
  Counter_init_pwlinear_int(&outC->request_counter);
  opWghtCalcPayload_init_WGHTCalc(&outC->calculation);
  outC->first = outC->first_run = kcg_true;
}

void opWGHTAlgEvent_reset(outC_opWGHTAlgEvent *outC) {
  outC->first = outC->first_run = kcg_true;
  msg_put_EdgeIntInt_reset_QTX_Lib(&outC->message);
  Counter_reset_pwlinear_int(&outC->request_counter);
  opWghtCalcPayload_reset_WGHTCalc(&outC->calculation);
}

void opWGHTAlgEvent(kcg_bool, kcg_int machine_type, kcg_real force_spread_limit, kcg_real speed_spread_limit,
                    kcg_int equipment, const kcg_tag_tWGHTCurve_WGHTCalc curves[WGHT_CURVES], kcg_bool request,
                    kcg_int, kcg_int command, kcg_int weighing_value, kcg_int *latched_payload, kcg_int *counter,
                    kcg_bool *accepted, kcg_int *status, kcg_tag_tWGHTCurve_WGHTCalc curves_out[WGHT_CURVES],
                    outC_opWGHTAlgEvent *outC) {
  bool curves_ok = false;
  if (request) {
    curves_ok = CheckWghtCurves_WGHTAlgorithm_Helpers(equipment, curves) != 0;
    Counter_pwlinear_int(1, kcg_false, &outC->request_counter);
    outC->counter = outC->request_counter.count;
  } else if (outC->first) {
    outC->counter = 0;
  }

  if (command > 0 || curves_ok) {
    kcg_int payload = 0;
    kcg_bool done = kcg_false;
    opWghtCalcPayload_WGHTCalc(0, machine_type, equipment, weighing_value, command, curves, &payload,
                               &outC->lift_speed_spread, &outC->mean_lift_speed, &outC->minimum_force,
                               &outC->maximum_force, &done, curves_out, &outC->library_status, &outC->calculation);
    // A spread that is not a number is never within its limit.
    const bool force_steady = outC->maximum_force - outC->minimum_force <= force_spread_limit || command >= 10;
    outC->accepted = done && outC->lift_speed_spread <= speed_spread_limit && force_steady ? kcg_true : kcg_false;
    if (outC->accepted)
      outC->payload = payload;
    else if (outC->first_run)
      outC->payload = 0;
    // The negative constant of a first calibration curve is reported on every new occurrence;
    // the message stays raised, as nothing here clears it.
    msg_put_EdgeIntInt_QTX_Lib(outC->library_status == static_cast<kcg_int>(WGHT_NEGATIVE_CONSTANT), kcg_false,
                               kNegativeConstantMessage, group_applicat_QTX_Lib, subgroup_applicat_machine_QTX_Lib,
                               priority_10_error_QTX_Lib, command, 0, &outC->message);
    outC->latched_payload = outC->payload;
    outC->status = outC->library_status;
  } else {
    if (outC->first_run) {
      outC->accepted = kcg_false;
      outC->latched_payload = 0;
    }
    for (int k = 0; k < WGHT_CURVES; ++k) curves_out[k] = curves[k];
    outC->minimum_force = 0.0f;
    if (request)
      outC->status = kCurvesMissing;
    else if (outC->first_run)
      outC->status = 0;
    outC->lift_speed_spread = outC->maximum_force = outC->mean_lift_speed = 0.0f;
  }
  outC->first = outC->first_run = kcg_false;
  *status = outC->status;
  *accepted = outC->accepted;
  *counter = outC->counter;
  *latched_payload = outC->latched_payload;
}

}  // extern "C"
