#pragma once
// Calendar arithmetic and text forms of time values, the HMI's time zone and summer time,
// and the setting of the display's clock through the clock service.
//
// Time values are unsigned 32-bit seconds since 1970-01-01 00:00:00.
#include <cstddef>
#include <cstdint>
#include <ctime>

#include "display_osal/base_types.h"
#include "syscheck/errorcode.h"

// Result codes (TIME_ERR_*) and information messages (TIME_MSG_*): the international family's
// table (syscheck/codes_international.def).

// Text modes of time_format.
enum : int {
  TIME_FORMAT_DATE = 0,          // 2024-02-29
  TIME_FORMAT_TIME = 1,          // 23:59:59
  TIME_FORMAT_DATETIME = 2,      // 2024-02-29T23:59:59
  TIME_FORMAT_DATETIME_COMPACT = 3,  // 2024-02-29T235959
};

// ---- Calendar and text forms ---------------------------------------------------------

// Seconds of a broken-down time taken as UTC (tm_sec, tm_min, tm_hour, tm_mday 1-based,
// tm_mon 0-based, tm_year since 1900). Every year divisible by 4 counts as a leap year;
// from 2101 on one day is taken off for 2100.
uint32_t time_to_seconds(const struct tm* broken_down);
// The UTC broken-down time (Gregorian); tm_wday is 0.
void time_from_seconds(uint32_t seconds, struct tm* broken_down);
// The local time as text in a mode (an unknown mode gives an empty text); returns text.
char* time_format(uint32_t seconds, char* text, size_t size, int mode);
// prefix, time_format, then '.' and the suffix when the suffix is not empty.
char* time_format_prefixed(uint32_t seconds, const char* prefix, const char* suffix, char* text, size_t size,
                           int mode);
// "Y-M-D", "h:m:s" or both joined by 'T' to seconds; a missing date is 1970-01-01, a
// missing time 00:00:00.
[[nodiscard]] errorcode_t time_parse_datetime(const char* text, uint32_t* seconds);
// A build stamp ("Jan 11 2013", "10:20:30") to seconds; 0 when the month name is unknown.
uint32_t time_parse_build_stamp(const char* date_text, const char* time_text);

// ---- Time zone and local time ------------------------------------------------------

struct time_zone_t {
  int32_t offset;  // seconds
  const char* label;
  const char* description;
};
constexpr int TIME_ZONE_COUNT = 24;
const time_zone_t* time_zone_table();
// The index of the current row.
int time_zone_current();

// Makes the stored offset's row current (a reset clears offset and summer flag first).
void time_zone_init();
// The next time_zone_init clears the stored offset and summer flag first.
void time_zone_request_reset(int reset);
[[nodiscard]] errorcode_t time_set_zone(int32_t offset_seconds);
void time_set_summer(uint32_t flag);
void time_set_clock_flag(uint32_t value);
// seconds + zone offset (+ 3600 in summer time); 0 when that is 0 or less.
uint32_t time_local_day_seconds(uint32_t seconds);
// local seconds - zone offset (- 3600 in summer time); 0 when that is below 0.
uint32_t time_utc_from_local(uint32_t local_seconds);
// time_local_day_seconds of 2005-04-19 22:31:00; also stored through the pointer.
uint32_t time_reference_local(uint32_t* seconds);
void time_announce(uint32_t seconds);

// ---- Setting the clock ---------------------------------------------------------------

// Checks an operator's date ("Y.M.D" or "Y-M-D") and sends "Y-M-DT" to the clock service.
[[nodiscard]] errorcode_t time_set_date(const char* text);
// Checks an operator's time ("h.m.s" or "h:m:s") and sends "Th:m:s" to the clock service.
[[nodiscard]] errorcode_t time_set_time(const char* text);
// Sends a SetTime message with the timestamp text through the installed time sender;
// the bytes sent, or -1 when there is no sender or the message could not be sent at once.
int send_zmq_time_msg(const char* text);
