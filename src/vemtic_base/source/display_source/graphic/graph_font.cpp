// Bitmap fonts: the font list, the built-in font, the .fnt reader, derived fonts and text output.
#include "graphic/graph_font.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graph_math.h"
#include "graphic/graph_host.h"
#include "graphic/graphic.h"

namespace {

// A row of a built-in glyph is one byte, so a glyph takes kBuiltinHeight bytes in the bitmap
// table; FillBuiltinCells steps through the table on that basis.
constexpr uint32_t kBuiltinWidth = 8;
constexpr uint32_t kBuiltinHeight = 20;
// Names are stored and compared up to this many characters, so two names that differ only further
// on count as the same font.
constexpr uint32_t kNameLength = 255;
// Glyph offsets in a .fnt file are 16-bit, so no byte beyond this bound is ever used.
constexpr size_t kFntReadLimit = 65536 + 32 * kGraphFntMaxExtent;

// Head of the singly linked list that owns the registered fonts. New records join at the tail, and
// lookups and the free functions walk it from here.
graph_font_t* g_head = nullptr;
graph_font_config_t g_config{};
std::string g_font_directory = "font";

// Reads a little-endian value byte by byte, so p needs no alignment: the bytes 34 12 (hex) give
// 0x1234.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool SameFont(const graph_font_t* f, const char* name, uint32_t size) {
  return f->size == size && std::strncmp(f->name, name, kNameLength) == 0;
}

graph_font_t* Find(const char* name, uint32_t size) {
  for (graph_font_t* f = g_head; f != nullptr; f = f->next) {
    if (SameFont(f, name, size)) return f;
  }
  return nullptr;
}

// The zeroed record has a null glyph_data, so graph_font_destroy can be called on it even when
// AllocateCells has failed.
graph_font_t* NewRecord(const char* name) {
  auto* f = static_cast<graph_font_t*>(std::calloc(1, sizeof(graph_font_t)));
  if (f == nullptr) return nullptr;
  std::strncpy(f->name, name, kNameLength);
  return f;
}

// Walks by the address of each link, so an empty list needs no special case. The record must not
// be in the list yet: it would lose its successors and end up linked to itself.
void Append(graph_font_t* font) {
  font->next = nullptr;
  graph_font_t** at = &g_head;
  while (*at != nullptr) at = &(*at)->next;
  *at = font;
}

// Allocates the zeroed glyph block and points every character at its own cell.
bool AllocateCells(graph_font_t* f) {
  // Every cell has the same size, whatever the glyph's own width: with 16 x 40 cells of 640 bytes,
  // character 65 starts at byte 41600.
  const size_t bytes = size_t{256} * f->cell_bytes;
  // At least one byte is requested, so that a null result means only that memory ran out, even for
  // empty cells.
  f->glyph_data = static_cast<uint8_t*>(std::calloc(bytes == 0 ? 1 : bytes, 1));
  if (f->glyph_data == nullptr) return false;
  for (uint32_t c = 0; c < 256; ++c) f->glyphs[c] = f->glyph_data + size_t{c} * f->cell_bytes;
  return true;
}

// Sizes above 2 are stored at factor 1 and enlarged when drawn.
uint32_t LoadFactor(graph_font_t* f, uint32_t size) {
  // Returns the factor at which the cells are filled: sizes 1 and 2 give 1 and 2, size 5 gives 1
  // and sets scaled_when_drawn.
  f->scaled_when_drawn = size > 2 ? 1 : 0;
  f->size = static_cast<uint16_t>(size);
  return size > 2 ? 1 : size;
}

// Turns stored metrics into drawn ones; glyph data and cell_bytes stay as they are. An 8 x 20 font
// of size 3 becomes 24 x 60 while its cells keep 160 bytes. It must run once per build, after the
// cells are filled, since a second run would multiply again.
void ApplyDrawScale(graph_font_t* f) {
  if (!f->scaled_when_drawn) return;
  f->width *= f->size;
  f->height *= f->size;
  for (uint32_t& w : f->widths) w *= f->size;
}

// The name becomes part of a path in graph_font_open, so separators and ".." are refused to keep
// it inside the font folder.
bool ValidFontId(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  if (std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr) return false;
  if (std::strstr(name, "..") != nullptr) return false;
  // A longer name would be cut in the record, and the stored name would no longer be the one that
  // was opened.
  return std::strlen(name) <= kNameLength;
}

}  // namespace

// Frees the record and its cells but does not unlink it: callers take it out of the list first or
// have never appended it.
void graph_font_destroy(graph_font_t* font) {
  if (font == nullptr) return;
  std::free(font->glyph_data);
  std::free(font);
}

