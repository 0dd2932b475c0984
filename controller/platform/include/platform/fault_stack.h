/* The fault-message stack of the slow task: it watches a message list of the
 * run-time (the line list "LAN3" or the module's own list), pulses on newly
 * arrived messages, steps through the open entries for the display, lets the
 * operator acknowledge the shown entry, shows each code as two 16-bit halves
 * or as SPN/FMI, and every fifth cycle broadcasts the open application codes
 * the error map knows in the controller's own DM1. Also the two timing
 * operators for tasks without a fixed period, which measure real time. */
#ifndef CTL_PLATFORM_FAULT_STACK_H
#define CTL_PLATFORM_FAULT_STACK_H

#include "j1939/diagnostics.h"
#include "operators/timers.h"
#include "platform/qtx_messages.h"

CTL_EXTERN_C_BEGIN

#define FAULT_STACK_DM1_ENTRIES 10
/* Positions one DM1 entry may look at. */
#define FAULT_STACK_DM1_SEARCH 30
#define FAULT_STACK_APPLICATION_GROUP 0x80000000u
#define FAULT_STACK_NEW_MESSAGE_HOLD_MS 9000

extern const kcg_tag_tSPN_FMI_Entry_SharedFunc KT_Dummy_SPN_FMI_pkShFMsgStack;

/* value + offset when negative, else value. */
kcg_int opNegHex_pkShFMsgStack(kcg_int value, kcg_bool negative, kcg_int offset);

/* ---- timing of tasks without a fixed period ---- */

typedef struct {
  kcg_int out; /* ms since the previous call, wrap-around arithmetic */
  kcg_bool first;
  kcg_int previous;
} outC_GetCycleTimeMsAsync_pkShFAsyncTask;
void GetCycleTimeMsAsync_init_pkShFAsyncTask(outC_GetCycleTimeMsAsync_pkShFAsyncTask *outC);
void GetCycleTimeMsAsync_reset_pkShFAsyncTask(outC_GetCycleTimeMsAsync_pkShFAsyncTask *outC);
void GetCycleTimeMsAsync_pkShFAsyncTask(outC_GetCycleTimeMsAsync_pkShFAsyncTask *outC);

typedef struct {
  kcg_bool out; /* true with the input, until more than preset ms passed after it fell */
  kcg_bool first;
  kcg_int elapsed;
  kcg_bool previous_out;
  outC_GetCycleTimeMsAsync_pkShFAsyncTask cycle_time;
} outC_OffDelayAsync_pkShFAsyncTask;
void OffDelayAsync_init_pkShFAsyncTask(outC_OffDelayAsync_pkShFAsyncTask *outC);
void OffDelayAsync_reset_pkShFAsyncTask(outC_OffDelayAsync_pkShFAsyncTask *outC);
void OffDelayAsync_pkShFAsyncTask(kcg_bool input, kcg_int preset_ms, outC_OffDelayAsync_pkShFAsyncTask *outC);

/* ---- conversions back to the library's enumerations ---- */

typedef struct {
  msg_group_t_QTX_Lib out;
} outC_opConvertGroup_pkShFMsgStackConv;
typedef struct {
  msg_subgroup_t_QTX_Lib out;
} outC_opConvertSubGroup_pkShFMsgStackConv;
void opConvertGroup_pkShFMsgStackConv(kcg_int group_bits, outC_opConvertGroup_pkShFMsgStackConv *outC);
void opConvertSubGroup_pkShFMsgStackConv(msg_group_t_QTX_Lib group, kcg_int subgroup_bits,
                                         outC_opConvertSubGroup_pkShFMsgStackConv *outC);
void opConvertPriority_pkShFMsgStackConv(kcg_int priority_bits, msg_priority_t_QTX_Lib *priority);

/* ---- new messages ---- */

typedef struct {
  kcg_int total, second, third, oldest, newest;
  kcg_bool new_message_a; /* the total rose, first time in 9 s */
  kcg_bool new_message_b; /* the third count fell, first time in 9 s */
  kcg_int query[5];
  kcg_bool first;
  kcg_bool previous_off_a, previous_off_b;
  kcg_int previous_third, previous_total;
  outC_OffDelayAsync_pkShFAsyncTask off_a, off_b;
} outC_CheckNewMsg_pkShFMsgStack;
void CheckNewMsg_init_pkShFMsgStack(outC_CheckNewMsg_pkShFMsgStack *outC);
void CheckNewMsg_reset_pkShFMsgStack(outC_CheckNewMsg_pkShFMsgStack *outC);
void CheckNewMsg_pkShFMsgStack(kcg_bool own_list, outC_CheckNewMsg_pkShFMsgStack *outC);

