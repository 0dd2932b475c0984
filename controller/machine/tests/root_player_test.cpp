// The root player itself: scripted inputs, retained cells through the RetainWrite functions,
// cycle tables and the power cycle.
#include <gtest/gtest.h>

#include "platform/qtx_values.h"
#include "root_player.h"

namespace {

using machine_testing::RootPlayer;

// A root that counts presses of a scripted key into a retained cell.
struct CountingRoot {
  static constexpr int kCell = 40;
  bool previous = false;
  RootPlayer::Root Make() {
    return {[this] { previous = false; },
            [this](RootPlayer& p) {
              const int32_t stored = RetainRead_Int_QTX_Lib(kCell);
              p.Record("stored", stored);
              const bool key = p.InBool("key");
              const int32_t next = key && !previous ? stored + 1 : stored;
              previous = key;
              RetainWrite_Int_QTX_Lib(kCell, next);
              p.Record("count", next);
            }};
  }
};

TEST(RootPlayer, TablesShowScriptedInputsRetainedValuesAndTheClock) {
  RootPlayer p;
  CountingRoot root;
  p.SetRoot(root.Make());
  p.script().Set("key", 2, 1).Set("key", 4, 0).Set("key", 6, 1);
  p.Run(8);
  EXPECT_EQ(p.table().Column("key"), "0 0 1 1 0 0 1 1");
  EXPECT_EQ(p.table().Column("count"), "0 0 1 1 1 1 2 2");
  EXPECT_EQ(p.table().Column("ms"), "0 15 30 45 60 75 90 105");
  EXPECT_NE(p.table().Print().find("cycle | ms  | stored | key | count"), std::string::npos) << p.table().Print();
}

TEST(RootPlayer, RetainedValuesSurviveAPowerCycleAndTheRootStartsAfresh) {
  RootPlayer p;
  CountingRoot root;
  p.SetRoot(root.Make());
  p.script().Set("key", 1, 1).Set("key", 2, 0).Set("key", 3, 1);
  p.Run(4);
  // The key is still held across the power cycle: a freshly loaded root sees it as a new press.
  p.PowerCycle();
  p.Run(2);
  EXPECT_EQ(p.table().Column("count"), "0 1 1 2 3 3") << p.table().Print();
  EXPECT_TRUE(p.rt().PowerUpLog().empty());
}

TEST(RootPlayer, ACellWithDisagreeingCopiesIsRefusedAndReadsZero) {
  RootPlayer p;
  CountingRoot root;
  p.SetRoot(root.Make());
  p.script().Set("key", 1, 1);
  p.Run(2);
  // The inverted copy of the counter's cell loses a bit while the controller is off.
  p.rt().Memory().InvertedCell(ctl_host::Area::D, 2, CountingRoot::kCell)[3] ^= 0x04;
  p.PowerCycle();
  p.Run(1);
  EXPECT_EQ(p.table().Value("stored", 2), "0");
  EXPECT_EQ(p.rt().PowerUpLog(), std::vector<std::string>{"retain D 40 refused"});
}

TEST(RootPlayer, ParametersAndTheClockOffsetComeBackAfterAPowerCycle) {
  RootPlayer p;
  p.SetClockOffsetMs(0xFFFFFFF0u);
  p.SetParameter("CDServiceInterval", 500);
  p.SetRoot({nullptr, [](RootPlayer& q) { q.Record("clock", ReadReal_ms_QTX_Lib()); }});
  p.Run(2);
  p.PowerCycle();
  p.Run(1);
  // A new run-time's clock starts again from power-up.
  EXPECT_EQ(p.table().Column("ms"), "4294967280 4294967295 4294967280");
  EXPECT_EQ(p.table().Column("clock"), "-16 -1 -16");
  EXPECT_EQ(p.rt().Memory().ReadInt(ctl_host::Area::D, 1, 1454), 500);
}

}  // namespace
