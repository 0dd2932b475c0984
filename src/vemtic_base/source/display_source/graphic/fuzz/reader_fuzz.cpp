#include "reader_fuzz.h"

#include <cstdlib>
#include <vector>

#include "graphic/graph_font.h"
#include "graphic/graph_image.h"

namespace {

// Decodes with the first bytes forced to the format's mark, so every input reaches the reader.
int Decode(const uint8_t* data, size_t size, const uint8_t* mark, size_t mark_size) {
  std::vector<uint8_t> bytes(data, data + size);
  for (size_t i = 0; i < mark_size && i < bytes.size(); ++i) bytes[i] = mark[i];
  uint8_t* pixels = nullptr;
  import_graphic image(bytes.data(), bytes.size(), &pixels, 0);
  if (pixels != nullptr) {
    // Touch every pixel handed out: the sanitizer checks the buffer is as large as announced.
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < size_t{image.GetWidth()} * image.GetHeight(); ++i) sum = sum + pixels[i];
  }
  return 0;
}

}  // namespace

int FuzzBmpReader(const uint8_t* data, size_t size) {
  static const uint8_t kMark[2] = {'B', 'M'};
  return Decode(data, size, kMark, 2);
}

int FuzzPcxReader(const uint8_t* data, size_t size) {
  static const uint8_t kMark[1] = {10};
  return Decode(data, size, kMark, 1);
}

int FuzzFntReader(const uint8_t* data, size_t size) {
  // Enlarged at load (factor 2) a font of the largest cells takes 66 MB: fonts of cells up to
  // 64 x 64 exercise that enlargement as well, at a fraction of the cost per input.
  const bool small_cells = size >= kGraphFntHeaderBytes &&
                           uint32_t{data[88]} + (uint32_t{data[89]} << 8) <= 64 &&
                           uint32_t{data[93]} + (uint32_t{data[94]} << 8) <= 64;
  for (uint32_t factor : {1u, 2u, 3u}) {
    if (factor == 2 && !small_cells) continue;
    graph_font_t* font = nullptr;
    if (graph_font_parse_fnt(data, size, "fuzz", factor, &font) == 0) {
      volatile uint32_t sum = 0;
      for (uint32_t c = 0; c < 256; ++c) sum = sum + font->widths[c] + font->glyphs[c][font->cell_bytes ? font->cell_bytes - 1 : 0];
      graph_font_destroy(font);
    }
  }
  return 0;
}
