// Machine messages checked on the host run-time's call log.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/qtx_messages.h"
#include "runtime_fixture.h"

namespace {

using ctl_host::Call;
using ctl_host::MessageEntry;
using ctl_host::MessageList;

// Runs the put, acknowledge and list-reading blocks for single cycles and compares the calls they
// make to the host, or the outputs they return, with exact expected words. Put tests read the log
// of slot 8 (slot 111 for stacked puts), while list tests prepare entries with known owners and
// read them back. Float values travel as raw 32-bit words, so this helper converts expected values
// the same way; that also lets NaN and negative zero be compared, which float equality could not
// do.
uint32_t Bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// One logged put. Transition 0 raises the message and 1 clears it; the values are kept as unsigned
// words whatever their type was.
struct PutRecord {
  int cycle;
  uint32_t transition, value_1, value_2;
  bool operator==(const PutRecord& o) const {
    return cycle == o.cycle && transition == o.transition && value_1 == o.value_1 && value_2 == o.value_2;
  }
};

// GoogleTest prints records through this operator when two lists differ; otherwise a failure would
// show raw bytes.
std::ostream& operator<<(std::ostream& os, const PutRecord& p) {
  return os << "{cycle " << p.cycle << ", transition " << p.transition << ", " << p.value_1 << ", " << p.value_2
            << "}";
}

class MessagesTest : public ctl_test::RuntimeTest {
 protected:
  // The slot-8 puts logged since the last call, tagged with the cycle.
  void Collect(int cycle, std::vector<PutRecord>* out) {
    for (const Call& c : rt().CallsTo(8)) {
      out->push_back({cycle, static_cast<uint32_t>(c.Int(4)), static_cast<uint32_t>(c.Int(5)),
                      static_cast<uint32_t>(c.Int(6))});
    }
    // Emptying the log here ensures that each put is collected once, under the cycle that caused
    // it.
    rt().ClearCalls();
  }
};

TEST(MessageClassification, HostCodes) {
  // Values outside 0 to 2 have no group and give 0.
  const std::vector<std::pair<int32_t, uint32_t>> groups = {
      {0, 0x80000000u}, {1, 0xB0000000u}, {2, 0x90000000u}, {3, 0}, {-1, 0}};
  for (const auto& [value, code] : groups) EXPECT_EQ(qtx_lib_convert_msg_group_enum(value), code) << value;
  // 8 and 11 share the host code of 3, so the mapping cannot be reversed from the code alone.
  const std::vector<std::pair<int32_t, uint32_t>> subgroups = {
      {0, 0},          {1, 0x1000000u}, {2, 0x2000000u}, {3, 0x3000000u}, {4, 0x4000000u}, {5, 0x5000000u},
      {6, 0x6000000u}, {7, 0x7000000u}, {8, 0x3000000u}, {9, 0},          {10, 0},         {11, 0x3000000u},
      {12, 0},         {-1, 0}};
  for (const auto& [value, code] : subgroups) EXPECT_EQ(qtx_lib_convert_msg_subgroup_enum(value), code) << value;
  // Numbers outside 0 to 7 take the same code as 6, 0x3000, rather than 0.
  const std::vector<std::pair<int32_t, uint32_t>> priorities = {
      {0, 0xD000}, {1, 0xC000}, {2, 0xA000}, {3, 0x8000}, {4, 0x6000},
      {5, 0x4000}, {6, 0x3000}, {7, 0x1000}, {8, 0x3000}, {-3, 0x3000}};
  for (const auto& [value, code] : priorities) EXPECT_EQ(qtx_lib_convert_msg_priority_enum(value), code) << value;
  // Each priority name carries its code's top nibble.
  EXPECT_EQ(qtx_lib_convert_msg_priority_enum(priority_13_critical_QTX_Lib), 0xD000u);
  EXPECT_EQ(qtx_lib_convert_msg_priority_enum(priority_01_unaware_QTX_Lib), 0x1000u);
  EXPECT_EQ(subgroup_pekra_event_QTX_Lib, 11);
  // Starts at a nonzero value so that the init has something to change.
  msg_group_t_QTX_Lib g = 2;
  msg_group_t_init_QTX_Lib(&g);
  EXPECT_EQ(g, 0);
}

struct LevelStep {
  bool active;
  float value_1, value_2;
};

struct LevelCase {
  std::string name;
  std::vector<LevelStep> steps;
  std::vector<PutRecord> expected;
};

class LevelPutTest : public MessagesTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LevelPutTest, OneRaiseAndOneClearPerActivation) {
  const LevelCase& c = GetParam();
  outC_msg_put_QTX_Lib record;
  // The record is filled with garbage first, so the reset has to set whatever the first cycle
  // reads.
  std::memset(&record, 0x5A, sizeof record);
  msg_put_reset_QTX_Lib(&record);
  std::vector<PutRecord> puts;
  for (size_t i = 0; i < c.steps.size(); ++i) {
    const LevelStep& s = c.steps[i];
    // Code and classification stay the same in each cycle; just the active input and the two
    // values vary between steps.
    msg_put_QTX_Lib(s.active, 0x1234, group_applicat_QTX_Lib, subgroup_applicat_drive_QTX_Lib,
                    priority_10_error_QTX_Lib, s.value_1, s.value_2, &record);
    Collect(static_cast<int>(i), &puts);
  }
  EXPECT_EQ(puts, c.expected);
}

