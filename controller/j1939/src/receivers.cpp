// Receive operators of the engine, after-treatment, tire, sensor and service frames.
#include "j1939/receivers.h"

#include <cstring>

#include "frame_fields.h"

namespace {

const uint8_t *Data(const can_message_t *frame) { return frame->data; }

using j1939_fields::Bits;
using j1939_fields::Byte;
using j1939_fields::Header;
using j1939_fields::U16;
uint32_t U32(const uint8_t *d, int k) {
  return static_cast<uint32_t>(d[k]) | static_cast<uint32_t>(d[k + 1]) << 8 | static_cast<uint32_t>(d[k + 2]) << 16 |
         static_cast<uint32_t>(d[k + 3]) << 24;
}
// Four bytes with bit 0 cleared, as a signed value.
kcg_int Even32(const uint8_t *d, int k) { return static_cast<kcg_int>(U32(d, k) & ~1u); }
// Counters in half units: bit 0 cleared, halved as a signed value (2^31 and up come out negative).
kcg_int Halved32(const uint8_t *d, int k) { return Even32(d, k) / 2; }

// Per-row signal extraction, in context order.
void Fill(outC_opRcvET1_PGNs *c, const uint8_t *d) {
  c->coolant_temperature = Byte(d, 0);
  c->fuel_temperature = Byte(d, 1);
  c->oil_temperature_1 = U16(d, 2);
  c->turbo_oil_temperature = U16(d, 4);
  c->intercooler_temperature = Byte(d, 6);
  c->intercooler_thermostat_opening = Byte(d, 7);
}
void Fill(outC_opRcvEEC1_PGNs *c, const uint8_t *d) {
  c->torque_mode = Bits(d, 0, 0, 4);
  c->drivers_demand_torque = Byte(d, 1);
  c->actual_torque = Byte(d, 2);
  c->engine_speed = U16(d, 3);
  c->controlling_address = Byte(d, 5);
  c->starter_mode = Bits(d, 6, 0, 4);
}
void Fill(outC_opRcvEEC2_PGNs *c, const uint8_t *d) {
  c->low_idle_switch = Bits(d, 0, 0, 2);
  c->kickdown_switch = Bits(d, 0, 2, 2);
  c->road_speed_limit_status = Bits(d, 0, 4, 2);
  c->accelerator_pedal_1 = Byte(d, 1);
  c->percent_load = Byte(d, 2);
  c->remote_accelerator_pedal = Byte(d, 3);
}
void Fill(outC_opRcvYIO_PGNs *c, const uint8_t *d) {
  // (byte, bit) of each of the 33 signals, in context order.
  static const uint8_t kBits[33][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5},
                                       {1, 6}, {2, 0}, {2, 2}, {2, 4}, {2, 5}, {2, 6}, {2, 7}, {3, 0}, {3, 1},
                                       {3, 2}, {3, 3}, {3, 4}, {3, 5}, {3, 6}, {4, 0}, {4, 1}, {4, 2}, {5, 0},
                                       {5, 1}, {5, 2}, {5, 4}, {5, 5}, {5, 6}, {5, 7}};
  for (int i = 0; i < 33; ++i) c->bit[i] = Bits(d, kBits[i][0], kBits[i][1], 1);
}
void Fill(outC_opRcvEFLP_PGNs *c, const uint8_t *d) {
  c->fuel_delivery_pressure = Byte(d, 0);
  c->crankcase_blowby_pressure = Byte(d, 1);
  c->oil_level = Byte(d, 2);
  c->oil_pressure = Byte(d, 3);
  c->crankcase_pressure = U16(d, 4);
  c->coolant_pressure = Byte(d, 6);
  c->coolant_level = Byte(d, 7);
}
void Fill(outC_opRcvEIEC_PGNs *c, const uint8_t *d) {
  c->trap_inlet_pressure = Byte(d, 0);
  c->boost_pressure = Byte(d, 1);
  c->intake_manifold_temperature = Byte(d, 2);
  c->air_inlet_pressure = Byte(d, 3);
  c->air_filter_pressure = Byte(d, 4);
  c->exhaust_gas_temperature = U16(d, 5);
  c->coolant_filter_pressure = Byte(d, 7);
}
void Fill(outC_opRcvInlet_Exhaust_PGNs *c, const uint8_t *d) { c->bytes_6_7 = U16(d, 6); }
void Fill(outC_opRcvPEC13_PGNs *c, const uint8_t *d) { c->bytes_2_3 = U16(d, 2); }
void Fill(outC_opRcvTBShutdown_PGNs *c, const uint8_t *d) { c->byte_3 = Byte(d, 3); }
void Fill(outC_opRcvYECACK1_PGNs *c, const uint8_t *d) {
  c->byte1_bits_3_4 = Bits(d, 1, 3, 2);
  c->byte1_bit_6 = Bits(d, 1, 6, 1);
}
void Fill(outC_opRcvTBASpd_PGNs *c, const uint8_t *d) { c->byte2_bits_0_1 = Bits(d, 2, 0, 2); }
void Fill(outC_opRcvDPF_Cntrl_PGNs *c, const uint8_t *d) {
  // (byte, lowest bit, width) of each of the 18 fields, in context order.
  static const uint8_t kFields[18][3] = {{0, 0, 3}, {1, 4, 3}, {1, 2, 2}, {1, 0, 2}, {2, 2, 2}, {2, 0, 2},
                                         {3, 6, 2}, {3, 2, 2}, {3, 0, 2}, {4, 6, 2}, {4, 4, 2}, {4, 2, 2},
                                         {4, 0, 2}, {5, 4, 2}, {5, 0, 2}, {6, 5, 3}, {6, 2, 3}, {7, 0, 2}};
  for (int i = 0; i < 18; ++i) c->field[i] = Bits(d, kFields[i][0], kFields[i][1], kFields[i][2]);
}
void Fill(outC_opRcvSCRSrvInfo2_PGNs *c, const uint8_t *d) {
  c->bytes_4_7_halved = Halved32(d, 4);
  c->bytes_0_3 = Even32(d, 0);
}
void Fill(outC_opRcvFuelConsumption_PGNs *c, const uint8_t *d) {
  c->trip_fuel = Halved32(d, 0);
  c->total_fuel_used = Halved32(d, 4);
}
void Fill(outC_opRcvFuelECONOMY_PGNs *c, const uint8_t *d) {
  c->fuel_rate = U16(d, 0);
  c->instantaneous_economy = U16(d, 2);
  c->average_economy = U16(d, 4);
  c->throttle_position = Byte(d, 6);
  c->throttle_2_position = Byte(d, 7);
}
void Fill(outC_opRcvATD_SCR_PGNs *c, const uint8_t *d) {
  c->tank_level = Byte(d, 0);
  c->tank_temperature = Byte(d, 1);
  c->byte4_bits_5_7 = Bits(d, 4, 5, 3);
  c->byte5_bits_5_7 = Bits(d, 5, 5, 3);
}
void Fill(outC_opRcvVEP1_PGNs *c, const uint8_t *d) {
  c->net_battery_current = Byte(d, 0);
  c->alternator_current = Byte(d, 1);
  c->charging_potential = U16(d, 2);
  c->battery_potential = U16(d, 4);
  c->keyswitch_potential = U16(d, 6);
}
void Fill(outC_opRcvWifInd_PGNs *c, const uint8_t *d) { c->water_in_fuel = Bits(d, 0, 0, 2); }
void Fill(outC_opRcvTBSCR_State_PGNs *c, const uint8_t *d) { c->bytes_2_3 = U16(d, 2); }
void Fill(outC_opRcvTBSCR_DosingSystemInfo_PGNs *c, const uint8_t *d) {
  c->bytes_0_1 = U16(d, 0);
  c->byte2_bits_0_3 = Bits(d, 2, 0, 4);
  c->byte5_bits_5_7 = Bits(d, 5, 5, 3);
}
void Fill(outC_opRcvEngDPFRegenState_PGNs *c, const uint8_t *d) { c->byte5_bits_4_7 = Bits(d, 5, 4, 4); }
void Fill(outC_opRcvTireCond2_PGNs *c, const uint8_t *d) {
  c->byte_0 = Byte(d, 0);
  c->bytes_1_2 = U16(d, 1);
  c->bytes_3_4 = U16(d, 3);
}
void Fill(outC_opRcvCPCSystemConfig_PGNs *c, const uint8_t *d) {
  c->byte0_bits_0_1 = Bits(d, 0, 0, 2);
  c->byte_2 = Byte(d, 2);
  c->byte_3 = Byte(d, 3);
}
void Fill(outC_opRcvCPCSystemStatus_PGNs *c, const uint8_t *d) {
  c->byte0_bits_0_1 = Bits(d, 0, 0, 2);
  c->byte_1 = Byte(d, 1);
  c->byte4_bits_4_6 = Bits(d, 4, 4, 3);
  c->byte4_from_bit3_is_1 = (d[4] >> 3) == 1;
  c->byte4_from_bit1_is_1 = (d[4] >> 1) == 1;
}
void Fill(outC_opRcvCPCSystemData_PGNs *c, const uint8_t *d) {
  c->byte0_bits_0_1 = Bits(d, 0, 0, 2);
  c->byte0_bits_2_6 = Bits(d, 0, 2, 5);
  c->byte_1 = Byte(d, 1);
  c->byte_2 = Byte(d, 2);
  c->byte_4 = Byte(d, 4);
  c->byte_5 = Byte(d, 5);
  c->byte6_from_bit1_is_1 = (d[6] >> 1) == 1;
  c->byte6_from_bit2_is_1 = (d[6] >> 2) == 1;
  c->byte6_bits_3_4 = static_cast<uint8_t>(Bits(d, 6, 3, 2));
}
void Fill(outC_opRcvCPCGraphical_PGNs *c, const uint8_t *d) {
  c->byte0_bits_0_1 = Bits(d, 0, 0, 2);
  c->byte0_bits_2_6 = Bits(d, 0, 2, 5);
  c->byte_1 = Byte(d, 1);
  c->byte_2 = Byte(d, 2);
  c->byte_4 = Byte(d, 4);
  c->byte_5 = Byte(d, 5);
  c->byte_6 = Byte(d, 6);
  c->byte_7 = Byte(d, 7);
}
void Fill(outC_opRcvTireCond1_PGNs *c, const uint8_t *d) {
  c->tire_location = Byte(d, 0);
  c->tire_pressure = Byte(d, 1);
  c->tire_temperature = U16(d, 2);
  for (int i = 0; i < 4; ++i) c->status[i] = Bits(d, 4, 2 * i, 2);
  c->air_leakage_rate = U16(d, 5);
  c->byte7_bits_6_7 = Bits(d, 7, 6, 2);
}
void Fill(outC_opRcvSA_PGNs *c, const uint8_t *d) {
  c->byte0_top_bits_0 = (d[0] >> 6) == 0;
  c->byte0_top_bits_2 = (d[0] >> 6) == 2;
  c->bytes_1_2 = U16(d, 1);
  for (int i = 0; i < 8; ++i) c->data[i] = d[i];
  ++c->frame_count;
}

