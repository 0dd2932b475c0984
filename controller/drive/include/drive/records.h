// The travel drive's operator records as a root keeps them: one list, made ready by one Start().
// The machine's root, the module's benchmark build and the tests hold these, so that a new drive
// operator joins them all through this struct.
#pragma once

#include "drive/clutch_adjust.h"
#include "drive/clutch_couple.h"
#include "drive/clutch_fast_drain.h"
#include "drive/drive_range.h"
#include "drive/ep_motor_adjust.h"
#include "drive/ep_motor_factor.h"
#include "drive/ep_motor_roll.h"
#include "drive/gear_decision.h"
#include "drive/max_speed.h"
#include "drive/pump_freeze.h"
#include "drive/pump_limits.h"
#include "drive/pump_sum.h"
#include "drive/roll_away.h"
#include "drive/shift_monitoring.h"

namespace ctl_drive {

struct Records {
  // drive range, maximum speed, gear decision
  outC_opSelectDriveRange_privDrive_pkCast select_range;
  outC_opDriveDispGear_privDrive_privQTXDisplay display_gear;
  outC_opRotateLight_pkSeatBeltSwPriv beacon;
  outC_opVmax_privDrive vmax;
  outC_opGSGearChoice_privDrive_pkDriveShiftOnFly gear_choice;
  outC_opGSGearDetermine_privDrive_pkDriveShiftOnFly gear_determine;
  outC_opGSGearError_privDrive_pkDriveShiftOnFly gear_error;
  // the clutch and its service runs
  outC_opClutchProcess_privDrive_pkDrive2p1_pkClutch couple;
  outC_opClutchSetCur_privDrive_pkDrive2p1_pkClutch clutch_setter;
  outC_opAdjustClutchStartCondition_privDrive_pkDrive2p1_pkClutch adjust_start;
  outC_opAdjustClutchProcess_privDrive_pkDrive2p1_pkClutch adjust;
  outC_opAdjustFastDrainStartCond_privDrive_pkDrive2p1_pkClutch drain_start;
  outC_opAdjustClutchFastDrain_privDrive_pkDrive2p1_pkClutch drain;
  outC_opClutchFastDrainSaveValue_privDrive_pkDrive2p1 store[2];  // fast-drain result, fill point
  // shift monitoring
  outC_opGSRattleDetect_privDrive_pkDriveShiftOnFly rattle;
  outC_opCheckClutchSOF_privDrive_pkDriveShiftOnFly uncouple;
  outC_opBypassPulse_privDrive_pkDriveShiftOnFly bypass;
  outC_opBypassCheck_privDrive_pkDriveShiftOnFly bypass_check[2];   // shift up, shift down
  outC_opSoFSampleTrigger_privDrive_pkDriveShiftOnFly sampling[2];  // shifts up, shifts down
  // hydraulic motor
  outC_AdjustEpMot_privDrive_pkEPMot motor_adjust;
  outC_opEPMotRollAway_privDrive_pkEPMot motor_roll_away;
  outC_opEPMotDwnHillRollOut_privDrive_pkEPMot motor_roll_out;
  outC_opChooseEPFactor_privDrive_pkEPMot motor_choice;
  outC_opEPMotHiPressController_privDrive_pkEPMot motor_high_pressure;
  // pump
  outC_opPumpCalcBloc_privDrive_pkPump pump_blocking;
  outC_opHandInch_privDrive_pkPump hand_inch;
  outC_opRimpull_privDrive_pkPump rimpull;
  outC_opDesigRamp_privDrive_pkPump pump_designation;
  outC_opPumpSumFac_privDrive_pkPump pump_sum;
  outC_opDRampCF pump_force_back;
  outC_opPumpCurFreeze_privDrive_pkPump pump_freeze;
  // roll-away: the selected direction's watch and the neutral watch; the stopping time
  outC_opAvoidUnRollOut_privDrive roll[2];
  outC_opDirPersonInVicinityDir_privDrive stopping;
};

// Every record's init, then its reset.
void Start(Records& r);

}  // namespace ctl_drive
