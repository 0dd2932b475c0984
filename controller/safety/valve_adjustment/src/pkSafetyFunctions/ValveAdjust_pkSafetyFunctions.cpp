// The valve adjustment sequence: checks that the machine may be adjusted, runs the four steps in
// turn with the running step's current in place of the normal one, and ends the run on any
// condition lost, on movement beyond the start, on a step without movement and on a refused write.
#include <cmath>

#include "ctl/parameters.h"
#include "operators/numeric.h"
#include "safety/valve_adjustment.h"

namespace {

struct StepSetup {
  bool watches_tilt;
  float tele_start, tele_end;
  kcg_int correction_value, message_code;
};

constexpr StepSetup kSteps[4] = {
    {false, 600.0f, 800.0f, VALVE_ADJ_CV_STEP_1, VALVE_ADJ_MSG_STEP_1},
    {false, 350.0f, 550.0f, VALVE_ADJ_CV_STEP_2, VALVE_ADJ_MSG_STEP_2},
    {true, 600.0f, 875.0f, VALVE_ADJ_CV_STEP_3, VALVE_ADJ_MSG_STEP_3},
    {true, 600.0f, 875.0f, VALVE_ADJ_CV_STEP_4, VALVE_ADJ_MSG_STEP_4},
};

// Three first-order stages of 0.9; the stages start at the input in the first cycle.
kcg_real Filter(kcg_real in, kcg_real stage[2], kcg_real *third, bool first) {
  if (first) {
    stage[0] = stage[1] = *third = in;
    return in;
  }
  stage[0] = 0.1f * in + 0.9f * stage[0];
  stage[1] = 0.1f * stage[0] + 0.9f * stage[1];
  *third = 0.1f * stage[1] + 0.9f * *third;
  return *third;
}

}  // namespace

void ValveAdjust_init_pkSafetyFunctions(outC_ValveAdjust_pkSafetyFunctions *outC) {
  outC->active = outC->pass_through = outC->step_event = outC->abort_event = kcg_false;
  for (kcg_real &c : outC->currents) c = 0.0f;
  outC->lift_filtered = outC->tilt_filtered = 0.0f;
  outC->init = kcg_true;
  outC->step_changed = outC->entered = outC->ready = outC->moved_too_far = outC->ended = kcg_false;
  outC->lift_stage[0] = outC->lift_stage[1] = outC->tilt_stage[0] = outC->tilt_stage[1] = 0.0f;
  outC->step = outC->state = outC->running_step = 0;
  outC->lift_reference = outC->tilt_reference = 0.0f;
  RisingEdge_init_digital(&outC->active_rise);
  for (auto &e : outC->moved_rise) RisingEdge_init_digital(&e);
  RisingEdge_init_digital(&outC->request_rise);
  FallingEdge_init_digital(&outC->active_fall);
  for (auto &s : outC->steps) ValveAdj_init_pkSWELib(&s);
  outC->stroke_last[0] = outC->stroke_last[1] = 0.0f;
  outC->stroke_faulty = kcg_false;
}

void ValveAdjust_reset_pkSafetyFunctions(outC_ValveAdjust_pkSafetyFunctions *outC) {
  outC->init = kcg_true;
  outC->step = outC->state = 0;
  outC->step_changed = outC->entered = outC->ended = kcg_false;
  RisingEdge_reset_digital(&outC->active_rise);
  for (auto &e : outC->moved_rise) RisingEdge_reset_digital(&e);
  RisingEdge_reset_digital(&outC->request_rise);
  FallingEdge_reset_digital(&outC->active_fall);
  for (auto &s : outC->steps) ValveAdj_reset_pkSWELib(&s);
}

