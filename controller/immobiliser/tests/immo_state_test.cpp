// The key state machine through the root player: repetitions, the automatic admission, the
// programming of a blank key and the namespace.
#include <gtest/gtest.h>

#include "immo_roots.h"

namespace immo_test {
namespace {

TEST(Repetitions, CommandsCoverHalfASecondOfCycles) {
  struct Case { int32_t cycle_ms; uint32_t n; } cases[] = {{15, 2}, {7, 3}, {5, 5}, {2, 10}, {0, 10}};
  for (const Case& c : cases) {
    RootPlayer p;
    p.SetCycleMs(c.cycle_ms);
    EXPECT_EQ(get_minimal_packets_count(), c.n) << c.cycle_ms;
  }
}

class States : public ::testing::Test {
 protected:
  void SetUp() override {
    p.SetParameter("CXAntiTheftEnable", 1);
    p.SetRoot(root.Make());
    p.rt().Operators().display_client = 7;
  }
  std::string Positions() const {
    std::string seen;
    std::string last;
    for (int r = 0; r < p.table().Rows(); ++r) {
      const std::string v = p.table().Value("pos", r);
      if (v != last) seen += (seen.empty() ? "" : " ") + v;
      last = v;
    }
    return seen;
  }
  RootPlayer p;
  ImmoRoot root{p};
};

TEST_F(States, OperatorKeyGivesTheAutomaticAdmissionAndSpendsACount) {
  root.device.Insert(immo_testing::OperatorKey(900, 4, 4242, 10));
  p.Run(24 * 40);
  // States 1 and 8 pass within the runs that enter 5 and 9.
  EXPECT_EQ(Positions().substr(0, 10), "0 5 9 10 1") << Positions();
  EXPECT_EQ(root.device.key()->items.at(10), 9);
  const auto admission = p.rt().Operators().granted.at(7);
  EXPECT_EQ(admission.first, 4u);
  bool set = false;
  for (const auto& put : p.rt().Messages().puts) set = set || (put.code == 0x69000005u && put.value1 == 4 && put.value2 == 900);
  EXPECT_TRUE(set);
}

TEST_F(States, KeyWithCountZeroGivesNoAdmission) {
  root.device.Insert(immo_testing::OperatorKey(900, 4, 4242, 0));
  p.Run(24 * 30);
  EXPECT_EQ(p.rt().Operators().granted.count(7), 0u);
  EXPECT_EQ(root.device.key()->items.at(10), 0);
}

TEST_F(States, FailedAdmissionQueryNeverGrants) {
  p.rt().Program(135, [](const ctl_host::Call&) -> std::optional<int64_t> { return -7; });
  root.device.Insert(immo_testing::OperatorKey(900, 4, 4242, 10));
  p.Run(24 * 40);
  EXPECT_EQ(p.rt().Operators().granted.count(7), 0u);
  EXPECT_EQ(root.device.key()->items.at(10), 10);  // no count taken
  EXPECT_EQ(Var("errno"), "100");
}

TEST_F(States, BlankKeyIsProgrammedForTheAdmittedUser) {
  p.rt().Operators().granted[7] = {5, 0x01020304u};
  root.device.Insert(immo_testing::BlankKey(901, 5));
  p.Run(24 * 20);
  ASSERT_EQ(Var("userid"), "0");
  ASSERT_EQ(Write("userid", IEC_DWORD, 1), 2);
  p.Run(24 * 120);
  EXPECT_NE(Positions().find("5 6 9 10 1"), std::string::npos) << Positions();
  const auto& items = root.device.key()->items;
  EXPECT_EQ(items.at(0), 1);
  EXPECT_EQ(items.at(1), 4);
  EXPECT_EQ(items.at(4), 1);
  EXPECT_EQ(items.at(10), 99);
  EXPECT_EQ(Var("errno"), "0");
}

TEST_F(States, ReloadRefusedWithoutAnAdmittedUser) {
  root.device.Insert(immo_testing::BlankKey(901, 5));
  p.Run(24 * 20);
  ASSERT_EQ(Write("userid", IEC_DWORD, 1), 2);
  p.Run(2);
  EXPECT_EQ(Var("errno"), "0");
  EXPECT_EQ(Var("job.count"), "0");
  bool six = false;
  for (const auto& put : p.rt().Messages().puts) six = six || (put.code == 0x69000004u && put.value2 == 6);
  EXPECT_TRUE(six);
}

TEST(Namespace, ExactNamesSizesAndReadOnlyVariables) {
  RootPlayer p;
  p.SetParameter("CXAntiTheftEnable", 1);
  ImmoRoot root{p};
  p.SetRoot(root.Make());
  for (const char* n : {"valid", "userid", "keyid", "keypriority", "keycount", "progress", "keyreload", "position",
                        "errno", "keydata", "job.count", "job.id", "cmd.count", "cmd.id", "cmd.param3", "cmd.param2",
                        "cmd.param1", "cmd.param0", "debug"}) {
    EXPECT_NE(Var(n), "?") << n;
  }
  for (const char* n : {"Valid", "valid ", "USERID", "", "cmd"}) EXPECT_EQ(Var(n), "?") << n;
  EXPECT_EQ(Write("keycount", IEC_DWORD, 5), 1);
  EXPECT_EQ(Write("userid", IEC_WORD, 5), 1);
  EXPECT_EQ(Write("debug", IEC_INT, -3), 2);
  EXPECT_EQ(Var("debug"), "0");
  EXPECT_EQ(Write("debug", IEC_BOOL, 1), 2);
  EXPECT_EQ(Var("debug"), "1");
  Write("debug", IEC_BOOL, 0);
}

}  // namespace
}  // namespace immo_test
