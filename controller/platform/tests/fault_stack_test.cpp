// The fault-message stack over the run-time's message lists, cycle by cycle as the slow task runs
// it (200 ms), with the run-time's real-time clock.
#include "platform/fault_stack.h"

#include "runtime_fixture.h"

namespace ctl_test {
namespace {

// Drives the fault display block one cycle at a time against a message list that the tests fill by
// hand. Each entry carries a class word built from these constants: group and subgroup in the top
// byte, priority below them and state flags in the lowest bits. A test adds entries, runs cycles
// with a set of keys, then checks the outputs in the stack record and the calls logged by the
// run-time. The record carries state from cycle to cycle, so the number and order of cycles
// matter.
constexpr uint32_t kLan3 = 0x203;
constexpr uint32_t kApplication = 0x80000000, kEngineGroup = 0xC0000000;
constexpr uint32_t kSensor = 0x01000000;
constexpr uint32_t kCleared = 0x1, kAcknowledged = 0x8;

// Inputs of one cycle. The defaults mean display enabled and no key pressed, so a test sets just
// what it needs.
struct Keys {
  bool acknowledge = false, next = false, own_list = false, enable = true;
  int mode = 0, override_code = 0;
  bool own_ack = false, dm1 = false;
};

class FaultStack : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    opCheckMsgStack_init_pkShFMsgStack(&stack);
    opCheckMsgStack_reset_pkShFMsgStack(&stack);
  }
  // An entry of the line list; returns its position.
  int Add(uint32_t code, uint32_t group = kApplication, uint32_t subgroup = kSensor, uint32_t flags = 0,
          uint32_t owner = kLan3) {
    // With the defaults the class word is 0x8100A000. Entries are appended, so a higher position
    // means a newer message.
    rt().Messages().entries.push_back({code, group | subgroup | 0xA000 | flags, owner, 0, 0});
    return static_cast<int>(rt().Messages().entries.size()) - 1;
  }
  // One slow-task cycle, 200 ms after the previous one.
  void Cycle() { Cycle(Keys()); }
  void Cycle(const Keys& k) {
    // Time moves before the block runs, so its timers see the full 200 ms in this cycle.
    rt().Wait(200);
    opCheckMsgStack_pkShFMsgStack(k.acknowledge, k.next, k.own_list, k.enable, k.mode, k.override_code, k.own_ack,
                                  1, k.dm1, 20, &stack);
  }
  // The six display outputs in a fixed order, so that one comparison covers them and a mismatch
  // prints them together.
  std::vector<kcg_int> Shown() const {
    return {stack.shown, stack.code, stack.position, stack.display_mode, stack.display_word_1, stack.display_word_2};
  }
  outC_opCheckMsgStack_pkShFMsgStack stack{};
};

TEST_F(FaultStack, NoOpenMessagesLeavesEveryDisplayOutputZero) {
  for (int i = 0; i < 3; ++i) Add(0x3534, kApplication, kSensor, kAcknowledged);
  for (int i = 0; i < 2; ++i) Add(0x3535, kApplication, kSensor, kCleared);
  for (int i = 0; i < 3; ++i) Cycle();
  EXPECT_EQ(stack.check.total, 5);
  EXPECT_EQ(stack.check.second, 2);
  EXPECT_EQ(stack.check.third, 3);
  // 5 in total less 2 cleared and 3 acknowledged leaves 0 open.
  EXPECT_EQ(stack.open_messages, 0);
  EXPECT_EQ(stack.state, 0);
  EXPECT_EQ(Shown(), (std::vector<kcg_int>{0, 0, 0, 0, 0, 0}));
}

