/*
 * Exercises the task timing records, the lateness check and the queue of reset ids under a clock
 * that moves only when a test sets it, so every interval and deadline is exact. A test usually
 * calls Init, reports passes at chosen times with PassAt, and then reads the getters or runs
 * taskinfo_check at the time the clock was left at. A second descriptor on the same queue reads
 * back what the resets posted. Since records and system state are global, the fixture resets the
 * state, and taskinfo_init clears the records.
 */
#include "syscheck/taskinfo.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <vector>

#include "display_osal/display_osal.h"
#include "display_std_lib/clock.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "syscheck/errorcode.h"
#include "syscheck/sysstate.h"
#include "vemtic_test/temp_root.h"

namespace {

class TaskInfo : public testing::Test {
 protected:
  // Members are built in the order of their declaration, so clock_ exists before use_clock_
  // receives it and is destroyed after it.
  TaskInfo() : clock_(0), use_clock_(clock_) {
    sysstate_reset();
    sysstate_set_notify_hook(nullptr);
  }
  ~TaskInfo() override {
    if (reader_) msgQUnlink(TASKINFO_WD_QUEUE);
    sysstate_reset();
  }
  // taskinfo_init comes first and so creates the queue with its own sizes; msgQCreate then opens
  // the same queue for reading. A test that needs another queue size has to create the queue
  // itself before taskinfo_init.
  void Init() {
    testing::internal::CaptureStdout();
    ASSERT_EQ(taskinfo_init(), 0u);
    init_output_ = testing::internal::GetCapturedStdout();
    reader_ = msgQCreate(TASKINFO_WD_QUEUE, TASKINFO_WD_QUEUE_MSGS, 4, 0);
    ASSERT_NE(reader_, 0);
  }
  // The clock counts nanoseconds and the records milliseconds: At(5000) sets 5000000000 and shows
  // up as a last run of 5000.
  void At(uint64_t ms) { clock_.SetMonotonicNs(static_cast<int64_t>(ms) * 1000000); }
  // Leaves the clock at ms, so a check that follows runs at the time of the last pass.
  void PassAt(uint64_t ms, int id, uint32_t value = 0) {
    At(ms);
    ASSERT_EQ(taskinfo_set_last_run(id, value), 0u);
  }
  // Takes the messages out of the queue until a receive does not return four bytes, so a second
  // call gives only ids posted in between.
  std::vector<std::array<uint8_t, 4>> Posted() {
    std::vector<std::array<uint8_t, 4>> out;
    std::array<uint8_t, 4> m{};
    while (msgQReceive(reader_, m.data(), 4, 0) == 4) out.push_back(m);
    return out;
  }

  vemtic::test::TempRoot root_;
  vemtic::ManualClock clock_;
  vemtic::ScopedClock use_clock_;
  mqd_t reader_ = 0;
  std::string init_output_;
};

TEST_F(TaskInfo, InitOpensTheWatchdogQueue) {
  Init();
  // A normal start prints nothing.
  EXPECT_EQ(init_output_, "");
  for (int id = 0; id < TASKINFO_COUNT; ++id) {
    EXPECT_EQ(taskinfo_get_count(id), 0u);
    EXPECT_EQ(taskinfo_get_max_interval(id), 0u);
    EXPECT_EQ(taskinfo_get_min_interval(id), std::numeric_limits<uint64_t>::max());
  }
}

TEST_F(TaskInfo, FirstAndSecondPass) {
  Init();
  // Written through the constant and read back as 14, which also fixes the number behind
  // TASKINFO_ID_PS.
  PassAt(5000, TASKINFO_ID_PS, 0xABCD);
  EXPECT_EQ(taskinfo_get_count(14), 1u);
  EXPECT_EQ(taskinfo_get_last_run(14), 5000u);
  EXPECT_EQ(taskinfo_get_interval(14), 0u);
  EXPECT_EQ(taskinfo_get_value(14), 0u) << "the first pass stores no value";

  PassAt(5040, TASKINFO_ID_PS, 0xABCD);
  EXPECT_EQ(taskinfo_get_interval(14), 40u);
  EXPECT_EQ(taskinfo_get_min_interval(14), 40u);
  EXPECT_EQ(taskinfo_get_max_interval(14), 40u);
  EXPECT_EQ(taskinfo_get_count_at_max(14), 2u);
  EXPECT_EQ(taskinfo_get_count(14), 2u);
  EXPECT_EQ(taskinfo_get_value(14), 0xABCDu);

  // These passes add intervals of 20 and 100. The 100 is measured on the fourth pass, so
  // count_at_max moves from 2 to 4, while the minimum drops from 40 to 20.
  PassAt(5060, TASKINFO_ID_PS, 1);
  PassAt(5160, TASKINFO_ID_PS, 2);
  EXPECT_EQ(taskinfo_get_min_interval(14), 20u);
  EXPECT_EQ(taskinfo_get_max_interval(14), 100u);
  EXPECT_EQ(taskinfo_get_count_at_max(14), 4u);
  EXPECT_EQ(taskinfo_get_count(14), 4u);
}

TEST_F(TaskInfo, ResetPostsTheIdAndRestartsCounting) {
  Init();
  PassAt(1000, 14);
  PassAt(1030, 14);
  EXPECT_EQ(taskinfo_reset_last_run(14), 0u);
  EXPECT_EQ(taskinfo_get_count(14), 0u);
  auto posted = Posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0], (std::array<uint8_t, 4>{0x0E, 0x00, 0x00, 0x00}));

  PassAt(5000, 14);  // a first pass again: no interval from the old last run
  EXPECT_EQ(taskinfo_get_count(14), 1u);
  // Still the 30 measured between 1000 and 1030: a first pass does not touch the interval. Without
  // the reset it would be 3970.
  EXPECT_EQ(taskinfo_get_interval(14), 30u);
  EXPECT_EQ(taskinfo_get_last_run(14), 5000u);
}