// Makes GoogleTest print a parameter by its name instead of dumping its bytes.
void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

// In ClearCarriesValuesOfClearingCycle, cycle 0 raises with 1.5 and 2.5, and cycle 1 is held, so
// its 9s are not sent. Cycle 2 clears with its own 7 and -8, cycle 3 is idle, and cycle 4 raises
// again. The case names become test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Messages, LevelPutTest,
    ::testing::Values(
        LevelCase{"TrueAtResetRaisesInFirstCycle",
                  {{true, 1, 2}, {true, 3, 4}},
                  {{0, 0, Bits(1), Bits(2)}}},
        LevelCase{"FalseSendsNothing", {{false, 1, 2}, {false, 1, 2}, {false, 0, 0}}, {}},
        LevelCase{"ClearCarriesValuesOfClearingCycle",
                  {{true, 1.5f, 2.5f}, {true, 9, 9}, {false, 7, -8}, {false, 0, 0}, {true, 0.25f, 0}},
                  {{0, 0, Bits(1.5f), Bits(2.5f)}, {2, 1, Bits(7), Bits(-8)}, {4, 0, Bits(0.25f), 0}}},
        LevelCase{"NaNValuePassesAsItsBits",
                  {{true, std::nanf(""), -0.0f}},
                  {{0, 0, Bits(std::nanf("")), 0x80000000u}}}),
    [](const ::testing::TestParamInfo<LevelCase>& info) { return info.param.name; });

TEST_F(MessagesTest, PutCarriesCodeAndHostCodes) {
  outC_msg_put_IntInt_QTX_Lib record;
  msg_put_IntInt_init_QTX_Lib(&record);
  // Subgroup 9 and priority 12 are outside the mapped ranges on purpose, to show that the put
  // still goes out with the fallback codes.
  msg_put_IntInt_QTX_Lib(true, 0x4A0000FF, group_pekra_QTX_Lib, 9, 12, -5, 70000, &record);
  const std::vector<Call> calls = rt().CallsTo(8);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Int(0), 0x4A0000FF);
  EXPECT_EQ(calls[0].Int(1), 0x90000000);
  EXPECT_EQ(calls[0].Int(2), 0);       // subgroup 9 has no host code
  EXPECT_EQ(calls[0].Int(3), 0x3000);  // priority outside 0-7
  // -5 as an unsigned 32-bit word. Integers are passed as they are, not converted to float bits.
  EXPECT_EQ(calls[0].Int(5), 0xFFFFFFFB);
  EXPECT_EQ(calls[0].Int(6), 70000);
  // The run-time keeps the raised message in its list with the class word of the three codes.
  ASSERT_EQ(rt().Messages().entries.size(), 1u);
  // 0x90000000 for the group, 0 for the subgroup and 0x3000 for the priority, combined.
  EXPECT_EQ(rt().Messages().entries[0].class_word, 0x90003000u);
}

