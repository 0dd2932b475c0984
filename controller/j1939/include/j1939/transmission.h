/* Frames of the transmission control unit (address 0x03): the checked
 * receivers whose frames carry a rolling counter and a CRC-8 (or, for the
 * snooped TSC1, the J1939-71 checksum), the plain receivers, the software
 * identification receiver and the two ZF transmit operators.
 *
 * Receivers follow the library's convention (dispatch.h, receivers.h): the
 * reset fills the context and makes it its PGN's destination; the unpackers
 * are UnpackTSC1, UnpackZFETC1 and the others of dispatch.h; the received
 * flags (and the checked receivers' frame counters) are cleared each cycle by
 * setTransmission_Rcvd. */
#ifndef CTL_J1939_TRANSMISSION_H
#define CTL_J1939_TRANSMISSION_H

#include "j1939/diagnostics.h"

CTL_EXTERN_C_BEGIN

/* ---- checked receivers ---- */

/* What follows the signals of a checked receiver. */
typedef struct {
  kcg_bool received;
  kcg_bool sequence_error; /* set only while no good frame came in this cycle */
  kcg_bool crc_error;
  kcg_int frame_count; /* frames of the PGN seen in this cycle */
  kcg_int last_value; /* counter value of the last accepted frame */
  kcg_bool crc_check;
  kcg_bool sequence_check;
  uint8_t last_counter; /* CheckSeqNr's state */
  uint8_t repeats;
} j1939_checked_t;

#define J1939_CHECKED_RECEIVER_API(Name, Link)                                                               \
  extern outC_opRcv##Name##_PGNs *Link;                                                                      \
  void opRcv##Name##_PGNs(kcg_bool done, kcg_bool sequence_check, kcg_bool crc_check,                       \
                          outC_opRcv##Name##_PGNs *outC);                                                    \
  void opRcv##Name##_init_PGNs(outC_opRcv##Name##_PGNs *outC);                                               \
  void opRcv##Name##_reset_PGNs(outC_opRcv##Name##_PGNs *outC);

typedef struct {
  kcg_int priority, source_address;
  kcg_int byte0_bits_0_1, byte0_bits_4_5, bytes_1_2, bytes_5_6;
  j1939_checked_t check;
} outC_opRcvZFETC1_PGNs;
J1939_CHECKED_RECEIVER_API(ZFETC1, pZFETC1_out)

typedef struct {
  kcg_int priority, source_address;
  kcg_int byte_0, byte_3, bytes_1_2;
  j1939_checked_t check;
} outC_opRcvZFETC2_PGNs;
J1939_CHECKED_RECEIVER_API(ZFETC2, pZFETC2_out)

typedef struct {
  kcg_int priority, source_address;
  kcg_int byte2_bits_6_7, byte2_bits_4_5, byte2_bits_2_3, byte2_bits_0_1, byte4_bits_0_1; /* 2 after reset */
  kcg_int byte_3;
  j1939_checked_t check;
} outC_opRcvZFETC7_PGNs;
J1939_CHECKED_RECEIVER_API(ZFETC7, pZFETC7_out)

typedef struct {
  kcg_int priority, source_address;
  kcg_int override_control_mode, requested_speed_conditions, override_priority, requested_speed;
  kcg_int requested_torque, transmission_rate, control_purpose, requested_torque_high_resolution;
  kcg_int unused_1, unused_2; /* no byte fills them */
  j1939_checked_t check;
} outC_opRcvTSC1_PGNs;
J1939_CHECKED_RECEIVER_API(TSC1, pTSC1_out)

/* J1939-71 checksum of a TSC1 frame with the given counter value. */
uint8_t TSC1Checksum(uint32_t identifier, const uint8_t data[8], uint8_t counter);

/* ---- plain receivers ---- */

#define J1939_TRANSMISSION_RECEIVER_API(Name, Link)                                    \
  extern outC_opRcv##Name##_PGNs *Link;                                                \
  void opRcv##Name##_PGNs(kcg_bool done, outC_opRcv##Name##_PGNs *outC);               \
  void opRcv##Name##_init_PGNs(outC_opRcv##Name##_PGNs *outC);                         \
  void opRcv##Name##_reset_PGNs(outC_opRcv##Name##_PGNs *outC);

typedef struct {
  kcg_int priority, source_address;
  kcg_int bytes_0_1_12bit, byte_2, byte5_bits_4_7, byte_6, byte_7; /* -1 after reset */
  kcg_bool received;
} outC_opRcvZFETC8_PGNs;
J1939_TRANSMISSION_RECEIVER_API(ZFETC8, pZFETC8_out)

typedef struct {
  kcg_int priority, source_address;
  kcg_int byte0_bits_0_1, byte2_bits_0_1, byte2_bits_2_3, byte4_bits_6_7; /* -1 after reset */
  kcg_bool received;
} outC_opRcvZFETC9_PGNs;
J1939_TRANSMISSION_RECEIVER_API(ZFETC9, pZFETC9_out)

typedef struct {
  kcg_int priority, source_address;
  kcg_int clutch_pressure, oil_level, filter_differential_pressure, oil_pressure, oil_temperature;
  kcg_int oil_level_high_low, level_countdown_timer, level_measurement_status;
  kcg_bool received;
} outC_opRcvTRF1_PGNs;
J1939_TRANSMISSION_RECEIVER_API(TRF1, pTRF1_out)

