// The payload weighing module: the common part (selection, equipment settings, key acceptance,
// switching, sum memories, loading assistant, hints, buzzers, saved state) around one of two
// branches: the controller's own weighing cycle on the live estimation and the event task's
// evaluation, or the relay of an external weighing unit on CAN.
#include <cmath>

#include "ctl/parameters.h"
#include "operators/math_functions.h"
#include "platform/qtx_values.h"
#include "weighing/wght_estimation.h"
#include "weighing/wght_module.h"
#include "weighing_common.h"

namespace {

// Weighing states of the internal branch.
enum State : kcg_int { kReady = 0, kWeighed = 1, kZeroing = 2, kZeroDone = 3, kTopOff = 4, kOff = 5, kCalib = 6, kStart = 7 };

// State codes shown to the display.
constexpr kcg_int kCodeStarting = 2, kCodeZeroing = 3, kCodeReady = 4, kCodeWeighed = 5, kCodeFault = 6,
                  kCodeOff = 7, kCodeCalibration = 9;
// While the evaluation status has this value, the internal branch leaves ready, weighed and
// zeroing for off, drops the zero time and shows hint 100 in place of the latched hint.
constexpr kcg_int kNoCurves = 255;
constexpr kcg_int kSensorHint = 25;

// Display keys.
constexpr kcg_int kKeySelectionUp = 0x193C, kKeySelectionDown = 0x193D;
constexpr kcg_int kKeySwitch = 0x6730, kKeyClear = 0x672B, kKeyToggle = 0x190F, kKeyOff = 0x1918, kKeyOn = 0x1919;
constexpr kcg_int kKeyUndo = 0x190C, kKeyTopOff = 0x190D, kKeyZero = 0x190E, kKeyCalibration = 0x1911,
                  kKeyCalibrationEnd = 0x1916, kKeyEquipmentUp = 0x1909, kKeyEquipmentDown = 0x190A;
constexpr kcg_int kKeyHoldMs = 750;
// Text number of the calibration that ends it: the state goes to off, and the zero time is dropped
// because the old zero point no longer applies.
constexpr kcg_int kCalibrationFinished = 800;

// Ready, zero done and top-off share one code, so neither the display nor the saved state can tell
// them apart, and a restart from any of them resumes in ready. Fault is not a state: RunInternal
// lays its code over this result.
kcg_int CodeOf(kcg_int state) {
  switch (state) {
    case kReady: case kZeroDone: case kTopOff: return kCodeReady;
    case kWeighed: return kCodeWeighed;
    case kZeroing: return kCodeZeroing;
    case kOff: return kCodeOff;
    case kCalib: return kCodeCalibration;
    default: return kCodeStarting;
  }
}

// A reading less the zero offset, rounded to 50 kg as the controller does ((v + 25) / 50 × 50 with
// truncating division), saturating at the outermost multiples of 50: a huge reading against a
// negative offset stays huge instead of wrapping into a negative load.
kcg_int Round50(kcg_int reading, kcg_int zero_offset) {
  // The difference is formed in 64 bits, since a 32-bit subtraction could overflow. Truncation
  // makes the rounding uneven around zero: 60 gives 85 / 50 = 1, so 50, while -60 gives -35 / 50 =
  // 0, so 0.
  return wght::RoundTo50(static_cast<double>(static_cast<int64_t>(reading) - zero_offset));
}

// Load over the nominal bucket load; 0 while no nominal load is set.
kcg_real FillRatio(kcg_int load) {
  return CDWGHTBuckNormFact > 0 ? static_cast<kcg_real>(load) / static_cast<kcg_real>(CDWGHTBuckNormFact) : 0.0f;
}

// Both flags are needed; otherwise the external unit is relayed. opWGHTModule asks twice per
// cycle, for the branch and for the reject trigger.
bool Internal() { return CXWGHTInternAlgEna && CXWEBoomPressSensor; }

// ---- internal branch ----

void WarmUp(wght_internal_branch_t &b, kcg_real oil, kcg_real lift) {
  // Progress and counter go back to 30 together, so a cold spell discards the lift strokes already
  // made.
  auto cold = [&b](kcg_int phase) {
    b.warm_progress = 30;
    b.warm_counter = 30;
    b.warm_phase = phase;
  };
  // Three lift strokes, each above 60 and back below 40, complete the warm-up. Progress runs 31,
  // 32, then with the counter at 20 it is 21, 22, at 10 it is 11, 12, and when the counter reaches
  // 0 it becomes 100. The start needs oil above 25, but the fall-back limits are 15 and 23, so a
  // temperature hovering around 25 does not restart it. Phase 4 stays until ResetInternal.
  switch (b.warm_phase) {
    case 0: cold(oil > 25.0f ? 1 : 0); break;
    case 1:
      if (oil < 15.0f) { cold(0); break; }
      b.warm_progress = b.warm_counter + 1;
      b.warm_phase = lift > 60.0f ? 2 : 1;
      break;
    case 2:
      if (oil < 23.0f) { cold(0); break; }
      b.warm_progress = b.warm_counter + 2;
      b.warm_phase = lift < 40.0f ? 3 : 2;
      break;
    case 3:
      b.warm_counter -= 10;
      b.warm_phase = b.warm_counter >= 10 ? 1 : 4;
      break;
    default:
      b.warm_progress = 100;
      b.warm_phase = 4;
      break;
  }
}

// Worked out once per cycle by opWGHTModule before either branch runs, so both see the same
// accepted key and switching requests.
struct Common {
  kcg_int accepted_key;
  bool switch_on, switch_off;
  kcg_int saved_code;
  kcg_real lower_1, upper;
};

// Runs the state machine in two halves. First the state P left by the last cycle may change to S
// on switches, position or temperature. Then estimation and checks run for S, and the actions
// choose the next state from their results. Everything the common part needs is left in m.
void RunInternal(const wght_module_in_t &in, const Common &c, outC_opWGHTModule *m) {
  wght_internal_branch_t &b = m->internal;
  wght_module_out_t &o = m->out;
  const wght_module_stored_t &s = in.stored;
  const bool first = b.init != 0;

  // Preliminaries.
  const kcg_int fault = Max3_math_int(Max3_math_int(in.sensor_faults[0], in.sensor_faults[1], in.sensor_faults[2]),
                                      in.sensor_faults[3], in.sensor_faults[3]);
  const bool active = fault == 0;
  // With a failed temperature sensor 15 is assumed. That lies above the start limit of 10, so the
  // fault does not hold the module in the start phase. WarmUp still gets the measured value.
  const kcg_real temperature = in.temperature_fault != 0 ? 15.0f : in.oil_temperature;
  // A changed counter marks a new result. In the first cycle after a reset there is no previous
  // counter to compare with, so an old result is not taken for a new one.
  const bool new_result = !b.counter_init && in.evaluation_counter != b.previous_counter;
  const kcg_int raw_payload = WghtSatSub(in.evaluated_payload, s.zero_offset);
  const kcg_int payload = Round50(in.evaluated_payload, s.zero_offset);
  m->raw_payload = raw_payload;
  // Only loads of at least 15 % of the nominal load count, for example 300 at a nominal 2000.
  // Results are left out if zeroing was due in the previous cycle, because their zero offset is no
  // longer reliable.
  const bool background = new_result && in.evaluation_accepted && !b.previous_zeroing_due &&
                          payload >= static_cast<kcg_int>(0.15f * static_cast<kcg_real>(CDWGHTBuckNormFact));
  constexpr kcg_real kQuarterPi = 0.7853981633974483f;
  const kcg_real dk = CRWEGeo_DK, dks = CRWEGeo_DKS;
  // Force from the piston pressure on the full circle area, less the rod pressure on the ring that
  // remains when the circle of diameter dks is taken off.
  m->lift_force = in.piston_pressure * (dk * dk * kQuarterPi) * 0.0001f -
                  in.rod_pressure * ((dk * dk - dks * dks) * kQuarterPi) * 0.0001f;
  // Runs ahead of the sensor fault check, so the warm-up also advances while weighing is stopped
  // by a fault.
  WarmUp(b, in.oil_temperature, in.lift_position);
  kcg_int hour, minute, second;
  DateTimeDetailed_QTX_Lib(s.calibration_time, &o.calibration_year, &o.calibration_month, &o.calibration_day, &hour,
                           &minute, &second);
  // The sum memories run after this branch, so their reset request arrives one cycle later through
  // clear_next and then acts like the clear key.
  const bool clear = b.clear_next || c.accepted_key == kKeyClear;

  // Working copies of the stored values. Only the actions further down change them, so they leave
  // the cycle unchanged during a sensor fault.
  kcg_int count = s.bucket_count, total = s.total, zero_offset = s.zero_offset;
  kcg_int last_payload = s.last_payload;
  kcg_int zero_time = s.zero_time;
  kcg_real zero_temperature = s.zero_temperature;
  bool emptied_pulse = false;
  kcg_int state_code;
  kcg_int hint;
  bool zeroing_due = false, zeroing_in_range = false, expiry = false;
  bool calibrating = false;
  kcg_int S = b.next_state;

  // b.next_state is not touched here, so weighing carries on in the interrupted state once the
  // fault is gone. The estimation does not run meanwhile.
  if (!active) {
    state_code = kCodeFault;
    hint = kSensorHint;
    m->step_done = kcg_false;
    m->top_off = kcg_false;
    m->in_position = kcg_false;
    m->recording_possible = kcg_false;
    o.evaluation_request = in.external_request;
  } else {
    const kcg_int P = first ? kStart : b.next_state;
    // A switch-off request and missing curves have the same effect, but only in ready, weighed and
    // zeroing; top-off and calibration run on.
    const bool stop = c.switch_off || in.evaluation_status == kNoCurves;
    switch (P) {
      case kReady: case kWeighed: case kZeroing: S = stop ? kOff : P; break;
      // The zero point is finished with once the lift is back at or below the lower bound, or when
      // another result arrives first.
      case kZeroDone: S = (in.lift_position <= s.lower[0] || new_result) ? kReady : kZeroDone; break;
      // Switching on wins over a zeroing request. With the request alone, off goes straight to
      // zeroing.
      case kOff: S = c.switch_on ? kReady : (in.zeroing_request ? kZeroing : kOff); break;
      case kStart:
        // Above 10 degrees the state saved before the restart is resumed. Codes other than ready,
        // weighed and off, such as a saved fault (6) or calibration (9), lead to zeroing, so that
        // weighing begins with a new zero point.
        if (temperature > 10.0f) {
          S = c.saved_code == 4 ? kReady : c.saved_code == 5 ? kWeighed : c.saved_code == 7 ? kOff : kZeroing;
        } else {
          // While the oil is cold, the calibration key is the only way out of the start phase.
          S = c.accepted_key == kKeyCalibration ? kCalib : kStart;
        }
        break;
      default: S = P; break;  // TopOff, Calibration
    }
    const bool change = S != P;
    // The entered flags trigger one-time work in the first cycle of a state. A state chosen by the
    // actions below arrives here as P without a change, so those actions have to set the flag
    // themselves.
    if (change) {
      if (S == kZeroDone) b.entered_zero_done = kcg_true;
      if (S == kOff) b.entered_off = kcg_true;
      if (S == kCalib) b.entered_calibration = kcg_true;
      if (S == kReady) b.entered_ready = kcg_true;
    }
    // Switching off forgets the bucket, so the estimation command in off starts again at 2 until a
    // background result is seen.
    if (b.entered_off && S == kOff) {
      b.bucket_seen = kcg_false;
      b.entered_off = kcg_false;
    }

    // Estimation command by state.
    kcg_int command = 0;
    switch (S) {
      case kReady: case kZeroing: case kTopOff: command = 1; break;
      case kZeroDone:
        // The entry cycle sends command 0 and clears slow_lift. Command 1 follows only after the
        // lift speed has dropped below 0.3, which is latched after the estimation call.
        if (b.entered_zero_done) {
          b.slow_lift = kcg_false;
          command = 0;
        } else {
          command = b.slow_lift ? 1 : 0;
        }
        break;
      case kOff: command = b.bucket_seen ? 0 : 2; break;
      case kCalib:
        if (b.entered_calibration) {
          // Each calibration starts afresh; without this reset a second one would continue from
          // the end of the first.
          opWGHTCalibrate_reset_WGHTAlgorithm(&b.calibration);
          command = 0;
        } else {
          // This is the command from the previous cycle: the calibration runs after the estimation
          // because it needs that block's step code.
          command = b.calibration_command;
        }
        break;
      default: command = 0; break;
    }
    m->estimation_command = command;
    // Must run before the checks, the dump detection and the live load, which all read this
    // cycle's results from b.estimation.
    opCalcEstimation_WGHTAlgorithm(command, m->lift_force, in.lift_command, in.check_signal, in.lift_position,
                                   in.bucket_position, in.lift_speed, in.end_stop_pressure, in.external_request,
                                   s.lower[0], c.upper, &b.estimation);
    const outC_opCalcEstimation_WGHTAlgorithm &e = b.estimation;
    if (S == kZeroDone) {
      // The entry cycle is excluded, so a speed measured before the state was entered cannot set
      // the latch.
      b.slow_lift = b.slow_lift || (!b.entered_zero_done && e.lift_speed < 0.3f);
      b.entered_zero_done = kcg_false;
    }
    o.evaluation_request = e.evaluation_request;
    const kcg_int live = Round50(e.held_estimate, s.zero_offset);
    m->observed_estimate = e.held_estimate;

    // Calibration.
    if (S == kCalib) {
      calibrating = true;
      opWGHTCalibrate_WGHTAlgorithm(s.calibration_time, s.calibration_count, c.accepted_key, in.display_value,
                                    e.step_code, in.calibration_permitted, new_result, in.evaluation_accepted,
                                    in.evaluation_status, b.warm_progress, &b.calibration);
      b.calibration_command = b.calibration.command;
      b.entered_calibration = kcg_false;
    }

    // Per-state check.
    bool F = false, D = false, accepted = false, zero_done = false, topoff_done = false;
    kcg_int H = 0;
    const kcg_int null_max = CDWGHTBucketNullMax_WGHTAlgorithm;
    switch (S) {
      case kReady:
        // No result, yet the lift is already above the range although recording was possible a
        // cycle ago: the lift passed without being weighed, which gives hint 24. The entry cycle
        // is exempt, as that lift belongs to the state before.
        if (!new_result) {
          F = e.step_code == WGHT_STEP_ABOVE && b.previous_recording && !b.entered_ready;
          H = F ? 24 : 0;
        } else if (in.evaluation_accepted) {
          // Loads under the minimum give hint 21, loads over twice the nominal give 20. At a
          // nominal of 2000, 4000 is still accepted and 4050 is refused. A refused load is not
          // counted.
          const bool too_low = payload < CDWGHTAlgBucketEvalMin_WGHTAlgorithm;
          const bool too_high = payload > ctl_rt::WrapMul(2, CDWGHTBuckNormFact);
          H = too_low ? 21 : too_high ? 20 : 0;
          F = too_low || too_high;
          accepted = !F;
          D = accepted;
        }
        b.entered_ready = kcg_false;
        break;
      case kZeroing:
        if (new_result) {
          if (!in.evaluation_accepted) {
            H = 24;
            F = true;
          } else if (!in.zeroing_request) {
            H = in.evaluated_payload > null_max ? 23 : in.evaluated_payload < -null_max ? 22 : 0;
            F = H != 0;
            zeroing_in_range = !F;
          }
        }
        zero_done = new_result && in.evaluation_accepted && (in.zeroing_request || !F);
        D = zero_done;
        break;
      case kTopOff:
        if (new_result && !in.evaluation_accepted) {
          H = 24;
          F = true;
        }
        topoff_done = new_result && in.evaluation_accepted;
        D = topoff_done;
        break;
      case kCalib:
        F = e.calibration_abort || b.calibration.error;
        H = F ? 24 : 0;
        D = b.calibration.step_done != 0;
        break;
      default: break;
    }
    // Stored only after the check above, which needs the value of the previous cycle.
    b.previous_recording = e.recording_possible;

    // Read before the timer call, so that the cycle in which a failure appears still counts as
    // hold off and its hint can be latched.
    const bool hold_was_off = !b.hold_previous;
    // A failure often lasts a single cycle; the off-delay keeps the fault code on display for 3000
    // ms after it. The state machine itself carries on underneath.
    TOFF_ValidatedFunctions(F, 3000, &b.fault_hold);
    const kcg_int code = CodeOf(S);
    state_code = b.fault_hold.out ? kCodeFault : code;
    // H falls back to 0 in the cycle after the failure. Latching only while the hold was off keeps
    // the first hint for the whole hold; a second failure within it does not replace the hint.
    if (first || hold_was_off) b.hint_latch = H;
    b.hold_previous = b.fault_hold.out;
    hint = in.evaluation_status == kNoCurves ? 100 : b.hint_latch;

    const kcg_int now = GetDateTime_QTX_Lib();
    const kcg_int since = ctl_rt::WrapSub(now, s.zero_time);
    // An expired zero point only asks for zeroing while the live load is under 1500, so a loaded
    // bucket is not zeroed away. A zero time of 0 means no valid zero point and asks regardless of
    // the load. In off nothing is due.
    zeroing_due = ((since > CDWGHTNullMaxTimeout && live < 1500) || s.zero_time == 0) && code != kCodeOff;
    // An early warning: it comes 300 before the timeout, so with a timeout of 3600 from 3301 on,
    // and at a temperature difference above 15, while the zero point is dropped only above 20.
    expiry = S == kReady && (since > ctl_rt::WrapSub(CDWGHTNullMaxTimeout, 300) ||
                             std::fabs(temperature - s.zero_temperature) > 15.0f);

    opWGHTDumpCond_WGHTAlgorithm(in.bucket_position, in.dump_signal, live, e.estimate_valid, payload, new_result,
                                 &b.dump);
    const bool emptied = b.dump.emptied != 0;
    // If both happen in one cycle the emptying wins, because it is applied last.
    if (background) b.bucket_seen = kcg_true;
    if (emptied) b.bucket_seen = kcg_false;

    // Actions.
    kcg_int next = S;
    // A state entered at the top of this cycle does not act yet; its actions begin with the next
    // cycle at the earliest.
    if (!change) {
      switch (S) {
        case kReady:
          // Due zeroing comes first, so a result accepted in the same cycle is not added on the
          // strength of an outdated zero point.
          if (zeroing_due) {
            next = kZeroing;
          } else if (accepted) {
            next = kWeighed;
            count = WghtSatAdd(count, 1);
            total = WghtSatAdd(total, payload);
            // Allows top-off and the reject trigger for this bucket. A completed top-off takes the
            // permission away again.
            b.may_undo = kcg_true;
            last_payload = payload;
          } else if (clear) {
            count = total = 0;
            b.entered_ready = kcg_true;
          }
          break;
        case kWeighed:
          // The order matters: clearing beats emptying, and emptying beats both corrections, so a
          // bucket already dumped stays in the sum even if undo is pressed in that cycle.
          if (clear) {
            next = kReady;
            count = total = 0;
          } else if (emptied) {
            next = kReady;
            emptied_pulse = true;
          } else if (b.may_undo && c.accepted_key == kKeyTopOff) {
            next = kTopOff;
          } else if ((b.may_undo && b.reject_trigger) || c.accepted_key == kKeyUndo) {
            next = kReady;
            count = WghtSatSub(count, 1);
            total = WghtSatSub(total, payload);
          }
          if (next == kReady) b.entered_ready = kcg_true;
          break;
        case kZeroing:
          if (zero_done) {
            next = kZeroDone;
            // The reading is stored without rounding. Its time and temperature go with it, because
            // expiry and validity are judged by them.
            zero_offset = in.evaluated_payload;
            zero_time = now;
            zero_temperature = temperature;
            b.entered_zero_done = kcg_true;
          } else {
            // While zeroing waits for a result the offset stays 0, so the loads shown are
            // uncorrected readings and the former offset is gone.
            zero_offset = 0;
          }
          break;
        case kTopOff:
          // The payload here is what was left in the bucket. With a total of 10000 including a
          // last bucket of 2000, a rest of 500 gives a total of 9500 and a last payload of 1500.
          // The bucket count stays, as the bucket was already counted.
          if (topoff_done) {
            next = kWeighed;
            total = WghtSatSub(total, payload);
            last_payload = WghtSatSub(s.last_payload, payload);
            b.may_undo = kcg_false;
          } else if (clear) {
            next = kReady;
            count = total = 0;
            b.entered_ready = kcg_true;
          }
          break;
        case kOff:
          if (clear) {
            count = total = 0;
            b.entered_off = kcg_true;
          } else if (c.accepted_key == kKeyCalibration) {
            next = kCalib;
            b.entered_calibration = kcg_true;
          }
          break;
        case kCalib:
          if (b.calibration.text_number == kCalibrationFinished || c.accepted_key == kKeyCalibrationEnd) {
            next = kOff;
            b.entered_off = kcg_true;
          }
          break;
        default: break;
      }
    }
    b.next_state = next;

    // Values for the common part.
    m->step_done = D;
    m->top_off = S == kTopOff;
    m->in_position = e.bucket_in_position;
    m->recording_possible = e.recording_possible;
    // The display shows 0 right after zeroing. In the start phase, and during a sensor fault, the
    // last value stays.
    if (S == kZeroDone) {
      b.shown_live = 0;
    } else if (S != kStart) {
      b.shown_live = live;
    }
    if (S == kWeighed) m->fill_weighed = FillRatio(payload);
    if (S == kOff && background)
      m->fill_off = FillRatio(payload);
  }

  // Background statistics on the state code after the fault hold.
  WGHTStatBGAddSum_WGHTFunc(&s.background, state_code, WghtSatSub(in.evaluated_payload, zero_offset),
                            background, &o.stored.background);

  // Equipment 2 is reported only if equipment selection is enabled; otherwise the number is 1
  // whatever the input says.
  const bool internal_equipment_2 = !in.equipment_1 && CXWGHTEquipmentSelEna;
  o.equipment_number = o.equipment_display = internal_equipment_2 ? 2 : 1;
  o.stored.bucket_count = count;
  o.stored.total = total;
  o.stored.zero_offset = zero_offset;
  o.unit_command = 0;
  o.unit_equipment_index = 0;
  o.bucket_emptied = emptied_pulse;
  if (!active) {
    o.stored.last_payload = s.last_payload;
    o.stored.zero_time = s.zero_time;
    o.stored.zero_temperature = s.zero_temperature;
    o.stored.calibration_time = s.calibration_time;
    o.stored.calibration_count = s.calibration_count;
    o.calibration_active = kcg_false;
    o.weighing_value = o.weighing_command = 0;
    o.zeroing_request = kcg_false;
    o.start_indication = 0;
    m->calibration_text = 0;
    o.calibration_step = o.expected_upper = o.expected_lower = 0;
  } else {
    // The calibration block's outputs count only in the calibration state. In other states the
    // stored time and count pass through, so leftovers of an earlier run do not overwrite them.
    const outC_opWGHTCalibrate_WGHTAlgorithm &cal = b.calibration;
    o.stored.last_payload = last_payload;
    o.stored.calibration_time = calibrating ? cal.calibration_time : s.calibration_time;
    o.stored.calibration_count = calibrating ? cal.calibration_count : s.calibration_count;
    o.calibration_active = calibrating;
    o.weighing_value = calibrating ? cal.weighing_value : 0;
    o.weighing_command = calibrating ? cal.shown_command : 0;
    o.calibration_step = calibrating ? cal.step : 0;
    o.expected_upper = calibrating ? cal.upper_limit : 0;
    o.expected_lower = calibrating ? cal.lower_limit : 0;
    m->calibration_text = calibrating ? cal.text_number : 0;
    o.zeroing_request = S == kZeroing && in.zeroing_request;
    o.start_indication = S == kStart ? 10 : 0;
    // The temperature check compares with the zero point as it leaves this cycle: a zero point just
    // taken is never dropped against the temperature of the one it replaced.
    const bool invalid = in.evaluation_status == kNoCurves || in.invalidate_zero ||
                         m->calibration_text == kCalibrationFinished || c.accepted_key == kKeyZero ||
                         std::fabs(temperature - zero_temperature) > 20.0f;
    // Zero is the mark for an invalid zero point. Handed back as the stored value, it makes
    // zeroing due in the next cycle unless weighing is off, and ready then moves to zeroing.
    o.stored.zero_time = invalid ? 0 : zero_time;
    o.stored.zero_temperature = zero_temperature;
  }

  m->state_code = state_code;
  m->hint_number = hint;
  m->running_total = total;
  m->running_count = count;
  m->live_load = b.shown_live;
  m->zeroing_due = zeroing_due;
  m->assistant_override = kcg_false;
  m->expiry_warning = expiry;
  m->zeroing_in_range = zeroing_in_range;
  m->observed_zero_offset = zero_offset;

  // For the next cycle.
  b.reject_trigger = in.reject_last;  // the sum memories' short press joins after they ran
  // Also kept up to date during a sensor fault, so a result that arrived meanwhile is not counted
  // once the fault ends.
  b.previous_counter = in.evaluation_counter;
  b.counter_init = kcg_false;
  b.previous_active = active;
  b.previous_zeroing_due = zeroing_due;
  b.init = kcg_false;
}

// ---- external branch ----

void RunExternal(const wght_module_in_t &in, const Common &c, outC_opWGHTModule *m) {
  wght_external_branch_t &x = m->external;
  wght_module_out_t &o = m->out;
  const wght_unit_values_t &u = in.unit;
  const bool first = x.init != 0;
  const kcg_int S = u.state;
  // The first cycle uses 0 as the previous state, so no weighing, emptying or finished zeroing is
  // reported from a state left over from before the reset.
  const kcg_int P = first ? 0 : x.previous_state;

  // Module state and messages.
  kcg_bool can_1 = kcg_false, can_2 = kcg_false;
  CANModuleState_QTX_Lib(1, 108, kcg_true, kcg_false, kcg_true, &can_1, &can_2);
  TON_ValidatedFunctions(can_1, 60000, &x.can_state_timer);
  TON_ValidatedFunctions(S == 1, 30000, &x.starting_timer);
  const bool in_error_state = S == 9;
  // The error bits count only while the unit is in state 9. The order has to match kCodes and
  // x.messages, which are addressed by the same index.
  const bool conditions[5] = {x.can_state_timer.out != 0, x.starting_timer.out != 0,
                              u.errors[5] && in_error_state, u.errors[1] && in_error_state,
                              (u.errors[0] || u.errors[2] || u.errors[3] || u.errors[4]) && in_error_state};
  static const kcg_int kCodes[5] = {static_cast<kcg_int>(WGHT_MSG_CAN_STATE), static_cast<kcg_int>(WGHT_MSG_UNIT_STARTING),
                                    static_cast<kcg_int>(WGHT_MSG_UNIT_ERROR_68), static_cast<kcg_int>(WGHT_MSG_UNIT_ERROR_64),
                                    static_cast<kcg_int>(WGHT_MSG_UNIT_ERROR)};
  bool message = false;
  for (int k = 0; k < 5; ++k) {
    // Called for false conditions too, so that each message block sees its condition go away as
    // well as come.
    msg_put_IntInt_QTX_Lib(conditions[k], kCodes[k], group_applicat_QTX_Lib, subgroup_applicat_machine_QTX_Lib,
                           priority_10_error_QTX_Lib, 0, 0, &x.messages[k]);
    message = message || conditions[k];
  }

  // Request latches, each offered for at most 750 ms.
  TON_ValidatedFunctions(!first && x.previous_pending, 750, &x.request_timeout);
  const bool live = x.request_timeout.out == 0;
  const bool has_total = u.total != 0;
  // The keep condition wins over the set condition, so a key pressed when its request makes no
  // sense leaves no trace, and a request ends as soon as the unit has reacted.
  auto latch = [first](kcg_bool &l, bool set, bool keep) { l = !first && (l || set) && keep; };
  // The request ends when the unit leaves state 7, the state in which it can be started. The stop
  // request below is its mirror image.
  latch(x.start, c.switch_on, S == 7 && live && P != 2);
  latch(x.stop, c.switch_off, S != 7 && live && P != 2);
  // Zeroing can be requested only in state 4, but it is held until the unit reports state 3 or the
  // time runs out.
  latch(x.zero, c.accepted_key == kKeyZero && S == 4, S != 3 && live);
  latch(x.top_off, c.accepted_key == kKeyTopOff && S == 5, S == 5 && live);
  latch(x.undo, c.accepted_key == kKeyUndo && S == 5, S == 5 && live);
  // The memories' reset request comes from the previous cycle, as they run after this branch.
  // Without a total in the unit there is nothing to reset and the request is dropped.
  latch(x.sum_reset, m->sum_reset_previous, has_total && live);
  latch(x.clear, c.accepted_key == kKeyClear && S == 4 && has_total, has_total && live);

  // Equipment number: an edit is taken over 250 ms after the last change unless the unit refuses it.
  const kcg_int current = CXWGHTEquipmentSelEna ? in.equipment_external : 1;
  TON_ValidatedFunctions(!u.refuses_equipment && !first && x.change_pending, 250, &x.takeover_timer);
  // The edge takes an edited number over once per pause; the timer output alone would repeat the
  // takeover while it stays on.
  RisingEdge_digital(x.takeover_timer.out, &x.takeover_edge);
  SetNumValue_Display_int(current, x.takeover_edge.out, kcg_false, c.accepted_key == kKeyEquipmentUp,
                          c.accepted_key == kKeyEquipmentDown, 1, 0, 1000, 1, 5, &x.editor);
  o.equipment_number = x.editor.out;
  // The edit starts from the number the caller hands back, which may be anything: the unit is
  // only ever offered one of its five equipments.
  o.equipment_display = ctl_clamp_int(x.editor.edited, 1, 5);
  o.unit_equipment_index = o.equipment_display - 1;
  x.change_pending = x.editor.change_pending;

  // Only one command goes out per cycle, in this order of priority. If undo and clear are both
  // latched, 3 is sent first, and clear stays latched until its own condition or the timeout ends
  // it.
  const kcg_int command = x.sum_reset ? 5 : x.top_off ? 4 : x.undo ? 3 : x.zero ? 2 : x.clear ? 1 : x.stop ? 6
                          : x.start ? 7 : 0;
  const bool pending = x.start || x.stop || x.zero || x.top_off || x.undo || x.sum_reset || x.clear;

  // Stays set from state 3 until the unit reaches state 4, even if it passes through other states
  // on the way.
  x.zeroing = (!first && x.zeroing && S != 4) || S == 3;
  const bool zero_done = S == 4 && P == 3;
  // Undo and top-off also move the unit between states 4 and 5. Such a change right after one of
  // these commands is neither a new weighing nor an emptied bucket.
  const bool by_command = x.previous_command == 3 || x.previous_command == 4;
  const bool weighed = S == 5 && P == 4 && !by_command;
  const bool emptied = S == 4 && P == 5 && !by_command;
  m->step_done = (zero_done || weighed) && CXWGHTBuzzerEna;

  if (message) {
    m->state_code = kCodeFault;
    m->hint_number = kSensorHint;
  } else {
    m->state_code = S;
    m->hint_number = 0;
    // Searched from the top so that the highest set hint wins: hints 1 and 3 together give 23.
    for (int k = 4; k >= 0; --k) {
      if (u.hints[k]) {
        m->hint_number = 20 + k;
        break;
      }
    }
  }
  m->running_total = u.total;
  m->running_count = u.count;
  m->live_load = u.live;
  m->top_off = u.top_off;
  m->zeroing_due = x.zeroing;
  m->in_position = u.in_position;
  m->recording_possible = u.recording_possible;
  m->assistant_override = u.assistant_override;
  m->expiry_warning = u.expiry_warning;
  m->zeroing_in_range = zero_done;

  const wght_module_stored_t &s = in.stored;
  // Updated only when the bucket is emptied. After a top-off the rest in the bucket is subtracted:
  // 2000 stored with 500 live gives 1500.
  o.stored.last_payload = !emptied ? s.last_payload : u.top_off ? WghtSatSub(s.last_payload, u.live) : u.live;
  // Reported one cycle after it is detected, from previous_emptied.
  o.bucket_emptied = !first && x.previous_emptied;
  o.unit_command = command;
  // The values of the internal branch pass through unchanged, so they are still there if that
  // branch is used again.
  o.stored.bucket_count = s.bucket_count;
  o.stored.total = s.total;
  o.stored.zero_offset = s.zero_offset;
  o.stored.zero_time = s.zero_time;
  o.stored.zero_temperature = s.zero_temperature;
  o.stored.background = s.background;
  o.stored.calibration_time = s.calibration_time;
  o.stored.calibration_count = s.calibration_count;
  o.calibration_active = kcg_false;
  o.weighing_value = o.weighing_command = 0;
  o.calibration_step = o.expected_upper = o.expected_lower = 0;
  o.calibration_year = o.calibration_month = o.calibration_day = 0;
  o.evaluation_request = in.external_request;
  o.zeroing_request = in.zeroing_request;
  o.start_indication = u.start_indication;

  // These must come last: the edges and timers above compare with the values of the cycle before.
  x.previous_state = S;
  x.previous_pending = pending;
  x.previous_command = command;
  x.previous_emptied = emptied;
  x.init = kcg_false;
}

// Used by init as well as reset. The previous counter and the latched hint are not cleared here;
// counter_init and init make the first cycle ignore or replace them.
void ResetInternal(wght_internal_branch_t *b) {
  b->init = kcg_true;
  b->counter_init = kcg_true;
  b->entered_zero_done = b->entered_off = b->entered_calibration = b->entered_ready = kcg_true;
  b->next_state = kStart;
  b->warm_phase = b->warm_counter = b->warm_progress = 0;
  b->hold_previous = kcg_false;
  b->reject_trigger = b->clear_next = kcg_false;
  opCalcEstimation_reset_WGHTAlgorithm(&b->estimation);
  opWGHTCalibrate_reset_WGHTAlgorithm(&b->calibration);
  opWGHTDumpCond_reset_WGHTAlgorithm(&b->dump);
  TOFF_reset_ValidatedFunctions(&b->fault_hold);
}

// The request latches and previous values keep their contents, but the init flag makes the first
// cycle disregard them.
void ResetExternal(wght_external_branch_t *x) {
  x->init = kcg_true;
  for (auto &msg : x->messages) msg_put_IntInt_reset_QTX_Lib(&msg);
  TON_reset_ValidatedFunctions(&x->can_state_timer);
  TON_reset_ValidatedFunctions(&x->starting_timer);
  TON_reset_ValidatedFunctions(&x->request_timeout);
  TON_reset_ValidatedFunctions(&x->takeover_timer);
  RisingEdge_reset_digital(&x->takeover_edge);
  SetNumValue_reset_Display_int(&x->editor);
}

}  // namespace

