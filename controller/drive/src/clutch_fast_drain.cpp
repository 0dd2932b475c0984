// Clutch fast-drain measurement of the 2+1 drive: start latch, measuring run, store stage and the
// percentage calculation of the stored values.
#include "drive/clutch_fast_drain.h"

#include <cstring>
#include <initializer_list>

#include "ctl/parameters.h"
#include "drive/clutch_adjust.h"
#include "operators/math_functions.h"
#include "operators/numeric.h"
#include "platform/qtx_values.h"

namespace {

constexpr kcg_real kClutchStepMa = 1100.0f;
constexpr kcg_real kMotorMa = 600.0f;
constexpr kcg_real kPumpSmallEngineMa = 400.0f;
constexpr kcg_real kPumpMa = 330.0f;
constexpr kcg_int kReadyDelayMs = 2000;
constexpr kcg_int kCountedBeforeStep = 15;

// Engine types 100 to 104 take the larger pump demand.
kcg_real PumpDemand() { return CDEngSpecType >= 100 && CDEngSpecType <= 104 ? kPumpSmallEngineMa : kPumpMa; }

// An inactive influence still carries the drive's own value, so value can be read without looking
// at active.
void Force(kcg_tag_tDemandInfluence *influence, bool active, kcg_real forced, kcg_real own) {
  influence->value = active ? forced : own;
  influence->active = active;
}

}  // namespace

