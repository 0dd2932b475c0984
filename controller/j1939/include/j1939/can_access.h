/* The J1939 library's lowest layer: registration, one receive and one send
 * function over the run-time's CAN slots, the identifier builder, the ring
 * that sets the transmission control unit's diagnostic answers aside for the
 * UDS stack, the library's machine-message function, and the CRC-8 and
 * rolling sequence counter of the transmission frames. */
#ifndef CTL_J1939_CAN_ACCESS_H
#define CTL_J1939_CAN_ACCESS_H

#include "ctl_rt/runtime_interface.h"
#include "operators/kcg_types.h"

CTL_EXTERN_C_BEGIN

/* Diagnostic answers of the transmission control unit to the two testers. */
#define J1939_DIAG_ANSWER_ID_F2 0x18DAF203u
#define J1939_DIAG_ANSWER_ID_F1 0x18DAF103u
#define J1939_DIAG_RING_SLOTS 255
#define J1939_DIAG_RING_FULL 0x42000092u
#define J1939_SEQ_REJECTED 0x7000AFFEu
/* Frames one receive call looks at before it gives up. */
#define J1939_RECEIVE_LIMIT 300
/* Flags word of every frame this layer sends. */
#define J1939_SEND_FLAGS 17u

typedef struct {
  uint32_t identifier;
  can_message_t frame;
} raroda_diag_slot_t;

typedef struct {
  raroda_diag_slot_t slot[J1939_DIAG_RING_SLOTS];
  uint16_t read_index;
  uint16_t write_index;
} raroda_diag_ring_buf_t;

/* The ring in use; none until the UDS diagnostic record lends its own. */
extern raroda_diag_ring_buf_t *praroda_diag_ring_buf;
/* True from load until the first mode-0 receive. */
extern kcg_bool raroda_direct_poll;

extern char j1939_lib_name[17];
extern char j1939_lib_version[17];
extern char j1939_lib_environment_version[17];
extern char j1939_lib_date_of_creation[17];
extern char j1939_lib_time_of_creation[17];

void j1939_lib_init(void);
void udslib_init(void);

/* Mode 0: the cyclic reader; mode 1: the UDS stack. *status nonzero = one
 * frame delivered; data bytes beyond its length read 0xFF. Returns 0. */
kcg_int raroda_can_receive(uint8_t mode, uint8_t line, kcg_int *status, uint32_t *identifier, uint8_t *length,
                           uint8_t data[8]);
/* Returns the run-time's send status, 0 = sent; format is not used. */
kcg_int raroda_can_send(uint8_t line, uint32_t identifier, kcg_int format, uint8_t length, const uint8_t data[8]);
kcg_int raroda_msg_put(uint32_t code, uint32_t value_1, uint32_t value_2);

kcg_int raroda_diag_buf_init(raroda_diag_ring_buf_t *ring);
kcg_int raroda_diag_buf_write(raroda_diag_ring_buf_t *ring, uint32_t identifier, const can_message_t *frame);
kcg_int raroda_diag_buf_read(raroda_diag_ring_buf_t *ring, uint32_t *identifier, can_message_t *frame,
                             kcg_int *status);
kcg_int raroda_diag_buf_len(const raroda_diag_ring_buf_t *ring);

uint32_t BuildJ1939Header(kcg_int priority, kcg_int extended_data_page, kcg_int data_page, kcg_int pf, kcg_int ps,
                          kcg_int source_address);

extern const uint8_t __crc8_table[256];
/* SAE J1850 CRC-8: start 0xFF, final XOR 0xFF; 0x00 for a length of 0 or less. */
uint8_t CalcCRC8(const uint8_t *data, kcg_int length);
uint8_t CalcNextSeqNr(uint8_t current, uint8_t modulus);
uint32_t CheckSeqNr(uint8_t received, uint8_t *last, uint8_t *repeats, uint8_t modulus);

/* Fields of an identifier. */
static inline kcg_int J1939Priority(uint32_t id) { return (kcg_int)((id >> 26) & 7u); }
static inline kcg_int J1939SourceAddress(uint32_t id) { return (kcg_int)(id & 0xFFu); }
static inline uint16_t J1939Key(uint32_t id) { return (uint16_t)((id >> 8) & 0xFFFFu); }

CTL_EXTERN_C_END

#endif
