// The operator part of the benchmark build's main root: the operator library in the numbers a
// machine's root uses it (range and difference checks, crossed sensors with calibration, output diagnostics,
// repeated messages, display buttons and editors, buffers, gradients, distances, and the timers,
// ramps and controllers around them), fed from a cycle count so that timers run out, messages come
// and go, editors edit and calibrations start and end.
#include <cstdint>

#include "operator_benchmark_root.h"
#include "operator_chain.h"
#include "operators/crossed_sensor.h"
#include "operators/display_editors.h"
#include "operators/output_diagnostics.h"
#include "operators/sensor_adjustment.h"
#include "operators/sensor_checks.h"
#include "operators/signal_buffers.h"
#include "operators/signal_shaping.h"
#include "operators/timers.h"
#include "platform/qtx_values.h"

namespace {

// The counts are bounded by the spacing of the message codes given out below. Range checks take
// 2000 + i, 2100 + i and 2200 + i, so above 100 instances two checks would share a code.
constexpr int kRangeChecks = 48;
constexpr int kDiffChecks = 8;  // and as many with a variable difference
// At most 20: the twelve codes of a pair lie 20 apart, from 2400 + i to 2620 + i. The count also
// sets how often a pair is calibrated and where the mid-point cells start.
constexpr int kCrossed = 12;
constexpr int kDA32 = 16;
constexpr int kOA16 = 8;
constexpr int kRepeated = 20;  // real-valued, and as many int-valued
constexpr int kButtons = 16;
constexpr int kHoldButtons = 6;
constexpr int kNumEditors = 8;
constexpr int kBoolEditors = 6;
constexpr int kStateEditors = 4;
constexpr int kMidPoints = 4;
constexpr int kBuffers = 4;
constexpr int kDistances = 2;
constexpr int kTimers = 120;
constexpr int kRamps = 40;
constexpr int kPids = 20;

// Correction cells of the calibrations: four per crossed sensor, three per mid-point sensor.
constexpr int kFirstCell = 1200;

// State of the root, kept between cycles. OperatorRootReset puts the records, settings and count
// back to their start; the correction cells live in the platform and are set again through
// configured.
struct Context {
  uint32_t cycle;
  bool configured;
  outC_SensCheckRange_ValidatedFunctions range[kRangeChecks];
  outC_DiffCheck_ValidatedFunctionsPriv diff[kDiffChecks];
  outC_DiffCheckVarDiff_ValidatedFunctionsPriv var_diff[kDiffChecks];
  outC_ReadCrossedSensor_ValidatedFunctions crossed[kCrossed];
  float calibrated[kCrossed][4];
  outC_DA32Feedback_ValidatedFunctions da32_feedback[kDA32];
  outC_DA32ErrorHandler_ValidatedFunctions da32_errors[kDA32];
  outC_OA16ErrorHandler_ValidatedFunctions oa16[kOA16];
  outC_MsgPutRepeat_ValidatedFunctions repeated[kRepeated];
  outC_MsgPutRepeat_IntInt_ValidatedFunctions repeated_int[kRepeated];
  outC_DispButton_Display buttons[kButtons];
  outC_DispButtonwithHold_Display hold_buttons[kHoldButtons];
  outC_SetNumValue_Display_int num_editors[kNumEditors];
  int32_t num_settings[kNumEditors];
  outC_SetBoolValue_Display bool_editors[kBoolEditors];
  bool bool_settings[kBoolEditors];
  outC_SetBoolValueState_Display state_editors[kStateEditors];
  bool state_settings[kStateEditors];
  outC_SetBoolValueOnce_Enter_Display once_enter;
  outC_KeybMergeEnterFeedb_ValidatedFunctions_7 enter_feedback;
  outC_AdjustSensorMidPoint_ValidatedFunctions mid_points[kMidPoints];
  float mid_stored[kMidPoints][3];
  outC_opRingBuffer_signalFunction_real_7 rings_7[kBuffers];
  outC__151_opRingBuffer_signalFunction_real_5 rings_5[kBuffers];
  outC_calcGradient_root_signalFunction_6 gradients[kBuffers];
  outC_DriveDistance_ValidatedFunctions distances[kDistances];
  outC_TON_ValidatedFunctions timers[kTimers];
  outC_Ramp1Time ramps[kRamps];
  outC_PIDControl_Regler pids[kPids];
  float sink;  // the outputs fold into a global, so that no part of a cycle can be left out
};

Context g_context;

// A triangle of the cycle count between 0 and 1 with the given period in cycles.
float Wave(uint32_t cycle, uint32_t period, uint32_t phase) {
  // The period must be even and at least 2. With 40, t = 10 gives 0.5, t = 20 gives 1 and t = 30
  // gives 0.5 again; with 5, t = 2 would give 3 / 2, above 1.
  const uint32_t t = (cycle + phase) % period;
  const uint32_t half = period / 2;
  return static_cast<float>(t < half ? t : period - t) / static_cast<float>(half);
}

// A larger phase makes the pulse come earlier: with period 300 and on 150, phase 0 is true in
// cycles 0 to 149 of the period, phase 5 in 295 to 299 and 0 to 144.
bool Square(uint32_t cycle, uint32_t period, uint32_t phase, uint32_t on) { return (cycle + phase) % period < on; }

// The correction cells start inside their ranges, so every written value is accepted.
void ConfigureCells() {
  // Cells 1200 to 1247, four per pair: both minima, then both maxima. These must be the values
  // OperatorRootReset puts into calibrated, or the limits would jump after the first cycle, when
  // they are read back from the cells.
  for (int i = 0; i < kCrossed; ++i) {
    CorrConfig_Real_QTX_Lib(kFirstCell + 4 * i + 0, 0.6f, 0.0f, 5.0f);
    CorrConfig_Real_QTX_Lib(kFirstCell + 4 * i + 1, 0.6f, 0.0f, 5.0f);
    CorrConfig_Real_QTX_Lib(kFirstCell + 4 * i + 2, 4.4f, 0.0f, 5.0f);
    CorrConfig_Real_QTX_Lib(kFirstCell + 4 * i + 3, 4.4f, 0.0f, 5.0f);
  }
  for (int i = 0; i < kMidPoints; ++i) {
    for (int k = 0; k < 3; ++k) CorrConfig_Real_QTX_Lib(kFirstCell + 4 * kCrossed + 3 * i + k, 2.5f, 0.0f, 5.0f);
  }
}

// The range input runs from 500 to 21500 and so passes 20400, 3600 and 1000 once up and once down
// per period. The periods differ, 400 to 870 cycles, so that the checks do not all change state
// together.
void SensorChecks(Context& c) {
  const uint32_t n = c.cycle;
  for (int i = 0; i < kRangeChecks; ++i) {
    // 4 to 20 mA in uA, running out of range for a while each period.
    const float x = 500.0f + 21000.0f * Wave(n, 400 + 10 * static_cast<uint32_t>(i), 31u * static_cast<uint32_t>(i));
    SensCheckRange_ValidatedFunctions(x, true, true, true, true, 20400, 3600, 1000, 2000 + i, 2100 + i, 2200 + i, 300,
                                      300, 100, &c.range[i]);
  }
  for (int i = 0; i < kDiffChecks; ++i) {
    const float a = 100.0f * Wave(n, 600, 50u * static_cast<uint32_t>(i));
    // b - a moves between -3 and 12, so it crosses both the 5 and the 10 passed to DiffCheck, at
    // waves of 8 / 15 and 13 / 15.
    const float b = a + 15.0f * Wave(n, 170, 13u * static_cast<uint32_t>(i)) - 3.0f;
    DiffCheck_ValidatedFunctionsPriv(a, b, true, 5, 200, 2300 + i, true, true, 10, 2310 + i, 500, true, &c.diff[i]);
    // Shifting both inputs by 50 centres them on 0 within the -100 to 100 passed here, and leaves
    // their difference as it was.
    DiffCheckVarDiff_ValidatedFunctionsPriv(a - 50.0f, b - 50.0f, -100, 100, true, 4, 8, 200, 2320 + i, true, true,
                                            8, 16, 2330 + i, 500, true, &c.var_diff[i]);
  }
}

// Each pair is swept for 100 cycles in its own slot of 1600, so its turn comes round every 19200
// cycles: pair 3 calibrates in cycles 4800 to 4899 and again from 24000.
void CrossedSensors(Context& c) {
  const uint32_t n = c.cycle;
  static const msg_subgroup_t_QTX_Lib subgroup = subgroup_applicat_safety_QTX_Lib;
  for (int i = 0; i < kCrossed; ++i) {
    const uint32_t phase = 97u * static_cast<uint32_t>(i);
    // A calibration of one sensor pair at a time: 1.5 s of sweeping every 24 s.
    const bool calibrating = (n / 1600) % kCrossed == static_cast<uint32_t>(i) && n % 1600 < 100;
    // 1600 is a multiple of 40, so a sweep starts at 0 and makes two and a half triangles in its
    // 100 cycles, reaching both ends of the travel. The ends give 0.6 and 4.4 V, inside the
    // calibration ranges 0.3 to 1.0 and 4.0 to 4.7.
    const float position = calibrating ? Wave(n, 40, 0) : 0.1f + 0.8f * Wave(n, 500, phase);
    const float a_raw = 0.6f + 3.8f * position;
    float b_raw = 4.4f - 3.8f * position;  // crossed
    // 0.5 V of the 3.8 V travel is about 13 on the scale of 0 to 100, above both allowed
    // differences, 5 and 10.
    if (Square(n, 900, phase, 40)) b_raw += 0.5f;  // a disagreement now and then
    // Points into the context: the operator reads the limits here, and the read-back at the end of
    // the loop overwrites them, so a value written by a calibration becomes the limit in the next
    // cycle.
    float* cal = c.calibrated[i];
    const int cell = kFirstCell + 4 * i;
    ReadCrossedSensor_ValidatedFunctions(
        a_raw, b_raw, true, true, true, true, true, 4.8f, 0.3f, 0.1f, calibrating, true, true, cal[0], cal[1], cal[2],
        cal[3], 0.55f, 4.45f, 0.3f, 1.0f, 4.0f, 4.7f, false, true, true, true, true, true, true, 5, 10, 0, 100,
        2400 + i, 2420 + i, 2440 + i, 2460 + i, 2480 + i, 2500 + i, 2520 + i, 2540 + i, 2560 + i, 2580 + i, 2600 + i,
        2620 + i, cell, cell + 1, cell + 2, cell + 3, 0, 300, 300, 100, 250, 250, &subgroup, false, &c.crossed[i]);
    // The stored values come back as the run-time holds them.
    for (int k = 0; k < 4; ++k) cal[k] = CorrValue_Real_QTX_Lib(cell + k);
    c.sink += c.crossed[i].value;
  }
}

void OutputDiagnostics(Context& c) {
  const uint32_t n = c.cycle;
  for (int i = 0; i < kDA32; ++i) {
    const uint32_t phase = 23u * static_cast<uint32_t>(i);
    const bool command = Square(n, 300, phase, 150);
    // The feedback leads the command by five cycles: at the end of a pulse the command is on
    // without feedback, and before the next one feedback comes without command. The second term
    // also drops the feedback for 60 cycles in every 1100.
    const bool feedback = Square(n, 300, phase + 5, 150) && !Square(n, 1100, phase, 60);
    DA32Feedback_ValidatedFunctions(feedback, command, 60, 60, &c.da32_feedback[i]);
    // Must follow DA32Feedback, whose outputs of this same cycle it takes from the record.
    DA32ErrorHandler_ValidatedFunctions(command, c.da32_feedback[i].feedback_missing,
                                        c.da32_feedback[i].unexpected_feedback, 2700 + i, 2720 + i, i % 2 == 0,
                                        &c.da32_errors[i]);
  }
  for (int i = 0; i < kOA16; ++i) {
    const uint32_t phase = 41u * static_cast<uint32_t>(i);
    const bool s1 = Square(n, 700, phase, 30), s2 = Square(n, 900, phase, 20), s3 = Square(n, 1300, phase, 50);
    const bool s4 = Square(n, 500, phase, 25), s5 = Square(n, 1700, phase, 40);
    kcg_bool o[8];
    // The digital and the PWM evaluation both run for each instance, with opposite last inputs,
    // and their eight results are joined by OR, so one error handler serves both.
    OA16FeedbackDigOn_ValidatedFunctionsPriv(s1, s2, s3, s4, s5, i % 2 == 0, &o[0], &o[1], &o[2], &o[3], &o[4],
                                             &o[5], &o[6], &o[7]);
    kcg_bool p[8];
    OA16FeedbackPWMOn_ValidatedFunctionsPriv(s1, s2, s3, s4, i % 2 == 1, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5],
                                             &p[6], &p[7]);
    for (int k = 0; k < 8; ++k) o[k] = o[k] || p[k];
    const int32_t code = 2800 + 10 * i;
    OA16ErrorHandler_ValidatedFunctions(o[0], code, 100, o[1], code + 1, 100, o[2], code + 2, 100, o[3], code + 3,
                                        100, o[4], code + 4, 100, o[5], code + 5, 100, o[6], code + 6, 100,
                                        o[7], code + 7, 100, true, i, &c.oa16[i]);
  }
  for (int i = 0; i < kRepeated; ++i) {
    const uint32_t phase = 61u * static_cast<uint32_t>(i);
    MsgPutRepeat_ValidatedFunctions(Square(n, 800, phase, 200), 2900 + i, group_applicat_QTX_Lib,
                                    subgroup_applicat_machine_QTX_Lib, priority_08_warning_QTX_Lib, 1.0f, 2.0f,
                                    i % 3 != 0, &c.repeated[i]);
    MsgPutRepeat_IntInt_ValidatedFunctions(Square(n, 650, phase, 100), 2950 + i, group_applicat_QTX_Lib,
                                           subgroup_applicat_engine_QTX_Lib, priority_04_info_QTX_Lib, i, 7,
                                           i % 4 != 0, &c.repeated_int[i]);
  }
}

