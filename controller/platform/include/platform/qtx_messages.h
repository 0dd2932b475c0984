/* Machine messages of the platform library qtx_lib: raising, clearing and
 * acknowledging messages through the run-time, and reading its message lists
 * back (the module's own list and the lists of the lines "CAN1" and "LAN3").
 *
 * A message's group, subgroup and priority are enumerations of the library;
 * before a message reaches the run-time each is converted into its host code,
 * and the three codes together form the class word (group bits 28-31,
 * subgroup bits 24-27, priority bits 12-15). */
#ifndef CTL_PLATFORM_QTX_MESSAGES_H
#define CTL_PLATFORM_QTX_MESSAGES_H

#include "operators/kcg_types.h"

CTL_EXTERN_C_BEGIN

typedef kcg_int msg_group_t_QTX_Lib;
typedef kcg_int msg_subgroup_t_QTX_Lib;
typedef kcg_int msg_priority_t_QTX_Lib;

extern const msg_group_t_QTX_Lib group_applicat_QTX_Lib;
extern const msg_group_t_QTX_Lib group_smallsystem_QTX_Lib;
extern const msg_group_t_QTX_Lib group_pekra_QTX_Lib;

extern const msg_subgroup_t_QTX_Lib subgroup_applicat_undefined_QTX_Lib;
extern const msg_subgroup_t_QTX_Lib subgroup_applicat_sensor_QTX_Lib;
extern const msg_subgroup_t_QTX_Lib subgroup_applicat_actor_QTX_Lib;
extern const msg_subgroup_t_QTX_Lib subgroup_applicat_safety_QTX_Lib;
extern const msg_subgroup_t_QTX_Lib subgroup_applicat_drive_QTX_Lib;
extern const msg_subgroup_t_QTX_Lib subgroup_applicat_machine_QTX_Lib;
extern const msg_subgroup_t_QTX_Lib subgroup_applicat_engine_QTX_Lib;
extern const msg_subgroup_t_QTX_Lib subgroup_applicat_service_QTX_Lib;
extern const msg_subgroup_t_QTX_Lib subgroup_smallsystem_miningexcavator_QTX_Lib;
extern const msg_subgroup_t_QTX_Lib subgroup_pekra_event_QTX_Lib;

extern const msg_priority_t_QTX_Lib priority_13_critical_QTX_Lib;
extern const msg_priority_t_QTX_Lib priority_12_system_QTX_Lib;
extern const msg_priority_t_QTX_Lib priority_10_error_QTX_Lib;
extern const msg_priority_t_QTX_Lib priority_08_warning_QTX_Lib;
extern const msg_priority_t_QTX_Lib priority_06_notice_QTX_Lib;
extern const msg_priority_t_QTX_Lib priority_04_info_QTX_Lib;
extern const msg_priority_t_QTX_Lib priority_03_debug_QTX_Lib;
extern const msg_priority_t_QTX_Lib priority_01_unaware_QTX_Lib;

void msg_group_t_init_QTX_Lib(msg_group_t_QTX_Lib *group);
void msg_subgroup_t_init_QTX_Lib(msg_subgroup_t_QTX_Lib *subgroup);
void msg_priority_t_init_QTX_Lib(msg_priority_t_QTX_Lib *priority);

/* Host codes; an unknown group or subgroup gives 0, an unknown priority 0x3000. */
uint32_t qtx_lib_convert_msg_group_enum(msg_group_t_QTX_Lib group);
uint32_t qtx_lib_convert_msg_subgroup_enum(msg_subgroup_t_QTX_Lib subgroup);
uint32_t qtx_lib_convert_msg_priority_enum(msg_priority_t_QTX_Lib priority);

/* Transition codes of a put. */
enum { QTX_MSG_RAISED = 0, QTX_MSG_CLEARED = 1, QTX_MSG_ACKNOWLEDGED = 8 };

/* ---- puts: raise on the rising edge, clear on the falling edge ---- */

typedef struct {
  kcg_int state; /* 0 not raised, 1 raised */
} outC_msg_put_QTX_Lib;
typedef outC_msg_put_QTX_Lib outC_msg_put_IntInt_QTX_Lib;
typedef outC_msg_put_QTX_Lib outC_msg_put_short_QTX_Lib;

void msg_put_init_QTX_Lib(outC_msg_put_QTX_Lib *outC);
void msg_put_reset_QTX_Lib(outC_msg_put_QTX_Lib *outC);
void msg_put_QTX_Lib(kcg_bool active, kcg_int code, msg_group_t_QTX_Lib group, msg_subgroup_t_QTX_Lib subgroup,
                     msg_priority_t_QTX_Lib priority, kcg_real value_1, kcg_real value_2,
                     outC_msg_put_QTX_Lib *outC);

void msg_put_IntInt_init_QTX_Lib(outC_msg_put_IntInt_QTX_Lib *outC);
void msg_put_IntInt_reset_QTX_Lib(outC_msg_put_IntInt_QTX_Lib *outC);
void msg_put_IntInt_QTX_Lib(kcg_bool active, kcg_int code, msg_group_t_QTX_Lib group,
                            msg_subgroup_t_QTX_Lib subgroup, msg_priority_t_QTX_Lib priority, kcg_int value_1,
                            kcg_int value_2, outC_msg_put_IntInt_QTX_Lib *outC);

