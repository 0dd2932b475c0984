#pragma once
// 8-bit legacy images in and out: import_graphic reads a BMP (1, 4 or 8 bits per pixel,
// uncompressed) or a monochrome PCX into one byte per pixel (palette indices of the legacy
// palette for 4- and 8-bit BMP, 255 / 0 for set / clear pixels of 1-bit images);
// export_graphic writes an 8-bit page with the current driver colours as an RLE8 BMP or as a
// 1-bit PCX. Images come from projects and the master: every header field, size and offset is
// checked against the file, and a refused file hands out no pixels.
#include <cstddef>
#include <cstdint>
#include <ostream>

#include "graphic/graph_types.h"
#include "syscheck/errorcode.h"

class import_graphic {
 public:
  // Largest image accepted (pixels), and largest file read.
  static constexpr uint64_t kMaxPixels = 64ull * 1024 * 1024;
  static constexpr uint64_t kMaxFileBytes = 256ull * 1024 * 1024;

  // Loads the file; pixels receives the buffer (top row first, width x height bytes) or null.
  // With keep non-zero the caller takes the buffer over and frees it with std::free.
  import_graphic(const char* path, uint8_t** pixels, uint32_t keep);
  // The same from the bytes of a file already in memory.
  import_graphic(const uint8_t* data, size_t size, uint8_t** pixels, uint32_t keep);
  virtual ~import_graphic();
  import_graphic(const import_graphic&) = delete;
  import_graphic& operator=(const import_graphic&) = delete;

  uint32_t GetWidth() const { return width_; }
  uint32_t GetHeight() const { return height_; }
  errorcode_t result() const { return result_; }
  uint32_t bits_per_pixel() const { return bpp_; }

 private:
  errorcode_t load(const uint8_t* data, size_t size);
  errorcode_t load_bmp(const uint8_t* data, size_t size);
  errorcode_t load_pcx(const uint8_t* data, size_t size);
  void hand_out(uint8_t** pixels);

  errorcode_t result_ = 0;
  uint8_t color_map_[256] = {};
  uint8_t* pixels_ = nullptr;
  uint32_t keep_ = 0;
  uint32_t width_ = 0, height_ = 0;
  uint32_t bpp_ = 0;
  uint32_t file_size_ = 0, data_offset_ = 0;
};

class export_graphic {
 public:
  // bmp non-zero: RLE8 BMP; zero: 1-bit PCX. A full or failed stream stops the output.
  export_graphic(uint32_t width, uint32_t height, const uint8_t* pixels, std::ostream& out, uint32_t bmp);
  virtual ~export_graphic() {}

  errorcode_t result() const { return result_; }
  // 1078 + height x stride, stride = width rounded up to a multiple of 4.
  static uint32_t BmpFileSize(uint32_t width, uint32_t height);

 private:
  errorcode_t write_bmp(uint32_t width, uint32_t height, const uint8_t* pixels, std::ostream& out);
  errorcode_t write_pcx(uint32_t width, uint32_t height, const uint8_t* pixels, std::ostream& out);

  errorcode_t result_ = 0;
  uint32_t bytes_per_line_ = 0;
};