// The key is 40 in the first 200 of every 1333 cycles, which outranks the short presses. Otherwise
// cycle n shows key (n / 80) % 24 for the first 8 of every 80 cycles, for example key 16 in cycles
// 1280 to 1287, and 0 in between.
void DisplayEditors(Context& c) {
  const uint32_t n = c.cycle;
  // The display presses one key at a time: a short press every 1.2 s, held for 3 s every 20 s.
  const int32_t key = Square(n, 1333, 0, 200) ? 40 : (Square(n, 80, 0, 8) ? static_cast<int32_t>((n / 80) % 24) : 0);
  for (int i = 0; i < kButtons; ++i) DispButton_Display(key, i, &c.buttons[i]);
  // Runs before up is worked out, which needs this cycle's output of the first one. That first one
  // has number 40; the key never takes 41 to 45.
  for (int i = 0; i < kHoldButtons; ++i) DispButtonwithHold_Display(key, 40 + i, 200, &c.hold_buttons[i]);
  const bool up = c.hold_buttons[0].out || key == 16, down = key == 17, accept = key == 18, reload = key == 19;
  for (int i = 0; i < kNumEditors; ++i) {
    SetNumValue_Display_int(c.num_settings[i], accept, reload, up, down, 5, 0, 10000, 0, 100 + 10 * i,
                            &c.num_editors[i]);
    c.num_settings[i] = c.num_editors[i].out;
  }
  for (int i = 0; i < kBoolEditors; ++i) {
    SetBoolValue_Display(c.bool_settings[i], accept, key == 20, key == 21, 5000, &c.bool_editors[i]);
    c.bool_settings[i] = c.bool_editors[i].out;
  }
  for (int i = 0; i < kStateEditors; ++i) {
    SetBoolValueState_Display(c.state_settings[i], accept, key == 22, 5000, &c.state_editors[i]);
    c.state_settings[i] = c.state_editors[i].out;
  }
  SetBoolValueOnce_Enter_Display(key == 23, key == 18, 2000, &c.once_enter);
  const kcg_bool enter[7] = {accept, false, false, key == 23, false, false, false};
  KeybMergeEnterFeedb_ValidatedFunctions_7(enter, false, 300, &c.enter_feedback);
}

