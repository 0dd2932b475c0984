// Arbitrary outside input through the electro-hydraulic working-equipment operator: pressures,
// travel speed, the load-moment command, joystick requests and the kinematic signals, with its
// options as a service tool may have set them. Each 64 bytes of input are one cycle: fourteen reals
// and eight bytes of flags. The operator must never fault (the sanitizers watch); its currents stay
// within 0 ... the largest current parameter (or are the test currents), and no output is a NaN.
// Needs an active host run-time; false when an output left its domain.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ctl/parameters.h"
#include "working_equipment/opEH.h"

namespace eh_fuzz {

// The valve set the bound is taken from.
inline void Valves() {
  CRWEValveCurrMin = 200;
  CRWEValveCurrMinOpp = 100;
  CREHLiftUpCurrMoveBegin = CREHLiftDnCurrMoveBegin = CREHBuckUpCurrMoveBegin = CREHBuckDnCurrMoveBegin = 500;
  CREHLiftUpCurrMax = CREHLiftDnCurrMax = CREHBuckUpCurrMax = CREHBuckDnCurrMax = 1000;
  CREHFloatOverCurr = 1100;
  CREHLiftUpBoostStartCurr = CREHLiftDnBoostStartCurr = CREHBuckUpBoostStartCurr = CREHBuckDnBoostStartCurr = 900;
  CREHBuckUpBoostStartCurrLow = 800;
  MREHLiftUpTestCurr = 111;
  MREHLiftDnTestCurr = 222;
  MREHBuckUpTestCurr = 333;
  MREHBuckDnTestCurr = 444;
}

constexpr float kLargestCurrent = 1100.0f;

inline bool InRange(kcg_real c, kcg_real test, bool testing) {
  if (testing) return c == test;
  return std::isfinite(c) && c >= 0.0f && c <= kLargestCurrent;
}

inline bool RunOpEHInputs(const uint8_t* data, size_t size) {
  static outC_opEH op;
  std::memset(&op, 0xA5, sizeof op);
  opEH_init(&op);
  opEH_reset(&op);
  Valves();
  bool ok = true;
  for (size_t at = 0; at + 64 <= size; at += 64) {
    float f[14];
    uint64_t flags;
    std::memcpy(f, data + at, sizeof f);
    std::memcpy(&flags, data + at + 56, sizeof flags);
    auto bit = [&](int n) -> kcg_bool { return static_cast<kcg_bool>((flags >> n) & 1u); };
    auto small = [&](int shift, unsigned modulo) { return static_cast<kcg_int>(((flags >> shift) & 0xFFu) % modulo); };

    // Options.
    CXTeleEnable = bit(0);
    CXEHEndPosDamping = bit(1);
    MXEHParallelExecution = CXEHParallelExecution = bit(2);
    CXEHEPDBucketTable = bit(3);
    CXEHEPDBuckUpAutoEnable = bit(4);
    CXEHJoyReqFiltLookF = bit(5);
    MXEHTestCurr = bit(6);
    CXEHBucketAggrCompEna = bit(7);
    DXWETeleBuckUpMBPrsCorr = bit(8);
    CDWEGeo_KinematicsType = small(40, 5);
    DDEHBucketImpulsAutomatic = small(44, 5);
    CDEHGolayWindowSize_dy = small(48, 25);
    DDEHPaExCylLenPTxSize = DDEHPaExSWDiffPTxSize = small(52, 8);

    inC_opEH in{};
    kcg_real* const reals[] = {&in.LiftJoyReq, &in.BuckJoyReq, &in.Gamma, &in.EngSpd, &in.BuckAggrFactUp,
                               &in.BuckAggrFactDn, &in.LiftCylPos, &in.BuckAngle, &in.BuckCylLen, &in.BuckCylPos,
                               &in.BuckCylPosEPD, &in.PivotHeight, &in.FLength, &in.FPos, &in.TravelSpd, &in.LiftAutoUpper, &in.LiftAutoLower, &in.BuckRetTarget,
                               &in.LPBuckAngle, &in.LPLiftCylPos, &in.LiftAutoIn10, &in.LiftAutoIn11,
                               &in.TeleLiftDnLim, &in.TeleLiftUpLim, &in.TeleLoadMoment, &in.TeleBuckUpLim,
                               &in.TeleBuckDnLim, &in.BuckCylPress, &in.LiftCylPress, &in.Inclination,
                               &in.LiftAutoIn12};
    for (size_t k = 0; k < sizeof reals / sizeof reals[0]; ++k) *reals[k] = f[(k * 5) % 14];
    kcg_bool* const bools[] = {&in.RCEnable,   &in.LiftAutoReq1, &in.LiftAutoReq2,   &in.LiftAutoDn,
                               &in.BuckRetUp,  &in.BuckRetDn,    &in.BuckUpForce,    &in.LiftAutoHold,
                               &in.AutoFuncActive, &in.LiftFloat, &in.MechStopSwitch, &in.EPDForce,
                               &in.VXRCmdValid, &in.BuckImpEnable, &in.TeleCompEnable};
    for (size_t k = 0; k < sizeof bools / sizeof bools[0]; ++k) *bools[k] = bit(static_cast<int>(9 + k));
    in.LiftSpeedPercent = 100.0f;  // the root's constant
    in.RCMode = small(24, 4);
    in.EPDModeLiftUpIn = small(26, 4);
    in.EPDModeBuckUpIn = small(28, 4);
    in.EPDModeBuckDnIn = small(30, 4);
    in.CurrLimMode = small(32, 2);
    in.BuckSensState = bit(34) ? 0 : 101;
    in.GammaSensState = bit(35) ? 0 : 101;
    const kcg_int commands[] = {0, 1, 4000, static_cast<kcg_int>(flags >> 32)};
    in.VXRCmd = commands[small(36, 4)];

    opEH_step(&in, &op);
    const bool testing = MXEHTestCurr != 0;
    ok = ok && InRange(op.LiftUpCurr, MREHLiftUpTestCurr, testing) &&
         InRange(op.LiftDnCurr, MREHLiftDnTestCurr, testing) && InRange(op.BuckUpCurr, MREHBuckUpTestCurr, testing) &&
         InRange(op.BuckDnCurr, MREHBuckDnTestCurr, testing);
    const kcg_real outputs[] = {op.LiftCylVel,   op.BuckCylVel,   op.BuckAngleVel,    op.FPosVel,
                                op.LiftValvePct, op.BuckValvePct, op.TotIncFactor,    op.TankPreloadCurr,
                                op.lift_travel_ms, op.buck_travel_ms, op.lift_up_epd_limit, op.pg_buck_req};
    for (kcg_real o : outputs) ok = ok && !std::isnan(o);
    ok = ok && op.BuckCylOverload >= 0 && op.BuckCylOverload <= 150;
  }
  return ok;
}

}  // namespace eh_fuzz