/* ---- the open application codes for the own DM1 ---- */

/* The open application codes the error map knows with exactly their group and
 * subgroup, newest first, then (-1, -1) entries; count = codes found. Each of
 * the ten entries looks at no more than 30 positions (300 reads in all); 30
 * positions without such a code add no entry. Reads the line list whatever
 * list the caller shows. */
void opGetActiveSPN_FMIs_pkShFMsgStack(kcg_int oldest, kcg_int newest,
                                       kcg_tag_tSPN_FMI_Entry_SharedFunc list[FAULT_STACK_DM1_ENTRIES],
                                       kcg_int *count);

/* ---- the error loop ---- */

typedef struct {
  kcg_int group_bits, subgroup_bits, priority_bits, code;
  kcg_bool acknowledged;
} fault_stack_entry_t;

typedef struct {
  kcg_int code, group_bits, subgroup_bits, position, priority_bits;
  msg_group_t_QTX_Lib group;
  msg_subgroup_t_QTX_Lib subgroup;
  fault_stack_entry_t entry; /* read in this cycle */
  kcg_bool first;
  kcg_bool first_own_ack;
  kcg_bool first_line_ack;
  msg_subgroup_t_QTX_Lib ack_subgroup;
  msg_group_t_QTX_Lib ack_group;
  msg_priority_t_QTX_Lib ack_priority;
  kcg_int ack_code;
  kcg_int ack_position;
  kcg_int next_position;
  kcg_bool found;
  kcg_bool searching;
  outC_MsgOperatorAckLAN3 line_ack;
  outC_RisingEdge_digital next_edge, new_b_edge, ack_edge, own_ack_edge, new_a_edge;
  outC_MsgOperatorAck_QTX_Lib own_ack;
  outC_opConvertGroup_pkShFMsgStackConv group_conversion;
  outC_opConvertSubGroup_pkShFMsgStackConv subgroup_conversion;
} outC_opErrorLoop_pkShFMsgStack;
void opErrorLoop_init_pkShFMsgStack(outC_opErrorLoop_pkShFMsgStack *outC);
void opErrorLoop_reset_pkShFMsgStack(outC_opErrorLoop_pkShFMsgStack *outC);
void opErrorLoop_pkShFMsgStack(kcg_int oldest, kcg_int newest, kcg_bool next, kcg_bool new_message_a,
                               kcg_bool new_message_b, kcg_bool acknowledge, kcg_bool own_list,
                               kcg_bool own_system_acknowledge, outC_opErrorLoop_pkShFMsgStack *outC);

/* ---- the stack ---- */

enum { FAULT_STACK_SHOW_NONE = 0, FAULT_STACK_SHOW_HALVES = 1, FAULT_STACK_SHOW_SPN_FMI = 2 };

typedef struct {
  kcg_bool shown;
  kcg_int code;
  kcg_int open_messages;
  kcg_int position;
  kcg_bool new_message;
  kcg_int display_mode;
  kcg_int display_word_1, display_word_2;
  kcg_int loop_position, loop_subgroup_bits, loop_group_bits, loop_code;
  kcg_int spn, conversion_status, fmi;
  kcg_int dm1_result;
  kcg_int dm1_count;
  kcg_int dm1_first_spn, dm1_first_fmi;
  kcg_bool first;
  kcg_bool entering;
  kcg_bool previous_shown;
  kcg_int state; /* 0 nothing open or disabled, 1 browsing */
  kcg_tag_tSPN_FMI_Entry_SharedFunc dm1_list[FAULT_STACK_DM1_ENTRIES];
  outC_opErrorLoop_pkShFMsgStack loop;
  outC_ClockCounter_pwlinear counter;
  outC_CheckNewMsg_pkShFMsgStack check;
} outC_opCheckMsgStack_pkShFMsgStack;
void opCheckMsgStack_init_pkShFMsgStack(outC_opCheckMsgStack_pkShFMsgStack *outC);
void opCheckMsgStack_reset_pkShFMsgStack(outC_opCheckMsgStack_pkShFMsgStack *outC);
void opCheckMsgStack_pkShFMsgStack(kcg_bool acknowledge, kcg_bool next, kcg_bool own_list, kcg_bool enable,
                                   kcg_int mode_selector, kcg_int code_override, kcg_bool own_system_acknowledge,
                                   kcg_int dm1_line, kcg_bool dm1_enable, kcg_int spn_fmi_mode,
                                   outC_opCheckMsgStack_pkShFMsgStack *outC);

CTL_EXTERN_C_END

#endif
