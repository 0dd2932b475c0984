// Arbitrary outside input through the hydraulic-motor, pump and drive-range operators: sensor
// reals (NaN, infinities, huge values among them), ints and flags, each 48 bytes one cycle (six
// reals, four ints, eight bytes of flags) as for the drive's other operators, the first byte the
// cycle time. States are fed back as the root does. The operators must never fault (the
// sanitizers watch) and keep their states and bounded outputs within their domains. Needs an
// active host run-time; false when an output left its domain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ctl/parameters.h"
#include "ctl_host/fuzz_support.h"
#include "ctl_host/host_runtime.h"
#include "drive/drive_range.h"
#include "drive/ep_motor_adjust.h"
#include "drive/ep_motor_factor.h"
#include "drive/ep_motor_roll.h"
#include "drive/pump_freeze.h"
#include "drive/pump_limits.h"
#include "drive/pump_sum.h"

namespace drive_fuzz {

// Feeds decoded input bytes to the motor, pump and range operators and reports whether the checked
// outputs kept to their ranges. Adjustment state, motor factor, rimpull level and drive range pass
// from cycle to cycle, while the mode and most other inputs come fresh from each record. Within a
// cycle the motor chain runs first and the pump operators after it, the sum following the
// operators whose outputs it takes. The records are patterned and reset at the start, so no
// operator state passes from one input to the next.
struct HydroRecords {
  outC_AdjustEpMot_privDrive_pkEPMot adjust;
  outC_opChooseEPFactor_privDrive_pkEPMot choose;
  outC_opEPMotHiPressController_privDrive_pkEPMot high_pressure;
  outC_opEPMotRollAway_privDrive_pkEPMot roll_away;
  outC_opEPMotDwnHillRollOut_privDrive_pkEPMot roll_out;
  outC_opPumpCalcBloc_privDrive_pkPump blocking;
  outC_opHandInch_privDrive_pkPump inch;
  outC_opRimpull_privDrive_pkPump rimpull;
  outC_opPumpCurFreeze_privDrive_pkPump freeze;
  outC_opPumpSumFac_privDrive_pkPump sum;
  outC_opDesigRamp_privDrive_pkPump designation;
  outC_opDRampCF force_back;
  outC_opSelectDriveRange_privDrive_pkCast range;
  outC_opDriveDispGear_privDrive_privQTXDisplay gear;
  outC_opRotateLight_pkSeatBeltSwPriv beacon;
};

// Needs at least 49 bytes for one cycle; with fewer it returns true without calling any operator
// beyond the resets.
inline bool RunHydroOperators(ctl_host::HostRuntime& rt, const uint8_t* data, size_t size) {
  static HydroRecords r;
  // Must stay ahead of the resets, which would otherwise be overwritten.
  std::memset(&r, 0xA5, sizeof r);
  AdjustEpMot_reset_privDrive_pkEPMot(&r.adjust);
  opChooseEPFactor_reset_privDrive_pkEPMot(&r.choose);
  opEPMotHiPressController_reset_privDrive_pkEPMot(&r.high_pressure);
  opEPMotRollAway_reset_privDrive_pkEPMot(&r.roll_away);
  opEPMotDwnHillRollOut_reset_privDrive_pkEPMot(&r.roll_out);
  opPumpCalcBloc_reset_privDrive_pkPump(&r.blocking);
  opHandInch_reset_privDrive_pkPump(&r.inch);
  opRimpull_reset_privDrive_pkPump(&r.rimpull);
  opPumpCurFreeze_reset_privDrive_pkPump(&r.freeze);
  opPumpSumFac_reset_privDrive_pkPump(&r.sum);
  opDesigRamp_reset_privDrive_pkPump(&r.designation);
  opDRampCF_reset(&r.force_back);
  opSelectDriveRange_reset_privDrive_pkCast(&r.range);
  opDriveDispGear_reset_privDrive_privQTXDisplay(&r.gear);
  opRotateLight_reset_pkSeatBeltSwPriv(&r.beacon);
  ctl_host::ProgramCycleTime(rt, data, size);

  // Range 1 and factor 100 are the start values of HydroRootReset as well.
  kcg_tag_tAdjEPMotState adjust_state = ADJ_EPMOT_START;
  kcg_int level = 0, range = 1;
  kcg_real factor = 100.0f;
  bool ok = true;
  for (size_t at = 1; at + 48 <= size; at += 48) {
    float f[6];
    int32_t i[4];
    uint64_t flags;
    ctl_host::ReadRecord(data + at, f, i, flags);
    auto bit = [&](int n) -> kcg_bool { return static_cast<kcg_bool>((flags >> n) & 1u); };
    // Unlike in the drive's other set, the mode is a raw 32-bit input and is not fed back, so the
    // operators also meet values that are no mode at all.
    const kcg_tag_tGearshiftMode mode = i[0];

    // Parameters a service tool may have set, within and beyond reason.
    CXActDrive2p1 = bit(40);
    CXActDriveShiftOnFly = bit(41);
    CXGLRAct = bit(42);
    CXPumpMachSpdSftyRmp = bit(43);
    CXRimpullRedEnable = bit(44);
    CRRimpullRed2 = f[5];
    CDPumpRmp21TdownPreGS = i[3];
    CREPMotDwnHillIncRef = f[4];

    // Only the state is fed back. Where the root returns r3 to the operator, a free bit is passed
    // here, which also reaches combinations that the loop would not produce.
    AdjustEpMot_privDrive_pkEPMot(adjust_state, bit(0), bit(1), i[1], f[0], 100.0f, f[1], 1500.0f, f[2], i[2],
                                  bit(2), 5.0f, 680.0f, 580.0f, 10.0f, 550.0f, bit(3), &r.adjust);
    adjust_state = r.adjust.state;
    // Uses the factor of the previous cycle, as does the roll-out call, because the new one is
    // ready only after the high-pressure controller.
    opEPMotRollAway_privDrive_pkEPMot(f[0], bit(4), f[1], bit(5), bit(6), factor, bit(7), mode, bit(8), f[2],
                                      &r.roll_away);
    opEPMotDwnHillRollOut_privDrive_pkEPMot(f[0], bit(5), bit(9), f[3], factor, f[4], 0, f[5], bit(10), mode,
                                            bit(11), bit(12), bit(13), &r.roll_out);
    // Splits r2 by bit(3) into two flags that exclude each other: with r2 set, bit(3) = 0 sets the
    // first and bit(3) = 1 the second. The adjustment call gets the same bit.
    opChooseEPFactor_privDrive_pkEPMot(mode, f[3], f[1], bit(10), bit(14), i[3], bit(15), bit(16), bit(17),
                                       r.adjust.r2 && !bit(3), r.adjust.r2 && bit(3), r.roll_away.active,
                                       r.roll_out.active, bit(18), f[0], f[1], f[2], r.roll_away.factor,
                                       r.roll_out.factor, f[3], f[4], bit(19), bit(20), bit(21), &r.choose);
    opEPMotHiPressController_privDrive_pkEPMot(r.choose.factor, f[0], bit(22), f[4], mode, bit(23), bit(24), f[2],
                                               &r.high_pressure);
    factor = r.high_pressure.factor;
    (void)opEPMotControlInfluence_privDrive_pkEPMot(bit(10), bit(25), bit(17), bit(16), bit(15), bit(26), bit(27),
                                                    bit(18), bit(28));

    opPumpCalcBloc_privDrive_pkPump(f[0], f[1], f[3], bit(29), bit(30), bit(31), bit(32), bit(33), bit(34), i[1],
                                    &r.blocking);
    opHandInch_privDrive_pkPump(f[2], bit(35), bit(36), f[5], f[3], &r.inch);
    opRimpull_privDrive_pkPump(bit(37), level, f[0], bit(38), i[2], &r.rimpull);
    level = r.rimpull.level;
    // The demand is a raw input rather than derived from the sum, so this call does not depend on
    // the sum and can precede it.
    opPumpCurFreeze_privDrive_pkPump(mode, f[4], f[0], f[5], f[2], f[1], f[3], bit(39), bit(45), bit(6), bit(46),
                                     &r.freeze);
    opDesigRamp_privDrive_pkPump(bit(47), bit(48), bit(49), bit(50), bit(51), bit(52), bit(53), i[2], i[3], 0,
                                 &r.designation);
    // Limit, inch, rimpull and designation come from this cycle's calls; the other integers are
    // raw and may be negative or huge.
    opPumpSumFac_privDrive_pkPump(r.blocking.limit, r.inch.factor, i[1], i[2], i[3], r.rimpull.factor, i[0], i[1],
                                  i[2], bit(54), bit(55), bit(56), r.designation.d2, r.designation.d3,
                                  r.designation.d1, &r.sum);
    opDRampCF(bit(57), f[0], f[1], f[2], f[3], f[4], i[0], i[1], i[2], i[3], &r.force_back);
    opSelectDriveRange_privDrive_pkCast(range, bit(58), i[1], bit(59), &r.range);
    // The applied range becomes the current one of the next cycle, so range changes can follow one
    // another within an input.
    range = r.range.applied;
    opDriveDispGear_privDrive_privQTXDisplay(i[0], f[2], &r.gear);
    opRotateLight_pkSeatBeltSwPriv(bit(60), f[0], &r.beacon);

    // The state is the operator's own output, never raw input, so a value outside 0 to 8 is the
    // operator's doing.
    ok = ok && adjust_state >= 0 && adjust_state <= 8;
    // The level is checked after it has been fed back, but before the next cycle can use it.
    ok = ok && r.rimpull.level >= 0 && r.rimpull.level <= 4 && r.rimpull.factor >= 0 && r.rimpull.factor <= 1000;
    ok = ok && r.inch.lever_percent >= 0 && r.inch.lever_percent <= 100;
    // Only the upper bound is checked; a limit below zero passes.
    ok = ok && r.blocking.limit <= 1000;
  }
  return ok;
}

}  // namespace drive_fuzz
