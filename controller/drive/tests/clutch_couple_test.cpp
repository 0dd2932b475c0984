// Couple sequence, clutch current and gearshift permission of the 2+1 drive.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "drive_roots.h"

namespace drive_test {
namespace {

// The couple state fed back, the clutch current of the previous cycle into both operators; the
// root leaves state 1 by itself when "uncouple" is scripted.
struct CoupleRoot {
  outC_opClutchProcess_privDrive_pkDrive2p1_pkClutch process;
  outC_opClutchSetCur_privDrive_pkDrive2p1_pkClutch setter;
  kcg_tag_tCoupleState state = COUPLE_COUPLED;
  kcg_int current = 0;
  RootPlayer::Root Make(kcg_tag_tCoupleState first_state) {
    return {[this, first_state] {
              Load(&process, opClutchProcess_init_privDrive_pkDrive2p1_pkClutch,
                   opClutchProcess_reset_privDrive_pkDrive2p1_pkClutch);
              Load(&setter, opClutchSetCur_init_privDrive_pkDrive2p1_pkClutch,
                   opClutchSetCur_reset_privDrive_pkDrive2p1_pkClutch);
              // The state and the fed-back current sit outside the two operator structures, so
              // loading those does not touch them. Without these lines a root that is loaded again
              // would go on from its old state and current.
              state = first_state;
              current = 0;
            },
            [this](RootPlayer& p) {
              // The script forces the state before the process runs. A test that wants to couple
              // must set "uncouple" back to 0, or the state is pushed to not coupled again at the
              // start of the next cycle.
              if (p.InBool("uncouple")) state = COUPLE_NOT_COUPLED;
              const float v = p.InReal("v");
              opClutchProcess_privDrive_pkDrive2p1_pkClutch(state, p.InBool("req"), p.InReal("perc"), 200, current, v,
                                                            &process);
              // The setter gets the state just computed, so a change of state and its current
              // share one row: row 1 of the first test shows state 0 together with 200 mA. The
              // current passed in is still that of the previous cycle.
              state = process.state;
              opClutchSetCur_privDrive_pkDrive2p1_pkClutch(state, v, current, 300, p.InInt("mode"), 0, p.InBool("ovr"),
                                                           p.InReal("ovr_mA"), &setter);
              current = setter.current;
              p.Record("s", state);
              p.Record("mA", current);
            }};
  }
};

// The current limits and levels differ from each other, so an unexpected mA value in the table
// points to the parameter it came from.
void SetClutchParameters(RootPlayer& p) {
  p.SetParameter("CDCltchModHoldT", 300);
  p.SetParameter("CDDrCluImax", 900);
  p.SetParameter("CDDrCluImin", 100);
  p.SetParameter("CDDrCluIG3", 200);
  p.SetParameter("CDClutchPurgeG3", 250);
  p.SetParameter("CDCltchCpleEPMot100Delay", 150);
  p.SetParameter("CRCltchModShutDownPerc", 80);
  p.SetParameter("CDDrCluFactMod", 50);
  p.SetParameter("CDDrCluFactModOffset", 10);
  p.SetParameter("CDDrRampupG3", 100);
  p.SetParameter("CRClutchPurgeG3ThresKmh", 3);
}

// Counts matching rows over the whole table, whether they are adjacent or not, so a phase entered
// twice would add up to one larger number.
int Rows(const RootPlayer& p, const std::string& column, const std::string& value) {
  return static_cast<int>(p.table().RowsWhere(column, value).size());
}

TEST(ClutchCouple, CouplingRunsThroughItsPhasesWithTheirTimes) {
  // A phase ends when its time is exceeded, not when it is reached. Couple start needs 14 cycles,
  // since 13 give 195 ms and 14 give 210 ms; the 300 ms hold is exactly 20 cycles and therefore
  // takes 21.
  struct Case {
    float v, perc;
    int start_rows, modulation_rows;
  } cases[] = {
      {5.0f, 0.0f, 14, 21},   // 200 ms couple start, 300 ms hold at 15 ms per cycle
      {2.0f, 0.0f, 14, 1},    // at walking pace the clutch closes at once
      {5.0f, 80.0f, 14, 1},   // a speed percentage exactly at the shut-down share
      {5.0f, 79.9f, 14, 21},
  };
  for (const Case& c : cases) {
    RootPlayer p;
    SetClutchParameters(p);
    CoupleRoot root;
    p.SetRoot(root.Make(COUPLE_COUPLED));
    p.script().Set("uncouple", 1, 1).Set("uncouple", 2, 0).Set("req", 2, 1).Set("v", 0, c.v).Set("perc", 0, c.perc);
    p.Run(80);
    SCOPED_TRACE(p.table().Print(0, 60));
    EXPECT_EQ(p.table().Column("s", 0, 3), "1 0 2");
    EXPECT_EQ(p.table().Column("mA", 0, 3), "900 200 900");
    EXPECT_EQ(Rows(p, "s", "2"), c.start_rows);
    // Couple start fills rows 2 to 15, so row 16 is the first modulation row in each case, even
    // where modulation lasts a single cycle. Its current is the 300 the root passes to the setter
    // plus 50 plus 10, which is 360 mA.
    EXPECT_EQ(Rows(p, "s", "4"), c.modulation_rows);
    // Modulation current: base + factor + offset; closing holds the full current for 150 ms.
    EXPECT_EQ(p.table().Value("mA", 16), "360");
    // Ten cycles are exactly 150 ms and do not exceed the time, so closing takes 11.
    EXPECT_EQ(Rows(p, "s", "5"), 11);
    EXPECT_EQ(p.table().Value("s", 79), "1");
  }
}

TEST(ClutchCouple, PurgeCurrentNeedsModeSixForTenSecondsAndASpeedAboveTheThreshold) {
  for (float v : {3.01f, 3.0f}) {
    RootPlayer p;
    SetClutchParameters(p);
    CoupleRoot root;
    p.SetRoot(root.Make(COUPLE_NOT_COUPLED));
    p.script().Set("uncouple", 0, 1).Set("mode", 0, 6).Set("v", 0, v);
    p.Run(670);
    const auto purged = p.table().RowsWhere("mA", "250");
    // The speed limit is strict: 3.0 equals the threshold and must never give the purge current.
    if (v > 3.0f) {
      ASSERT_FALSE(purged.empty());
      EXPECT_EQ(purged.front(), 666);  // 10,005 ms of mode 6
      // Row 665 completes 666 cycles, or 9,990 ms, and still shows the ordinary uncoupled current.
      EXPECT_EQ(p.table().Value("mA", 665), "200");
    } else {
      EXPECT_TRUE(purged.empty());
    }
  }
}

TEST(ClutchCouple, OverrideIsTruncatedAndAFirstCycleInClosingRampsFromTheModulationCurrent) {
  RootPlayer p;
  SetClutchParameters(p);
  CoupleRoot root;
  p.SetRoot(root.Make(COUPLE_CLOSING));
  p.script().Set("v", 0, 5).Set("ovr", 10, 1).Set("ovr_mA", 10, 799.9).Set("ovr", 11, 0);
  p.Run(12);
  // 50 mA per 100 ms from 360 mA toward the full current.
  EXPECT_EQ(p.table().Column("mA", 0, 4), "360 367 375 382");
  EXPECT_EQ(p.table().Value("mA", 10), "799");
  // Eleven steps of 7.5 mA on top of 360 make 442.5, shown as 442.
  EXPECT_EQ(p.table().Value("mA", 11), "442");  // the ramp went on beneath the override
}

TEST(ClutchCouple, OverrideCurrentsBeyondTheIntRangeSaturate) {
  // Values beyond the range end at the nearest int limit, and a value that is no number gives the
  // lowest int. The last case shows truncation toward zero: -0.9 becomes 0, not -1.
  const std::pair<double, const char*> cases[] = {{1e10, "2147483647"},
                                                  {-1e10, "-2147483648"},
                                                  {std::numeric_limits<double>::infinity(), "2147483647"},
                                                  {std::numeric_limits<double>::quiet_NaN(), "-2147483648"},
                                                  {-0.9, "0"}};
  for (const auto& c : cases) {
    RootPlayer p;
    SetClutchParameters(p);
    CoupleRoot root;
    p.SetRoot(root.Make(COUPLE_COUPLED));
    p.script().Set("ovr", 0, 1).Set("ovr_mA", 0, c.first).Set("v", 0, 5);
    p.Run(2);
    EXPECT_EQ(p.table().Value("mA", 1), c.second) << c.first;
  }
}

TEST(ClutchCouple, GearshiftPermission) {
  // Modes 0, 1, 3 and 6 pass without a further condition. Mode 2 and mode 5 pass with couple state
  // 3. Mode 4 needs A within 5 of B, limits included: 45 and 55 pass against 50, 44.9 and 55.01 do
  // not. Mode 7 also needs couple state 1, and mode 8 needs that state with A above B by enough,
  // as 56 against 50. The modes 9, 12 and -1 give the fallback.
  struct Case {
    int current;
    int couple;
    float a, b;
    int expected;  // 7 = next, 99 = fallback
  } cases[] = {
      {0, 0, 0, 50, 7},    {1, 0, 0, 50, 7},    {3, 0, 0, 50, 7},     {6, 0, 0, 50, 7},
      {2, 3, 0, 50, 7},    {2, 1, 0, 50, 99},   {5, 3, 0, 50, 7},     {5, 4, 50, 50, 99},
      {4, 0, 45, 50, 7},   {4, 0, 55, 50, 7},   {4, 0, 55.01f, 50, 99}, {4, 0, 44.9f, 50, 99},
      {7, 1, 52, 50, 7},   {7, 0, 52, 50, 99},  {7, 1, 56, 50, 99},
      {8, 1, 44, 50, 99},  {8, 1, 56, 50, 7},   {8, 0, 56, 50, 99},
      {9, 1, 50, 50, 99},  {12, 1, 50, 50, 99}, {-1, 1, 50, 50, 99},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(opGearshift_privDrive_pkDrive2p1_pkGearshift(c.current, 7, c.couple, c.a, c.b, 99), c.expected)
        << "mode " << c.current << " couple " << c.couple << " A " << c.a << " B " << c.b;
  }
}

}  // namespace
}  // namespace drive_test
