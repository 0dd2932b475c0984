// Repeated machine messages and the diagnosis of switched outputs.
#include "operators/output_diagnostics.h"

#include "operators/vectors.h"

namespace {

// Puts a message through the repeat policy; `Put` is the plain put of the
// message's value type.
template <typename Value, typename Put>
void RepeatedPut(kcg_bool state, kcg_int code, msg_group_t_QTX_Lib group, msg_subgroup_t_QTX_Lib subgroup,
                 msg_priority_t_QTX_Lib priority, Value value_1, Value value_2, kcg_bool repeat,
                 outC_MsgPutRepeatLogic_ValidatedFunctionsPriv *logic, outC_msg_put_QTX_Lib *message, Put put) {
  // The logic has to run before the put, because it leaves in logic->out whether the message may
  // show in this cycle. It takes code before state, the reverse of this function's own order. The
  // put runs in every cycle, also with a false state, and gets the code and both values
  // unfiltered.
  MsgPutRepeatLogic_ValidatedFunctionsPriv(code, state, repeat, logic);
  put(logic->out, code, group, subgroup, priority, value_1, value_2, message);
}

// An actuator error of an output channel.
void ActorMessage(kcg_bool state, kcg_int code, kcg_int value_1, kcg_int value_2, kcg_bool repeat,
                  outC_MsgPutRepeat_IntInt_Stat_ValidatedFunctions *outC) {
  // Group, subgroup and priority are fixed here, so callers differ only in code, values and
  // instance. Each message needs its own outC, since that holds its repeat memory.
  MsgPutRepeat_IntInt_Stat_ValidatedFunctions(state, code, group_applicat_QTX_Lib, subgroup_applicat_actor_QTX_Lib,
                                              priority_10_error_QTX_Lib, value_1, value_2, repeat, outC);
}

// Collects the output pointers of one OA16 decoder so that its result is written in one go. No
// pointer is tested, so all eight must point to valid flags.
struct Outputs {
  kcg_bool *o[8];
  void Set(bool on, const bool (&v)[8]) const {
    // With on false every output is written false rather than left alone, so no result of an
    // earlier cycle survives.
    for (int i = 0; i < 8; ++i) *o[i] = on && v[i];
  }
};

// Indexed by channel and not in ascending order: channel 1 has 103, channel 2 has 102. No entry
// may be 0, because OA16ErrorHandler uses 0 for "nothing found yet".
constexpr kcg_int kOA16ErrorNumbers[8] = {103, 102, 104, 107, 108, 105, 106, 109};

}  // namespace

