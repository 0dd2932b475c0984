// The fault-message stack and the real-time timing operators of the slow task.
#include "platform/fault_stack.h"

#include <cstdint>
#include <cstring>

#include "platform/qtx_values.h"

namespace {

// Chooses which machine message to display, acknowledges it on request and collects SPN/FMI pairs
// for the DM1 message. opCheckMsgStack runs once per cycle: CheckNewMsg reads the list counts and
// detects changes, the DM1 list is refreshed at intervals, and opErrorLoop steps through the list
// one entry per cycle until it finds a message to latch. The latched code is then turned into
// display words. All state lives in the caller's outC structures, so init must come before the
// first cycle, and a reset marks the next cycle as a first one.
constexpr int kDm1Priority = 7;
// The DM1 list is rebuilt in one cycle out of this many, because a rebuild can read many entries
// in a single cycle.
constexpr int kRefreshEvery = 5;
constexpr uint32_t kGroupSmallSystem = 0xB0000000u, kGroupPekra = 0x90000000u;
// A status below this means the error map holds the code (with or without its group and subgroup).
constexpr kcg_int kKnownCode = 20;

struct Entry {
  kcg_bool valid = kcg_false, acknowledged = kcg_false, active = kcg_false;
  kcg_int code = 0, group_bits = 0, subgroup_bits = 0, priority_bits = 0;
  // Only an entry that is present, still active and not yet acknowledged may be shown or listed.
  bool Displayable() const { return valid && active && !acknowledged; }
};

Entry ReadEntry(kcg_bool own_list, kcg_int position) {
  Entry e;
  (own_list ? MsgGetInfo_QTX_Lib : MsgGetInfoLAN3)(position, &e.valid, &e.code, &e.group_bits, &e.subgroup_bits,
                                                   &e.priority_bits, &e.acknowledged, &e.active);
  return e;
}

}  // namespace

