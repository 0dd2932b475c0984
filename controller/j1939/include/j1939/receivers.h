/* Receive operators of the engine, after-treatment, tire, sensor and service
 * frames. Each follows one convention: the context starts with the priority
 * and source address of the last frame (where it has them), then its signals,
 * then the received flag, true only in cycles in which a frame arrived; the
 * reset zeroes the context and makes it the PGN's destination (its link), the
 * initialisation calls the reset, the cycle function takes the reader's done
 * flag and does nothing unless said otherwise. Signals are raw unless said. */
#ifndef CTL_J1939_RECEIVERS_H
#define CTL_J1939_RECEIVERS_H

#include "j1939/can_access.h"

/* Holds the contexts into which the dispatch decodes single engine, after-treatment, tire and
   sensor frames, and from which the application reads them. A context must be reset before the
   reader runs, because the reset sets the global link through which an unpacker finds its
   destination. In each main cycle opReadBuffer first clears the received flags, then passes every
   frame to the unpacker of its key, so signals are read after that call. Most groups have one link
   each, where the last reset wins; multi-instance tire and inertial receivers chain their contexts
   in a list instead. Linked contexts must stay alive at a fixed address. */
CTL_EXTERN_C_BEGIN

#define J1939_RECEIVER_API(Name, Link, Unpack, SetRcvd)                    \
  extern outC_opRcv##Name##_PGNs *Link;                                    \
  void opRcv##Name##_PGNs(kcg_bool done, outC_opRcv##Name##_PGNs *outC);   \
  void opRcv##Name##_init_PGNs(outC_opRcv##Name##_PGNs *outC);             \
  void opRcv##Name##_reset_PGNs(outC_opRcv##Name##_PGNs *outC);            \
  void Unpack(uint32_t identifier, const can_message_t *frame);            \
  void SetRcvd(kcg_bool flag);

/* ---- engine and after-treatment ---- */

typedef struct {
  kcg_int priority, source_address;
  /* Raw values include J1939's "not available" codes: a byte of 0xFF shows up as 255, not as a
     temperature. A short frame gives the same result, since the receive call fills data bytes
     beyond the length with 0xFF. */
  kcg_int coolant_temperature, fuel_temperature, oil_temperature_1, turbo_oil_temperature;
  kcg_int intercooler_temperature, intercooler_thermostat_opening;
  kcg_bool received;
} outC_opRcvET1_PGNs;
/* The macro pastes ET1 into outC_opRcvET1_PGNs, so the struct must be defined above this line
   under exactly that name. Its expansion already ends in a semicolon, which is why none follows
   here. */
J1939_RECEIVER_API(ET1, pET1_out, UnpackET1, setET1_Rcvd)

typedef struct {
  /* J1939Priority and J1939SourceAddress define these fields: identifier 0x0CF00400 gives priority
     3 and address 0. Address 0 is also what the reset leaves behind, so only the received flag
     tells a real sender from an empty context. */
  kcg_int priority, source_address;
  /* Raw engine speed counts 0.125 rpm per bit in J1939, so 6400 here means 800 rpm. */
  kcg_int torque_mode, drivers_demand_torque, actual_torque, engine_speed, controlling_address, starter_mode;
  kcg_bool received;
} outC_opRcvEEC1_PGNs;
J1939_RECEIVER_API(EEC1, pEEC1_out, UnpackEEC1, setEEC1_Rcvd)

typedef struct {
  kcg_int priority, source_address;
  /* Neighbouring raw signals differ in scale: in J1939 a value of 100 is 40 % for the accelerator
     pedal (0.4 % per bit) but 100 % for the load (1 % per bit). */
  kcg_int low_idle_switch, kickdown_switch, road_speed_limit_status, accelerator_pedal_1, percent_load;
  kcg_int remote_accelerator_pedal;
  kcg_bool received;
} outC_opRcvEEC2_PGNs;
J1939_RECEIVER_API(EEC2, pEEC2_out, UnpackEEC2, setEEC2_Rcvd)

