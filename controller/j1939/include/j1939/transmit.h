/* Single-frame transmit operators: the generic sender, engine and vehicle
 * frames, display frames and the service-access answer.
 *
 * Inputs: enable, line, priority, source address, then the signal inputs, then
 * either a context (sent, error) or two output references (sent, error). Each
 * call clears sent and error first; with enable it builds one frame (length 8
 * unless said otherwise) and sends it: sent := status 0, error := any other.
 * Multi-bit fields are masked to their width, byte inputs take their low 8
 * bits, 16-bit inputs go least significant byte first. */
#ifndef CTL_J1939_TRANSMIT_H
#define CTL_J1939_TRANSMIT_H

#include "j1939/can_access.h"

/* Declares, with C linkage, one send function per frame kind, beside two senders that take the
   identifier parts and all eight data bytes as arguments. Every send function is handed its line,
   priority and source address, so the caller decides where a frame goes and in whose name. What
   survives a call is just the pair sent and error, kept in the caller's context or in two
   variables the caller passes. No signal value is remembered in a context, so every call needs the
   complete set of inputs again. */
CTL_EXTERN_C_BEGIN

typedef struct {
  /* Three outcomes can be read from the pair: sent alone means status 0, error alone means another
     status, and both false means the last call had enable false. Since each call clears them
     first, the flags have to be read before the next call with the same context. */
  kcg_bool sent;
  kcg_bool error;
} outC_J1939Send;

/* Gives a frame its own context name and its reset and init prototypes; the send prototype is
   written by hand after each use because the inputs differ. All these context names are aliases of
   one struct, so the compiler accepts the context of one frame where another is expected. The
   macro must stand before the prototype that uses the name, and it brings its own final semicolon. */
#define J1939_SEND_CONTEXT(Name)                                      \
  typedef outC_J1939Send outC_opSend##Name##_PGNs;                    \
  void opSend##Name##_reset_PGNs(outC_opSend##Name##_PGNs *outC);      \
  void opSend##Name##_init_PGNs(outC_opSend##Name##_PGNs *outC);

/* The four leading parameters, without a comma at the end: each use has to add one before its
   first signal. Definitions that use the macro get the names enable, line, priority and
   source_address. */
#define J1939_SEND_HEAD kcg_bool enable, kcg_int line, kcg_int priority, kcg_int source_address
/* Thirty-six flags told apart by position alone. One omitted argument is a compile error, but two
   swapped ones are not, so a call has to be checked against the order s1 to s36. The names are
   fixed, so the macro can appear just once in a parameter list and no other parameter there may be
   called s1 to s36. */
#define J1939_BOOL_INPUTS_36 \
  kcg_bool s1, kcg_bool s2, kcg_bool s3, kcg_bool s4, kcg_bool s5, kcg_bool s6, kcg_bool s7, kcg_bool s8, kcg_bool s9, \
  kcg_bool s10, kcg_bool s11, kcg_bool s12, kcg_bool s13, kcg_bool s14, kcg_bool s15, kcg_bool s16, kcg_bool s17, kcg_bool s18, \
  kcg_bool s19, kcg_bool s20, kcg_bool s21, kcg_bool s22, kcg_bool s23, kcg_bool s24, kcg_bool s25, kcg_bool s26, kcg_bool s27, \
  kcg_bool s28, kcg_bool s29, kcg_bool s30, kcg_bool s31, kcg_bool s32, kcg_bool s33, kcg_bool s34, kcg_bool s35, kcg_bool s36
/* The same pattern with thirty flags. It shares the names s1 to s30 with the longer list, so the
   two cannot be combined in one prototype. */
#define J1939_BOOL_INPUTS_30 \
  kcg_bool s1, kcg_bool s2, kcg_bool s3, kcg_bool s4, kcg_bool s5, kcg_bool s6, kcg_bool s7, kcg_bool s8, kcg_bool s9, kcg_bool s10, \
  kcg_bool s11, kcg_bool s12, kcg_bool s13, kcg_bool s14, kcg_bool s15, kcg_bool s16, kcg_bool s17, kcg_bool s18, kcg_bool s19, kcg_bool s20, \
  kcg_bool s21, kcg_bool s22, kcg_bool s23, kcg_bool s24, kcg_bool s25, kcg_bool s26, kcg_bool s27, kcg_bool s28, kcg_bool s29, kcg_bool s30

/* Takes PF and PS as separate arguments, where opSendMessageFct takes them joined: pf 0xFF with ps
   0x42 here is key 0xFF42 there. The two also differ when enable is false: this one still clears
   sent and error, so a result from an earlier call does not linger. Each of b0 to b7 contributes
   its low 8 bits, so 0x1FF goes out as 0xFF. */