graph_font_t* graph_fonts_head() { return g_head; }

void graph_font_set_directory(const std::string& directory) { g_font_directory = directory; }
std::string graph_font_directory() { return g_font_directory; }

// Until this has run, graph_font_config_get hands out a structure of zeros.
void graph_font_config_set(uint8_t spare) {
  g_config.width = kBuiltinWidth;
  g_config.height = kBuiltinHeight;
  g_config.bytes_per_row = 1;
  g_config.spare = spare;
  g_config.glyphs = graph_builtin_glyphs;
  g_config.cursors = graph_cursor_shapes;
}

errorcode_t graph_font_config_get(graph_font_config_t* out) {
  if (out != nullptr) *out = g_config;
  return 0;
}

// The source is ordered by byte columns: all rows of pixels 0 to 7, then all rows of pixels 8 to
// 15, and so on. The output is row by row, one byte per pixel, 0 or 255, with width * factor bytes
// per row. For width 12 and 20 rows, source byte 20 holds pixels 8 to 11 of row 0, and its low
// four bits are skipped.
void graph_expand_bitmap(uint8_t* dest, const uint8_t* source, uint32_t width, uint32_t rows, uint32_t factor) {
  if (factor < 1 || dest == nullptr || source == nullptr || width == 0) return;
  const size_t stride = size_t{width} * factor;
  for (uint32_t k = 0; k <= (width - 1) / 8; ++k) {
    for (uint32_t r = 0; r < rows; ++r) {
      const uint8_t byte = *source++;
      for (uint32_t bit = 0; bit < 8 && 8 * k + bit < width; ++bit) {
        const uint8_t v = (byte & (0x80 >> bit)) ? 255 : 0;
        for (uint32_t dy = 0; dy < factor; ++dy) {
          // Each source pixel becomes a block of factor x factor equal bytes, written one output
          // row at a time.
          uint8_t* row = dest + (size_t{r} * factor + dy) * stride + size_t{8 * k + bit} * factor;
          std::memset(row, v, factor);
        }
      }
    }
  }
}

namespace {

// Expands the 8 x 20 bitmaps of characters first..last into the font's cells; the others stay clear.
void FillBuiltinCells(graph_font_t* f, const uint8_t* bitmaps, uint32_t factor) {
  for (uint32_t c = 0; c < 256; ++c) {
    if (bitmaps != nullptr && c >= f->first && c <= f->last) {
      // The table begins with character f->first, not with character 0: when first is 32,
      // character 65 is read at byte 33 * 20 = 660.
      graph_expand_bitmap(f->glyphs[c], bitmaps + size_t{c - f->first} * kBuiltinHeight, kBuiltinWidth,
                          kBuiltinHeight, factor);
    }
  }
}

}  // namespace

errorcode_t graph_font_reload(const char* name, uint32_t size, const uint8_t* bitmaps, uint32_t first,
                              uint32_t last, graph_font_t** out) {
  if (name == nullptr || out == nullptr) return kFontOpen;
  graph_font_t* f = Find(name, size);
  // A font not yet in the list is created instead, so callers need not know whether it exists.
  if (f == nullptr) return graph_font_load(name, size, bitmaps, first, last, out);
  // Same name and size: the cell geometry is the one the font was made with, so the glyphs are
  // rewritten in place and every holder of the record draws the new characters.
  std::memset(f->glyph_data, 0, size_t{256} * f->cell_bytes);
  f->first = static_cast<uint16_t>(std::min<uint32_t>(first, 255));
  f->last = static_cast<uint16_t>(std::min<uint32_t>(last, 255));
  // The factor is worked out here because LoadFactor and ApplyDrawScale belong to building a
  // record: width and height already hold the drawn size and must not be multiplied again.
  FillBuiltinCells(f, bitmaps, size > 2 ? 1 : size);
  *out = f;
  return 0;
}