typedef struct {
  kcg_int priority, source_address;
  /* Valid indices are 0 to 32. Users address the entries by position alone, so inserting one
     shifts the meaning of all that follow. */
  kcg_int bit[33];
  kcg_bool received;
} outC_opRcvYIO_PGNs;
J1939_RECEIVER_API(YIO, pYIO_out, UnpackYIO, setYIO_Rcvd)

typedef struct {
  kcg_int priority, source_address;
  kcg_int fuel_delivery_pressure, crankcase_blowby_pressure, oil_level, oil_pressure, crankcase_pressure;
  kcg_int coolant_pressure, coolant_level;
  kcg_bool received;
} outC_opRcvEFLP_PGNs;
J1939_RECEIVER_API(EFLP, pEFLP_out, UnpackEFLP, setEFLP_Rcvd)

typedef struct {
  kcg_int priority, source_address;
  kcg_int trap_inlet_pressure, boost_pressure, intake_manifold_temperature, air_inlet_pressure;
  kcg_int air_filter_pressure, exhaust_gas_temperature, coolant_filter_pressure;
  kcg_bool received;
} outC_opRcvEIEC_PGNs;
/* Link, unpacker and setter names are separate macro arguments because they need not follow the
   type name. This unpacker, UnpackINLET_EXT_COND, is easily confused with UnpackINLET_EXHAUST,
   which belongs to the next context. */
J1939_RECEIVER_API(EIEC, pEIEC_out, UnpackINLET_EXT_COND, setEIEC_Rcvd)

typedef struct {
  kcg_int priority, source_address;
  /* Field names count frame bytes from 0, so these are the last two of an eight-byte frame. */
  kcg_int bytes_6_7;
  kcg_bool received;
} outC_opRcvInlet_Exhaust_PGNs;
J1939_RECEIVER_API(Inlet_Exhaust, pINLET_EXHAUST_out, UnpackINLET_EXHAUST, setINLET_EXHAUST_Rcvd)

typedef struct {
  kcg_int priority, source_address;
  kcg_int bytes_2_3;
  kcg_bool received;
} outC_opRcvPEC13_PGNs;
J1939_RECEIVER_API(PEC13, pPEC13_out, UnpackPEC13, setPEC13_Rcvd)

typedef struct {
  kcg_int priority, source_address;
  kcg_int byte_3;
  kcg_bool received;
} outC_opRcvTBShutdown_PGNs;
J1939_RECEIVER_API(TBShutdown, pTBShutdown_out, UnpackTBShutdown, setTBShutdown_Rcvd)

typedef struct {
  kcg_int priority, source_address;
  kcg_int byte1_bits_3_4, byte1_bit_6;
  kcg_bool received;
} outC_opRcvYECACK1_PGNs;
J1939_RECEIVER_API(YECACK1, pYECACK_out, UnpackYECACK1, setYECACK1_Rcvd)

typedef struct {
  kcg_int priority, source_address;
  kcg_int byte2_bits_0_1;
  kcg_bool received;
} outC_opRcvTBASpd_PGNs;
J1939_RECEIVER_API(TBASpd, pTBAspd_out, UnpackTBASPD, setTBASPD_Rcvd)

typedef struct {
  kcg_int priority, source_address;
  kcg_int field[18];
  kcg_bool received;
} outC_opRcvDPF_Cntrl_PGNs;
J1939_RECEIVER_API(DPF_Cntrl, pDPF_Cntrl_out, UnpackDPF_CNTRL, setDPF_CNTRL_Rcvd)

typedef struct {
  kcg_int priority, source_address;
  /* Four bytes can reach 4294967295, while half of that, 2147483647, is the largest signed 32-bit
     value. Only the first field is halved, so the two are not on the same scale. */
  kcg_int bytes_4_7_halved, bytes_0_3;
  kcg_bool received;
} outC_opRcvSCRSrvInfo2_PGNs;
J1939_RECEIVER_API(SCRSrvInfo2, pSCRSrvInfo2_out, UnpackSCRSrvInfo2, setSCRSrvInfo2_Rcvd)

