// Blink, engine-speed filter and send rate of the display, as cycle tables through the root player.
#include <gtest/gtest.h>

#include "display_roots.h"

namespace display_test {
namespace {

struct TimingRoot {
  outC_opBlinkConst_privDisplayCAN blink;
  outC_opEngSpdFilt_privDisplayCAN filter;
  outC_opSendRate_privDisplayCAN rate;
  RootPlayer::Root Make() {
    return {[this] {
              Load(&blink, opBlinkConst_init_privDisplayCAN, opBlinkConst_reset_privDisplayCAN);
              Load(&filter, opEngSpdFilt_init_privDisplayCAN, opEngSpdFilt_reset_privDisplayCAN);
              Load(&rate, opSendRate_init_privDisplayCAN, opSendRate_reset_privDisplayCAN);
            },
            [this](RootPlayer& p) {
              opBlinkConst_privDisplayCAN(p.InBool("blink_on"), p.InInt("half"), &blink);
              p.Record("blink", blink.out != 0);
              p.Record("inner", blink.blink != 0);
              opEngSpdFilt_privDisplayCAN(p.InReal("rpm"), &filter);
              p.Record("shown", filter.out);
              opSendRate_privDisplayCAN(p.InBool("send_on"), p.InInt("period"), &rate);
              p.Record("pulse", rate.send != 0);
              p.Record("timer", rate.timer.elapsed);
            }};
  }
};

class Timing : public ::testing::Test {
 protected:
  void SetUp() override { p.SetRoot(root.Make()); }
  RootPlayer p;
  TimingRoot root;
};

TEST_F(Timing, BlinkPhasesLastTheHalfPeriodPlusOneCycle) {
  p.script().Set("blink_on", 0, 1).Set("half", 0, 45);
  p.Run(16);
  // 45 ms: a phase ends in the first cycle whose sum exceeds 45 ms (the 4th), plus one cycle.
  EXPECT_EQ(p.table().Column("blink"), "0 0 0 1 1 1 1 0 0 0 0 1 1 1 1 0") << p.table().Print();
}

TEST_F(Timing, BlinkWhileDisabledShowsNothingButKeepsRunning) {
  p.script().Set("blink_on", 0, 0).Set("half", 0, 45).Set("blink_on", 6, 1);
  p.Run(10);
  EXPECT_EQ(p.table().Column("blink"), "0 0 0 0 0 0 1 0 0 0") << p.table().Print();
  EXPECT_EQ(p.table().Column("inner"), "0 0 0 1 1 1 1 0 0 0");
}

TEST(TimingFilter, EngineSpeedFilterRoundsToTensAndClampsAlpha) {
  struct Case {
    double alpha;
    double first, later;
    const char* shown;  // cycles 0, 1, 2, 10
  } cases[] = {
      {0.0, 1234, 1234, "1230 1230 1230 1230"},
      {0.0, 1235, 1235, "1240 1240 1240 1240"},
      {-0.2, 1000, 2000, "1000 2000 2000 2000"},  // used as 0: follows the input
      {1.5, 1000, 2000, "1000 1000 1000 1000"},   // used as 1: stays at its first value
      {0.5, 1000, 2000, "1000 1130 1310 1980"},
  };
  for (const Case& c : cases) {
    RootPlayer q;
    TimingRoot r;
    q.SetRoot(r.Make());
    q.SetParameter("CRDispEngSpdFiltAlpha", c.alpha);
    q.script().Set("rpm", 0, c.first).Set("rpm", 1, c.later);
    q.Run(11);
    const std::string shown = q.table().Column("shown", 0, 3) + " " + q.table().Value("shown", 10);
    EXPECT_EQ(shown, c.shown) << "alpha " << c.alpha << "\n" << q.table().Print();
  }
}

TEST_F(Timing, SendRatePulsesEveryEightCyclesAndNeverWhileDisabled) {
  p.script().Set("send_on", 0, 1).Set("period", 0, 100).Set("send_on", 20, 0).Set("send_on", 30, 1);
  p.Run(48);
  EXPECT_EQ(p.table().RowsWhere("pulse", "1"), (std::vector<int>{7, 15, 37, 45})) << p.table().Print();
  // Disabled, the timer stays at 0; enabling again starts a full period.
  EXPECT_EQ(p.table().Column("timer", 20, 10), "0 0 0 0 0 0 0 0 0 0");
}

}  // namespace
}  // namespace display_test
