// Driver profiles through the root player, with database scripts 2 and 3 of the host run-time:
// key list, profile load, deletion and the scripts' failures.
#include <gtest/gtest.h>

#include <climits>

#include "machine_roots.h"

namespace machine_test {
namespace {

TEST(DriverProfileFunctions, KeyNumbersSplitForTheDisplay) {
  struct Case {
    kcg_int number, high, low;
  } cases[] = {{123456789, 123, 456789}, {999999, 0, 999999}, {1000000, 1, 0},
               {-123456789, -123, -456789}, {INT_MAX, 2147, 483647}, {INT_MIN, -2147, -483648}};
  for (const Case& c : cases) {
    kcg_int high = 0, low = 0;
    ConvSNIntto2Int_pkInitFunctions(c.number, &high, &low);
    EXPECT_EQ(high, c.high) << c.number;
    EXPECT_EQ(low, c.low) << c.number;
  }
}

class DriverProfile : public ::testing::Test {
 protected:
  void SetUp() override {
    p.SetParameter("CXDriverProfileEna", 1);
    Script(2, 2, 3, 0);
    Script(3, 1, 3, 0);
    p.Watch(124, "db", [](const ctl_host::Call& c) {
      return std::to_string(c.Int(0)) + (c.Int(1) != 0 ? "s" : "p");
    });
    p.SetRoot(root.Make());
    DriverProfileRoot::SaveKeys({111, 2000001, 333});
    RetainWrite_Int_QTX_Lib(kProfileCountCell, 3);
  }
  // A database script of the run-time: busy for `polls` polls, then `final_state` with `result`.
  void Script(int number, int polls, int final_state, int result) {
    p.OnPowerUp([=](ctl_host::HostRuntime& rt) {
      ctl_host::DatabaseScript s;
      s.polls_running = polls;
      s.final_state = final_state;
      s.result = result;
      rt.Scripts()[number] = s;
    });
  }
  void Refuse(int number) {
    p.OnPowerUp([=](ctl_host::HostRuntime& rt) { rt.Scripts().erase(number); });
  }
  std::string Col(const char* name, int first, int count = 1) const { return p.table().Column(name, first, count); }
  std::string Table(int around) const { return "\n" + p.table().Print(around > 3 ? around - 3 : 0, 8); }