extern "C" {

void opAdjustFastDrainStartCond_init_privDrive_pkDrive2p1_pkClutch(
    outC_opAdjustFastDrainStartCond_privDrive_pkDrive2p1_pkClutch *outC) {
  std::memset(outC, 0, sizeof *outC);
  outC->init = kcg_true;
  // The list has to match the one in the reset function; an operator missing there would carry its
  // old edge state over a reset.
  for (outC_RisingEdge_digital *e : {&outC->request_edge, &outC->cold_oil_edge, &outC->start_edge,
                                     &outC->finish_edge, &outC->refused_edge, &outC->aborted_edge,
                                     &outC->finished_edge, &outC->abort_edge})
    RisingEdge_init_digital(e);
  msg_put_init_QTX_Lib(&outC->cold_oil_message);
}

void opAdjustFastDrainStartCond_reset_privDrive_pkDrive2p1_pkClutch(
    outC_opAdjustFastDrainStartCond_privDrive_pkDrive2p1_pkClutch *outC) {
  // active keeps its value here, but the next call ignores it while init is set.
  outC->init = kcg_true;
  for (outC_RisingEdge_digital *e : {&outC->request_edge, &outC->cold_oil_edge, &outC->start_edge,
                                     &outC->finish_edge, &outC->refused_edge, &outC->aborted_edge,
                                     &outC->finished_edge, &outC->abort_edge})
    RisingEdge_reset_digital(e);
  msg_put_reset_QTX_Lib(&outC->cold_oil_message);
}

void opAdjustFastDrainStartCond_privDrive_pkDrive2p1_pkClutch(
    kcg_bool request, kcg_bool finished, kcg_bool abort, kcg_bool drive_fault, kcg_bool enable,
    kcg_bool engine_running, kcg_real oil_temperature, kcg_bool standstill, kcg_bool blocking,
    kcg_real minimum_temperature, outC_opAdjustFastDrainStartCond_privDrive_pkDrive2p1_pkClutch *outC) {
  const bool others = enable && !drive_fault && engine_running && standstill && !blocking;
  const bool conditions = others && oil_temperature > minimum_temperature;
  RisingEdge_digital(request, &outC->request_edge);
  RisingEdge_digital(outC->request_edge.out && others && oil_temperature <= minimum_temperature,
                     &outC->cold_oil_edge);
  msg_put_QTX_Lib(outC->cold_oil_edge.out, ADJ_CLUTCH_COLD_OIL_MESSAGE, group_applicat_QTX_Lib,
                  subgroup_applicat_drive_QTX_Lib, priority_10_error_QTX_Lib, 0.0f, 0.0f, &outC->cold_oil_message);
  // Also rises when the conditions come true later under a held request; active below is stricter
  // and needs them in the very cycle of the request edge.
  RisingEdge_digital(conditions && request, &outC->start_edge);
  RisingEdge_digital(finished && conditions && request, &outC->finish_edge);
  outC->start_or_finish = outC->start_edge.out || outC->finish_edge.out;
  // Also fires when a condition is lost during a held request, not just when a start is refused.
  RisingEdge_digital(!conditions && request, &outC->refused_edge);
  RisingEdge_digital(abort && request, &outC->aborted_edge);
  outC->refused_or_aborted = outC->refused_edge.out || outC->aborted_edge.out;
  RisingEdge_digital(finished, &outC->finished_edge);
  RisingEdge_digital(abort, &outC->abort_edge);
  const bool previous = !outC->init && outC->active;
  // A latch whose clearing side wins: finished or abort drops it even in the cycle of a new
  // request. Only their edges count, so a finished signal still standing from the last run does
  // not block the next one. Losing a condition does not clear it here.
  outC->active = !outC->init && (previous || (conditions && outC->request_edge.out)) &&
                 !(outC->finished_edge.out || outC->abort_edge.out);
  outC->init = kcg_false;
}

void opAdjustClutchFastDrain_init_privDrive_pkDrive2p1_pkClutch(
    outC_opAdjustClutchFastDrain_privDrive_pkDrive2p1_pkClutch *outC) {
  std::memset(outC, 0, sizeof *outC);
  outC->init = kcg_true;
  OnDelay_init(&outC->ready_delay);
  Counter_init_pwlinear_int(&outC->clutch_time);
  RisingEdge_init_digital(&outC->pressure_edge);
  RisingEdge_init_digital(&outC->active_edge);
}

void opAdjustClutchFastDrain_reset_privDrive_pkDrive2p1_pkClutch(
    outC_opAdjustClutchFastDrain_privDrive_pkDrive2p1_pkClutch *outC) {
  outC->init = kcg_true;
  OnDelay_reset(&outC->ready_delay);
  Counter_reset_pwlinear_int(&outC->clutch_time);
  RisingEdge_reset_digital(&outC->pressure_edge);
  RisingEdge_reset_digital(&outC->active_edge);
}

// While a is set, engine, pump and motor are forced and the clutch is kept at 0 until the inputs
// have been in range for 2000 ms. Then the clutch is stepped to 1100, and the time until the
// pressure rises to its threshold becomes the result. With a false the inputs are passed through,
// apart from a step still pending from the last call.
void opAdjustClutchFastDrain_privDrive_pkDrive2p1_pkClutch(
    kcg_bool a, kcg_real high_pressure, kcg_real pump_current, kcg_real motor_current, kcg_bool switching,
    kcg_real engine_speed, kcg_int clutch_current, kcg_real oil_temperature,
    outC_opAdjustClutchFastDrain_privDrive_pkDrive2p1_pkClutch *outC) {
  const bool first = outC->init != 0;
  outC->init = kcg_false;
  const bool ready = !first && outC->ready;

  Force(&outC->engine, a, CREngMinSpeed, engine_speed);
  Force(&outC->pump, a, PumpDemand(), pump_current);
  Force(&outC->motor, a, kMotorMa, motor_current);
  outC->switching = a ? kcg_true : switching;
  // Uses ready as the last call left it, so the step goes out one cycle after ready is set.
  outC->clutch.value = ready ? kClutchStepMa : a ? 0.0f : static_cast<kcg_real>(clutch_current);
  outC->clutch.active = a || ready;

  // Milliseconds since the clutch was stepped up.
  Counter_pwlinear_int(GetCycleTimeMs(), !a || outC->clutch.value != kClutchStepMa, &outC->clutch_time);

  RisingEdge_digital(high_pressure >= CRClutchFastDrainHighPress && a, &outC->pressure_edge);
  RisingEdge_digital(a, &outC->active_edge);
  // A run starts without a result: a pressure already at the threshold when it starts is no
  // measurement (it would report a fill time of 0 as valid) and counts only once it has fallen
  // and risen again.
  if (outC->active_edge.out || first) {
    outC->valid = kcg_false;
    outC->temperature = 0.0f;
    outC->measured_time = 0;
  } else if (outC->pressure_edge.out) {
    outC->valid = kcg_true;
    outC->temperature = oil_temperature;
    // Frozen at the edge while the counter runs on; a further rise in the same run overwrites the
    // result.
    outC->measured_time = outC->clutch_time.count;
  }
  // A count of 215 gives 200. Without a measurement the result is -15, so it has a meaning only
  // together with valid.
  outC->fill_time = ctl_wrap_sub(outC->measured_time, kCountedBeforeStep);

  // Both pump demands, 330 and 400, lie within the accepted 200 to 400, and the motor demand of
  // 600 has 20 to either side. The clutch current has to be 0, so that the step starts from there.
  const bool ready_condition = a && engine_speed >= 750.0f && engine_speed <= 900.0f && switching &&
                               pump_current >= 200.0f && pump_current <= 400.0f && motor_current >= 580.0f &&
                               motor_current <= 620.0f && clutch_current == 0;
  OnDelay(ready_condition, kReadyDelayMs, &outC->ready_delay);
  // ready has to be held by itself: once the clutch current leaves 0 after the step,
  // ready_condition is false. It is cleared when a falls and when a run starts, so a run does not
  // inherit it from the one before.
  if (!a || outC->active_edge.out) {
    outC->ready = kcg_false;
  } else if (outC->ready_delay.out) {
    outC->ready = kcg_true;
  } else {
    outC->ready = ready;
  }
}

void opClutchFastDrainSaveValue_init_privDrive_pkDrive2p1(outC_opClutchFastDrainSaveValue_privDrive_pkDrive2p1 *outC) {
  RisingEdge_init_digital(&outC->store_edge);
}

void opClutchFastDrainSaveValue_reset_privDrive_pkDrive2p1(
    outC_opClutchFastDrainSaveValue_privDrive_pkDrive2p1 *outC) {
  RisingEdge_reset_digital(&outC->store_edge);
}

void opClutchFastDrainSaveValue_privDrive_pkDrive2p1(kcg_bool store,
                                                     const kcg_real values[FAST_DRAIN_STORED_VALUES],
                                                     const kcg_int cells[FAST_DRAIN_STORED_VALUES],
                                                     outC_opClutchFastDrainSaveValue_privDrive_pkDrive2p1 *outC) {
  // Evaluated ahead of the return, so the operator also sees store go low; otherwise a second
  // store would raise no edge.
  RisingEdge_digital(store, &outC->store_edge);
  if (!outC->store_edge.out) return;
  // values[i] goes to cells[i], so both arrays have to be in the same order.
  for (int i = 0; i < FAST_DRAIN_STORED_VALUES; ++i) CorrWrite_Real_QTX_Lib(cells[i], values[i], kcg_true);
}

kcg_real opClutchFastDrainPercCalc_privDrive_pkDrive2p1(kcg_real percentage, kcg_int, kcg_real base,
                                                        kcg_bool no_offset) {
  // 80 percent of a base of 500 gives 400; an offset of 5 percent then makes it 420.
  kcg_real v = DivSave_ValidatedFunctions(percentage * base, 100.0f);
  // A result of 0 or less is replaced by base, still ahead of the offset: 0 percent of 500 ends at
  // 525 with an offset of 5 percent.
  if (v <= 0.0f) v = base;
  if (!no_offset) v = v + DivSave_ValidatedFunctions(v * CRFastDrainOffsetPerc, 100.0f);
  return v;
}

}  // extern "C"