errorcode_t graph_font_load(const char* name, uint32_t size, const uint8_t* bitmaps, uint32_t first, uint32_t last,
                            graph_font_t** out) {
  if (name == nullptr || out == nullptr) return kFontOpen;
  // An existing font is returned unchanged and the bitmaps are ignored; graph_font_reload is the
  // call that replaces characters.
  if (graph_font_t* f = Find(name, size)) {
    *out = f;
    return 0;
  }
  graph_font_t* f = NewRecord(name);
  if (f == nullptr) return kFontNoMemory;
  const uint32_t factor = LoadFactor(f, size);
  f->width = kBuiltinWidth * factor;
  f->height = kBuiltinHeight * factor;
  // Characters are bytes, so both ends of the range are held within the 256 glyph entries.
  f->first = static_cast<uint16_t>(std::min<uint32_t>(first, 255));
  f->last = static_cast<uint16_t>(std::min<uint32_t>(last, 255));
  // Computed before ApplyDrawScale, so it is the stored size: 640 bytes for size 2, but 160 for
  // size 5, which is drawn 40 x 100.
  f->cell_bytes = f->width * f->height;
  if (!AllocateCells(f)) {
    graph_font_destroy(f);
    return kFontNoMemory;
  }
  for (uint32_t c = 0; c < 256; ++c) f->widths[c] = f->width;
  FillBuiltinCells(f, bitmaps, factor);
  ApplyDrawScale(f);
  // The record is listed only when complete, so a failed load leaves the list as it was.
  Append(f);
  *out = f;
  return 0;
}

// Builds a font from .fnt bytes without registering it: on success the caller owns the record and
// must append or destroy it. On failure *out stays null and a partly built record has been freed.
errorcode_t graph_font_parse_fnt(const uint8_t* data, size_t size, const char* name, uint32_t font_size,
                                 graph_font_t** out) {
  *out = nullptr;
  if (data == nullptr || size < kGraphFntHeaderBytes) return kFontHeader;
  const uint32_t pixel_height = U16(data + 88);
  const uint32_t max_width = U16(data + 93);
  const uint32_t first = data[95], last = data[96];
  // These limits bound the cell size, and refusing last < first keeps the character range from
  // being empty.
  if (pixel_height == 0 || pixel_height > kGraphFntMaxExtent || max_width == 0 || max_width > kGraphFntMaxExtent ||
      last < first) {
    return kFontHeader;
  }
  graph_font_t* f = NewRecord(name);
  if (f == nullptr) return kFontNoMemory;
  const uint32_t factor = LoadFactor(f, font_size);
  f->width = max_width * factor;
  f->height = pixel_height * factor;
  f->first = static_cast<uint16_t>(first);
  f->last = static_cast<uint16_t>(last);
  f->cell_bytes = f->width * f->height;
  if (!AllocateCells(f)) {
    graph_font_destroy(f);
    return kFontNoMemory;
  }
  for (uint32_t c = 0; c < 256; ++c) {
    // A character that the file lacks keeps a blank cell but gets the full width, so text still
    // advances over it.
    if (c < first || c > last) {
      f->widths[c] = f->width;
      continue;
    }
    // The table has four bytes per character, width first and then the glyph's offset in the file.
    // With first 32, the entry of character 65 lies 4 * 33 = 132 bytes after the header.
    const size_t entry = kGraphFntHeaderBytes + size_t{4} * (c - first);
    if (entry + 4 > size) {
      graph_font_destroy(f);
      return kFontTable;
    }
    const uint32_t w = data[entry];  // only the low byte of the width counts
    const size_t offset = U16(data + entry + 2);
    const size_t bytes = size_t{(w + 7) / 8} * pixel_height;
    // A wider glyph would overrun its cell, and an offset too near the end would read beyond the
    // data. A glyph 12 wide and 16 high needs 2 * 16 = 32 bytes from its offset.
    if (w > max_width || offset + bytes > size) {
      graph_font_destroy(f);
      return kFontTable;
    }
    f->widths[c] = w * factor;
    // Rows are packed at the glyph's own width, not at the cell width; graph_font_select reads
    // them back with that same stride.
    graph_expand_bitmap(f->glyphs[c], data + offset, w, pixel_height, factor);
  }
  ApplyDrawScale(f);
  *out = f;
  return 0;
}

errorcode_t graph_font_open(const char* name, uint32_t size, graph_font_t** out) {
  if (name == nullptr || out == nullptr) return kFontOpen;
  if (graph_font_t* f = Find(name, size)) {
    *out = f;
    return 0;
  }
  // The built-in name is settled before any path is formed, so no file is opened for it.
  if (std::strncmp(name, kGraphBuiltinFontName, kNameLength) == 0) {
    return graph_font_load(name, size, graph_builtin_glyphs, 0, 255, out);
  }
  // Font ids come from projects and from the master: only plain names inside the font folder.
  if (!ValidFontId(name)) return kFontOpen;
  const std::string path = g_font_directory + "/" + name + ".fnt";
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return kFontOpen;
  std::vector<uint8_t> bytes(kFntReadLimit);
  // Anything beyond the limit is left unread, and got tells the parser how much of the buffer is
  // real data.
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  graph_font_t* f = nullptr;
  const errorcode_t rc = graph_font_parse_fnt(bytes.data(), got, name, size, &f);
  if (rc != 0) return rc;
  Append(f);
  *out = f;
  return 0;
}