extern "C" {

void MsgPutRepeatLogic_init_ValidatedFunctionsPriv(outC_MsgPutRepeatLogic_ValidatedFunctionsPriv *outC) {
  outC->out = kcg_false;
  outC->init = kcg_true;
  outC->armed = kcg_false;
  FallingEdge_init_digital(&outC->state_edge);
}

// armed and out are left as they are. The init flag makes the next once-only call arm the message
// again, whatever armed held before.
void MsgPutRepeatLogic_reset_ValidatedFunctionsPriv(outC_MsgPutRepeatLogic_ValidatedFunctionsPriv *outC) {
  outC->init = kcg_true;
  FallingEdge_reset_digital(&outC->state_edge);
}

// Decides whether a message may show: a code of 0 mutes it, repeat lets it follow the state, and
// otherwise it shows only for the first active period after an init or reset.
void MsgPutRepeatLogic_ValidatedFunctionsPriv(kcg_int code, kcg_bool state, kcg_bool repeat,
                                              outC_MsgPutRepeatLogic_ValidatedFunctionsPriv *outC) {
  // The early return skips the edge detector and the init flag, so a state change during code 0 is
  // not seen and a pending reset stays pending.
  if (code == 0) {
    outC->out = kcg_false;
    return;
  }
  // Repeat mode also leaves the once-only memory untouched; a later switch to once-only goes on
  // from where that memory stood.
  if (repeat) {
    outC->out = state;
    return;
  }
  // Once only: the first going of the state disarms the message until a reset.
  FallingEdge_digital(state, &outC->state_edge);
  // The first once-only call arms without looking at the edge, so nothing from before the reset
  // can disarm the message.
  if (outC->init) {
    outC->init = kcg_false;
    outC->armed = kcg_true;
  } else {
    // States of 1, 1, 0, 1 after a reset give 1, 1, 0, 0: the fall in the third call clears armed,
    // and nothing but the init branch sets it again.
    outC->armed = outC->armed && !outC->state_edge.out;
  }
  outC->out = outC->armed && state;
}

void MsgPutRepeat_init_ValidatedFunctions(outC_MsgPutRepeat_ValidatedFunctions *outC) {
  msg_put_init_QTX_Lib(&outC->message);
  MsgPutRepeatLogic_init_ValidatedFunctionsPriv(&outC->logic);
}

// Both parts are reset together: the put itself, and the logic that lets a once-only message show
// again.
void MsgPutRepeat_reset_ValidatedFunctions(outC_MsgPutRepeat_ValidatedFunctions *outC) {
  msg_put_reset_QTX_Lib(&outC->message);
  MsgPutRepeatLogic_reset_ValidatedFunctionsPriv(&outC->logic);
}

void MsgPutRepeat_ValidatedFunctions(kcg_bool state, kcg_int code, msg_group_t_QTX_Lib group,
                                     msg_subgroup_t_QTX_Lib subgroup, msg_priority_t_QTX_Lib priority,
                                     kcg_real value_1, kcg_real value_2, kcg_bool repeat,
                                     outC_MsgPutRepeat_ValidatedFunctions *outC) {
  RepeatedPut(state, code, group, subgroup, priority, value_1, value_2, repeat, &outC->logic, &outC->message,
              msg_put_QTX_Lib);
}

// Same pairing of put and logic as the real-valued variant; only the value type of the message
// differs.
void MsgPutRepeat_IntInt_init_ValidatedFunctions(outC_MsgPutRepeat_IntInt_ValidatedFunctions *outC) {
  msg_put_IntInt_init_QTX_Lib(&outC->message);
  MsgPutRepeatLogic_init_ValidatedFunctionsPriv(&outC->logic);
}

void MsgPutRepeat_IntInt_reset_ValidatedFunctions(outC_MsgPutRepeat_IntInt_ValidatedFunctions *outC) {
  msg_put_IntInt_reset_QTX_Lib(&outC->message);
  MsgPutRepeatLogic_reset_ValidatedFunctionsPriv(&outC->logic);
}

void MsgPutRepeat_IntInt_ValidatedFunctions(kcg_bool state, kcg_int code, msg_group_t_QTX_Lib group,
                                            msg_subgroup_t_QTX_Lib subgroup, msg_priority_t_QTX_Lib priority,
                                            kcg_int value_1, kcg_int value_2, kcg_bool repeat,
                                            outC_MsgPutRepeat_IntInt_ValidatedFunctions *outC) {
  RepeatedPut(state, code, group, subgroup, priority, value_1, value_2, repeat, &outC->logic, &outC->message,
              msg_put_IntInt_QTX_Lib);
}

void MsgPutRepeat_IntInt_Stat_init_ValidatedFunctions(outC_MsgPutRepeat_IntInt_Stat_ValidatedFunctions *outC) {
  outC->active = kcg_false;
  msg_put_IntInt_init_QTX_Lib(&outC->message);
  MsgPutRepeatLogic_init_ValidatedFunctionsPriv(&outC->logic);
}

// active keeps its last value here and is worked out afresh by the next call.
void MsgPutRepeat_IntInt_Stat_reset_ValidatedFunctions(outC_MsgPutRepeat_IntInt_Stat_ValidatedFunctions *outC) {
  msg_put_IntInt_reset_QTX_Lib(&outC->message);
  MsgPutRepeatLogic_reset_ValidatedFunctionsPriv(&outC->logic);
}

void MsgPutRepeat_IntInt_Stat_ValidatedFunctions(kcg_bool state, kcg_int code, msg_group_t_QTX_Lib group,
                                                 msg_subgroup_t_QTX_Lib subgroup, msg_priority_t_QTX_Lib priority,
                                                 kcg_int value_1, kcg_int value_2, kcg_bool repeat,
                                                 outC_MsgPutRepeat_IntInt_Stat_ValidatedFunctions *outC) {
  // Follows the condition, not the message. When a once-only state comes a second time, the
  // message is held back but active is still true, so the error handlers below go on reporting the
  // error. A code of 0 switches both off.
  outC->active = state && code != 0;
  RepeatedPut(state, code, group, subgroup, priority, value_1, value_2, repeat, &outC->logic, &outC->message,
              msg_put_IntInt_QTX_Lib);
}

void DA32Feedback_init_ValidatedFunctions(outC_DA32Feedback_ValidatedFunctions *outC) {
  outC->feedback_missing = kcg_false;
  outC->unexpected_feedback = kcg_false;
  TON_init_ValidatedFunctions(&outC->unexpected_timer);
  TON_init_ValidatedFunctions(&outC->missing_timer);
}

// Only the timers are restarted; the two result flags hold their old values until the next call
// copies the timer outputs.
void DA32Feedback_reset_ValidatedFunctions(outC_DA32Feedback_ValidatedFunctions *outC) {
  TON_reset_ValidatedFunctions(&outC->unexpected_timer);
  TON_reset_ValidatedFunctions(&outC->missing_timer);
}

// Compares a command with its feedback. The two mismatches exclude each other, so at most one
// timer has a true input in a cycle, and each mismatch has its own delay.
void DA32Feedback_ValidatedFunctions(kcg_bool feedback, kcg_bool command, kcg_int missing_delay,
                                     kcg_int unexpected_delay, outC_DA32Feedback_ValidatedFunctions *outC) {
  // Both timers are called in every cycle, also with a false input, because that call is what ends
  // a running delay once command and feedback agree again.
  TON_ValidatedFunctions(command && !feedback, missing_delay, &outC->missing_timer);
  outC->feedback_missing = outC->missing_timer.out;
  TON_ValidatedFunctions(feedback && !command, unexpected_delay, &outC->unexpected_timer);
  outC->unexpected_feedback = outC->unexpected_timer.out;
}

void DA32ErrorHandler_init_ValidatedFunctions(outC_DA32ErrorHandler_ValidatedFunctions *outC) {
  outC->pass_through = kcg_false;
  outC->any_active = kcg_false;
  MsgPutRepeat_IntInt_Stat_init_ValidatedFunctions(&outC->message_b);
  MsgPutRepeat_IntInt_Stat_init_ValidatedFunctions(&outC->message_a);
}

// pass_through and any_active are not cleared; the next call overwrites both.
void DA32ErrorHandler_reset_ValidatedFunctions(outC_DA32ErrorHandler_ValidatedFunctions *outC) {
  MsgPutRepeat_IntInt_Stat_reset_ValidatedFunctions(&outC->message_b);
  MsgPutRepeat_IntInt_Stat_reset_ValidatedFunctions(&outC->message_a);
}

void DA32ErrorHandler_ValidatedFunctions(kcg_bool pass, kcg_bool error_a, kcg_bool error_b, kcg_int code_a,
                                         kcg_int code_b, kcg_bool repeat,
                                         outC_DA32ErrorHandler_ValidatedFunctions *outC) {
  // pass is only handed through. It has no influence on the messages or on any_active.
  outC->pass_through = pass;
  const kcg_bool errors[2] = {error_a, error_b};
  // Both messages carry this same number as first value, so either one tells the state of the two
  // errors together.
  const kcg_int pair = BoolVect2Int_digital_2(errors);
  ActorMessage(error_a, code_a, pair, 0, repeat, &outC->message_a);
  ActorMessage(error_b, code_b, pair, 0, repeat, &outC->message_b);
  // Built from active rather than from the message logic, so an error that has used up its
  // once-only message still counts, while an error whose code is 0 does not.
  outC->any_active = outC->message_a.active || outC->message_b.active;
}

// Turns five feedback signals into at most one of eight results. The terms exclude each other, and
// a change to one must keep that. Some patterns give no result at all, such as s2 with s3.
void OA16FeedbackDigOn_ValidatedFunctionsPriv(kcg_bool s1, kcg_bool s2, kcg_bool s3, kcg_bool s4, kcg_bool s5,
                                              kcg_bool on, kcg_bool *o1, kcg_bool *o2, kcg_bool *o3, kcg_bool *o4,
                                              kcg_bool *o5, kcg_bool *o6, kcg_bool *o7, kcg_bool *o8) {
  // Outputs 1, 3 and 7 are always false here. With no signal set output 6 comes; s1 alone gives
  // output 2, s2 alone output 4, s3 or s4 alone output 5, s5 alone output 8. With s4 and s5
  // together output 5 is barred by s5, and output 8 comes.
  const bool v[8] = {false,
                     s1 && !s2,
                     false,
                     s2 && !s3 && !s4,
                     (s3 || s4) && !s1 && !s2 && !s5,
                     !s1 && !s2 && !s3 && !s4 && !s5,
                     false,
                     s5 && !s1 && !s2 && !s3};
  Outputs{{o1, o2, o3, o4, o5, o6, o7, o8}}.Set(on, v);
}

// Unlike the DigOn decoder, this one gives no result when all five signals are false. Here too at
// most one output is true.
void OA16FeedbackOff_ValidatedFunctionsPriv(kcg_bool s1, kcg_bool s2, kcg_bool s3, kcg_bool s4, kcg_bool s5,
                                            kcg_bool on, kcg_bool *o1, kcg_bool *o2, kcg_bool *o3, kcg_bool *o4,
                                            kcg_bool *o5, kcg_bool *o6, kcg_bool *o7, kcg_bool *o8) {
  // s3 alone gives output 3, s2 alone output 4, s1 or s4 alone output 5, s5 alone output 7. For s1
  // with s5 the first part of output 5 is barred by s5, so output 7 comes.
  const bool v[8] = {false,
                     false,
                     s3 && !s1 && !s2 && !s4 && !s5,
                     s2 && !s3 && !s4,
                     (s1 && !s2 && !s4 && !s5) || (s4 && !s2 && !s3),
                     false,
                     s5 && !s2 && !s4,
                     false};
  Outputs{{o1, o2, o3, o4, o5, o6, o7, o8}}.Set(on, v);
}

// Takes four signals only, and again sets at most one output; outputs 6 to 8 are always cleared.
void OA16FeedbackPWMOn_ValidatedFunctionsPriv(kcg_bool s1, kcg_bool s2, kcg_bool s3, kcg_bool s4, kcg_bool on,
                                              kcg_bool *o1, kcg_bool *o2, kcg_bool *o3, kcg_bool *o4,
                                              kcg_bool *o5, kcg_bool *o6, kcg_bool *o7, kcg_bool *o8) {
  // s1 and s4 together have a result of their own: s4 alone gives output 1, s1 alone output 2,
  // both output 5. s2 with s4 gives none.
  const bool v[8] = {s4 && !s1 && !s2 && !s3,
                     s1 && !s2 && !s4,
                     s3 && !s1 && !s2 && !s4,
                     s2 && !s3 && !s4,
                     s1 && s4 && !s2 && !s3,
                     false,
                     false,
                     false};
  Outputs{{o1, o2, o3, o4, o5, o6, o7, o8}}.Set(on, v);
}

void OA16ErrorHandler_init_ValidatedFunctions(outC_OA16ErrorHandler_ValidatedFunctions *outC) {
  outC->any_active = kcg_false;
  outC->error_number = 0;
  for (OA16Channel_ValidatedFunctions &ch : outC->channels) {
    MsgPutRepeat_IntInt_Stat_init_ValidatedFunctions(&ch.message);
    TON_init_ValidatedFunctions(&ch.timer);
  }
}

// error_number and any_active stay until the next call, which builds both from zero.
void OA16ErrorHandler_reset_ValidatedFunctions(outC_OA16ErrorHandler_ValidatedFunctions *outC) {
  for (OA16Channel_ValidatedFunctions &ch : outC->channels) {
    MsgPutRepeat_IntInt_Stat_reset_ValidatedFunctions(&ch.message);
    TON_reset_ValidatedFunctions(&ch.timer);
  }
}

// Delays eight conditions, sends a message for each one that lasts, and sums them up in one error
// number and one flag. Code, delay, error number and channel memory belong together by index, so
// their order must stay the same.
void OA16ErrorHandler_ValidatedFunctions(
    kcg_bool condition_1, kcg_int code_1, kcg_int delay_1, kcg_bool condition_2, kcg_int code_2, kcg_int delay_2,
    kcg_bool condition_3, kcg_int code_3, kcg_int delay_3, kcg_bool condition_4, kcg_int code_4, kcg_int delay_4,
    kcg_bool condition_5, kcg_int code_5, kcg_int delay_5, kcg_bool condition_6, kcg_int code_6, kcg_int delay_6,
    kcg_bool condition_7, kcg_int code_7, kcg_int delay_7, kcg_bool condition_8, kcg_int code_8, kcg_int delay_8,
    kcg_bool repeat, kcg_int value_1, outC_OA16ErrorHandler_ValidatedFunctions *outC) {
  const kcg_bool conditions[8] = {condition_1, condition_2, condition_3, condition_4,
                                  condition_5, condition_6, condition_7, condition_8};
  const kcg_int codes[8] = {code_1, code_2, code_3, code_4, code_5, code_6, code_7, code_8};
  const kcg_int delays[8] = {delay_1, delay_2, delay_3, delay_4, delay_5, delay_6, delay_7, delay_8};
  for (int k = 0; k < 8; ++k) {
    OA16Channel_ValidatedFunctions &ch = outC->channels[k];
    // The delayed condition, not the raw one, drives the message; a condition shorter than its
    // delay leaves no trace in the results.
    TON_ValidatedFunctions(conditions[k], delays[k], &ch.timer);
    ActorMessage(ch.timer.out, codes[k], value_1, kOA16ErrorNumbers[k], repeat, &ch.message);
  }
  outC->error_number = 0;
  outC->any_active = kcg_false;
  // Runs downwards, so the highest active channel gives the number. With channels 2 and 5 active
  // the result is 108, from channel 5, while both messages are still put. A channel with code 0 is
  // never active and is skipped.
  for (int k = 7; k >= 0; --k) {
    if (!outC->channels[k].message.active) continue;
    if (outC->error_number == 0) outC->error_number = kOA16ErrorNumbers[k];
    outC->any_active = kcg_true;
  }
}

}  // extern "C"