typedef struct {
  kcg_int priority, source_address;
  /* Already converted, unlike the raw signals around them: applying J1939's 0.5 litre per bit
     again would halve the amounts. */
  kcg_int trip_fuel, total_fuel_used; /* litres */
  kcg_bool received;
} outC_opRcvFuelConsumption_PGNs;
J1939_RECEIVER_API(FuelConsumption, pFuelCons_out, UnpackFUEL_CONSUMPTION, setFUEL_CONSUMPTION_Rcvd)

typedef struct {
  kcg_int priority, source_address;
  kcg_int fuel_rate, instantaneous_economy, average_economy, throttle_position, throttle_2_position;
  kcg_bool received;
} outC_opRcvFuelECONOMY_PGNs;
J1939_RECEIVER_API(FuelECONOMY, pFuelEcon_out, UnpackFUEL_ECONOMY, setFUEL_ECONOMY_Rcvd)

typedef struct {
  kcg_int priority, source_address;
  kcg_int tank_level, tank_temperature, byte4_bits_5_7, byte5_bits_5_7;
  kcg_bool received;
} outC_opRcvATD_SCR_PGNs;
J1939_RECEIVER_API(ATD_SCR, pATD_SCR_out, UnpackATD_SCR, setATD_SCR_Rcvd)

typedef struct {
  kcg_int priority, source_address;
  /* The raw net battery current carries J1939's offset of -125 A, so 125 means 0 A and a freshly
     reset 0 would read as -125 A. The potentials count 0.05 V per bit: 560 is 28 V. */
  kcg_int net_battery_current, alternator_current, charging_potential, battery_potential, keyswitch_potential;
  kcg_bool received;
} outC_opRcvVEP1_PGNs;
J1939_RECEIVER_API(VEP1, pVEP1_out, UnpackVEP1, setVEP1_Rcvd)

typedef struct {
  kcg_int priority, source_address;
  kcg_int water_in_fuel;
  kcg_bool received;
} outC_opRcvWifInd_PGNs;
J1939_RECEIVER_API(WifInd, pWifInd_out, UnpackWifInd, setWifInd_Rcvd)

typedef struct {
  kcg_int priority, source_address;
  kcg_int bytes_2_3;
  kcg_bool received;
} outC_opRcvTBSCR_State_PGNs;
J1939_RECEIVER_API(TBSCR_State, pTBSCR_State_out, UnpackTBSCR_State, setTBSCR_State_Rcvd)

typedef struct {
  kcg_int priority, source_address;
  kcg_int bytes_0_1, byte2_bits_0_3, byte5_bits_5_7;
  kcg_bool received;
} outC_opRcvTBSCR_DosingSystemInfo_PGNs;
J1939_RECEIVER_API(TBSCR_DosingSystemInfo, pTBSCR_DosingSystemInfo_out, UnpackTBSCR_DosingSystemInfo,
                   setTBSCR_DosingSystemInfo_Rcvd)

typedef struct {
  kcg_int priority, source_address;
  kcg_int byte5_bits_4_7;
  kcg_bool received;
} outC_opRcvEngDPFRegenState_PGNs;
J1939_RECEIVER_API(EngDPFRegenState, pEngDpfRegState_out, UnpackEngDPFRegenState, setEngDPFRegenState_Rcvd)

/* ---- tire, CPC and other frames ---- */

typedef struct {
  kcg_int priority, source_address;
  kcg_int byte_0, bytes_1_2, bytes_3_4;
  kcg_bool received;
} outC_opRcvTireCond2_PGNs;
J1939_RECEIVER_API(TireCond2, pTIRE_COND2_out, UnpackTireCond2, setTireCond2_Rcvd)

typedef struct {
  kcg_int priority, source_address;
  kcg_int byte0_bits_0_1, byte_2, byte_3;
  kcg_bool received;
} outC_opRcvCPCSystemConfig_PGNs;
J1939_RECEIVER_API(CPCSystemConfig, pCPC_SYS_CONFIG_out, UnpackCPCSystemConfig, setCPCSystemConfig_Rcvd)

