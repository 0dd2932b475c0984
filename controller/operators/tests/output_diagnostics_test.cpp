// Repeated messages and output diagnostics, stepped on the host run-time.
#include <functional>
#include <string>
#include <vector>

#include "operators/output_diagnostics.h"
#include "runtime_cycles.h"

namespace {

using ctl_test::IntPut;
using ctl_test::Put;
using ctl_test::RealPut;

// Steps the message and diagnosis operators one cycle at a time and compares what they put into
// the host run-time's message log, and what they output, with scripted expectations. The repeat
// tests send one script through three operators that must raise and clear alike. The DA32 and OA16
// tests check how delays, error numbers and message order come out of the conditions, and the
// classifiers are checked as pure functions over every status. The log and the cycle counter keep
// running within a test, and a record must be reset before its first cycle.
struct RepeatCase {
  const char* name;
  int code;
  // When false, the message comes and goes once and then stays quiet until the record is reset.
  bool repeat;
  std::string states;  // per cycle: '0', '1', or 'R' (reset, then state 1)
  std::string active;  // Stat operator's active per cycle
  // Cycles count from the start of the script. The third argument of a put is 0 when the message
  // comes and 1 when it goes.
  std::vector<Put> puts;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the bytes of the struct.
void PrintTo(const RepeatCase& c, std::ostream* os) { *os << c.name; }

class MsgPutRepeatTest : public ctl_test::CycleTest, public ::testing::WithParamInterface<RepeatCase> {};

// The same script through the real-valued and both int-valued operators.
TEST_P(MsgPutRepeatTest, RaisesAndClears) {
  const RepeatCase& c = GetParam();
  // Runs the script through one operator; returns its puts, counted from the script's first cycle.
  auto run = [&](const std::function<void(bool state)>& step, const std::function<void()>& reset) {
    // Three runs share one log and one cycle counter, so each run notes where it starts and later
    // subtracts it. After a script of seven cycles, a put eight cycles after the first run began
    // is cycle 1 of the second run.
    const size_t first = puts().size();
    const int start = cycle();
    for (char s : c.states) {
      // The reset takes no cycle of its own: 'R' resets and then runs one cycle with state 1, so
      // the strings stay one character per cycle.
      if (s == 'R') reset();
      Cycle([&] { step(s != '0'); });
    }
    std::vector<Put> out(puts().begin() + static_cast<long>(first), puts().end());
    for (Put& p : out) p.cycle -= start;
    return out;
  };

  outC_MsgPutRepeat_ValidatedFunctions real;
  ctl_test::FreshRecord(&real, MsgPutRepeat_reset_ValidatedFunctions);
  const std::vector<Put> real_puts = run(
      [&](bool state) {
        MsgPutRepeat_ValidatedFunctions(state, c.code, group_applicat_QTX_Lib, subgroup_applicat_drive_QTX_Lib,
                                        priority_08_warning_QTX_Lib, 1.5f, -2.0f, c.repeat, &real);
      },
      [&] { MsgPutRepeat_reset_ValidatedFunctions(&real); });
  std::vector<Put> expected_real;
  // The table holds the integer values 7 and 8. For the real-valued operator only cycle, code and
  // transition are taken over and the values are replaced by those passed above.
  for (const Put& p : c.puts) expected_real.push_back(RealPut(p.cycle, p.code, p.transition, 1.5f, -2.0f));
  EXPECT_EQ(real_puts, expected_real);

  outC_MsgPutRepeat_IntInt_ValidatedFunctions plain;
  ctl_test::FreshRecord(&plain, MsgPutRepeat_IntInt_reset_ValidatedFunctions);
  EXPECT_EQ(run(
                [&](bool state) {
                  MsgPutRepeat_IntInt_ValidatedFunctions(state, c.code, group_applicat_QTX_Lib,
                                                         subgroup_applicat_drive_QTX_Lib, priority_08_warning_QTX_Lib,
                                                         7, 8, c.repeat, &plain);
                },
                [&] { MsgPutRepeat_IntInt_reset_ValidatedFunctions(&plain); }),
            c.puts);

  outC_MsgPutRepeat_IntInt_Stat_ValidatedFunctions stat;
  ctl_test::FreshRecord(&stat, MsgPutRepeat_IntInt_Stat_reset_ValidatedFunctions);
  std::string active;
  EXPECT_EQ(run(
                [&](bool state) {
                  MsgPutRepeat_IntInt_Stat_ValidatedFunctions(state, c.code, group_applicat_QTX_Lib,
                                                              subgroup_applicat_drive_QTX_Lib,
                                                              priority_08_warning_QTX_Lib, 7, 8, c.repeat, &stat);
                  active += stat.active ? '1' : '0';
                },
                [&] { MsgPutRepeat_IntInt_Stat_reset_ValidatedFunctions(&stat); }),
            c.puts);
  // Active follows the state even where the message is held back: in OnceOnlyComesOnce it is 1
  // again in cycles 5 and 6, though nothing is put there. With code 0 it stays 0.
  EXPECT_EQ(active, c.active);
}

// In "11011R1" the message comes in cycle 0 and goes in cycle 2, and the rise in cycle 3 is
// suppressed. The reset before cycle 5 arms it again, and it comes although the state was already
// 1 in cycle 4. A script that ends with the state set has no going message.
INSTANTIATE_TEST_SUITE_P(
    OutputDiagnostics, MsgPutRepeatTest,
    ::testing::Values(
        RepeatCase{"RepeatFollowsEveryTime",
                   5, true, "0110011", "0110011",
                   {IntPut(1, 5, 0, 7, 8), IntPut(3, 5, 1, 7, 8), IntPut(5, 5, 0, 7, 8)}},
        RepeatCase{"OnceOnlyComesOnce", 5, false, "0110011", "0110011", {IntPut(1, 5, 0, 7, 8), IntPut(3, 5, 1, 7, 8)}},
        RepeatCase{"OnceOnlyReArmedByReset",
                   5, false, "11011R1", "1101111",
                   {IntPut(0, 5, 0, 7, 8), IntPut(2, 5, 1, 7, 8), IntPut(5, 5, 0, 7, 8)}},
        // True from the first cycle on counts as one coming.
        RepeatCase{"OnceOnlyTrueAtReset", 5, false, "1111", "1111", {IntPut(0, 5, 0, 7, 8)}},
        RepeatCase{"CodeZeroNeverRaises", 0, true, "0110R1", "000000", {}},
        RepeatCase{"CodeZeroOnceOnlyNeverRaises", 0, false, "1101", "0000", {}}),
    [](const ::testing::TestParamInfo<RepeatCase>& info) { return std::string(info.param.name); });

class DiagnosisTest : public ctl_test::CycleTest {};

TEST_F(DiagnosisTest, DA32FeedbackErrorOneCycleAfterTheDelay) {
  outC_DA32Feedback_ValidatedFunctions r;
  ctl_test::FreshRecord(&r, DA32Feedback_reset_ValidatedFunctions);
  struct Step {
    bool feedback, command;
  };
  // 45 ms at 15 ms: three cycles are exactly the delay, the fourth sets the error.
  const std::vector<Step> steps = {{false, true}, {false, true}, {false, true}, {false, true}, {true, true},
                                   {true, false}, {true, false}, {true, false}, {true, false}, {true, false},
                                   {false, false}};
  std::string missing, unexpected;
  for (const Step& s : steps) {
    // The 45 ms belong to a command without feedback, the 60 ms to feedback without a command. The
    // command is dropped in cycle 5, so the second error appears in cycle 9, four cycles of 15 ms
    // later. Both errors clear in the very cycle in which feedback and command agree again, cycles
    // 4 and 10.
    Cycle([&] { DA32Feedback_ValidatedFunctions(s.feedback, s.command, 45, 60, &r); });
    missing += r.feedback_missing ? '1' : '0';
    unexpected += r.unexpected_feedback ? '1' : '0';
  }
  EXPECT_EQ(missing, "00010000000");
  EXPECT_EQ(unexpected, "00000000010");  // 60 ms: the fifth cycle
}

TEST_F(DiagnosisTest, DA32ErrorHandlerCarriesTheErrorPair) {
  outC_DA32ErrorHandler_ValidatedFunctions r;
  ctl_test::FreshRecord(&r, DA32ErrorHandler_reset_ValidatedFunctions);
  struct Step {
    bool a, b;
  };
  // Each step changes just one of the two conditions, so each cycle puts one message, and its
  // first value is the pair after the change. A going message therefore carries what is left: A
  // goes with 1 because B is still active, and B goes with 0.
  const std::vector<Step> steps = {{true, false}, {true, true}, {false, true}, {false, false}};
  std::string any;
  for (const Step& s : steps) {
    Cycle([&] { DA32ErrorHandler_ValidatedFunctions(true, s.a, s.b, 41, 42, true, &r); });
    any += r.any_active ? '1' : '0';
    EXPECT_TRUE(r.pass_through);
  }
  EXPECT_EQ(any, "1110");
  // A alone is 2, both 3, B alone 1; message A is put before message B.
  EXPECT_EQ(puts(), (std::vector<Put>{IntPut(0, 41, 0, 2, 0), IntPut(1, 42, 0, 3, 0), IntPut(2, 41, 1, 1, 0),
                                      IntPut(3, 42, 1, 0, 0)}));
  // The log holds converted numbers, so the enumerators pass through the same conversions before
  // they are compared.
  for (const ctl_host::MessagePut& p : rt().Messages().puts) {
    EXPECT_EQ(p.group, qtx_lib_convert_msg_group_enum(group_applicat_QTX_Lib));
    EXPECT_EQ(p.subgroup, qtx_lib_convert_msg_subgroup_enum(subgroup_applicat_actor_QTX_Lib));
    EXPECT_EQ(p.priority, qtx_lib_convert_msg_priority_enum(priority_10_error_QTX_Lib));
  }
}

// The classifiers' truth table: for each output the status patterns that set
// it, one character per status bit s1..s5: '1' set, '0' clear, '-' either.
struct Classifier {
  const char* name;
  // One signature for all three operators, so that a single loop can drive them although they
  // differ in the number of status arguments.
  void (*fn)(const bool s[5], bool on, bool o[8]);
  // An output is expected when at least one of its patterns matches; an empty list means that it
  // is never set.
  std::vector<std::vector<const char*>> patterns;  // per output o1..o8
};

// The pattern must have at least five characters. Only '1' and '0' can reject a status, and a '-'
// lets either value through.
bool Matches(const char* pattern, const bool s[5]) {
  for (int i = 0; i < 5; ++i) {
    if (pattern[i] == '1' && !s[i]) return false;
    if (pattern[i] == '0' && s[i]) return false;
  }
  return true;
}

// The operators write their outputs through kcg_bool pointers while the table works with bool, so
// the outputs go through a temporary array, where any non-zero value counts as set.
template <typename F>
void Call8(F f, bool o[8]) {
  kcg_bool k[8];
  f(k);
  for (int i = 0; i < 8; ++i) o[i] = k[i] != 0;
}

TEST(OA16Classifiers, TruthTableOverEveryStatusCombination) {
  const std::vector<Classifier> classifiers = {
      {"DigOn",
       [](const bool s[5], bool on, bool o[8]) {
         Call8([&](kcg_bool* k) {
           OA16FeedbackDigOn_ValidatedFunctionsPriv(s[0], s[1], s[2], s[3], s[4], on, &k[0], &k[1], &k[2], &k[3],
                                                    &k[4], &k[5], &k[6], &k[7]);
         }, o);
       },
       {{}, {"10---"}, {}, {"-100-"}, {"001-0", "00-10"}, {"00000"}, {}, {"000-1"}}},
      {"PWMOn",
       [](const bool s[5], bool on, bool o[8]) {
         Call8([&](kcg_bool* k) {
           // This operator takes no s5, which is why its patterns all end in '-'.
           OA16FeedbackPWMOn_ValidatedFunctionsPriv(s[0], s[1], s[2], s[3], on, &k[0], &k[1], &k[2], &k[3], &k[4],
                                                    &k[5], &k[6], &k[7]);
         }, o);
       },
       {{"0001-"}, {"10-0-"}, {"0010-"}, {"-100-"}, {"1001-"}, {}, {}, {}}},
      {"Off",
       [](const bool s[5], bool on, bool o[8]) {
         Call8([&](kcg_bool* k) {
           OA16FeedbackOff_ValidatedFunctionsPriv(s[0], s[1], s[2], s[3], s[4], on, &k[0], &k[1], &k[2], &k[3],
                                                  &k[4], &k[5], &k[6], &k[7]);
         }, o);
       },
       {{}, {}, {"00100"}, {"-100-"}, {"10-00", "-001-"}, {}, {"-0-01"}, {}}},
  };
  for (const Classifier& c : classifiers) {
    for (int bits = 0; bits < 32; ++bits) {
      bool s[5];
      // s1 is the highest of the five bits, so the status number in binary reads like a pattern: 6
      // is 00110. For DigOn it matches both patterns of o5, which still lights only one output.
      for (int i = 0; i < 5; ++i) s[i] = (bits >> (4 - i)) & 1;
      bool o[8];
      c.fn(s, true, o);
      int lit = 0;
      for (int k = 0; k < 8; ++k) {
        bool expected = false;
        for (const char* p : c.patterns[static_cast<size_t>(k)]) expected = expected || Matches(p, s);
        EXPECT_EQ(o[k], expected) << c.name << " status " << bits << " o" << k + 1;
        lit += o[k];
      }
      // A status means at most one thing.
      EXPECT_LE(lit, 1) << c.name << " status " << bits;
      // With the on input false, no status may set an output.
      c.fn(s, false, o);
      for (int k = 0; k < 8; ++k) EXPECT_FALSE(o[k]) << c.name << " off, status " << bits;
    }
  }
}

// Index 0 is channel 1. The defaults are quiet: no condition, a code of its own for each channel
// and no delay, so a test sets only what it is about.
struct OA16Inputs {
  bool conditions[8] = {};
  int codes[8] = {301, 302, 303, 304, 305, 306, 307, 308};
  int delays[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

void RunOA16(const OA16Inputs& in, bool repeat, outC_OA16ErrorHandler_ValidatedFunctions* r) {
  const bool* c = in.conditions;
  const int* k = in.codes;
  const int* d = in.delays;
  // The operator takes condition, code and delay side by side for each channel, so the three
  // arrays are interleaved here; a slip in the order would pair a code with another channel's
  // delay. The closing 99 is the first value of the messages.
  OA16ErrorHandler_ValidatedFunctions(c[0], k[0], d[0], c[1], k[1], d[1], c[2], k[2], d[2], c[3], k[3], d[3], c[4],
                                      k[4], d[4], c[5], k[5], d[5], c[6], k[6], d[6], c[7], k[7], d[7], repeat, 99, r);
}

TEST_F(DiagnosisTest, OA16ErrorNumberOfTheHighestActiveChannel) {
  outC_OA16ErrorHandler_ValidatedFunctions r;
  ctl_test::FreshRecord(&r, OA16ErrorHandler_reset_ValidatedFunctions);
  struct Row {
    std::vector<int> channels;  // active channels, 1-based
    int error_number;
  };
  // The highest channel wins, not the highest number: channels 4 and 6 together give 105, although
  // channel 4 alone gives 107. The order in which the channels are listed in a row does not
  // matter.
  const std::vector<Row> rows = {{{}, 0},      {{1}, 103},    {{2}, 102},       {{3}, 104},    {{4}, 107},
                                 {{5}, 108},   {{6}, 105},    {{7}, 106},       {{8}, 109},    {{2, 5}, 108},
                                 {{1, 8}, 109}, {{6, 4}, 105}, {{1, 2, 3}, 104}, {{}, 0}};
  // One record runs through all rows, one cycle each, while the inputs start fresh. A channel that
  // is missing from the next row therefore goes in that cycle, so the order of the rows decides
  // the puts checked below.
  for (const Row& row : rows) {
    OA16Inputs in;
    for (int ch : row.channels) in.conditions[ch - 1] = true;
    Cycle([&] { RunOA16(in, true, &r); });
    EXPECT_EQ(r.error_number, row.error_number) << row.channels.size();
    EXPECT_EQ(r.any_active != 0, !row.channels.empty());
  }
  // Each channel's message carries value 1 and its error number.
  ASSERT_GE(puts().size(), 2u);
  EXPECT_EQ(puts()[0], IntPut(1, 301, 0, 99, 103));
  // In cycle 2 channel 1 goes while channel 2 comes, and the going message is put first. It keeps
  // its own number 103 although the error number output is already 102.
  EXPECT_EQ(puts()[1], IntPut(2, 301, 1, 99, 103));
}

TEST_F(DiagnosisTest, OA16ChannelDelayAndCodeZero) {
  outC_OA16ErrorHandler_ValidatedFunctions r;
  ctl_test::FreshRecord(&r, OA16ErrorHandler_reset_ValidatedFunctions);
  OA16Inputs in;
  in.conditions[1] = true;
  in.conditions[4] = true;
  // Channel 5 would win with 108 if it counted, so the 0 and 102 below show that a channel with
  // code 0 is left out of the error number as well as the messages.
  in.codes[4] = 0;  // channel 5 has no message
  in.delays[1] = 30;
  std::string numbers;
  for (int i = 0; i < 4; ++i) {
    Cycle([&] { RunOA16(in, false, &r); });
    numbers += std::to_string(r.error_number) + " ";
  }
  // The 30 ms are two cycles of 15 ms, so channel 2 becomes active in cycle 2, and its message
  // comes in the same cycle as its number.
  EXPECT_EQ(numbers, "0 0 102 102 ");
  EXPECT_EQ(puts(), (std::vector<Put>{IntPut(2, 302, 0, 99, 102)}));
}

}  // namespace
