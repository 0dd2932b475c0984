// Service interval. Hours are compared in 64 bits: stored hours come from memory the service
// tool writes, and a sum of hours and parameters must not overflow.
#include <cstdint>

#include "ctl/parameters.h"
#include "machine/opServiceInterval.h"
#include "operators/numeric.h"

extern "C" {

// Works out the next service from the operating hours, records confirmed services and raises
// reminders and messages around the due time. The due time is recalculated in each cycle from the
// latest service, while the current state is judged against the due time kept from the previous
// cycle. The rows of this table belong by index to the conditions in opServiceInterval, and their
// second number selects the message priority.
const ServiceCode_pkServiceInterval KTServiceCodes_pkServiceInterval[SERVICE_MESSAGE_ROWS] = {
    {static_cast<kcg_int>(0x8700A114u), 0}, {static_cast<kcg_int>(0x8700A115u), 0},
    {static_cast<kcg_int>(0x8700A116u), 2}, {static_cast<kcg_int>(0x8700A117u), 1},
    {static_cast<kcg_int>(0x8700A118u), 1}, {static_cast<kcg_int>(0x8700A119u), 1},
    {static_cast<kcg_int>(0x8700A11Au), 1}, {static_cast<kcg_int>(0x8700A10Fu), 1},
};

}  // extern "C"