typedef struct {
  kcg_int priority, source_address;
  kcg_int byte0_bits_0_1, byte_1, byte4_bits_4_6;
  kcg_bool byte4_from_bit3_is_1, byte4_from_bit1_is_1;
  kcg_bool received;
} outC_opRcvCPCSystemStatus_PGNs;
J1939_RECEIVER_API(CPCSystemStatus, pCPC_SYS_STATUS_out, UnpackCPCSystemStatus, setCPCSystemStatus_Rcvd)

typedef struct {
  kcg_int priority, source_address;
  kcg_int byte0_bits_0_1, byte0_bits_2_6, byte_1, byte_2, byte_4, byte_5;
  kcg_bool byte6_from_bit1_is_1, byte6_from_bit2_is_1;
  uint8_t byte6_bits_3_4;
  kcg_bool received;
} outC_opRcvCPCSystemData_PGNs;
J1939_RECEIVER_API(CPCSystemData, pCPC_SYS_DATA_out, UnpackCPCSystemData, setCPCSystemData_Rcvd)

typedef struct {
  kcg_int priority, source_address;
  kcg_int byte0_bits_0_1, byte0_bits_2_6, byte_1, byte_2, byte_4, byte_5, byte_6, byte_7;
  kcg_bool received;
} outC_opRcvCPCGraphical_PGNs;
J1939_RECEIVER_API(CPCGraphical, pCPC_GRAPHICAL_out, UnpackCPCGraphical, setCPCGraphical_Rcvd)

typedef struct {
  kcg_int priority, source_address;
  kcg_int tire_location, tire_pressure, tire_temperature, status[4], air_leakage_rate, byte7_bits_6_7;
  kcg_bool received;
} outC_opRcvTireCond1_PGNs;
/* Reached by no key of the dispatch: 0xFEF4 goes to the multi-instance receiver. */
J1939_RECEIVER_API(TireCond1, pTIRE_COND1_out, UnpackTireCond1, setTireCond1_Rcvd)

typedef struct {
  kcg_int priority, source_address;
  /* Both flags test the same top bits, against 0 and against 2, so a frame sets at most one of
     them. Both are false for any other value, and after a reset. */
  kcg_bool byte0_top_bits_0, byte0_top_bits_2;
  kcg_int bytes_1_2;
  /* There is room for one frame only. If three arrive in one cycle, the last one remains and
     received is merely true, but frame_count has grown by 3. */
  kcg_int data[8];
  kcg_int frame_count; /* every frame adds 1; only the reset clears it */
  kcg_int length;      /* data bytes the last frame carried (0-8); data beyond it is not the frame's */
  kcg_bool received;
} outC_opRcvSA_PGNs;
J1939_RECEIVER_API(SA, pSA_out, UnpackSA, setSA_Rcvd)

typedef struct {
  /* Bytes 0x01 and 0x2C give 300. J1939's usual order, least significant byte first, would give
     11265, so this signal cannot share a decoder with that order. No sender is kept in this
     context. */
  kcg_real value_msb_first; /* byte 0 x 256 + byte 1 */
  kcg_real byte_2;
  kcg_bool received;
} outC_opRcvMachinData_PGNs;
J1939_RECEIVER_API(MachinData, pMachinData_out, UnpackMachinData, setMachinData_Rcvd)

typedef struct {
  /* Zero is also the reset value, so the received flag, not a nonzero command, shows that one
     arrived. */
  uint32_t command;
  kcg_bool received;
} outC_opRcvVXR3ExecCMD_PGNs;
J1939_RECEIVER_API(VXR3ExecCMD, pRcvVXR3ExecCMD_out, UnpackVXR3ExecCMD, setVXR3ExecCMD_Rcvd)

#undef J1939_RECEIVER_API

/* ---- tire condition, several instances ---- */