TEST_F(MessagesTest, ShortPutHasNoValues) {
  outC_msg_put_short_QTX_Lib record;
  msg_put_short_reset_QTX_Lib(&record);
  msg_put_short_QTX_Lib(true, 7, 0, 1, 2, &record);
  msg_put_short_QTX_Lib(false, 7, 0, 1, 2, &record);
  std::vector<PutRecord> puts;
  Collect(0, &puts);
  // Both calls are collected together, hence cycle 0 twice; the value words are sent as 0.
  EXPECT_EQ(puts, (std::vector<PutRecord>{{0, 0, 0, 0}, {0, 1, 0, 0}}));
}

// Set and clear each have their own edge memory. A set that is merely held sends nothing, so the
// clear in cycle 4 goes out alone, and a clear held into cycle 5 does not repeat.
TEST_F(MessagesTest, EdgePutRaisesAndClearsOnEdges) {
  struct Step {
    bool set, clear;
    std::vector<uint32_t> transitions;
  };
  const std::vector<Step> steps = {
      {true, true, {0, 1}},  // both already true after the reset: raise first, then clear
      {true, true, {}},
      {false, false, {}},
      {true, false, {0}},
      {true, true, {1}},
      {false, true, {}},
      {true, false, {0}},
  };
  outC_msg_put_EdgeIntInt_QTX_Lib record;
  std::memset(&record, 0x5A, sizeof record);
  msg_put_EdgeIntInt_reset_QTX_Lib(&record);
  for (size_t i = 0; i < steps.size(); ++i) {
    msg_put_EdgeIntInt_QTX_Lib(steps[i].set, steps[i].clear, 99, 0, 1, 2, 10, 20, &record);
    // Taken in the order of the log, so cycle 0 checks that the raise precedes the clear and not
    // just that both occurred.
    std::vector<uint32_t> transitions;
    for (const Call& c : rt().CallsTo(8)) {
      transitions.push_back(static_cast<uint32_t>(c.Int(4)));
      EXPECT_EQ(c.Int(5), 10);
      EXPECT_EQ(c.Int(6), 20);
    }
    rt().ClearCalls();
    EXPECT_EQ(transitions, steps[i].transitions) << "cycle " << i;
  }
}

// One call carries two classifications with three and two values. Of the three cycles the second
// is held, so two calls remain.
TEST_F(MessagesTest, StackedPutSendsTwoClassWords) {
  outC_msg_put_Stacked4Int_QTX_Lib record;
  msg_put_Stacked4Int_init_QTX_Lib(&record);
  msg_put_Stacked4Int_QTX_Lib(true, false, 0x77, 0, 4, 3, 1, 2, 3, 1, 8, 0, 4, 5, &record);
  msg_put_Stacked4Int_QTX_Lib(true, false, 0x77, 0, 4, 3, 1, 2, 3, 1, 8, 0, 4, 5, &record);
  msg_put_Stacked4Int_QTX_Lib(false, true, 0x77, 0, 4, 3, -1, -2, -3, 1, 8, 0, -4, -5, &record);
  const std::vector<Call> calls = rt().CallsTo(111);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_TRUE(rt().CallsTo(8).empty());
  // The first class word is group 0, subgroup 4 and priority 3: 0x80000000 + 0x4000000 + 0x8000.
  // The second is group 1, subgroup 8 and priority 0: 0xB0000000 + 0x3000000 + 0xD000. A clear
  // sets the lowest bit in both words.
  const std::vector<int64_t> raise = {0x77, 0x84008000, 1, 2, 3, 0xB300D000, 4, 5};
  const std::vector<int64_t> clear = {0x77, 0x84008001, -1, -2, -3, 0xB300D001, -4, -5};
  for (size_t i = 0; i < raise.size(); ++i) {
    EXPECT_EQ(calls[0].Int(i), raise[i]) << i;
    EXPECT_EQ(calls[1].Int(i), clear[i]) << i;
  }
}