void opSendMessage(kcg_bool enable, kcg_int line, kcg_int priority, kcg_int pf, kcg_int ps, kcg_int source_address,
                   kcg_int b0, kcg_int b1, kcg_int b2, kcg_int b3, kcg_int b4, kcg_int b5, kcg_int b6, kcg_int b7,
                   kcg_bool *sent, kcg_bool *error);
/* PF = key bits 8-15, PS = key bits 0-7; a disabled call leaves sent and error. */
void opSendMessageFct(kcg_bool enable, kcg_int line, kcg_int priority, kcg_int key, kcg_int source_address,
                      kcg_int b0, kcg_int b1, kcg_int b2, kcg_int b3, kcg_int b4, kcg_int b5, kcg_int b6, kcg_int b7,
                      kcg_bool *sent, kcg_bool *error);

/* ---- engine and vehicle ---- */

J1939_SEND_CONTEXT(TSC1)
void opSendTSC1_PGNs(J1939_SEND_HEAD, kcg_int override_mode, kcg_int speed_conditions, kcg_int override_priority,
                     kcg_int requested_speed, kcg_int requested_torque, outC_opSendTSC1_PGNs *outC);
/* Reports through two references instead of a context, so there is no reset or init for this
   frame. The variables belong to the caller, who has to give them a start value if they are read
   before the first call. */
void opSendEEC1_PGNs(J1939_SEND_HEAD, kcg_int s1, kcg_int s2, kcg_int s3, kcg_int s4, kcg_int s5, kcg_int s6,
                     kcg_int s7, kcg_int s8, kcg_bool *sent, kcg_bool *error);
void opSendEEC2_PGNs(J1939_SEND_HEAD, kcg_int s1, kcg_int s2, kcg_bool *sent, kcg_bool *error);
/* Nine signals share eight bytes, so at least one byte holds more than one field. An input too
   wide for its field is masked, not rejected: in a field of 4 bits, 0x12 would be sent as 2. */
void opSendEEC3_PGNs(J1939_SEND_HEAD, kcg_int s1, kcg_int s2, kcg_int s3, kcg_int s4, kcg_int s5, kcg_int s6,
                     kcg_int s7, kcg_int s8, kcg_int s9, kcg_bool *sent, kcg_bool *error);
J1939_SEND_CONTEXT(YECR1)
void opSendYECR1_PGNs(J1939_SEND_HEAD, kcg_int s1, kcg_int s2, kcg_int s3, kcg_int s4, outC_opSendYECR1_PGNs *outC);
J1939_SEND_CONTEXT(EngStartCntrl)
void opSendEngStartCntrl_PGNs(J1939_SEND_HEAD, kcg_int s1, outC_opSendEngStartCntrl_PGNs *outC);
J1939_SEND_CONTEXT(JCCVC)
void opSendJCCVC_PGNs(J1939_SEND_HEAD, kcg_int s1, outC_opSendJCCVC_PGNs *outC);
J1939_SEND_CONTEXT(ECM1)
void opSendECM1_PGNs(J1939_SEND_HEAD, kcg_int s1, kcg_int s2, outC_opSendECM1_PGNs *outC);
/* The single signal is a flag, and it is separate from enable: request false with enable true
   still sends a frame, while enable false sends none. */
void opSendY_DPFIF_PGNs(J1939_SEND_HEAD, kcg_bool request, kcg_bool *sent, kcg_bool *error);
void opSendY_RSS_PGNs(J1939_SEND_HEAD, kcg_bool request, kcg_bool *sent, kcg_bool *error);
/* Twenty-two inputs of the same type, so the compiler cannot notice two of them exchanged; keep
   the order of the definition when adding or moving one. */
J1939_SEND_CONTEXT(EBC1)
void opSendEBC1_PGNs(J1939_SEND_HEAD, kcg_int s1, kcg_int s2, kcg_int s3, kcg_int s4, kcg_int s5, kcg_int s6,
                     kcg_int s7, kcg_int s8, kcg_int s9, kcg_int s10, kcg_int s11, kcg_int s12, kcg_int s13,
                     kcg_int s14, kcg_int s15, kcg_int s16, kcg_int s17, kcg_int s18, kcg_int s19, kcg_int s20,
                     kcg_int s21, kcg_int s22, outC_opSendEBC1_PGNs *outC);
void opSendB_PGNs(J1939_SEND_HEAD, kcg_int s1, kcg_int s2, kcg_int s3, kcg_int s4, kcg_int s5, kcg_int s6,
                  kcg_bool *sent, kcg_bool *error);
J1939_SEND_CONTEXT(CCVS)
void opSendCCVS_PGNs(J1939_SEND_HEAD, kcg_int s1, kcg_int s2, kcg_int s3, kcg_int s4, kcg_int s5, kcg_int s6,
                     kcg_int s7, kcg_int s8, kcg_int s9, kcg_int s10, kcg_int s11, kcg_int s12, kcg_int s13,
                     kcg_int s14, kcg_int s15, kcg_int s16, kcg_int s17, kcg_int s18, kcg_int s19, kcg_int s20,
                     outC_opSendCCVS_PGNs *outC);