  RootPlayer p;
  DriverProfileRoot root;
};

TEST_F(DriverProfile, PresentedKeyIsTakenFromTheListAndItsProfileLoaded) {
  p.script().Set("key", 4, 2000001);
  p.Run(10);
  EXPECT_EQ(Col("state", 0, 10), "1 3 2 2 2 2 5 5 5 6") << Table(6);
  EXPECT_EQ(Col("o2", 0, 2), "1 0");
  EXPECT_EQ(Col("n", 4), "3");  // a stored key: the count stays
  EXPECT_EQ(Col("db", 6, 4), "2s 2p 2p -");
  EXPECT_EQ(Col("busy", 8, 2), "1 0");
  EXPECT_EQ(Col("o1", 7, 2), "0 2000001");  // in the cycle in which the run ends
  EXPECT_EQ(Col("active", 9), "2000001");
  EXPECT_EQ(Col("shown", 9), "0,111,0,333,0,0,0,0,0,0");
}

TEST_F(DriverProfile, NewKeyRaisesTheCountAndLongKeysShowInTwoParts) {
  p.script().Set("key", 4, 123456789);
  p.Run(10);
  EXPECT_EQ(Col("n", 4), "4");
  EXPECT_EQ(Col("shown", 9), "0,111,2,1,0,333,0,0,0,0");
  EXPECT_EQ(Col("active", 9), "123456789");
  // The active key presented again after a re-evaluation: no script, Ready in the same cycle.
  p.script().Set("again", 12, 1).Set("again", 13, 0);
  p.Run(10);
  // WaitKey is left at the start of its first cycle; TakeKey shows the code before it.
  EXPECT_EQ(Col("state", 12, 4), "3 3 3 6") << Table(13);
  EXPECT_EQ(Col("db", 10, 10), "- - - - - - - - - -");
}

TEST_F(DriverProfile, DeletionRequestsSelectAPlaceOfTheList) {
  std::vector<int32_t> keys;
  for (int i = 1; i <= 10; ++i) keys.push_back(i * 1000);
  DriverProfileRoot::SaveKeys(keys);
  RetainWrite_Int_QTX_Lib(kProfileCountCell, 10);
  p.script()
      .Set("key", 4, 5000)
      .Set("delete", 12, 0)
      .Set("delete", 13, 11)
      .Set("delete", 14, 0)
      .Set("delete", 16, 10)
      .Set("delete", 17, 0)
      .Set("delete", 22, 1)
      .Set("delete", 23, 0);
  p.Run(30);
  EXPECT_EQ(Col("state", 12, 4), "6 6 6 6");  // 0 and 11 are no requests
  EXPECT_EQ(Col("o3", 16), "0");               // place 10 of a list without key 5000
  EXPECT_EQ(Col("state", 16, 5), "6 7 7 6 6") << Table(17);
  EXPECT_EQ(Col("busy", 17), "0");
  EXPECT_EQ(Col("db", 17, 2), "3s 3p");
  EXPECT_EQ(Col("n", 17, 2), "10 9");
  EXPECT_EQ(Col("o3", 22), "1000");
  EXPECT_EQ(Col("shown", 25), "0,2000,0,3000,0,4000,0,6000,0,7000");
  EXPECT_EQ(Col("n", 25), "8");
}

TEST_F(DriverProfile, SwitchingTheFunctionOffAndOnEmptiesTheList) {
  p.script().Set("key", 4, 333);
  p.Run(12);
  EXPECT_EQ(root.op.key_list[0], 111);
  p.SetParameter("CXDriverProfileEna", 0);
  p.Run(2);
  EXPECT_EQ(Col("state", 12, 2), "0 0");
  EXPECT_EQ(Col("busy", 12), "0");
  EXPECT_EQ(Col("o2", 12), "0");
  EXPECT_EQ(Col("shown", 13), Col("shown", 11));  // kept while off
  p.SetParameter("CXDriverProfileEna", 1);
  p.script().Set("key", 14, 0);
  p.Run(4);
  EXPECT_EQ(Col("state", 14, 4), "1 3 2 2");
  for (kcg_int k : root.op.key_list) EXPECT_EQ(k, 0);
}

TEST_F(DriverProfile, LoadFailingAfterBusyLeavesTheKeyUnloadedSoItLoadsAgain) {
  Script(2, 2, 4, -7);
  p.script().Set("key", 4, 333).Set("again", 12, 1).Set("again", 13, 0);
  p.Run(20);
  EXPECT_EQ(Col("state", 6, 4), "5 5 5 6") << Table(7);
  EXPECT_EQ(Col("result", 8), "-7");
  EXPECT_EQ(Col("o1", 8), "0");  // not marked as loaded
  EXPECT_EQ(Col("active", 19), "0");
  // Presented again after the re-evaluation: the load runs again.
  EXPECT_EQ(Col("db", 15), "2s") << Table(15);
}

TEST(DriverProfileScripts, RefusedOrEarlyFailedLoadWaitsForTheReevaluation) {
  for (bool refused : {true, false}) {
    SCOPED_TRACE(refused ? "refused" : "failed before busy");
    RootPlayer q;
    DriverProfileRoot r;
    q.SetParameter("CXDriverProfileEna", 1);
    q.OnPowerUp([&](ctl_host::HostRuntime& rt) {
      rt.Scripts().clear();
      if (!refused) rt.Scripts()[2] = ctl_host::DatabaseScript{0, 4, -9};
    });
    q.SetRoot(r.Make());
    q.script().Set("key", 4, 333).Set("again", 40, 1).Set("again", 41, 0);
    q.Run(42);
    EXPECT_EQ(q.table().RowsWhere("state", "5").size(), 34u);
    EXPECT_EQ(q.table().Value("result", 39), refused ? "-1" : "-9");
    EXPECT_EQ(q.table().Value("state", 40), "3");
  }
}

TEST_F(DriverProfile, LoadLeftRightAfterItsStartStartsAgainOnTheNextEntry) {
  Script(2, 5, 3, 0);
  p.script().Set("key", 4, 333).Set("again", 7, 1).Set("again", 8, 0);
  p.Run(12);
  EXPECT_EQ(Col("state", 6, 5), "5 3 3 3 5") << Table(8);
  EXPECT_EQ(Col("db", 6), "2s");
  EXPECT_EQ(Col("db", 10), "2s");
}

}  // namespace
}  // namespace machine_test
