// Setting the controller clock with two buttons, through the root player on the stand-in's
// simulated calendar (UTC): opening by a 5 s hold, the inhibit, moving through the six elements,
// the wraps of each element, one write per setting and a refused date.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "cab_roots.h"

namespace machine_test {
namespace {

class Usertime : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    p.SetRoot(root.Make());
  }
  // The calendar at the current simulated time.
  void Calendar(int year, int month, int day, int hour, int minute, int second) {
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    p.rt().SetCalendarSeconds(static_cast<uint32_t>(timegm(&t)));
  }
  // Presses of a button from a cycle on: one cycle down, one cycle up each; the next free cycle.
  int Press(const char* button, int from, int times = 1) {
    for (int i = 0; i < times; ++i) {
      p.script().Set(button, from + 2 * i, 1).Set(button, from + 2 * i + 1, 0);
    }
    return from + 2 * times;
  }
  int FirstRow(const char* column, const char* value) const {
    const auto rows = p.table().RowsWhere(column, value);
    return rows.empty() ? -1 : rows.front();
  }
  RootPlayer p;
  UsertimeRoot root;
};

TEST_F(Usertime, InhibitKeepsItClosedAndTheOpeningReleaseDoesNotAdvance) {
  Calendar(2030, 5, 6, 7, 8, 9);
  p.script().Set("inhibit", 0, 1).Set("sel", 1, 1).Set("inhibit", 400, 0).Set("sel", 420, 0);
  p.Run(430);
  EXPECT_EQ(FirstRow("open", "1"), 400) << p.table().Print(395, 8);  // held far beyond 5 s meanwhile
  EXPECT_EQ(p.table().Value("idx", 425), "1");
  EXPECT_EQ(p.table().Value("value", 425), "2030");
  EXPECT_EQ(p.table().Column("rtc").find("usertime"), std::string::npos);
}

TEST_F(Usertime, OpensAfterFiveSecondsOfHolding) {
  Calendar(2030, 5, 6, 7, 8, 9);
  p.script().Set("sel", 1, 1).Set("sel", 500, 0);
  p.Run(502);
  const int open = FirstRow("open", "1");
  // 15 ms cycles: the timer passes 5000 ms in the 334th cycle of holding.
  EXPECT_EQ(open, 334) << p.table().Print(332, 5);
  EXPECT_EQ(p.table().Value("idx", 501), "1");
}

TEST_F(Usertime, SixPressesWalkTheElementsAndWriteTheClockOnce) {
  Calendar(2037, 12, 31, 23, 59, 40);
  p.script().Set("sel", 1, 1).Set("sel", 400, 0);
  int c = 402;
  c = Press("inc", c, 13);  // year 2037 -> 2049 -> 2017
  c = Press("sel", c);
  c = Press("inc", c);      // month 12 -> 1
  c = Press("sel", c);
  c = Press("inc", c);      // day 31 -> 1
  c = Press("sel", c);
  c = Press("inc", c);      // hour 23 -> 0
  c = Press("sel", c);
  c = Press("inc", c);      // minute 59 -> 0
  c = Press("sel", c);
  const int second_row = c;
  c = Press("inc", c, 15);  // second 45 -> 59 -> 0
  const int last_press = c;
  c = Press("sel", c);
  p.Run(c + 5);
  ASSERT_EQ(FirstRow("open", "1"), 334);
  EXPECT_EQ(p.table().Value("edited", 334), "2037-12-31 23:59:45");  // the clock when it opened
  EXPECT_EQ(p.table().Value("value", 402 + 2 * 12 - 1), "2049");  // after the twelfth press
  EXPECT_EQ(p.table().Value("value", 402 + 2 * 13 - 1), "2017");
  EXPECT_EQ(p.table().Value("idx", second_row), "6");
  EXPECT_EQ(p.table().Value("value", second_row + 2 * 14 - 1), "59");
  EXPECT_EQ(p.table().Value("edited", last_press), "2017-1-1 0:0:0");
  // The set request in the cycle of the sixth release: one date and one time written.
  const auto set = p.table().RowsWhere("set", "1");
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0], last_press + 1);
  EXPECT_EQ(p.table().Value("open", set[0]), "0");
  EXPECT_EQ(p.table().Value("idx", set[0]), "1");
  EXPECT_EQ(p.table().Value("rtc", set[0]), "usertime_set_date(2017-1-1)=0 usertime_set_time(0:0:0)=0");
  EXPECT_EQ(p.table().Column("rtc").find("usertime", p.table().Column("rtc").find("set_time") + 1),
            std::string::npos);
  EXPECT_EQ(p.table().Value("result", set[0]), "0");
  // Closed again, the elements follow the clock that now runs from the written time.
  EXPECT_EQ(p.table().Value("clock", set[0] + 1), "2017-1-1 0:0:0");
  EXPECT_EQ(p.table().Value("edited", set[0] + 1), p.table().Value("clock", set[0] + 1));
}

TEST_F(Usertime, ElementsFollowTheClockWhileClosed) {
  Calendar(2025, 3, 4, 5, 6, 58);
  p.Run(200);
  for (int row : {0, 70, 140, 199}) EXPECT_EQ(p.table().Value("edited", row), p.table().Value("clock", row)) << row;
  EXPECT_EQ(p.table().Value("clock", 199), "2025-3-4 5:7:0");
  EXPECT_EQ(p.table().Value("open", 199), "0");
}

TEST_F(Usertime, ThirtyFirstOfFebruaryGoesToTheClockServiceAndItsRefusalIsKept) {
  Calendar(2031, 1, 31, 10, 0, 0);
  p.script().Set("sel", 1, 1).Set("sel", 400, 0);
  int c = Press("sel", 402);  // to the month
  c = Press("inc", c);        // January -> February, day 31 stays
  c = Press("sel", c, 5);     // day, hour, minute, second, and out
  p.Run(c + 5);
  const auto set = p.table().RowsWhere("set", "1");
  ASSERT_EQ(set.size(), 1u);
  const std::string rtc = p.table().Value("rtc", set[0]);
  ASSERT_NE(rtc.find('='), std::string::npos) << p.table().Print(set[0] - 3, 6);
  EXPECT_EQ(rtc.substr(0, rtc.find('=')), "usertime_set_date(2031-2-31)");
  EXPECT_NE(rtc.substr(rtc.find('=')), "=0");
  EXPECT_EQ(rtc.find("set_time"), std::string::npos);  // nothing is written after a refused date
  EXPECT_NE(p.table().Value("result", set[0]), "0");
  EXPECT_EQ(p.table().Value("result", c + 4), p.table().Value("result", set[0]));  // kept
  EXPECT_EQ(p.table().Value("clock", c + 4).substr(0, 9), "2031-1-31");
  EXPECT_EQ(p.table().Value("open", c + 4), "0");
}

}  // namespace
}  // namespace machine_test