TEST_F(MessagesTest, AcknowledgeOnRisingEdge) {
  outC_MsgOperatorAck_QTX_Lib record;
  MsgOperatorAck_reset_QTX_Lib(&record);
  // Rising edges occur in the first and the fourth cycle, hence two puts.
  for (bool ack : {true, true, false, true}) MsgOperatorAck_QTX_Lib(ack, 0x55, 0, 2, 3, &record);
  const std::vector<Call> calls = rt().CallsTo(8);
  ASSERT_EQ(calls.size(), 2u);
  for (const Call& c : calls) {
    EXPECT_EQ(c.Int(0), 0x55);
    EXPECT_EQ(c.Int(1), 0x80000000);
    EXPECT_EQ(c.Int(2), 0x2000000);
    EXPECT_EQ(c.Int(3), 0x8000);
    // 8 is the acknowledge transition; the value words stay 0.
    EXPECT_EQ(c.Int(4), 8);
    EXPECT_EQ(c.Int(5), 0);
    EXPECT_EQ(c.Int(6), 0);
  }
}

constexpr uint32_t kCan1 = 0x0C01;
constexpr uint32_t kLan3 = 0x0C03;
constexpr uint32_t kOwn = MessageList::kOwnOwner;

// Provides a message list with mixed owners. A reader has to give valid data for entries of its
// own owner and zeros for the others, so ownership decides most of the results below.
class MessageListTest : public MessagesTest {
 protected:
  void SetUp() override {
    MessagesTest::SetUp();
    // Lines are looked up by name to obtain the handle that entries carry as their owner.
    rt().Messages().lines["CAN1"] = kCan1;
    rt().Messages().lines["LAN3"] = kLan3;
    // Positions 0-6: own entries at 0, 3 and 5 (0 and 5 cleared, 3 acknowledged), the lines' between.
    rt().Messages().entries = {
        {0x100, 0x80003001, kOwn, 0, 0},  {0x101, 0x81001000, kCan1, 0, 0}, {0x102, 0x90000000, kLan3, 0, 0},
        {0x103, 0xB300D008, kOwn, 0, 0},  {0x104, 0x80000001, kCan1, 0, 0}, {0x105, 0x87004001, kOwn, 0, 0},
        {0x106, 0x80000000, 0x9999, 0, 0},
    };
  }

  // Start values that a reader does not produce here, so an output it leaves untouched shows up in
  // the checks.
  struct Info {
    kcg_bool valid = 9, acknowledged = 9, active = 9;
    kcg_int code = -1, group = -1, subgroup = -1, priority = -1;
  };
  // The own, CAN1 and LAN3 readers share one parameter list, so a single helper serves all three.
  template <typename Fn>
  Info Read(Fn fn, kcg_int position) {
    Info i;
    fn(position, &i.valid, &i.code, &i.group, &i.subgroup, &i.priority, &i.acknowledged, &i.active);
    return i;
  }
};

TEST_F(MessageListTest, OwnEntryFields) {
  // Position 3 has the class word 0xB300D008: group 0xB0000000, subgroup 0x3000000, priority
  // 0xD000 and the acknowledged bit 8. Bit 0 is clear, so the entry is active.
  Info i = Read(MsgGetInfo_QTX_Lib, 3);
  EXPECT_EQ(i.valid, 1);
  EXPECT_EQ(i.code, 0x103);
  EXPECT_EQ(static_cast<uint32_t>(i.group), 0xB0000000u);
  EXPECT_EQ(i.subgroup, 0x3000000);
  EXPECT_EQ(i.priority, 0xD000);
  EXPECT_EQ(i.acknowledged, 1);
  EXPECT_EQ(i.active, 1);
  i = Read(MsgGetInfo_QTX_Lib, 5);
  EXPECT_EQ(i.valid, 1);
  EXPECT_EQ(i.acknowledged, 0);
  EXPECT_EQ(i.active, 0);  // bit 0: cleared
}

