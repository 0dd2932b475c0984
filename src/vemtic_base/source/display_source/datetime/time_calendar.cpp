// Calendar arithmetic and the text forms of time values.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "datetime/time_date.h"
#include "time_internal.h"

namespace {

// Entry i counts the days from January 1 to the end of month i (0-based). The days before a month
// are thus the entry one lower: before March (2) it is entry 1, 59 days or 60 in a leap year.
const int kDaysBeforeEnd[12] = {31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
const int kDaysBeforeEndLeap[12] = {31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};
const char* const kMonthNames[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Splits text into three numbers separated by sep; false unless all three scan.
bool ScanThree(const char* text, char sep, int* a, int* b, int* c) {
  // The doubled percent signs survive snprintf as single ones: with '-' the format becomes
  // %d-%d-%d.
  char format[16];
  snprintf(format, sizeof format, "%%d%c%%d%c%%d", sep, sep);
  // sscanf stops after the third number and ignores the rest, which is how the date is read out of
  // "2010-05-06T12:30:15" without cutting the text.
  return sscanf(text, format, a, b, c) == 3;
}

}  // namespace

namespace time_internal {

// The month indexes the table and must be 1 to 12. Division by 4 alone matches the calendar from
// 1990 to 2098, since 2000 is a leap year and 2100 lies outside.
int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && year % 4 == 0) return 29;
  return kDays[month - 1];
}

// The first failing check decides the code. The month is checked before the day because
// DaysInMonth uses it as an index.
errorcode_t CheckDate(int year, int month, int day, int last_year) {
  if (year < 1990) return TIME_ERR_YEAR_LOW;
  if (year > last_year) return TIME_ERR_YEAR_HIGH;
  if (month < 1 || month > 12) return TIME_ERR_MONTH;
  if (day < 1 || day > DaysInMonth(year, month)) return TIME_ERR_DAY;
  return 0;
}

// Second 60 is refused, so a leap second cannot be entered.
errorcode_t CheckTime(int hour, int minute, int second) {
  if (hour < 0 || hour > 23) return TIME_ERR_HOUR;
  if (minute < 0 || minute > 59) return TIME_ERR_MINUTE;
  if (second < 0 || second > 59) return TIME_ERR_SECOND;
  return 0;
}

}  // namespace time_internal

// Reads the fields as UTC and does not normalise the struct. Null gives 0, the same value as
// 1970-01-01T00:00:00.
uint32_t time_to_seconds(const struct tm* t) {
  if (t == nullptr) return 0;
  const int year = t->tm_year + 1900;
  // An out-of-range month is held at January or December, which keeps the table index valid.
  const int month = t->tm_mon < 0 ? 0 : (t->tm_mon > 11 ? 11 : t->tm_mon);
  const int* before_end = year % 4 == 0 ? kDaysBeforeEndLeap : kDaysBeforeEnd;
  const int64_t days_before_month = month == 0 ? 0 : before_end[month - 1];
  const int64_t years = year - 1970;
  // Four years make 1461 days. In each group from 1970 the third year is the leap year, so its
  // extra day is added here once three years have passed: 1973 gives 3 * 365 + 1 = 1096. During
  // the leap year itself the month table supplies the day.
  int64_t days = years / 4 * 1461 + years % 4 * 365 + (years % 4 >= 3 ? 1 : 0);
  if (year >= 2101) days -= 1;  // 2100 is no leap year
  // The sum is formed in 64 bits and then cut to 32: 2106-02-07T06:28:15 gives 0xFFFFFFFF, and one
  // second later gives 0.
  const int64_t seconds =
      t->tm_sec + 60LL * t->tm_min + 3600LL * (t->tm_hour + 24LL * (t->tm_mday - 1 + days_before_month + days));
  return static_cast<uint32_t>(seconds);
}

// Fills the struct in UTC, except that tm_wday is set to 0 whatever the date, so callers cannot
// take the weekday from it.
void time_from_seconds(uint32_t seconds, struct tm* broken_down) {
  if (broken_down == nullptr) return;
  time_t t = static_cast<time_t>(seconds);
  gmtime_r(&t, broken_down);
  broken_down->tm_wday = 0;
}

