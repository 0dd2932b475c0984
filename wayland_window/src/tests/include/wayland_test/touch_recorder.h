#pragma once
// Records the touches that reach a touch_function_type callback (a plain function pointer,
// so the record is process-wide), from any thread.
#include <cstdint>
#include <vector>

#include "wayland_window/wayland_window.h"

namespace vemtic::test {

struct TouchEvent {
  uint32_t x;
  uint32_t y;
  int kind;
  int64_t at_ns;  // steady clock
  bool operator==(const TouchEvent& o) const { return x == o.x && y == o.y && kind == o.kind; }
};

struct TouchRecorder {
  static void Callback(uint32_t x, uint32_t y, wl_touch_enum kind);
  static std::vector<TouchEvent> Events();
  static void Clear();
  // Waits until at least n events were recorded.
  static bool WaitForCount(size_t n, int timeout_ms);
};

}  // namespace vemtic::test
