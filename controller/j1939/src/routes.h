// The receive dispatch's handlers take what SelectReceiver takes, so that the dispatch hands its
// arguments on untouched: one look-up and one jump, nothing moved and nothing stored on the way.
// The single-instance receivers' unpackers have such a form of their own (receivers.cpp), named
// after the unpacker; the unpackers of the other files are reached through a short handler.
#pragma once

#include "j1939/dispatch.h"
#include "j1939/receivers.h"

// Every single-instance receiver with priority and source address: name, link, unpacker and
// received-flag setter.
#define J1939_SINGLE_RECEIVERS(X) \
  X(ET1, pET1_out, UnpackET1, setET1_Rcvd) \
  X(EEC1, pEEC1_out, UnpackEEC1, setEEC1_Rcvd) \
  X(EEC2, pEEC2_out, UnpackEEC2, setEEC2_Rcvd) \
  X(YIO, pYIO_out, UnpackYIO, setYIO_Rcvd) \
  X(EFLP, pEFLP_out, UnpackEFLP, setEFLP_Rcvd) \
  X(EIEC, pEIEC_out, UnpackINLET_EXT_COND, setEIEC_Rcvd) \
  X(Inlet_Exhaust, pINLET_EXHAUST_out, UnpackINLET_EXHAUST, setINLET_EXHAUST_Rcvd) \
  X(PEC13, pPEC13_out, UnpackPEC13, setPEC13_Rcvd) \
  X(TBShutdown, pTBShutdown_out, UnpackTBShutdown, setTBShutdown_Rcvd) \
  X(YECACK1, pYECACK_out, UnpackYECACK1, setYECACK1_Rcvd) \
  X(TBASpd, pTBAspd_out, UnpackTBASPD, setTBASPD_Rcvd) \
  X(DPF_Cntrl, pDPF_Cntrl_out, UnpackDPF_CNTRL, setDPF_CNTRL_Rcvd) \
  X(SCRSrvInfo2, pSCRSrvInfo2_out, UnpackSCRSrvInfo2, setSCRSrvInfo2_Rcvd) \
  X(FuelConsumption, pFuelCons_out, UnpackFUEL_CONSUMPTION, setFUEL_CONSUMPTION_Rcvd) \
  X(FuelECONOMY, pFuelEcon_out, UnpackFUEL_ECONOMY, setFUEL_ECONOMY_Rcvd) \
  X(ATD_SCR, pATD_SCR_out, UnpackATD_SCR, setATD_SCR_Rcvd) \
  X(VEP1, pVEP1_out, UnpackVEP1, setVEP1_Rcvd) \
  X(WifInd, pWifInd_out, UnpackWifInd, setWifInd_Rcvd) \
  X(TBSCR_State, pTBSCR_State_out, UnpackTBSCR_State, setTBSCR_State_Rcvd) \
  X(TBSCR_DosingSystemInfo, pTBSCR_DosingSystemInfo_out, UnpackTBSCR_DosingSystemInfo, setTBSCR_DosingSystemInfo_Rcvd) \
  X(EngDPFRegenState, pEngDpfRegState_out, UnpackEngDPFRegenState, setEngDPFRegenState_Rcvd) \
  X(TireCond2, pTIRE_COND2_out, UnpackTireCond2, setTireCond2_Rcvd) \
  X(CPCSystemConfig, pCPC_SYS_CONFIG_out, UnpackCPCSystemConfig, setCPCSystemConfig_Rcvd) \
  X(CPCSystemStatus, pCPC_SYS_STATUS_out, UnpackCPCSystemStatus, setCPCSystemStatus_Rcvd) \
  X(CPCSystemData, pCPC_SYS_DATA_out, UnpackCPCSystemData, setCPCSystemData_Rcvd) \
  X(CPCGraphical, pCPC_GRAPHICAL_out, UnpackCPCGraphical, setCPCGraphical_Rcvd) \
  X(TireCond1, pTIRE_COND1_out, UnpackTireCond1, setTireCond1_Rcvd) \
  X(SA, pSA_out, UnpackSA, setSA_Rcvd)

namespace j1939_routes {

using Route = void (*)(outC_opReadBuffer *, uint8_t, uint32_t, const can_message_t *);

#define J1939_ROUTE_DECLARATION(Name, Link, Unpack, SetRcvd) \
  void Unpack(outC_opReadBuffer *, uint8_t, uint32_t identifier, const can_message_t *frame);
J1939_SINGLE_RECEIVERS(J1939_ROUTE_DECLARATION)
#undef J1939_ROUTE_DECLARATION

}  // namespace j1939_routes