/* ---- displays and service access (PF 0xFF) ---- */

J1939_SEND_CONTEXT(DSOF1)
void opSendDSOF1_PGNs(J1939_SEND_HEAD, kcg_int s1, kcg_int s2, kcg_int s3, kcg_int s4, kcg_int s5,
                      outC_opSendDSOF1_PGNs *outC);
J1939_SEND_CONTEXT(DSOF2)
void opSendDSOF2_PGNs(J1939_SEND_HEAD, kcg_int s1, kcg_int s2, kcg_int s3, kcg_int s4, outC_opSendDSOF2_PGNs *outC);
J1939_SEND_CONTEXT(DSOF3)
void opSendDSOF3_PGNs(J1939_SEND_HEAD, kcg_int s1, kcg_int s2, kcg_int s3, kcg_int s4, kcg_int s5, kcg_int s6,
                      kcg_int s7, kcg_int s8, kcg_int s9, kcg_int s10, kcg_int s11, kcg_int s12, kcg_int s13,
                      kcg_int s14, kcg_int s15, outC_opSendDSOF3_PGNs *outC);
J1939_SEND_CONTEXT(DSOF4)
void opSendDSOF4_PGNs(J1939_SEND_HEAD, kcg_int s1, kcg_int s2, kcg_int s3, kcg_int s4, outC_opSendDSOF4_PGNs *outC);
J1939_SEND_CONTEXT(DSOF5)
void opSendDSOF5_PGNs(J1939_SEND_HEAD, kcg_int s1, kcg_int s2, kcg_int s3, kcg_int s4, kcg_int s5, kcg_int s6,
                      kcg_int s7, kcg_int s8, outC_opSendDSOF5_PGNs *outC);
J1939_SEND_CONTEXT(DSOF6)
void opSendDSOF6_PGNs(J1939_SEND_HEAD, kcg_int s1, kcg_int s2, kcg_int s3, kcg_int s4, kcg_int s5,
                      outC_opSendDSOF6_PGNs *outC);
J1939_SEND_CONTEXT(DSOF7)
void opSendDSOF7_PGNs(J1939_SEND_HEAD, kcg_int s1, kcg_int s2, kcg_int s3, outC_opSendDSOF7_PGNs *outC);
J1939_SEND_CONTEXT(RoadSymbol)
/* s36 is written as a whole byte. */
void opSendRoadSymbol_PGNs(J1939_SEND_HEAD, J1939_BOOL_INPUTS_36, outC_opSendRoadSymbol_PGNs *outC);
/* Nine digits of seven segments take 63 bits, which leaves one of the 64 bits of the frame over.
   The digits d1 to d9 match in number the positions 1 to 9 that SetSegment accepts. */
J1939_SEND_CONTEXT(RoadSegment)
void opSendRoadSegment_PGNs(J1939_SEND_HEAD, kcg_bool flag, kcg_int d1, kcg_int d2, kcg_int d3, kcg_int d4,
                            kcg_int d5, kcg_int d6, kcg_int d7, kcg_int d8, kcg_int d9,
                            outC_opSendRoadSegment_PGNs *outC);
/* Places one seven-segment digit at position 1 to 9 of the 8-byte frame. */
void SetSegment(uint8_t frame[8], kcg_int position, kcg_int digit);
J1939_SEND_CONTEXT(NAPSymbol)
/* The first input goes to the most significant bit. */
void opSendNAPSymbol_PGNs(J1939_SEND_HEAD, J1939_BOOL_INPUTS_30, outC_opSendNAPSymbol_PGNs *outC);
J1939_SEND_CONTEXT(NAPNotification)
void opSendNAPNotification_PGNs(J1939_SEND_HEAD, kcg_int s1, kcg_int s2, kcg_int s3, kcg_int s4, kcg_int s5,
                                kcg_int s6, kcg_int s7, outC_opSendNAPNotification_PGNs *outC);
/* One signal more than the frame before it. Both contexts are the same struct underneath, so only
   the argument count catches a call to the wrong one of the two. */
J1939_SEND_CONTEXT(NAPNotification2)
void opSendNAPNotification2_PGNs(J1939_SEND_HEAD, kcg_int s1, kcg_int s2, kcg_int s3, kcg_int s4, kcg_int s5,
                                 kcg_int s6, kcg_int s7, kcg_int s8, outC_opSendNAPNotification2_PGNs *outC);
J1939_SEND_CONTEXT(SA)
/* s9 is the frame length, at most 8. */
void opSendSA_PGNs(J1939_SEND_HEAD, kcg_int s1, kcg_int s2, kcg_int s3, kcg_int s4, kcg_int s5, kcg_int s6,
                   kcg_int s7, kcg_int s8, kcg_int s9, outC_opSendSA_PGNs *outC);


CTL_EXTERN_C_END

#endif
