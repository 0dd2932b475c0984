// Machine messages through the run-time's message services.
#include <cstring>

#include "ctl/binding.h"
#include "platform/qtx_messages.h"

extern "C" {

// Raises, clears and acknowledges machine messages through run-time calls and reads the message
// lists back. Callers pass small group, subgroup and priority numbers, which the convert functions
// turn into bit fields of a 32-bit class word; the readers mask the same fields out again. The put
// and acknowledge blocks are meant for cyclic calls: their outC state turns input levels into
// single requests, so each instance needs its own outC and an init before its first call. The
// readers keep no state and address either the program's own list or that of a line named by text.
const msg_group_t_QTX_Lib group_applicat_QTX_Lib = 0;
const msg_group_t_QTX_Lib group_smallsystem_QTX_Lib = 1;
const msg_group_t_QTX_Lib group_pekra_QTX_Lib = 2;

// Values 0 to 7 double as the code itself, which the conversion shifts into place; 9 and 10 are
// not assigned and convert to 0.
const msg_subgroup_t_QTX_Lib subgroup_applicat_undefined_QTX_Lib = 0;
const msg_subgroup_t_QTX_Lib subgroup_applicat_sensor_QTX_Lib = 1;
const msg_subgroup_t_QTX_Lib subgroup_applicat_actor_QTX_Lib = 2;
const msg_subgroup_t_QTX_Lib subgroup_applicat_safety_QTX_Lib = 3;
const msg_subgroup_t_QTX_Lib subgroup_applicat_drive_QTX_Lib = 4;
const msg_subgroup_t_QTX_Lib subgroup_applicat_machine_QTX_Lib = 5;
const msg_subgroup_t_QTX_Lib subgroup_applicat_engine_QTX_Lib = 6;
const msg_subgroup_t_QTX_Lib subgroup_applicat_service_QTX_Lib = 7;
const msg_subgroup_t_QTX_Lib subgroup_smallsystem_miningexcavator_QTX_Lib = 8;
const msg_subgroup_t_QTX_Lib subgroup_pekra_event_QTX_Lib = 11;

// The number in each name is the hex digit of the converted code, while the value is only an
// index: priority_10_error is 2, and kCodes[2] is 0xA000. Reordering these constants means
// reordering kCodes as well.
const msg_priority_t_QTX_Lib priority_13_critical_QTX_Lib = 0;
const msg_priority_t_QTX_Lib priority_12_system_QTX_Lib = 1;
const msg_priority_t_QTX_Lib priority_10_error_QTX_Lib = 2;
const msg_priority_t_QTX_Lib priority_08_warning_QTX_Lib = 3;
const msg_priority_t_QTX_Lib priority_06_notice_QTX_Lib = 4;
const msg_priority_t_QTX_Lib priority_04_info_QTX_Lib = 5;
const msg_priority_t_QTX_Lib priority_03_debug_QTX_Lib = 6;
const msg_priority_t_QTX_Lib priority_01_unaware_QTX_Lib = 7;

void msg_group_t_init_QTX_Lib(msg_group_t_QTX_Lib *group) { *group = 0; }
void msg_subgroup_t_init_QTX_Lib(msg_subgroup_t_QTX_Lib *subgroup) { *subgroup = 0; }
void msg_priority_t_init_QTX_Lib(msg_priority_t_QTX_Lib *priority) { *priority = 0; }

uint32_t qtx_lib_convert_msg_group_enum(msg_group_t_QTX_Lib group) {
  switch (group) {
    case 0: return 0x80000000u;
    case 1: return 0xB0000000u;
    case 2: return 0x90000000u;
    default: return 0;
  }
}

uint32_t qtx_lib_convert_msg_subgroup_enum(msg_subgroup_t_QTX_Lib subgroup) {
  // The shift puts the number in bits 24 to 27, the part ReadEntry masks with 0x0F000000; 5
  // becomes 0x05000000.
  if (subgroup >= 0 && subgroup <= 7) return static_cast<uint32_t>(subgroup) << 24;
  // The mining-excavator and event subgroups of the other groups share the
  // safety subgroup's code; reading a class word back therefore needs the group.
  if (subgroup == 8 || subgroup == 11) return 0x3000000u;
  return 0;
}

uint32_t qtx_lib_convert_msg_priority_enum(msg_priority_t_QTX_Lib priority) {
  static const uint32_t kCodes[8] = {0xD000, 0xC000, 0xA000, 0x8000, 0x6000, 0x4000, 0x3000, 0x1000};
  if (priority >= 0 && priority <= 7) return kCodes[priority];
  // An unknown priority falls back to the debug code, whereas an unknown group or subgroup gives
  // 0.
  return 0x3000;
}

}  // extern "C"

