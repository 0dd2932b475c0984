/* Repeated machine messages and the diagnosis of switched outputs.
 *
 * A message either follows its condition every time (repeat) or comes only
 * once until the next reset. On top of that: the feedback check of a digital
 * output with a feedback input (DA32), its two error messages, the
 * classification of an output module's status bits (OA16) and the eight
 * channel messages of such a module. A message whose code is 0 is never
 * raised and never counts as active. */
#ifndef CTL_OPERATORS_OUTPUT_DIAGNOSTICS_H
#define CTL_OPERATORS_OUTPUT_DIAGNOSTICS_H

#include "operators/kcg_types.h"
#include "operators/timers.h"
#include "platform/qtx_messages.h"

CTL_EXTERN_C_BEGIN

typedef struct {
  kcg_bool out;
  kcg_bool init;
  kcg_bool armed;
  outC_FallingEdge_digital state_edge;
} outC_MsgPutRepeatLogic_ValidatedFunctionsPriv;
void MsgPutRepeatLogic_init_ValidatedFunctionsPriv(outC_MsgPutRepeatLogic_ValidatedFunctionsPriv *outC);
/* Re-arms a once-only message. */
void MsgPutRepeatLogic_reset_ValidatedFunctionsPriv(outC_MsgPutRepeatLogic_ValidatedFunctionsPriv *outC);
void MsgPutRepeatLogic_ValidatedFunctionsPriv(kcg_int code, kcg_bool state, kcg_bool repeat,
                                              outC_MsgPutRepeatLogic_ValidatedFunctionsPriv *outC);

typedef struct {
  outC_msg_put_QTX_Lib message;
  outC_MsgPutRepeatLogic_ValidatedFunctionsPriv logic;
} outC_MsgPutRepeat_ValidatedFunctions;
void MsgPutRepeat_init_ValidatedFunctions(outC_MsgPutRepeat_ValidatedFunctions *outC);
void MsgPutRepeat_reset_ValidatedFunctions(outC_MsgPutRepeat_ValidatedFunctions *outC);
void MsgPutRepeat_ValidatedFunctions(kcg_bool state, kcg_int code, msg_group_t_QTX_Lib group,
                                     msg_subgroup_t_QTX_Lib subgroup, msg_priority_t_QTX_Lib priority,
                                     kcg_real value_1, kcg_real value_2, kcg_bool repeat,
                                     outC_MsgPutRepeat_ValidatedFunctions *outC);

typedef struct {
  outC_msg_put_IntInt_QTX_Lib message;
  outC_MsgPutRepeatLogic_ValidatedFunctionsPriv logic;
} outC_MsgPutRepeat_IntInt_ValidatedFunctions;
void MsgPutRepeat_IntInt_init_ValidatedFunctions(outC_MsgPutRepeat_IntInt_ValidatedFunctions *outC);
void MsgPutRepeat_IntInt_reset_ValidatedFunctions(outC_MsgPutRepeat_IntInt_ValidatedFunctions *outC);
void MsgPutRepeat_IntInt_ValidatedFunctions(kcg_bool state, kcg_int code, msg_group_t_QTX_Lib group,
                                            msg_subgroup_t_QTX_Lib subgroup, msg_priority_t_QTX_Lib priority,
                                            kcg_int value_1, kcg_int value_2, kcg_bool repeat,
                                            outC_MsgPutRepeat_IntInt_ValidatedFunctions *outC);

typedef struct {
  kcg_bool active; /* state and code != 0, whatever the repeat policy */
  outC_msg_put_IntInt_QTX_Lib message;
  outC_MsgPutRepeatLogic_ValidatedFunctionsPriv logic;
} outC_MsgPutRepeat_IntInt_Stat_ValidatedFunctions;
void MsgPutRepeat_IntInt_Stat_init_ValidatedFunctions(outC_MsgPutRepeat_IntInt_Stat_ValidatedFunctions *outC);
void MsgPutRepeat_IntInt_Stat_reset_ValidatedFunctions(outC_MsgPutRepeat_IntInt_Stat_ValidatedFunctions *outC);
void MsgPutRepeat_IntInt_Stat_ValidatedFunctions(kcg_bool state, kcg_int code, msg_group_t_QTX_Lib group,
                                                 msg_subgroup_t_QTX_Lib subgroup, msg_priority_t_QTX_Lib priority,
                                                 kcg_int value_1, kcg_int value_2, kcg_bool repeat,
                                                 outC_MsgPutRepeat_IntInt_Stat_ValidatedFunctions *outC);

