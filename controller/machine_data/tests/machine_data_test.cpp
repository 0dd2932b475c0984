// Machine data through the root player: tank curves, reserves and tank full, remote access,
// the database script, the start information and the GPS position.
#include <gtest/gtest.h>

#include <limits>

#include "machine_data_roots.h"

namespace machine_data_test {
namespace {

struct Rig {
  RootPlayer p;
  MachineDataRoot root;
  Rig() { p.SetRoot(root.Make()); }
  std::vector<ctl_host::MessagePut> Puts(kcg_int code) {
    std::vector<ctl_host::MessagePut> out;
    for (const ctl_host::MessagePut& put : p.rt().Messages().puts)
      if (put.code == static_cast<uint32_t>(code)) out.push_back(put);
    return out;
  }
};

TEST(MachineData, TankCurves) {
  struct Case {
    const char* name;
    int type;
    bool x2;
    float capacity_parameter;
    float level;
    const char* volume;
    const char* percent;
    const char* capacity;
    int percent_int;
  } cases[] = {
      {"type 1 at a point", 1, false, 0, 44.0f, "110", "43.1373", "255", 43},
      {"type 1 between points", 1, false, 0, 50.0f, "125.287", "49.132", "255", 49},
      {"type 1, X2 curve at a point", 1, true, 0, 38.7f, "110", "43.1373", "255", 43},
      {"type 1 above the curve", 1, false, 0, 130.0f, "255", "100", "255", 100},
      {"type 2 below its first point", 2, false, 0, 0.0f, "0", "0", "330", 0},
      {"type 2 X2 at 0", 2, true, 0, 0.0f, "0", "0", "330", 0},
      {"type 2 at its second point", 2, false, 0, 2.2f, "5", "1.51515", "330", 1},
      {"type 3 on its two near points", 3, false, 0, 1.51f, "35", "7.69231", "455", 7},
      {"type 3 X2 at the end", 3, true, 0, 100.0f, "455", "100", "455", 100},
      {"type 21 from 3.3 l", 21, false, 0, 0.0f, "3.3", "2.21625", "148.9", 2},
      {"type 21 the same for both sensors", 21, true, 0, 100.0f, "148.9", "100", "148.9", 100},
      {"type 22 below zero", 22, false, 0, -5.0f, "5.53", "2.64479", "209.09", 2},
      {"no table: type 7 with 300 l at 120", 7, false, 300, 120.0f, "300", "120", "300", 120},
      {"no table at 50", 0, false, 300, 50.0f, "150", "50", "300", 50},
      {"no table below zero", 7, false, 300, -10.0f, "0", "-10", "300", -10},
      {"no table without capacity", 9, false, 0, 50.0f, "0", "50", "0", 50},
  };
  Rig r;
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    r.p.SetParameter("CDMDFuelTankType", c.type);
    r.p.SetParameter("CRMDFuelCapacity", c.capacity_parameter);
    r.p.script().Set("x2", row, c.x2 ? 1 : 0).Set("level", row, c.level);
    r.p.Run(1);
    EXPECT_EQ(r.p.table().Value("vol", row), c.volume);
    EXPECT_EQ(r.p.table().Value("pct", row), c.percent);
    EXPECT_EQ(r.p.table().Value("cap", row), c.capacity);
    EXPECT_EQ(r.p.table().Value("pcti", row), std::to_string(c.percent_int));
    EXPECT_EQ(r.root.op.fuel_percent_2, r.root.op.fuel_percent);
    ++row;
  }
}

TEST(MachineData, ReservesAndTankFull) {
  Rig r;
  r.p.SetParameter("CDMDFuelTankType", 0);
  r.p.SetParameter("CRMDFuelCapacity", 100);
  r.p.SetParameter("CXShowFuelCapacity", 1);
  // A fuel level that drains, then a refuelling.
  const float levels[] = {98.2f, 98.5f, 98.3f, 97.9f, 98.3f, 98.5f, 13.1f, 13.0f, 7.1f, 7.0f, 0.0f, 99.0f};
  for (int i = 0; i < 12; ++i) r.p.script().Set("level", i, levels[i]);
  r.p.Run(12);
  // The hysteresis starts true: 98.2 is full at once.
  EXPECT_EQ(r.p.table().Column("full"), "1 1 1 0 0 1 0 0 0 0 0 1");
  EXPECT_EQ(r.p.table().Column("res"), "00 00 00 00 00 00 00 01 01 11 11 00");
  EXPECT_EQ(r.root.op.fuel_display_enabled, kcg_true);
  // Input 26 is passed through as it is.
  EXPECT_EQ(r.root.op.pass_through, kcg_false);
  r.p.script().Set("pass", 12, 1);
  r.p.Run(1);
  EXPECT_EQ(r.root.op.pass_through, kcg_true);
}

TEST(MachineData, RemoteAccessOnTheRequestsEdges) {
  {
  Rig r;
  r.p.Watch(118, "set", [](const ctl_host::Call& c) { return std::to_string(c.Int(0)); });
  r.p.script().Set("remote", 2, 1).Set("remote", 5, 0).Set("remote", 7, 1);
  r.p.Run(9);
  EXPECT_EQ(r.p.table().Column("set"), "0 0 1 1 1 0 0 1 1");
  EXPECT_EQ(r.p.table().Column("ra"), "0 0 1 1 1 0 0 1 1");
  EXPECT_EQ(r.p.table().Column("puts"), "- - 8700A113+ - - - - 8700A113+ -");
  const auto puts = r.Puts(MSG_REMOTE_ACCESS);
  ASSERT_EQ(puts.size(), 2u);
  EXPECT_EQ(puts[0].value1, 0u);
  EXPECT_EQ(puts[0].value2, 0u);
  // The state is the run-time's answer, not the request: a run-time that keeps access closed.
  r.p.rt().Program(119, [](const ctl_host::Call&) { return std::optional<int64_t>(0x100); });
  r.p.Run(1);
  EXPECT_EQ(r.p.table().Value("ra", 9), "0");  // the low byte of the answer
  EXPECT_EQ(r.p.table().Value("set", 9), "1");
  }

  // Always on: requested from the first cycle, the message once per start of the module.
  Rig on;
  on.p.SetParameter("CXRemoteAccessAlwOn", 1);
  on.p.Run(5);
  EXPECT_EQ(on.p.table().Column("ra"), "1 1 1 1 1");
  EXPECT_EQ(on.Puts(MSG_REMOTE_ACCESS).size(), 1u);
  on.p.PowerCycle();
  on.p.Run(3);
  EXPECT_EQ(on.Puts(MSG_REMOTE_ACCESS).size(), 1u);  // the new run-time's log
}

TEST(MachineData, DatabaseScriptBusyFailedRefused) {
  struct Case {
    const char* name;
    bool known;
    ctl_host::DatabaseScript script;
    const char* column;
  } cases[] = {
      {"runs and finishes with its result", true, {2, 3, 42}, "00/0 00/0 10/0 10/0 00/42 00/42 00/42"},
      {"fails", true, {1, 4, 7}, "00/0 00/0 10/0 01/7 01/7 01/7 01/7"},
      {"is refused: not known to the run-time", false, {}, "01/-1 01/-1 01/-1 01/-1 01/-1 01/-1 01/-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    if (c.known) r.p.rt().Scripts()[MACHINE_DATA_SCRIPT] = c.script;
    r.p.Watch(124, "start", [](const ctl_host::Call& x) { return std::to_string(x.Int(0)) + ":" + std::to_string(x.Int(1)); });
    r.p.script().Set("script", 0, 1).Set("script", 1, 0).Set("script", 2, 1);  // held at start: no edge
    r.p.Run(7);
    EXPECT_EQ(r.p.table().Column("start"), "1:0 1:0 1:1 1:0 1:0 1:0 1:0");
    if (c.known) {
      EXPECT_EQ(r.p.table().Column("db"), c.column);
    } else {
      EXPECT_EQ(r.root.op.script_error, kcg_true);
      EXPECT_EQ(r.root.op.script_busy, kcg_false);
      EXPECT_NE(r.root.op.script_result, 0);
    }
  }
}

TEST(MachineData, StartInformationOncePerStartWithTheHoursBitPattern) {
  Rig r;
  StorePair(0, 0.0f, 5400);  // 1.5 h
  r.p.script().Set("run", 0, 1).Set("run", 10, 0).Set("run", 20, 1);
  r.p.Run(30);
  // Not in the first cycle; then latched until the next start.
  EXPECT_EQ(r.p.table().Column("info", 0, 3), "0 1 1");
  EXPECT_EQ(r.p.table().RowsWhere("info", "0"), std::vector<int>{0});
  auto puts = r.Puts(MSG_START_INFO);
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].transition, 0u);
  EXPECT_EQ(puts[0].value1, 2u);
  EXPECT_EQ(puts[0].value2, 0x3FC00000u);  // 1.5f
  const ctl_host::MessageEntry& entry = r.p.rt().Messages().entries.back();
  EXPECT_EQ(entry.code, static_cast<uint32_t>(MSG_START_INFO));

