// Display settings and page selection through the root player: every button on one stored state,
// the page counts, the repeat buttons, the key filter and the conversions.
#include <gtest/gtest.h>

#include <climits>

#include "cab_roots.h"

namespace machine_test {
namespace {

// The stored state after the first cycle: value 100, camera backward off, switch A off, selections
// 0/1/0, three-way 1 and 5 (read as 2), switch B on, cycle 3, pages 1, 3, 0 (read as the last) and 4.
constexpr const char* kBase = "100/0/0/0/1/0/1/2/1/3/1/3/4/4";

// Writes parameters and stored cells but leaves the root to the caller, so a test can still
// override either before its first cycle. With the camera on, the third page group has 4 pages, so
// its stored 0 reads as 4 in the base state.
void Start(RootPlayer& p, bool cam = true) {
  p.SetParameter("CXCam1Enable", cam);
  p.SetParameter("CXCam1BackwSwitchSel", 1);
  DisplayRoot::Store(100, false, false, 0, 1, 0, 1, 5, true, 3, {1, 3, 0, 4});
}

// Cases that expect the base state press a button for a value already in force, press no key, or
// send 1234, which changes nothing. The second three-way selection is stored as 5 but reads as 2,
// so 3232 leaves it as it was.
TEST(DisplaySettings, EachButtonChangesItsSelectionOnly) {
  struct Case {
    int32_t key;
    const char* state;
  } cases[] = {
      {0, kBase},
      {3400, "100/1/0/0/1/0/1/2/1/3/1/3/4/4"},  {3401, "100/0/1/0/1/0/1/2/1/3/1/3/4/4"},
      {3201, "100/0/0/1/1/0/1/2/1/3/1/3/4/4"},  {3200, kBase},
      {3221, kBase},                             {3220, "100/0/0/0/0/0/1/2/1/3/1/3/4/4"},
      {3211, "100/0/0/0/1/1/1/2/1/3/1/3/4/4"},  {3210, kBase},
      {3242, "100/0/0/0/1/0/2/2/1/3/1/3/4/4"},  {3241, kBase},
      {3240, "100/0/0/0/1/0/0/2/1/3/1/3/4/4"},  {3232, kBase},
      {3231, "100/0/0/0/1/0/1/1/1/3/1/3/4/4"},  {3230, "100/0/0/0/1/0/1/0/1/3/1/3/4/4"},
      {3270, "100/0/0/0/1/0/1/2/0/3/1/3/4/4"},  {3271, "100/0/0/0/1/0/1/2/1/0/1/3/4/4"},  // 3 wraps to 0
      {200, "100/0/0/0/1/0/1/2/1/3/2/3/4/4"},   {201, "100/0/0/0/1/0/1/2/1/3/3/3/4/4"},  // page 1 back: 3
      {202, "100/0/0/0/1/0/1/2/1/3/1/1/4/4"},   {203, "100/0/0/0/1/0/1/2/1/3/1/2/4/4"},  // page 3 on: 1
      {204, "100/0/0/0/1/0/1/2/1/3/1/3/1/4"},   {205, "100/0/0/0/1/0/1/2/1/3/1/3/3/4"},  // 4 pages with camera
      {9400, "100/0/0/0/1/0/1/2/1/3/1/3/4/1"},  {9401, "100/0/0/0/1/0/1/2/1/3/1/3/4/3"},
      {23402, "105/0/0/0/1/0/1/2/1/3/1/3/4/4"}, {23403, "95/0/0/0/1/0/1/2/1/3/1/3/4/4"},
      {1234, kBase},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    RootPlayer p;
    DisplayRoot root;
    Start(p);
    p.SetRoot(root.Make());
    // The key is down for cycle 2 alone, which leaves row 1 as the state before the press.
    p.script().Set("key", 2, c.key).Set("key", 3, 0);
    p.Run(5);
    EXPECT_EQ(p.table().Value("state", 1), kBase);
    EXPECT_EQ(p.table().Value("state", 2), c.state) << p.table().Print();
    EXPECT_EQ(p.table().Value("state", 4), c.state);  // stored, and the release changes nothing
  }
}

TEST(DisplaySettings, CameraBackwardSwitchingNeedsItsCorrectionValue) {
  RootPlayer p;
  DisplayRoot root;
  Start(p);
  p.SetParameter("CXCam1BackwSwitchSel", 0);
  p.SetRoot(root.Make());
  // This must follow Start, whose Store would overwrite the cell. All four rows still expect the
  // base state, so with the parameter at 0 neither this stored true nor key 3400 shows.
  RetainWrite_Bool_QTX_Lib(kDisplayBoolCells, true);
  p.script().Set("key", 2, 3400).Set("key", 3, 0);
  p.Run(4);
  EXPECT_EQ(p.table().Column("state", 0, 4), std::string(kBase) + " " + kBase + " " + kBase + " " + kBase);
}

// The counts start at 3/3/3/4. Distance, position, tyres and further each add one page to the
// first three groups, the camera adds one to the third alone, and the fourth stays at 4. All five
// together give 7/7/8/4.
TEST(DisplaySettings, PageCountsFollowTheOptionalPages) {
  struct Case {
    bool distance, geo, tyres, further, cam;
    const char* counts;
  } cases[] = {
      {false, false, false, false, false, "3/3/3/4"}, {true, false, false, false, false, "4/4/4/4"},
      {false, true, false, false, true, "4/4/5/4"},   {false, false, true, true, false, "5/5/5/4"},
      {true, true, true, true, false, "7/7/7/4"},     {true, true, true, true, true, "7/7/8/4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counts);
    RootPlayer p;
    DisplayRoot root;
    Start(p, c.cam);
    p.SetParameter("CXMDistanceEnable", c.distance);
    p.SetParameter("CXWEDisplayGeoPosition", c.geo);
    p.SetParameter("CXTirePressMonEnable", c.tyres);
    p.SetRoot(root.Make());
    p.script().Set("further", 0, c.further);
    p.Run(1);
    EXPECT_EQ(p.table().Value("n", 0), c.counts);
  }
}

// A result beyond the range goes to the opposite end and is not taken modulo the count: 9 of 5
// gives page 1, not 4, and -7 gives page 5. Forward and back together cancel out. The INT_MAX and
// INT_MIN cases require that stepping past the int range still lands on page 1 or the last page.
TEST(DisplaySettings, PageSelectorWrapsBothWays) {
  struct Case {
    int32_t stored;
    bool forward, back;
    int32_t pages, page;
  } cases[] = {
      {3, true, false, 3, 1},  {1, false, true, 3, 3},   {2, false, false, 3, 2}, {0, false, false, 3, 3},
      {0, true, false, 3, 1},  {-7, false, false, 5, 5}, {9, false, false, 5, 1}, {2, true, true, 3, 2},
      {INT_MAX, true, false, 7, 1}, {INT_MIN, false, true, 7, 7}, {1, true, false, 1, 1}, {1, false, true, 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PageSelect_opDisplay(c.stored, c.forward, c.back, c.pages), c.page)
        << c.stored << " " << c.forward << c.back << " of " << c.pages;
  }
}

TEST(DisplaySettings, ValueButtonsRepeatWhileHeldAndTheValueWraps) {
  RootPlayer p;
  DisplayRoot root;
  Start(p);
  p.SetRoot(root.Make());
  // Written after Start, which stores 100 here. The first press adds 5 and gives 2147483645, so
  // the next step already passes the int maximum.
  RetainWrite_Int_QTX_Lib(kDisplayIntCells, 2147483640);
  p.script().Set("key", 1, 23402).Set("key", 200, 0);  // held for about 3 s
  p.Run(202);
  const auto value = [&](int row) { return std::stoll(p.table().Value("state", row).substr(0, p.table().Value("state", row).find('/'))); };
  EXPECT_EQ(value(1), 2147483645);
  EXPECT_EQ(value(2), 2147483645);
  EXPECT_EQ(value(60), 2147483645);  // no repeat within the first second
  // Past the int range the value wraps, as every int sum of the controller does.
  const long long last = value(201);
  EXPECT_LT(last, 0);
  // Adding 2^32 in 64 bits undoes the wrap before the steps are counted: a last value of
  // -2147483636 gives 20 / 5 = 4 steps. The bounds below allow a range because the exact number
  // depends on the repeat timing.
  const long long steps = (last + 4294967296LL - 2147483640LL) / 5;
  EXPECT_GE(steps, 4);
  EXPECT_LE(steps, 8);
}

// While suppressed, keys from 20000 up become 0, whereas 19999 and negative keys pass; without
// suppression 21801 passes too.
TEST(DisplaySettings, KeyFilterAndConversions) {
  struct Case {
    bool suppress;
    int32_t key, passed;
  } cases[] = {{true, 21801, 0}, {true, 1800, 1800}, {true, 20000, 0}, {true, 19999, 19999},
               {false, 21801, 21801}, {true, -5, -5}};
  for (const Case& c : cases) {
    RootPlayer p;
    DisplayRoot root;
    Start(p);
    p.SetRoot(root.Make());
    p.script().Set("suppress", 0, c.suppress).Set("key", 0, c.key).Set("t1", 0, 7200).Set("t2", 0, 5400);
    p.script().Set("val", 0, 50).Set("ind2", 1, 1).Set("ind2", 2, 0).Set("ind1", 3, 1);
    p.Run(4);
    EXPECT_EQ(p.table().Value("key_out", 0), std::to_string(c.passed)) << c.key;
    // Seconds read as hours: 7200 / 3600 = 2.00 and 5400 / 3600 = 1.50.
    EXPECT_EQ(p.table().Value("hours", 0), "2.00/1.50");
    EXPECT_EQ(p.table().Value("val_out", 0), "55.00");
    // Either input alone turns the indicator on: ind2 in row 1, ind1 in row 3.
    EXPECT_EQ(p.table().Column("ind", 0, 4), "0 1 0 1");
  }
}

}  // namespace
}  // namespace machine_test