extern "C" {

// Needed once before the first cycle. It gives the fields their start values, initialises the
// sub-blocks, and finishes with the same two helpers the reset uses, so both lead to the same
// start state.
void opWGHTModule_init(outC_opWGHTModule *outC) {
  // Field by field: the estimation record holds the library's shared store, which is not copied.
  outC->out = wght_module_out_t{};
  outC->state_code = outC->hint_number = outC->running_total = outC->running_count = outC->live_load = 0;
  outC->in_position = outC->recording_possible = outC->top_off = outC->zeroing_due = kcg_false;
  outC->assistant_override = outC->expiry_warning = outC->step_done = kcg_false;
  outC->lift_force = outC->fill_weighed = outC->fill_off = outC->live_fill = 0.0f;
  outC->observed_zero_offset = outC->observed_estimate = outC->raw_payload = outC->estimation_command = 0;
  outC->display_status = outC->live_without_switch = 0;
  outC->zeroing_in_range = outC->weighing_on = kcg_false;
  outC->sum_reset_previous = outC->short_press_previous = kcg_false;
  outC->calibration_text = 0;
  outC->init = kcg_true;
  wght_internal_branch_t &b = outC->internal;
  b.may_undo = b.bucket_seen = b.slow_lift = b.previous_recording = b.previous_active = kcg_false;
  b.previous_zeroing_due = kcg_false;
  b.hint_latch = b.previous_counter = b.shown_live = b.calibration_command = 0;
  wght_external_branch_t &x = outC->external;
  x.previous_state = x.previous_command = 0;
  x.start = x.stop = x.zero = x.top_off = x.undo = x.sum_reset = x.clear = kcg_false;
  x.previous_pending = x.zeroing = x.previous_emptied = x.change_pending = kcg_false;
  for (auto &e : outC->equipment) WGHTAdjustEquipment_init_WGHTFunc(&e);
  opCalcEstimation_init_WGHTAlgorithm(&outC->internal.estimation);
  opWGHTCalibrate_init_WGHTAlgorithm(&outC->internal.calibration);
  opWGHTDumpCond_init_WGHTAlgorithm(&outC->internal.dump);
  TOFF_init_ValidatedFunctions(&outC->internal.fault_hold);
  for (auto &msg : outC->external.messages) msg_put_IntInt_init_QTX_Lib(&msg);
  TON_init_ValidatedFunctions(&outC->external.can_state_timer);
  TON_init_ValidatedFunctions(&outC->external.starting_timer);
  TON_init_ValidatedFunctions(&outC->external.request_timeout);
  TON_init_ValidatedFunctions(&outC->external.takeover_timer);
  RisingEdge_init_digital(&outC->external.takeover_edge);
  SetNumValue_init_Display_int(&outC->external.editor);
  WGHTSumSel_init_WGHTFunc(&outC->sums);
  WGHTLoadAssistSM_init_WGHTFunc(&outC->assistant);
  TON_init_ValidatedFunctions(&outC->key_hold);
  RisingEdge_init_digital(&outC->key_edge);
  DispButton_init_Display(&outC->selection_up);
  DispButton_init_Display(&outC->selection_down);
  DispButton_init_Display(&outC->keyboard_on);
  DispButton_init_Display(&outC->keyboard_off);
  RisingEdge_init_digital(&outC->fault_edge);
  RisingEdge_init_digital(&outC->zeroing_edge);
  ResetInternal(&outC->internal);
  ResetExternal(&outC->external);
}

// Restarts the state machines, timers and edges but leaves the last outputs and observation values
// as they are until the next cycle overwrites them.
void opWGHTModule_reset(outC_opWGHTModule *outC) {
  outC->init = kcg_true;
  for (auto &e : outC->equipment) WGHTAdjustEquipment_reset_WGHTFunc(&e);
  ResetInternal(&outC->internal);
  ResetExternal(&outC->external);
  WGHTSumSel_reset_WGHTFunc(&outC->sums);
  WGHTLoadAssistSM_reset_WGHTFunc(&outC->assistant);
  TON_reset_ValidatedFunctions(&outC->key_hold);
  RisingEdge_reset_digital(&outC->key_edge);
  DispButton_reset_Display(&outC->selection_up);
  DispButton_reset_Display(&outC->selection_down);
  DispButton_reset_Display(&outC->keyboard_on);
  DispButton_reset_Display(&outC->keyboard_off);
  RisingEdge_reset_digital(&outC->fault_edge);
  RisingEdge_reset_digital(&outC->zeroing_edge);
  outC->sum_reset_previous = kcg_false;
  outC->calibration_text = 0;
}

// One cycle of the module. The order of the steps is binding: settings and accepted key feed the
// branch, the branch feeds the sum memories, and these feed the assistant and the display values.
// Lasting values are read from in->stored and written to out.stored, which the caller has to hand
// back for the next cycle.
void opWGHTModule(const wght_module_in_t *in, outC_opWGHTModule *outC) {
  wght_module_out_t &o = outC->out;
  const wght_module_stored_t &s = in->stored;
  const bool first = outC->init != 0;
  const kcg_int key = in->display_key;

  // 1. Three-way selection.
  DispButton_Display(key, kKeySelectionUp, &outC->selection_up);
  DispButton_Display(key, kKeySelectionDown, &outC->selection_down);
  // The selection goes round: up from 3 gives 4 and so 1, down from 1 gives 0 and so 3. Up and
  // down in the same cycle cancel out.
  kcg_int selection = ctl_rt::WrapAdd(s.selection, outC->selection_up.out ? 1 : 0);
  if (selection > 3) selection = 1;
  selection = ctl_rt::WrapSub(selection, outC->selection_down.out ? 1 : 0);
  if (selection < 1) selection = 3;
  o.stored.selection = ctl_clamp_int(selection, 1, 3);

  // 2. Equipment settings: only the active equipment is edited.
  const int active = in->equipment_1 ? 0 : 1;
  // Both sets are copied first, then the active one is overwritten, so the other equipment keeps
  // its settings.
  for (int k = 0; k < 2; ++k) {
    o.stored.lower[k] = s.lower[k];
    o.stored.width[k] = s.width[k];
    o.stored.nominal[k] = s.nominal[k];
  }
  outC_WGHTAdjustEquipment_WGHTFunc &eq = outC->equipment[active];
  WGHTAdjustEquipment_WGHTFunc(s.lower[active], s.width[active], s.nominal[active], key, in->display_value, &eq);
  o.stored.lower[active] = eq.lower_bound;
  o.stored.width[active] = eq.width;
  o.stored.nominal[active] = eq.nominal;
  o.active_lower = eq.lower_bound;
  o.active_width = eq.width;
  o.active_nominal = eq.nominal;

  // 3. Key acceptance: the switch and clear keys must be held 750 ms.
  const bool held = key != 0;
  TON_ValidatedFunctions(held, kKeyHoldMs, &outC->key_hold);
  const bool long_key = key == kKeySwitch || key == kKeyClear;
  // For the two long keys the edge is taken from the timer, for the others from the press itself.
  // Holding a key therefore yields it once and does not repeat it.
  RisingEdge_digital(long_key ? outC->key_hold.out : held, &outC->key_edge);
  Common c;
  c.accepted_key = outC->key_edge.out ? key : 0;

  // 4. Loading mode and saved state.
  o.loading_mode = first ? s.saved_state / 1000 : in->loading_mode;
  c.saved_code = s.saved_state % 1000;

  // 5. Switching requests.
  DispButton_Display(in->keyboard_key, 6, &outC->keyboard_on);
  DispButton_Display(in->keyboard_key, 7, &outC->keyboard_off);
  const kcg_int a = c.accepted_key;
  // The saved code decides the direction, so the toggle and switch keys can serve both ways, and
  // on and off can never be requested together.
  c.switch_on = c.saved_code == 7 && (outC->keyboard_on.out || a == kKeySwitch || a == kKeyToggle || a == kKeyOn);
  c.switch_off = c.saved_code != 7 && (outC->keyboard_off.out || a == kKeyOff || a == kKeyToggle || a == kKeySwitch);
  c.lower_1 = o.stored.lower[0];
  c.upper = eq.upper_bound;

  // 6. The branch.
  if (Internal()) {
    // Has to be set before the branch runs, and carries the reset request the sum memories raised
    // in the previous cycle.
    outC->internal.clear_next = outC->sum_reset_previous;
    RunInternal(*in, c, outC);
  } else {
    RunExternal(*in, c, outC);
  }

  // 7. Sum memories.
  if (first) {
    WGHTSumSel_reset_WGHTFunc(&outC->sums);
    WGHTLoadAssistSM_reset_WGHTFunc(&outC->assistant);
    RisingEdge_reset_digital(&outC->fault_edge);
    RisingEdge_reset_digital(&outC->zeroing_edge);
  }
  // Takes the total, count and state the branch has just produced. It gets the raw key, not the
  // accepted one.
  WGHTSumSel_WGHTFunc(&s.memories, outC->running_total, outC->running_count, outC->state_code, outC->top_off,
                      outC->zeroing_due, key, in->display_value, in->sum_button, in->reset_button, &outC->sums);
  const outC_WGHTSumSel_WGHTFunc &sm = outC->sums;
  o.stored.memories = sm.memories;
  o.selected_count = sm.selected_count;
  o.selected_target = sm.selected_target;
  o.button_code = sm.button_code;
  outC->sum_reset_previous = sm.reset_request;
  // RunInternal has already overwritten the trigger with the input for the next cycle. A short
  // press is added to it here and acts in that next cycle.
  if (Internal()) outC->internal.reject_trigger = outC->internal.reject_trigger || sm.short_press_weighed;

  // 8. Selected sum and target.
  const bool ready_top_off = outC->state_code == kCodeReady && outC->top_off;
  // During a top-off the rest still in the bucket is taken off the sum in advance: 10000 with 500
  // live shows 9500.
  o.selected_sum = ready_top_off ? WghtSatSub(sm.selected_sum, outC->live_load) : sm.selected_sum;
  const kcg_int distance = WghtSatSub(o.selected_sum, o.selected_target);
  const bool reached = (distance < 0 ? WghtSatSub(0, distance) : distance) <= CDWGHTTargetTol;

  // 9. Loading assistant.
  WGHTLoadAssistSM_WGHTFunc(o.selected_target, sm.selected_sum, outC->live_load, o.active_nominal,
                            outC->state_code, o.selected_count, reached, in->loading_mode, outC->top_off,
                            &outC->assistant);
  o.first_marker = outC->assistant.first_marker;
  o.second_marker = outC->assistant.second_marker;
  o.scale_top = outC->assistant.scale_top;
  o.recommended_load = outC->assistant.recommended;
  o.buckets_needed = outC->assistant.buckets_total;

  // 10. Loading-assistant status.
  const kcg_int code = outC->state_code;
  const bool mode_with_target = in->loading_mode == 2 || in->loading_mode == 3;
  // The first match wins: the module's state comes before a reached target, and that before
  // override, top-off and expiry warning.
  o.assistant_status = code == kCodeStarting ? 9 : code == kCodeCalibration ? 8 : code == kCodeZeroing ? 5
                       : mode_with_target && reached ? 1 : outC->assistant_override ? 4 : outC->top_off ? 3
                       : outC->expiry_warning ? 2 : 0;

  // 11. Hint code.
  if (outC->hint_number == 100) {
    o.hint_code = 100;
  } else if (code == kCodeZeroing || code == kCodeReady) {
    // 3 means not in position, 4 in position but recording not possible, 5 ready to record.
    // Top-off adds 10, giving 13 to 15.
    o.hint_code = (!outC->in_position ? 3 : !outC->recording_possible ? 4 : 5) + (outC->top_off ? 10 : 0);
  } else if (code == kCodeWeighed) {
    o.hint_code = 6;
  } else if (code == kCodeOff) {
    o.hint_code = 19;
  } else if (code == kCodeFault || code <= 0) {
    o.hint_code = outC->hint_number;
  } else {
    o.hint_code = 0;
  }

  // 12. Values shown.
  o.sum_minus_target = WghtSatSub(o.selected_sum, o.selected_target);
  o.selected_partial = ready_top_off && sm.memories.partial_switch ? WghtSatSub(sm.selected_partial, outC->live_load)
                                                                   : sm.selected_partial;
  // During a top-off the load shown is negative, since it will be taken off the sum: a rest of 500
  // appears as -500.
  o.live_load = outC->top_off ? WghtSatSub(0, outC->live_load) : outC->live_load;
  o.state_code = o.state_code_2 = code;

  // 13. Buzzers.
  RisingEdge_digital(code == kCodeFault, &outC->fault_edge);
  RisingEdge_digital(outC->zeroing_due, &outC->zeroing_edge);
  const bool buzzers = CXWGHTBuzzerEna != 0;
  o.buzzer_fault = buzzers && outC->fault_edge.out;
  o.buzzer_step = buzzers && outC->step_done;
  o.buzzer_zeroing = buzzers && outC->zeroing_edge.out && code != 255;

  // 14. Switching and emptied; the switch-on count.
  o.switch_or_emptied = c.switch_on || c.switch_off || o.bucket_emptied;
  o.stored.switch_on_count = c.switch_on ? WghtSatAdd(s.switch_on_count, 1) : s.switch_on_count;

  // 15. Saved state: the start phase keeps the state from before it.
  o.stored.saved_state = code == kCodeStarting ? s.saved_state
                                               : WghtSatAdd(code, ctl_rt::WrapMul(1000, in->loading_mode));

  // 16. The rest.
  outC->init = kcg_false;
  o.zeroing_due = outC->zeroing_due;
  o.calibration_text = outC->calibration_text;
  o.top_off = outC->top_off;

  // Observation values.
  outC->display_status = code == kCodeFault ? WghtSatSub(0, outC->hint_number) : code;
  // Holds the previous value in cycles with a switching request or an emptied bucket, so the jump
  // in the live load does not show here.
  outC->live_without_switch = o.switch_or_emptied ? outC->live_without_switch : outC->live_load;
  outC->weighing_on = code != kCodeOff;
  // Without a nominal load the last ratio stays, unlike FillRatio, which would return 0.
  if (CDWGHTBuckNormFact > 0) outC->live_fill = FillRatio(outC->live_load);
}

}  // extern "C"
