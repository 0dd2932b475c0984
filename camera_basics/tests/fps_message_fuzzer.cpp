// Fuzz target: random text as the sink's "last-message" through the parser and the statistics
// update; the same bytes as the lane values through the lane arithmetic and the overlay drawing
// on a small frame, and as a stored rectangle through the render geometry (no crash, no undefined
// cast). The numbers are read at fixed places, padded by zeros, so that every input reaches all
// three: from the bytes after the first NUL when the input holds one (the text is then the part
// before it, so that a valid message and valid lane values can stand in one input), otherwise
// from the start of the text itself.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <cairo.h>

#include "camera_basics/udp_pipeline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const auto* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const std::string text(reinterpret_cast<const char*>(data), nul ? static_cast<std::size_t>(nul - data) : size);
  const uint8_t* fields = nul ? nul + 1 : data;
  const std::size_t fields_size = nul ? size - static_cast<std::size_t>(nul + 1 - data) : size;
  int32_t rendered = 0;
  float current = 0, average = 0;
  if (parseFpsMessage(text.c_str(), rendered, current, average)) {
    FpsStatistics s;
    updateFpsStatistics(s, rendered, current, average);
    updateFpsStatistics(s, rendered + (rendered < INT32_MAX), current * 2, average);
    if (s.min_time > s.max_time) __builtin_trap();
  }
  // Fixed places in the input, zero past its end.
  uint8_t raw[64] = {};
  std::memcpy(raw, fields, fields_size < sizeof raw ? fields_size : sizeof raw);
  LaneOverlay lane;
  std::memcpy(&lane.x0, raw, sizeof(int32_t) * 6);
  std::memcpy(&lane.angle, raw + 24, sizeof(float));
  uint16_t w, h;
  std::memcpy(&w, raw + 28, 2);
  std::memcpy(&h, raw + 30, 2);
  LaneGeometry g;
  const bool lane_drawn = computeLane(lane, w, h, g);
  // The overlay callback on a frame of its own: the state's size is the one the caps gave. Sizes
  // far beyond any screen's cost cairo's stroker time per input and reach no code of ours that
  // screen sizes do not: they are computed above, not drawn.
  static cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 48);
  if (w <= 4096 && h <= 4096) {
    OverlayState state;
    state.width = w;
    state.height = h;
    state.lane_enable = (raw[32] & 1) != 0;
    state.lane = lane;
    for (int k = 0; k < 3; ++k) state.lane.col0[k] = raw[33 + k] / 255.0f;
    state.valid = (raw[32] & 2) == 0;
    cairo_t* cr = cairo_create(frame);
    drawOverlays(cr, state);
    cairo_destroy(cr);
  }
  (void)lane_drawn;
  // A rectangle in screen coordinates (16-bit values: the padding adds up to 7 to a size).
  int16_t rect[5];
  std::memcpy(rect, raw + 36, sizeof rect);
  const RenderGeometry r = renderGeometry(rect[0], rect[1], rect[2], rect[3], (raw[56] & 1) != 0, rect[4]);
  (void)r;
  (void)textSizeFactor(static_cast<int>(raw[57]));
  return 0;
}