// Positions 0 and 2 can be displayed, position 1 is acknowledged. Stepping must go 0, 2 and back
// to 0, with one step per press of the next key.
TEST_F(FaultStack, EnteringShowsTheOldestAndTheNextKeyStepsOn) {
  Add(0x3534);
  Add(0x3010, kApplication, kSensor, kAcknowledged);  // not displayable: skipped
  Add(0x4000, kApplication, 0x02000000);
  Cycle();
  EXPECT_EQ(stack.state, 1);
  // With mode 0 the code is shown as two 16-bit halves, so 0x3534 gives 0 and 0x3534.
  EXPECT_EQ(Shown(), (std::vector<kcg_int>{1, 0x3534, 0, 1, 0, 0x3534}));
  EXPECT_EQ(stack.open_messages, 2);
  for (int i = 0; i < 3; ++i) Cycle();  // parks on the next displayable entry, still showing the first
  EXPECT_EQ(stack.code, 0x3534);
  EXPECT_EQ(stack.loop.next_position, 2);
  Keys next;
  next.next = true;
  Cycle(next);
  EXPECT_EQ(stack.code, 0x4000);
  EXPECT_EQ(stack.position, 2);
  Cycle(next);  // held: no new edge
  // Cycles with the key released, so that the next press is a new edge.
  Cycle();
  Cycle();
  Cycle(next);  // wraps to the oldest
  EXPECT_EQ(stack.code, 0x3534);
  EXPECT_EQ(stack.position, 0);
  // Disabled: blank, and the loop keeps its state.
  Keys off;
  off.enable = false;
  Cycle(off);
  EXPECT_EQ(stack.state, 0);
  EXPECT_EQ(Shown(), (std::vector<kcg_int>{0, 0, 0, 0, 0, 0}));
  // The loop's own code survives while the display is blank; just the outputs are zeroed.
  EXPECT_EQ(stack.loop.code, 0x3534);
}

TEST_F(FaultStack, NewArrivalWhileBrowsingIsShownAtOnce) {
  Add(0x3534);
  Add(0x3535);
  for (int i = 0; i < 4; ++i) Cycle();
  EXPECT_EQ(stack.code, 0x3534);
  Add(0x5026);
  // No key is pressed: the arrival alone moves the display from position 0 to 2, and the pulse
  // lasts one cycle.
  Cycle();
  EXPECT_TRUE(stack.new_message);
  EXPECT_EQ(stack.code, 0x5026);
  EXPECT_EQ(stack.position, 2);
  Cycle();
  EXPECT_FALSE(stack.new_message);
}

TEST_F(FaultStack, NewMessagePulsesNeedNineSecondsWithoutArrival) {
  struct Case {
    int gap_cycles;  // of 200 ms
    int pulses;
  };
  // 25 cycles are 5 s, too short a gap for a second pulse; 50 cycles are 10 s, which is enough.
  for (const Case& c : {Case{25, 1}, Case{50, 2}}) {
    SCOPED_TRACE(c.gap_cycles);
    rt().Messages().entries.clear();
    opCheckMsgStack_reset_pkShFMsgStack(&stack);
    // One cycle on the empty list, so that the first arrival is seen as a change.
    Cycle();
    int pulses = 0;
    for (int i = 0; i < 2 * c.gap_cycles + 2; ++i) {
      if (i == 1 || i == 1 + c.gap_cycles) Add(0x3534 + static_cast<uint32_t>(i));
      Cycle();
      // Adds up cycles, not edges: a pulse lasting two cycles would count as 2 and fail.
      pulses += stack.new_message;
    }
    EXPECT_EQ(pulses, c.pulses);
  }
}

TEST_F(FaultStack, OffDelayMeasuresRealTimeAcrossTheClockWrap) {
  // This start value is 4096 ms below the 32-bit wrap. The fifth step goes from 0xFFFFFFA0 to
  // 0x388, which is still a difference of 1000 in unsigned arithmetic.
  uint32_t now = 0xFFFFF000u;
  // The clock answer reads now by reference, so each increment below is seen by the next call.
  rt().Program(1, [&](const ctl_host::Call&) { return std::optional<int64_t>(now); });
  outC_OffDelayAsync_pkShFAsyncTask d{};
  OffDelayAsync_init_pkShFAsyncTask(&d);
  OffDelayAsync_pkShFAsyncTask(true, 9000, &d);
  EXPECT_FALSE(d.out);  // the first call
  OffDelayAsync_pkShFAsyncTask(true, 9000, &d);
  EXPECT_TRUE(d.out);
  std::vector<int> outs;
  for (int i = 0; i < 12; ++i) {  // a second apart, over the wrap at 4.096 s
    now += 1000;
    OffDelayAsync_pkShFAsyncTask(false, 9000, &d);
    outs.push_back(d.out);
    EXPECT_EQ(d.cycle_time.out, 1000);
  }
  // The output is still on 9000 ms after the last true input and off at 10000 ms, so reaching the
  // delay exactly does not end it.
  EXPECT_EQ(outs, (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0}));
}

