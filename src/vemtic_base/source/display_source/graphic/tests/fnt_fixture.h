#pragma once
// Writes small Windows 2.x raster fonts (.fnt) for the tests: a version 2 header, the character
// table with a closing entry, and the glyph bits as column strips of 8 pixels.
#include <cstdint>
#include <string>
#include <vector>

struct FntGlyph {
  uint8_t width;
  std::vector<std::string> rows;  // '#' set, anything else clear; height rows of width characters
};

class FntBuilder {
 public:
  FntBuilder(uint16_t pixel_height, uint16_t max_width, uint8_t first) : height_(pixel_height), max_width_(max_width),
                                                                         first_(first) {}
  FntBuilder& Add(const FntGlyph& g) {
    glyphs_.push_back(g);
    return *this;
  }
  std::vector<uint8_t> Bytes() const {
    const size_t count = glyphs_.size();
    const uint8_t last = static_cast<uint8_t>(first_ + count - 1);
    std::vector<uint8_t> out(118 + 4 * (count + 1), 0);
    std::vector<uint8_t> bits;
    std::vector<uint16_t> offsets;
    const size_t bits_start = out.size();
    for (const FntGlyph& g : glyphs_) {
      offsets.push_back(static_cast<uint16_t>(bits_start + bits.size()));
      for (int strip = 0; strip < (g.width + 7) / 8; ++strip) {
        for (uint16_t r = 0; r < height_; ++r) {
          uint8_t b = 0;
          for (int bit = 0; bit < 8; ++bit) {
            const size_t col = strip * 8 + bit;
            if (r < g.rows.size() && col < g.rows[r].size() && g.rows[r][col] == '#') b |= 0x80 >> bit;
          }
          bits.push_back(b);
        }
      }
    }
    const uint32_t file_size = static_cast<uint32_t>(bits_start + bits.size());
    Put16(out, 0, 0x200);
    Put32(out, 2, file_size);
    Put16(out, 66, 0);               // raster
    Put16(out, 68, height_);         // nominal point size
    Put16(out, 70, 72);
    Put16(out, 72, 72);
    Put16(out, 74, height_ > 2 ? height_ - 2 : height_);  // ascent
    Put16(out, 83, 400);
    Put16(out, 88, height_);
    Put16(out, 91, max_width_);
    Put16(out, 93, max_width_);
    out[95] = first_;
    out[96] = last;
    out[97] = 0;
    out[98] = 0;
    Put16(out, 99, static_cast<uint16_t>((max_width_ + 7) / 8));
    Put32(out, 113, static_cast<uint32_t>(bits_start));
    for (size_t i = 0; i < count; ++i) {
      Put16(out, 118 + 4 * i, glyphs_[i].width);
      Put16(out, 118 + 4 * i + 2, offsets[i]);
    }
    Put16(out, 118 + 4 * count, 0);
    Put16(out, 118 + 4 * count + 2, static_cast<uint16_t>(file_size - 1));
    out.insert(out.end(), bits.begin(), bits.end());
    return out;
  }

  static void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  static void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
  }

 private:
  uint16_t height_, max_width_;
  uint8_t first_;
  std::vector<FntGlyph> glyphs_;
};

// A three-character font 'A'..'C' of 5 rows: a 3-pixel 'A', a 10-pixel 'B' over two strips and
// a 1-pixel 'C'.
inline FntBuilder SampleFont() {
  FntBuilder b(5, 10, 'A');
  b.Add({3, {".#.", "#.#", "###", "#.#", "#.#"}});
  b.Add({10, {"##########", "#........#", "#.######.#", "#........#", "##########"}});
  b.Add({1, {"#", ".", "#", ".", "#"}});
  return b;
}