namespace {

msg_priority_t_QTX_Lib Priority(kcg_int kind) {
  switch (kind) {
    case 1: return priority_04_info_QTX_Lib;
    case 2: return priority_08_warning_QTX_Lib;
    case 3: return priority_10_error_QTX_Lib;
    default: return priority_01_unaware_QTX_Lib;
  }
}

// Keeps the low 32 bits, so a result beyond the range of kcg_int wraps around.
kcg_int ToInt(int64_t v) { return static_cast<kcg_int>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

}  // namespace

extern "C" {

void opServiceInterval_init(outC_opServiceInterval *outC) {
  outC->next_due = 0;
  outC->customer_service = kcg_true;
  outC->init = kcg_true;
  outC->previous_customer_service = kcg_true;
  outC->previous_due = 0;
  for (int i = 0; i < SERVICE_MESSAGE_ROWS; ++i) {
    msg_put_EdgeIntInt_init_QTX_Lib(&outC->message[i]);
    RisingEdge_init_digital(&outC->message_edge[i]);
  }
  DispButton_init_Display(&outC->confirm_button);
  RisingEdge_init_digital(&outC->reset_edge);
  RisingEdge_init_digital(&outC->spare_edge);
}

// The previous due time and service kind stay stored, but the init flag makes the next cycle
// ignore them.
void opServiceInterval_reset(outC_opServiceInterval *outC) {
  outC->init = kcg_true;
  for (int i = 0; i < SERVICE_MESSAGE_ROWS; ++i) {
    msg_put_EdgeIntInt_reset_QTX_Lib(&outC->message[i]);
    RisingEdge_reset_digital(&outC->message_edge[i]);
  }
  DispButton_reset_Display(&outC->confirm_button);
  RisingEdge_reset_digital(&outC->reset_edge);
  RisingEdge_reset_digital(&outC->spare_edge);
}

void opServiceInterval(kcg_int service_counter, kcg_int last_regular, kcg_int last_customer, kcg_int,
                       kcg_int, kcg_int last_acknowledge, kcg_int hours, kcg_bool service_reset,
                       kcg_int pressed_key, kcg_int *out_service_counter, kcg_int *out_last_regular,
                       kcg_int *out_last_customer, kcg_int *out_next_due, kcg_int *out_remaining,
                       kcg_int *out_last_acknowledge, kcg_bool *out_reset_pulse, kcg_bool *out_window_open,
                       kcg_bool *out_due, kcg_bool *out_overdue, kcg_bool *out_customer_next,
                       kcg_int *out_last_service, kcg_int *out_next_due_display, kcg_int *out_remaining_display,
                       outC_opServiceInterval *outC) {
  const int64_t h = hours;
  // A reset or confirmation in this cycle already moves the new due time. The old one is needed to
  // tell whether that service came early, in time or late.
  const int64_t d0 = outC->init ? 0 : outC->previous_due;
  const bool c0 = outC->init ? false : outC->previous_customer_service != 0;
  outC->init = kcg_false;

  RisingEdge_digital(service_reset, &outC->reset_edge);
  const bool r = outC->reset_edge.out != 0;
  DispButton_Display(pressed_key, SERVICE_CONFIRM_KEY, &outC->confirm_button);
  // The confirm key has two uses: if a customer service was next, it records that service at the
  // current hours; otherwise it only stores an acknowledgement.
  const bool b = outC->confirm_button.out != 0;

  *out_last_customer = (b && c0) ? hours : last_customer;
  *out_service_counter = r ? ctl_wrap_add(service_counter, 1) : service_counter;
  *out_last_regular = r ? hours : last_regular;
  const int64_t last = *out_last_regular > *out_last_customer ? *out_last_regular : *out_last_customer;
  *out_last_service = static_cast<kcg_int>(last);

  // With customer services enabled they fall halfway between the regular ones.
  int64_t interval = CXServiceCustomerEna ? CDServiceInterval / 2 : CDServiceInterval;
  // Prevents a division by zero below, also when halving an interval of 1 gives 0.
  if (interval <= 0) interval = 1;
  // First multiple of the interval above last plus the lead time. With an interval of 500 and a
  // lead of 50, a service at 440 leaves 500 due, but one at 450 already counts for it and gives
  // 1000.
  const int64_t due = ((last + CDServiceUnblockBefore + interval) / interval) * interval;
  const kcg_int due_i = ToInt(due);
  *out_next_due = *out_next_due_display = due_i;
  *out_remaining = *out_remaining_display = ToInt(due - h);
  outC->next_due = due_i;
  // A due time that is no multiple of the full interval is a customer service: with 500 halved to
  // 250, 750 is one and 1000 is not.
  const int64_t remainder = CDServiceInterval != 0 ? due % CDServiceInterval : due;
  const bool c = remainder != 0;
  outC->customer_service = c;
  *out_customer_next = c;

  *out_last_acknowledge = (b && !c0) ? hours : last_acknowledge;
  // An acknowledgement silences the three reminder outputs until more than CDServiceDriverAckTm
  // hours have passed; the messages below do not depend on it.
  const bool reminders =
      CXServiceIntervalEna && static_cast<int64_t>(*out_last_acknowledge) + CDServiceDriverAckTm < h;

  // For a due time of 1000 with 50 hours on both sides, before covers 950 to 1000, in_time 1001 to
  // 1050, and overdue starts at 1051. At most one of them is true.
  const int64_t window_start = d0 - CDServiceUnblockBefore;
  const bool overdue = h > d0 + CDServiceUnblockAfter;
  const bool in_time = !overdue && h > d0;
  const bool before = !(h > d0) && h >= window_start;
  int64_t served = last;
  // An acknowledgement counts as service only when a customer service is next.
  if (c && last_acknowledge > served) served = last_acknowledge;
  const bool not_served = served < window_start;

  *out_window_open = reminders && not_served && before;
  *out_due = reminders && not_served && in_time;
  *out_overdue = reminders && overdue;
  *out_reset_pulse = r;

  // Rows 0 and 6 are never sent. The three rows with r sort a reset by its time: within the
  // window, overdue or too early.
  const bool condition[SERVICE_MESSAGE_ROWS] = {
      false, not_served && before, overdue, r && (in_time || before), r && overdue, r && h < window_start,
      false, b && c0};
  for (int i = 0; i < SERVICE_MESSAGE_ROWS; ++i) {
    RisingEdge_digital(condition[i], &outC->message_edge[i]);
    msg_put_EdgeIntInt_QTX_Lib(outC->message_edge[i].out, kcg_false, KTServiceCodes_pkServiceInterval[i].code,
                               group_applicat_QTX_Lib, subgroup_applicat_service_QTX_Lib,
                               Priority(KTServiceCodes_pkServiceInterval[i].priority_kind), CDServiceProfileID,
                               hours, &outC->message[i]);
  }

  // Stored last, since the code above still needs the values of the previous cycle.
  outC->previous_due = due_i;
  outC->previous_customer_service = c;
}

}  // extern "C"