template <typename Context>
void FillFrame(Context *c, const can_message_t *frame) {
  Fill(c, Data(frame));
}
// The service-access request keeps how many bytes it carried: a short request must not be taken
// for one with the bytes that lie beyond it.
void FillFrame(outC_opRcvSA_PGNs *c, const can_message_t *frame) {
  Fill(c, Data(frame));
  c->length = frame->length > 8 ? 8 : frame->length;
}

template <typename Context>
void UnpackInto(Context *link, uint32_t id, const can_message_t *frame) {
  if (link == nullptr) return;
  Header(link, id);
  FillFrame(link, frame);
  link->received = kcg_true;
}

template <typename Context>
void ResetInto(Context *c, Context **link) {
  std::memset(c, 0, sizeof *c);
  *link = c;
}

}  // namespace

// The functions of one single-instance receiver with priority and source address.
#define J1939_RECEIVER(Name, Link, Unpack, SetRcvd)                                                       \
  outC_opRcv##Name##_PGNs *Link = nullptr;                                                                \
  void opRcv##Name##_PGNs(kcg_bool, outC_opRcv##Name##_PGNs *) {}                                         \
  void opRcv##Name##_init_PGNs(outC_opRcv##Name##_PGNs *outC) { opRcv##Name##_reset_PGNs(outC); }         \
  void opRcv##Name##_reset_PGNs(outC_opRcv##Name##_PGNs *outC) { ResetInto(outC, &Link); }                \
  void Unpack(uint32_t identifier, const can_message_t *frame) { UnpackInto(Link, identifier, frame); }   \
  void SetRcvd(kcg_bool flag) {                                                                           \
    if (Link != nullptr) Link->received = flag;                                                           \
  }

