// Every receive operator of the J1939 layer registered at once, with the reader's context: what
// the fuzz target, the dispatch benchmark and the tests run the dispatch against. Also forgets
// every link and list of the library, so that a fresh instance starts as the module does at load.
#pragma once

#include "j1939/dispatch.h"
#include "j1939/receivers.h"
#include "j1939/transmission.h"

namespace j1939_testing {

// Points every link and list head of the library back to none, the ring to none and the
// direct-poll flag to its load value.
void ForgetLibraryState();

struct AllReceivers {
  static constexpr int kGenericReceivers = 4;
  static constexpr int kTireInstances = 2;
  static constexpr int kInertialInstances = 2;

  // Forgets the library's state, then resets every context (which links it).
  AllReceivers();
  ~AllReceivers();
  AllReceivers(const AllReceivers&) = delete;
  AllReceivers& operator=(const AllReceivers&) = delete;

  // One main cycle: the reader on the line, then every receiver's cycle function.
  void Cycle(int line, int max_frames = 200);

  outC_opReadBuffer reader{};
  outC_opRcvPGNReq_PGNs pgn_request{};
  outC_opRcvMessage generic[kGenericReceivers]{};
  int generic_keys[kGenericReceivers] = {0xFF51, 0xFEE5, 0xFF2A, 0xEF21};
  outC_opRcvET1_PGNs et1{};
  outC_opRcvEEC1_PGNs eec1{};
  outC_opRcvEEC2_PGNs eec2{};
  outC_opRcvYIO_PGNs yio{};
  outC_opRcvEFLP_PGNs eflp{};
  outC_opRcvEIEC_PGNs eiec{};
  outC_opRcvInlet_Exhaust_PGNs inlet_exhaust{};
  outC_opRcvPEC13_PGNs pec13{};
  outC_opRcvTBShutdown_PGNs shutdown{};
  outC_opRcvYECACK1_PGNs yecack1{};
  outC_opRcvTBASpd_PGNs tba_speed{};
  outC_opRcvDPF_Cntrl_PGNs dpf{};
  outC_opRcvSCRSrvInfo2_PGNs scr_service{};
  outC_opRcvFuelConsumption_PGNs fuel_consumption{};
  outC_opRcvFuelECONOMY_PGNs fuel_economy{};
  outC_opRcvATD_SCR_PGNs atd_scr{};
  outC_opRcvVEP1_PGNs vep1{};
  outC_opRcvWifInd_PGNs water_in_fuel{};
  outC_opRcvTBSCR_State_PGNs scr_state{};
  outC_opRcvTBSCR_DosingSystemInfo_PGNs dosing{};
  outC_opRcvEngDPFRegenState_PGNs regen{};
  outC_opRcvTireCond2_PGNs tire2{};
  outC_opRcvCPCSystemConfig_PGNs cpc_config{};
  outC_opRcvCPCSystemStatus_PGNs cpc_status{};
  outC_opRcvCPCSystemData_PGNs cpc_data{};
  outC_opRcvCPCGraphical_PGNs cpc_graphical{};
  outC_opRcvTireCond1_PGNs tire1{};
  outC_opRcvSA_PGNs service_access{};
  outC_opRcvMachinData_PGNs machine_data{};
  outC_opRcvVXR3ExecCMD_PGNs vxr3{};
  outC_opRcvTireCond1Multi_PGNs tire_multi[kTireInstances]{};
  int tire_lines[kTireInstances] = {1, 2};
  outC_opRcvInertSens_PGNs inertial[kInertialInstances]{};
  // DM1s of every node, evaluated in every cycle with a completed DM1 (value 2 = 0).
  outC_opRcvDM1_PGNs dm1{};
  // The transmission control unit's frames, both checks on, the ZFCC layout switch on.
  outC_opRcvZFETC1_PGNs zfetc1{};
  outC_opRcvZFETC2_PGNs zfetc2{};
  outC_opRcvZFETC7_PGNs zfetc7{};
  outC_opRcvTSC1_PGNs tsc1{};
  outC_opRcvZFETC8_PGNs zfetc8{};
  outC_opRcvZFETC9_PGNs zfetc9{};
  outC_opRcvTRF1_PGNs trf1{};
  outC_opRcvTRF2_PGNs trf2{};
  outC_opRcvZFDEV1_PGNs zfdev1{};
  outC_opRcvZFDEV2_PGNs zfdev2{};
  outC_opRcvZFCC_PGNs zfcc{};
  outC_opRcvZFHC_PGNs zfhc{};
  outC_opRcvZFCST_PGNs zfcst{};
  outC_opRcvSOFT_PGNs soft{};
  bool dm1_enable = true;
  bool checks = true;
  bool zfcc_layout = true;
};

}  // namespace j1939_testing
