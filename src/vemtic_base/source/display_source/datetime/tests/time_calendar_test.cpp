// Calendar arithmetic, text forms and parsing over every day the system accepts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "datetime/time_date.h"

namespace {

// Text forms are local time: run them in UTC.
class UtcTest : public ::testing::Test {
 protected:
  // The old TZ value is copied into a string before setenv, because the pointer from getenv may no
  // longer be valid once the environment changes. had_ keeps an unset TZ apart from an empty one,
  // so that TearDown can restore either state.
  void SetUp() override {
    const char* tz = getenv("TZ");
    saved_ = tz ? tz : "";
    had_ = tz != nullptr;
    setenv("TZ", "UTC", 1);
    // localtime_r need not look at TZ again by itself, so each change of the variable is followed
    // by tzset.
    tzset();
  }
  void TearDown() override {
    if (had_) {
      setenv("TZ", saved_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  std::string saved_;
  bool had_ = false;
};

// Takes calendar numbers as written and shifts them to the struct's own bases: Fields(2024, 2, 29)
// gives tm_year 124, tm_mon 1 and tm_mday 29.
struct tm Fields(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  struct tm t = {};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  return t;
}

TEST_F(UtcTest, EveryDayFrom1990To2098ParsesFormatsAndMatchesTheGregorianCalendar) {
  struct tm day = Fields(1990, 1, 1);
  time_t t = timegm(&day);
  int days = 0;
  // UTC days are 86400 seconds each in time_t, so t stays on midnight and days counts the dates
  // that passed the checks.
  for (;; t += 86400, ++days) {
    struct tm g;
    gmtime_r(&t, &g);
    if (g.tm_year + 1900 > 2098) break;
    char text[32];
    // The parser gets numbers without leading zeros, such as 1990-1-1, while the formatter below
    // must pad them to 1990-01-01.
    snprintf(text, sizeof text, "%d-%d-%d", g.tm_year + 1900, g.tm_mon + 1, g.tm_mday);
    uint32_t seconds = 0;
    ASSERT_EQ(time_parse_datetime(text, &seconds), 0u) << text;
    ASSERT_EQ(seconds, static_cast<uint32_t>(t)) << text;
    ASSERT_EQ(time_to_seconds(&g), static_cast<uint32_t>(t)) << text;
    char formatted[32], expected[32];
    snprintf(expected, sizeof expected, "%04d-%02d-%02d", g.tm_year + 1900, g.tm_mon + 1, g.tm_mday);
    ASSERT_STREQ(time_format(seconds, formatted, sizeof formatted, TIME_FORMAT_DATE), expected);
    struct tm back;
    time_from_seconds(seconds, &back);
    ASSERT_EQ(back.tm_year, g.tm_year);
    ASSERT_EQ(back.tm_mon, g.tm_mon);
    ASSERT_EQ(back.tm_mday, g.tm_mday);
    // time_from_seconds sets the weekday to 0 for every date, so it is compared with 0 and not
    // with g.tm_wday.
    ASSERT_EQ(back.tm_wday, 0);
  }
  // The leap years run from 1992 to 2096, which makes (2096 - 1992) / 4 + 1 = 27. The count also
  // proves that the loop did not end early.
  EXPECT_EQ(days, 109 * 365 + 27);  // 1990-01-01 .. 2098-12-31, 27 leap days
}

TEST(TimeToSeconds, CountsEveryFourthYearAsLeapUntil2100) {
  // 2100 is taken as a leap year inside itself; from 2101 on the day is given back.
  struct tm mar_2100 = Fields(2100, 3, 1);
  struct tm jan_2101 = Fields(2101, 1, 1, 12, 30, 15);
  // The table for leap years puts 60 days before March instead of 59, so the result is one day,
  // 86400 seconds, ahead of timegm.
  EXPECT_EQ(time_to_seconds(&mar_2100), static_cast<uint32_t>(timegm(&mar_2100) + 86400));
  EXPECT_EQ(time_to_seconds(&jan_2101), static_cast<uint32_t>(timegm(&jan_2101)));
  struct tm epoch = Fields(1970, 1, 1);
  EXPECT_EQ(time_to_seconds(&epoch), 0u);
  struct tm leap = Fields(1972, 12, 31, 23, 59, 59);
  EXPECT_EQ(time_to_seconds(&leap), static_cast<uint32_t>(timegm(&leap)));
  struct tm late = Fields(2106, 2, 7, 6, 28, 15);  // the last second of 32-bit time values
  EXPECT_EQ(time_to_seconds(&late), 0xFFFFFFFFu);
}

TEST_F(UtcTest, FormatModes) {
  char text[40];
  EXPECT_STREQ(time_format(0, text, sizeof text, 3), "1970-01-01T000000");
  EXPECT_STREQ(time_format(0, text, sizeof text, 2), "1970-01-01T00:00:00");
  EXPECT_STREQ(time_format(86399, text, sizeof text, 1), "23:59:59");
  // This is 23:59:59 on the leap day; one second more would give March 1.
  EXPECT_STREQ(time_format(1709251199u, text, sizeof text, 0), "2024-02-29");
  EXPECT_STREQ(time_format(0xFFFFFFFFu, text, sizeof text, 2), "2106-02-07T06:28:15");
  // Modes without a text form still leave a terminated, empty string in the buffer, so the text of
  // the call before must be gone.
  EXPECT_STREQ(time_format(0, text, sizeof text, 4), "");
  EXPECT_STREQ(time_format(0, text, sizeof text, -1), "");
  // Five bytes hold four characters and the terminator, so the date is cut after the year.
  char small[5];
  EXPECT_STREQ(time_format(0, small, sizeof small, 0), "1970");
  EXPECT_STREQ(time_format_prefixed(0, "log_", "csv", text, sizeof text, 3), "log_1970-01-01T000000.csv");
  EXPECT_STREQ(time_format_prefixed(0, "", "", text, sizeof text, 0), "1970-01-01");
}

// In a POSIX TZ string the sign counts westward, so CET-1 is one hour ahead of UTC and second 0
// reads 01:00:00. TearDown puts the earlier zone back.
TEST_F(UtcTest, FormatIsLocalTime) {
  setenv("TZ", "CET-1", 1);
  tzset();
  char text[40];
  EXPECT_STREQ(time_format(0, text, sizeof text, 2), "1970-01-01T01:00:00");
}

struct ParseCase {
  const char* text;
  errorcode_t rc;
  uint32_t seconds;
};

// Rows with TIME_ERR_FORM fail on which of 'T', '-' and ':' occur, before a number is read;
// "12:00" passes that test and fails in the scan, with two numbers out of three. In the combined
// row, 45015 is 12 * 3600 + 30 * 60 + 15.
TEST(TimeParseDatetime, TableOfTexts) {
  const ParseCase cases[] = {
      {"12:00", TIME_ERR_SCAN, 0},
      {"2010-05-06", 0, 1273104000u},
      {"2010-05-06 12:00:00", TIME_ERR_FORM, 0},
      {"2010-05-06T12:30:15", 0, 1273104000u + 45015},
      {"12:00:00", 0, 43200},
      {"T12:00:00", TIME_ERR_FORM, 0},
      {"2010-05-06T", TIME_ERR_FORM, 0},
      {"", TIME_ERR_FORM, 0},
      {"noon", TIME_ERR_FORM, 0},
      {"24:00:00", TIME_ERR_HOUR, 0},
      {"23:60:00", TIME_ERR_MINUTE, 0},
      {"23:59:60", TIME_ERR_SECOND, 0},
      {"1989-12-31", TIME_ERR_YEAR_LOW, 0},
      {"2099-01-01", TIME_ERR_YEAR_HIGH, 0},
      {"2098-12-31T23:59:59", 0, 4070908799u},
      {"2010-13-01", TIME_ERR_MONTH, 0},
      {"2010-0-01", TIME_ERR_MONTH, 0},
      {"2023-02-29", TIME_ERR_DAY, 0},
      {"2024-02-29", 0, 1709164800u},
      {"2024-04-31", TIME_ERR_DAY, 0},
      {"2010-05", TIME_ERR_SCAN, 0},
      {"2010-05-06T1:2", TIME_ERR_SCAN, 0},
  };
  for (const auto& c : cases) {
    // No row expects 12345, so a parse that reports success without storing its result is noticed.
    uint32_t seconds = 12345;
    EXPECT_EQ(time_parse_datetime(c.text, &seconds), c.rc) << c.text;
    if (c.rc == 0) {
      EXPECT_EQ(seconds, c.seconds) << c.text;
    }
  }
}

// The day is read at offset 4 and the year at offset 7, so a day of one digit needs the extra
// space in "dec  1 2020". Unknown months, short texts and null give 0.
TEST(TimeParseBuildStamp, MonthNamesAndPositions) {
  EXPECT_EQ(time_parse_build_stamp("Jan 11 2013", "10:20:30"), 1357899630u);
  EXPECT_EQ(time_parse_build_stamp("dec  1 2020", "00:00:00"), 1606780800u);
  EXPECT_EQ(time_parse_build_stamp("Foo 11 2013", "10:20:30"), 0u);
  EXPECT_EQ(time_parse_build_stamp("Jan", "10:20:30"), 0u);
  EXPECT_EQ(time_parse_build_stamp(nullptr, nullptr), 0u);
}

}  // namespace