typedef struct outC_opRcvTireCond1Multi_PGNs {
  kcg_int priority, source_address;
  kcg_int tire_location, tire_pressure, tire_temperature, status[4], air_leakage_rate, byte7_bits_5_6;
  /* Because -1 stands for any line, the field must stay signed. */
  kcg_int line; /* -1 = any line; also the instance's line filter */
  kcg_bool received;
  /* One raw frame fits here, kept apart from the decoded signals together with its priority,
     sender and line. The pending flag marks the slot as occupied. */
  uint8_t stored_data[8];
  kcg_int stored_priority, stored_source_address, stored_line;
  kcg_bool pending;
  /* The list runs through the contexts themselves, so registering needs no allocation. Copying,
     moving or freeing a linked context would leave the chain pointing at its old address. */
  struct outC_opRcvTireCond1Multi_PGNs *next;
} outC_opRcvTireCond1Multi_PGNs;
extern outC_opRcvTireCond1Multi_PGNs *pMainStructTireCond1Multi;
void opRcvTireCond1Multi_PGNs(kcg_bool done, kcg_int line, outC_opRcvTireCond1Multi_PGNs *outC);
void opRcvTireCond1Multi_init_PGNs(outC_opRcvTireCond1Multi_PGNs *outC);
void opRcvTireCond1Multi_reset_PGNs(outC_opRcvTireCond1Multi_PGNs *outC);
/* Takes the line, unlike the other unpackers here, because the identifier does not say which bus a
   frame came from and the instances filter by line. */
void UnpackTireCond1Multi(uint32_t identifier, const can_message_t *frame, kcg_int line);
void setTireCondMulti_Rcvd(kcg_bool flag);

/* ---- inertial sensors, several instances ---- */

typedef struct inert_sens_node_t {
  /* Real addresses are 0 to 255, so -1 can match no frame, whereas 0 would be a valid sender. */
  kcg_int source_address; /* -1 after reset */
  kcg_int priority;
  /* The two frame kinds have separate buffers and pending marks, so one arriving does not
     overwrite the other. */
  uint8_t ssi2[8];
  kcg_int ssi2_pending;
  uint8_t accs[8];
  kcg_int accs_pending;
  struct inert_sens_node_t *next;
} inert_sens_node_t;

typedef struct {
  kcg_int priority, source_address; /* source address -1 after reset: not bound yet */
  kcg_real pitch_angle;
  kcg_int pitch_merit;
  kcg_real roll_angle;
  kcg_int roll_merit;
  kcg_real pitch_rate;
  kcg_int pitch_rate_merit;
  /* Covers the angles and rates above, while acceleration_received covers the accelerations below.
     The groups arrive in different frames, so either flag can be true alone. */
  kcg_bool slope_received;
  kcg_real lateral_acceleration;
  kcg_int lateral_merit;
  kcg_real longitudinal_acceleration;
  kcg_int longitudinal_merit;
  kcg_real vertical_acceleration;
  kcg_int vertical_merit;
  kcg_bool acceleration_received;
  /* The list links this embedded node, not the whole context, yet the context must still stay in
     place while its node is linked. */
  inert_sens_node_t node;
} outC_opRcvInertSens_PGNs;
extern inert_sens_node_t *pglob_inert_sens_data;
/* The wanted address comes with the cycle call and not with the reset, so an instance stays
   unbound at -1 until this has run. */
void opRcvInertSens_PGNs(kcg_bool done, kcg_int wanted_source_address, outC_opRcvInertSens_PGNs *outC);
void opRcvInertSens_init_PGNs(outC_opRcvInertSens_PGNs *outC);
void opRcvInertSens_reset_PGNs(outC_opRcvInertSens_PGNs *outC);
/* Serves both frame kinds of all instances. No argument names the kind, so the identifier has to
   supply it along with the sender. */
void opRcvInertSens_Unpack(uint32_t identifier, const can_message_t *frame);
void opRcvInertSens_set_Rcvd(kcg_bool flag);

/* ---- immobiliser module (nothing to receive) ---- */

typedef struct {
  kcg_int value_1;
  kcg_bool flag_1, flag_2, flag_3;
  kcg_int value_2;
} outC_opHorskIMM_jCANModules;
/* Takes no done flag, and no link or unpacker is declared with it, so the reader has no path into
   this context. */
void opHorskIMM_jCANModules(outC_opHorskIMM_jCANModules *outC);
void opHorskIMM_init_jCANModules(outC_opHorskIMM_jCANModules *outC);
void opHorskIMM_reset_jCANModules(outC_opHorskIMM_jCANModules *outC);

CTL_EXTERN_C_END

#endif
