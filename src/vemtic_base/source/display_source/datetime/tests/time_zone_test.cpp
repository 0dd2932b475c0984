// Time zone, summer time and the clock setters, with the message store's queue and the
// clock service as real peers.
#include <gtest/gtest.h>

#include <string>

#include "datetime/time_date.h"
#include "datetime/time_sender.h"
#include "message_component/test_message_store.h"
#include "peers.h"
#include "utilities/system_record.h"
#include "vemtic_test/temp_root.h"

namespace {

using datetime_test::ClockService;
using vemtic::test::MessageStore;

// The system record and the current zone row are global and outlive a test, so both are put back
// to offset 0 here. The record is cleared first because time_zone_init picks its row from it.
// root_ and store_ are members and therefore exist before the constructor's body runs.
class TimeZoneTest : public ::testing::Test {
 protected:
  TimeZoneTest() {
    *system_record() = system_record_t{};
    // A reset request stays in force until it is withdrawn, so one left by an earlier test is
    // cleared before the init.
    time_zone_request_reset(0);
    time_zone_init();
    store_.Records();
  }
  ~TimeZoneTest() override { *system_record() = system_record_t{}; }
  vemtic::test::TempRoot root_;
  MessageStore store_;
};

// The steps build on each other: each zone or summer setting stays in force for the lines after
// it.
TEST_F(TimeZoneTest, LocalDaySecondsFollowZoneAndSummerTime) {
  EXPECT_EQ(time_zone_table()[time_zone_current()].offset, 0);
  EXPECT_EQ(time_local_day_seconds(100), 100u);
  EXPECT_EQ(time_set_zone(-3600), 0u);
  // 100 - 3600 is negative and is held at 0; 3601 is the first value that gives more than 0.
  EXPECT_EQ(time_local_day_seconds(100), 0u);
  EXPECT_EQ(time_local_day_seconds(3600), 0u);
  EXPECT_EQ(time_local_day_seconds(3601), 1u);
  // The summer hour cancels the zone's -3600, so local and UTC seconds are equal.
  time_set_summer(1);
  EXPECT_EQ(time_local_day_seconds(100), 100u);
  EXPECT_EQ(time_set_zone(3600), 0u);
  // 100 + 3600 for the zone + 3600 for summer time makes 7300, and the way back takes off the same
  // 7200. 7199 would end at -1 and is held at 0.
  EXPECT_EQ(time_local_day_seconds(100), 7300u);
  EXPECT_EQ(time_utc_from_local(7300), 100u);
  EXPECT_EQ(time_utc_from_local(7199), 0u);
  time_set_summer(0);
  EXPECT_EQ(time_utc_from_local(3600), 0u);
  // The zone is still +3600, so the sum passes the 32-bit range and stops at its top instead of
  // wrapping to a small value.
  EXPECT_EQ(time_local_day_seconds(0xFFFFFFF0u), 0xFFFFFFFFu);
}

// Eleven calls leave six messages: the unknown zone, the current zone and the repeated values put
// none. The zone's message carries its offset, the others the new value or the announced seconds.
TEST_F(TimeZoneTest, SettersPutInformationMessagesOnChangesOnly) {
  EXPECT_EQ(time_set_zone(1234), TIME_ERR_ZONE_UNKNOWN);
  EXPECT_EQ(time_set_zone(0), 0u);  // the current row: nothing happens
  EXPECT_EQ(time_set_zone(7200), 0u);
  EXPECT_EQ(system_record()->timezone_offset, 7200);
  time_set_summer(1);
  time_set_summer(1);
  time_set_summer(5);  // any other value switches it off
  EXPECT_EQ(system_record()->summer_time, 0u);
  // time_zone_init set the remembered clock flag to 0, so this first 1 counts as a change.
  time_set_clock_flag(1);
  time_set_clock_flag(1);
  time_set_clock_flag(0);
  time_announce(42);
  auto messages = store_.Records();
  ASSERT_EQ(messages.size(), 6u);
  // The queue is compared in the order of the calls, so a swapped pair fails even when the count
  // is right.
  const struct {
    uint32_t code, info1;
  } expected[] = {{TIME_MSG_ZONE_SET, 7200}, {TIME_MSG_SUMMER_ON, 1},    {TIME_MSG_SUMMER_OFF, 0},
                  {TIME_MSG_CLOCK_SET, 1},   {TIME_MSG_CLOCK_UNSET, 0}, {TIME_MSG_ANNOUNCE, 42}};
  for (size_t i = 0; i < messages.size(); ++i) {
    EXPECT_EQ(messages[i].code, expected[i].code) << i;
    EXPECT_EQ(MessageStore::Info(messages[i], 0), expected[i].info1) << i;
    EXPECT_EQ(messages[i].flags & 0xF000u, 0x4000u) << "information priority";
  }
}

// Covers the three ways through the init: an offset found in the table, one that is not, and a
// requested reset.
TEST_F(TimeZoneTest, InitTakesTheStoredOffsetAndRepairsTheSummerFlag) {
  system_record()->timezone_offset = 32400;
  system_record()->summer_time = 7;
  time_zone_init();
  EXPECT_EQ(time_zone_table()[time_zone_current()].offset, 32400);
  EXPECT_STREQ(time_zone_table()[time_zone_current()].description, "Japan, Korea");
  EXPECT_EQ(system_record()->summer_time, 0u);
  system_record()->timezone_offset = 999;  // in no row: the current row stays
  time_zone_init();
  EXPECT_EQ(time_zone_table()[time_zone_current()].offset, 32400);
  time_zone_request_reset(1);
  system_record()->summer_time = 1;
  time_zone_init();
  // The init does not clear the request itself; left at 1, it would wipe the record again at the
  // next init.
  time_zone_request_reset(0);
  EXPECT_EQ(system_record()->timezone_offset, 0);
  EXPECT_EQ(system_record()->summer_time, 0u);
  EXPECT_EQ(time_zone_table()[time_zone_current()].offset, 0);
}

// In the zone of offset 0 local time equals UTC; one zone further east adds 3600. The out pointer
// may be null, as the value is returned too.
TEST_F(TimeZoneTest, ReferenceInstantInLocalTime) {
  uint32_t stored = 0;
  EXPECT_EQ(time_reference_local(&stored), 1113949860u);  // 2005-04-19 22:31:00
  EXPECT_EQ(stored, 1113949860u);
  EXPECT_EQ(time_set_zone(3600), 0u);
  EXPECT_EQ(time_reference_local(nullptr), 1113949860u + 3600);
}

// Adds a connected clock service to the zone fixture. The sender is installed last, once its
// connection stands, and is taken out before the members are destroyed.
class ClockSetterTest : public TimeZoneTest {
 protected:
  ClockSetterTest() {
    // EXPECT and not ASSERT: a fatal assertion returns from its function, which a constructor does
    // not allow.
    EXPECT_TRUE(service_.WaitConnected(sender_));
    time_sender_install(&sender_);
  }
  ~ClockSetterTest() override { time_sender_install(nullptr); }
  ClockService service_;  // before the sender, so that the port points at it
  TimeSender sender_;
};

// One operator text with the setter it goes to, the result code and the timestamp that must
// arrive.
struct SetCase {
  bool date;
  const char* text;
  errorcode_t rc;
  const char* sent;  // nullptr: nothing may arrive
};

// Sent timestamps are built anew from the checked numbers, so "2024-02-29" and "2024.2.29" both
// leave as "2024-2-29T". An empty text or a bare line end is told apart from one that does not
// scan.
TEST_F(ClockSetterTest, TableOfOperatorTexts) {
  const SetCase cases[] = {
      {true, "2024.2.29", 0, "2024-2-29T"},
      {true, "2024-02-29", 0, "2024-2-29T"},
      {true, "2023-2-29", TIME_ERR_DAY, nullptr},
      {true, "2099-1-1", TIME_ERR_YEAR_HIGH, nullptr},
      {true, "2098-12-31", 0, "2098-12-31T"},
      {true, "1989-12-31", TIME_ERR_YEAR_LOW, nullptr},
      {true, "1990-1-1", 0, "1990-1-1T"},
      {true, "2020-13-1", TIME_ERR_MONTH, nullptr},
      {true, "", TIME_ERR_EMPTY, nullptr},
      {true, "\r\n", TIME_ERR_EMPTY, nullptr},
      {true, "tomorrow", TIME_ERR_SCAN, nullptr},
      {true, "2020-1", TIME_ERR_SCAN, nullptr},
      {false, "23:59:59", 0, "T23:59:59"},
      {false, "7.5.3", 0, "T7:5:3"},
      {false, "24:00:00", TIME_ERR_HOUR, nullptr},
      {false, "12:60:00", TIME_ERR_MINUTE, nullptr},
      {false, "12:00:60", TIME_ERR_SECOND, nullptr},
      {false, "\n", TIME_ERR_EMPTY, nullptr},
      {false, "12:00", TIME_ERR_SCAN, nullptr},
  };
  for (const auto& c : cases) {
    errorcode_t rc = c.date ? time_set_date(c.text) : time_set_time(c.text);
    EXPECT_EQ(rc, c.rc) << c.text;
    // The store is read once for each row, refused ones included, so that a row sees only its own
    // messages.
    auto messages = store_.Records();
    if (c.sent != nullptr) {
      auto received = service_.Receive();
      ASSERT_TRUE(received) << c.text;
      EXPECT_EQ(received->first, c.sent);
      EXPECT_EQ(received->second, "legacy_vemtic_app");
      ASSERT_EQ(messages.size(), 1u) << c.text;
      EXPECT_EQ(messages[0].code, c.date ? TIME_MSG_DATE_SET : TIME_MSG_TIME_SET);
    } else {
      EXPECT_TRUE(messages.empty()) << c.text;
    }
  }
  // Nothing arrived for the refused texts.
  EXPECT_FALSE(service_.Receive(50));
}

// Without a sender, valid texts pass their checks and fail at the sending step, which comes before
// the information message; hence the queue stays empty.
TEST_F(TimeZoneTest, SettersReportWhenNothingWasSent) {
  time_sender_install(nullptr);
  EXPECT_EQ(time_set_date("2024-2-29"), TIME_ERR_NOT_SENT);
  EXPECT_EQ(time_set_time("12:00:00"), TIME_ERR_NOT_SENT);
  EXPECT_TRUE(store_.Records().empty());
}

}  // namespace
