// Arbitrary outside input through the travel-drive operators: sensor reals (NaN, infinities, huge
// values among them), ints, flags and parameters as a service tool may have set them. Each 48 bytes
// of input are one cycle: six reals, four ints, eight bytes of flags. The operators must never
// fault (the sanitizers watch) and keep their states within their domains. Needs an active host
// run-time; false when an output left its domain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ctl/parameters.h"
#include "ctl_host/fuzz_support.h"
#include "ctl_host/host_runtime.h"
#include "drive/clutch_adjust.h"
#include "drive/clutch_couple.h"
#include "drive/clutch_fast_drain.h"
#include "drive/gear_decision.h"
#include "drive/max_speed.h"
#include "drive/roll_away.h"
#include "drive/shift_monitoring.h"

namespace drive_fuzz {

// Drives the clutch, gear and monitoring operators with decoded input bytes and reports whether
// their states stayed in range. A run fills the records with a pattern, resets them, then decodes
// one 48-byte record per cycle, overwrites the parameters and calls the operators in an order that
// lets later ones use fresh outputs. States, counters, the clutch current and the mode are fed
// back between cycles, so errors can build up over a sequence. The checks at the end of a cycle
// are gathered into one result.
struct Records {
  outC_opClutchProcess_privDrive_pkDrive2p1_pkClutch couple;
  outC_opClutchSetCur_privDrive_pkDrive2p1_pkClutch setter;
  outC_opAdjustClutchStartCondition_privDrive_pkDrive2p1_pkClutch adjust_start;
  outC_opAdjustClutchProcess_privDrive_pkDrive2p1_pkClutch adjust;
  outC_opAdjustFastDrainStartCond_privDrive_pkDrive2p1_pkClutch drain_start;
  outC_opAdjustClutchFastDrain_privDrive_pkDrive2p1_pkClutch drain;
  outC_opGSGearChoice_privDrive_pkDriveShiftOnFly choice;
  outC_opGSGearDetermine_privDrive_pkDriveShiftOnFly determine;
  outC_opGSGearError_privDrive_pkDriveShiftOnFly gear_error;
  outC_opGSRattleDetect_privDrive_pkDriveShiftOnFly rattle;
  outC_opCheckClutchSOF_privDrive_pkDriveShiftOnFly uncouple;
  outC_opBypassPulse_privDrive_pkDriveShiftOnFly bypass;
  outC_opBypassCheck_privDrive_pkDriveShiftOnFly bypass_check;
  outC_opSoFSampleTrigger_privDrive_pkDriveShiftOnFly sampling;
  outC_opVmax_privDrive vmax;
  outC_opAvoidUnRollOut_privDrive roll;
  outC_opDirPersonInVicinityDir_privDrive stopping;
};

// Input shorter than 49 bytes runs no cycle and returns true. The 2048 bytes that the entry allows
// give 42 cycles: 1 + 42 * 48 = 2017, and a 43rd would need 2065.
inline bool RunDriveOperators(ctl_host::HostRuntime& rt, const uint8_t* data, size_t size) {
  // Static storage outlives the call, so the fill and the resets below are what keep one input
  // from influencing the next. Calls must not overlap.
  static Records r;
  // A field that a reset leaves unset then holds a conspicuous non-zero value instead of a
  // convenient zero. The fill must come before the resets.
  std::memset(&r, 0xA5, sizeof r);
  opClutchProcess_reset_privDrive_pkDrive2p1_pkClutch(&r.couple);
  opClutchSetCur_reset_privDrive_pkDrive2p1_pkClutch(&r.setter);
  opAdjustClutchStartCondition_reset_privDrive_pkDrive2p1_pkClutch(&r.adjust_start);
  opAdjustClutchProcess_reset_privDrive_pkDrive2p1_pkClutch(&r.adjust);
  opAdjustFastDrainStartCond_reset_privDrive_pkDrive2p1_pkClutch(&r.drain_start);
  opAdjustClutchFastDrain_reset_privDrive_pkDrive2p1_pkClutch(&r.drain);
  opGSGearChoice_reset_privDrive_pkDriveShiftOnFly(&r.choice);
  opGSGearDetermine_reset_privDrive_pkDriveShiftOnFly(&r.determine);
  opGSGearError_reset_privDrive_pkDriveShiftOnFly(&r.gear_error);
  opGSRattleDetect_reset_privDrive_pkDriveShiftOnFly(&r.rattle);
  opCheckClutchSOF_reset_privDrive_pkDriveShiftOnFly(&r.uncouple);
  opBypassPulse_reset_privDrive_pkDriveShiftOnFly(&r.bypass);
  opBypassCheck_reset_privDrive_pkDriveShiftOnFly(&r.bypass_check);
  opSoFSampleTrigger_reset_privDrive_pkDriveShiftOnFly(&r.sampling);
  opVmax_reset_privDrive(&r.vmax);
  opAvoidUnRollOut_reset_privDrive(&r.roll);
  opDirPersonInVicinityDir_reset_privDrive(&r.stopping);
  // The first byte: the cycle time the run-time reports (none, the usual, very long).
  ctl_host::ProgramCycleTime(rt, data, size);

  // Locals hold what the operators do not keep for themselves, so each input starts from the same
  // states.
  kcg_tag_tAdjClutchState adjust_state = ADJ_CLUTCH_IDLE;
  kcg_tag_tCoupleState couple_state = COUPLE_COUPLED;
  kcg_int clutch_ma = 0, mode = 0, stamp = 0, up = 0, down = 0, count_a = 0, count_b = 0;
  bool ok = true;
  // Starts at 1 because the first byte is already used; a tail of fewer than 48 bytes is ignored.
  for (size_t at = 1; at + 48 <= size; at += 48) {
    float f[6];
    int32_t i[4];
    uint64_t flags;
    ctl_host::ReadRecord(data + at, f, i, flags);
    // Extracts one flag: with flags = 5, bit(0) and bit(2) are 1 and bit(1) is 0. n must stay
    // within 0 to 63, since a wider shift is undefined.
    auto bit = [&](int n) -> kcg_bool { return static_cast<kcg_bool>((flags >> n) & 1u); };

    // Parameters a service tool may have set, within and beyond reason.
    CRAdjClutchPreStateThres = f[5];
    // The parameters are global and outlive the call, so they are written in each cycle before any
    // operator of that cycle reads them. They reuse the values that also serve as sensor inputs,
    // which ties the two together within a record.
    CRAdjClutchStep = f[4];
    CRAdjClutchMax = f[3];
    CDDrRampupG3 = i[3];
    CDCltchModHoldT = i[2];
    CDDrCluFactMod = i[1];
    CRClutchFastDrainHighPress = f[2];
    CDEngSpecType = i[0];
    CRGSLockTempSoF = f[1];
    CRSwitchG21AccNeg = f[0];
    CRGSRattlePosTol = f[5];
    MDDrSoFModulo = i[3];
    CDBypassExtendTimeGS = i[2];
    CDBypassPulseTimeGS = i[1];
    CRVmax_I = f[4];
    CRSDCMachWheelRadius = f[3];
    CRDCAvoidUnRollOutDist = f[2];
    CDDCAvoidUnRollOutDelay = i[0];
    CXDCAvoidUnRollOut = bit(20);
    CXActDrive2p1 = bit(21);
    MXDirPersonInVicinityDir = bit(22);

    opClutchProcess_privDrive_pkDrive2p1_pkClutch(couple_state, bit(0), f[0], i[0], clutch_ma, f[1], &r.couple);
    couple_state = r.couple.state;
    // Its permitted and abort outputs go straight into the process call, so that call gets only
    // combinations this operator can produce.
    opAdjustClutchStartCondition_privDrive_pkDrive2p1_pkClutch(bit(1), bit(2), bit(3), bit(4), f[2], f[3], bit(5),
                                                               50.0f, &r.adjust_start);
    opAdjustClutchProcess_privDrive_pkDrive2p1_pkClutch(adjust_state, f[4], r.adjust_start.permitted,
                                                        r.adjust_start.abort, f[0], f[1],
                                                        static_cast<float>(clutch_ma), bit(6), f[5], 0, 0, 0, &r.adjust);
    adjust_state = r.adjust.state;
    // In the first cycle r.drain.valid comes from the reset, because the drain itself runs only
    // afterwards.
    opAdjustFastDrainStartCond_privDrive_pkDrive2p1_pkClutch(bit(7), r.drain.valid, bit(8), bit(2), bit(3), bit(4),
                                                             f[2], bit(9), bit(5), 50.0f, &r.drain_start);
    opAdjustClutchFastDrain_privDrive_pkDrive2p1_pkClutch(r.drain_start.active, f[4], f[0], f[1], bit(6), f[5],
                                                          clutch_ma, f[2], &r.drain);
    // Same precedence as in the benchmark root: the drain's clutch demand wins over the
    // adjustment's.
    const bool override_active = r.drain.clutch.active || r.adjust.active;
    const float override_ma = r.drain.clutch.active ? r.drain.clutch.value : r.adjust.clutch_current;
    opClutchSetCur_privDrive_pkDrive2p1_pkClutch(couple_state, f[1], clutch_ma, i[1], mode, 0, override_active,
                                                 override_ma, &r.setter);
    // Fed back unchecked, so the couple, adjustment and drain calls of the next cycle get whatever
    // the setter produced.
    clutch_ma = r.setter.current;

    opGSGearChoice_privDrive_pkDriveShiftOnFly(i[2], f[2], mode, f[3], stamp, bit(10), &r.choice);
    stamp = r.choice.date_stamp;
    // Takes the outputs of the choice just made; the mode it requests is held back until the end
    // of the cycle.
    opGSGearDetermine_privDrive_pkDriveShiftOnFly(bit(4), r.choice.first_gear_held, r.choice.automatic, mode, 0,
                                                  f[0], bit(11), bit(12), f[1], f[3], bit(13), f[4], f[5], i[3],
                                                  bit(14), 0, bit(15), bit(16), bit(17), bit(18), bit(19),
                                                  r.choice.range_is_4, f[2], &r.determine);
    opGSGearError_privDrive_pkDriveShiftOnFly(bit(12), bit(4), mode, bit(23), bit(24), f[2], &r.gear_error);
    opGSRattleDetect_privDrive_pkDriveShiftOnFly(f[5], mode, up, down, bit(25), bit(26), &r.rattle);
    // Without feeding the counts back, no sequence of inputs could move them further than one call
    // does.
    up = r.rattle.up_count;
    down = r.rattle.down_count;
    opCheckClutchSOF_privDrive_pkDriveShiftOnFly(mode, bit(27), bit(28), bit(23), bit(24), f[0], f[1], f[2], count_a,
                                                 count_b, bit(29), &r.uncouple);
    count_a = r.uncouple.counter_a;
    count_b = r.uncouple.counter_b;
    opBypassPulse_privDrive_pkDriveShiftOnFly(bit(30), &r.bypass);
    // Checks the valve output of this cycle's pulse against a pressure that is unrelated to it.
    opBypassCheck_privDrive_pkDriveShiftOnFly(r.bypass.valve, f[4], &r.bypass_check);
    opSoFSampleTrigger_privDrive_pkDriveShiftOnFly(bit(31), i[0], &r.sampling);
    (void)opOutputSpdNoLoad_privDrive_pkDriveShiftOnFly(f[0], f[1], 0, f[2]);
    opVmax_privDrive(bit(32), mode, bit(33), f[3], 0, 0, f[4], 0, f[0], f[1], &r.vmax);
    opAvoidUnRollOut_privDrive(i[2], f[0], f[1], f[2], f[3], bit(34), bit(35), bit(36), f[4], i[1], 0, f[5], f[0],
                               &r.roll);
    const kcg_tag_tRealState speed{f[1], 1};
    opDirPersonInVicinityDir_privDrive(bit(37), &speed, i[3], 0, &r.stopping);
    (void)opGearshift_privDrive_pkDrive2p1_pkGearshift(mode, r.determine.requested_mode, couple_state, f[0], f[1], mode);
    // Has to follow the gearshift call, which takes the old mode and the requested one side by
    // side.
    mode = r.determine.requested_mode;

    // Once false, ok stays false, but the remaining cycles still run, so a later fault can still
    // be caught by the sanitizers.
    ok = ok && adjust_state >= 0 && adjust_state <= 6 && r.adjust.step >= 0 && r.adjust.step <= 6;
    ok = ok && couple_state >= 0 && couple_state <= 5;
    // The mode comes only from the gear decision, starting at 0, so any other value originates in
    // that operator.
    ok = ok && (mode == 0 || mode == 3 || mode == 9);
    // Both bounds are exclusive: 9999 passes, 10000 fails.
    ok = ok && r.sampling.remainder > -10000 && r.sampling.remainder < 10000;
  }
  // False makes the fuzz entry abort, which the fuzzer records as a crash.
  return ok;
}

}  // namespace drive_fuzz
