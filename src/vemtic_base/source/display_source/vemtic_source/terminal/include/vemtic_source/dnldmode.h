#pragma once
// The download mode terminal (mode 4): the master's ESC "$" commands that query, receive and
// store files, answered on the terminal's output stream.
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "vemtic_source/rom_image.h"
#include "vemtic_source/terminals.h"

// The bytes of one reception, held in pieces that never move while it grows.
class DownloadReception;

class dnldmode : public base_terminal, public RomImage {
 public:
  // The most a reception may hold; the buffer grows up to it as data arrives.
  static constexpr uint32_t kReceptionLimit = 250000000;
  static constexpr size_t kMaxArgument = 1035;
  static constexpr size_t kMaxName = 17;

  dnldmode(std::istream* input, std::ostream* output, const MonitorImageRecord* image, TermCtrl* controller = nullptr,
           RuntimeContainer* surface = nullptr);
  ~dnldmode() override;

  errorcode_t process_input() override;
  errorcode_t put_char(uint8_t byte) override;
  void put_block(const uint8_t* data, uint32_t size) override;
  errorcode_t update() override { return 0; }
  errorcode_t handle_escape(uint8_t byte) override;
  // The record also tells the file queries and the font choice the image's parts.
  errorcode_t set_option(const MonitorImageRecord* image) override;
  errorcode_t apply_attribute() { return 1; }
  // The parts of the monitor image the file queries answer from (not owned; null: those of
  // the image record).
  void set_rom_record(const RomImageRecord* record) { rom_record_ = record; }

  // Files stored since the program started (the download screen scrolls from 20 on).
  static uint32_t stored_files();
  static void reset_stored_files_for_test();
  // A smaller reception limit for tests (0: kReceptionLimit again).
  static void set_reception_limit_for_test(uint32_t limit);

 private:
  void execute();
  void command_a();
  errorcode_t command_b();
  errorcode_t command_d();
  errorcode_t command_f();
  void command_g();
  // Shows the error on the download screen and answers it.
  void show_error(errorcode_t code);
  void reply(const std::string& text);
  void select_font(bool image_font);
  const RomImageRecord* parts() const;
  // In a command whose data bytes are collected (all but F and G).
  bool collecting_data() const;
  void reset_command();
  void discard_reception();

  const MonitorImageRecord* image_ = nullptr;
  const RomImageRecord* rom_record_ = nullptr;
  RomImageRecord from_image_;  // the parts the image record names
  char command_ = 0;
  std::string argument_;
  std::string name_of_file_;
  crc16_t master_crc_ = 0xFFFF;
  crc16_t computed_crc_ = 0;
  time_t date_ = static_cast<time_t>(0xFFFFFFFF);
  std::unique_ptr<DownloadReception> reception_;
  std::string decoded_;  // the data bytes of the D command being run, DLE escapes undone
  uint32_t received_ = 0;
  uint32_t declared_ = 0;
};

// The terminal controller's maker (TermCtrlTerminalFactory::make) of the Tektronix terminal
// (mode 3), the download mode (mode 4) and the screen dump (mode 6); null for other modes.
base_terminal* make_download_terminal(int32_t mode, std::istream* input, std::ostream* output,
                                      const MonitorImageRecord* image, TermCtrl* controller);