// Derives a font in which character i shows base glyph map[i], with the styles from flags applied.
// A font that already has this name and size is rebuilt in its own record, so pointers to it stay
// valid.
errorcode_t graph_font_select(const char* base_name, uint32_t base_size, const char* name, uint32_t size,
                              uint32_t flags, const int32_t map[256], graph_font_t** out) {
  if (base_name == nullptr || name == nullptr || map == nullptr || out == nullptr) return kFontNoBase;
  graph_font_t* base = Find(base_name, base_size);
  if (base == nullptr) {
    const errorcode_t rc = graph_font_open(base_name, base_size, &base);
    if (rc != 0) return rc;
  }
  // base_size is a divisor below, so zero has to be refused here.
  if (base == nullptr || base_size == 0) return kFontNoBase;
  // The base glyphs as stored (a base enlarged when drawn keeps factor-1 masks).
  const uint32_t base_scale = base->scaled_when_drawn ? base->size : 1;
  // Undoes ApplyDrawScale: an 8 x 20 base of size 3 reports 24 x 60, and dividing by 3 gives the
  // dimensions of its masks again.
  const uint32_t base_w = base->width / base_scale, base_h = base->height / base_scale;
  const uint8_t scaled = size >= 3 ? 1 : 0;
  // Only sizes below 3 are enlarged in the stored cells: base size 1 and size 2 give k = 2. Larger
  // ones copy the base glyphs as they are and leave enlarging to the drawing.
  const uint32_t k = scaled ? 1 : size / base_size;
  const uint32_t width = base_w * k, height = base_h * k;

  graph_font_t* f = Find(name, size);
  const bool created = f == nullptr;
  uint32_t old_width = 0;
  if (created) {
    f = NewRecord(name);
    if (f == nullptr) return kFontNoMemory;
  } else {
    // The stored width has to be taken before the fields it depends on are overwritten below.
    old_width = f->width / (f->scaled_when_drawn ? f->size : 1);
  }
  f->scaled_when_drawn = scaled;
  f->size = static_cast<uint16_t>(size);
  f->first = base->first;
  f->last = base->last;
  // Width is compared as well as area, because 8 x 20 and 16 x 10 cells both take 160 bytes.
  if (created || f->cell_bytes != width * height || old_width != width) {
    std::free(f->glyph_data);
    f->glyph_data = nullptr;
    f->cell_bytes = width * height;
    if (!AllocateCells(f)) {
      if (created) {
        graph_font_destroy(f);
      } else {
        // The record stays in the list for its holders; the zero makes the next call see a changed
        // geometry and allocate again.
        f->cell_bytes = 0;
      }
      return kFontNoMemory;
    }
  }
  f->width = width;
  f->height = height;
  const bool inverse = (flags & kFontInverse) != 0;
  // In an inverse font the ink is 0 and the ground 255, so lines are drawn with 0.
  const uint8_t line = inverse ? 0 : 255;
  for (uint32_t i = 0; i < 256; ++i) {
    const int32_t c = map[i];
    // An entry outside 0 to 255 leaves the cell untouched, which means blank in a freshly
    // allocated block.
    if (c < 0 || c > 255) {
      f->widths[i] = width;
      continue;
    }
    const uint32_t bw = base->widths[c] / base_scale;
    const uint32_t gw = std::min(bw * k, width);
    f->widths[i] = gw;
    uint8_t* dst = f->glyphs[i];
    const uint8_t* src = base->glyphs[c];
    // The whole cell is cleared because a narrower glyph, packed at gw, does not cover all bytes
    // of an earlier one.
    std::memset(dst, 0, f->cell_bytes);
    for (uint32_t r = 0; r < height; ++r) {
      for (uint32_t x = 0; x < gw; ++x) {
        // Nearest-pixel enlargement: with k = 2, output row 5, column 3 comes from base row 2,
        // column 1.
        uint8_t v = src[size_t{r / k} * bw + x / k];
        dst[size_t{r} * gw + x] = inverse ? static_cast<uint8_t>(v ^ 0xFF) : v;
      }
    }
    if (flags & kFontBold) {
      for (uint32_t r = 0; r < height; ++r) {
        uint8_t* row = dst + size_t{r} * gw;
        // Ink spreads one pixel to the left. Going left to right, row[x + 1] is still unmodified
        // when read, so strokes grow by exactly one pixel. Inverse ink is 0, hence AND in place of
        // OR.
        for (uint32_t x = 0; x + 1 < gw; ++x) row[x] = inverse ? (row[x] & row[x + 1]) : (row[x] | row[x + 1]);
      }
    }
    auto fill_row = [&](int64_t r) {
      // Very low fonts give rows outside the glyph: height 1 puts the strike line at row -1.
      if (r >= 0 && r < height) std::memset(dst + size_t(r) * gw, line, gw);
    };
    if (flags & kFontOverline) fill_row(0);
    if (flags & kFontUnderline) fill_row(int64_t{height} - 1);
    if (flags & kFontStrike) fill_row(int64_t{height} / 2 - 1);
  }
  ApplyDrawScale(f);
  if (created) Append(f);
  *out = f;
  return 0;
}

