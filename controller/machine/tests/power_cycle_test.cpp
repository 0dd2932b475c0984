// The machine functions across a power cycle of the controller: what they stored in retain memory
// comes back, and they go on from it.
#include <gtest/gtest.h>

#include "machine_roots.h"

namespace machine_test {
namespace {

TEST(PowerCycle, StoredSettingsAndCountersComeBackAndTheFunctionsGoOn) {
  RootPlayer p;
  AutoStopRoot stop;
  DriverProfileRoot profiles;
  ServiceRoot service;
  const RootPlayer::Root parts[] = {stop.Make(), profiles.Make(), service.Make()};
  p.SetParameter("CXEngAutoStopEnable", 1);
  p.SetParameter("CDEngAutoStopMinutesMax", 30);
  p.SetParameter("CXDriverProfileEna", 1);
  p.SetParameter("CXServiceIntervalEna", 1);
  p.SetParameter("CDServiceInterval", 500);
  p.SetParameter("CDServiceUnblockBefore", 50);
  p.OnPowerUp([](ctl_host::HostRuntime& rt) { rt.Scripts()[2] = ctl_host::DatabaseScript{1, 3, 0}; });
  p.SetRoot({[&] {
               for (const auto& r : parts) r.load();
             },
             [&](RootPlayer& q) {
               for (const auto& r : parts) r.cycle(q);
             }});
  RetainWrite_Int_QTX_Lib(kIdleTimeCell, 60000);
  RetainWrite_Bool_QTX_Lib(kSwitchCell, true);
  DriverProfileRoot::SaveKeys({111, 222});
  RetainWrite_Int_QTX_Lib(kProfileCountCell, 2);
  p.script()
      .Set("run", 0, 1)
      .Set("allowed", 0, 1)
      .Set("permit", 0, 1)
      .Set("volt", 0, 26)
      .Set("run", 4002, 0)  // the automatic stop completes
      .Set("key", 5, 222)
      .Set("hours", 0, 440)
      .Set("reset", 10, 1);
  p.Run(4005);
  const int before = p.table().Rows() - 1;
  // Columns the roots share hold the automatic stop's value first.
  ASSERT_EQ(p.table().Value("o3", before), "1 0");
  ASSERT_EQ(p.table().Value("o1", before), "60000 222");  // idle time, active key
  const std::string due = p.table().Value("due", before);
  EXPECT_EQ(due, "500");

  p.PowerCycle();
  EXPECT_TRUE(p.rt().PowerUpLog().empty());
  p.Run(20);
  const int after = before + 1;
  EXPECT_EQ(p.table().Value("idle", after), "60000");
  EXPECT_EQ(p.table().Value("sw", after), "1");
  EXPECT_EQ(p.table().Value("count", after), "1");
  EXPECT_EQ(p.table().Value("active", after), "0 222");  // driver activity, active key
  EXPECT_EQ(p.table().Value("stored", after), "111,222,0,0,0,0,0,0,0,0 1/440/0/0");
  EXPECT_EQ(p.table().Value("due", after), due);
  // The engine stands: no stop is counted again; the presented key is active, so nothing loads.
  EXPECT_EQ(p.table().Column("o3", after, 20).find('2'), std::string::npos);
  EXPECT_EQ(p.table().Value("state", after + 19), "10 6");
  EXPECT_EQ(p.table().Column("db", after, 20).find('s'), std::string::npos);
  EXPECT_EQ(p.table().Value("pulse", after), "0");  // the held reset is no new service
}

}  // namespace
}  // namespace machine_test
