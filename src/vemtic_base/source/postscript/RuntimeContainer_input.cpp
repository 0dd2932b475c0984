// Touches, mouse actions and keys on their way to the project: the pointer and key queues of
// the container, the pointer history and the flick (swipe) vector of a release.
#include "vemtic_engine/RuntimeContainer.h"

#include "display_std_lib/logging.h"
#include "vemtic_engine/ps_legacy_services.h"
#include "vemtic_engine/psd.h"

namespace {
constexpr int kQueueLockMs = 100;
constexpr int32_t kDefaultFlickDistance = 40;
constexpr uint32_t kDefaultFlickWindowMs = 150;
}  // namespace

void RuntimeContainer::AppendMouseEvent(const PsMouseEvent& event) {
  // The master can drive touches faster than a stalled project reads them: keep the newest.
  if (mouse_queue_.size() >= PS_INPUT_QUEUE_LIMIT) {
    mouse_queue_.pop_front();
    if (!mouse_overflow_logged_) {
      mouse_overflow_logged_ = true;
      VLOGF_WARN("pointer queue full (%zu events): oldest events dropped", PS_INPUT_QUEUE_LIMIT);
    }
  }
  mouse_queue_.push_back(event);
}

errorcode_t RuntimeContainer::PushMouseEvent(int code, int x, int y) {
  if (code == static_cast<int>(PS_MOUSE_MOVE)) {
    pointer_x_.store(x);
    pointer_y_.store(y);
    RecordPointerSample(x, y);
    return 0;
  }
  WithActiveBackend([](PS* active) {
    if (active) ps_legacy_services().invalidate_if_clipping(active);
  });
  if (semTake(mouse_lock_, kQueueLockMs) == 0) {
    pointer_x_.store(x);
    pointer_y_.store(y);
    if (code == static_cast<int>(PS_MOUSE_UP) && flick_enabled_.load()) {
      int32_t dx = 0, dy = 0;
      FlickVector(x, y, &dx, &dy);
      AppendMouseEvent({PS_MOUSE_MOVE, dx, dy});
      pointer_history_.clear();
    }
    AppendMouseEvent({static_cast<uint32_t>(code), x, y});
    semGive(mouse_lock_);
  } else {
    // The caller is still told 0 (a touch has no answer path), so the log is the only trace
    // of the lost press or release.
    VLOGF_WARN("pointer event %d at (%d, %d) dropped: pointer queue locked for %d ms", code, x, y, kQueueLockMs);
  }
  if (interpreter_) interpreter_->Wakeup();
  return 0;
}

// Samples share the mouse-queue lock with releases, so that moves and releases may come from
// different threads.
void RuntimeContainer::RecordPointerSample(int32_t x, int32_t y) {
  if (semTake(mouse_lock_, kQueueLockMs) != 0) return;
  const uint64_t now = tickGet();
  pointer_history_.push_back({x, y, now});
  const uint64_t keep = 2ull * flick_window_ms_.load();
  if (now - pointer_history_.front().time_ms > keep) pointer_history_.pop_front();
  semGive(mouse_lock_);
}

void RuntimeContainer::FlickVector(int32_t x, int32_t y, int32_t* dx, int32_t* dy) const {
  *dx = *dy = 0;
  const uint64_t now = tickGet();
  const uint64_t window = flick_window_ms_.load();
  for (auto it = pointer_history_.rbegin(); it != pointer_history_.rend(); ++it) {
    if (now - it->time_ms > window) break;
    *dx = x - it->x;
    *dy = y - it->y;
  }
}

errorcode_t RuntimeContainer::PushKey(uint8_t key) {
  if (semTake(key_lock_, kQueueLockMs) != 0) {
    // As with a touch, the caller is told 0, so the log is the only trace of the lost key.
    VLOGF_WARN("key %u dropped: key queue locked for %d ms", static_cast<unsigned>(key), kQueueLockMs);
    return 0;
  }
  if (key_queue_.size() >= PS_INPUT_QUEUE_LIMIT) {
    key_queue_.pop_front();
    if (!key_overflow_logged_) {
      key_overflow_logged_ = true;
      VLOGF_WARN("key queue full (%zu keys): oldest keys dropped", PS_INPUT_QUEUE_LIMIT);
    }
  }
  key_queue_.push_back(key);
  semGive(key_lock_);
  return 0;
}

errorcode_t RuntimeContainer::GetMouseEvent(uint32_t code, bool_t* valid, int* x, int* y) {
  *valid = 0;
  if (semTake(mouse_lock_, kQueueLockMs) != 0) return 0;
  if (!mouse_queue_.empty() && mouse_queue_.front().code == code) {
    *valid = 1;
    *x = mouse_queue_.front().x;
    *y = mouse_queue_.front().y;
    mouse_queue_.pop_front();
  }
  semGive(mouse_lock_);
  return 0;
}

errorcode_t RuntimeContainer::GetMouseDown(bool_t* valid, int* x, int* y) {
  return GetMouseEvent(PS_MOUSE_DOWN, valid, x, y);
}
errorcode_t RuntimeContainer::GetMouseUp(bool_t* valid, int* x, int* y) {
  return GetMouseEvent(PS_MOUSE_UP, valid, x, y);
}
errorcode_t RuntimeContainer::GetMouseMove(bool_t* valid, int* x, int* y) {
  return GetMouseEvent(PS_MOUSE_MOVE, valid, x, y);
}

errorcode_t RuntimeContainer::GetKey(bool_t* valid, uint8_t* key) {
  *valid = 0;
  if (semTake(key_lock_, kQueueLockMs) != 0) return 0;
  if (!key_queue_.empty()) {
    *key = key_queue_.front();
    key_queue_.pop_front();
    *valid = 1;
  }
  semGive(key_lock_);
  return 0;
}

void RuntimeContainer::SetFlickDetection(uint32_t window_ms, int32_t distance) {
  flick_window_ms_.store(window_ms);
  flick_distance_.store(distance);
  flick_enabled_.store(1);
}

void RuntimeContainer::ClearMouseQueue() {
  if (semTake(mouse_lock_, kQueueLockMs) == 0) {
    mouse_queue_.clear();
    pointer_history_.clear();
    semGive(mouse_lock_);
  }
  flick_distance_.store(kDefaultFlickDistance);
  flick_window_ms_.store(kDefaultFlickWindowMs);
  flick_enabled_.store(0);
}

size_t RuntimeContainer::MouseQueueSize() {
  SemHolder hold(mouse_lock_);
  return mouse_queue_.size();
}

size_t RuntimeContainer::KeyQueueSize() {
  SemHolder hold(key_lock_);
  return key_queue_.size();
}
