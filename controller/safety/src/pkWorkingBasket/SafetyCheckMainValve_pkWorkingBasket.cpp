// Drift check of the function that is not commanded: while the lift moves the tilt stroke must
// stay within 5 % of where it was, and the lift stroke while the bucket moves; a drift held 30 ms
// means the main valve leaks.
#include <cmath>

#include "safety/pkWorkingBasket.h"

void SafetyCheckMainValve_init_pkWorkingBasket(outC_SafetyCheckMainValve_pkWorkingBasket *outC) {
  outC->fault = kcg_true;
  outC->tilt_deviation = 0.0f;
  outC->lift_deviation = 0.0f;
  outC->init = kcg_true;
  outC->tilt_reference = 0.0f;
  outC->lift_reference = 0.0f;
  TON_init_ValidatedFunctions(&outC->sensors_good);
  TON_init_ValidatedFunctions(&outC->sensors_bad);
  TON_init_ValidatedFunctions(&outC->lift_drift);
  TON_init_ValidatedFunctions(&outC->tilt_drift);
  MsgPutRepeat_IntInt_init_ValidatedFunctions(&outC->message);
}

void SafetyCheckMainValve_reset_pkWorkingBasket(outC_SafetyCheckMainValve_pkWorkingBasket *outC) {
  outC->init = kcg_true;
  TON_reset_ValidatedFunctions(&outC->sensors_good);
  TON_reset_ValidatedFunctions(&outC->sensors_bad);
  TON_reset_ValidatedFunctions(&outC->lift_drift);
  TON_reset_ValidatedFunctions(&outC->tilt_drift);
  MsgPutRepeat_IntInt_reset_ValidatedFunctions(&outC->message);
}

void SafetyCheckMainValve_pkWorkingBasket(kcg_real lift_stroke, kcg_real tilt_stroke, kcg_real f_percent,
                                          kcg_bool up_release, kcg_bool down_release, kcg_int mode,
                                          kcg_int angle_status, kcg_bool lift_up, kcg_bool lift_down,
                                          kcg_bool bucket_up, kcg_bool bucket_down,
                                          outC_SafetyCheckMainValve_pkWorkingBasket *outC) {
  TON_ValidatedFunctions(angle_status == 0, 1000, &outC->sensors_good);
  TON_ValidatedFunctions(angle_status != 0, 1000, &outC->sensors_bad);
  const bool strokes_ok = std::isfinite(lift_stroke) && std::isfinite(tilt_stroke) && std::isfinite(f_percent);
  const bool good = outC->sensors_good.out && strokes_ok;
  const bool moving = up_release || down_release;
  const bool lift_moves = good && moving && (mode == 1 || lift_up || lift_down) && f_percent > 1.0f && f_percent < 99.0f;
  const bool bucket_moves = good && moving && (bucket_up || bucket_down);
  // A reference follows its stroke while the other function stands (and never takes a failed one).
  if ((outC->init || !lift_moves) && std::isfinite(tilt_stroke)) outC->tilt_reference = tilt_stroke;
  if ((outC->init || !bucket_moves) && std::isfinite(lift_stroke)) outC->lift_reference = lift_stroke;
  outC->init = kcg_false;
  outC->tilt_deviation = strokes_ok ? std::fabs(tilt_stroke - outC->tilt_reference) : 0.0f;
  outC->lift_deviation = strokes_ok ? std::fabs(lift_stroke - outC->lift_reference) : 0.0f;
  TON_ValidatedFunctions(outC->lift_deviation > 5.0f, 30, &outC->lift_drift);
  TON_ValidatedFunctions(outC->tilt_deviation > 5.0f, 30, &outC->tilt_drift);
  // Without sound sensors in basket operation the drift cannot be watched: that is a fault too.
  const bool basket = mode == 1 || mode == 2;
  const bool sensor_fault = basket && (outC->sensors_bad.out || !strokes_ok);
  outC->fault = outC->lift_drift.out || outC->tilt_drift.out || sensor_fault;
  const kcg_int cause = outC->lift_drift.out ? 1 : (outC->tilt_drift.out ? 2 : 0);
  MsgPutRepeat_IntInt_ValidatedFunctions(outC->fault, WB_MAIN_VALVE_MSG, group_applicat_QTX_Lib,
                                         subgroup_applicat_machine_QTX_Lib, priority_10_error_QTX_Lib, cause, 0,
                                         kcg_true, &outC->message);
}
