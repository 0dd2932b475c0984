/* Service access over J1939: a service tool on the engine line reads and changes a fixed set of
 * machine settings with one request frame and one answer frame, both on PGN 0xFFF0. The request
 * names a 16-bit data identifier (DID, 50000 to 50031) and is a read (byte 0 bits 7-6 = 00) or a
 * write (10); 01 and 11 are neither and get no answer.
 *
 * opSARcvMsg_privSA takes the request from the receiver every cycle; the root calls opPoke_privSA
 * only in a cycle with a new write request and opPeek_privSA only in one with a new read request,
 * so each request is answered exactly once (two frames in one cycle: the last one). Answers go
 * out on CDCanLineEcu with priority 7 from address 0x21.
 *
 * Writes are taken only from the senders of a provisioned allow-list (by default 0xF9 and 0xFA,
 * the service-tool addresses); another sender's write writes nothing and is answered with 0xFF in
 * bytes 3-7. Reads stay open to every node.
 *
 * A request shorter than 8 bytes is taken with what it carries: the bytes it does not carry read
 * 0xFF ("not available"), and a write field that lies wholly or partly beyond the frame is refused
 * like one out of its range (0xFF in its answer bytes, nothing written), also where 0xFF would be
 * a value the field accepts. */
#ifndef CTL_SERVICE_ACCESS_PRIVSA_H
#define CTL_SERVICE_ACCESS_PRIVSA_H

#include <stdint.h>

#include "j1939/receivers.h"
#include "j1939/transmit.h"
#include "operators/timers.h"
#include "platform/qtx_messages.h"

CTL_EXTERN_C_BEGIN

#define SA_DID_FIRST 50000
#define SA_ANSWER_PRIORITY 7
#define SA_ANSWER_SOURCE 0x21
#define SA_ANSWER_WRITE 0xC0
#define SA_ANSWER_READ 0x40
/* Machine message while the stored machine type is in none of the machine-class tables. */
#define SA_MSG_UNKNOWN_MACHINE_TYPE 0x205A

/* ---- byte conversions ---- */

kcg_int op2ByteToInt_privSA(kcg_int low, kcg_int high);
/* b0 + (b1 << 8) + (b2 << 16); b3 is not used. */
kcg_int op4ByteToInt_privSA(kcg_int b0, kcg_int b1, kcg_int b2, kcg_int b3);
/* The value clamped to 0..0x0FFFFFFF, least significant byte first. */
void opIntTo4Byte_privSA(kcg_int value, kcg_int *b0, kcg_int *b1, kcg_int *b2, kcg_int *b3);
/* 255 when error is set or the resolution is 0, else trunc((value - offset) / resolution) in 0..255. */
kcg_int Conv_Err1Byte_jConv(kcg_real value, kcg_bool error, kcg_real resolution, kcg_real offset);
/* Output states of the read answer: 2 on error, else 1 when on, else 0. */
kcg_int opDigOut_privSA(kcg_bool state, kcg_int error);
kcg_int opDigOutReal_privSA(kcg_real value, kcg_int error);
/* Truncated toward zero, then limited to lo..hi (NaN gives lo). */
kcg_int opClampTrunc_privSA(kcg_real value, kcg_int lo, kcg_int hi);

/* ---- the allow-list of writing senders (a provisioned setting) ---- */

#define SA_MAX_WRITE_SENDERS 16
typedef struct {
  uint8_t senders[SA_MAX_WRITE_SENDERS];
  uint8_t count;
} sa_write_senders_t;

const sa_write_senders_t *opSA_DefaultWriteSenders(void);
/* Takes effect at once; null restores the defaults. A count above the capacity is cut. */
void opSA_SetWriteSenders(const sa_write_senders_t *setting);
kcg_bool opSA_WriteAllowed_privSA(kcg_int source_address);

/* ---- the answer ---- */

typedef struct {
  kcg_int bytes[8];
  kcg_int length; /* 0 (the empty answer) or 5 to 8 */
} sa_answer_t;

/* ---- reception ---- */

typedef struct {
  kcg_bool read;
  kcg_bool write;
  kcg_int data[8];
  kcg_int did;
  kcg_bool new_request;
  kcg_bool received;
  kcg_int source_address;
  kcg_int length; /* data bytes the request carried (0-8) */
  /* memories */
  kcg_bool init;
  kcg_int previous_count;
  outC_opRcvSA_PGNs receiver;
} outC_opSARcvMsg_privSA;

void opSARcvMsg_init_privSA(outC_opSARcvMsg_privSA *outC);
void opSARcvMsg_reset_privSA(outC_opSARcvMsg_privSA *outC);
void opSARcvMsg_privSA(kcg_bool trigger, outC_opSARcvMsg_privSA *outC);

/* ---- write commands ---- */

/* New state of a 2-bit option field: 00 off, 01 on, 10 and 11 keep the current state. */
void opPokeSetState_privSA(kcg_int field, kcg_bool current, kcg_bool *state, kcg_bool *changed);

/* The machine-class tables (product identifiers of the machine types). */
#define SA_MACH_CLASS_KG 17
#define SA_MACH_CLASS_GG 25
#define SA_MACH_CLASS_MG 17
extern const kcg_int KTSMCMachClassKG[SA_MACH_CLASS_KG];
extern const kcg_int KTSMCMachClassGG[SA_MACH_CLASS_GG];
extern const kcg_int KTSMCMachClassMG[SA_MACH_CLASS_MG];