TEST_F(MessageListTest, OtherOwnersAndMissingEntriesAreInvalidAndZero) {
  // 1, 2 and 6 belong to other owners, 7 is one past the end and -1 is below the start; the
  // outputs must not tell these cases apart.
  for (kcg_int position : {1, 2, 6, 7, -1}) {
    const Info i = Read(MsgGetInfo_QTX_Lib, position);
    EXPECT_EQ(i.valid, 0) << position;
    EXPECT_EQ(i.code, 0) << position;
    EXPECT_EQ(i.group, 0) << position;
    EXPECT_EQ(i.subgroup, 0) << position;
    EXPECT_EQ(i.priority, 0) << position;
    EXPECT_EQ(i.acknowledged, 0) << position;
    EXPECT_EQ(i.active, 0) << position;
  }
}

TEST_F(MessageListTest, LineEntriesNeedTheLinesHandle) {
  EXPECT_EQ(Read(MsgGetInfoCAN1, 1).valid, 1);
  EXPECT_EQ(Read(MsgGetInfoCAN1, 1).code, 0x101);
  EXPECT_EQ(Read(MsgGetInfoCAN1, 4).active, 0);
  EXPECT_EQ(Read(MsgGetInfoCAN1, 0).valid, 0);  // own entry
  EXPECT_EQ(Read(MsgGetInfoLAN3, 2).valid, 1);
  EXPECT_EQ(Read(MsgGetInfoLAN3, 1).valid, 0);
  // The entry itself stays in the list. Without the name there is no handle to compare, so it
  // turns invalid, which also shows that an earlier look-up is not reused.
  rt().Messages().lines.erase("LAN3");
  EXPECT_EQ(Read(MsgGetInfoLAN3, 2).valid, 0);
}

TEST_F(MessageListTest, StateWordsInOrderOneThreeTwoFourFive) {
  struct Case {
    const char* name;
    void (*fn)(kcg_int*, kcg_int*, kcg_int*, kcg_int*, kcg_int*);
    std::vector<kcg_int> expected;
  };
  // The host's words: total, acknowledged, cleared, oldest, newest.
  const std::vector<Case> cases = {
      {"own", MsgGetState_QTX_Lib, {3, 2, 1, 0, 5}},
      {"CAN1", MsgGetStateCAN1, {2, 1, 0, 1, 4}},
      {"LAN3", MsgGetStateLAN3, {1, 0, 0, 2, 2}},
  };
  for (const Case& c : cases) {
    std::vector<kcg_int> out(5, -9);
    c.fn(&out[0], &out[1], &out[2], &out[3], &out[4]);
    EXPECT_EQ(out, c.expected) << c.name;
  }
  const std::vector<Call> calls = rt().CallsTo(21);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].Int(0), kOwn);
  EXPECT_EQ(calls[1].Int(0), kCan1);
}

TEST_F(MessageListTest, StateFailuresGiveZeros) {
  std::vector<kcg_int> out(5, -9);
  rt().Messages().lines.erase("CAN1");
  MsgGetStateCAN1(&out[0], &out[1], &out[2], &out[3], &out[4]);
  EXPECT_EQ(out, std::vector<kcg_int>(5, 0));
  // A failed look-up ends the read before the state is requested.
  EXPECT_TRUE(rt().CallsTo(21).empty());
  // Second failure path: the state request itself returns -1. The own list needs no look-up, so
  // this call does reach slot 21.
  rt().Program(21, [](const Call&) { return std::optional<int64_t>(-1); });
  out.assign(5, -9);
  MsgGetState_QTX_Lib(&out[0], &out[1], &out[2], &out[3], &out[4]);
  EXPECT_EQ(out, std::vector<kcg_int>(5, 0));
}

