// Fuzz target: random text as the sink's "last-message" through the parser and the statistics
// update, and as the lane values through the lane arithmetic (no crash, no undefined cast).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "camera_basics/udp_pipeline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  int32_t rendered = 0;
  float current = 0, average = 0;
  if (parseFpsMessage(text.c_str(), rendered, current, average)) {
    FpsStatistics s;
    updateFpsStatistics(s, rendered, current, average);
    updateFpsStatistics(s, rendered + (rendered < INT32_MAX), current * 2, average);
    if (s.min_time > s.max_time) __builtin_trap();
  }
  if (size >= sizeof(int32_t) * 6 + sizeof(float) + 2 * sizeof(uint16_t)) {
    LaneOverlay lane;
    std::memcpy(&lane.x0, data, sizeof(int32_t) * 6);
    std::memcpy(&lane.angle, data + 24, sizeof(float));
    uint16_t w, h;
    std::memcpy(&w, data + 28, 2);
    std::memcpy(&h, data + 30, 2);
    LaneGeometry g;
    (void)computeLane(lane, w, h, g);
  }
  return 0;
}