void ValveAdjust_pkSafetyFunctions(const inC_ValveAdjust_pkSafetyFunctions *in,
                                   outC_ValveAdjust_pkSafetyFunctions *outC) {
  const bool first = outC->init;
  const bool conditions = in->enable && in->basket_mode == 0 && in->status[0] == 0 && in->status[1] == 0 &&
                          in->status[2] == 0 && in->status[3] == 0 && !in->block_1 && !in->block_2 &&
                          std::fabs(in->lift_request) < 10.0f && std::fabs(in->bucket_request) < 10.0f;
  outC->ready = !first && (outC->ready || (conditions && in->temperature > 30.0f)) && conditions;
  // A stroke that is not a number keeps the last one that was, so that the filters stay numbers.
  kcg_real lift_stroke = in->lift_stroke, tilt_stroke = in->tilt_stroke;
  const kcg_bool lift_lost = ctl_guard_reading(&lift_stroke, &outC->stroke_last[0]);
  const kcg_bool tilt_lost = ctl_guard_reading(&tilt_stroke, &outC->stroke_last[1]);
  outC->stroke_faulty = lift_lost || tilt_lost;
  const kcg_real lift = Filter(lift_stroke, outC->lift_stage, &outC->lift_filtered, first);
  const kcg_real tilt = Filter(tilt_stroke, outC->tilt_stage, &outC->tilt_filtered, first);

  // The running step; the flags of the steps count only while the adjustment runs.
  const bool running = outC->state == 1;
  bool moved[4] = {false, false, false, false};
  bool end_no_movement = false, write_failed = false;
  if (running) {
    if (outC->entered) {
      outC->step = 0;
      outC->step_changed = kcg_true;
      outC->entered = kcg_false;
    }
    if (outC->step_changed) {
      // A message the step raised in an earlier run goes before its record forgets it; otherwise
      // it would stay in the run-time's list after the side has been adjusted.
      outC_ValveAdj_pkSWELib *entered = &outC->steps[outC->step];
      msg_put_IntInt_QTX_Lib(kcg_false, kSteps[outC->step].message_code, group_applicat_QTX_Lib,
                             subgroup_applicat_machine_QTX_Lib, priority_10_error_QTX_Lib, entered->write_result, 0,
                             &entered->message);
      ValveAdj_reset_pkSWELib(entered);
    }
    outC->step_changed = kcg_false;
    const StepSetup &setup = kSteps[outC->step];
    const bool tele = CXTeleEnable != 0;
    outC_ValveAdj_pkSWELib *s = &outC->steps[outC->step];
    ValveAdj_pkSWELib(setup.watches_tilt ? tilt : lift, tele ? setup.tele_start : CRSWEEHValveAdjCurrStart,
                      tele ? setup.tele_end : CRSWEEHValveAdjCurrEnd, CRSWEEHValveAdjCurrStep,
                      CRSWEEHValveAdjCurrRedSv, CRSWEEHValveAdjPosDiff, setup.correction_value,
                      setup.message_code, s);
    moved[outC->step] = s->moved;
    end_no_movement = s->end_no_movement;
    write_failed = s->write_failed;
  }
  const bool three_steps = CDWEGeo_KinematicsType == 1 &&
                           CDmachinSpecType != VALVE_ADJ_FOUR_STEP_MACHINE_TYPE && !in->fourth_step;
  // A step whose value the run-time did not keep has not done its work: the run ends unfinished.
  const bool finished = !write_failed && (moved[3] || (moved[2] && three_steps));
  const bool active =
      in->request && outC->ready && !end_no_movement && !write_failed && !finished && !outC->moved_too_far &&
      !outC->ended;

  RisingEdge_digital(active, &outC->active_rise);
  FallingEdge_digital(active, &outC->active_fall);
  RisingEdge_digital(in->request, &outC->request_rise);
  bool any_moved_rise = false;
  for (int i = 0; i < 4; ++i) {
    RisingEdge_digital(moved[i], &outC->moved_rise[i]);
    any_moved_rise = any_moved_rise || outC->moved_rise[i].out;
  }
  outC->step_event = outC->active_rise.out || any_moved_rise;
  outC->abort_event = (outC->active_fall.out && !finished) || (outC->request_rise.out && !active);
  // A run that ended, finished or not, starts again only on a new request: the service tool drops
  // the bit first, so that a finished adjustment is not repeated and a failed one not retried blindly.
  if (outC->active_fall.out) outC->ended = kcg_true;
  if (!in->request) outC->ended = kcg_false;

  if (!active || first) {
    outC->lift_reference = lift_stroke;
    outC->tilt_reference = tilt_stroke;
  }
  // The adjustment cannot watch a stroke it does not see: that ends the run like a movement.
  outC->moved_too_far = outC->stroke_faulty || std::fabs(lift_stroke - outC->lift_reference) > 10.0f ||
                        std::fabs(tilt_stroke - outC->tilt_reference) > 10.0f;

  for (int i = 0; i < 4; ++i) outC->currents[i] = in->currents[i];
  outC->running_step = 0;
  if (!running) {
    outC->pass_through = in->pass_through;
    if (active) {
      outC->state = 1;
      outC->entered = kcg_true;
    }
  } else {
    outC->pass_through = kcg_false;
    outC->currents[outC->step] = outC->steps[outC->step].current;
    outC->running_step = outC->step + 1;
    // A step that saw movement hands over to the next in the next cycle; the last one stays.
    if (moved[outC->step] && outC->step < 3) {
      outC->step += 1;
      outC->step_changed = kcg_true;
    }
    if (!active) outC->state = 0;
  }
  outC->active = active;
  outC->init = kcg_false;
}
