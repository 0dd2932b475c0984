#pragma once
// Test frames in the presenting form (bytes blue, green, red, alpha; rows top first) and the
// read-back of what the window's framebuffer holds.
#include <GLES2/gl2.h>

#include <cstdint>
#include <vector>

namespace vemtic::test {

inline uint32_t Bgra(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 0xFF) {
  return static_cast<uint32_t>(b) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(r) << 16) |
         (static_cast<uint32_t>(a) << 24);
}

// Four quadrants (red, green / blue, white) with a per-pixel gradient in the low bits, so that
// a shifted, flipped or swapped image never matches.
inline std::vector<uint32_t> QuadrantFrame(int width, int height, uint8_t alpha = 0xFF) {
  std::vector<uint32_t> f(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool right = x >= width / 2, bottom = y >= height / 2;
      const uint8_t gx = static_cast<uint8_t>(x % 32), gy = static_cast<uint8_t>(y % 32);
      uint32_t c;
      if (!right && !bottom) c = Bgra(200 + gx, gy, gx, alpha);
      else if (right && !bottom) c = Bgra(gy, 200 + gx, gx, alpha);
      else if (!right && bottom) c = Bgra(gx, gy, 200 + gy, alpha);
      else c = Bgra(220 + gx, 220 + gy, 220, alpha);
      f[static_cast<size_t>(y) * width + x] = c;
    }
  }
  return f;
}

// The window's framebuffer as frame pixels (rows top first, alpha forced to 0xFF).
inline std::vector<uint32_t> ReadBack(int width, int height) {
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  std::vector<uint32_t> out(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &rgba[(static_cast<size_t>(height - 1 - y) * width + x) * 4];
      out[static_cast<size_t>(y) * width + x] = Bgra(p[0], p[1], p[2]);
    }
  }
  return out;
}

inline std::vector<uint32_t> Opaque(std::vector<uint32_t> frame) {
  for (auto& p : frame) p |= 0xFF000000u;
  return frame;
}

}  // namespace vemtic::test
