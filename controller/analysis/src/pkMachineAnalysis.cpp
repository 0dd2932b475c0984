// Machine analysis of the hydrostatic drive: torque and flow of the hydraulic motors, the pump's
// swivel angle solved by two steps of regula falsi over its efficiency table, motor 1's angle of
// the 2+1 drive behind its pressure and speed filters, and the two drive variants.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "analysis/pkMachineAnalysis.h"
#include "operators/math_functions.h"
#include "operators/sensor_checks.h"

namespace {

constexpr kcg_real kTorqueFactor = 15915.5f;  // 1e5 / (2 pi)
// Taken off the high pressure to get the pressure difference, so a reading below 32 gives a
// difference of the opposite sign.
constexpr kcg_real kPressureOffset = 32.0f;

// Copies the bit pattern, so a coefficient is exactly the intended float, with no rounding from a
// decimal text.
kcg_real FromBits(uint32_t bits) {
  kcg_real v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// q selects the operating quadrant. Odd values mean the motors drive, 2 and 3 reverse the speed,
// and from 3 on the pressure difference is negated. So 1 and 3 give dp and signed speed the same
// sign, 2 and 4 opposite signs, for a pressure above the offset.
bool Odd(kcg_int q) { return (q & 1) != 0; }
bool Reversed(kcg_int q) { return q == 2 || q == 3; }
// A high pressure of 132 gives 100 for q = 1 and -100 for q = 3.
kcg_real DriveDp(kcg_real high_pressure, kcg_int q) {
  const kcg_real dp = high_pressure - kPressureOffset;
  return q >= 3 ? -dp : dp;
}
// The transmission's efficiency: applied when the motors drive, divided out when they are driven.
kcg_real Efficiency(kcg_real x, kcg_real e, kcg_int q) { return Odd(q) ? x * e : x / e; }

// The largest loss-free pump angle (a fraction of full swivel) the solve works with.
constexpr kcg_real kLossFreeAngleMax = 1.0e30f;
// The limit leaves room below the float maximum of about 3.4e38: 1e30 as a percentage is 1e32, and
// times an efficiency of 1000 per mille it is 1e33.
kcg_real LossFreeAngle(kcg_real x) {
  // Only NaN differs from itself. It has to be caught here, since both comparisons below are false
  // for NaN and would let it through.
  if (!(x == x)) return 0.0f;
  return x > kLossFreeAngleMax ? kLossFreeAngleMax : (x < -kLossFreeAngleMax ? -kLossFreeAngleMax : x);
}

kcg_real Lut(kcg_int table, kcg_real x, kcg_real y, kcg_real z, outC_LUT_4D_mathFunction *lut) {
  LUT_4D_mathFunction(table, x, y, z, lut);
  return lut->y;
}

}  // namespace

extern "C" {

void calcHMTorque_init_pkMachineAnalysis(outC_calcHMTorque_pkMachineAnalysis *outC) {
  outC->torque = outC->flow = outC->torque_table = outC->flow_table = 0.0f;
  LUT_4D_init_mathFunction(&outC->lut_flow);
  LUT_4D_init_mathFunction(&outC->lut_torque);
}
// Resets only the look-ups; torque, flow and the table values keep their last results until the
// next call.
void calcHMTorque_reset_pkMachineAnalysis(outC_calcHMTorque_pkMachineAnalysis *outC) {
  LUT_4D_reset_mathFunction(&outC->lut_flow);
  LUT_4D_reset_mathFunction(&outC->lut_torque);
}
// Scales the ideal flow and torque of a motor by table efficiencies in per mille. With v_max in
// cm³, dp in bar and n in rpm the results are l/min and Nm. For 50 %, 110 cm³, dp 100, 2000 rpm, q
// = 1 and 950 from both tables, the flow is 110 / 0.95 = 115.8 and the torque 87.5 * 0.95 = 83.2.
void calcHMTorque_pkMachineAnalysis(kcg_real dp, kcg_real angle, kcg_real n, kcg_int q, kcg_real v_max,
                                    kcg_real n_ref, outC_calcHMTorque_pkMachineAnalysis *outC) {
  const kcg_real a = angle / 100.0f;
  const kcg_real v_act = a * v_max / 1000000.0f;
  const kcg_real r = n / n_ref;
  outC->flow_table = Lut(MA_TABLE_FLOW, r, dp, a, &outC->lut_flow);
  kcg_real e0 = outC->flow_table / 1000.0f;
  // A driving motor takes in more than its ideal flow, so the efficiency is inverted; a driven one
  // delivers less, so it is applied directly.
  if (Odd(q)) e0 = DivSave_ValidatedFunctions(1.0f, e0);
  const kcg_real n_signed = Reversed(q) ? -n : n;
  outC->flow = v_act * e0 * n_signed * 1000.0f;
  outC->torque_table = Lut(MA_TABLE_TORQUE, r, dp, a, &outC->lut_torque);
  kcg_real e1 = outC->torque_table / 1000.0f;
  // The opposite choice to the flow: losses lower the torque of a driving motor and raise the
  // torque needed to turn a driven one.
  if (!Odd(q)) e1 = DivSave_ValidatedFunctions(1.0f, e1);
  outC->torque = dp * v_act * e1 * kTorqueFactor;
}

// One secant step: the zero of the straight line through both points. f0 = 2 at x0 = 0 and f1 = -2
// at x1 = 1 give a slope of -4 and the result 0.5.
kcg_real RegularFalsi_pkMachineAnalysis(kcg_real f0, kcg_real f1, kcg_real x0, kcg_real x1) {
  return x0 - DivSave_ValidatedFunctions(f0, DivSave_ValidatedFunctions(f1 - f0, x1 - x0));
}

void calcPumpAngle_init_pkMachineAnalysis(outC_calcPumpAngle_pkMachineAnalysis *outC) {
  outC->theoretical_angle = outC->angle = 0.0f;
  outC->branch = 0;
  outC->init = kcg_true;
  // Two branches with three look-ups each, one for every point at which a solve evaluates g, so no
  // two points of a call share a look-up record.
  for (auto &branch : outC->lut)
    for (auto &lut : branch) LUT_4D_init_mathFunction(&lut);
}
void calcPumpAngle_reset_pkMachineAnalysis(outC_calcPumpAngle_pkMachineAnalysis *outC) {
  outC->init = kcg_true;
  for (auto &branch : outC->lut)
    for (auto &lut : branch) LUT_4D_reset_mathFunction(&lut);
}
// Finds the pump's swivel angle in percent from the flow it must carry. A flow of 115.8 at n =
// 1800 and v = 85.4 gives x = 0.753 without losses; the solve then adds the losses from the pump
// table.
void calcPumpAngle_pkMachineAnalysis(kcg_real n, kcg_real dp, kcg_real q_flow, kcg_real v, kcg_real n_ref,
                                     outC_calcPumpAngle_pkMachineAnalysis *outC) {
  // The loss-free angle x stays a number that its percentage and the solve's terms (an efficiency
  // in per mille times an angle) can carry: a pump speed just off zero or a flow at the end of the
  // range gives the largest such angle, a flow that is no number (two opposite infinite motor
  // flows) none.
  const kcg_real x = LossFreeAngle(1000.0f * DivSave_ValidatedFunctions(q_flow, n) / v);
  const kcg_real r = n / n_ref;
  // The sign of dp * x tells which way power flows through the pump. In branch 0 the losses make
  // the angle larger than x, in branch 1 smaller.
  const kcg_int branch = dp * x < 0.0f ? 1 : 0;
  // Read before outC->branch is overwritten. After init or reset the look-ups are fresh, so
  // starting in branch 0 needs no further reset.
  const kcg_int previous = outC->init ? 0 : outC->branch;
  outC->init = kcg_false;
  outC->branch = branch;
  outC_LUT_4D_mathFunction *lut = outC->lut[branch];
  // The set of a branch was last used before the other branch took over, so its look-ups start
  // anew when the branch comes back.
  if (branch != previous)
    for (int k = 0; k < 3; ++k) LUT_4D_reset_mathFunction(&lut[k]);
  // The angle with losses: a root of g between the two start points.
  auto g = [&](kcg_real alpha, int k) {
    // The table is read with the size of the angle; its sign stays in the alpha of the equation.
    const kcg_real eta = Lut(MA_TABLE_PUMP, r, dp, std::fabs(alpha), &lut[k]);
    return branch == 1 ? eta * x / 1000.0f - alpha : x - eta * alpha / 1000.0f;
  };
  const kcg_real a0 = branch == 1 ? -1.0f : x;
  const kcg_real a1 = branch == 1 ? x : 1.0f;
  const kcg_real g0 = g(a0, 0);
  const kcg_real g1 = g(a1, 1);
  // With x = 0.7 and a constant 900 per mille in branch 0, g is 0.07 at 0.7 and -0.2 at 1, and the
  // step lands on 0.7 / 0.9 = 0.778. The second step matters when the efficiency changes with the
  // angle.
  const kcg_real a2 = RegularFalsi_pkMachineAnalysis(g0, g1, a0, a1);
  const kcg_real g2 = g(a2, 2);
  // Keeps the pair whose signs differ: a2 and a1 if g changes sign between them, otherwise a0 and
  // a2. If a2 is already a root, g2 is 0 and the second form gives a2 again, provided g0 is not 0.
  const kcg_real a3 = g2 * g1 < 0.0f ? RegularFalsi_pkMachineAnalysis(g2, g1, a2, a1)
                                     : RegularFalsi_pkMachineAnalysis(g0, g2, a0, a2);
  outC->theoretical_angle = 100.0f * x;
  // A solve that overflowed (an efficiency table read far outside its range) leaves the loss-free
  // angle, the start point both branches search from.
  const kcg_real angle = 100.0f * a3;
  // The fallback is itself finite, because x was limited above.
  outC->angle = std::isfinite(angle) ? angle : outC->theoretical_angle;
}

void FiltDF2HighPress_init_pkMachineAnalysis(outC_FiltDF2HighPress_pkMachineAnalysis *outC) {
  outC->out = 0.0f;
  for (auto &s : outC->section) FiltDF2_init_pkControlTools(&s);
}
void FiltDF2HighPress_reset_pkMachineAnalysis(outC_FiltDF2HighPress_pkMachineAnalysis *outC) {
  for (auto &s : outC->section) FiltDF2_reset_pkControlTools(&s);
}
// Two second-order sections in series. The second takes the first one's output of the same call,
// so the chain adds no extra cycle of delay.
void FiltDF2HighPress_pkMachineAnalysis(kcg_real x, outC_FiltDF2HighPress_pkMachineAnalysis *outC) {
  static const kcg_real s1_b1 = FromBits(0xC0046784), s1_b2 = FromBits(0xBFCD2F52), s1_a1 = FromBits(0xBFC2E516),
                        s1_a2 = FromBits(0x3F1AA4FE), s2_b1 = FromBits(0xBFFFC678), s2_b2 = FromBits(0x3F7FAC70),
                        s2_a1 = FromBits(0xBFFFC681), s2_a2 = FromBits(0x3F7FAC7E);
  // The gain of the whole chain sits on the input, which is why both sections get 1.0 as their
  // leading coefficient. The product is formed in double and rounded once.
  const kcg_real in = static_cast<kcg_real>(static_cast<double>(x) * -0.030475707933639);
  FiltDF2_pkControlTools(in, 1.0f, s1_b1, s1_b2, s1_a1, s1_a2, &outC->section[0]);
  FiltDF2_pkControlTools(outC->section[0].out, 1.0f, s2_b1, s2_b2, s2_a1, s2_a2, &outC->section[1]);
  outC->out = outC->section[1].out;
}

void calc2plus1HM1Angle_init_pkMachineAnalysis(outC_calc2plus1HM1Angle_pkMachineAnalysis *outC) {
  outC->angle = outC->filtered_pressure = outC->filtered_pump_speed = 0.0f;
  FiltDF2HighPress_init_pkMachineAnalysis(&outC->pressure_filter);
  FiltDF2HighPress_init_pkMachineAnalysis(&outC->speed_filter);
}
void calc2plus1HM1Angle_reset_pkMachineAnalysis(outC_calc2plus1HM1Angle_pkMachineAnalysis *outC) {
  FiltDF2HighPress_reset_pkMachineAnalysis(&outC->pressure_filter);
  FiltDF2HighPress_reset_pkMachineAnalysis(&outC->speed_filter);
}
// Estimates motor 1's angle as a share of full swivel from two sides, the pump flow it can take
// and the pressure, and returns it in percent. Pump speed 1800, motor speed 3600, v_pump 85.4 and
// v_max 160 give a flow share of 0.241; a v_min of 40 raises it to 0.25.
void calc2plus1HM1Angle_pkMachineAnalysis(kcg_real pressure, kcg_int q, kcg_bool full_angle, kcg_bool limit,
                                          kcg_real pump_speed, kcg_real motor_speed, kcg_real v_max, kcg_real v_min,
                                          kcg_real v_pump, kcg_real swivel_start,
                                          outC_calc2plus1HM1Angle_pkMachineAnalysis *outC) {
  const kcg_real min_share = DivSave_ValidatedFunctions(v_min, v_max);
  FiltDF2HighPress_pkMachineAnalysis(pump_speed, &outC->speed_filter);
  const kcg_real nf = outC->speed_filter.out;
  // A standing motor gives a huge ratio (not a division fault) and so full swivel.
  kcg_real flow_angle = DivSave_ValidatedFunctions(nf, motor_speed) * DivSave_ValidatedFunctions(v_pump, v_max) * 0.9025f;
  // Written as a negation so that a NaN ratio also becomes full swivel.
  if (!(flow_angle <= 1.0f)) flow_angle = 1.0f;
  if (flow_angle < min_share) flow_angle = min_share;
  // Both filters run in every mode, including full_angle, so their states are current when the
  // mode changes.
  FiltDF2HighPress_pkMachineAnalysis(pressure, &outC->pressure_filter);
  const kcg_real pf = outC->pressure_filter.out;
  // The share rises from min_share at swivel_start to 1 at 10 above it. For even q the pressure
  // goes in as 0.
  const kcg_real pressure_angle = ScaleAI_ValidatedFunctions(pf * static_cast<kcg_real>(Odd(q) ? 1 : 0), swivel_start,
                                                             swivel_start + 10.0f, min_share, 1.0f);
  outC->filtered_pressure = pf;
  outC->filtered_pump_speed = nf;
  // full_angle wins over limit. With limit the smaller share counts, so the motor is not assumed
  // to take more than the flow allows.
  if (full_angle) {
    outC->angle = 100.0f;
  } else if (limit) {
    outC->angle = 100.0f * (pressure_angle < flow_angle ? pressure_angle : flow_angle);
  } else {
    outC->angle = 100.0f * pressure_angle;
  }
}

void calcTorqueSoF_init_pkMachineAnalysis(outC_calcTorqueSoF_pkMachineAnalysis *outC) {
  // Clearing must come first: it covers the nested records too and would wipe what their init
  // functions set.
  std::memset(outC, 0, sizeof *outC);
  outC->init = kcg_true;
  calcPumpAngle_init_pkMachineAnalysis(&outC->pump);
  calcHMTorque_init_pkMachineAnalysis(&outC->motor);
}
void calcTorqueSoF_reset_pkMachineAnalysis(outC_calcTorqueSoF_pkMachineAnalysis *outC) {
  outC->init = kcg_true;
  calcPumpAngle_reset_pkMachineAnalysis(&outC->pump);
  calcHMTorque_reset_pkMachineAnalysis(&outC->motor);
}
// Works from the motor to the pump: dp, then the motor's torque and flow, then the pump angle that
// this flow requires.
void calcTorqueSoF_pkMachineAnalysis(kcg_int q, kcg_real high_pressure, kcg_real motor_speed, kcg_real motor_angle,
                                     kcg_real pump_speed, kcg_real motor_v_max, kcg_real motor_n_ref,
                                     kcg_real pump_v, kcg_real pump_n_ref, kcg_real ratio_a, kcg_real ratio_b,
                                     kcg_bool gear_1, kcg_bool gear_2, kcg_real value,
                                     outC_calcTorqueSoF_pkMachineAnalysis *outC) {
  // Both signals off select ratio_b, both on ratio_a, and a single one keeps the last choice. The
  // first call after init or reset takes ratio_a whatever the signals are.
  if (outC->init) {
    outC->gear_latch = kcg_false;
  } else if (!gear_1 && !gear_2) {
    outC->gear_latch = kcg_true;
  } else if (gear_1 && gear_2) {
    outC->gear_latch = kcg_false;
  }
  outC->init = kcg_false;
  // The reported sign is the opposite of the one calcHMTorque uses for the flow: positive for q =
  // 2 and 3.
  outC->signed_motor_speed = Reversed(q) ? motor_speed : -motor_speed;
  const kcg_real signed_value = Reversed(q) ? value : -value;
  outC->dp = DriveDp(high_pressure, q);
  calcHMTorque_pkMachineAnalysis(outC->dp, motor_angle, motor_speed, q, motor_v_max, motor_n_ref, &outC->motor);
  const kcg_real ratio = outC->gear_latch ? ratio_b : ratio_a;
  // A motor torque of 83.2 with ratio 2.1 gives 171.2 for q = 1; a driven motor has its torque
  // divided by 0.98 instead.
  outC->output_torque = Efficiency(outC->motor.torque * ratio, 0.98f, q);
  outC->motor_flow = outC->motor.flow;
  outC->flow_table = outC->motor.flow_table;
  outC->torque_table = outC->motor.torque_table;
  // One of the two pairs, a or b, carries the results; the other holds MA_NOT_THIS.
  outC->torque_a = outC->gear_latch ? MA_NOT_THIS : outC->output_torque;
  outC->value_a = outC->gear_latch ? MA_NOT_THIS : signed_value;
  outC->torque_b = outC->gear_latch ? outC->output_torque : MA_NOT_THIS;
  outC->value_b = outC->gear_latch ? signed_value : MA_NOT_THIS;
  calcPumpAngle_pkMachineAnalysis(pump_speed, outC->dp, outC->motor_flow, pump_v, pump_n_ref, &outC->pump);
  outC->theoretical_pump_angle = outC->pump.theoretical_angle;
  outC->pump_angle = outC->pump.angle;
}

void calcTorque2plus1_init_pkMachineAnalysis(outC_calcTorque2plus1_pkMachineAnalysis *outC) {
  std::memset(outC, 0, sizeof *outC);
  outC->init = kcg_true;
  calcPumpAngle_init_pkMachineAnalysis(&outC->pump);
  calc2plus1HM1Angle_init_pkMachineAnalysis(&outC->motor1_angle_op);
  calcHMTorque_init_pkMachineAnalysis(&outC->motor1);
  calcHMTorque_init_pkMachineAnalysis(&outC->motor2);
}
void calcTorque2plus1_reset_pkMachineAnalysis(outC_calcTorque2plus1_pkMachineAnalysis *outC) {
  outC->init = kcg_true;
  calcPumpAngle_reset_pkMachineAnalysis(&outC->pump);
  calc2plus1HM1Angle_reset_pkMachineAnalysis(&outC->motor1_angle_op);
  calcHMTorque_reset_pkMachineAnalysis(&outC->motor1);
  calcHMTorque_reset_pkMachineAnalysis(&outC->motor2);
}
// Motor 2's angle is an input, motor 1's is estimated. Configuration 1 takes motor 1 as fully
// swivelled, 3 limits it by the flow, and other values use the pressure alone.
void calcTorque2plus1_pkMachineAnalysis(kcg_int configuration, kcg_int q, kcg_real high_pressure,
                                        kcg_real motor1_speed, kcg_real motor1_v_max, kcg_real motor1_v_min,
                                        kcg_real motor1_swivel_start, kcg_real motor1_n_ref, kcg_real motor2_speed,
                                        kcg_real motor2_angle, kcg_real pump_speed, kcg_real value,
                                        kcg_real motor2_v_max, outC_calcTorque2plus1_pkMachineAnalysis *outC) {
  constexpr kcg_real kPumpDisplacement = 85.4f;
  // Must come before the new configuration is stored. The first call reports 0, which is none of
  // the three configurations.
  outC->previous_configuration = outC->init ? 0 : outC->configuration;
  outC->configuration = configuration;
  outC->init = kcg_false;
  outC->dp = DriveDp(high_pressure, q);
  outC->signed_motor1_speed = Reversed(q) ? motor1_speed : -motor1_speed;
  outC->signed_motor2_speed = Reversed(q) ? motor2_speed : -motor2_speed;
  const kcg_real signed_value = Reversed(q) ? value : -value;
  calcHMTorque_pkMachineAnalysis(outC->dp, motor2_angle, motor2_speed, q, motor2_v_max, 3250.0f, &outC->motor2);
  // Takes the high pressure itself, not dp, and must run before motor 1's torque, which needs this
  // cycle's angle.
  calc2plus1HM1Angle_pkMachineAnalysis(high_pressure, q, configuration == 1, configuration == 3, pump_speed,
                                       motor1_speed, motor1_v_max, motor1_v_min, kPumpDisplacement,
                                       motor1_swivel_start, &outC->motor1_angle_op);
  outC->motor1_angle = outC->motor1_angle_op.angle;
  outC->filtered_pressure = outC->motor1_angle_op.filtered_pressure;
  outC->filtered_pump_speed = outC->motor1_angle_op.filtered_pump_speed;
  calcHMTorque_pkMachineAnalysis(outC->dp, outC->motor1_angle, motor1_speed, q, motor1_v_max, motor1_n_ref,
                                 &outC->motor1);
  outC->motor1_torque = outC->motor1.torque;
  outC->motor1_flow = outC->motor1.flow;
  outC->motor1_torque_table = outC->motor1.torque_table;
  outC->motor1_flow_table = outC->motor1.flow_table;
  outC->motor2_torque = outC->motor2_torque_again = outC->motor2.torque;
  outC->motor2_flow = outC->motor2.flow;
  outC->motor2_torque_table = outC->motor2.torque_table;
  outC->motor2_flow_table = outC->motor2.flow_table;
  // Each motor has its own ratio and efficiency, so the losses are applied before the torques are
  // added.
  outC->output_torque = Efficiency(outC->motor1.torque * 1.55f, 0.98f, q) +
                        Efficiency(outC->motor2.torque * 3.83f, 0.96f, q);
  // Index 0 belongs to configuration 1. A configuration outside 1 to 3 leaves all entries at
  // MA_NOT_THIS.
  for (int c = 0; c < 3; ++c) {
    const bool match = configuration == c + 1;
    outC->torque_config[c] = match ? outC->output_torque : MA_NOT_THIS;
    outC->value_config[c] = match ? signed_value : MA_NOT_THIS;
  }
  outC->total_flow = outC->motor1_flow + outC->motor2_flow;
  // The one pump feeds both motors, so its angle follows from the sum of their signed flows.
  calcPumpAngle_pkMachineAnalysis(pump_speed, outC->dp, outC->total_flow, kPumpDisplacement, 3050.0f, &outC->pump);
  outC->theoretical_pump_angle = outC->pump.theoretical_angle;
  outC->pump_angle = outC->pump.angle;
}

}  // extern "C"
