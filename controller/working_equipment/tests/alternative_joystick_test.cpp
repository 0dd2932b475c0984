// Alternative joystick: axis characteristic, status byte, latched axis errors, buttons.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "we_roots.h"
#include "working_equipment/pkSIWE.h"

namespace we_test {
namespace {

// Checks the axis scaling on its own first, calling it directly with raw values under both
// characteristics, and then the whole joystick evaluation over many cycles. For the latter a root
// feeds scripted inputs into the evaluation once per cycle and records its outputs as table
// columns, which the tests read by row. A row is one 15 ms cycle, so delays show up as row
// numbers. The evaluation keeps its latches and timers in the root's output structure, so tests
// that need a clean start build a new player and root.
TEST(JSRRDB, BothCharacteristics) {
  RootPlayer p;
  p.Run(1);
  struct Case {
    float raw, standard, spohn;
  } cases[] = {{500, 500 / 790.0f * 100, 500 / 850.0f * 100},
               {850, 100, 100},
               {890, 100, 100 + 40 / 150.0f * 20},
               {-870, -100, -100 - 20 / 150.0f * 20},
               {1000, 120, 120},
               {5000, 120, 120},
               {0, 0, 0}};
  for (const Case& c : cases) EXPECT_NEAR(JSRRDB_pkSIWEFunctions(c.raw), c.standard, 1e-4) << c.raw;
  p.SetParameter("CXWEJoystick_Spohn", 1);
  p.Run(1);
  for (const Case& c : cases) EXPECT_NEAR(JSRRDB_pkSIWEFunctions(c.raw), c.spohn, 1e-4) << c.raw;
}

// Both lambdas from Make capture this, so the root must stay alive and in place until the last
// Run. The inputs "off" and "absent" are inverted, so a script that leaves them out gets a fitted
// joystick with evaluated axes.
struct JsrrRoot {
  outC_JSRR_pkSIWE op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, JSRR_init_pkSIWE, JSRR_reset_pkSIWE); },
            [this](RootPlayer& p) {
              JSRR_pkSIWE(p.InReal("x"), p.InReal("y"), p.InInt("status"), 0, 0, 0, 0, p.InBool("b1"), p.InBool("b2"),
                          !p.InBool("off"), !p.InBool("absent"), p.InInt("variant"), &op);
              p.Record("xr", op.x_request);
              p.Record("xs", op.x_status);
              p.Record("yr", op.y_request);
              p.Record("ys", op.y_status);
              p.Record("first", op.first_button != 0);
              p.Record("second", op.second_button != 0);
              p.Record("mini", op.mini_status_1);
            }};
  }
};

TEST(JSRR, AxesGiveNegatedRequestsAndTheFlatSection) {
  RootPlayer p;
  JsrrRoot root;
  p.SetRoot(root.Make());
  // 860 lies on the flat section: it gives -100, where the slope of 500 / 790 carried on would
  // give -108.9.
  p.script().Set("x", 0, 500).Set("y", 0, -870).Set("x", 1, 860);
  p.Run(2);
  EXPECT_EQ(p.table().Value("xr", 0), G(-500 / 790.0 * 100));
  EXPECT_EQ(p.table().Value("xr", 0), "-63.2911");
  EXPECT_EQ(p.table().Column("yr"), "100 100");
  EXPECT_EQ(p.table().Value("xr", 1), "-100");
  EXPECT_EQ(p.table().Column("xs"), "0 0");
}