void SignalsAndAdjustment(Context& c) {
  const uint32_t n = c.cycle;
  for (int i = 0; i < kMidPoints; ++i) {
    float* s = c.mid_stored[i];
    const int cell = kFirstCell + 4 * kCrossed + 3 * i;
    // One sensor at a time gets a five-cycle request, each every 8000 cycles: sensor 1 in cycles
    // 2000 to 2004, then 10000 to 10004.
    const bool request = (n / 2000) % kMidPoints == static_cast<uint32_t>(i) && n % 2000 < 5;
    const float x = 1.0f + 3.0f * Wave(n, 60, 17u * static_cast<uint32_t>(i));
    AdjustSensorMidPoint_ValidatedFunctions(request, true, x, s[0], cell, s[1], cell + 1, s[2], cell + 2, 0.5f, 1.5f,
                                            0.7f, 2.0f, 3.0f, 2.2f, 3.5f, 4.5f, 4.2f, 900, true, -100, 0, 100,
                                            &c.mid_points[i]);
    for (int k = 0; k < 3; ++k) s[k] = CorrValue_Real_QTX_Lib(cell + k);
    c.sink += c.mid_points[i].value;
  }
  for (int i = 0; i < kBuffers; ++i) {
    const float x = 50.0f * Wave(n, 90, 7u * static_cast<uint32_t>(i));
    opRingBuffer_signalFunction_real_7(n % 3 == 0, x, &c.rings_7[i]);
    _151_opRingBuffer_signalFunction_real_5(n % 5 == 0, x, &c.rings_5[i]);
    calcGradient_root_signalFunction_6(x, &c.gradients[i]);
    c.sink += c.gradients[i].out;
  }
  for (int i = 0; i < kDistances; ++i) {
    DriveDistance_ValidatedFunctions(40.0f * Wave(n, 3000, 0) - 5.0f, n % 40000 == 0, &c.distances[i]);
  }
}

