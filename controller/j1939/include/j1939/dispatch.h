/* Receive dispatch, transport protocol and PGN requests of the J1939 library.
 *
 * Once per main cycle opReadBuffer takes up to its maximum of frames from a
 * line, clears the received flag of every receiver first and hands each frame
 * to the unpacker of its parameter group, chosen by one look-up on the 16-bit
 * key PF.PS. Unpackers write into the context of the receive operator whose
 * reset ran last (its link); a receiver never reset receives nothing. */
#ifndef CTL_J1939_DISPATCH_H
#define CTL_J1939_DISPATCH_H

#include "j1939/can_access.h"

CTL_EXTERN_C_BEGIN

/* ---- transport protocol ---- */

#define J1939_OWN_ADDRESS 0x21
#define J1939_TP_ANNOUNCE_REJECTED 0x210000F0u
#define J1939_TP_DATA_REJECTED 0x210000F1u
/* Largest transfer: 255 packets of seven bytes. */
#define J1939_TP_MIN_SIZE 9
#define J1939_TP_MAX_SIZE 1785
/* Send_TPCM_BAM__ of no data, of 0 bytes or of more than the announce can count: nothing sent. */
#define J1939_TP_SIZE_REFUSED ((kcg_int)0x210000F2)
#define J1939_PGN_DM1 0xFECAu
#define J1939_PGN_SOFT 0xFEDAu

typedef struct {
  uint8_t priority;
  uint8_t source_address;
  uint8_t destination;
  uint32_t pgn;
  int32_t total_size;
  uint8_t total_packets;
  uint8_t max_packets;
  int32_t offset;
  int32_t end;
  uint8_t last_sequence;
  int32_t last_packet;
  int32_t active;
} __multipacket_t;

void InitMultiPacket(__multipacket_t *record);
uint32_t Unpack_TPCM(__multipacket_t *record, uint32_t identifier, const can_message_t *frame);
uint32_t Unpack_TPDT(__multipacket_t *record, uint8_t source_address, const can_message_t *frame);
void SelectReceiverMP(__multipacket_t *record, uint8_t line, uint32_t identifier, const can_message_t *frame);

kcg_int Send_TPCM_BAM(const __multipacket_t *descriptor, uint8_t line);
kcg_int Send_TPDT_BAM(const __multipacket_t *descriptor, uint8_t line, const uint8_t bytes[7]);
void Send_TPCM_CTS(const __multipacket_t *record, uint8_t line);
void Send_TPCM_ACK(const __multipacket_t *record, uint8_t line);
void Send_TPCM_RTS(const __multipacket_t *descriptor, uint8_t line);
/* A whole broadcast in one call: 0 when every frame went out, else the first failed send's status
 * (the broadcast stops there) or J1939_TP_SIZE_REFUSED. */
kcg_int Send_TPCM_BAM__(uint8_t line, uint8_t priority, uint8_t source_address, int32_t size, uint32_t pgn,
                        const uint8_t *data);

/* Packet unpackers of the carried messages (message bytes offset to end - 1
 * are frame bytes 1, 2, ...). */
void UnpackDM1_mp_data(uint32_t identifier, const can_message_t *frame, int32_t offset, int32_t end,
                       int32_t last_packet);
void UnpackSOFT_mp_data(uint32_t identifier, const can_message_t *frame, int32_t offset, int32_t end,
                        int32_t last_packet);

/* ---- PGN requests ---- */

void opSendPGNReq_PGNs(kcg_bool enable, kcg_int line, kcg_int priority, kcg_int source_address,
                       kcg_int destination, kcg_int pgn, kcg_bool *sent, kcg_bool *error);

typedef struct {
  kcg_int priority;
  kcg_int source_address;
  kcg_int destination;
  kcg_int pgn;
  kcg_bool received;
} outC_opRcvPGNReq_PGNs;
extern outC_opRcvPGNReq_PGNs *pPGNReq_out;
void opRcvPGNReq_PGNs(kcg_bool done, outC_opRcvPGNReq_PGNs *outC);
void opRcvPGNReq_init_PGNs(outC_opRcvPGNReq_PGNs *outC);
void opRcvPGNReq_reset_PGNs(outC_opRcvPGNReq_PGNs *outC);
void UnpackPGNReq(uint32_t identifier, const can_message_t *frame);
void setPGNReq_Rcvd(kcg_bool flag);

/* ---- the reader ---- */

typedef struct {
  kcg_bool done;
  kcg_int count; /* frames handled in the last cycle, -1 after a bad line */
  __multipacket_t bam;
  __multipacket_t connection;
} outC_opReadBuffer;

void opReadBuffer(kcg_int line, kcg_int max_frames, outC_opReadBuffer *outC);
void opReadBuffer_init(outC_opReadBuffer *outC);
void opReadBuffer_reset(outC_opReadBuffer *outC);
void ResetRcvdFlags(void);
void SelectReceiver(outC_opReadBuffer *outC, uint8_t line, uint32_t identifier, const can_message_t *frame);

/* ---- generic receivers ---- */

typedef struct outC_opRcvMessage {
  kcg_int priority;
  kcg_int source_address;
  kcg_int data[8];
  kcg_bool received;
  kcg_bool registered;
  struct outC_opRcvMessage *next;
  kcg_int key; /* PF.PS, -1 until registered */
} outC_opRcvMessage;
extern outC_opRcvMessage *__pRcvMessage;
void opRcvMessage(kcg_bool done, kcg_int key, outC_opRcvMessage *outC);
void opRcvMessage_init(outC_opRcvMessage *outC);
void opRcvMessage_reset(outC_opRcvMessage *outC);
void Unpack_AMessage(uint32_t identifier, const can_message_t *frame);
void setAMessage_Rcvd(kcg_bool flag);

/* ---- unpackers of the DM1 (diagnostics.h) and the transmission's frames (transmission.h) ---- */

void UnpackDM1(uint32_t identifier, const can_message_t *frame);
void setDM1_Rcvd(kcg_bool flag);
void UnpackTSC1(uint32_t identifier, const can_message_t *frame);
void UnpackTRF1(uint32_t identifier, const can_message_t *frame);
void UnpackTRF2(uint32_t identifier, const can_message_t *frame);
void UnpackZFCC(uint32_t identifier, const can_message_t *frame);
void UnpackZFHC(uint32_t identifier, const can_message_t *frame);
void UnpackZFETC8(uint32_t identifier, const can_message_t *frame);
void UnpackZFETC1(uint32_t identifier, const can_message_t *frame);
void UnpackZFETC2(uint32_t identifier, const can_message_t *frame);
void UnpackZFETC7(uint32_t identifier, const can_message_t *frame);
void UnpackZFETC9(uint32_t identifier, const can_message_t *frame);
void UnpackZFDEV1(uint32_t identifier, const can_message_t *frame);
void UnpackZFDEV2(uint32_t identifier, const can_message_t *frame);
void UnpackZFCST(uint32_t identifier, const can_message_t *frame);
/* Clears the received flags (and per-cycle frame counters) of the transmission receivers and
 * of the software identification receiver. */
void setTransmission_Rcvd(kcg_bool flag);

CTL_EXTERN_C_END

#endif
