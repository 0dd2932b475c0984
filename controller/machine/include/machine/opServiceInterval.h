/* Service interval: the next due service from the operating hours, service resets and driver
 * acknowledgements, the reminders for the display and the service messages. The stored service
 * data come in as inputs and go back out as outputs; the operator keeps only the previous due
 * time and customer-service flag. */
#ifndef CTL_MACHINE_OPSERVICEINTERVAL_H
#define CTL_MACHINE_OPSERVICEINTERVAL_H

#include "operators/display_editors.h"
#include "operators/kcg_types.h"
#include "operators/timers.h"
#include "platform/qtx_messages.h"

CTL_EXTERN_C_BEGIN

enum { SERVICE_MESSAGE_ROWS = 8, SERVICE_CONFIRM_KEY = 5100 };

/* A row of the service message table: message code and priority kind (1 info, 2 warning,
 * 3 error, anything else unaware). */
typedef struct {
  kcg_int code;
  kcg_int priority_kind;
} ServiceCode_pkServiceInterval;
extern const ServiceCode_pkServiceInterval KTServiceCodes_pkServiceInterval[SERVICE_MESSAGE_ROWS];

typedef struct {
  kcg_int next_due;
  kcg_bool customer_service;
  kcg_bool init;
  kcg_bool previous_customer_service;
  kcg_int previous_due;
  outC_msg_put_EdgeIntInt_QTX_Lib message[SERVICE_MESSAGE_ROWS];
  outC_RisingEdge_digital message_edge[SERVICE_MESSAGE_ROWS];
  outC_DispButton_Display confirm_button;
  outC_RisingEdge_digital reset_edge;
  outC_RisingEdge_digital spare_edge;
} outC_opServiceInterval;

void opServiceInterval_init(outC_opServiceInterval *outC);
void opServiceInterval_reset(outC_opServiceInterval *outC);
/* Inputs 4 and 5 are not used. */
void opServiceInterval(kcg_int service_counter, kcg_int last_regular, kcg_int last_customer, kcg_int unused_4,
                       kcg_int unused_5, kcg_int last_acknowledge, kcg_int hours, kcg_bool service_reset,
                       kcg_int pressed_key, kcg_int *out_service_counter, kcg_int *out_last_regular,
                       kcg_int *out_last_customer, kcg_int *out_next_due, kcg_int *out_remaining,
                       kcg_int *out_last_acknowledge, kcg_bool *out_reset_pulse, kcg_bool *out_window_open,
                       kcg_bool *out_due, kcg_bool *out_overdue, kcg_bool *out_customer_next,
                       kcg_int *out_last_service, kcg_int *out_next_due_display, kcg_int *out_remaining_display,
                       outC_opServiceInterval *outC);

CTL_EXTERN_C_END

#endif
