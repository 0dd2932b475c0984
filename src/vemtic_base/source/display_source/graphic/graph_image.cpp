// BMP and PCX import into 8-bit pixels, RLE8 BMP and 1-bit PCX export of an 8-bit page.
#include "graphic/graph_image.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphic/lcd.h"

namespace {

constexpr size_t kBmpHeaders = 54;  // file header and a 40-byte info header
constexpr size_t kPcxHeader = 128;
constexpr uint32_t kPcxLineLimit = 99;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  // Widened before shifting, since a top byte of 128 or more shifted as a signed int would reach
  // the sign bit.
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

// Returns false once the stream has failed, which lets the exporters stop at the first failed
// block.
bool Write(std::ostream& out, const uint8_t* bytes, size_t n) {
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(n));
  return static_cast<bool>(out);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Import

import_graphic::import_graphic(const char* path, uint8_t** pixels, uint32_t keep) : keep_(keep) {
  FILE* file = path != nullptr ? std::fopen(path, "rb") : nullptr;
  if (file == nullptr) {
    result_ = kImageOpen;
    hand_out(pixels);
    return;
  }
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    // The limit is tested before the chunk is added, so the buffer never grows beyond
    // kMaxFileBytes.
    if (bytes.size() + got > kMaxFileBytes) {
      bytes.clear();
      result_ = kImageOpen;
      break;
    }
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  std::fclose(file);
  // A file over the limit has already set result_; loading is skipped and that error is kept.
  if (result_ == 0) result_ = load(bytes.data(), bytes.size());
  hand_out(pixels);
}

import_graphic::import_graphic(const uint8_t* data, size_t size, uint8_t** pixels, uint32_t keep) : keep_(keep) {
  result_ = load(data, size);
  hand_out(pixels);
}

import_graphic::~import_graphic() {
  // With a non-zero keep the pixels outlive this object, and whoever received the pointer has to
  // release them with std::free.
  if (!keep_) std::free(pixels_);
}

// Last step of both constructors. A loader may fail after allocating, as load_pcx does on short
// data; the partial picture is freed here, and the caller gets null and a size of 0 x 0.
void import_graphic::hand_out(uint8_t** pixels) {
  if (result_ != 0) {
    std::free(pixels_);
    pixels_ = nullptr;
    width_ = height_ = 0;
  }
  if (pixels != nullptr) *pixels = pixels_;
}

errorcode_t import_graphic::load(const uint8_t* data, size_t size) {
  if (data == nullptr || size < 2) return 0;  // not an image of ours: nothing loaded
  // The format is chosen by the leading bytes, not by a file name: 10 for PCX, the letters BM for
  // BMP.
  if (data[0] == 10) return load_pcx(data, size);
  if (data[0] == 'B' && data[1] == 'M') return load_bmp(data, size);
  return 0;
}

errorcode_t import_graphic::load_bmp(const uint8_t* data, size_t size) {
  if (size < kBmpHeaders) return kBadBmp;
  file_size_ = U32(data + 2);
  data_offset_ = U32(data + 10);
  const auto width = static_cast<int32_t>(U32(data + 18));
  const auto height = static_cast<int32_t>(U32(data + 22));
  bpp_ = U16(data + 28);
  const uint32_t compression = U32(data + 30);
  if (bpp_ != 1 && bpp_ != 4 && bpp_ != 8) return kBadBmp;
  // Only plain bottom-up rows are read: a compressed or top-down file would load as noise.
  if (compression != 0 || width <= 0 || height <= 0) return kBadBmp;
  const uint64_t w = static_cast<uint64_t>(width), h = static_cast<uint64_t>(height);
  // Both factors are positive 32-bit values, so the 64-bit product cannot wrap before it is
  // compared.
  if (w * h > kMaxPixels) return kBadBmp;
  // Rows are padded to a multiple of four bytes: 10 pixels at 4 bits need 5 bytes and take up 8.
  const uint64_t row_bytes = (w * bpp_ + 7) / 8;
  const uint64_t stride = (row_bytes + 3) & ~uint64_t{3};
  // The colour table takes 64 bytes at 4 bits and 1024 at 8. One-bit pictures use no table: their
  // bits become 0 or 255 directly.
  const uint64_t table_bytes = bpp_ == 1 ? 0 : (uint64_t{4} << bpp_);
  // The first test must come first, because it keeps the subtraction in the second from wrapping
  // below zero.
  if (kBmpHeaders + table_bytes > size || stride * h > size - kBmpHeaders - table_bytes) return kBadBmp;
  for (uint32_t i = 0; i < (table_bytes / 4); ++i) {
    const uint8_t* e = data + kBmpHeaders + 4 * i;  // blue, green, red, reserved
    // Each table entry is converted once here, so the pixel loop needs only a lookup.
    color_map_[i] = graph_rgb_to_color(e[2] / 256.0f, e[1] / 256.0f, e[0] / 256.0f);
  }
  pixels_ = static_cast<uint8_t*>(std::malloc(w * h));
  if (pixels_ == nullptr) return kBadBmp;
  width_ = static_cast<uint32_t>(w);
  height_ = static_cast<uint32_t>(h);
  for (uint64_t r = 0; r < h; ++r) {
    // Rows are found by counting back from the end of the data. With a stride of 12, output row 0
    // is the last 12 bytes and row 1 the 12 before them, which turns the bottom-up order around.
    const uint8_t* row = data + size - stride * (r + 1);
    uint8_t* out = pixels_ + r * w;
    for (uint64_t x = 0; x < w; ++x) {
      switch (bpp_) {
        case 8:
          out[x] = color_map_[row[x]];
          break;
        case 4: {
          const uint8_t b = row[x / 2];
          // The high half of the byte is the left pixel: 0x3A gives entry 3 for even x and entry
          // 10 for odd x.
          out[x] = color_map_[(x & 1) ? (b & 15) : (b >> 4)];
          break;
        }
        default:
          out[x] = (row[x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
          break;
      }
    }
  }
  return 0;
}

errorcode_t import_graphic::load_pcx(const uint8_t* data, size_t size) {
  if (size < kPcxHeader) return kBadPcx;
  // Only one bit per pixel in a single plane is read.
  if (data[3] != 1 || data[65] != 1) return kBadPcx;
  const uint32_t xmin = U16(data + 4), ymin = U16(data + 6), xmax = U16(data + 8), ymax = U16(data + 10);
  const uint32_t line_bytes = U16(data + 66);
  if (xmax < xmin || ymax < ymin) return kBadPcx;
  // The limits are inclusive: xmin 0 and xmax 639 make 640 columns.
  const uint64_t w = xmax - xmin + 1, h = ymax - ymin + 1;
  // A line may be longer than the pixels need; the extra bytes are decoded but not shown. A
  // shorter one would make the pixel loop read past the line buffer.
  if (w * h > kMaxPixels || line_bytes < (w + 7) / 8) return kBadPcx;
  pixels_ = static_cast<uint8_t*>(std::malloc(w * h));
  if (pixels_ == nullptr) return kBadPcx;
  width_ = static_cast<uint32_t>(w);
  height_ = static_cast<uint32_t>(h);
  std::vector<uint8_t> line(line_bytes);
  size_t at = kPcxHeader;
  for (uint64_t r = 0; r < h; ++r) {
    uint32_t filled = 0;
    while (filled < line_bytes) {
      if (at >= size) return kBadPcx;  // image data ends inside a line
      uint8_t b = data[at++];
      uint32_t count = 1;
      // Two set top bits mark a run whose length is in the low six bits: C5 FF (hex) stands for
      // five bytes FF. A count of 0 stores nothing but still consumes its two bytes, so the loop
      // always ends.
      if ((b & 0xC0) == 0xC0) {
        count = b & 0x3F;
        if (at >= size) return kBadPcx;
        b = data[at++];
      }
      for (; count > 0 && filled < line_bytes; --count) line[filled++] = b;  // a run ends with its line
    }
    uint8_t* out = pixels_ + r * w;
    for (uint64_t x = 0; x < w; ++x) out[x] = (line[x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Export

uint32_t export_graphic::BmpFileSize(uint32_t width, uint32_t height) {
  const uint32_t stride = (width + 3) & ~3u;
  // Size with uncompressed rows: 54 header bytes, 256 colour entries of 4 bytes, then rows padded
  // to four bytes. A 10 x 20 page gives 1078 + 20 * 12 = 1318.
  return 1078 + height * stride;
}

export_graphic::export_graphic(uint32_t width, uint32_t height, const uint8_t* pixels, std::ostream& out,
                               uint32_t bmp) {
  result_ = bmp ? write_bmp(width, height, pixels, out) : write_pcx(width, height, pixels, out);
}

errorcode_t export_graphic::write_bmp(uint32_t width, uint32_t height, const uint8_t* pixels, std::ostream& out) {
  const uint32_t stride = (width + 3) & ~3u;
  std::vector<uint8_t> head(1078, 0);
  head[0] = 'B';
  head[1] = 'M';
  Put32(head, 2, BmpFileSize(width, height));
  Put32(head, 10, 1078);
  Put32(head, 14, 40);
  Put32(head, 18, width);
  Put32(head, 22, height);
  Put16(head, 26, 1);
  Put16(head, 28, 8);
  // Compression 1 is RLE8, the run coding that the row loop below produces.
  Put32(head, 30, 1);
  Put32(head, 34, height * stride + 1024);
  Put32(head, 38, 1000);
  Put32(head, 42, 1000);
  Put32(head, 46, 256);
  Put32(head, 50, 256);
  for (uint32_t i = 0; i < 256; ++i) {
    // Colour entries are stored blue, green, red, so red goes to the third byte; the fourth stays
    // 0.
    lcd_get_color_rgb(i, &head[54 + 4 * i + 2], &head[54 + 4 * i + 1], &head[54 + 4 * i]);
  }
  // A failed write ends the export but still returns 0; only the state of the stream shows it.
  if (!Write(out, head.data(), head.size())) return 0;
  std::vector<uint8_t> rle;
  for (uint32_t k = 0; k < height && pixels != nullptr; ++k) {
    // BMP rows run from bottom to top, so the last page row is written first.
    const uint8_t* row = pixels + size_t{height - 1 - k} * width;
    rle.clear();
    // Each run is a pair of count and colour, with a count of at most 255: 300 equal pixels become
    // 255 and 45.
    for (uint32_t x = 0; x < width;) {
      uint32_t n = 1;
      while (x + n < width && n < 255 && row[x + n] == row[x]) ++n;
      rle.push_back(static_cast<uint8_t>(n));
      rle.push_back(row[x]);
      x += n;
    }
    rle.push_back(0);
    // The pair 0, 0 ends a row and 0, 1 ends the whole bitmap, so the last row gets the latter.
    rle.push_back(k + 1 < height ? 0 : 1);
    if (!Write(out, rle.data(), rle.size())) return 0;
  }
  // Without rows the loop wrote no end mark, so it is added here.
  if (height == 0 || pixels == nullptr) {
    const uint8_t end[2] = {0, 1};
    Write(out, end, 2);
  }
  out.flush();
  return 0;
}

errorcode_t export_graphic::write_pcx(uint32_t width, uint32_t height, const uint8_t* pixels, std::ostream& out) {
  bytes_per_line_ = (width + 7) / 8;
  // Tested before anything is written, so a refused page leaves the stream untouched. The limit of
  // 99 bytes allows widths up to 792.
  if (bytes_per_line_ > kPcxLineLimit) return kPcxTooWide;
  std::vector<uint8_t> head(kPcxHeader, 0);
  head[0] = 10;
  head[1] = 5;
  head[2] = 1;
  head[3] = 1;
  // The header holds the last column and row, not the size, hence the subtraction and the guard
  // for 0.
  Put16(head, 8, width == 0 ? 0 : width - 1);
  Put16(head, 10, height == 0 ? 0 : height - 1);
  Put16(head, 12, 640);
  Put16(head, 14, 640);
  head[16 + 3] = head[16 + 4] = head[16 + 5] = 255;  // palette entry 1 white
  head[65] = 1;
  Put16(head, 66, bytes_per_line_);
  Put16(head, 68, 1);
  Put16(head, 70, width);
  Put16(head, 72, height);
  if (!Write(out, head.data(), head.size())) return 0;
  std::vector<uint8_t> line(bytes_per_line_), code;
  for (uint32_t y = 0; y < height && pixels != nullptr; ++y) {
    // Clearing the whole line also covers the padding bits after the last pixel, which the
    // inversion below turns white.
    std::fill(line.begin(), line.end(), 0);
    for (uint32_t x = 0; x < width; ++x) {
      if (lcd_color_is_dark(pixels[size_t{y} * width + x])) line[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    // Dark pixels are stored as 0 (black), light ones as 1 (white).
    for (uint8_t& b : line) b = static_cast<uint8_t>(~b);
    code.clear();
    for (uint32_t i = 0; i < bytes_per_line_;) {
      const uint8_t v = line[i];
      uint32_t same = 1;
      while (i + same < bytes_per_line_ && line[i + same] == v) ++same;
      if (same >= 2) {
        // A run is coded one short and its last byte is handled in the next pass: five bytes FF
        // become C4 FF and then C1 FF. Counts stop at 63, the most that six bits hold.
        const uint32_t count = std::min<uint32_t>(same - 1, 63);
        code.push_back(static_cast<uint8_t>(0xC0 + count));
        code.push_back(v);
        i += count;
        continue;
      }
      // A single byte with both top bits set would be read as a run count, so it is written as a
      // run of one.
      if ((v & 0xC0) == 0xC0) code.push_back(0xC1);
      code.push_back(v);
      ++i;
    }
    if (!Write(out, code.data(), code.size())) return 0;
  }
  out.flush();
  return 0;
}
