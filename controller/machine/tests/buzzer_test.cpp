// The buzzer through the root player, its output heard as runs of on and off time at 15 ms.
#include <gtest/gtest.h>

#include "greasing_roots.h"

namespace greasing_test {
namespace {

struct Rig {
  RootPlayer p;
  BuzzerRoot root;
  Rig() { p.SetRoot(root.Make()); }
};

TEST(Buzzer, PatternsPlayAsRunsOfWholeCycles) {
  struct Case {
    const char* request;
    const char* runs;
    int idle_after;  // cycles from the start to the one that ends the last silence
  } cases[] = {
      // 60 ms is 5 cycles, the first beep one more (the start cycle); an off time of 0 is a cycle.
      {"r3", "90/75 75/75 75/", 30},
      {"r4", "90/75 75/", 20},
      {"r6", "90/", 6},
      {"r5", "1020/", 68},
      {"r2", "1020/", 668},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    Rig r;
    r.p.script().Set(c.request, 2, 1).Set(c.request, 3, 0);
    r.p.Run(800);
    EXPECT_EQ(r.root.listener.Runs(), c.runs);
    int idle = -1;
    for (int row : r.p.table().RowsWhere("st", "0"))
      if (row > 2 && idle < 0) idle = row;
    EXPECT_EQ(idle, 2 + c.idle_after);
    EXPECT_EQ(r.p.table().Column("st", 2 + c.idle_after - 1, 1), "2");  // the cycle before: the last silence
  }
}

TEST(Buzzer, AHeldRequestRepeatsAfterOneIdleCycle) {
  Rig r;
  r.p.script().Set("r3", 0, 1);
  r.p.Run(70);
  // Three beeps, the last silence one cycle longer (the idle cycle), then the first beep again.
  const std::string runs = r.root.listener.Runs();
  EXPECT_EQ(runs.substr(0, 28), "90/75 75/75 75/90 90/75 75/7");
  EXPECT_EQ(r.p.table().Column("st", 30, 3), "0 0 1");
}

TEST(Buzzer, TheHighestRequestWinsAndAStartedPatternCompletes) {
  {
    Rig r;
    r.p.script().Set("r2", 0, 1).Set("r6", 0, 1).Set("r2", 2, 0).Set("r6", 2, 0).Set("r3", 3, 1).Set("r3", 4, 0);
    r.p.Run(40);
    // Input 6's single short beep; input 3 came while it played and is not looked at.
    EXPECT_EQ(r.root.listener.Runs(), "90/");
  }
  Rig q;
  q.p.script().Set("r4", 0, 1).Set("r4", 1, 0);  // dropped at once: both beeps still sound
  q.p.Run(40);
  EXPECT_EQ(q.root.listener.Runs(), "90/75 75/");
}

TEST(Buzzer, AlarmSoundsUntilAcknowledgedAndAgainOnlyAfterItDropsAndRises) {
  Rig r;
  r.p.script()
      .Set("alarm", 0, 1)
      .Set("ack", 10, 1)
      .Set("ack", 11, 0)
      .Set("r6", 12, 1)  // a pattern may play once the alarm is acknowledged
      .Set("r6", 13, 0)
      .Set("alarm", 30, 0)
      .Set("alarm", 32, 1)
      .Set("r3", 33, 1);  // no pattern while the alarm sounds
  r.p.Run(60);
  EXPECT_EQ(r.p.table().Column("bz", 0, 12), "1 1 1 1 1 1 1 1 1 1 0 0");
  EXPECT_EQ(r.p.table().Column("snd", 9, 3), "1 0 0");
  EXPECT_EQ(r.p.table().Column("bz", 12, 8), "1 1 1 1 1 1 0 0");
  EXPECT_EQ(r.p.table().Column("bz", 30, 2), "0 0");
  EXPECT_EQ(r.p.table().Column("bz", 32, 28).find('0'), std::string::npos);
  EXPECT_EQ(r.p.table().Column("st", 32, 28).find_first_not_of("0 "), std::string::npos);
}

TEST(Buzzer, QuietSilencesEverythingWhileTheMachineRunsOn) {
  Rig r;
  r.p.SetParameter("CXBuzzerQuiet", 1);
  r.p.script().Set("alarm", 0, 1).Set("ack", 5, 1).Set("ack", 6, 0).Set("r3", 6, 1).Set("r3", 7, 0);
  r.p.Run(60);
  EXPECT_FALSE(r.root.listener.AnySound());
  EXPECT_EQ(r.p.table().Column("st", 7, 2), "1 1");  // the pattern runs unheard
  EXPECT_EQ(r.p.table().Value("snd", 2), "1");
  r.p.SetParameter("CXBuzzerQuiet", 0);
  r.p.script().Set("r6", 60, 1).Set("r6", 61, 0);
  r.p.Run(20);
  EXPECT_TRUE(r.root.listener.AnySound());
}

}  // namespace
}  // namespace greasing_test