/* Message SA_MSG_UNKNOWN_MACHINE_TYPE while the stored type is in none of the three tables;
 * the root calls it every cycle. */
typedef struct {
  kcg_bool unknown;
  outC_msg_put_IntInt_QTX_Lib message;
} outC_opMachClassCheck_privSA;
void opMachClassCheck_init_privSA(outC_opMachClassCheck_privSA *outC);
void opMachClassCheck_reset_privSA(outC_opMachClassCheck_privSA *outC);
void opMachClassCheck_privSA(kcg_int stored_type, outC_opMachClassCheck_privSA *outC);

/* Inputs of a write besides the settings themselves, which it reads from the parameter image. */
typedef struct {
  kcg_int did;
  kcg_int data[8];
  kcg_int frame_length; /* data bytes the request carried: a field it did not carry is refused */
  kcg_int source_address;
  kcg_int stored_operating_time_s;
  kcg_bool force_fb_selected; /* options byte 3 bits 7-6 go to CXJSForceFbProto, else CXDiffLockEnable */
  kcg_bool adjust_enable;
  kcg_bool fan_adjust_blocked;
  kcg_bool fan_adjust_permitted;
} inC_opPoke_privSA;

/* The settings a write compares with and may write, one 200 ms pulse each. */
enum {
  SA_W_SERIAL, SA_W_SPEC_TYPE, SA_W_COUNTRY_US, SA_W_COUNTRY_AT, SA_W_WHEEL_RADIUS,
  SA_W_CAM1, SA_W_AUTO_STOP_ENABLE, SA_W_VLIMIT20, SA_W_RIMPULL, SA_W_CIRC4, SA_W_CIRC3, SA_W_HYMINI,
  SA_W_HAND_INCH, SA_W_FAN_REVERSE, SA_W_AUTO_STOP_TIME, SA_W_FAN_REV_INTERVAL, SA_W_FAN_REV_CURRENT,
  SA_W_RIDE_FORW_ON, SA_W_RIDE_FORW_OFF, SA_W_INCH_OFF, SA_W_BLOCK_930, SA_W_BLOCK_1300, SA_W_BLOCK_1600,
  SA_W_BLOCK_1900, SA_W_BLOCK_2200, SA_W_MOT2_IMIN, SA_W_MOT2_IMAX, SA_W_RIDE_BACKW_ON, SA_W_RIDE_BACKW_OFF,
  SA_W_FAN_CURR_MIN, SA_W_PULSED
};

typedef struct {
  sa_answer_t answer;
  kcg_int operating_time_s; /* 50028; 0 at other commands */
  kcg_bool adjust_request[4];
  kcg_int pump_block_curve;
  kcg_real hydraulic_motor_value;
  kcg_int fan_command[2]; /* -1, 0 or 1 */
  kcg_bool serial_error;
  kcg_bool refused_sender; /* the write came from a sender outside the allow-list */
  kcg_bool sent;
  kcg_bool send_error;
  /* memories */
  outC_Impuls pulse[SA_W_PULSED];
  outC_opSendSA_PGNs send;
} outC_opPoke_privSA;

void opPoke_init_privSA(outC_opPoke_privSA *outC);
void opPoke_reset_privSA(outC_opPoke_privSA *outC);
void opPoke_privSA(const inC_opPoke_privSA *inC, outC_opPoke_privSA *outC);

/* ---- read commands ---- */

#define SA_DIGITAL_INPUTS 22
#define SA_ANALOG_INPUTS 11
#define SA_OUTPUT_STATES 13
#define SA_PROPORTIONAL 7

typedef struct {
  kcg_int did;
  kcg_int boot_identification;
  kcg_int boot_index;
  kcg_real supply_voltage;
  kcg_bool digital_input[SA_DIGITAL_INPUTS]; /* DE01 .. DE22 */
  kcg_real analog[SA_ANALOG_INPUTS];         /* 50005: 0-4; 50006: 5-10 */
  kcg_int output_state[SA_OUTPUT_STATES];    /* from opDigOut_privSA / opDigOutReal_privSA */
  kcg_real proportional[SA_PROPORTIONAL];    /* 50010: 0, 1; 50011: 2, 3; 50012: 4, 5; 50013: 6 */
  kcg_bool proportional_error[SA_PROPORTIONAL]; /* the first has none */
  kcg_bool adjust_status[4];
  kcg_real pedal_position;
  kcg_int operating_hours;
} inC_opPeek_privSA;

typedef struct {
  sa_answer_t answer;
  kcg_bool sent;
  kcg_bool send_error;
  outC_opSendSA_PGNs send;
} outC_opPeek_privSA;

void opPeek_init_privSA(outC_opPeek_privSA *outC);
void opPeek_reset_privSA(outC_opPeek_privSA *outC);
void opPeek_privSA(const inC_opPeek_privSA *inC, outC_opPeek_privSA *outC);

/* Fills the answer of a read without sending it. */
void opPeekAnswer_privSA(const inC_opPeek_privSA *inC, sa_answer_t *answer);

/* Sends an answer on CDCanLineEcu (priority 7, address 0x21). */
void opSASend_privSA(const sa_answer_t *answer, outC_opSendSA_PGNs *send, kcg_bool *sent, kcg_bool *error);

CTL_EXTERN_C_END

#endif