TEST(JSRR, InvalidStatusNibbleBlocksButtonsAndLatchesBothAxes) {
  RootPlayer p;
  // The latch sets in row 16, and rows 16 to 35 make exactly 300 ms, which is not yet enough. Row
  // 36 brings 315 ms and with it both messages.
  p.SetParameter("CDDigitalInErrorDelay", 300);
  JsrrRoot root;
  p.SetRoot(root.Make());
  p.script().Set("x", 0, 300).Set("y", 0, 300).Set("b1", 0, 1).Set("status", 0, 0x90);
  p.Run(42);
  EXPECT_EQ(p.table().Column("first", 0, 2), "0 0");
  // Confirmed after 250 ms: cycle 16 (elapsed 255 > 250).
  EXPECT_EQ(p.table().Column("xs", 15, 2), "0 101");
  EXPECT_EQ(p.table().Column("ys", 15, 2), "0 101");
  EXPECT_EQ(p.table().Column("xr", 15, 2), G(-300 / 790.0 * 100) + " 0");
  // The messages come after the latch has held for 300 ms.
  EXPECT_EQ(p.table().Column("puts", 35, 3), "- 00003759+ 0000375A+ -");
}

TEST(JSRR, AnAxisErrorHoldsUntilTheAxisRestsAtZeroFor500Ms) {
  RootPlayer p;
  JsrrRoot root;
  p.SetRoot(root.Make());
  // X error bit for 20 cycles while deflected; the error goes, the axis stays deflected, then rests.
  p.script().Set("x", 0, 400).Set("status", 0, 0x04).Set("status", 20, 0).Set("x", 40, 0);
  p.Run(80);
  EXPECT_EQ(p.table().Value("xs", 39), "101");
  EXPECT_EQ(p.table().Value("xr", 39), "0");
  // At zero and error-free for more than 500 ms: released (34 cycles).
  const auto good = p.table().RowsWhere("xs", "0");
  ASSERT_FALSE(good.empty());
  // Rows before the latch also have status 0, so only rows from 40 on, where the axis rests, count
  // as a release.
  int first_good_after = -1;
  for (int row : good)
    if (row >= 40) {
      first_good_after = row;
      break;
    }
  EXPECT_EQ(first_good_after, 73);  // 34 cycles: 510 ms > 500
  EXPECT_EQ(p.table().Column("ys", 0, 3), "0 0 0");
}

TEST(JSRR, ButtonsBySwitchedVariantAndNotEvaluatedAxes) {
  struct Case {
    int variant;
    bool circuit;
    const char* first;
  } cases[] = {{50, false, "1"}, {150, false, "1"}, {70, false, "0"}, {50, true, "0"}};
  for (const Case& c : cases) {
    RootPlayer p;
    p.SetParameter("CXContrlCirc3Enable", c.circuit);
    JsrrRoot root;
    p.SetRoot(root.Make());
    // Button 1 alone is pressed, so it must appear on exactly one of the two outputs. It still
    // gets through with the axes switched off, unlike with an invalid status nibble.
    p.script().Set("b1", 0, 1).Set("variant", 0, c.variant).Set("off", 0, 1);
    p.Run(1);
    EXPECT_EQ(p.table().Column("first"), c.first) << c.variant;
    EXPECT_EQ(p.table().Column("second"), std::string(c.first) == "1" ? "0" : "1") << c.variant;
    EXPECT_EQ(p.table().Column("xs"), "11");
    EXPECT_EQ(p.table().Column("yr"), "0");
    // The mini-joystick's circuit 3 pair: not evaluated while enabled, not fitted otherwise.
    EXPECT_EQ(p.table().Column("mini"), c.circuit ? "11" : "-1");
  }
}

// The requests must be 0 from the first row, before status 101 is confirmed. An infinity that was
// merely limited would become a full request, and NaN fails every comparison with a limit.
TEST(JSRR, NonFiniteAxisValuesAreAxisFaultsNeverRequests) {
  RootPlayer p;
  JsrrRoot root;
  p.SetRoot(root.Make());
  p.script().Set("x", 0, std::numeric_limits<double>::quiet_NaN()).Set("y", 0, std::numeric_limits<double>::infinity());
  p.Run(20);
  EXPECT_EQ(p.table().Column("xr", 0, 3), "0 0 0");
  EXPECT_EQ(p.table().Column("yr", 0, 3), "0 0 0");
  EXPECT_EQ(p.table().Value("xs", 19), "101");
  EXPECT_EQ(p.table().Value("ys", 19), "101");
}

}  // namespace
}  // namespace we_test
