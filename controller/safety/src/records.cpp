/*
 * Prepares the state records of the safety operators before they are used cyclically. Each record
 * is handed to StartRecord together with the init and reset functions of its own operator, so one
 * call of Start covers the park brake, brake valve, person lock, basket and load-moment records.
 * The cyclic functions then receive the same records and carry their timers, edges and latches in
 * them.
 */
#include "safety/records.h"

#include "operators/start.h"

namespace ctl_safety {

void Start(Records& r) {
  using ctl::StartRecord;
  StartRecord(&r.park_check, opSPBCheck_init_pkSafetyParkBrake_pkSPB_priv,
              opSPBCheck_reset_pkSafetyParkBrake_pkSPB_priv);
  StartRecord(&r.park_fnr_locked, opSPBCloseFNRLocked_init_pkSafetyParkBrake_pkSPB_priv,
              opSPBCloseFNRLocked_reset_pkSafetyParkBrake_pkSPB_priv);
  StartRecord(&r.park_lock, opSPBLockCond_init_pkSafetyParkBrake_pkSPB_priv,
              opSPBLockCond_reset_pkSafetyParkBrake_pkSPB_priv);
  StartRecord(&r.park_start_stop, opSPBEngStartStop_init_pkSafetyParkBrake_pkSPB_priv,
              opSPBEngStartStop_reset_pkSafetyParkBrake_pkSPB_priv);
  StartRecord(&r.park_remote, opSPBRemoteCntrl_init_pkSafetyParkBrake_pkSPB_priv,
              opSPBRemoteCntrl_reset_pkSafetyParkBrake_pkSPB_priv);
  StartRecord(&r.park_fnr, opCheckFNRSwitched_init_pkSafetyParkBrake_pkSPB_priv,
              opCheckFNRSwitched_reset_pkSafetyParkBrake_pkSPB_priv);
  StartRecord(&r.park_symbol_blink, opSPBLockSelSymbBlink_init_pkSafetyParkBrake_pkSPB_priv,
              opSPBLockSelSymbBlink_reset_pkSafetyParkBrake_pkSPB_priv);
  StartRecord(&r.park_override, opSPBOverride_init_pkSPBOverride, opSPBOverride_reset_pkSPBOverride);
  StartRecord(&r.brake_valves, opSBrkVlv_init_pkSBrkVlv, opSBrkVlv_reset_pkSBrkVlv);
  StartRecord(&r.person_lock, opDetSysTarvo_init_FNRFunctions, opDetSysTarvo_reset_FNRFunctions);
  // The basket's own init and reset reach its nested selector, one-direction and main-valve
  // records, so those have no entry here. The lift and bucket records likewise take care of their
  // nested limiter.
  StartRecord(&r.basket, opSafety_WE_WorkingBasket_init, opSafety_WE_WorkingBasket_reset);
  StartRecord(&r.lift_safety, opSafety_WE_EH_Lift_init_pkSafety_WE_EH, opSafety_WE_EH_Lift_reset_pkSafety_WE_EH);
  StartRecord(&r.bucket_safety, opSafety_WE_EH_Bucket_init_pkSafety_WE_EH, opSafety_WE_EH_Bucket_reset_pkSafety_WE_EH);
  StartRecord(&r.bypass_valve, opTele_PBPValve_init_pkSafety_WE_EH, opTele_PBPValve_reset_pkSafety_WE_EH);
  StartRecord(&r.lmc_lift, opTeleLLMC_Lift_init_pkSafety_WE_EH, opTeleLLMC_Lift_reset_pkSafety_WE_EH);
}

}  // namespace ctl_safety
