/*
 * Runs the J1939 receive operators together, with their contexts held in one object. The
 * constructor clears the library's global pointers and then initialises each context. Each call of
 * Cycle reads the bus once and passes the reader's done flag to the receivers in a fixed order.
 * The destructor clears the pointers again. Because those pointers are global, only one such
 * object can be in use at a time: creating or destroying a second one unlinks the first.
 */
#include "all_receivers.h"

namespace j1939_testing {

// Serves both ends of the object's life. A receiver whose global pointer is missing from this list
// would keep pointing into a destroyed object, so a new receiver needs a line here as well as in
// the constructor and in Cycle.
void ForgetLibraryState() {
  pET1_out = nullptr;
  pEEC1_out = nullptr;
  pEEC2_out = nullptr;
  pYIO_out = nullptr;
  pEFLP_out = nullptr;
  pEIEC_out = nullptr;
  pINLET_EXHAUST_out = nullptr;
  pPEC13_out = nullptr;
  pTBShutdown_out = nullptr;
  pYECACK_out = nullptr;
  pTBAspd_out = nullptr;
  pDPF_Cntrl_out = nullptr;
  pSCRSrvInfo2_out = nullptr;
  pFuelCons_out = nullptr;
  pFuelEcon_out = nullptr;
  pATD_SCR_out = nullptr;
  pVEP1_out = nullptr;
  pWifInd_out = nullptr;
  pTBSCR_State_out = nullptr;
  pTBSCR_DosingSystemInfo_out = nullptr;
  pEngDpfRegState_out = nullptr;
  pTIRE_COND2_out = nullptr;
  pCPC_SYS_CONFIG_out = nullptr;
  pCPC_SYS_STATUS_out = nullptr;
  pCPC_SYS_DATA_out = nullptr;
  pCPC_GRAPHICAL_out = nullptr;
  pTIRE_COND1_out = nullptr;
  pSA_out = nullptr;
  pMachinData_out = nullptr;
  pRcvVXR3ExecCMD_out = nullptr;
  pPGNReq_out = nullptr;
  __pRcvMessage = nullptr;
  pMainStructTireCond1Multi = nullptr;
  pglob_inert_sens_data = nullptr;
  pDM1Data_out = nullptr;
  pZFETC1_out = nullptr;
  pZFETC2_out = nullptr;
  pZFETC7_out = nullptr;
  pTSC1_out = nullptr;
  pZFETC8_out = nullptr;
  pZFETC9_out = nullptr;
  pTRF1_out = nullptr;
  pTRF2_out = nullptr;
  pZFDEV1_out = nullptr;
  pZFDEV2_out = nullptr;
  pZFCC_out = nullptr;
  pZFHC_out = nullptr;
  pZFCST_out = nullptr;
  pSOFTData_out = nullptr;
  praroda_diag_ring_buf = nullptr;
  // The one entry that is not a pointer: the flag is set to true so that a value left by an
  // earlier user does not carry over.
  raroda_direct_poll = kcg_true;
}

AllReceivers::AllReceivers() {
  // Must come before the init calls, because these link contexts to the global pointers, as
  // opRcvPGNReq_init_PGNs does. Clearing afterwards would undo the links.
  ForgetLibraryState();
  opReadBuffer_init(&reader);
  opRcvPGNReq_init_PGNs(&pgn_request);
  // Every element needs its own init, here and for the tire and inertial arrays below, since Cycle
  // later runs all of them.
  for (auto& g : generic) opRcvMessage_init(&g);
  opRcvET1_init_PGNs(&et1);
  opRcvEEC1_init_PGNs(&eec1);
  opRcvEEC2_init_PGNs(&eec2);
  opRcvYIO_init_PGNs(&yio);
  opRcvEFLP_init_PGNs(&eflp);
  opRcvEIEC_init_PGNs(&eiec);
  opRcvInlet_Exhaust_init_PGNs(&inlet_exhaust);
  opRcvPEC13_init_PGNs(&pec13);
  opRcvTBShutdown_init_PGNs(&shutdown);
  opRcvYECACK1_init_PGNs(&yecack1);
  opRcvTBASpd_init_PGNs(&tba_speed);
  opRcvDPF_Cntrl_init_PGNs(&dpf);
  opRcvSCRSrvInfo2_init_PGNs(&scr_service);
  opRcvFuelConsumption_init_PGNs(&fuel_consumption);
  opRcvFuelECONOMY_init_PGNs(&fuel_economy);
  opRcvATD_SCR_init_PGNs(&atd_scr);
  opRcvVEP1_init_PGNs(&vep1);
  opRcvWifInd_init_PGNs(&water_in_fuel);
  opRcvTBSCR_State_init_PGNs(&scr_state);
  opRcvTBSCR_DosingSystemInfo_init_PGNs(&dosing);
  opRcvEngDPFRegenState_init_PGNs(&regen);
  opRcvTireCond2_init_PGNs(&tire2);
  opRcvCPCSystemConfig_init_PGNs(&cpc_config);
  opRcvCPCSystemStatus_init_PGNs(&cpc_status);
  opRcvCPCSystemData_init_PGNs(&cpc_data);
  opRcvCPCGraphical_init_PGNs(&cpc_graphical);
  opRcvTireCond1_init_PGNs(&tire1);
  opRcvSA_init_PGNs(&service_access);
  opRcvMachinData_init_PGNs(&machine_data);
  opRcvVXR3ExecCMD_init_PGNs(&vxr3);
  for (auto& t : tire_multi) opRcvTireCond1Multi_init_PGNs(&t);
  for (auto& i : inertial) opRcvInertSens_init_PGNs(&i);
  opRcvDM1_init_PGNs(&dm1);
  opRcvZFETC1_init_PGNs(&zfetc1);
  opRcvZFETC2_init_PGNs(&zfetc2);
  opRcvZFETC7_init_PGNs(&zfetc7);
  opRcvTSC1_init_PGNs(&tsc1);
  opRcvZFETC8_init_PGNs(&zfetc8);
  opRcvZFETC9_init_PGNs(&zfetc9);
  opRcvTRF1_init_PGNs(&trf1);
  opRcvTRF2_init_PGNs(&trf2);
  opRcvZFDEV1_init_PGNs(&zfdev1);
  opRcvZFDEV2_init_PGNs(&zfdev2);
  opRcvZFCC_init_PGNs(&zfcc);
  opRcvZFHC_init_PGNs(&zfhc);
  opRcvZFCST_init_PGNs(&zfcst);
  opRcvSOFT_init_PGNs(&soft);
}

// The contexts die with this object: nothing of the library may point at them afterwards.
AllReceivers::~AllReceivers() { ForgetLibraryState(); }

// One cycle: read first, then run the receivers, so that they work on what this read brought in.
// The line and the frame limit go only to the reader.
void AllReceivers::Cycle(int line, int max_frames) {
  opReadBuffer(line, max_frames, &reader);
  // Taken once after the read, so every receiver in this cycle sees the same value.
  const kcg_bool done = reader.done;
  opRcvPGNReq_PGNs(done, &pgn_request);
  // Key and context are paired by index: generic_keys[i] belongs to generic[i].
  for (int i = 0; i < kGenericReceivers; ++i) opRcvMessage(done, generic_keys[i], &generic[i]);
  opRcvET1_PGNs(done, &et1);
  opRcvEEC1_PGNs(done, &eec1);
  opRcvEEC2_PGNs(done, &eec2);
  opRcvYIO_PGNs(done, &yio);
  opRcvEFLP_PGNs(done, &eflp);
  opRcvEIEC_PGNs(done, &eiec);
  opRcvInlet_Exhaust_PGNs(done, &inlet_exhaust);
  opRcvPEC13_PGNs(done, &pec13);
  opRcvTBShutdown_PGNs(done, &shutdown);
  opRcvYECACK1_PGNs(done, &yecack1);
  opRcvTBASpd_PGNs(done, &tba_speed);
  opRcvDPF_Cntrl_PGNs(done, &dpf);
  opRcvSCRSrvInfo2_PGNs(done, &scr_service);
  opRcvFuelConsumption_PGNs(done, &fuel_consumption);
  opRcvFuelECONOMY_PGNs(done, &fuel_economy);
  opRcvATD_SCR_PGNs(done, &atd_scr);
  opRcvVEP1_PGNs(done, &vep1);
  opRcvWifInd_PGNs(done, &water_in_fuel);
  opRcvTBSCR_State_PGNs(done, &scr_state);
  opRcvTBSCR_DosingSystemInfo_PGNs(done, &dosing);
  opRcvEngDPFRegenState_PGNs(done, &regen);
  opRcvTireCond2_PGNs(done, &tire2);
  opRcvCPCSystemConfig_PGNs(done, &cpc_config);
  opRcvCPCSystemStatus_PGNs(done, &cpc_status);
  opRcvCPCSystemData_PGNs(done, &cpc_data);
  opRcvCPCGraphical_PGNs(done, &cpc_graphical);
  opRcvTireCond1_PGNs(done, &tire1);
  opRcvSA_PGNs(done, &service_access);
  opRcvMachinData_PGNs(done, &machine_data);
  opRcvVXR3ExecCMD_PGNs(done, &vxr3);
  // Each instance has its own entry in tire_lines, paired by index like the generic receivers.
  for (int i = 0; i < kTireInstances; ++i) opRcvTireCond1Multi_PGNs(done, tire_lines[i], &tire_multi[i]);
  // All inertial receivers get the same selector, -1, unlike the tire instances above.
  for (auto& i : inertial) opRcvInertSens_PGNs(done, -1, &i);
  // Besides done, this receiver has an enable of its own, so it can be switched separately from
  // the others.
  opRcvDM1_PGNs(done, dm1_enable, 0, &dm1);
  // The single setting checks feeds both check inputs here and in the ZFETC2, ZFETC7 and TSC1
  // calls, so a cycle cannot turn on just one of the two.
  opRcvZFETC1_PGNs(done, checks, checks, &zfetc1);
  opRcvZFETC2_PGNs(done, checks, checks, &zfetc2);
  opRcvZFETC7_PGNs(done, checks, checks, &zfetc7);
  opRcvTSC1_PGNs(done, checks, checks, &tsc1);
  opRcvZFETC8_PGNs(done, &zfetc8);
  opRcvZFETC9_PGNs(done, &zfetc9);
  opRcvTRF1_PGNs(done, &trf1);
  opRcvTRF2_PGNs(done, &trf2);
  opRcvZFDEV1_PGNs(done, &zfdev1);
  opRcvZFDEV2_PGNs(done, &zfdev2);
  opRcvZFCC_PGNs(done, zfcc_layout, &zfcc);
  opRcvZFHC_PGNs(done, &zfhc);
  opRcvZFCST_PGNs(done, &zfcst);
  opRcvSOFT_PGNs(done, &soft);
}

}  // namespace j1939_testing
