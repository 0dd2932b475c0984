#pragma once
// The download file store: the legacy monitor image (512 KiB of flash, erased 0xFF) built from
// the project's Intel HEX files, and the storing of every file the master downloads.
#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "vemtic_crc/crc.h"
#include "syscheck/errorcode.h"

using errorcode_t = uint32_t;

constexpr uint32_t kRomImageSize = 0x80000;

// The header fields of one part, as its 16-byte header holds them.
struct RomPartHeader {
  uint8_t type = 0xFF;  // the type letter, 0xFF when the part is absent
  uint8_t byte1 = 0;
  char name[9] = {};
  uint8_t byte10 = 0;
  uint8_t nibble_high = 0, nibble_low = 0;
  uint32_t value24 = 0;
  uint8_t byte15 = 0;
  int32_t data = -1;  // offset of the part's data in the image, -1 when absent
};
struct RomPartTrailer {
  uint32_t region_word = 0;
  uint32_t date = 0;
  crc16_t crc = 0;
  bool valid = false;
  uint32_t end_address = 0;
};
struct RomImageRecord {
  RomPartHeader pictures;
  RomPartTrailer pictures_trailer;
  RomPartHeader init;
  RomPartTrailer init_trailer;
  std::array<RomPartHeader, 4> fonts;
  RomPartTrailer fonts_trailer;
  RomPartHeader national;
  RomPartHeader keys;
  RomPartHeader init2;
  // The image the data offsets point into (shared with the store that filled the record).
  std::shared_ptr<std::vector<uint8_t>> image;
};

// What the store needs of the running program; every hook may be empty. Without a container
// the operations that need one answer kRomNoContainer.
struct RomImageHost {
  bool has_container = false;
  std::function<void(int mode)> draw_builtin_screens;
  std::function<void(const char* key, const char* value)> on_configuration_set;
  std::function<errorcode_t(const char* target)> download_install;
  std::function<void(uint8_t volume)> set_display_volume;
  // Frees the legacy font list; then one load per font of the image.
  std::function<errorcode_t()> free_fonts;
  std::function<errorcode_t(const char* name, const uint8_t* data, int first, int last)> load_font;
  std::function<void(int index, std::shared_ptr<std::array<uint8_t, 256>> table)> keyboard_table_set;
  std::function<void(errorcode_t code, uint32_t priority)> put_message;
  std::function<void(int ms)> delay;
};

// 1..12 for the three-letter month name (any case), else 0.
int rom_month_number(const char* month);

class RomImage {
 public:
  // `host`: what the program offers the store (empty: no container, no hooks).
  explicit RomImage(RomImageHost host = RomImageHost{});
  virtual ~RomImage();

  [[nodiscard]] errorcode_t store(const char* name, crc16_t master_crc, crc16_t computed_crc, time_t date, std::iostream* data);
  [[nodiscard]] errorcode_t store_file(const char* name, char* target, crc16_t master_crc, crc16_t computed_crc, time_t date,
                         std::iostream* data, bool install);
  [[nodiscard]] errorcode_t init(RomImageRecord** record, const char* project_directory);
  [[nodiscard]] errorcode_t load(const char* directory);
  // Reads Intel HEX records from the stream up to its end into target,
  // whose first byte is address `base`.
  [[nodiscard]] static errorcode_t parse_hex(std::istream& input, uint8_t* target, uint32_t base, uint32_t lowest_allowed,
                               uint32_t highest_allowed, uint32_t* lowest, uint32_t* highest);
  [[nodiscard]] errorcode_t write_hex_file(const char* name, uint32_t start, uint32_t end);
  [[nodiscard]] errorcode_t set_tuple(uint32_t id, const uint8_t* data, uint32_t length);

  const uint8_t* image() const { return image_ ? image_->data() : nullptr; }
  const RomImageHost& host() const { return host_; }

 private:
  [[nodiscard]] errorcode_t store_part(const char* name, uint32_t start, uint32_t end, bool verified, errorcode_t code,
                         bool recorded, crc16_t master_crc, time_t date, std::iostream* data);
  [[nodiscard]] errorcode_t store_tuple(const char* name, crc16_t master_crc, time_t date, std::iostream* data);
  void ensure_image();

  RomImageHost host_;
  std::shared_ptr<std::vector<uint8_t>> image_;
  RomImageRecord* record_ = nullptr;
  std::array<std::shared_ptr<std::array<uint8_t, 256>>, 4> key_tables_;
};

// The trailer of the region [start, end) and whether the part's CRC matches it.
RomPartTrailer rom_read_trailer(const uint8_t* image, uint32_t start, uint32_t end);
