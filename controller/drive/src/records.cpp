/*
 * Binds the drive's stateful operators to their memory: the members of Records are handed to
 * StartRecord or StartEach together with the init and reset functions of the operator that works
 * on them. The cyclic operator functions are not called here; they later read and update the same
 * records. Where their code is shown in this document, init prepares a record from nothing, while
 * reset mostly re-arms an init flag and the nested timers and edges. Those operators read that
 * state before writing it, so a record has to be started before its first cycle.
 */
#include "drive/records.h"

#include "operators/start.h"

namespace ctl_drive {

// A new operator record needs its own entry here, with init and reset taken from the same
// operator, because both must agree with the record's layout.
void Start(Records& r) {
  using ctl::StartEach;
  using ctl::StartRecord;
  StartRecord(&r.select_range, opSelectDriveRange_init_privDrive_pkCast, opSelectDriveRange_reset_privDrive_pkCast);
  StartRecord(&r.display_gear, opDriveDispGear_init_privDrive_privQTXDisplay,
              opDriveDispGear_reset_privDrive_privQTXDisplay);
  StartRecord(&r.beacon, opRotateLight_init_pkSeatBeltSwPriv, opRotateLight_reset_pkSeatBeltSwPriv);
  StartRecord(&r.vmax, opVmax_init_privDrive, opVmax_reset_privDrive);
  StartRecord(&r.gear_choice, opGSGearChoice_init_privDrive_pkDriveShiftOnFly,
              opGSGearChoice_reset_privDrive_pkDriveShiftOnFly);
  StartRecord(&r.gear_determine, opGSGearDetermine_init_privDrive_pkDriveShiftOnFly,
              opGSGearDetermine_reset_privDrive_pkDriveShiftOnFly);
  StartRecord(&r.gear_error, opGSGearError_init_privDrive_pkDriveShiftOnFly,
              opGSGearError_reset_privDrive_pkDriveShiftOnFly);
  StartRecord(&r.couple, opClutchProcess_init_privDrive_pkDrive2p1_pkClutch,
              opClutchProcess_reset_privDrive_pkDrive2p1_pkClutch);
  StartRecord(&r.clutch_setter, opClutchSetCur_init_privDrive_pkDrive2p1_pkClutch,
              opClutchSetCur_reset_privDrive_pkDrive2p1_pkClutch);
  StartRecord(&r.adjust_start, opAdjustClutchStartCondition_init_privDrive_pkDrive2p1_pkClutch,
              opAdjustClutchStartCondition_reset_privDrive_pkDrive2p1_pkClutch);
  StartRecord(&r.adjust, opAdjustClutchProcess_init_privDrive_pkDrive2p1_pkClutch,
              opAdjustClutchProcess_reset_privDrive_pkDrive2p1_pkClutch);
  StartRecord(&r.drain_start, opAdjustFastDrainStartCond_init_privDrive_pkDrive2p1_pkClutch,
              opAdjustFastDrainStartCond_reset_privDrive_pkDrive2p1_pkClutch);
  StartRecord(&r.drain, opAdjustClutchFastDrain_init_privDrive_pkDrive2p1_pkClutch,
              opAdjustClutchFastDrain_reset_privDrive_pkDrive2p1_pkClutch);
  // StartEach receives the member itself rather than its address, and one function pair serves the
  // records in it.
  StartEach(r.store, opClutchFastDrainSaveValue_init_privDrive_pkDrive2p1,
            opClutchFastDrainSaveValue_reset_privDrive_pkDrive2p1);
  StartRecord(&r.rattle, opGSRattleDetect_init_privDrive_pkDriveShiftOnFly,
              opGSRattleDetect_reset_privDrive_pkDriveShiftOnFly);
  StartRecord(&r.uncouple, opCheckClutchSOF_init_privDrive_pkDriveShiftOnFly,
              opCheckClutchSOF_reset_privDrive_pkDriveShiftOnFly);
  // This record has no init flag of its own, so a restart rests entirely on its nested blink,
  // off-delays and edge.
  StartRecord(&r.bypass, opBypassPulse_init_privDrive_pkDriveShiftOnFly,
              opBypassPulse_reset_privDrive_pkDriveShiftOnFly);
  // The check keeps its "pressure seen" result until init or reset, so this pair is what lets the
  // supervision begin again.
  StartEach(r.bypass_check, opBypassCheck_init_privDrive_pkDriveShiftOnFly,
            opBypassCheck_reset_privDrive_pkDriveShiftOnFly);
  // After init or reset the next cycle takes the start count passed to the operator instead of
  // counting an event.
  StartEach(r.sampling, opSoFSampleTrigger_init_privDrive_pkDriveShiftOnFly,
            opSoFSampleTrigger_reset_privDrive_pkDriveShiftOnFly);
  StartRecord(&r.motor_adjust, AdjustEpMot_init_privDrive_pkEPMot, AdjustEpMot_reset_privDrive_pkEPMot);
  StartRecord(&r.motor_roll_away, opEPMotRollAway_init_privDrive_pkEPMot, opEPMotRollAway_reset_privDrive_pkEPMot);
  StartRecord(&r.motor_roll_out, opEPMotDwnHillRollOut_init_privDrive_pkEPMot,
              opEPMotDwnHillRollOut_reset_privDrive_pkEPMot);
  StartRecord(&r.motor_choice, opChooseEPFactor_init_privDrive_pkEPMot, opChooseEPFactor_reset_privDrive_pkEPMot);
  StartRecord(&r.motor_high_pressure, opEPMotHiPressController_init_privDrive_pkEPMot,
              opEPMotHiPressController_reset_privDrive_pkEPMot);
  StartRecord(&r.pump_blocking, opPumpCalcBloc_init_privDrive_pkPump, opPumpCalcBloc_reset_privDrive_pkPump);
  StartRecord(&r.hand_inch, opHandInch_init_privDrive_pkPump, opHandInch_reset_privDrive_pkPump);
  StartRecord(&r.rimpull, opRimpull_init_privDrive_pkPump, opRimpull_reset_privDrive_pkPump);
  StartRecord(&r.pump_designation, opDesigRamp_init_privDrive_pkPump, opDesigRamp_reset_privDrive_pkPump);
  StartRecord(&r.pump_sum, opPumpSumFac_init_privDrive_pkPump, opPumpSumFac_reset_privDrive_pkPump);
  StartRecord(&r.pump_force_back, opDRampCF_init, opDRampCF_reset);
  StartRecord(&r.pump_freeze, opPumpCurFreeze_init_privDrive_pkPump, opPumpCurFreeze_reset_privDrive_pkPump);
  // Each of these records carries its own distance, extremes and latches, so one evaluation does
  // not disturb another.
  StartEach(r.roll, opAvoidUnRollOut_init_privDrive, opAvoidUnRollOut_reset_privDrive);
  // Reset leaves the time stamps in place; the init flag makes the next cycle clear them or take
  // them anew.
  StartRecord(&r.stopping, opDirPersonInVicinityDir_init_privDrive, opDirPersonInVicinityDir_reset_privDrive);
}

}  // namespace ctl_drive
