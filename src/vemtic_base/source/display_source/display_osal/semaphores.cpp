#include <chrono>
#include <iostream>

#include "display_osal/display_osal.h"

// Waits are measured on the monotonic clock, so that setting the system clock (the clock
// service does that on request) neither cuts a wait short nor stretches it.
using Deadline = std::chrono::steady_clock::time_point;

static Deadline DeadlineIn(int timeout_ms) {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
}

// The layer's time-out convention over a condition: -1 waits without limit, 0 (and other
// negative values) only looks, n waits at most n ms. True when the condition holds.
template <typename Ready>
static bool WaitReady(std::condition_variable& cond, std::unique_lock<std::mutex>& guard, int timeout_ms,
                      Ready ready) {
  if (timeout_ms == -1) {
    cond.wait(guard, ready);
    return true;
  }
  if (timeout_ms <= 0) return ready();
  return cond.wait_until(guard, DeadlineIn(timeout_ms), ready);
}

int VxWorksSemaphoreMutex::give() {
  std::lock_guard<std::mutex> guard(lock_);
  // Only the owner's gives count; each matches one take.
  if (depth_ > 0 && owner_ == std::this_thread::get_id()) {
    if (--depth_ == 0) {
      owner_ = std::thread::id();
      cond_.notify_one();
    }
  }
  return 0;
}

int VxWorksSemaphoreMutex::take(int timeout_ms) {
  const auto self = std::this_thread::get_id();
  std::unique_lock<std::mutex> guard(lock_);
  if (depth_ > 0 && owner_ == self) {
    ++depth_;
    return 0;
  }
  if (!WaitReady(cond_, guard, timeout_ms, [this] { return depth_ == 0; })) return -1;
  owner_ = self;
  depth_ = 1;
  return 0;
}

int VxWorksSemaphoreBinary::give() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    ++count_;
  }
  cond_.notify_one();
  return 0;
}

int VxWorksSemaphoreBinary::take(int timeout_ms) {
  std::unique_lock<std::mutex> guard(lock_);
  if (!WaitReady(cond_, guard, timeout_ms, [this] { return count_ > 0; })) return -1;
  --count_;
  return 0;
}

SemHolder::SemHolder(semaphore* sem, int timeout_ms, bool release_on_exit, bool take_now)
    : sem_(sem), release_on_exit_(release_on_exit), take_failed_(false) {
  if (take_now) take_failed_ = !sem_ || sem_->take(timeout_ms) != 0;
}

SemHolder::~SemHolder() {
  if (release_on_exit_ && sem_ && !take_failed_) sem_->give();
}

extern "C" {

semaphore* semMCreate(int options) {
  if (options != 0) std::cerr << "semMCreate does not support options beside '0'" << std::endl;
  return new VxWorksSemaphoreMutex();
}

semaphore* semBCreate(int options, int initial_state) {
  if (options != 0) std::cerr << "semBCreate does not support options beside '0'" << std::endl;
  return new VxWorksSemaphoreBinary(initial_state == 1 ? 1 : 0);
}

int semTake(semaphore* sem, int timeout_ms) { return sem ? sem->take(timeout_ms) : -1; }

int semGive(semaphore* sem) { return sem ? sem->give() : -1; }

int semDelete(semaphore* sem) {
  if (!sem) return OSAL_UNKNOWN_OBJECT;
  delete sem;
  return 0;
}

int osal_sem_create(semaphore** out, int options) {
  if (!out) return -1;
  *out = semMCreate(options);
  return 0;
}

int osal_sem_take(semaphore* sem, int timeout_ms) { return semTake(sem, timeout_ms); }

int osal_sem_give(semaphore* sem) { return semGive(sem); }

int osal_sem_delete(semaphore* sem) { return semDelete(sem); }

}  // extern "C"