TEST_F(MessageListTest, NewestValidPositions) {
  struct Case {
    kcg_int lowest, start;
    std::vector<kcg_int> expected;
  };
  // Unused places of the ten results hold -1, since 0 is a valid position.
  auto padded = [](std::vector<kcg_int> v) {
    v.resize(10, -1);
    return v;
  };
  // The search runs downwards from start to lowest, both included, and skips foreign entries: from
  // 6 down to 1 it finds 5 and 3. Cleared and acknowledged entries still count. A start beyond the
  // end is allowed, as the positions without an entry are skipped.
  const std::vector<Case> cases = {
      {0, 5, padded({5, 3, 0})},
      {1, 6, padded({5, 3})},
      {0, 2, padded({0})},
      {6, 5, padded({})},   // start below lowest
      {-1, 5, padded({})},  // negative lowest
      {0, 100, padded({5, 3, 0})},
  };
  for (const Case& c : cases) {
    kcg_int out[10];
    // A fill pattern, so that places left without -1 are noticed.
    std::memset(out, 0x33, sizeof out);
    MsgGetTopIdx_QTX_Lib(c.lowest, c.start, out);
    EXPECT_EQ(std::vector<kcg_int>(out, out + 10), c.expected) << c.lowest << " " << c.start;
  }
}

TEST_F(MessageListTest, NewestPositionsStopAfterTen) {
  rt().Messages().entries.assign(15, MessageEntry{1, 0x80000000, kOwn, 0, 0});
  kcg_int out[10];
  MsgGetTopIdx_QTX_Lib(0, 14, out);
  EXPECT_EQ(std::vector<kcg_int>(out, out + 10), (std::vector<kcg_int>{14, 13, 12, 11, 10, 9, 8, 7, 6, 5}));
  // One read per position found: the search ends with the tenth hit and leaves positions 4 to 0
  // unread.
  EXPECT_EQ(rt().CallsTo(22).size(), 10u);
}

TEST_F(MessageListTest, LineAcknowledgeRetriesAfterFailedLookup) {
  int lookups = 0;
  // The line look-up fails once, in the edge cycle.
  rt().Program(20, [&lookups](const Call&) -> std::optional<int64_t> {
    // The counter makes just the first look-up fail; later ones get nullopt and are resolved by
    // the run-time from its lines.
    return lookups++ == 0 ? std::optional<int64_t>(-1) : std::nullopt;
  });
  outC_MsgOperatorAckCAN1 record;
  MsgOperatorAckCAN1_reset(&record);
  std::vector<size_t> acks_per_cycle;
  for (bool ack : {true, true, true, false, true}) {
    MsgOperatorAckCAN1(ack, 4, &record);
    acks_per_cycle.push_back(rt().CallsTo(23).size());
    rt().ClearCalls();
  }
  // Cycle 0 has the edge but no handle, so the edge stays pending and cycle 1 acknowledges. Cycle
  // 2 is held, cycle 3 releases, and cycle 4 is a new edge.
  EXPECT_EQ(acks_per_cycle, (std::vector<size_t>{0, 1, 0, 0, 1}));
  // Bit 3 of the class word shows that the acknowledgement reached entry 4, not just the log.
  EXPECT_NE(rt().Messages().entries[4].class_word & 0x8u, 0u);
}

TEST_F(MessageListTest, LineAcknowledgeSendsHandleAndPosition) {
  outC_MsgOperatorAckLAN3 record;
  // Started through init instead of reset: an input that is true in the first cycle must count as
  // an edge here as well.
  MsgOperatorAckLAN3_init(&record);
  MsgOperatorAckLAN3(true, 2, &record);
  const std::vector<Call> calls = rt().CallsTo(23);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Int(0), kLan3);
  EXPECT_EQ(calls[0].Int(1), 2);
  const std::vector<Call> lookups = rt().CallsTo(20);
  // One acknowledgement takes one look-up, made with the line's name.
  ASSERT_EQ(lookups.size(), 1u);
  EXPECT_EQ(lookups[0].Text(1), "LAN3");
}

}  // namespace
