// The safety functions' operator records as a root keeps them: one list, made ready by one Start().
// The machine's root, the module's benchmark build and the tests hold these, so that a new safety
// operator joins them all through this struct.
#pragma once

#include "safety/FNRFunctions.h"
#include "safety/pkSBrkVlv.h"
#include "safety/pkSafetyParkBrake.h"
#include "safety/pkSafety_WE_EH.h"
#include "safety/pkWorkingBasket.h"

namespace ctl_safety {

struct Records {
  // the safety park brake: its holding check, conditions, state and override
  outC_opSPBCheck_pkSafetyParkBrake_pkSPB_priv park_check;
  outC_opSPBCloseFNRLocked_pkSafetyParkBrake_pkSPB_priv park_fnr_locked;
  outC_opSPBLockCond_pkSafetyParkBrake_pkSPB_priv park_lock;
  outC_opSPBEngStartStop_pkSafetyParkBrake_pkSPB_priv park_start_stop;
  outC_opSPBRemoteCntrl_pkSafetyParkBrake_pkSPB_priv park_remote;
  outC_opCheckFNRSwitched_pkSafetyParkBrake_pkSPB_priv park_fnr;
  outC_opSPBLockSelSymbBlink_pkSafetyParkBrake_pkSPB_priv park_symbol_blink;
  outC_opSPBOverride_pkSPBOverride park_override;
  // the service brake valves
  outC_opSBrkVlv_pkSBrkVlv brake_valves;
  // the backward-travel lock of the person detection
  outC_opDetSysTarvo_FNRFunctions person_lock;
  // the safety layers of the working equipment's valve currents
  outC_opSafety_WE_WorkingBasket basket;
  outC_opSafety_WE_EH_Lift_pkSafety_WE_EH lift_safety;
  outC_opSafety_WE_EH_Bucket_pkSafety_WE_EH bucket_safety;
  // the telescope's bypass valve and load-moment lift current check
  outC_opTele_PBPValve_pkSafety_WE_EH bypass_valve;
  outC_opTeleLLMC_Lift_pkSafety_WE_EH lmc_lift;
};

// Every record's init, then its reset.
void Start(Records& r);

}  // namespace ctl_safety