TEST_F(FaultStack, DisplayModesAndCodeOverride) {
  struct Case {
    const char* name;
    uint32_t code, group, subgroup;
    int mode_selector, override_code;
    std::vector<kcg_int> shown;  // shown, code, position, mode, word 1, word 2
    kcg_int status;
  };
  // Mode selector 20 shows a known code as its SPN and FMI (display mode 2). An unknown code falls
  // back to its two halves (display mode 1) with status 250. An override code changes just the two
  // display words: the code output still reports the entry's own code.
  const Case cases[] = {
      {"known, SPN/FMI mode", 0x3534, kApplication, kSensor, 20, 0, {1, 0x3534, 0, 2, 91, 1}, 0},
      {"known, other group", 0x3534, kEngineGroup, kSensor, 20, 0, {1, 0x3534, 0, 2, 91, 1}, 0x10},
      {"known, halves mode", 0x3534, kApplication, kSensor, 3, 0, {1, 0x3534, 0, 1, 0, 0x3534}, 0},
      {"unknown", 0x8500A39D, kApplication, kSensor, 20, 0, {1, int32_t(0x8500A39D), 0, 1, 0x8500, 0xA39D}, 250},
      {"override", 0x8500A39D, kApplication, 0x05000000, 20, int32_t(0x8500A331),
       {1, int32_t(0x8500A39D), 0, 2, 2024, 9}, 0},
      {"unknown override", 0x3534, kApplication, kSensor, 20, 0x12345678, {1, 0x3534, 0, 1, 0x1234, 0x5678}, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // List and block are both emptied for each row, so that the entry sits at position 0 and one
    // cycle is enough to show it.
    rt().Messages().entries.clear();
    opCheckMsgStack_reset_pkShFMsgStack(&stack);
    Add(c.code, c.group, c.subgroup);
    Keys k;
    k.mode = c.mode_selector;
    k.override_code = c.override_code;
    Cycle(k);
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(stack.conversion_status, c.status);
  }
}

TEST_F(FaultStack, AcknowledgeActsOneCycleLateOnTheShownEntry) {
  Add(0x3534);
  Add(0x3535);
  Keys ack;
  ack.acknowledge = true;
  Cycle(ack);  // entering: the key is gated off
  EXPECT_TRUE(rt().CallsTo(23).empty());
  // A cycle with the key released, so that the next press can act on an entry that is already
  // shown.
  Cycle();
  Cycle(ack);
  auto acks = rt().CallsTo(23);
  ASSERT_EQ(acks.size(), 1u);
  // Line entries are acknowledged by the line's handle and the position, not by the code.
  EXPECT_EQ(acks[0].Int(0), kLan3);
  EXPECT_EQ(acks[0].Int(1), 0);  // the entry shown in the cycle before
  EXPECT_TRUE(rt().Messages().entries[0].class_word & kAcknowledged);
  // The acknowledgement starts a search: the next displayable entry comes up.
  Cycle();
  // The search needs a second cycle before the next entry is up.
  Cycle();
  EXPECT_EQ(stack.code, 0x3535);
  EXPECT_EQ(stack.open_messages, 1);
}

TEST_F(FaultStack, OwnListAcknowledgesThroughTheMessageItself) {
  Add(0x3534, kApplication, kSensor, 0, ctl_host::MessageList::kOwnOwner);
  Add(0x4000, kApplication, 0x02000000, 0, kLan3);  // the line's entry is not looked at
  Keys k;
  k.own_list = true;
  Cycle(k);
  EXPECT_EQ(stack.code, 0x3534);
  EXPECT_EQ(stack.open_messages, 1);
  Cycle(k);
  // Empties the log, so that the one put counted below belongs to the acknowledgement.
  rt().ClearCalls();
  k.acknowledge = true;
  Cycle(k);
  const auto puts = rt().CallsTo(8);
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].Int(0), 0x3534);
  // The log returns 64-bit values; the cast keeps the low 32 bits for comparison with the unsigned
  // constant.
  EXPECT_EQ(uint32_t(puts[0].Int(1)), kApplication);
  EXPECT_EQ(puts[0].Int(2), int64_t(kSensor));
  EXPECT_EQ(puts[0].Int(3), 0xA000);  // priority 10, error
  // Transition 8 marks an acknowledgement, the same bit as kAcknowledged.
  EXPECT_EQ(puts[0].Int(4), 8);
}