extern "C" {

const kcg_tag_tSPN_FMI_Entry_SharedFunc KT_Dummy_SPN_FMI_pkShFMsgStack = {-1, -1};

// The sum is taken unsigned so that it wraps instead of overflowing: value -1 with offset 0xFFFF
// gives 65534. With negative false the value passes unchanged.
kcg_int opNegHex_pkShFMsgStack(kcg_int value, kcg_bool negative, kcg_int offset) {
  return negative ? static_cast<kcg_int>(static_cast<uint32_t>(value) + static_cast<uint32_t>(offset)) : value;
}

// ---- timing ----

void GetCycleTimeMsAsync_reset_pkShFAsyncTask(outC_GetCycleTimeMsAsync_pkShFAsyncTask *outC) {
  outC->first = kcg_true;
}
void GetCycleTimeMsAsync_init_pkShFAsyncTask(outC_GetCycleTimeMsAsync_pkShFAsyncTask *outC) {
  outC->out = 0;
  outC->previous = 0;
  GetCycleTimeMsAsync_reset_pkShFAsyncTask(outC);
}
void GetCycleTimeMsAsync_pkShFAsyncTask(outC_GetCycleTimeMsAsync_pkShFAsyncTask *outC) {
  const kcg_int now = ReadReal_ms_QTX_Lib();
  // In the first cycle after a reset there is no earlier reading, so out becomes the whole clock
  // value rather than a period. OffDelayAsync resets this timer together with itself and ignores
  // out in that cycle.
  const kcg_int previous = outC->first ? 0 : outC->previous;
  outC->first = kcg_false;
  outC->out = qtx_lib_elapsed_ms(now, previous);
  outC->previous = now;
}

void OffDelayAsync_reset_pkShFAsyncTask(outC_OffDelayAsync_pkShFAsyncTask *outC) {
  outC->first = kcg_true;
  GetCycleTimeMsAsync_reset_pkShFAsyncTask(&outC->cycle_time);
}
void OffDelayAsync_init_pkShFAsyncTask(outC_OffDelayAsync_pkShFAsyncTask *outC) {
  outC->out = kcg_false;
  outC->elapsed = 0;
  outC->previous_out = kcg_false;
  GetCycleTimeMsAsync_init_pkShFAsyncTask(&outC->cycle_time);
  OffDelayAsync_reset_pkShFAsyncTask(outC);
}
void OffDelayAsync_pkShFAsyncTask(kcg_bool input, kcg_int preset_ms, outC_OffDelayAsync_pkShFAsyncTask *outC) {
  GetCycleTimeMsAsync_pkShFAsyncTask(&outC->cycle_time);
  // Time counts only while the input is off and the output is still held. Each cycle with the
  // input on starts the delay again from 0.
  if (outC->first || input || !outC->previous_out) {
    outC->elapsed = 0;
  } else {
    // Saturates: an output that has run out must not come back after a wrap of the sum.
    const int64_t sum = static_cast<int64_t>(outC->elapsed) + outC->cycle_time.out;
    outC->elapsed = sum > INT32_MAX ? INT32_MAX : static_cast<kcg_int>(sum);
  }
  // The first cycle after a reset gives false even if the input is on; an input that stays on
  // switches the output on one cycle later.
  if (outC->first) {
    outC->out = kcg_false;
    outC->first = kcg_false;
  } else {
    // With a preset of 100 ms and cycles of 40 ms, the output stays on at 40 and 80 after the
    // input drops and goes off at 120.
    outC->out = (outC->previous_out || input) && outC->elapsed <= preset_ms;
  }
  outC->previous_out = outC->out;
}

// ---- conversions ----

void opConvertGroup_pkShFMsgStackConv(kcg_int group_bits, outC_opConvertGroup_pkShFMsgStackConv *outC) {
  // The by-product of the conversion; nothing reads it.
  (void)opNegHex_pkShFMsgStack(group_bits, group_bits < 0, 0xFFFF);
  // Compared as unsigned because both codes have the top bit set, which makes group_bits negative.
  // Any other value falls back to the application group.
  const auto bits = static_cast<uint32_t>(group_bits);
  outC->out = bits == kGroupSmallSystem ? group_smallsystem_QTX_Lib
              : bits == kGroupPekra     ? group_pekra_QTX_Lib
                                        : group_applicat_QTX_Lib;
}

// Expects the converted library group, not the host bits, so opConvertGroup has to run first. For
// the two special groups the subgroup bits are ignored; otherwise they are matched in place, for
// example 3 shifted left by 24 is 0x3000000.
void opConvertSubGroup_pkShFMsgStackConv(msg_group_t_QTX_Lib group, kcg_int subgroup_bits,
                                         outC_opConvertSubGroup_pkShFMsgStackConv *outC) {
  if (group == group_smallsystem_QTX_Lib) {
    outC->out = subgroup_smallsystem_miningexcavator_QTX_Lib;
  } else if (group == group_pekra_QTX_Lib) {
    outC->out = subgroup_pekra_event_QTX_Lib;
  } else {
    switch (subgroup_bits) {
      case 0x1000000: outC->out = subgroup_applicat_sensor_QTX_Lib; break;
      case 0x2000000: outC->out = subgroup_applicat_actor_QTX_Lib; break;
      case 0x3000000: outC->out = subgroup_applicat_safety_QTX_Lib; break;
      case 0x4000000: outC->out = subgroup_applicat_drive_QTX_Lib; break;
      case 0x5000000: outC->out = subgroup_applicat_machine_QTX_Lib; break;
      case 0x6000000: outC->out = subgroup_applicat_engine_QTX_Lib; break;
      case 0x7000000: outC->out = subgroup_applicat_service_QTX_Lib; break;
      default: outC->out = subgroup_applicat_undefined_QTX_Lib; break;
    }
  }
}

void opConvertPriority_pkShFMsgStackConv(kcg_int priority_bits, msg_priority_t_QTX_Lib *priority) {
  switch (priority_bits) {
    case 0xD000: *priority = priority_13_critical_QTX_Lib; break;
    case 0xC000: *priority = priority_12_system_QTX_Lib; break;
    case 0x8000: *priority = priority_08_warning_QTX_Lib; break;
    case 0x6000: *priority = priority_06_notice_QTX_Lib; break;
    case 0x4000: *priority = priority_04_info_QTX_Lib; break;
    case 0x3000: *priority = priority_03_debug_QTX_Lib; break;
    case 0x1000: *priority = priority_01_unaware_QTX_Lib; break;
    // Any unlisted code, 0 included, counts as an error priority.
    default: *priority = priority_10_error_QTX_Lib; break;
  }
}

// ---- new messages ----

void CheckNewMsg_reset_pkShFMsgStack(outC_CheckNewMsg_pkShFMsgStack *outC) {
  outC->first = kcg_true;
  OffDelayAsync_reset_pkShFAsyncTask(&outC->off_a);
  OffDelayAsync_reset_pkShFAsyncTask(&outC->off_b);
}
void CheckNewMsg_init_pkShFMsgStack(outC_CheckNewMsg_pkShFMsgStack *outC) {
  std::memset(outC, 0, sizeof *outC);
  OffDelayAsync_init_pkShFAsyncTask(&outC->off_a);
  OffDelayAsync_init_pkShFAsyncTask(&outC->off_b);
  CheckNewMsg_reset_pkShFMsgStack(outC);
}
void CheckNewMsg_pkShFMsgStack(kcg_bool own_list, outC_CheckNewMsg_pkShFMsgStack *outC) {
  kcg_int *q = outC->query;
  (own_list ? MsgGetState_QTX_Lib : MsgGetStateLAN3)(&q[0], &q[1], &q[2], &q[3], &q[4]);
  outC->total = q[0];
  outC->second = q[1];
  outC->third = q[2];
  outC->oldest = q[3];
  outC->newest = q[4];
  // Takes the present counts as the starting point, so messages already in the list after a reset
  // are not reported as new.
  if (outC->first) {
    outC->previous_total = outC->total;
    outC->previous_third = outC->third;
    outC->previous_off_a = outC->previous_off_b = kcg_false;
    outC->first = kcg_false;
  }
  const kcg_bool fall = outC->third < outC->previous_third;
  // Uses the hold output of the previous cycle, so this must come before the delay is updated;
  // otherwise the change would suppress its own report.
  outC->new_message_b = fall && !outC->previous_off_b;
  OffDelayAsync_pkShFAsyncTask(fall, FAULT_STACK_NEW_MESSAGE_HOLD_MS, &outC->off_b);
  const kcg_bool rise = outC->total > outC->previous_total;
  // If total goes from 3 to 4, new_message_a is true for one cycle. A further rise to 5 during the
  // hold time is not reported but restarts the hold.
  outC->new_message_a = rise && !outC->previous_off_a;
  OffDelayAsync_pkShFAsyncTask(rise, FAULT_STACK_NEW_MESSAGE_HOLD_MS, &outC->off_a);
  outC->previous_off_a = outC->off_a.out;
  outC->previous_off_b = outC->off_b.out;
  // Updated during the hold as well, so a change suppressed there is not reported later.
  outC->previous_total = outC->total;
  outC->previous_third = outC->third;
}

// ---- the DM1 list ----

void opGetActiveSPN_FMIs_pkShFMsgStack(kcg_int oldest, kcg_int newest,
                                       kcg_tag_tSPN_FMI_Entry_SharedFunc list[FAULT_STACK_DM1_ENTRIES],
                                       kcg_int *count) {
  kcg_int p = newest;
  *count = 0;
  for (int i = 0; i < FAULT_STACK_DM1_ENTRIES; ++i) list[i] = KT_Dummy_SPN_FMI_pkShFMsgStack;
  // Each pass adds at most one pair, so count cannot exceed the list size, and the number of
  // entries read per call stays bounded. A pass that finds nothing still uses up its turn, so the
  // list can end short of full.
  for (int i = 0; i < FAULT_STACK_DM1_ENTRIES && p >= oldest; ++i) {
    // Thirty positions without a code the map knows add nothing: the codes found stay at the
    // front of the list, where the own DM1 takes its `count` entries from.
    kcg_int q = p;
    for (int examined = 0; examined < FAULT_STACK_DM1_SEARCH && q >= oldest; ++examined) {
      // q moves down before the entry is checked, so rejected entries count towards the search
      // limit too.
      const Entry e = ReadEntry(kcg_false, q--);
      if (!e.Displayable() || static_cast<uint32_t>(e.group_bits) != FAULT_STACK_APPLICATION_GROUP) continue;
      kcg_int spn = 0, fmi = 0, status = 0;
      opMsgCode_to_SPNFMI_SharedFunc(e.code, e.group_bits, e.subgroup_bits, &spn, &fmi, &status);
      // Stricter than the display, which accepts any status below kKnownCode: only status 0 puts a
      // pair in the list. Equal pairs from different entries are not merged.
      if (status == 0) {
        list[(*count)++] = {spn, fmi};
        break;
      }
    }
    // The next pass goes on just below the last position examined. If 50 down to 21 yield nothing,
    // it starts at 20.
    p = q;
  }
}

// ---- the error loop ----

void opErrorLoop_reset_pkShFMsgStack(outC_opErrorLoop_pkShFMsgStack *outC) {
  // The two acknowledge branches have first flags of their own, because only one of them runs in a
  // cycle and the other may run for the first time much later.
  outC->first = outC->first_own_ack = outC->first_line_ack = kcg_true;
  MsgOperatorAckLAN3_reset(&outC->line_ack);
  RisingEdge_reset_digital(&outC->next_edge);
  RisingEdge_reset_digital(&outC->new_b_edge);
  RisingEdge_reset_digital(&outC->ack_edge);
  RisingEdge_reset_digital(&outC->own_ack_edge);
  RisingEdge_reset_digital(&outC->new_a_edge);
  MsgOperatorAck_reset_QTX_Lib(&outC->own_ack);
}
void opErrorLoop_init_pkShFMsgStack(outC_opErrorLoop_pkShFMsgStack *outC) {
  std::memset(outC, 0, sizeof *outC);
  MsgOperatorAckLAN3_init(&outC->line_ack);
  RisingEdge_init_digital(&outC->next_edge);
  RisingEdge_init_digital(&outC->new_b_edge);
  RisingEdge_init_digital(&outC->ack_edge);
  RisingEdge_init_digital(&outC->own_ack_edge);
  RisingEdge_init_digital(&outC->new_a_edge);
  MsgOperatorAck_init_QTX_Lib(&outC->own_ack);
  opErrorLoop_reset_pkShFMsgStack(outC);
}

void opErrorLoop_pkShFMsgStack(kcg_int oldest, kcg_int newest, kcg_bool next, kcg_bool new_message_a,
                               kcg_bool new_message_b, kcg_bool acknowledge, kcg_bool own_list,
                               kcg_bool own_system_acknowledge, outC_opErrorLoop_pkShFMsgStack *outC) {
  const bool first = outC->first;
  const bool previous_found = first ? false : outC->found;
  RisingEdge_digital(new_message_a, &outC->new_a_edge);
  const bool a = outC->new_a_edge.out;
  // A new message jumps straight to the newest entry; after a reset the walk starts at the oldest.
  // Otherwise it continues where the previous cycle left off.
  const kcg_int position = a ? newest : first ? oldest : outC->next_position;
  const Entry e = ReadEntry(own_list, position);
  outC->entry = {e.group_bits, e.subgroup_bits, e.priority_bits, e.code, e.acknowledged};
  // A displayable entry holds the position, while one just found or not displayable moves it on.
  // With entries 3 to 5, where 3 is acknowledged and 4 is open, the first cycle moves to 4, the
  // second finds 4 and the third moves on to 5. The walk goes on without a search, so the next
  // candidate is usually waiting already.
  const kcg_int candidate = previous_found || !e.Displayable() ? position + 1 : position;
  // Past the newest entry the walk wraps to the oldest; a position that has dropped out of the
  // list also returns there.
  outC->next_position = oldest < candidate && candidate <= newest ? candidate : oldest;
  RisingEdge_digital(acknowledge, &outC->ack_edge);
  RisingEdge_digital(new_message_b, &outC->new_b_edge);
  RisingEdge_digital(next, &outC->next_edge);
  // A search starts on a reset or a trigger edge and stays on until something is found. The cycle
  // after a find always ends it, even if a trigger arrives in that cycle, so found is true for one
  // cycle at a time.
  outC->searching = first ? kcg_true
                          : (outC->ack_edge.out || a || outC->new_b_edge.out || outC->next_edge.out ||
                             outC->searching) &&
                                !previous_found;
  outC->found = outC->searching && position == outC->next_position;
  // The message is latched here and stays until the next find, so the old one remains on display
  // while a search is running.
  if (outC->found) {
    outC->code = e.code;
    outC->group_bits = e.group_bits;
    outC->subgroup_bits = e.subgroup_bits;
    outC->position = position;
    outC->priority_bits = e.priority_bits;
  } else if (first) {
    outC->code = outC->group_bits = outC->subgroup_bits = outC->position = outC->priority_bits = 0;
  }
  opConvertGroup_pkShFMsgStackConv(outC->group_bits, &outC->group_conversion);
  outC->group = outC->group_conversion.out;
  opConvertSubGroup_pkShFMsgStackConv(outC->group, outC->subgroup_bits, &outC->subgroup_conversion);
  outC->subgroup = outC->subgroup_conversion.out;
  outC->first = kcg_false;
  // The acknowledgement goes to what was shown in the previous cycle.
  if (own_list || own_system_acknowledge) {
    if (outC->first_own_ack) {
      outC->ack_code = 0;
      outC->ack_group = group_applicat_QTX_Lib;
      outC->ack_subgroup = subgroup_applicat_undefined_QTX_Lib;
      outC->ack_priority = priority_04_info_QTX_Lib;
      outC->first_own_ack = kcg_false;
    }
    RisingEdge_digital(acknowledge, &outC->own_ack_edge);
    MsgOperatorAck_QTX_Lib(outC->own_ack_edge.out, outC->ack_code, outC->ack_group, outC->ack_subgroup,
                           outC->ack_priority, &outC->own_ack);
    // Stored only after the call above. The acknowledge edge also starts a search, which can latch
    // the next message in this same cycle: with 100 shown and 200 waiting, outC->code is already
    // 200 while the acknowledgement still carries 100.
    outC->ack_code = outC->code;
    opConvertPriority_pkShFMsgStackConv(outC->priority_bits, &outC->ack_priority);
    outC->ack_group = outC->group;
    outC->ack_subgroup = outC->subgroup;
  } else {
    if (outC->first_line_ack) {
      outC->ack_position = 0;
      outC->first_line_ack = kcg_false;
    }
    // Gets the plain input level, since this operator detects the edge itself and can retry a
    // failed line look-up.
    MsgOperatorAckLAN3(acknowledge, outC->ack_position, &outC->line_ack);
    outC->ack_position = outC->position;
  }
}

// ---- the stack ----

void opCheckMsgStack_reset_pkShFMsgStack(outC_opCheckMsgStack_pkShFMsgStack *outC) {
  outC->first = kcg_true;
  outC->entering = kcg_true;
  opErrorLoop_reset_pkShFMsgStack(&outC->loop);
  ClockCounter_reset_pwlinear(&outC->counter);
  CheckNewMsg_reset_pkShFMsgStack(&outC->check);
}
void opCheckMsgStack_init_pkShFMsgStack(outC_opCheckMsgStack_pkShFMsgStack *outC) {
  std::memset(outC, 0, sizeof *outC);
  outC->shown = outC->new_message = kcg_true;
  outC->first = outC->entering = outC->previous_shown = kcg_true;
  opErrorLoop_init_pkShFMsgStack(&outC->loop);
  ClockCounter_init_pwlinear(&outC->counter);
  CheckNewMsg_init_pkShFMsgStack(&outC->check);
}

void opCheckMsgStack_pkShFMsgStack(kcg_bool acknowledge, kcg_bool next, kcg_bool own_list, kcg_bool enable,
                                   kcg_int mode_selector, kcg_int code_override, kcg_bool own_system_acknowledge,
                                   kcg_int dm1_line, kcg_bool dm1_enable, kcg_int spn_fmi_mode,
                                   outC_opCheckMsgStack_pkShFMsgStack *outC) {
  const kcg_int state = outC->first ? 0 : outC->state;
  CheckNewMsg_pkShFMsgStack(own_list, &outC->check);
  const outC_CheckNewMsg_pkShFMsgStack &c = outC->check;
  // Messages are open as long as the second and third counts do not add up to the total: 5 against
  // 2 + 2 leaves one.
  const bool present = enable && c.total != c.second + c.third;
  const kcg_int next_state = present ? 1 : 0;
  const bool entering = state == 0 && present;
  ClockCounter_pwlinear(kcg_false, &outC->counter);
  // True when the counter reads 1, 6, 11 and so on. Between refreshes dm1_list and dm1_count keep
  // their contents.
  const bool refresh = dm1_enable && outC->counter.count % kRefreshEvery == 1;
  if (refresh) {
    opGetActiveSPN_FMIs_pkShFMsgStack(c.oldest, c.newest, outC->dm1_list, &outC->dm1_count);
  } else if (outC->first) {
    for (auto &e : outC->dm1_list) e = {0, 0};
    outC->dm1_count = 0;
  }
  outC->dm1_first_spn = outC->dm1_list[0].spn;
  outC->dm1_first_fmi = outC->dm1_list[0].fmi;
  outC->first = kcg_false;
  outC->open_messages = c.total - (c.second + c.third);
  outC->new_message = c.new_message_a || c.new_message_b;
  // Called in every cycle, before the early return below, with refresh telling it whether the list
  // was just rebuilt. It therefore also runs when there is nothing to display.
  outC->dm1_result =
      opSendAppDM1_SharedFunc(refresh, dm1_line, kDm1Priority, J1939_OWN_ADDRESS, outC->dm1_list, outC->dm1_count);

  // Nothing open: the display outputs are cleared and the error loop is not run. It keeps its old
  // state, which is why entering resets it.
  if (next_state == 0) {
    outC->shown = kcg_false;
    outC->code = outC->position = outC->display_mode = outC->display_word_1 = outC->display_word_2 = 0;
    outC->state = 0;
    return;
  }
  if (entering) {
    outC->entering = kcg_true;
    opErrorLoop_reset_pkShFMsgStack(&outC->loop);
  }
  // Next and acknowledge only count if a message was on display in the previous cycle. On
  // entering, previous_shown may still come from an earlier active phase and is therefore ignored.
  const bool gate = outC->entering ? false : outC->previous_shown;
  opErrorLoop_pkShFMsgStack(c.oldest, c.newest, next && gate, c.new_message_a, c.new_message_b, acknowledge && gate,
                            own_list, own_system_acknowledge, &outC->loop);
  const outC_opErrorLoop_pkShFMsgStack &l = outC->loop;
  outC->loop_code = l.code;
  outC->loop_group_bits = l.group_bits;
  outC->loop_subgroup_bits = l.subgroup_bits;
  outC->loop_position = l.position;
  // Code 0 means no message has been found yet; after entering, the search may need several cycles
  // before something is shown.
  outC->shown = l.code != 0;
  outC->previous_shown = outC->shown;
  outC->code = l.code;
  outC->position = l.position;
  // The override changes only what is displayed and converted; outC->code and the acknowledgement
  // still refer to the message actually found.
  const kcg_int display_code = code_override != 0 ? code_override : l.code;
  opMsgCode_to_SPNFMI_SharedFunc(display_code, l.group_bits, l.subgroup_bits, &outC->spn, &outC->fmi,
                                 &outC->conversion_status);
  if (outC->shown && mode_selector == spn_fmi_mode && outC->conversion_status < kKnownCode) {
    outC->display_mode = FAULT_STACK_SHOW_SPN_FMI;
    outC->display_word_1 = outC->spn;
    outC->display_word_2 = outC->fmi;
  } else {
    // Shows the code as its upper and lower 16 bits: 0x00123456 gives 18 and 13398. The words are
    // filled even when display_mode says that nothing is shown.
    const auto bits = static_cast<uint32_t>(display_code);
    outC->display_mode = outC->shown ? FAULT_STACK_SHOW_HALVES : FAULT_STACK_SHOW_NONE;
    outC->display_word_1 = static_cast<kcg_int>(bits >> 16);
    outC->display_word_2 = static_cast<kcg_int>(bits & 0xFFFFu);
  }
  outC->state = 1;
  outC->entering = kcg_false;
}

}  // extern "C"