void msg_put_short_init_QTX_Lib(outC_msg_put_short_QTX_Lib *outC);
void msg_put_short_reset_QTX_Lib(outC_msg_put_short_QTX_Lib *outC);
void msg_put_short_QTX_Lib(kcg_bool active, kcg_int code, msg_group_t_QTX_Lib group,
                           msg_subgroup_t_QTX_Lib subgroup, msg_priority_t_QTX_Lib priority,
                           outC_msg_put_short_QTX_Lib *outC);

/* ---- puts on edges of separate set and clear inputs ---- */

typedef struct {
  kcg_int previous_set;
  kcg_int previous_clear;
} outC_msg_put_EdgeIntInt_QTX_Lib;
typedef outC_msg_put_EdgeIntInt_QTX_Lib outC_msg_put_Stacked4Int_QTX_Lib;

void msg_put_EdgeIntInt_init_QTX_Lib(outC_msg_put_EdgeIntInt_QTX_Lib *outC);
void msg_put_EdgeIntInt_reset_QTX_Lib(outC_msg_put_EdgeIntInt_QTX_Lib *outC);
void msg_put_EdgeIntInt_QTX_Lib(kcg_bool set, kcg_bool clear, kcg_int code, msg_group_t_QTX_Lib group,
                                msg_subgroup_t_QTX_Lib subgroup, msg_priority_t_QTX_Lib priority,
                                kcg_int value_1, kcg_int value_2, outC_msg_put_EdgeIntInt_QTX_Lib *outC);

void msg_put_Stacked4Int_init_QTX_Lib(outC_msg_put_Stacked4Int_QTX_Lib *outC);
void msg_put_Stacked4Int_reset_QTX_Lib(outC_msg_put_Stacked4Int_QTX_Lib *outC);
void msg_put_Stacked4Int_QTX_Lib(kcg_bool set, kcg_bool clear, kcg_int code, msg_group_t_QTX_Lib group_1,
                                 msg_subgroup_t_QTX_Lib subgroup_1, msg_priority_t_QTX_Lib priority_1,
                                 kcg_int a, kcg_int b, kcg_int c, msg_group_t_QTX_Lib group_2,
                                 msg_subgroup_t_QTX_Lib subgroup_2, msg_priority_t_QTX_Lib priority_2,
                                 kcg_int d, kcg_int e, outC_msg_put_Stacked4Int_QTX_Lib *outC);

/* ---- acknowledging ---- */

typedef struct {
  kcg_int previous_acknowledge;
} outC_MsgOperatorAck_QTX_Lib;
typedef outC_MsgOperatorAck_QTX_Lib outC_MsgOperatorAckCAN1;
typedef outC_MsgOperatorAck_QTX_Lib outC_MsgOperatorAckLAN3;

void MsgOperatorAck_init_QTX_Lib(outC_MsgOperatorAck_QTX_Lib *outC);
void MsgOperatorAck_reset_QTX_Lib(outC_MsgOperatorAck_QTX_Lib *outC);
void MsgOperatorAck_QTX_Lib(kcg_bool acknowledge, kcg_int code, msg_group_t_QTX_Lib group,
                            msg_subgroup_t_QTX_Lib subgroup, msg_priority_t_QTX_Lib priority,
                            outC_MsgOperatorAck_QTX_Lib *outC);

/* Acknowledge entry `position` of the line's list on the rising edge; a failed
 * line look-up retries in the next cycle. */
void MsgOperatorAckCAN1_init(outC_MsgOperatorAckCAN1 *outC);
void MsgOperatorAckCAN1_reset(outC_MsgOperatorAckCAN1 *outC);
void MsgOperatorAckCAN1(kcg_bool acknowledge, kcg_int position, outC_MsgOperatorAckCAN1 *outC);
void MsgOperatorAckLAN3_init(outC_MsgOperatorAckLAN3 *outC);
void MsgOperatorAckLAN3_reset(outC_MsgOperatorAckLAN3 *outC);
void MsgOperatorAckLAN3(kcg_bool acknowledge, kcg_int position, outC_MsgOperatorAckLAN3 *outC);

/* ---- reading the lists back ---- */

/* Total count, second count, third count, oldest and newest position; all 0
 * when the run-time reports a failure. */
void MsgGetState_QTX_Lib(kcg_int *total, kcg_int *second, kcg_int *third, kcg_int *oldest, kcg_int *newest);
void MsgGetStateCAN1(kcg_int *total, kcg_int *second, kcg_int *third, kcg_int *oldest, kcg_int *newest);
void MsgGetStateLAN3(kcg_int *total, kcg_int *second, kcg_int *third, kcg_int *oldest, kcg_int *newest);

/* One entry; invalid with every field 0 when absent or of another owner. */
void MsgGetInfo_QTX_Lib(kcg_int position, kcg_bool *valid, kcg_int *code, kcg_int *group_bits,
                        kcg_int *subgroup_bits, kcg_int *priority_bits, kcg_bool *acknowledged, kcg_bool *active);
void MsgGetInfoCAN1(kcg_int position, kcg_bool *valid, kcg_int *code, kcg_int *group_bits, kcg_int *subgroup_bits,
                    kcg_int *priority_bits, kcg_bool *acknowledged, kcg_bool *active);
void MsgGetInfoLAN3(kcg_int position, kcg_bool *valid, kcg_int *code, kcg_int *group_bits, kcg_int *subgroup_bits,
                    kcg_int *priority_bits, kcg_bool *acknowledged, kcg_bool *active);

/* Positions of up to ten valid own entries from start down to lowest, newest
 * first; the rest -1. */
void MsgGetTopIdx_QTX_Lib(kcg_int lowest, kcg_int start, kcg_int positions[10]);

CTL_EXTERN_C_END

#endif
