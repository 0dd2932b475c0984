// Free-space records handed over oldest first, with the message store's queue as peer;
// event timers sending to a real task of the operating-system layer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "display_osal/display_osal.h"
#include "message_component/msg_put.h"
#include "utilities/file_util.h"
#include "utilities/system_record.h"
#include "vemtic_test/temp_root.h"

namespace {

using vemtic::test::WriteFile;

constexpr errorcode_t kFreedMessage = 0x4b0000f0;

class FileSpaceTest : public ::testing::Test {
 protected:
  FileSpaceTest() {
    msg_put_close();
    store_ = msgQCreate(MSG_PUT_QUEUE, 16, MSG_RECORD_SIZE, 0);
    msg_put_init(MSG_OWN_TYPE, MSG_OWN_ID);
    logs_ = root_.path() + "/logs";
    mkdir(logs_.c_str(), 0755);
    // Three day folders (newest first on disk) and one loose file.
    MakeDay("d3", 3000, 200);
    MakeDay("d1", 1000, 600);
    MakeDay("d2", 2000, 300);
    WriteFile(logs_ + "/loose.txt", std::string(50, 'x'));
    EXPECT_EQ(file_set_times((logs_ + "/loose.txt").c_str(), 4000, 4000), 0u);
  }
  ~FileSpaceTest() override {
    msg_put_close();
    mq_close(store_);
    msgQUnlink(MSG_PUT_QUEUE);
  }
  void MakeDay(const std::string& name, uint32_t mtime, size_t bytes) {
    std::string dir = logs_ + "/" + name;
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/inner").c_str(), 0755);
    WriteFile(dir + "/a.log", std::string(bytes / 2, 'a'));
    WriteFile(dir + "/inner/b.log", std::string(bytes - bytes / 2, 'b'));
    EXPECT_EQ(file_set_times(dir.c_str(), mtime, mtime), 0u);
  }
  // The first values of the messages queued so far.
  std::vector<uint32_t> Freed() {
    std::vector<uint32_t> times;
    std::vector<uint8_t> bytes(MSG_RECORD_SIZE);
    for (;;) {
      int n = msgQReceive(store_, bytes.data(), MSG_RECORD_SIZE, 0);
      if (n <= 0) break;
      msg_record_t r;
      if (!msg_record_decode(bytes.data(), static_cast<uint32_t>(n), &r)) continue;
      EXPECT_EQ(r.code, kFreedMessage);
      uint16_t pos = 0;
      uint32_t value = 0;
      msg_data_get_u32(r.data, &pos, &value);
      times.push_back(value);
    }
    return times;
  }
  vemtic::test::TempRoot root_;
  std::string logs_;
  mqd_t store_ = 0;
};

TEST_F(FileSpaceTest, HandsOverTheOldestEntriesUntilFewerThanTwoAreLeft) {
  int64_t freed = -1;
  // 1150 bytes in all, and no size at all may stay: d1, d2 and d3 go, the loose file is
  // the one record left.
  EXPECT_EQ(file_make_space(root_.path().c_str(), 0, 0, "logs", 0x4b000099, kFreedMessage, 0x4000, nullptr, &freed),
            0x4b000099u);
  EXPECT_EQ(Freed(), (std::vector<uint32_t>{1000, 2000, 3000}));
  EXPECT_EQ(freed, 1100);
  // The entries are left in place.
  struct stat st;
  EXPECT_EQ(stat((logs_ + "/d1/inner/b.log").c_str(), &st), 0);
}

TEST_F(FileSpaceTest, StopsAsSoonAsTheLimitsHold) {
  int64_t freed = -1;
  // At most 1 kB may stay: handing over d1 (600 bytes) leaves 550.
  EXPECT_EQ(file_make_space((root_.path() + "/").c_str(), 0, 1, "logs", 7, kFreedMessage, 0x4000, nullptr, &freed), 0u);
  EXPECT_EQ(Freed(), (std::vector<uint32_t>{1000}));
  EXPECT_EQ(freed, 600);
  // Already within 2 kB: nothing to hand over.
  EXPECT_EQ(file_make_space(root_.path().c_str(), 0, 2, "logs", 7, kFreedMessage, 0x4000, nullptr, &freed), 0u);
  EXPECT_TRUE(Freed().empty());
  EXPECT_EQ(freed, 0);
}

TEST_F(FileSpaceTest, MoreFreeSpaceThanTheDiskHasIsNeverReached) {
  int64_t freed = -1;
  EXPECT_EQ(file_make_space(root_.path().c_str(), 0xFFFFFFFFu, 100, "logs", 7, kFreedMessage, 0x4000, nullptr, &freed),
            7u);
  EXPECT_EQ(Freed().size(), 3u);
}

TEST_F(FileSpaceTest, UnreadableFolderIsReported) {
  int64_t freed = -1;
  EXPECT_EQ(file_make_space(root_.path().c_str(), 0, 0, "none", 7, kFreedMessage, 0x4000, nullptr, &freed),
            FILE_ERR_SET_TIMES);
  EXPECT_EQ(freed, 0);
}

class TimerTest : public ::testing::Test {
 protected:
  TimerTest() {
    timer_reset();
    tid_ = osal_task_register("timer_test");
    eventClear();
    system_record()->current_time_ms = 1000;
  }
  ~TimerTest() override {
    timer_reset();
    osal_task_unregister();
    system_record()->current_time_ms = 0;
  }
  uint32_t Received() {
    uint32_t bits = 0;
    eventReceive(0xFFFFFFFFu, EVENTS_WAIT_ANY, 0, &bits);
    return bits;
  }
  int tid_ = -1;
};

TEST_F(TimerTest, FixedTimersAdvanceByTheirPeriodAndSendTheirEvents) {
  ASSERT_GE(tid_, 0);
  *timer_fixed(0) = event_timer_t{100, 1000, tid_, 0x1, 0};
  *timer_fixed(2) = event_timer_t{50, 2000, tid_, 0x4, 0};
  timer_poll();
  EXPECT_EQ(Received(), 0x1u);
  EXPECT_EQ(timer_fixed(0)->next_expiry, 1100u);
  timer_poll();
  EXPECT_EQ(Received(), 0u);  // not due again before 1100
  system_record()->current_time_ms = 2000;
  timer_poll();
  EXPECT_EQ(Received(), 0x5u);
  EXPECT_EQ(timer_fixed(0)->next_expiry, 1200u);  // fires once per poll
  EXPECT_EQ(timer_fixed(2)->next_expiry, 2050u);
}

TEST_F(TimerTest, SlotsFireOnceOrPeriodically) {
  int once = timer_reserve_slot();
  ASSERT_EQ(once, 0);
  EXPECT_EQ(timer_reserve_slot(), 0);  // an idle slot already in use is taken again
  *timer_slot(once) = event_timer_t{10, 1000, tid_, 0x10, 0};
  int periodic = timer_reserve_slot();
  ASSERT_EQ(periodic, 1);
  *timer_slot(periodic) = event_timer_t{10, 1000, tid_, 0x20, 1};
  EXPECT_EQ(timer_slots_in_use(), 2u);
  timer_poll();
  EXPECT_EQ(Received(), 0x30u);
  EXPECT_EQ(timer_slot(once)->next_expiry, TIMER_IDLE);
  EXPECT_EQ(timer_slot(periodic)->next_expiry, 1010u);
  system_record()->current_time_ms = 1010;
  timer_poll();
  EXPECT_EQ(Received(), 0x20u);
  EXPECT_EQ(timer_reserve_slot(), 0);
  timer_slot(0)->next_expiry = 5000;
  for (int i = 2; i < TIMER_SLOT_COUNT; ++i) {
    int s = timer_reserve_slot();
    ASSERT_EQ(s, i);
    timer_slot(s)->next_expiry = 5000;
  }
  EXPECT_EQ(timer_reserve_slot(), -1);
  timer_close();
}

}  // namespace
