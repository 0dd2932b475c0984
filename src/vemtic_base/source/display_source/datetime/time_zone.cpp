// The HMI's time zone, summer time and local day seconds.
#include "datetime/time_date.h"
#include "message_component/msg_put.h"
#include "syscheck/errorcode.h"
#include "utilities/system_record.h"

namespace {

// Offsets are seconds to add to UTC, in whole hours from -11 to +12 with each hour once. RowOf
// finds rows by exact offset, so two rows with the same offset would leave the second out of
// reach.
const time_zone_t kZones[TIME_ZONE_COUNT] = {
    {-39600, "-11", "-11"},
    {-36000, "-10", "Hawaii, Tahiti"},
    {-32400, "-9", "USA Alaska"},
    {-28800, "-8", "USA Pacific (LA, San Francisco), "},
    {-25200, "-7", "USA Mountain (Denver)"},
    {-21600, "-6", "USA Central (Chicago), Costa Rica"},
    {-18000, "-5", "USA Eastern (New York, Washington), Cuba"},
    {-14400, "-4", "Bermuda"},
    {-10800, "-3", "Argentina, Brazil East (Rio, Sao Paulo)"},
    {-7200, "-2", "-2"},
    {-3600, "-1", "-1"},
    {0, "0", "England"},
    {3600, "+1", "Austria, Germany"},
    {7200, "+2", "Egypt"},
    {10800, "+3", "Iran, Kuwait, Russia (Moscow)"},
    {14400, "+4", "Oman"},
    {18000, "+5", "Pakistan"},
    {21600, "+6", "Bangladesh"},
    {25200, "+7", "Vietnam"},
    {28800, "+8", "China, Hong Kong"},
    {32400, "+9", "Japan, Korea"},
    {36000, "+10", "Australia (Sydney)"},
    {39600, "+11", "11"},
    {43200, "+12", "New Zealand"},
};

// Must stay the index of the row with offset 0 when rows are added or moved.
constexpr int kUtcRow = 11;

// The row of offset 0 until time_zone_init or time_set_zone picks another: local time
// must not run eleven hours behind before the zone was set up.
int g_current = kUtcRow;
// Only 1 asks for a reset, and the value stays until time_zone_request_reset changes it, so each
// init in between resets again.
int g_reset = 0;
uint32_t g_clock_state = 0;

// Needs an exact match: 3600 gives row 12, while 999 gives -1.
int RowOf(int32_t offset) {
  for (int i = 0; i < TIME_ZONE_COUNT; ++i) {
    if (kZones[i].offset == offset) return i;
  }
  return -1;
}

// Read from the record at each call, so a changed flag counts in the very next conversion.
int64_t SummerShift() { return system_record()->summer_time == 1 ? 3600 : 0; }

}  // namespace

const time_zone_t* time_zone_table() { return kZones; }

int time_zone_current() { return g_current; }

void time_zone_request_reset(int reset) { g_reset = reset; }

// The reset comes before the row lookup, so that the lookup already sees offset 0. An offset in no
// row leaves the current row standing. No messages are put here, unlike in the setters.
void time_zone_init() {
  system_record_t* rec = system_record();
  if (g_reset == 1) {
    rec->timezone_offset = 0;
    rec->summer_time = 0;
  }
  int row = RowOf(rec->timezone_offset);
  if (row >= 0) g_current = row;
  // The clock counts as not set after each init, so the next time_set_clock_flag(1) puts its
  // message again.
  g_clock_state = 0;
  if (rec->summer_time >= 2) rec->summer_time = 0;
}

errorcode_t time_set_zone(int32_t offset_seconds) {
  int row = RowOf(offset_seconds);
  if (row < 0) return TIME_ERR_ZONE_UNKNOWN;
  if (row == g_current) return 0;
  g_current = row;
  system_record()->timezone_offset = offset_seconds;
  // A negative offset travels as its 32-bit pattern: -3600 becomes 4294963696, and a reader must
  // cast it back to a signed value.
  msg_put_info(TIME_MSG_ZONE_SET, MSG_PRIORITY_INFO, 0, static_cast<uint32_t>(offset_seconds), 0);
  return 0;
}

// The flag is brought to 0 or 1 before the comparison, so 5 while summer time is off changes
// nothing and puts no message.
void time_set_summer(uint32_t flag) {
  system_record_t* rec = system_record();
  const uint32_t value = flag == 1 ? 1 : 0;
  if (rec->summer_time == value) return;
  rec->summer_time = value;
  if (value == 1) {
    msg_put_info(TIME_MSG_SUMMER_ON, MSG_PRIORITY_INFO, 0, 1, 0);
  } else {
    msg_put_info(TIME_MSG_SUMMER_OFF, MSG_PRIORITY_INFO, 0, 0, 0);
  }
}

// Unlike the summer flag, the value is compared and stored as given: going from 0 to 2 is a change
// and puts the "unset" message with 2 in it.
void time_set_clock_flag(uint32_t value) {
  if (value == g_clock_state) return;
  g_clock_state = value;
  msg_put_info(value == 1 ? TIME_MSG_CLOCK_SET : TIME_MSG_CLOCK_UNSET, MSG_PRIORITY_INFO, 0, value, 0);
}

// The sum is formed in 64 bits, where it can be negative or pass 32 bits, and is then held to the
// range: second 100 in the zone -3600 gives 0.
uint32_t time_local_day_seconds(uint32_t seconds) {
  const int64_t local = static_cast<int64_t>(seconds) + kZones[g_current].offset + SummerShift();
  if (local <= 0) return 0;
  return local > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(local);
}

// Takes off what time_local_day_seconds adds, so the two undo each other under the same settings
// unless a result was held at a limit.
uint32_t time_utc_from_local(uint32_t local_seconds) {
  const int64_t utc = static_cast<int64_t>(local_seconds) - kZones[g_current].offset - SummerShift();
  if (utc < 0) return 0;
  return utc > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(utc);
}

// Months count from 0, so 3 is April. The fixed UTC instant is shifted by the zone and summer time
// in force at the call, and the result changes with them.
uint32_t time_reference_local(uint32_t* seconds) {
  struct tm t = {};
  t.tm_year = 2005 - 1900;
  t.tm_mon = 3;
  t.tm_mday = 19;
  t.tm_hour = 22;
  t.tm_min = 31;
  const uint32_t local = time_local_day_seconds(time_to_seconds(&t));
  if (seconds != nullptr) *seconds = local;
  return local;
}

void time_announce(uint32_t seconds) { msg_put_info(TIME_MSG_ANNOUNCE, MSG_PRIORITY_INFO, 0, seconds, 0); }