extern "C" {

J1939_RECEIVER(ET1, pET1_out, UnpackET1, setET1_Rcvd)
J1939_RECEIVER(EEC1, pEEC1_out, UnpackEEC1, setEEC1_Rcvd)
J1939_RECEIVER(EEC2, pEEC2_out, UnpackEEC2, setEEC2_Rcvd)
J1939_RECEIVER(YIO, pYIO_out, UnpackYIO, setYIO_Rcvd)
J1939_RECEIVER(EFLP, pEFLP_out, UnpackEFLP, setEFLP_Rcvd)
J1939_RECEIVER(EIEC, pEIEC_out, UnpackINLET_EXT_COND, setEIEC_Rcvd)
J1939_RECEIVER(Inlet_Exhaust, pINLET_EXHAUST_out, UnpackINLET_EXHAUST, setINLET_EXHAUST_Rcvd)
J1939_RECEIVER(PEC13, pPEC13_out, UnpackPEC13, setPEC13_Rcvd)
J1939_RECEIVER(TBShutdown, pTBShutdown_out, UnpackTBShutdown, setTBShutdown_Rcvd)
J1939_RECEIVER(YECACK1, pYECACK_out, UnpackYECACK1, setYECACK1_Rcvd)
J1939_RECEIVER(TBASpd, pTBAspd_out, UnpackTBASPD, setTBASPD_Rcvd)
J1939_RECEIVER(DPF_Cntrl, pDPF_Cntrl_out, UnpackDPF_CNTRL, setDPF_CNTRL_Rcvd)
J1939_RECEIVER(SCRSrvInfo2, pSCRSrvInfo2_out, UnpackSCRSrvInfo2, setSCRSrvInfo2_Rcvd)
J1939_RECEIVER(FuelConsumption, pFuelCons_out, UnpackFUEL_CONSUMPTION, setFUEL_CONSUMPTION_Rcvd)
J1939_RECEIVER(FuelECONOMY, pFuelEcon_out, UnpackFUEL_ECONOMY, setFUEL_ECONOMY_Rcvd)
J1939_RECEIVER(ATD_SCR, pATD_SCR_out, UnpackATD_SCR, setATD_SCR_Rcvd)
J1939_RECEIVER(VEP1, pVEP1_out, UnpackVEP1, setVEP1_Rcvd)
J1939_RECEIVER(WifInd, pWifInd_out, UnpackWifInd, setWifInd_Rcvd)
J1939_RECEIVER(TBSCR_State, pTBSCR_State_out, UnpackTBSCR_State, setTBSCR_State_Rcvd)
J1939_RECEIVER(TBSCR_DosingSystemInfo, pTBSCR_DosingSystemInfo_out, UnpackTBSCR_DosingSystemInfo,
               setTBSCR_DosingSystemInfo_Rcvd)
J1939_RECEIVER(EngDPFRegenState, pEngDpfRegState_out, UnpackEngDPFRegenState, setEngDPFRegenState_Rcvd)
J1939_RECEIVER(TireCond2, pTIRE_COND2_out, UnpackTireCond2, setTireCond2_Rcvd)
J1939_RECEIVER(CPCSystemConfig, pCPC_SYS_CONFIG_out, UnpackCPCSystemConfig, setCPCSystemConfig_Rcvd)
J1939_RECEIVER(CPCSystemStatus, pCPC_SYS_STATUS_out, UnpackCPCSystemStatus, setCPCSystemStatus_Rcvd)
J1939_RECEIVER(CPCSystemData, pCPC_SYS_DATA_out, UnpackCPCSystemData, setCPCSystemData_Rcvd)
J1939_RECEIVER(CPCGraphical, pCPC_GRAPHICAL_out, UnpackCPCGraphical, setCPCGraphical_Rcvd)
J1939_RECEIVER(TireCond1, pTIRE_COND1_out, UnpackTireCond1, setTireCond1_Rcvd)
J1939_RECEIVER(SA, pSA_out, UnpackSA, setSA_Rcvd)

// ---- machine data and VXR3: no priority, no source address ----

outC_opRcvMachinData_PGNs *pMachinData_out = nullptr;
void opRcvMachinData_PGNs(kcg_bool, outC_opRcvMachinData_PGNs *) {}
void opRcvMachinData_init_PGNs(outC_opRcvMachinData_PGNs *outC) { opRcvMachinData_reset_PGNs(outC); }
void opRcvMachinData_reset_PGNs(outC_opRcvMachinData_PGNs *outC) {
  outC->value_msb_first = 0.0f;
  outC->byte_2 = 0.0f;
  outC->received = kcg_false;
  pMachinData_out = outC;
}
void UnpackMachinData(uint32_t, const can_message_t *frame) {
  if (pMachinData_out == nullptr) return;
  const uint8_t *d = Data(frame);
  pMachinData_out->value_msb_first = static_cast<kcg_real>(d[0] * 256 + d[1]);
  pMachinData_out->byte_2 = static_cast<kcg_real>(d[2]);
  pMachinData_out->received = kcg_true;
}
void setMachinData_Rcvd(kcg_bool flag) {
  if (pMachinData_out != nullptr) pMachinData_out->received = flag;
}

outC_opRcvVXR3ExecCMD_PGNs *pRcvVXR3ExecCMD_out = nullptr;
void opRcvVXR3ExecCMD_PGNs(kcg_bool, outC_opRcvVXR3ExecCMD_PGNs *) {}
// The received flag starts true: the first read cycle clears it.
void opRcvVXR3ExecCMD_init_PGNs(outC_opRcvVXR3ExecCMD_PGNs *outC) {
  outC->command = 0;
  outC->received = kcg_true;
  pRcvVXR3ExecCMD_out = outC;
}
void opRcvVXR3ExecCMD_reset_PGNs(outC_opRcvVXR3ExecCMD_PGNs *outC) { opRcvVXR3ExecCMD_init_PGNs(outC); }
void UnpackVXR3ExecCMD(uint32_t, const can_message_t *frame) {
  if (pRcvVXR3ExecCMD_out == nullptr) return;
  pRcvVXR3ExecCMD_out->command = U32(Data(frame), 0);
  pRcvVXR3ExecCMD_out->received = kcg_true;
}
void setVXR3ExecCMD_Rcvd(kcg_bool flag) {
  if (pRcvVXR3ExecCMD_out != nullptr) pRcvVXR3ExecCMD_out->received = flag;
}

// ---- tire condition, several instances ----

outC_opRcvTireCond1Multi_PGNs *pMainStructTireCond1Multi = nullptr;

void opRcvTireCond1Multi_reset_PGNs(outC_opRcvTireCond1Multi_PGNs *outC) {
  bool listed = false;
  outC_opRcvTireCond1Multi_PGNs **tail = &pMainStructTireCond1Multi;
  for (; *tail != nullptr; tail = &(*tail)->next) listed = listed || *tail == outC;
  if (!listed) {
    outC->next = nullptr;
    *tail = outC;
  }
  outC->priority = outC->source_address = -1;
  outC->tire_location = outC->tire_pressure = outC->tire_temperature = -1;
  for (kcg_int &s : outC->status) s = -1;
  outC->air_leakage_rate = outC->byte7_bits_5_6 = outC->line = -1;
  outC->received = kcg_false;
}

void opRcvTireCond1Multi_init_PGNs(outC_opRcvTireCond1Multi_PGNs *outC) { opRcvTireCond1Multi_reset_PGNs(outC); }

void UnpackTireCond1Multi(uint32_t identifier, const can_message_t *frame, kcg_int line) {
  for (outC_opRcvTireCond1Multi_PGNs *i = pMainStructTireCond1Multi; i != nullptr; i = i->next) {
    if (i->line != -1 && i->line != line) continue;
    std::memcpy(i->stored_data, Data(frame), 8);
    i->stored_priority = J1939Priority(identifier);
    i->stored_source_address = J1939SourceAddress(identifier);
    i->stored_line = line;
    i->pending = kcg_true;
    return;
  }
}

void opRcvTireCond1Multi_PGNs(kcg_bool, kcg_int line, outC_opRcvTireCond1Multi_PGNs *outC) {
  for (outC_opRcvTireCond1Multi_PGNs *i = pMainStructTireCond1Multi; i != nullptr; i = i->next) {
    if (!i->pending || i->stored_line != line) continue;
    const uint8_t *d = i->stored_data;
    outC->priority = i->stored_priority;
    outC->source_address = i->stored_source_address;
    outC->tire_location = Byte(d, 0);
    outC->tire_pressure = Byte(d, 1);
    outC->tire_temperature = U16(d, 2);
    for (int k = 0; k < 4; ++k) outC->status[k] = Bits(d, 4, 2 * k, 2);
    outC->air_leakage_rate = U16(d, 5);
    outC->byte7_bits_5_6 = Bits(d, 7, 5, 2);
    outC->line = line;
    outC->received = kcg_true;
    i->pending = kcg_false;
    return;
  }
}

void setTireCondMulti_Rcvd(kcg_bool flag) {
  for (outC_opRcvTireCond1Multi_PGNs *i = pMainStructTireCond1Multi; i != nullptr; i = i->next) i->received = flag;
}

// ---- inertial sensors, several instances ----

inert_sens_node_t *pglob_inert_sens_data = nullptr;

void opRcvInertSens_reset_PGNs(outC_opRcvInertSens_PGNs *outC) {
  bool listed = false;
  inert_sens_node_t **tail = &pglob_inert_sens_data;
  for (; *tail != nullptr; tail = &(*tail)->next) listed = listed || *tail == &outC->node;
  inert_sens_node_t *next = outC->node.next;
  std::memset(outC, 0, offsetof(outC_opRcvInertSens_PGNs, node));
  outC->source_address = -1;
  std::memset(&outC->node, 0, sizeof outC->node);
  outC->node.source_address = -1;
  if (listed) {
    outC->node.next = next;
  } else {
    *tail = &outC->node;
  }
}

void opRcvInertSens_init_PGNs(outC_opRcvInertSens_PGNs *outC) { opRcvInertSens_reset_PGNs(outC); }

void opRcvInertSens_Unpack(uint32_t identifier, const can_message_t *frame) {
  const uint16_t key = J1939Key(identifier);
  if (key != 0xF02A && key != 0xF02D) return;
  const kcg_int source = J1939SourceAddress(identifier);
  for (inert_sens_node_t *n = pglob_inert_sens_data; n != nullptr; n = n->next) {
    const bool idle = n->ssi2_pending == 0 && n->accs_pending == 0;
    if (!idle && n->source_address != source) continue;
    n->priority = J1939Priority(identifier);
    n->source_address = source;
    if (key == 0xF02A) {
      std::memcpy(n->ssi2, Data(frame), 8);
      n->ssi2_pending = 1;
    } else {
      std::memcpy(n->accs, Data(frame), 8);
      n->accs_pending = 1;
    }
    return;
  }
}

void opRcvInertSens_set_Rcvd(kcg_bool) {
  // Nodes are handed out afresh in every cycle, in order of arrival.
  for (inert_sens_node_t *n = pglob_inert_sens_data; n != nullptr; n = n->next) n->ssi2_pending = n->accs_pending = 0;
}

void opRcvInertSens_PGNs(kcg_bool, kcg_int wanted, outC_opRcvInertSens_PGNs *outC) {
  outC->slope_received = kcg_false;
  outC->acceleration_received = kcg_false;
  for (inert_sens_node_t *n = pglob_inert_sens_data; n != nullptr; n = n->next) {
    if (n->ssi2_pending == 0 && n->accs_pending == 0) continue;
    const bool match = wanted == -1 ? (outC->source_address == -1 || n->source_address == outC->source_address)
                                    : n->source_address == wanted;
    if (!match) continue;
    outC->priority = n->priority;
    outC->source_address = n->source_address;
    if (n->ssi2_pending != 0) {
      const uint8_t *d = n->ssi2;
      outC->pitch_angle = static_cast<kcg_real>(U16(d, 0)) * 0.0078125f - 250.0f;
      outC->roll_angle = static_cast<kcg_real>(U16(d, 2)) * 0.0078125f - 250.0f;
      outC->pitch_rate = static_cast<kcg_real>(U16(d, 4)) * 0.0078125f - 250.0f;
      outC->pitch_merit = Bits(d, 6, 0, 2);
      outC->roll_merit = Bits(d, 6, 2, 2);
      outC->pitch_rate_merit = Bits(d, 6, 4, 2);
      outC->slope_received = kcg_true;
      n->ssi2_pending = 0;
    }
    if (n->accs_pending != 0) {
      const uint8_t *d = n->accs;
      outC->lateral_acceleration = static_cast<kcg_real>(U16(d, 0)) * 0.01f - 320.0f;
      outC->longitudinal_acceleration = static_cast<kcg_real>(U16(d, 2)) * 0.01f - 320.0f;
      outC->vertical_acceleration = static_cast<kcg_real>(U16(d, 4)) * 0.01f - 320.0f;
      outC->lateral_merit = Bits(d, 6, 0, 2);
      outC->longitudinal_merit = Bits(d, 6, 2, 2);
      outC->vertical_merit = Bits(d, 6, 4, 2);
      outC->acceleration_received = kcg_true;
      n->accs_pending = 0;
    }
    return;
  }
}

// ---- immobiliser module ----

void opHorskIMM_jCANModules(outC_opHorskIMM_jCANModules *) {}
void opHorskIMM_init_jCANModules(outC_opHorskIMM_jCANModules *outC) {
  outC->value_1 = outC->value_2 = 0;
  outC->flag_1 = outC->flag_2 = outC->flag_3 = kcg_true;
}
void opHorskIMM_reset_jCANModules(outC_opHorskIMM_jCANModules *) {}

}  // extern "C"
