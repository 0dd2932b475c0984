/*
 * Tasks report each pass through taskinfo_set_last_run, which keeps the time, the intervals
 * between passes and a value in that task's record. taskinfo_check compares those times with the
 * clock and returns the code of the first late task it finds, so the order of its tests is the
 * priority of the codes. taskinfo_reset_last_run restarts a record's counting and posts the id to
 * a POSIX message queue. taskinfo_init has to run before the resets, because it opens that queue;
 * it also clears the records, the hold-off and the interval limit.
 */
#include "syscheck/taskinfo.h"

#include <fcntl.h>
#include <mqueue.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <limits>

#include "display_osal/display_osal.h"
#include "display_osal/queue_fault.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "syscheck/errorcode.h"
#include "syscheck/sysstate.h"

namespace {

constexpr uint64_t kLateMs = 1000;
constexpr int kMaxHoldOffMs = 5000;

// Each task writes only its own record; the check and the getters read without a lock, so
// a reader may see fields of two different passes (relaxed atomics keep each field whole).
struct RunRecord {
  std::atomic<uint64_t> last_run{0};
  std::atomic<uint64_t> interval{0};
  // Starts at the largest value so that the first measured interval is smaller and replaces it.
  std::atomic<uint64_t> min_interval{std::numeric_limits<uint64_t>::max()};
  std::atomic<uint64_t> max_interval{0};
  std::atomic<uint32_t> count{0};
  std::atomic<uint32_t> count_at_max{0};
  std::atomic<uint32_t> value{0};
};

RunRecord records[TASKINFO_COUNT];
std::atomic<uint64_t> hold_off_until{0};
std::atomic<int> interval_limit_ms{200};
std::atomic<mqd_t> watchdog_queue{static_cast<mqd_t>(-1)};

const char* const kNames[9] = {"message stack",       "CAN system",       "system check task",
                               "process task",        "system monitor task", "system file task",
                               "syslog task",         "graphic task",     "audio task"};

bool ValidId(int id) { return id >= 0 && id < TASKINFO_COUNT; }

// now must not be below kLateMs, or the unsigned difference wraps and a fresh task looks late;
// taskinfo_check returns early to ensure this. At now = 10000 a last run of 9000 is still in time,
// 8999 is late.
bool Late(const RunRecord& r, uint64_t now) { return now - kLateMs > r.last_run.load(std::memory_order_relaxed); }

// A count of 0 means the task has not run since init or its last reset, so its old last_run is
// ignored.
bool LateAndWatched(const RunRecord& r, uint64_t now) {
  return Late(r, now) && r.count.load(std::memory_order_relaxed) > 0;
}

errorcode_t Report(errorcode_t code, int id, uint32_t* value) {
  if (value) *value = records[id].value.load(std::memory_order_relaxed);
  return code;
}

}  // namespace