namespace {

// Flag bits at the low end of a class word. They lie below the priority field 0xF000, so they can
// be OR-ed in or tested without touching group, subgroup or priority.
constexpr uint32_t kClassCleared = 0x1;
constexpr uint32_t kClassAcknowledged = 0x8;

uint32_t RealBits(kcg_real v) {
  uint32_t bits;
  // Copies the bit pattern instead of converting the number, so fractions survive the trip through
  // an integer argument; 1.0 in single precision travels as 0x3F800000.
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

void Put(kcg_int code, msg_group_t_QTX_Lib group, msg_subgroup_t_QTX_Lib subgroup, msg_priority_t_QTX_Lib priority,
         uint32_t transition, uint32_t value_1, uint32_t value_2) {
  // The run-time's answer is not looked at: a rejected put is not repeated.
  ctl::CallCore<ctl_rt::slot::kMessagePut>(static_cast<uint32_t>(code), qtx_lib_convert_msg_group_enum(group),
                                           qtx_lib_convert_msg_subgroup_enum(subgroup),
                                           qtx_lib_convert_msg_priority_enum(priority), transition, value_1, value_2);
}

// Raise once per activation, clear once per deactivation, with the values of
// the cycle in which each happens.
void LevelPut(kcg_bool active, kcg_int code, msg_group_t_QTX_Lib group, msg_subgroup_t_QTX_Lib subgroup,
              msg_priority_t_QTX_Lib priority, uint32_t value_1, uint32_t value_2, outC_msg_put_QTX_Lib *outC) {
  // With active running 0, 1, 1, 0 the second cycle raises, the third sends nothing and the fourth
  // clears. The clear carries the code and class passed in that last cycle, so a caller must hold
  // them steady while active, or the clear names a different message.
  if (active) {
    if (outC->state == 0) Put(code, group, subgroup, priority, QTX_MSG_RAISED, value_1, value_2);
    outC->state = 1;
  } else {
    if (outC->state == 1) Put(code, group, subgroup, priority, QTX_MSG_CLEARED, value_1, value_2);
    outC->state = 0;
  }
}

uint32_t ClassWord(msg_group_t_QTX_Lib group, msg_subgroup_t_QTX_Lib subgroup, msg_priority_t_QTX_Lib priority) {
  // The three fields occupy separate bits, so OR joins them without loss: group 1, subgroup 8 and
  // priority 3 give 0xB0000000, 0x03000000 and 0x8000, together 0xB3008000.
  return qtx_lib_convert_msg_group_enum(group) | qtx_lib_convert_msg_subgroup_enum(subgroup) |
         qtx_lib_convert_msg_priority_enum(priority);
}

// True on a rising input; remembers the input.
bool Rising(kcg_bool in, kcg_int *previous) {
  // The old value has to be read before the next line overwrites it; the other way round no edge
  // would ever be seen.
  const bool edge = in && *previous == 0;
  *previous = in ? 1 : 0;
  return edge;
}

// Bundles the caller's output pointers so that the own-list and line readers can share ReadEntry.
// It owns nothing, and ReadEntry writes through every pointer without a test, so none may be null.
struct EntryFields {
  kcg_bool *valid;
  kcg_int *code;
  kcg_int *group_bits;
  kcg_int *subgroup_bits;
  kcg_int *priority_bits;
  kcg_bool *acknowledged;
  kcg_bool *active;
};

// The list handle of a line, or false when the run-time does not know the line.
bool LineHandle(const char *line, uint32_t *handle) {
  return ctl::CallCore<ctl_rt::slot::kMessageLineHandle>(handle, line) == 0;
}

// This one value serves two purposes: MsgGetState_QTX_Lib passes it as the list handle, and
// MsgGetInfo_QTX_Lib compares it with an entry's owner.
uint32_t OwnOwner() { return ctl::CallCore<ctl_rt::slot::kOwnMessageOwner>(); }

// Reads entry `position` and reports it when its owner is the one that
// owner_of() names (asked only for a present entry).
template <typename OwnerOf>
void ReadEntry(kcg_int position, const EntryFields &out, OwnerOf owner_of) {
  *out.valid = kcg_false;
  *out.code = 0;
  *out.group_bits = 0;
  *out.subgroup_bits = 0;
  *out.priority_bits = 0;
  *out.acknowledged = kcg_false;
  *out.active = kcg_false;
  uint32_t class_word = 0, owner = 0, code = 0, further = 0;
  // In this service 0 means there is no entry at the position, the reverse of the line-handle and
  // list-state calls, where 0 is success. The outputs were cleared beforehand, so an early return
  // reports an invalid, empty entry.
  if (ctl::CallCore<ctl_rt::slot::kMessageListEntry>(position, &class_word, &owner, nullptr, nullptr, &code, &further,
                                                     nullptr) == 0)
    return;
  uint32_t expected = 0;
  // An entry of another owner is reported like a missing one. For a matching entry the class word
  // is split by masks: 0xB3008008 gives group 0xB0000000, subgroup 0x03000000 and priority 0x8000,
  // acknowledged and still active. The group codes have the top bit set and therefore show up as
  // negative kcg_int values.
  if (!owner_of(&expected) || owner != expected) return;
  *out.valid = kcg_true;
  *out.code = static_cast<kcg_int>(code);
  *out.group_bits = static_cast<kcg_int>(class_word & 0xF0000000u);
  *out.subgroup_bits = static_cast<kcg_int>(class_word & 0x0F000000u);
  *out.priority_bits = static_cast<kcg_int>(class_word & 0x0000F000u);
  *out.acknowledged = (class_word & kClassAcknowledged) != 0;
  *out.active = (class_word & kClassCleared) == 0;
}

void ListState(bool found, uint32_t handle, kcg_int *total, kcg_int *second, kcg_int *third, kcg_int *oldest,
               kcg_int *newest) {
  int32_t w[5] = {0, 0, 0, 0, 0};
  // The test of found comes first so that a missing handle never reaches the run-time. Either
  // failure sets all five outputs to zero instead of leaving old figures standing.
  if (!found || ctl::CallCore<ctl_rt::slot::kMessageListState>(handle, &w[0], &w[1], &w[2], &w[3], &w[4]) != 0) {
    *total = *second = *third = *oldest = *newest = 0;
    return;
  }
  // The run-time's words 2 and 3 come out swapped.
  *total = w[0];
  *second = w[2];
  *third = w[1];
  *oldest = w[3];
  *newest = w[4];
}

void LineState(const char *line, kcg_int *total, kcg_int *second, kcg_int *third, kcg_int *oldest,
               kcg_int *newest) {
  uint32_t handle = 0;
  const bool found = LineHandle(line, &handle);
  ListState(found, handle, total, second, third, oldest, newest);
}

void LineInfo(const char *line, kcg_int position, const EntryFields &out) {
  // The line's handle is the owner to match. It is looked up afresh for each present entry, so no
  // handle is kept between calls.
  ReadEntry(position, out, [line](uint32_t *handle) { return LineHandle(line, handle); });
}

void LineAcknowledge(const char *line, kcg_bool acknowledge, kcg_int position, outC_MsgOperatorAck_QTX_Lib *outC) {
  if (!acknowledge) {
    outC->previous_acknowledge = 0;
    return;
  }
  // Rising would record the edge before the handle is known, and a failed look-up would then lose
  // the request; here the edge is stored by hand at the end.
  if (outC->previous_acknowledge != 0) return;
  uint32_t handle = 0;
  // Without the line's handle the edge stays unseen, so the next cycle tries again.
  if (!LineHandle(line, &handle)) return;
  ctl::CallCore<ctl_rt::slot::kMessageAcknowledge>(handle, position);
  outC->previous_acknowledge = 1;
}

}  // namespace

extern "C" {

void msg_put_init_QTX_Lib(outC_msg_put_QTX_Lib *outC) { outC->state = 0; }
// After a reset an input that is still active raises the message again, while one that has gone
// inactive sends no clear.
void msg_put_reset_QTX_Lib(outC_msg_put_QTX_Lib *outC) { outC->state = 0; }
void msg_put_QTX_Lib(kcg_bool active, kcg_int code, msg_group_t_QTX_Lib group, msg_subgroup_t_QTX_Lib subgroup,
                     msg_priority_t_QTX_Lib priority, kcg_real value_1, kcg_real value_2,
                     outC_msg_put_QTX_Lib *outC) {
  LevelPut(active, code, group, subgroup, priority, RealBits(value_1), RealBits(value_2), outC);
}

void msg_put_IntInt_init_QTX_Lib(outC_msg_put_IntInt_QTX_Lib *outC) { outC->state = 0; }
void msg_put_IntInt_reset_QTX_Lib(outC_msg_put_IntInt_QTX_Lib *outC) { outC->state = 0; }
void msg_put_IntInt_QTX_Lib(kcg_bool active, kcg_int code, msg_group_t_QTX_Lib group,
                            msg_subgroup_t_QTX_Lib subgroup, msg_priority_t_QTX_Lib priority, kcg_int value_1,
                            kcg_int value_2, outC_msg_put_IntInt_QTX_Lib *outC) {
  LevelPut(active, code, group, subgroup, priority, static_cast<uint32_t>(value_1), static_cast<uint32_t>(value_2),
           outC);
}

void msg_put_short_init_QTX_Lib(outC_msg_put_short_QTX_Lib *outC) { outC->state = 0; }
void msg_put_short_reset_QTX_Lib(outC_msg_put_short_QTX_Lib *outC) { outC->state = 0; }
void msg_put_short_QTX_Lib(kcg_bool active, kcg_int code, msg_group_t_QTX_Lib group,
                           msg_subgroup_t_QTX_Lib subgroup, msg_priority_t_QTX_Lib priority,
                           outC_msg_put_short_QTX_Lib *outC) {
  LevelPut(active, code, group, subgroup, priority, 0, 0, outC);
}

void msg_put_EdgeIntInt_init_QTX_Lib(outC_msg_put_EdgeIntInt_QTX_Lib *outC) {
  outC->previous_set = 0;
  outC->previous_clear = 0;
}
void msg_put_EdgeIntInt_reset_QTX_Lib(outC_msg_put_EdgeIntInt_QTX_Lib *outC) {
  msg_put_EdgeIntInt_init_QTX_Lib(outC);
}
void msg_put_EdgeIntInt_QTX_Lib(kcg_bool set, kcg_bool clear, kcg_int code, msg_group_t_QTX_Lib group,
                                msg_subgroup_t_QTX_Lib subgroup, msg_priority_t_QTX_Lib priority,
                                kcg_int value_1, kcg_int value_2, outC_msg_put_EdgeIntInt_QTX_Lib *outC) {
  const uint32_t v1 = static_cast<uint32_t>(value_1), v2 = static_cast<uint32_t>(value_2);
  // When both inputs rise in the same cycle the raise goes out before the clear. The clear depends
  // on its own edge alone, so it is sent even if no raise came before it.
  if (Rising(set, &outC->previous_set)) Put(code, group, subgroup, priority, QTX_MSG_RAISED, v1, v2);
  if (Rising(clear, &outC->previous_clear)) Put(code, group, subgroup, priority, QTX_MSG_CLEARED, v1, v2);
}

void msg_put_Stacked4Int_init_QTX_Lib(outC_msg_put_Stacked4Int_QTX_Lib *outC) {
  msg_put_EdgeIntInt_init_QTX_Lib(outC);
}
void msg_put_Stacked4Int_reset_QTX_Lib(outC_msg_put_Stacked4Int_QTX_Lib *outC) {
  msg_put_EdgeIntInt_init_QTX_Lib(outC);
}
void msg_put_Stacked4Int_QTX_Lib(kcg_bool set, kcg_bool clear, kcg_int code, msg_group_t_QTX_Lib group_1,
                                 msg_subgroup_t_QTX_Lib subgroup_1, msg_priority_t_QTX_Lib priority_1,
                                 kcg_int a, kcg_int b, kcg_int c, msg_group_t_QTX_Lib group_2,
                                 msg_subgroup_t_QTX_Lib subgroup_2, msg_priority_t_QTX_Lib priority_2,
                                 kcg_int d, kcg_int e, outC_msg_put_Stacked4Int_QTX_Lib *outC) {
  const uint32_t class_1 = ClassWord(group_1, subgroup_1, priority_1);
  const uint32_t class_2 = ClassWord(group_2, subgroup_2, priority_2);
  const uint32_t word = static_cast<uint32_t>(code);
  if (Rising(set, &outC->previous_set))
    ctl::CallCore<ctl_rt::slot::kMessagePutStacked>(word, class_1, a, b, c, class_2, d, e);
  if (Rising(clear, &outC->previous_clear)) {
    // This call takes no transition argument, so the clear is marked by bit 0 in both class words;
    // 0xB3008000 becomes 0xB3008001. The values are those of the clearing cycle.
    ctl::CallCore<ctl_rt::slot::kMessagePutStacked>(word, class_1 | kClassCleared, a, b, c, class_2 | kClassCleared, d,
                                                    e);
  }
}

void MsgOperatorAck_init_QTX_Lib(outC_MsgOperatorAck_QTX_Lib *outC) { outC->previous_acknowledge = 0; }
void MsgOperatorAck_reset_QTX_Lib(outC_MsgOperatorAck_QTX_Lib *outC) { outC->previous_acknowledge = 0; }
void MsgOperatorAck_QTX_Lib(kcg_bool acknowledge, kcg_int code, msg_group_t_QTX_Lib group,
                            msg_subgroup_t_QTX_Lib subgroup, msg_priority_t_QTX_Lib priority,
                            outC_MsgOperatorAck_QTX_Lib *outC) {
  // The message is named by code and class here, while the CAN1 and LAN3 variants name it by its
  // position in the line's list.
  if (Rising(acknowledge, &outC->previous_acknowledge)) {
    Put(code, group, subgroup, priority, QTX_MSG_ACKNOWLEDGED, 0, 0);
  }
}

void MsgOperatorAckCAN1_init(outC_MsgOperatorAckCAN1 *outC) { outC->previous_acknowledge = 0; }
void MsgOperatorAckCAN1_reset(outC_MsgOperatorAckCAN1 *outC) { outC->previous_acknowledge = 0; }
void MsgOperatorAckCAN1(kcg_bool acknowledge, kcg_int position, outC_MsgOperatorAckCAN1 *outC) {
  LineAcknowledge("CAN1", acknowledge, position, outC);
}

void MsgOperatorAckLAN3_init(outC_MsgOperatorAckLAN3 *outC) { outC->previous_acknowledge = 0; }
void MsgOperatorAckLAN3_reset(outC_MsgOperatorAckLAN3 *outC) { outC->previous_acknowledge = 0; }
void MsgOperatorAckLAN3(kcg_bool acknowledge, kcg_int position, outC_MsgOperatorAckLAN3 *outC) {
  LineAcknowledge("LAN3", acknowledge, position, outC);
}

void MsgGetState_QTX_Lib(kcg_int *total, kcg_int *second, kcg_int *third, kcg_int *oldest, kcg_int *newest) {
  ListState(true, OwnOwner(), total, second, third, oldest, newest);
}
void MsgGetStateCAN1(kcg_int *total, kcg_int *second, kcg_int *third, kcg_int *oldest, kcg_int *newest) {
  LineState("CAN1", total, second, third, oldest, newest);
}
void MsgGetStateLAN3(kcg_int *total, kcg_int *second, kcg_int *third, kcg_int *oldest, kcg_int *newest) {
  LineState("LAN3", total, second, third, oldest, newest);
}

void MsgGetInfo_QTX_Lib(kcg_int position, kcg_bool *valid, kcg_int *code, kcg_int *group_bits,
                        kcg_int *subgroup_bits, kcg_int *priority_bits, kcg_bool *acknowledged, kcg_bool *active) {
  ReadEntry(position, {valid, code, group_bits, subgroup_bits, priority_bits, acknowledged, active},
            [](uint32_t *owner) {
              *owner = OwnOwner();
              return true;
            });
}
void MsgGetInfoCAN1(kcg_int position, kcg_bool *valid, kcg_int *code, kcg_int *group_bits, kcg_int *subgroup_bits,
                    kcg_int *priority_bits, kcg_bool *acknowledged, kcg_bool *active) {
  LineInfo("CAN1", position, {valid, code, group_bits, subgroup_bits, priority_bits, acknowledged, active});
}
void MsgGetInfoLAN3(kcg_int position, kcg_bool *valid, kcg_int *code, kcg_int *group_bits, kcg_int *subgroup_bits,
                    kcg_int *priority_bits, kcg_bool *acknowledged, kcg_bool *active) {
  LineInfo("LAN3", position, {valid, code, group_bits, subgroup_bits, priority_bits, acknowledged, active});
}

void MsgGetTopIdx_QTX_Lib(kcg_int lowest, kcg_int start, kcg_int positions[10]) {
  // Position 0 is accepted as a real one, so -1 marks the unused slots. They are filled before the
  // range check so that a rejected range also returns ten defined values.
  for (int i = 0; i < 10; ++i) positions[i] = -1;
  if (start < lowest || lowest < 0) return;
  int stored = 0;
  // Walks downward and skips entries that are missing or belong to another owner. With lowest 2,
  // start 5 and no own entry at 4, the result is 5, 3, 2 and then seven times -1. Because lowest
  // is at least 0, position stops at -1 at the latest.
  for (kcg_int position = start; position >= lowest && stored < 10; --position) {
    kcg_bool valid = kcg_false, acknowledged = kcg_false, active = kcg_false;
    kcg_int code = 0, group = 0, subgroup = 0, priority = 0;
    MsgGetInfo_QTX_Lib(position, &valid, &code, &group, &subgroup, &priority, &acknowledged, &active);
    if (valid) positions[stored++] = position;
  }
}

}  // extern "C"
