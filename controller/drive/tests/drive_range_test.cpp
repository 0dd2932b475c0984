// Drive range selection, displayed gear and the beacon's seat-belt switch on scripted signals.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "ctl/parameters.h"
#include "drive/drive_range.h"
#include "hydro_roots.h"

namespace drive_test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The root feeds the applied range back as the current range (starting with 1), or takes the
// current range from the script when it gives one.
struct RangeRoot {
  outC_opSelectDriveRange_privDrive_pkCast op;
  kcg_int current = 1;
  bool scripted = false;
  RootPlayer::Root Make() {
    return {[this] {
              Load(&op, opSelectDriveRange_init_privDrive_pkCast, opSelectDriveRange_reset_privDrive_pkCast);
              current = 1;
            },
            [this](RootPlayer& p) {
              // A scripted range replaces the feedback, so the applied range has no effect on the
              // next cycle. This allows ranges such as 0, 4 and 5 that the feedback tests do not
              // reach.
              if (scripted) current = p.InInt("cur");
              opSelectDriveRange_privDrive_pkCast(current, p.InBool("btn"), p.InInt("code"), p.InBool("ov"), &op);
              p.Record("selected", op.selected);
              p.Record("applied", op.applied);
              if (!scripted) current = op.applied;
            }};
  }
};

// Holds the button for one cycle. The selection reacts to the release, so a press at row 5 changes
// it in row 6.
void Press(RootPlayer& p, int at) { p.script().Set("btn", at, 1).Set("btn", at + 1, 0); }

TEST(DriveRange, ButtonWalksOneTwoThreeTwoOneAppliedAfterASecond) {
  RootPlayer p;
  RangeRoot root;
  p.SetRoot(root.Make());
  // The presses are 100 cycles or 1.5 s apart, longer than the delay of one second, so each
  // selection is applied before the next press.
  for (int k = 0; k < 4; ++k) Press(p, 5 + 100 * k);
  p.Run(400);
  const auto& t = p.table();
  EXPECT_EQ(Walk(t, "applied"), "1 2 3 2 1");
  // Selected on the release, applied more than 1000 ms later.
  EXPECT_EQ(t.Value("selected", 6), "2");
  // The release cycle counts as the first: row 71 completes 66 cycles or 990 ms, row 72 completes
  // 67 cycles or 1005 ms.
  EXPECT_EQ(t.Value("applied", 6 + 65), "1");
  EXPECT_EQ(t.Value("applied", 6 + 66), "2");
}

TEST(DriveRange, StateCodesThatHoldTheRangeDelayTheApplication) {
  const struct {
    int code;
    bool held;
  } cases[] = {{0, false}, {1, false}, {2, true}, {3, true}, {4, false}, {5, true}, {6, true}, {7, false},
               {8, true}, {9, true}, {10, false}, {11, false}, {-4, false}};
  for (const auto& c : cases) {
    RootPlayer p;
    RangeRoot root;
    p.SetRoot(root.Make());
    // The selection is made in row 6 and its delay is over by row 72. A holding code therefore
    // still shows range 1 in row 149, and the range changes in row 150, as soon as the code is
    // released, without a second delay.
    p.script().Set("code", 0, c.code).Set("code", 150, 0);
    Press(p, 5);
    p.Run(160);
    EXPECT_EQ(p.table().Value("applied", 149), c.held ? "1" : "2") << c.code;
    EXPECT_EQ(p.table().Value("applied", 150), "2") << c.code;
  }
}

TEST(DriveRange, OverrideHoldsThreeAndGivesTwoBackOnlyIfItFoundTwo) {
  for (const int start : {1, 2}) {
    RootPlayer p;
    RangeRoot root;
    p.SetRoot(root.Make());
    // The press at row 2 is applied by row 69, well before the override begins at row 100.
    if (start == 2) Press(p, 2);
    p.script().Set("ov", 100, 1).Set("ov", 120, 0);
    p.Run(130);
    const auto& t = p.table();
    EXPECT_EQ(t.Value("applied", 99), std::to_string(start));
    EXPECT_EQ(t.Value("applied", 100), "3");  // applied on the edge, no waiting
    EXPECT_EQ(t.Value("applied", 119), "3");
    // When the override ends, range 2 is restored. A start from range 1 is not: the applied range
    // stays at 3.
    EXPECT_EQ(t.Value("applied", 120), start == 2 ? "2" : "3") << start;
  }
}