// Timers, ramps and controllers in a chain, as the machine functions use them.
void EarlierOperators(Context& c) {
  const kcg_real set_point = Square(c.cycle, 100, 0, 50) ? 100.0f : -40.0f;
  c.sink += ctl_bench::RunOperatorChain(set_point, c.timers, c.ramps, c.pids);
}

}  // namespace

namespace ctl_bench {

// Runs one cycle. OperatorRootReset must come first: the static context starts as zeros, with the
// records not initialised and the limits at 0.
void OperatorRootCycle() {
  Context& c = g_context;
  // Done once after each reset and before the operators run, because CrossedSensors and
  // SignalsAndAdjustment read the cells back in the same cycle.
  if (!c.configured) {
    ConfigureCells();
    c.configured = true;
  }
  SensorChecks(c);
  CrossedSensors(c);
  OutputDiagnostics(c);
  DisplayEditors(c);
  SignalsAndAdjustment(c);
  EarlierOperators(c);
  // Counted last, so that the parts of one cycle see the same n.
  ++c.cycle;
}

// Restores the start state, so that the inputs, which depend on the cycle count and on fed-back
// outputs, begin again from the same point. The cells are not touched here; clearing configured
// makes the next cycle set them up.
void OperatorRootReset() {
  Context& c = g_context;
  c.cycle = 0;
  c.configured = false;
  c.sink = 0.0f;
  for (auto& r : c.range) SensCheckRange_init_ValidatedFunctions(&r);
  for (auto& r : c.diff) DiffCheck_init_ValidatedFunctionsPriv(&r);
  for (auto& r : c.var_diff) DiffCheckVarDiff_init_ValidatedFunctionsPriv(&r);
  for (int i = 0; i < kCrossed; ++i) {
    ReadCrossedSensor_init_ValidatedFunctions(&c.crossed[i]);
    const float start[4] = {0.6f, 0.6f, 4.4f, 4.4f};
    for (int k = 0; k < 4; ++k) c.calibrated[i][k] = start[k];
  }
  for (auto& r : c.da32_feedback) DA32Feedback_init_ValidatedFunctions(&r);
  for (auto& r : c.da32_errors) DA32ErrorHandler_init_ValidatedFunctions(&r);
  for (auto& r : c.oa16) OA16ErrorHandler_init_ValidatedFunctions(&r);
  for (auto& r : c.repeated) MsgPutRepeat_init_ValidatedFunctions(&r);
  for (auto& r : c.repeated_int) MsgPutRepeat_IntInt_init_ValidatedFunctions(&r);
  for (auto& r : c.buttons) DispButton_init_Display(&r);
  for (auto& r : c.hold_buttons) DispButtonwithHold_init_Display(&r);
  for (int i = 0; i < kNumEditors; ++i) {
    SetNumValue_init_Display_int(&c.num_editors[i]);
    c.num_settings[i] = 50;
  }
  for (int i = 0; i < kBoolEditors; ++i) {
    SetBoolValue_init_Display(&c.bool_editors[i]);
    c.bool_settings[i] = false;
  }
  for (int i = 0; i < kStateEditors; ++i) {
    SetBoolValueState_init_Display(&c.state_editors[i]);
    c.state_settings[i] = true;
  }
  SetBoolValueOnce_Enter_init_Display(&c.once_enter);
  KeybMergeEnterFeedb_init_ValidatedFunctions_7(&c.enter_feedback);
  for (int i = 0; i < kMidPoints; ++i) {
    AdjustSensorMidPoint_init_ValidatedFunctions(&c.mid_points[i]);
    for (int k = 0; k < 3; ++k) c.mid_stored[i][k] = 2.5f;
  }
  for (auto& r : c.rings_7) opRingBuffer_init_signalFunction_real_7(&r);
  for (auto& r : c.rings_5) _151_opRingBuffer_init_signalFunction_real_5(&r);
  for (auto& r : c.gradients) calcGradient_init_root_signalFunction_6(&r);
  for (auto& r : c.distances) DriveDistance_init_ValidatedFunctions(&r);
  for (auto& r : c.timers) TON_init_ValidatedFunctions(&r);
  for (auto& r : c.ramps) Ramp1Time_init(&r);
  for (auto& r : c.pids) PIDControl_init_Regler(&r);
}

}  // namespace ctl_bench