TEST_F(FaultStack, Dm1EveryFifthCycleWithTheOpenApplicationCodesNewestFirst) {
  Add(0x3534);                                      // 91/1
  Add(0x3010, kApplication, kSensor, kAcknowledged);  // acknowledged
  Add(0x6080, kEngineGroup, 0);                     // not the application group
  Add(0x5026, kApplication, 0x02000000);            // known, other subgroup
  Add(0x4000, kApplication, 0x02000000);            // 522379/6
  Add(0x7777);                                      // unknown code
  Keys k;
  k.dm1 = true;
  std::vector<int> sent_in;
  for (int i = 0; i < 12; ++i) {
    const size_t before = rt().Can().SentOn(1).size();
    Cycle(k);
    if (rt().Can().SentOn(1).size() > before) sent_in.push_back(i);
  }
  // The list of cycles has just three entries, so the announce and its packets go out within the
  // same cycle. Five cycles of 200 ms make one broadcast per second.
  EXPECT_EQ(sent_in, (std::vector<int>{1, 6, 11}));  // counts 1, 6, 11
  EXPECT_EQ(stack.dm1_count, 2);
  // Collection runs from the newest entry down, so 0x4000 comes before the older 0x3534.
  EXPECT_EQ(stack.dm1_first_spn, 522379);
  EXPECT_EQ(stack.dm1_first_fmi, 6);
  EXPECT_EQ(stack.dm1_list[1].spn, 91);
  for (int i = 2; i < 10; ++i) EXPECT_EQ(stack.dm1_list[i].spn, -1);
  const auto& sent = rt().Can().SentOn(1);
  ASSERT_EQ(sent.size(), 9u);  // three broadcasts of announce and two packets
  EXPECT_EQ(sent[0].id, 0x1CECFF21u);
  // Two bytes of lamp status plus four per code: 2 + 2 * 4 = 10. A transport packet carries seven
  // of them, hence two packets.
  EXPECT_EQ(sent[0].message.data[1], 10);  // 2 codes: 10 bytes
  EXPECT_EQ(stack.dm1_result, 0);
  // With the input off, ten more cycles must add no frame.
  k.dm1 = false;
  for (int i = 0; i < 10; ++i) Cycle(k);
  EXPECT_EQ(rt().Can().SentOn(1).size(), 9u);
}