TEST_F(TaskInfo, UnknownIdsArePostedButRefused) {
  Init();
  // The id is posted before the result is decided, so 25 arrives as 19 00 00 00 and -1 as four FF
  // bytes although both calls return the error.
  EXPECT_EQ(taskinfo_reset_last_run(25), SYSCHECK_ERR_TASK_ID);
  EXPECT_EQ(taskinfo_reset_last_run(-1), SYSCHECK_ERR_TASK_ID);
  auto posted = Posted();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0], (std::array<uint8_t, 4>{0x19, 0x00, 0x00, 0x00}));
  EXPECT_EQ(posted[1], (std::array<uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}));

  for (int id : {20, 21, 1000, -1, -100}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(taskinfo_set_last_run(id, 1), SYSCHECK_ERR_TASK_ID);
    EXPECT_EQ(taskinfo_get_last_run(id), 0u);
    EXPECT_EQ(taskinfo_get_interval(id), 0u);
    EXPECT_EQ(taskinfo_get_max_interval(id), 0u);
    EXPECT_EQ(taskinfo_get_count(id), 0u);
    EXPECT_EQ(taskinfo_get_count_at_max(id), 0u);
    EXPECT_EQ(taskinfo_get_name(id), nullptr);
  }
}

TEST_F(TaskInfo, AFullWatchdogQueueFailsTheReset) {
  // Whoever opens the queue first fixes its size: here room for two ids.
  reader_ = msgQCreate(TASKINFO_WD_QUEUE, 2, 4, 0);
  ASSERT_NE(reader_, 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(taskinfo_init(), 0u);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(taskinfo_reset_last_run(14), 0u);
  EXPECT_EQ(taskinfo_reset_last_run(14), 0u);
  // Two ids fill the queue and nobody has read them, so the third send fails at once. The code is
  // the one used for an unknown id, so a caller cannot tell the two cases apart.
  EXPECT_EQ(taskinfo_reset_last_run(14), SYSCHECK_ERR_TASK_ID);
  EXPECT_EQ(taskinfo_get_count(14), 0u);
  EXPECT_EQ(Posted().size(), 2u);
}

TEST_F(TaskInfo, AWatchdogQueueThatCannotBeCreatedFailsEveryReset) {
  vemtic::settings::SetQueuePrefix("no/such/");  // a name the system refuses
  vemtic::log::Capture capture;
  testing::internal::CaptureStdout();
  EXPECT_EQ(taskinfo_init(), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // The fault is a log record that names the queue and the reason.
  EXPECT_TRUE(capture.Contains(vemtic::log::Severity::error, "mqid_stop_wd_ps created: -1"));
  EXPECT_TRUE(capture.Contains(vemtic::log::Severity::error, "cannot make the POSIX queue \"/no/such/msg_wd_ps\""));
  // A usable prefix does not help any more: the failed open is stored in taskinfo_init, and a
  // reset does not try to open the queue again.
  vemtic::settings::SetQueuePrefix(root_.queue_prefix());
  PassAt(1000, 14);
  EXPECT_EQ(taskinfo_reset_last_run(14), SYSCHECK_ERR_TASK_ID);
  EXPECT_EQ(taskinfo_get_count(14), 0u) << "the record is reset all the same";
}

TEST_F(TaskInfo, Names) {
  const char* names[9] = {"message stack", "CAN system",   "system check task", "process task", "system monitor task",
                          "system file task", "syslog task", "graphic task",      "audio task"};
  for (int id = 0; id < 9; ++id) EXPECT_STREQ(taskinfo_get_name(id), names[id]);
  for (int id = 9; id < 20; ++id) EXPECT_EQ(taskinfo_get_name(id), nullptr);
}

TEST_F(TaskInfo, CheckNamesANeverRunTaskOnceTheProgramRunsASecond) {
  Init();
  uint32_t value = 0x1234;
  // Up to 1000 ms nothing is reported as late. At 1500 the bound is 500, which is above record 7's
  // last run of 0. Value changes from 0x1234 to 0, which proves it was written.
  At(900);
  EXPECT_EQ(taskinfo_check(&value), 0u);
  At(1500);
  EXPECT_EQ(taskinfo_check(&value), SYSCHECK_ERR_TASK7_LATE);
  EXPECT_EQ(value, 0u) << "record 7's value";
}

TEST_F(TaskInfo, HoldOffIsClampedToFiveSeconds) {
  Init();
  uint32_t value = 0;
  At(1500);
  // 9000 is cut to 5000, so the hold-off ends at 1500 + 5000 = 6500: the check is silent at 6499
  // and works again at 6500 itself.
  taskinfo_hold_off(9000);
  At(6499);
  EXPECT_EQ(taskinfo_check(&value), 0u);
  At(6500);
  EXPECT_EQ(taskinfo_check(&value), SYSCHECK_ERR_TASK7_LATE);
  // A negative time counts as 0, so the hold-off ends at the current time and the next check is
  // not held back.
  taskinfo_hold_off(-50);
  EXPECT_EQ(taskinfo_check(&value), SYSCHECK_ERR_TASK7_LATE);
}

// One late task at a time, the others kept fresh: the check names it with its code and value.
TEST_F(TaskInfo, CheckCodesPerLateTask) {
  // Rows that expect 0 show the conditions: 10 counts only in mode 2, 13 only in mode 1, 14 only
  // while the state is PS_RUN, and 11 and 19 are not checked at all.
  struct Case {
    int late_id;
    int mode;
    bool ps_run;
    errorcode_t expected;
  } cases[] = {
      {10, 2, false, 0x4300006a}, {10, 0, false, 0},          {13, 1, false, 0x43000072}, {13, 2, false, 0},
      {12, 0, false, 0x43000071}, {15, 0, false, 0x4300006d}, {18, 0, false, 0x4300006d}, {8, 0, false, 0x43000069},
      {14, 0, true, 0x4300006c},  {14, 0, false, 0},          {11, 0, false, 0},          {19, 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "late " << c.late_id << " mode " << c.mode);
    // Each round goes back from 10000 to 7000 on the clock, so the records have to be cleared
    // first, or record 0's old run would be reported as a clock error.
    Init();
    sysstate_reset();
    sysstate_set_mode(c.mode);
    if (c.ps_run) {
      // PS_RUN cannot be entered directly from INIT, so the allowed states are walked one by one.
      for (sysstate_t s : {SYSSTATE_CONNECTING, SYSSTATE_CONNECTED, SYSSTATE_DATA_RECEIVED, SYSSTATE_PS_PREPARE,
                           SYSSTATE_PS_RUN}) {
        ASSERT_EQ(sysstate_set(s), 0u);
      }
    }
    // Two passes are needed because the first stores no value. The last run is then 8000, below
    // the bound of 9000 when the check runs at 10000.
    PassAt(7000, c.late_id, 0);
    PassAt(8000, c.late_id, 0x5000 + c.late_id);
    // 0, 7 and 9 are checked even if they never ran and come before the others, so they would hide
    // the late task. The remaining tasks have a count of 0 and stay silent.
    for (int fresh : {0, 7, 9}) PassAt(10000, fresh);
    uint32_t value = 0;
    EXPECT_EQ(taskinfo_check(&value), c.expected);
    if (c.expected) {
      EXPECT_EQ(value, 0x5000u + c.late_id);
    }
    msgQUnlink(TASKINFO_WD_QUEUE);
  }
}

TEST_F(TaskInfo, CheckOrderAndTheFixedDeadlines) {
  Init();
  uint32_t value = 0;
  // The clock went back behind record 0's last run.
  PassAt(2000, 0, 0);
  // The second pass stores the 77. At 1500 the clock is behind this run at 2100, and that is
  // reported before any deadline is looked at.
  PassAt(2100, 0, 77);
  At(1500);
  EXPECT_EQ(taskinfo_check(&value), SYSCHECK_ERR_CLOCK_BACK);
  EXPECT_EQ(value, 77u);

  // Record 9 is checked whatever its run count; record 7 before it.
  PassAt(10000, 7);
  At(10000);
  EXPECT_EQ(taskinfo_check(&value), SYSCHECK_ERR_TASK9_LATE);
  PassAt(10000, 9);
  // Record 0 older than its interval limit.
  At(10000);
  EXPECT_EQ(taskinfo_check(&value), SYSCHECK_ERR_TASK0_LATE);
  // The bound moves from 9800 to 1000, so the same last run of 2100 is now in time.
  taskinfo_set_interval_limit(9000);
  EXPECT_EQ(taskinfo_check(&value), 0u);
  taskinfo_set_interval_limit(200);
  PassAt(10000, 0);
  // 7 and 9 are refreshed at 10200 so that only record 0 can decide. Its last run of 10000 equals
  // 10200 - 200 and passes; one millisecond later it is below the bound.
  PassAt(10200, 7);
  PassAt(10200, 9);
  EXPECT_EQ(taskinfo_check(&value), 0u) << "exactly at the limit is not late";
  At(10201);
  EXPECT_EQ(taskinfo_check(&value), SYSCHECK_ERR_TASK0_LATE);
  EXPECT_EQ(taskinfo_check(nullptr), SYSCHECK_ERR_TASK0_LATE) << "no value pointer";
}

}  // namespace
