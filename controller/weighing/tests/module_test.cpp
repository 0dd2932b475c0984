// The weighing module through the root player: its stored column in retained cells, the other
// inputs scripted; cycle tables of the common part, the internal weighing cycle, the external unit
// relay and the sum memories.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ctl/iec_memory.h"
#include "platform/qtx_values.h"
#include "root_player.h"
#include "weighing/wght_module.h"
#include "wght_module_rig.h"

namespace weighing_test {
namespace {

using machine_testing::RootPlayer;
using machine_testing::Script;

constexpr int kNullMax = 500;

// The module on a player of its own: parameters of a small wheel loader, oil warm, bucket rolled back.
class Harness {
 public:
  Harness() {
    player.SetParameter("CXWGHTInternAlgEna", 1);
    player.SetParameter("CXWEBoomPressSensor", 1);
    player.SetParameter("CXWGHTBuzzerEna", 1);
    player.SetParameter("CDWGHTBuckNormFact", 3000);
    player.SetParameter("CDWGHTTargetTol", 100);
    player.SetParameter("CDWGHTBucketNullMax_WGHTAlgorithm", kNullMax);
    player.SetParameter("CDWGHTAlgBucketEvalMin_WGHTAlgorithm", 200);
    player.SetParameter("CDWGHTNullMaxTimeout", 36000);
    player.SetParameter("CRWEGeo_DK", 100.93);
    player.SetParameter("CRWEGeo_DKS", 60.0);
    player.SetParameter("CRWGHTAlgLiftCylPercMin_WGHTAlgorithm", 10.0);
    player.SetParameter("CRWGHTAlgLiftCylPercMax_WGHTAlgorithm", 90.0);
    player.SetRoot({[this] { rig.Load(); }, [this](RootPlayer& p) { rig.Cycle(p); }});
    s().Set("oil", 0, 40.0).Set("bucket", 0, 100.0);
  }
  void External() {
    player.SetParameter("CXWGHTInternAlgEna", 0);
    player.SetParameter("CXWGHTEquipmentSelEna", 1);
  }
  Script& s() { return player.script(); }
  // Stored values before the first cycle: a zero point taken now, then what the case changes.
  wght_module_stored_t& Stored() {
    ReadStored(&stored);
    return stored;
  }
  void Store() { WriteStored(stored); }
  // A stored column with a fresh zero point, memory 1 selected and the given saved state.
  void Prepare(int saved_state, int zero_offset = 100) {
    wght_module_stored_t& st = Stored();
    st.zero_time = GetDateTime_QTX_Lib();
    st.zero_offset = zero_offset;
    st.zero_temperature = 40.0f;
    st.memories.selected = 1;
    st.memories.entered_count = 1;
    st.selection = 1;
    st.saved_state = saved_state;
    st.lower[0] = st.lower[1] = 20.0f;
    st.width[0] = st.width[1] = 40.0f;
    Store();
  }
  // An evaluation result from cycle c on: counter n, payload (kg as the curves give it).
  void Result(int c, int n, int payload, bool accepted = true) {
    s().Set("counter", c, n).Set("payload", c, payload).Set("acc", c, accepted ? 1 : 0);
  }
  std::string Col(const std::string& name, int first = 0, int count = -1) {
    return player.table().Column(name, first, count);
  }
  std::string At(const std::string& name, int row) { return player.table().Value(name, row); }
  std::string Dump(int first, int count) { return player.table().Print(first, count); }
  ~Harness() {
    if (getenv("WGHT_DUMP") == nullptr) return;
    const char* cols[] = {"cycle", "key", "counter", "payload", "pos", "st", "hint", "cmd", "cnt", "tot", "zo", "zt0",
                          "sum", "sums", "due", "buzz", "emptied", "topoff", "last", "u_state", "u_total", "sel",
                          "btn", "rbtn", "bcode"};
    for (int r = 0; r < player.table().Rows(); ++r) {
      for (const char* c : cols) printf("%s=%s ", c, player.table().Value(c, r).c_str());
      printf("\n");
    }
  }