typedef struct {
  kcg_bool feedback_missing;
  kcg_bool unexpected_feedback;
  outC_TON_ValidatedFunctions unexpected_timer;
  outC_TON_ValidatedFunctions missing_timer;
} outC_DA32Feedback_ValidatedFunctions;
void DA32Feedback_init_ValidatedFunctions(outC_DA32Feedback_ValidatedFunctions *outC);
void DA32Feedback_reset_ValidatedFunctions(outC_DA32Feedback_ValidatedFunctions *outC);
void DA32Feedback_ValidatedFunctions(kcg_bool feedback, kcg_bool command, kcg_int missing_delay,
                                     kcg_int unexpected_delay, outC_DA32Feedback_ValidatedFunctions *outC);

typedef struct {
  kcg_bool pass_through;
  kcg_bool any_active;
  outC_MsgPutRepeat_IntInt_Stat_ValidatedFunctions message_b;
  outC_MsgPutRepeat_IntInt_Stat_ValidatedFunctions message_a;
} outC_DA32ErrorHandler_ValidatedFunctions;
void DA32ErrorHandler_init_ValidatedFunctions(outC_DA32ErrorHandler_ValidatedFunctions *outC);
void DA32ErrorHandler_reset_ValidatedFunctions(outC_DA32ErrorHandler_ValidatedFunctions *outC);
/* Both messages carry the pair of errors as 2 (A), 1 (B) or 3 (both). */
void DA32ErrorHandler_ValidatedFunctions(kcg_bool pass, kcg_bool error_a, kcg_bool error_b, kcg_int code_a,
                                         kcg_int code_b, kcg_bool repeat,
                                         outC_DA32ErrorHandler_ValidatedFunctions *outC);

/* Status-bit classifiers of an output module channel; every output is false
 * unless on. s1 ... s5 are the status bits in the module's order. */
void OA16FeedbackDigOn_ValidatedFunctionsPriv(kcg_bool s1, kcg_bool s2, kcg_bool s3, kcg_bool s4, kcg_bool s5,
                                              kcg_bool on, kcg_bool *o1, kcg_bool *o2, kcg_bool *o3, kcg_bool *o4,
                                              kcg_bool *o5, kcg_bool *o6, kcg_bool *o7, kcg_bool *o8);
void OA16FeedbackOff_ValidatedFunctionsPriv(kcg_bool s1, kcg_bool s2, kcg_bool s3, kcg_bool s4, kcg_bool s5,
                                            kcg_bool on, kcg_bool *o1, kcg_bool *o2, kcg_bool *o3, kcg_bool *o4,
                                            kcg_bool *o5, kcg_bool *o6, kcg_bool *o7, kcg_bool *o8);
void OA16FeedbackPWMOn_ValidatedFunctionsPriv(kcg_bool s1, kcg_bool s2, kcg_bool s3, kcg_bool s4, kcg_bool on,
                                              kcg_bool *o1, kcg_bool *o2, kcg_bool *o3, kcg_bool *o4,
                                              kcg_bool *o5, kcg_bool *o6, kcg_bool *o7, kcg_bool *o8);

typedef struct {
  outC_MsgPutRepeat_IntInt_Stat_ValidatedFunctions message;
  outC_TON_ValidatedFunctions timer;
} OA16Channel_ValidatedFunctions;

typedef struct {
  kcg_bool any_active;
  kcg_int error_number;
  OA16Channel_ValidatedFunctions channels[8]; /* channel 1 first */
} outC_OA16ErrorHandler_ValidatedFunctions;
void OA16ErrorHandler_init_ValidatedFunctions(outC_OA16ErrorHandler_ValidatedFunctions *outC);
void OA16ErrorHandler_reset_ValidatedFunctions(outC_OA16ErrorHandler_ValidatedFunctions *outC);
/* Error numbers of channels 1 to 8: 103, 102, 104, 107, 108, 105, 106, 109.
 * error_number is that of the highest active channel, 0 when none is. */
void OA16ErrorHandler_ValidatedFunctions(
    kcg_bool condition_1, kcg_int code_1, kcg_int delay_1, kcg_bool condition_2, kcg_int code_2, kcg_int delay_2,
    kcg_bool condition_3, kcg_int code_3, kcg_int delay_3, kcg_bool condition_4, kcg_int code_4, kcg_int delay_4,
    kcg_bool condition_5, kcg_int code_5, kcg_int delay_5, kcg_bool condition_6, kcg_int code_6, kcg_int delay_6,
    kcg_bool condition_7, kcg_int code_7, kcg_int delay_7, kcg_bool condition_8, kcg_int code_8, kcg_int delay_8,
    kcg_bool repeat, kcg_int value_1, outC_OA16ErrorHandler_ValidatedFunctions *outC);

CTL_EXTERN_C_END

#endif