extern "C" {

errorcode_t taskinfo_init(void) {
  for (auto& r : records) {
    r.last_run = 0;
    r.interval = 0;
    r.min_interval = std::numeric_limits<uint64_t>::max();
    r.max_interval = 0;
    r.count = 0;
    r.count_at_max = 0;
    r.value = 0;
  }
  hold_off_until = 0;
  interval_limit_ms = 200;

  // These sizes count only if this call creates the queue; an existing one keeps its own.
  // O_NONBLOCK makes a send to a full queue fail instead of stalling the caller.
  mq_attr attr{};
  attr.mq_maxmsg = TASKINFO_WD_QUEUE_MSGS;
  attr.mq_msgsize = 4;
  const std::string name = vemtic::settings::QueueName(TASKINFO_WD_QUEUE);
  mqd_t q = mq_open(name.c_str(), O_WRONLY | O_NONBLOCK | O_CREAT, 0660, &attr);
  // Saved at once, since mq_close below may overwrite errno before the log text is built.
  const int error = errno;
  mqd_t old = watchdog_queue.exchange(q);
  if (old != static_cast<mqd_t>(-1)) mq_close(old);
  // Only a failure is worth a line, and it goes to the log with its reason.
  if (q == static_cast<mqd_t>(-1)) {
    VLOGF_ERROR("mqid_stop_wd_ps created: -1: %s",
                osal::QueueFaultText(name, attr.mq_maxmsg, attr.mq_msgsize, error).c_str());
  }
  // The timing records work without the queue, so a failed open still returns 0; the later resets
  // return the error.
  return 0;
}

errorcode_t taskinfo_set_last_run(int id, uint32_t value) {
  const uint64_t now = tickGet();
  if (!ValidId(id)) return SYSCHECK_ERR_TASK_ID;
  RunRecord& r = records[id];
  const uint32_t count = r.count.load(std::memory_order_relaxed);
  // With no earlier pass there is nothing to measure from: only the time and the count are stored,
  // while value is dropped and interval keeps its old content. This also keeps the pause before a
  // restart out of max_interval.
  if (count == 0) {
    r.last_run.store(now, std::memory_order_relaxed);
    r.count.store(1, std::memory_order_relaxed);
    return 0;
  }
  r.value.store(value, std::memory_order_relaxed);
  const uint64_t interval = now - r.last_run.load(std::memory_order_relaxed);
  r.interval.store(interval, std::memory_order_relaxed);
  if (interval < r.min_interval.load(std::memory_order_relaxed)) r.min_interval.store(interval, std::memory_order_relaxed);
  if (interval > r.max_interval.load(std::memory_order_relaxed)) {
    r.max_interval.store(interval, std::memory_order_relaxed);
    r.count_at_max.store(count + 1, std::memory_order_relaxed);
  }
  r.last_run.store(now, std::memory_order_relaxed);
  r.count.store(count + 1, std::memory_order_relaxed);
  return 0;
}

// Clears only the count, then posts the id as four bytes, lowest first (14 becomes 0E 00 00 00).
// An unknown id is posted too, yet returns the error. If the send fails, the count has already
// been cleared.
errorcode_t taskinfo_reset_last_run(int id) {
  if (ValidId(id)) records[id].count.store(0, std::memory_order_relaxed);
  const uint32_t bits = static_cast<uint32_t>(id);
  const unsigned char message[4] = {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
                                    static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
  const mqd_t q = watchdog_queue.load();
  const bool sent = q != static_cast<mqd_t>(-1) &&
                    mq_send(q, reinterpret_cast<const char*>(message), sizeof message, 0) == 0;
  return sent && ValidId(id) ? 0 : SYSCHECK_ERR_TASK_ID;
}

uint64_t taskinfo_get_last_run(int id) { return ValidId(id) ? records[id].last_run.load() : 0; }
uint64_t taskinfo_get_interval(int id) { return ValidId(id) ? records[id].interval.load() : 0; }
uint64_t taskinfo_get_min_interval(int id) { return ValidId(id) ? records[id].min_interval.load() : 0; }
uint64_t taskinfo_get_max_interval(int id) { return ValidId(id) ? records[id].max_interval.load() : 0; }
uint32_t taskinfo_get_count(int id) { return ValidId(id) ? records[id].count.load() : 0; }
uint32_t taskinfo_get_count_at_max(int id) { return ValidId(id) ? records[id].count_at_max.load() : 0; }
uint32_t taskinfo_get_value(int id) { return ValidId(id) ? records[id].value.load() : 0; }

const char* taskinfo_get_name(int id) { return id >= 0 && id < 9 ? kNames[id] : nullptr; }

void taskinfo_set_interval_limit(int ms) { interval_limit_ms = ms; }

void taskinfo_hold_off(int ms) {
  if (ms < 0) ms = 0;
  if (ms > kMaxHoldOffMs) ms = kMaxHoldOffMs;
  hold_off_until = tickGet() + static_cast<uint64_t>(ms);
}

errorcode_t taskinfo_check(uint32_t* value) {
  const uint64_t now = tickGet();
  if (now < hold_off_until.load()) return 0;
  // An expired hold-off is dropped, so a clock that later steps back cannot revive it.
  hold_off_until = 0;

  if (now < records[0].last_run.load(std::memory_order_relaxed)) return Report(SYSCHECK_ERR_CLOCK_BACK, 0, value);
  if (now <= kLateMs) return 0;
  // Tasks 7 and 9 are tested without looking at the count: if they never ran, their last_run of 0
  // is late as soon as now passes 1000.
  if (Late(records[7], now)) return Report(SYSCHECK_ERR_TASK7_LATE, 7, value);
  if (Late(records[9], now)) return Report(SYSCHECK_ERR_TASK9_LATE, 9, value);
  // Signed arithmetic lets a limit larger than now give a negative bound, which no last run is
  // below. With now = 10200 and limit 200, a last run of 10000 is accepted and 9999 is late.
  const int64_t limit = interval_limit_ms.load();
  if (static_cast<int64_t>(records[0].last_run.load(std::memory_order_relaxed)) < static_cast<int64_t>(now) - limit)
    return Report(SYSCHECK_ERR_TASK0_LATE, 0, value);
  const int mode = sysstate_get_mode();
  if (mode == 2 && LateAndWatched(records[10], now)) return Report(SYSCHECK_ERR_TASK10_LATE, 10, value);
  if (mode == 1 && LateAndWatched(records[13], now)) return Report(SYSCHECK_ERR_TASK13_LATE, 13, value);
  if (LateAndWatched(records[12], now)) return Report(SYSCHECK_ERR_TASK12_LATE, 12, value);
  // These four share one code, so only the value, taken from the late task's own record, can tell
  // them apart.
  for (int id = 15; id <= 18; ++id)
    if (LateAndWatched(records[id], now)) return Report(SYSCHECK_ERR_TASK15_18_LATE, id, value);
  if (LateAndWatched(records[8], now)) return Report(SYSCHECK_ERR_TASK8_LATE, 8, value);
  if (LateAndWatched(records[TASKINFO_ID_PS], now) && sysstate_get() == SYSSTATE_PS_RUN)
    return Report(SYSCHECK_ERR_PS_TASK_LATE, TASKINFO_ID_PS, value);
  return 0;
}

}  // extern "C"