// Removes every size of the named font; a null name removes nothing. If *current was among them,
// it moves to the first remaining font, or to null when none is left.
errorcode_t graph_font_free(const char* name, graph_font_t** current) {
  graph_font_t** at = &g_head;
  bool current_freed = false;
  while (*at != nullptr) {
    graph_font_t* f = *at;
    if (name != nullptr && std::strncmp(f->name, name, kNameLength) == 0) {
      *at = f->next;
      // Checked before the record is destroyed, while the address still belongs to it.
      if (current != nullptr && *current == f) current_freed = true;
      graph_font_destroy(f);
    } else {
      at = &f->next;
    }
  }
  // Done after the loop, when the head can no longer be a record that is about to be freed.
  if (current_freed) *current = g_head;
  return 0;
}

// Font pointers obtained earlier, including the one a Graphic holds, are invalid after this.
void graph_fonts_reset() {
  while (g_head != nullptr) {
    graph_font_t* next = g_head->next;
    graph_font_destroy(g_head);
    g_head = next;
  }
}

graph_font_t** graph_fonts_free() {
  graph_fonts_reset();
  return &g_head;
}

// ---------------------------------------------------------------------------------------------
// Text

void Graphic::attach_builtin_font() {
  graph_font_t* f = nullptr;
  // The list owns the record and this object only borrows it; on failure font_ keeps its former
  // value.
  if (graph_font_load(kGraphBuiltinFontName, 1, graph_builtin_glyphs, 0, 255, &f) == 0) font_ = f;
}

// Draws characters until one would cross the right or bottom edge and returns the sum of the
// widths drawn, also for vertical text.
int32_t Graphic::show(const char* text, int32_t x, int32_t y) {
  if (font_ == nullptr) {
    graph_put_message(kFontNone, 0xA000, 0, 0, 0);
    return 0;
  }
  if (text == nullptr) return 0;
  const graph_font_t& f = *font_;
  int64_t v = 0;
  // y names the middle row for alignment 1 and the last row for 3; with other values it is the top
  // row.
  if (text_valign_ == 1) v = f.height / 2;
  if (text_valign_ == 3) v = int64_t{f.height} - 1;
  int64_t top = int64_t{y} - v;
  int64_t left = x;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  // Horizontal alignment needs the full text width first. Centred text 40 wide at x = 100 starts
  // at 80, and a start left of the page is moved to 0.
  if (text_direction_ == 0 && text_halign_ != 0) {
    int64_t total = 0;
    for (const uint8_t* p = bytes; *p != 0; ++p) total += f.widths[*p];
    if (text_halign_ == 1) left = std::max<int64_t>(left - total / 2, 0);
    if (text_halign_ == 2) left = std::max<int64_t>(left - total, 0);
  }
  int64_t drawn = 0;
  for (const uint8_t* p = bytes; *p != 0; ++p) {
    const uint32_t w = f.widths[*p];
    // The first character that does not fit ends the text, even if a narrower one after it would.
    if (top + f.height > height_ || left + w > width_) break;
    const int32_t px = graph_math::ClampToInt32(left), py = graph_math::ClampToInt32(top);
    if (f.scaled_when_drawn) {
      // w and f.height are drawn sizes, while the mask holds only 1 / f.size of them in each
      // direction.
      drawmaskscaled(w, f.height, f.glyphs[*p], px, py, f.size);
    } else {
      drawmask(w, f.height, f.glyphs[*p], px, py);
    }
    drawn += w;
    if (text_direction_ == 0) {
      left += w;
    } else {
      top += f.height;
    }
  }
  return graph_math::ClampToInt32(drawn);
}