  RootPlayer player;
  ModuleRig rig;
  wght_module_stored_t stored{};
};

class Module : public ::testing::Test, public Harness {};

// ---- common part ----

TEST(ModuleCases, ThreeWaySelectionWrapsBothWays) {
  struct Case {
    int stored, key, expected;
  };
  const std::vector<Case> cases = {{3, 0x193C, 1}, {1, 0x193D, 3}, {2, 0x193C, 3}, {2, 0x193D, 1}, {2, 0, 2}};
  for (const Case& c : cases) {
    Harness h;
    h.Stored().selection = c.stored;
    h.Store();
    h.s().Set("key", 2, c.key).Set("key", 3, 0);
    h.player.Run(5);
    EXPECT_EQ(h.Col("three"), std::to_string(c.stored) + " " + std::to_string(c.stored) + " " +
                                             std::to_string(c.expected) + " " + std::to_string(c.expected) + " " +
                                             std::to_string(c.expected))
        << c.stored << " " << c.key;
  }
}

TEST_F(Module, SwitchKeyMustBeHeld750MsAndActsOnce) {
  Prepare(4);
  // 47 cycles (705 ms) of the switch key: nothing; then 60 cycles: off once, in the 51st cycle.
  s().Set("key", 10, 0x6730).Set("key", 57, 0).Set("key", 80, 0x6730).Set("key", 140, 0);
  player.Run(160);
  for (int r = 1; r < 130; ++r) ASSERT_EQ(At("st", r), "4") << Dump(r - 2, 4);
  EXPECT_EQ(At("st", 130), "7") << Dump(125, 8);
  EXPECT_EQ(At("saved", 159), "7");
  // Held on, the key does not switch back on.
  EXPECT_EQ(At("st", 159), "7");
}

TEST_F(Module, SavedStateRestoresLoadingModeAndResumesWeighed) {
  Prepare(3005);
  s().Set("mode", 0, 1);
  player.Run(1);
  EXPECT_EQ(rig.op.out.loading_mode, 3);
  player.Run(2);
  EXPECT_EQ(rig.op.out.loading_mode, 1);
  EXPECT_EQ(Col("st"), "5 5 5");
  EXPECT_EQ(Col("saved"), "1005 1005 1005");
}

TEST_F(Module, StartPhaseKeepsTheSavedStateAndResumesAbove10Degrees) {
  Prepare(1004);
  s().Set("oil", 0, 10.0).Set("oil", 20, 10.1).Set("mode", 0, 1);
  player.Run(25);
  EXPECT_EQ(Col("st", 0, 20), std::string("2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2 2"));
  EXPECT_EQ(Col("saved", 0, 20), std::string("1004 1004 1004 1004 1004 1004 1004 1004 1004 1004 1004 1004 1004 "
                                             "1004 1004 1004 1004 1004 1004 1004"));
  EXPECT_EQ(At("st", 20), "4");
  EXPECT_EQ(At("saved", 21), "1004");
}

TEST_F(Module, TemperatureFaultCountsAs15DegreesAndTheNewZeroPointHolds) {
  Prepare(4);
  s().Set("oil", 0, 2.0).Set("tfault", 5, 1);
  Result(12, 1, 150);  // the empty bucket weighed at 15 degrees
  player.Run(18);
  EXPECT_EQ(Col("st", 0, 7), "2 2 2 2 2 4 4");
  // 15 degrees against the zero point's 40: more than 20 apart, the zero point is taken again.
  EXPECT_EQ(At("zt0", 5), "1");
  EXPECT_EQ(At("st", 7), "3");
  // The new zero point is checked against its own temperature, not the old one's: it holds.
  EXPECT_EQ(At("zo", 12), "150") << Dump(10, 4);
  EXPECT_EQ(Col("zt0", 12, 6), "0 0 0 0 0 0");
  EXPECT_EQ(Col("due", 13, 5), "0 0 0 0 0");
  EXPECT_EQ(At("st", 17), "4");
}

TEST_F(Module, InactiveEquipmentPassesEvenWithTheNominalKey) {
  Prepare(4);
  wght_module_stored_t& st = Stored();
  st.nominal[0] = 2500;
  st.nominal[1] = 3500;
  Store();
  s().Set("value", 0, 4100).Set("key", 3, 0x1930).Set("key", 4, 0);
  player.Run(6);
  EXPECT_EQ(At("nom", 5), "4100/3500");
  s().Set("eq2", 6, 1).Set("key", 8, 0x1930).Set("key", 9, 0).Set("value", 0, 2200);
  player.Run(5);
  EXPECT_EQ(At("nom", 10), "4100/2200");
}

TEST(ModuleCases, BuzzersSilentWithoutTheirParameter) {
  for (int enabled : {0, 1}) {
    Harness h;
    RootPlayer& p = h.player;
    p.SetParameter("CXWGHTBuzzerEna", enabled);
    // The zero point invalidated, then a sensor fault.
    h.Prepare(4);
    p.script().Set("inval", 3, 1).Set("inval", 4, 0).Set("fault", 8, 3);
    p.Run(12);
    const std::string buzz = p.table().Column("buzz");
    EXPECT_EQ(buzz.find('1') != std::string::npos, enabled == 1) << buzz;
    if (enabled) {
      EXPECT_EQ(p.table().Value("buzz", 4), "100");
      EXPECT_EQ(p.table().Value("buzz", 8), "001");
    }
  }
}

// ---- internal weighing cycle ----

// The state of a cycle follows from the one asked for in the previous cycle; a cycle that changes
// the state only keeps it (a result arriving then is not weighed).
TEST(ModuleCases, TransitionsAndTheirChangeCycles) {
  struct Case {
    const char* name;
    int saved;
    double oil, pos;
    void (*script)(Script&);  // from cycle 3
    const char* states;       // state codes of cycles 2 to 5
    const char* next;         // the branch's next state after cycles 2 to 5
    const char* count;        // bucket count after cycle 6
  };
  const std::vector<Case> cases = {
      {"weighed, switched off", 5, 40, 10, [](Script& s) { s.Set("key", 3, 0x1918).Set("key", 4, 0); }, "5 7 7 7",
       "1 5 5 5", "0"},
      {"zeroing, switched off", 3, 40, 50, [](Script& s) { s.Set("key", 3, 0x1918).Set("key", 4, 0); }, "3 7 7 7",
       "2 5 5 5", "0"},
      {"off, zeroing requested", 7, 40, 50, [](Script& s) { s.Set("zreq", 3, 1); }, "7 3 3 3", "5 2 2 2", "0"},
      {"off, switched on with a result in the change cycle", 7, 40, 10,
       [](Script& s) {
         s.Set("key", 3, 0x1919).Set("key", 4, 0).Set("counter", 3, 1).Set("payload", 3, 2100).Set("acc", 3, 1);
       },
       "7 4 4 4", "5 0 0 0", "0"},
      {"ready, a result", 4, 40, 10,
       [](Script& s) { s.Set("counter", 3, 1).Set("payload", 3, 2100).Set("acc", 3, 1); }, "4 4 5 5", "0 1 1 1",
       "1"},
      {"cold start, calibration key", 4, 5, 10, [](Script& s) { s.Set("key", 3, 0x1911).Set("key", 4, 0); },
       "2 9 9 9", "7 6 6 6", "0"},
      {"zero done, a result above the lower bound", 3, 40, 60,
       [](Script& s) {
         s.Set("counter", 1, 1).Set("payload", 1, 150).Set("acc", 1, 1);
         s.Set("counter", 4, 2).Set("payload", 4, 2150);
       },
       "4 4 4 4", "3 3 0 0", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.Prepare(c.saved, 100);
    h.s().Set("oil", 0, c.oil).Set("pos", 0, c.pos);
    c.script(h.s());
    h.player.Run(7);
    EXPECT_EQ(h.Col("st", 2, 4), c.states) << h.Dump(0, 7);
    EXPECT_EQ(h.Col("next", 2, 4), c.next);
    EXPECT_EQ(h.At("cnt", 6), c.count);
  }
}

TEST_F(Module, NeverZeroedZeroesBeforeAnyBucket) {
  wght_module_stored_t& st = Stored();
  st.saved_state = 4;
  st.memories.selected = 1;
  Store();
  s().Set("pos", 0, 10.0);
  // A result while zeroing is the zero point, not a bucket.
  Result(10, 1, 180);
  player.Run(20);
  EXPECT_EQ(At("st", 0), "4");   // Ready, in its change cycle
  EXPECT_EQ(At("due", 0), "1");
  EXPECT_EQ(At("st", 1), "4");   // Ready's action: zeroing is due
  EXPECT_EQ(At("st", 2), "3");   // Zeroing
  EXPECT_EQ(At("zo", 5), "0");
  EXPECT_EQ(At("zo", 10), "180");
  EXPECT_EQ(At("zt0", 10), "0");
  EXPECT_EQ(At("cnt", 19), "0");
  EXPECT_EQ(At("tot", 19), "0");
  EXPECT_EQ(At("st", 19), "4");  // the lift was down: ZeroDone left for Ready
}

TEST(ModuleCases, ZeroResultsBeyondTheLimitOnlyWithTheZeroingRequest) {
  struct Case {
    int payload;
    bool request;
    const char* offset;
    const char* hint;
  };
  // Hint 4 (nothing recordable here) while the state code is not the fault's.
  const std::vector<Case> cases = {{kNullMax, false, "500", "4"},   {kNullMax + 1, false, "0", "23"},
                                   {-kNullMax - 1, false, "0", "22"}, {kNullMax + 1, true, "501", "4"},
                                   {-kNullMax - 1, true, "-501", "4"}};
  for (const Case& c : cases) {
    Harness h;
    RootPlayer& p = h.player;
    h.Stored().saved_state = 3;  // zeroing when the power went
    h.Store();
    p.script().Set("pos", 0, 50.0).Set("zreq", 0, c.request ? 1 : 0);
    p.script().Set("counter", 5, 1).Set("payload", 5, c.payload).Set("acc", 5, 1);
    p.Run(8);
    EXPECT_EQ(p.table().Value("zo", 6), c.offset) << c.payload << " " << c.request;
    EXPECT_EQ(p.table().Value("hint", 6), c.hint) << c.payload << p.table().Print(3, 5);
  }
}

TEST_F(Module, PayloadLimitsHintsAndTheThreeSecondFaultHold) {
  Prepare(4, 100);
  s().Set("pos", 0, 10.0);
  Result(5, 1, 6050 + 100);   // 6,050 kg: too high
  Result(400, 2, 6000 + 100); // 6,000 kg: accepted
  player.Run(410);
  EXPECT_EQ(At("hint", 5), "20");
  EXPECT_EQ(At("st", 5), "6");
  EXPECT_EQ(At("cnt", 6), "0");
  // The fault state is held 3 s after the fault flag fell.
  EXPECT_EQ(At("st", 5 + 200), "6");
  EXPECT_EQ(At("st", 5 + 205), "4") << Dump(200, 10);
  EXPECT_EQ(At("st", 400), "4");
  EXPECT_EQ(At("cnt", 400), "1");
  EXPECT_EQ(At("tot", 400), "6000");
  EXPECT_EQ(At("last", 400), "6000");
  EXPECT_EQ(At("st", 401), "5");
  EXPECT_EQ(At("sums", 401), "6000/0/0/0/0");
}

// A reading at the top of the range against a negative zero offset: the payload saturates and
// stays too high (hint 20), and the background statistics add the saturated weight.
TEST(ModuleCases, PayloadLessTheZeroOffsetSaturates) {
  struct Case {
    int saved, zero_offset, reading;
    const char* hint;
    const char* background;
  };
  const std::vector<Case> cases = {
      {4, -1000, INT32_MAX - 47, "20", "1:2147483t647,0:0t0"},
      {4, 1000, INT32_MIN + 10, "21", "0:0t0,0:0t0"},
      {7, -1000, INT32_MAX - 47, "19", "1:2147483t647,1:2147483t647"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reading);
    Harness h;
    h.Prepare(c.saved, c.zero_offset);
    h.s().Set("pos", 0, 10.0).Set("counter", 3, 1).Set("payload", 3, c.reading).Set("acc", 3, 1);
    h.player.Run(5);
    EXPECT_EQ(h.At("hint", 3), c.hint) << h.Dump(2, 3);
    EXPECT_EQ(h.At("cnt", 4), "0");
    EXPECT_EQ(h.At("bg", 4), c.background);
  }
}

TEST_F(Module, BackgroundStatisticsFromFifteenPercentOfTheNominalLoad) {
  Prepare(7, 0);
  Result(5, 1, 450);
  Result(10, 2, 400);
  Result(15, 3, 1800);
  player.Run(20);
  EXPECT_EQ(At("st", 5), "7");
  EXPECT_EQ(At("bg", 5), "1:0t450,1:0t450");
  EXPECT_EQ(At("bg", 10), "1:0t450,1:0t450");
  EXPECT_EQ(At("bg", 15), "2:2t250,2:2t250");
  EXPECT_EQ(At("cnt", 19), "0");
}

TEST_F(Module, UndoTopOffAndEmptiedBeatsTopOff) {
  player.SetParameter("CRWGHTAlgBucketCylLenDmp_WGHTAlgorithm", 5.0);
  Prepare(4, 100);
  s().Set("pos", 0, 10.0);
  Result(5, 1, 2100);                                    // 2,000 kg weighed
  s().Set("key", 10, 0x190C).Set("key", 11, 0);          // undo
  Result(15, 2, 1600);                                   // 1,500 kg
  s().Set("key", 20, 0x190D).Set("key", 21, 0);          // top-off
  Result(25, 3, 600);                                    // 500 kg tipped back
  s().Set("reject", 28, 1).Set("reject", 29, 0);        // no reject once topped off
  s().Set("key", 30, 0x190C).Set("key", 31, 0);          // but the undo key still works
  Result(35, 4, 3100);                                   // 3,000 kg
  // The bucket tips out while the top-off key comes.
  s().Set("bucket", 40, 0.0).Set("key", 73, 0x190D).Set("key", 74, 0);
  player.Run(90);
  EXPECT_EQ(At("tot", 6), "2000");
  EXPECT_EQ(At("tot", 11), "0");
  EXPECT_EQ(At("cnt", 11), "0");
  EXPECT_EQ(At("tot", 16), "1500");
  EXPECT_EQ(At("topoff", 22), "1");
  EXPECT_EQ(At("tot", 26), "1000");
  EXPECT_EQ(At("last", 26), "1000");
  EXPECT_EQ(At("st", 27), "5");
  EXPECT_EQ(At("tot", 29), "1000");
  // The undo takes off the payload of the latest evaluation (the top-off's 500 kg).
  EXPECT_EQ(At("tot", 31), "500");
  EXPECT_EQ(At("cnt", 31), "0");
  EXPECT_EQ(At("tot", 36), "3500");
  const std::vector<int> emptied = player.table().RowsWhere("emptied", "1");
  ASSERT_EQ(emptied.size(), 1u) << Dump(70, 10);
  EXPECT_EQ(At("topoff", emptied[0] + 2), "0");
  EXPECT_EQ(At("st", emptied[0] + 2), "4");
  EXPECT_EQ(At("tot", 89), "3500");
}

TEST_F(Module, NoUsableCurvesSwitchesOffWithHint100AndDropsTheZeroPoint) {
  Prepare(4, 100);
  s().Set("status", 5, 255);
  player.Run(8);
  EXPECT_EQ(Col("st", 4, 3), "4 7 7");
  EXPECT_EQ(At("hint", 5), "100");
  EXPECT_EQ(At("zt0", 4), "0");
  EXPECT_EQ(At("zt0", 5), "1");
}

TEST_F(Module, SensorFaultShowsFaultAndKeepsTheSums) {
  Prepare(4, 100);
  s().Set("pos", 0, 10.0);
  Result(3, 1, 2100);
  s().Set("fault", 10, 4);
  Result(12, 2, 3100);  // not taken while inactive
  s().Set("fault", 20, 0);
  player.Run(25);
  EXPECT_EQ(Col("st", 10, 3), "6 6 6");
  EXPECT_EQ(Col("hint", 10, 3), "25 25 25");
  EXPECT_EQ(At("tot", 19), "2000");
  EXPECT_EQ(At("sums", 19), "2000/0/0/0/0");
  EXPECT_EQ(At("st", 22), "5");
}

TEST_F(Module, WarmUpProgressAfterThreeLiftCycles) {
  Prepare(7, 0);
  s().Set("pos", 0, 10.0);
  // Three lifts bring the progress from 30 to 100; it stays there.
  const int kLifts = 4;
  for (int lift = 0; lift < kLifts; ++lift) s().Set("pos", 10 * lift + 5, 70.0).Set("pos", 10 * lift + 10, 10.0);
  std::string steps;
  for (int cycle = 0; cycle < 10 * kLifts + 20; ++cycle) {
    player.Run(1);
    const std::string now = std::to_string(rig.op.internal.warm_progress);
    if (steps.empty() || steps.substr(steps.rfind(' ') + 1) != now) steps += " " + now;
  }
  // Up one above 60 percent, up two until below 40, ten less per lift.
  EXPECT_EQ(steps, " 30 31 32 21 22 11 12 100");
}

TEST(ModuleCases, WarmUpStaysAt30InColdOil) {
  Harness h;
  h.Prepare(7, 0);
  h.s().Set("oil", 0, 20.0).Set("pos", 0, 70.0).Set("pos", 10, 10.0);
  h.player.Run(20);
  EXPECT_EQ(h.rig.op.internal.warm_progress, 30);
}

TEST_F(Module, ZeroDoneEndsAtEquipmentOnesLowerBound) {
  Prepare(3, 0);
  wght_module_stored_t& st = Stored();
  st.lower[0] = 20.0f;
  st.lower[1] = 40.0f;
  Store();
  s().Set("eq2", 0, 1).Set("pos", 0, 60.0);
  Result(3, 1, 150);
  s().Set("pos", 10, 30.0).Set("pos", 20, 20.0);
  player.Run(25);
  EXPECT_EQ(At("st", 5), "4");      // ZeroDone shows ready
  EXPECT_EQ(At("live", 12), "0");
  // Still in ZeroDone at 30 percent (equipment 2's lower bound is 40); Ready at 20.
  EXPECT_EQ(rig.op.internal.next_state, 0);
}

// The weighing window of the live estimation: equipment 1's lower bound, the active equipment's
// upper bound.
TEST_F(Module, WindowFromEquipmentOnesLowerBoundToTheActiveUpperBound) {
  Prepare(4);
  wght_module_stored_t& st = Stored();
  st.lower[0] = 20.0f;  // window 20..60
  st.lower[1] = 40.0f;  // window 40..80
  Store();
  s().Set("eq2", 0, 1);
  struct Case {
    float position;
    int step;
  } cases[] = {{15.0f, 1}, {30.0f, 3}, {75.0f, 3}, {85.0f, 8}};
  for (const Case& c : cases) {
    s().Set("pos", player.cycle(), c.position);
    player.Run(2);
    EXPECT_EQ(rig.op.internal.estimation.step_code, c.step) << c.position;
  }
}

// ---- sum memories ----

TEST(SumMemories, TrucksFromThreeToEightyTonnes) {
  struct Case {
    int before, after, trucks;
  };
  const std::vector<Case> cases = {{3000, 0, 1}, {80000, 0, 1}, {2999, 0, 0}, {80001, 0, 0}, {5000, 100, 0}};
  for (const Case& c : cases) EXPECT_EQ(WGHTAddNrTrucks_WGHTFunc(0, c.before, c.after), c.trucks) << c.before;
  EXPECT_EQ(WGHTAddNrTrucks_WGHTFunc(INT32_MAX, 5000, 0), INT32_MAX);
}

TEST(SumMemories, BackgroundStatisticsCarryKilogramsIntoTonnes) {
  struct Case {
    wght_background_t before;
    int state, weight;
    bool add;
    wght_background_t after;
  };
  const std::vector<Case> cases = {
      {{0, 1, 800, 0, 0, 0}, 4, 2500, true, {1, 4, 300, 0, 0, 0}},
      {{0, 0, 100, 0, 0, 100}, 7, -300, true, {1, 0, -200, 1, 0, -200}},
      {{2, 0, 0, 0, 0, 0}, 6, 700, true, {3, 0, 700, 0, 0, 0}},
      {{2, 5, 10, 1, 1, 1}, 7, 700, false, {2, 5, 10, 1, 1, 1}},
      {{INT32_MAX, 0, 0, 0, 0, 0}, 4, INT32_MAX, true, {INT32_MAX, 2147483, 647, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    wght_background_t r{};
    WGHTStatBGAddSum_WGHTFunc(&c.before, c.state, c.weight, c.add, &r);
    EXPECT_EQ(r.count_1, c.after.count_1);
    EXPECT_EQ(r.tonnes_1, c.after.tonnes_1);
    EXPECT_EQ(r.kilograms_1, c.after.kilograms_1);
    EXPECT_EQ(r.count_2, c.after.count_2);
    EXPECT_EQ(r.tonnes_2, c.after.tonnes_2);
    EXPECT_EQ(r.kilograms_2, c.after.kilograms_2) << c.weight;
  }
}

TEST_F(Module, ShortPressSelectsTheNextMemoryButNotWhileWeighed) {
  Prepare(4);
  wght_module_stored_t& st = Stored();
  st.memories.selected = 5;
  Store();
  s().Set("btn", 3, 1).Set("btn", 6, 0);
  player.Run(10);
  EXPECT_EQ(At("sel", 5), "5");
  EXPECT_EQ(At("sel", 6), "1");
  // In Weighed the short press rejects the last bucket instead.
  s().Set("pos", 0, 10.0);
  Result(12, 1, 2100);
  s().Set("btn", 20, 1).Set("btn", 23, 0);
  player.Run(20);
  EXPECT_EQ(At("tot", 13), "2000");
  EXPECT_EQ(At("sel", 29), "1");
  EXPECT_EQ(At("tot", 25), "0") << Dump(20, 8);
}

TEST_F(Module, ButtonHoldsResetOneOrAllMemoriesTargetsStay) {
  Prepare(4);
  wght_module_stored_t& st = Stored();
  for (int k = 0; k < 5; ++k) {
    st.memories.sums[k] = 1000 * (k + 1);
    st.memories.partials[k] = 100;
    st.memories.counts[k] = k + 1;
    st.memories.targets[k] = 9000;
  }
  st.memories.selected = 2;
  Store();
  // 2 s: the selected memory; 6 s: all of them.
  s().Set("btn", 5, 1).Set("btn", 5 + 133, 0);
  s().Set("btn", 200, 1).Set("btn", 200 + 400, 0);
  player.Run(620);
  EXPECT_EQ(At("sums", 130), "1000/2000/3000/4000/5000");
  EXPECT_EQ(At("sums", 140), "1000/0/3000/4000/5000");
  EXPECT_EQ(At("trucks", 140), "0");
  EXPECT_EQ(At("sums", 610), "0/0/0/0/0");
  EXPECT_EQ(At("trucks", 610), "3");  // 3,000, 4,000 and 5,000 kg were trucks
  EXPECT_EQ(At("target", 610), "9000");
  EXPECT_EQ(At("bcode", 400), "3");
  EXPECT_EQ(At("bcode", 560), "7");
}

TEST_F(Module, NoResetWhileZeroingIsDue) {
  Prepare(4);
  wght_module_stored_t& st = Stored();
  st.zero_time = 0;  // zeroing due
  st.memories.sums[0] = 4000;
  Store();
  s().Set("rbtn", 5, 1).Set("rbtn", 80, 0).Set("key", 100, 0x6727).Set("key", 180, 0);
  s().Set("btn", 200, 1).Set("btn", 300, 0);
  player.Run(320);
  for (int r : {0, 90, 190, 319}) EXPECT_EQ(At("sums", r), "4000/0/0/0/0") << r;
}

TEST(ModuleCases, EnteredTargetsAndCountsAreLimited) {
  struct Case {
    int key, value;
    const char* column;
    const char* expected;
  };
  const std::vector<Case> cases = {{0x1932, 100000000, "target", "99999999"}, {0x1932, -5, "target", "0"},
                                   {0x1931, 0, "ecount", "1"},                {0x1931, 25, "ecount", "20"},
                                   {0x1932, 12345, "target", "12345"}};
  for (const Case& c : cases) {
    Harness h;
    RootPlayer& p = h.player;
    h.Prepare(4);
    p.script().Set("value", 0, c.value).Set("key", 2, c.key).Set("key", 3, 0);
    p.Run(4);
    EXPECT_EQ(p.table().Value(c.column, 3), c.expected) << c.value;
  }
}

TEST_F(Module, SelectKeyActsACycleLateAndWritesThePreviousMemorysTarget) {
  Prepare(4);
  s().Set("value", 0, 7000).Set("key", 3, 0x1935).Set("key", 4, 0);
  player.Run(6);
  EXPECT_EQ(At("sel", 3), "1");
  EXPECT_EQ(At("target", 3), "7000");
  EXPECT_EQ(At("sel", 4), "3");
  EXPECT_EQ(At("target", 4), "0");
}

TEST_F(Module, ClearDrivesTheSumNegativeOnceAndResetsAgain) {
  Prepare(4, 100);
  wght_module_stored_t& st = Stored();
  st.memories.sums[0] = st.total = 3500;
  st.bucket_count = st.memories.counts[0] = 2;
  Store();
  // The reset button resets memory 1; the running total is cleared a cycle later, which the
  // memory takes as -3,500 kg and answers with one more reset.
  s().Set("rbtn", 20, 1).Set("rbtn", 80, 0);
  player.Run(90);
  EXPECT_EQ(At("sum", 9), "3500");
  const std::vector<int> rows = player.table().RowsWhere("sum", "-3500");
  ASSERT_EQ(rows.size(), 1u) << Dump(68, 8);
  EXPECT_EQ(At("sum", rows[0] + 1), "0");
  EXPECT_EQ(At("tot", rows[0]), "0");
  EXPECT_EQ(At("sum", 89), "0");
  EXPECT_EQ(At("trucks", 89), "1");
}

TEST_F(Module, SumsSaturateInsteadOfWrapping) {
  Prepare(4, 0);
  wght_module_stored_t& st = Stored();
  st.memories.sums[0] = INT32_MAX - 1000;
  st.total = INT32_MAX - 1000;
  st.bucket_count = 3;
  Store();
  s().Set("pos", 0, 10.0);
  Result(3, 1, 2000);
  player.Run(6);
  EXPECT_EQ(At("tot", 4), std::to_string(INT32_MAX));
  EXPECT_EQ(At("sums", 5), std::to_string(INT32_MAX) + "/0/0/0/0");
  EXPECT_EQ(At("st", 5), "5");
}

// ---- external unit ----

class ExternalUnit : public Module {
 protected:
  void SetUp() override { External(); }
};

TEST_F(ExternalUnit, ZeroLatchHeldUntilTheUnitZeroes) {
  s().Set("u_state", 0, 4).Set("key", 3, 0x190E).Set("key", 4, 0).Set("u_state", 10, 3).Set("u_state", 15, 4);
  player.Run(20);
  EXPECT_EQ(Col("cmd", 2, 10), "0 2 2 2 2 2 2 2 0 0");
  EXPECT_EQ(At("due", 10), "1");
  EXPECT_EQ(At("due", 15), "0");
  EXPECT_EQ(At("buzz", 15), "010");
}

TEST_F(ExternalUnit, RequestsTheUnitCannotTakeSetNothing) {
  Prepare(7);
  // Switch-on while the unit is not off, top-off and undo outside state 5, zero outside state 4.
  s().Set("u_state", 0, 4).Set("key", 3, 0x1919).Set("key", 4, 0).Set("key", 6, 0x190D).Set("key", 7, 0);
  s().Set("key", 9, 0x190C).Set("key", 10, 0).Set("u_state", 11, 5).Set("key", 12, 0x190E).Set("key", 13, 0);
  player.Run(16);
  EXPECT_EQ(Col("cmd"), "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0");
}

TEST(ModuleCases, HintCodesAndAssistantStatus) {
  struct Case {
    int state;
    const char* signals;  // unit flags set: p in position, r recording, t top-off, o override, e expiry
    int hint_flag, mode, target;
    const char* hint;
    const char* status;
  };
  const std::vector<Case> cases = {
      {4, "", 0, 0, 0, "3", "0"},     {4, "p", 0, 0, 0, "4", "0"},    {4, "pr", 0, 0, 0, "5", "0"},
      {4, "prt", 0, 0, 0, "15", "3"}, {3, "pr", 0, 0, 0, "5", "5"},   {5, "", 0, 0, 0, "6", "0"},
      {7, "", 0, 0, 0, "19", "0"},    {2, "", 0, 0, 0, "0", "9"},     {9, "", 0, 0, 0, "0", "8"},
      {4, "pre", 0, 0, 0, "5", "2"},  {4, "preo", 0, 0, 0, "5", "4"}, {4, "pr", 0, 2, 0, "5", "1"},
      {4, "pr", 0, 1, 0, "5", "0"},   {4, "pr", 0, 2, 5000, "5", "0"}, {6, "", 22, 0, 0, "22", "0"},
      {0, "", 24, 0, 0, "24", "0"},
  };
  for (const Case& c : cases) {
    Harness h;
    h.External();
    const std::string f = c.signals;
    auto on = [&f](char x) { return f.find(x) != std::string::npos ? 1 : 0; };
    h.s().Set("u_state", 0, c.state).Set("u_inpos", 0, on('p')).Set("u_rec", 0, on('r')).Set("u_topoff", 0, on('t'));
    h.s().Set("u_override", 0, on('o')).Set("u_expiry", 0, on('e')).Set("u_hint", 0, c.hint_flag);
    h.s().Set("mode", 0, c.mode).Set("value", 0, c.target).Set("key", 1, 0x1932).Set("key", 2, 0);
    h.player.Run(4);
    EXPECT_EQ(h.At("hint", 3), c.hint) << c.state << " " << f << " " << c.hint_flag;
    EXPECT_EQ(h.At("astat", 3), c.status) << c.state << " " << f << " mode " << c.mode;
  }
}

// While the unit is ready and tops off, the selected sum shows without the load still in the
// bucket (the partial sum too while its switch is on), and the target is reached on that sum.
TEST(ModuleCases, TopOffShowsTheSumsWithoutTheLoadInTheBucket) {
  struct Case {
    int state;
    bool top_off, partial_switch;
    const char* sum;
    const char* partial;
    const char* live;
    const char* status;
  };
  const std::vector<Case> cases = {
      {4, true, true, "3800", "800", "-1200", "1"},  {4, true, false, "3800", "2000", "-1200", "1"},
      {5, true, true, "5000", "2000", "-1200", "3"}, {4, false, true, "5000", "2000", "1200", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.state) + " " + std::to_string(c.top_off) + " " + std::to_string(c.partial_switch));
    Harness h;
    h.External();
    wght_module_stored_t& st = h.Stored();
    st.memories.selected = st.memories.entered_count = st.selection = 1;
    st.memories.sums[0] = 5000;
    st.memories.partials[0] = 2000;
    st.memories.targets[0] = 3850;  // within the tolerance of 100 from 3,800
    st.memories.partial_switch = c.partial_switch;
    h.Store();
    h.s().Set("u_state", 0, c.state).Set("u_total", 0, 5000).Set("u_live", 0, 1200).Set("u_topoff", 0, c.top_off);
    h.s().Set("mode", 0, 2);
    h.player.Run(3);
    EXPECT_EQ(h.At("sum", 2), c.sum);
    EXPECT_EQ(h.At("part", 2), c.partial);
    EXPECT_EQ(h.At("live", 2), c.live);
    EXPECT_EQ(h.At("astat", 2), c.status);
    EXPECT_EQ(h.At("sums", 2), "5000/0/0/0/0");  // the stored sum keeps the whole load
  }
}

TEST_F(Module, CalibrationFromOffAndBack) {
  Prepare(7);
  s().Set("key", 3, 0x1911).Set("key", 4, 0).Set("key", 20, 0x1916).Set("key", 21, 0);
  player.Run(25);
  EXPECT_EQ(Col("st", 2, 4), "7 7 9 9");
  EXPECT_EQ(At("cal", 5), "1");
  EXPECT_EQ(At("st", 20), "9");  // the key ends the calibration in its own cycle
  EXPECT_EQ(At("st", 21), "7");
  EXPECT_EQ(At("cal", 21), "0");
  EXPECT_EQ(At("saved", 10), "9");
}

TEST(ModuleCases, ExternalEquipmentEditorStartsFromOneWithoutSelection) {
  Harness h;
  h.External();
  h.player.SetParameter("CXWGHTEquipmentSelEna", 0);
  h.rig.equipment_override = 4;
  h.s().Set("u_state", 0, 4).Set("key", 3, 0x1909).Set("key", 4, 0);
  h.player.Run(40);
  EXPECT_EQ(h.At("eqn", 2), "1");
  EXPECT_EQ(h.At("eqn", 5), "2");
  const std::vector<int> taken = h.player.table().RowsWhere("eqout", "2");
  ASSERT_EQ(taken.size(), 1u);  // handed over in its cycle, then the edit starts from 1 again
  EXPECT_EQ(h.At("eqn", taken[0] + 2), "1");
}

TEST_F(ExternalUnit, CommandOfferedAtMost750Ms) {
  s().Set("u_state", 0, 4).Set("key", 3, 0x190E).Set("key", 4, 0);
  player.Run(80);
  const std::vector<int> rows = player.table().RowsWhere("cmd", "2");
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front(), 3);
  EXPECT_EQ(rows.size(), 51u);  // the time-out runs on the previous cycle's pending flag
  EXPECT_EQ(At("cmd", rows.back() + 1), "0");
}

TEST_F(ExternalUnit, SwitchOnWithSumResetGivesFiveThenSeven) {
  Prepare(7);
  s().Set("u_state", 0, 7).Set("u_total", 0, 2500);
  // The reset button held 750 ms and the switch-on key in the reset's cycle.
  s().Set("rbtn", 2, 1).Set("rbtn", 60, 0).Set("key", 53, 0x1919).Set("key", 54, 0).Set("u_total", 58, 0);
  player.Run(70);
  EXPECT_EQ(At("cmd", 52), "0");
  EXPECT_EQ(Col("cmd", 53, 5), "5 5 5 5 5");
  EXPECT_EQ(At("cmd", 58), "7") << Dump(50, 12);
}

TEST(ModuleCases, ExternalClearKeyNeedsATotal) {
  for (int total : {0, 1200}) {
    Harness h;
    h.External();
    RootPlayer& p = h.player;
    p.script().Set("u_state", 0, 4).Set("u_total", 0, total).Set("key", 2, 0x672B).Set("key", 70, 0);
    p.Run(72);
    EXPECT_EQ(p.table().RowsWhere("cmd", "1").empty(), total == 0) << total;
  }
}

TEST_F(ExternalUnit, BackToReadyAfterUndoIsNotAnEmptiedBucket) {
  s().Set("u_state", 0, 4).Set("u_state", 5, 5).Set("u_live", 5, 2000);
  s().Set("key", 10, 0x190C).Set("key", 11, 0).Set("u_state", 14, 4);
  s().Set("u_state", 30, 5).Set("u_state", 40, 4);
  player.Run(50);
  const std::vector<int> emptied = player.table().RowsWhere("emptied", "1");
  ASSERT_EQ(emptied.size(), 1u);
  EXPECT_EQ(emptied[0], 41);
  EXPECT_EQ(At("last", 41), "2000");
  EXPECT_EQ(At("buzz", 5), "010");
}

TEST_F(ExternalUnit, EquipmentEditTakenOverAfter250MsOrDiscardedAfterASecond) {
  s().Set("u_state", 0, 4).Set("key", 3, 0x1909).Set("key", 4, 0).Set("key", 5, 0x1909).Set("key", 6, 0);
  player.Run(40);
  EXPECT_EQ(At("eqn", 6), "3");
  // Taken over 250 ms after the last change.
  const std::vector<int> taken = player.table().RowsWhere("eqout", "3");
  ASSERT_FALSE(taken.empty()) << Dump(5, 25);
  EXPECT_GE(taken.front(), 5 + 16);
  EXPECT_LE(taken.front(), 5 + 19);
  EXPECT_EQ(At("eqn", 39), "3");
  // A unit that refuses: the edit is discarded after a second.
  s().Set("u_refuse", 40, 1).Set("key", 42, 0x190A).Set("key", 43, 0);
  player.Run(120);
  EXPECT_EQ(At("eqn", 44), "2");
  EXPECT_EQ(At("eqn", 159), "3");
  EXPECT_TRUE(player.table().RowsWhere("eqout", "2").empty());
}

TEST_F(ExternalUnit, AnEquipmentNumberOutOfRangeIsOfferedAsOneOfFive) {
  rig.equipment_override = 26411;
  s().Set("u_state", 0, 4);
  player.Run(3);
  EXPECT_EQ(At("eqn", 2), "5");
  EXPECT_EQ(rig.op.out.unit_equipment_index, 4);
  rig.equipment_override = -7;
  player.Run(2);
  EXPECT_EQ(At("eqn", 4), "1");
  EXPECT_EQ(rig.op.out.unit_equipment_index, 0);
}

TEST_F(ExternalUnit, UnitFaultsRaiseTheirMessages) {
  UnitModel unit;
  rig.unit = &unit;
  unit.faults().stuck_starting = true;
  player.Run(30000 / 15 + 5);
  const std::vector<int> raised = player.table().RowsWhere("puts", "8500A2B2+");
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_EQ(raised[0], 30000 / 15);
  EXPECT_EQ(At("st", raised[0]), "6");
  EXPECT_EQ(At("hint", raised[0]), "25");
  EXPECT_EQ(At("buzz", raised[0]), "001");
  unit.faults().stuck_starting = false;
  unit.faults().error_flags = true;
  player.Run(3);
  const std::string puts = Col("puts", player.table().Rows() - 3, 3);
  EXPECT_NE(puts.find("8500A2B2-"), std::string::npos) << puts;
  EXPECT_NE(puts.find("8500A283+"), std::string::npos) << puts;
  EXPECT_NE(puts.find("8500A2A9+"), std::string::npos) << puts;
  EXPECT_NE(puts.find("8500A282+"), std::string::npos) << puts;
}

TEST_F(ExternalUnit, StuckModuleStateRaisesAfterAMinute) {
  player.rt().Can().modules[{1, 108}] = {0, 0x01, 0};
  s().Set("u_state", 0, 4);
  player.Run(60000 / 15 + 3);
  const std::vector<int> raised = player.table().RowsWhere("puts", "8500A281+");
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_EQ(raised[0], 60000 / 15);
}

TEST_F(ExternalUnit, IgnoredCommandsAndRefusedEquipment) {
  UnitModel unit;
  rig.unit = &unit;
  unit.faults().ignore_commands = true;
  unit.faults().refuse_equipment = true;
  s().Set("key", 100, 0x190E).Set("key", 101, 0).Set("key", 110, 0x1909).Set("key", 111, 0);
  player.Run(300);
  EXPECT_EQ(unit.state(), 4);
  EXPECT_EQ(player.table().RowsWhere("cmd", "2").size(), 51u);
  EXPECT_EQ(unit.equipment(), 0);
  EXPECT_EQ(At("eqout", 299), "1");
}

}  // namespace
}  // namespace weighing_test