typedef struct {
  kcg_int priority, source_address;
  kcg_int byte0_bits_0_1, bytes_4_5;
  kcg_bool received;
} outC_opRcvTRF2_PGNs;
J1939_TRANSMISSION_RECEIVER_API(TRF2, pTRF2_out)

typedef struct {
  kcg_int priority, source_address;
  kcg_real byte_times_3[6]; /* bytes 0 to 5, each x 3.0 */
  kcg_real bytes_6_7;
  kcg_bool received;
} outC_opRcvZFDEV1_PGNs;
J1939_TRANSMISSION_RECEIVER_API(ZFDEV1, pZFDEV1_out)

typedef struct {
  kcg_int priority, source_address;
  kcg_int byte_0, byte_1, byte_2_with_byte3_bit2, bytes_4_5, bytes_6_7, byte3_bits_6_7, byte3_bits_4_5;
  kcg_bool received;
} outC_opRcvZFDEV2_PGNs;
J1939_TRANSMISSION_RECEIVER_API(ZFDEV2, pZFDEV2_out)

typedef struct {
  kcg_int priority, source_address;
  kcg_int byte_0, second, byte_1, byte_2, byte_7, sixth, byte6_bits_0_3;
  kcg_int byte3_bits[4]; /* bits 0-1, 2-3, 4-5, 6-7 */
  kcg_int byte4_bits_0_1;
  kcg_bool byte4_bit[5]; /* bits 2 to 6 */
  kcg_bool received;
  kcg_bool layout; /* true: second from byte 5 bits 0-3, sixth from byte 6 bits 6-7 */
} outC_opRcvZFCC_PGNs;
extern outC_opRcvZFCC_PGNs *pZFCC_out;
void opRcvZFCC_PGNs(kcg_bool done, kcg_bool layout, outC_opRcvZFCC_PGNs *outC);
void opRcvZFCC_init_PGNs(outC_opRcvZFCC_PGNs *outC);
void opRcvZFCC_reset_PGNs(outC_opRcvZFCC_PGNs *outC);

typedef struct {
  kcg_int priority, source_address; /* -1 after reset, like the signals */
  kcg_int byte_0, byte_1, unfilled, byte_7;
  kcg_bool received;
} outC_opRcvZFHC_PGNs;
J1939_TRANSMISSION_RECEIVER_API(ZFHC, pZFHC_out)

typedef struct {
  kcg_int priority, source_address; /* -1 after reset, like the signals */
  kcg_int byte_0, byte_1, byte_3, byte_4;
  kcg_bool received;
} outC_opRcvZFCST_PGNs;
J1939_TRANSMISSION_RECEIVER_API(ZFCST, pZFCST_out)

/* ---- software identification (PGN 0xFEDA, broadcast transfers only) ---- */

typedef struct {
  kcg_int field_count; /* -1 after reset */
  kcg_bool received;
  char third_field[J1939_SOFT_FIELD + 1];
  char first_field[J1939_SOFT_FIELD + 1]; /* "not set" after reset */
} outC_opRcvSOFT_PGNs;
extern outC_opRcvSOFT_PGNs *pSOFTData_out;
/* Copies the two fields into the UDS diagnostic record once that record
 * exists; until then it has nothing to do. */
void opRcvSOFT_PGNs(kcg_bool done, outC_opRcvSOFT_PGNs *outC);
void opRcvSOFT_init_PGNs(outC_opRcvSOFT_PGNs *outC);
void opRcvSOFT_reset_PGNs(outC_opRcvSOFT_PGNs *outC);

/* ---- ZF transmit operators (PF 0xFF) ---- */

typedef struct {
  kcg_bool sent;
  kcg_bool error;
  kcg_int last_crc; /* 0xFF while the CRC is off */
  kcg_int last_counter; /* 15 while the counter is off: the next counted frame carries 0 */
} outC_opSendZFTC1_PGNs;
typedef outC_opSendZFTC1_PGNs outC_opSendZFTC8_PGNs;

void opSendZFTC1_PGNs(kcg_bool enable, kcg_int line, kcg_int priority, kcg_int source_address, kcg_int s1,
                      kcg_int s2, kcg_int s3, kcg_int s4, kcg_int s5, kcg_int s6, kcg_int s7, kcg_bool crc_on,
                      kcg_bool sequence_on, outC_opSendZFTC1_PGNs *outC);
void opSendZFTC1_init_PGNs(outC_opSendZFTC1_PGNs *outC);
void opSendZFTC1_reset_PGNs(outC_opSendZFTC1_PGNs *outC);
void opSendZFTC8_PGNs(kcg_bool enable, kcg_int line, kcg_int priority, kcg_int source_address, kcg_int s1,
                      kcg_int s2, kcg_int s3, kcg_bool crc_on, kcg_bool sequence_on, outC_opSendZFTC8_PGNs *outC);
void opSendZFTC8_init_PGNs(outC_opSendZFTC8_PGNs *outC);
void opSendZFTC8_reset_PGNs(outC_opSendZFTC8_PGNs *outC);

CTL_EXTERN_C_END

#endif