  // A start with the engine off: the message comes with the first running cycle.
  r.p.PowerCycle();
  r.p.script().Set("run", 30, 0).Set("run", 35, 1);
  r.p.Run(10);
  EXPECT_EQ(r.p.table().Column("info", 30), "0 0 0 0 0 1 1 1 1 1");
  puts = r.Puts(MSG_START_INFO);
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].value1, 2u);
}

TEST(MachineData, GpsFixesThatComeAndGo) {
  Rig r;
  struct Fix {
    int cycle;
    uint32_t valid;
    int32_t parts[4];
  } fixes[] = {
      {0, 0, {9, 9, 9, 9}},          {1, 1, {100, 200, 300, 400}}, {2, 1, {100, 201, 301, 401}},
      {3, 1, {101, 201, 301, 401}},  {4, 0, {0, 0, 0, 0}},         {5, 0x100, {7, 7, 7, 7}},
      {6, 1, {101, 5, 6, 7}},        {7, 1, {-5, INT32_MIN, INT32_MAX, 0}},
      {8, 0x35, {-5, 1, 2, 3}},  // any non-zero validity byte is a valid fix
  };
  for (const Fix& f : fixes) {
    r.p.rt().Gps().validity = f.valid;
    for (int i = 0; i < 4; ++i) r.p.rt().Gps().position[i] = f.parts[i];
    r.p.Run(1);
  }
  // Valid: the four parts in the order the run-time gives them; not valid (the validity's low
  // byte is 0): the last position stays; the counter counts changes of the first part.
  EXPECT_EQ(r.p.table().Column("gps"),
            "0:0,0,0,0#0 1:100,200,300,400#1 1:100,201,301,401#1 1:101,201,301,401#2 0:101,201,301,401#2 "
            "0:101,201,301,401#2 1:101,5,6,7#2 1:-5,-2147483648,2147483647,0#3 1:-5,1,2,3#3");
  EXPECT_EQ(r.root.op.gps_valid, kcg_true);
}

}  // namespace
}  // namespace machine_data_test