TEST(DriveRange, RangeZeroSelectsThreeAndRangesAboveThreeStay) {
  RootPlayer p;
  RangeRoot root;
  root.scripted = true;
  p.SetRoot(root.Make());
  // Range 0 lasts from row 5 to 9, range 4 from row 10 to 19 and range 5 after that. The press at
  // row 12 falls within range 4.
  p.script().Set("cur", 0, 1).Set("cur", 5, 0).Set("cur", 10, 4).Set("cur", 20, 5);
  Press(p, 12);
  p.Run(25);
  const auto& t = p.table();
  EXPECT_EQ(t.Value("selected", 5), "3");
  EXPECT_EQ(t.Value("selected", 10), "3");  // 4 is no candidate change: the selection keeps its value
  EXPECT_EQ(t.Value("selected", 14), "3");  // the button does nothing in range 4
  EXPECT_EQ(t.Value("selected", 24), "3");
}

TEST(DriveRange, DisplayedGearThresholdsAreInclusiveAndBothEdgesLeaveItOff) {
  struct Step {
    float value;
    const char* gear;
  };
  // In the first case 90 switches on and 50 switches off, and 60 and 50.1 between them keep the
  // gear. The second case needs the NaN steps because comparisons with NaN are false: after 70 the
  // on condition is already met, so going straight to 55 would raise no on edge. The NaN clears
  // both conditions without changing the gear.
  const struct {
    float on, off;
    std::vector<Step> steps;
  } cases[] = {
      {90, 50, {{80, "2"}, {89.9f, "2"}, {90, "1"}, {60, "1"}, {50.1f, "1"}, {50, "2"}, {95, "1"}}},
      // Overlapping thresholds: after a value that is no number, 55 raises both edges at once
      // and the off edge wins.
      {50, 60, {{kNaN, "2"}, {70, "1"}, {kNaN, "1"}, {55, "2"}, {kNaN, "2"}, {70, "1"}}},
  };
  for (const auto& c : cases) {
    RootPlayer p;
    p.SetParameter("CXActDrive2p1", 1);
    p.SetParameter("CREPMotDispG1Thres_privDrive_privQTXDisplay", c.on);
    p.SetParameter("CREPMotDispG1DeactHyst_privDrive_privQTXDisplay", c.off);
    outC_opDriveDispGear_privDrive_privQTXDisplay op;
    p.SetRoot({[&] {
                 Load(&op, opDriveDispGear_init_privDrive_privQTXDisplay,
                      opDriveDispGear_reset_privDrive_privQTXDisplay);
               },
               [&](RootPlayer& r) {
                 // Gear 2 is passed in throughout; the display shows 1 in its place while the
                 // condition is on.
                 opDriveDispGear_privDrive_privQTXDisplay(2, r.InReal("value"), &op);
                 r.Record("gear", op.gear);
               }});
    // Each step lasts one cycle, so the step index is also the table row.
    for (size_t k = 0; k < c.steps.size(); ++k) p.script().Set("value", static_cast<int>(k), c.steps[k].value);
    p.Run(static_cast<int>(c.steps.size()));
    for (size_t k = 0; k < c.steps.size(); ++k) {
      EXPECT_EQ(p.table().Value("gear", static_cast<int>(k)), c.steps[k].gear) << c.on << " " << k;
    }
  }
}

TEST(DriveRange, BeaconOnAbsoluteSpeedAndConfirmedSwitch) {
  RootPlayer p;
  outC_opRotateLight_pkSeatBeltSwPriv op;
  p.SetRoot({[&] { Load(&op, opRotateLight_init_pkSeatBeltSwPriv, opRotateLight_reset_pkSeatBeltSwPriv); },
             [&](RootPlayer& r) {
               opRotateLight_pkSeatBeltSwPriv(r.InBool("closed"), r.InReal("v"), &op);
               r.Record("moving", op.moving_with_open_switch != 0);
               r.Record("confirmed", op.switch_confirmed != 0);
             }});
  p.script().Set("v", 0, -4).Set("v", 1, -4.1).Set("v", 2, -2).Set("v", 3, -1.9).Set("v", 4, 4.1)
      .Set("closed", 5, 1);
  p.Run(75);
  const auto& t = p.table();
  // The state is set above 4 in either direction and cleared below 2: -4 is not enough, -4.1 sets
  // it, -2 keeps it and -1.9 clears it. In row 5 the speed is still 4.1, but the closed switch
  // clears it at once.
  EXPECT_EQ(t.Column("moving", 0, 6), "0 1 1 0 1 0");
  EXPECT_EQ(t.Value("confirmed", 70), "0");
  // Closed from row 5, the switch has completed 66 cycles or 990 ms in row 70 and 1005 ms in row
  // 71.
  EXPECT_EQ(t.Value("confirmed", 71), "1");  // more than 1000 ms closed
}

}  // namespace
}  // namespace drive_test
