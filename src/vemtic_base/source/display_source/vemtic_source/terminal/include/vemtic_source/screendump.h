#pragma once
// The screen dump terminal (mode 6): the visible legacy page as an RLE8 BMP, written to the
// next free ".\Screendump_N.bmp" of the download directory when the settings ask for a file.
#include <cstdint>
#include <vector>

#include "syscheck/errorcode.h"
#include "vemtic_source/terminals.h"

// Reads the screen-dump settings of `container` (parameter tuple 132) into data; 0 on success.
using ScreendumpSettingsReader = errorcode_t (*)(RuntimeContainer* container, uint8_t* data, uint16_t max_len,
                                                 uint16_t* length);

constexpr int kScreendumpMaxFiles = 100;

class screendump : public base_terminal {
 public:
  // Reads the pages of the controller's surface (none: the registered container's).
  // `surface`: what a screen dump made without a controller captures (null: nothing).
  // `settings`: where the settings come from (null: the container's parameter tuples).
  screendump(std::istream* input, std::ostream* output, const MonitorImageRecord* image, TermCtrl* controller = nullptr,
             RuntimeContainer* surface = nullptr, ScreendumpSettingsReader settings = nullptr);
  ~screendump() override;

  errorcode_t process_input() override;
  errorcode_t put_char(uint8_t byte) override;
  errorcode_t update() override;

  uint32_t capture_size() const { return capture_size_; }
  uint32_t send_position() const { return send_position_; }
  const std::vector<uint8_t>& capture() const { return capture_; }

 private:
  void run_capture();
  void write_file();
  void progress_bar(uint32_t percent);
  void erase_pages();

  ScreendumpSettingsReader settings_;
  std::vector<uint8_t> capture_;
  uint32_t capture_size_ = 0;
  uint32_t send_position_ = 0;
  bool cursor_was_shown_ = false;
};
