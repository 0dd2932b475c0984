/*
 * Builds a counting semaphore from a mutex and a condition variable and wraps it in plain C-style
 * calls. Whoever creates a semaphore owns it until semDelete frees it.
 */
#include "stand_in/ps_base_stand_in.h"

#include <chrono>

#include "display_std_lib/logging.h"

int VxWorksSemaphoreBinary::give() {
  std::lock_guard<std::mutex> hold(lock_);
  ++count_;
  wake_.notify_one();
  return 0;
}

int VxWorksSemaphoreBinary::take(int timeout_ms) {
  std::unique_lock<std::mutex> hold(lock_);
  // The count is tested under the lock on every pass, so a woken thread that finds it already
  // taken waits again. A timeout of 0 polls, a negative one waits without limit.
  for (;;) {
    if (count_ > 0) {
      --count_;
      return 0;
    }
    if (timeout_ms == 0) return -1;
    if (timeout_ms < 0) {
      wake_.wait(hold);
    } else if (wake_.wait_for(hold, std::chrono::milliseconds(timeout_ms)) == std::cv_status::timeout) {
      return -1;
    }
  }
}

semaphore* semBCreate(int, int initial_state) { return new VxWorksSemaphoreBinary(initial_state == 1 ? 1 : 0); }
int semTake(semaphore* sem, int timeout_ms) { return sem->take(timeout_ms); }
int semGive(semaphore* sem) { return sem->give(); }
int semDelete(semaphore* sem) {
  if (!sem) return 0x3D0065;
  delete sem;
  return 0;
}

int msg_put_info(errorcode_t code, uint16_t priority, uint8_t, uint32_t info1, uint32_t info2) {
  VLOGF_ERROR("message 0x%.8x priority 0x%.4x info %u %u", code, priority, info1, info2);
  return 0;
}