TEST_F(FaultStack, Dm1CollectionReadsAtMostThreeHundredEntries) {
  // 500 entries without a code to report, one known code below them all.
  Add(0x3534);
  for (int i = 0; i < 499; ++i) Add(0x6080, kEngineGroup, 0);
  kcg_tag_tSPN_FMI_Entry_SharedFunc list[10];
  kcg_int count = 7;
  rt().ClearCalls();
  opGetActiveSPN_FMIs_pkShFMsgStack(0, 499, list, &count);
  // Reading starts at position 499 and ends after 300 entries at position 200, so the known code
  // at position 0 is not reached and the count must drop from its start value 7 to 0.
  EXPECT_EQ(rt().CallsTo(22).size(), 300u);
  EXPECT_EQ(count, 0);
  for (const auto& e : list) EXPECT_EQ(e.spn, -1);
  // Runs of 30 without a code add nothing: the codes found stay at the front.
  rt().Messages().entries.clear();
  Add(0x4000, kApplication, 0x02000000);
  for (int i = 0; i < 40; ++i) Add(0x6080, kEngineGroup, 0);
  Add(0x3534);
  // Positions 41 and 0 hold the codes, with 40 entries between them that contribute nothing. All
  // 42 are within the limit, and the newest code comes first.
  opGetActiveSPN_FMIs_pkShFMsgStack(0, 41, list, &count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(list[0].spn, 91);
  EXPECT_EQ(list[1].spn, 522379);
  EXPECT_EQ(list[2].spn, -1);
  // An empty list.
  opGetActiveSPN_FMIs_pkShFMsgStack(0, -1, list, &count);
  EXPECT_EQ(count, 0);
}

TEST_F(FaultStack, ConversionsBackToEnumerations) {
  struct Priority {
    kcg_int bits;
    msg_priority_t_QTX_Lib expected;
  };
  // The last pair, 0x2000, matches none of the other patterns and falls back to error priority.
  for (const Priority& p : {Priority{0xD000, priority_13_critical_QTX_Lib}, Priority{0xC000, priority_12_system_QTX_Lib},
                            Priority{0xA000, priority_10_error_QTX_Lib}, Priority{0x8000, priority_08_warning_QTX_Lib},
                            Priority{0x6000, priority_06_notice_QTX_Lib}, Priority{0x4000, priority_04_info_QTX_Lib},
                            Priority{0x3000, priority_03_debug_QTX_Lib}, Priority{0x1000, priority_01_unaware_QTX_Lib},
                            Priority{0x2000, priority_10_error_QTX_Lib}}) {
    msg_priority_t_QTX_Lib out = -1;
    opConvertPriority_pkShFMsgStackConv(p.bits, &out);
    EXPECT_EQ(out, p.expected) << std::hex << p.bits;
  }
  outC_opConvertGroup_pkShFMsgStackConv g{};
  outC_opConvertSubGroup_pkShFMsgStackConv s{};
  opConvertGroup_pkShFMsgStackConv(int32_t(0xB0000000), &g);
  EXPECT_EQ(g.out, group_smallsystem_QTX_Lib);
  // The group result feeds the subgroup conversion, so the group has to be converted first.
  opConvertSubGroup_pkShFMsgStackConv(g.out, 0x6000000, &s);
  EXPECT_EQ(s.out, subgroup_smallsystem_miningexcavator_QTX_Lib);
  opConvertGroup_pkShFMsgStackConv(int32_t(0x90000000), &g);
  EXPECT_EQ(g.out, group_pekra_QTX_Lib);
  opConvertSubGroup_pkShFMsgStackConv(g.out, 0, &s);
  EXPECT_EQ(s.out, subgroup_pekra_event_QTX_Lib);
  opConvertGroup_pkShFMsgStackConv(int32_t(0xC0000000), &g);
  EXPECT_EQ(g.out, group_applicat_QTX_Lib);
  for (int k = 0; k <= 8; ++k) {
    opConvertSubGroup_pkShFMsgStackConv(group_applicat_QTX_Lib, k << 24, &s);
    // In the application group 1 to 7 map to themselves; 0 and 8 become undefined.
    EXPECT_EQ(s.out, k >= 1 && k <= 7 ? k : subgroup_applicat_undefined_QTX_Lib);
  }
  // The magnitude is inverted within the mask: 5 inverted in 16 bits is 0xFFFA, one less than the
  // two's complement 0xFFFB. Without the flag the value passes unchanged.
  EXPECT_EQ(opNegHex_pkShFMsgStack(-5, kcg_true, 0xFFFF), 0xFFFA);
  EXPECT_EQ(opNegHex_pkShFMsgStack(-5, kcg_false, 0xFFFF), -5);
}

}  // namespace
}  // namespace ctl_test