char* time_format(uint32_t seconds, char* text, size_t size, int mode) {
  if (text == nullptr || size == 0) return text;
  // The text is emptied first, so a failed conversion or an unknown mode returns an empty string
  // and not old content.
  text[0] = '\0';
  time_t t = static_cast<time_t>(seconds);
  struct tm lt;
  if (localtime_r(&t, &lt) == nullptr) return text;
  const int y = lt.tm_year + 1900, mo = lt.tm_mon + 1, d = lt.tm_mday;
  switch (mode) {
    case TIME_FORMAT_DATE:
      snprintf(text, size, "%4.4i-%2.2i-%2.2i", y, mo, d);
      break;
    case TIME_FORMAT_TIME:
      snprintf(text, size, "%2.2i:%2.2i:%2.2i", lt.tm_hour, lt.tm_min, lt.tm_sec);
      break;
    case TIME_FORMAT_DATETIME:
      snprintf(text, size, "%4.4i-%2.2i-%2.2iT%2.2i:%2.2i:%2.2i", y, mo, d, lt.tm_hour, lt.tm_min, lt.tm_sec);
      break;
    case TIME_FORMAT_DATETIME_COMPACT:
      snprintf(text, size, "%4.4i-%2.2i-%2.2iT%2.2i%2.2i%2.2i", y, mo, d, lt.tm_hour, lt.tm_min, lt.tm_sec);
      break;
    default:
      break;
  }
  return text;
}

char* time_format_prefixed(uint32_t seconds, const char* prefix, const char* suffix, char* text, size_t size,
                           int mode) {
  if (text == nullptr || size == 0) return text;
  // The longest form, such as 1970-01-01T00:00:00, has 19 characters, so the stamp is not cut
  // here; only the caller's size can cut the result.
  char stamp[32];
  time_format(seconds, stamp, sizeof stamp, mode);
  // The dot belongs to the suffix: with null or an empty suffix the text ends at the stamp.
  if (suffix != nullptr && suffix[0] != '\0') {
    snprintf(text, size, "%s%s.%s", prefix ? prefix : "", stamp, suffix);
  } else {
    snprintf(text, size, "%s%s", prefix ? prefix : "", stamp);
  }
  return text;
}

errorcode_t time_parse_datetime(const char* text, uint32_t* seconds) {
  if (text == nullptr) return TIME_ERR_FORM;
  const bool has_t = strchr(text, 'T') != nullptr;
  const bool has_dash = strchr(text, '-') != nullptr;
  const bool has_colon = strchr(text, ':') != nullptr;
  // With a 'T' both a date and a time must be there; without it exactly one of them. So
  // "T12:00:00" is refused for its missing '-', and "noon" because it has neither sign.
  if (has_t ? !(has_dash && has_colon) : (has_dash == has_colon)) return TIME_ERR_FORM;

  // A missing part keeps these defaults: "12:00:00" counts from 1970-01-01 and gives 43200, and a
  // date alone means midnight.
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  const char* date_part = has_dash ? text : nullptr;
  const char* time_part = has_t ? strchr(text, 'T') + 1 : (has_colon ? text : nullptr);
  if (date_part != nullptr) {
    if (!ScanThree(date_part, '-', &year, &month, &day)) return TIME_ERR_SCAN;
  }
  if (time_part != nullptr) {
    if (!ScanThree(time_part, ':', &hour, &minute, &second)) return TIME_ERR_SCAN;
    // The time is checked before the date, so a text with both out of range reports the time's
    // error.
    errorcode_t rc = time_internal::CheckTime(hour, minute, second);
    if (rc != 0) return rc;
  }
  if (date_part != nullptr) {
    errorcode_t rc = time_internal::CheckDate(year, month, day, 2098);
    if (rc != 0) return rc;
  }
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // The result is stored only after the last check; a refused text leaves the caller's value as it
  // was.
  if (seconds != nullptr) *seconds = time_to_seconds(&t);
  return 0;
}

// Works on fixed positions, as in "Jan 11 2013" and "10:20:30". At least 8 characters are needed
// so that the year's offset 7 lies inside the text; 0 reports a text it cannot use.
uint32_t time_parse_build_stamp(const char* date_text, const char* time_text) {
  if (date_text == nullptr || strlen(date_text) < 8) return 0;
  int month = -1;
  for (int i = 0; i < 12; ++i) {
    if (strncasecmp(date_text, kMonthNames[i], 3) == 0) {
      month = i;
      break;
    }
  }
  if (month < 0) return 0;
  struct tm t = {};
  t.tm_mon = month;
  t.tm_mday = atoi(date_text + 4);
  t.tm_year = atoi(date_text + 7) - 1900;
  // The seconds start at offset 6, hence the minimum of 7. A missing or shorter time counts as
  // midnight and is no error.
  if (time_text != nullptr && strlen(time_text) >= 7) {
    t.tm_hour = atoi(time_text);
    t.tm_min = atoi(time_text + 3);
    t.tm_sec = atoi(time_text + 6);
  }
  return time_to_seconds(&t);
}
