#pragma once
// A Graphic on a page with guard bytes around it, so that a write outside the page shows up
// even where the sanitizer cannot see it, and small helpers to read the page.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "graphic/graphic.h"
#include "graphic/lcd.h"

// The Bresenham walk as the library defines it: both end points, the major axis every pixel,
// the minor axis when the error is positive.
inline std::vector<std::pair<int64_t, int64_t>> Walk(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  const int64_t dx = std::llabs(x1 - x0), dy = std::llabs(y1 - y0);
  const int64_t sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
  const bool steep = dy > dx;
  const int64_t dmaj = steep ? dy : dx, dmin = steep ? dx : dy;
  std::vector<std::pair<int64_t, int64_t>> out;
  int64_t x = x0, y = y0, e = 2 * dmin - dmaj;
  for (int64_t k = 0; k <= dmaj; ++k) {
    out.push_back({x, y});
    if (e > 0) {
      if (steep) {
        x += sx;
      } else {
        y += sy;
      }
      e += 2 * (dmin - dmaj);
    } else {
      e += 2 * dmin;
    }
    if (steep) {
      y += sy;
    } else {
      x += sx;
    }
  }
  return out;
}

class Canvas {
 public:
  static constexpr size_t kGuard = 4096;
  static constexpr uint8_t kGuardByte = 0xA5;

  Canvas(uint32_t width, uint32_t height, uint32_t palette256, uint8_t fill = 0)
      : width_(width), height_(height), storage_(width * size_t{height} + 2 * kGuard, kGuardByte) {
    graph_set_palette256(palette256);
    std::fill(page(), page() + size_t{width} * height, fill);
    g = std::make_unique<Graphic>(width, height, page(), nullptr);
  }

  uint8_t* page() { return storage_.data() + kGuard; }
  uint8_t& at(int64_t x, int64_t y) { return page()[y * width_ + x]; }
  bool GuardsIntact() const {
    for (size_t i = 0; i < kGuard; ++i) {
      if (storage_[i] != kGuardByte || storage_[storage_.size() - 1 - i] != kGuardByte) return false;
    }
    return true;
  }
  void Fill(uint8_t v) { std::fill(page(), page() + size_t{width_} * height_, v); }
  // Pixels that differ from the background value.
  std::set<std::pair<int, int>> Set(uint8_t background = 0) {
    std::set<std::pair<int, int>> out;
    for (uint32_t y = 0; y < height_; ++y) {
      for (uint32_t x = 0; x < width_; ++x) {
        if (at(x, y) != background) out.insert({static_cast<int>(x), static_cast<int>(y)});
      }
    }
    return out;
  }
  size_t Count(uint8_t background = 0) { return Set(background).size(); }

  std::unique_ptr<Graphic> g;

 private:
  uint32_t width_, height_;
  std::vector<uint8_t> storage_;
};
