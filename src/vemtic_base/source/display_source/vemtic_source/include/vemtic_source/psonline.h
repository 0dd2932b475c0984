#pragma once
// The PS-online terminal (mode 10): short checksummed text frames with the master, in both
// directions. A frame is ESC, a two-letter code, TAB-separated fields, an optional sequence
// field, an optional checksum field and CR (positive) or BEL (negative).
//
// Everything here runs on the terminal thread; the list lock is also taken by the thread that
// resets the byte-code interpreter.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "display_osal/base_types.h"
#include "vemtic_source/terminals.h"

// Reports and results of the frame layer.
constexpr errorcode_t kPsoTooManyFields = 0x4700006d;
constexpr errorcode_t kPsoDataFull = 0x440000fd;
constexpr errorcode_t kPsoChecksum = 0x4400013d;
constexpr errorcode_t kPsoChecksumDetail = 0x44000299;
constexpr errorcode_t kPsoUnknownCode = 0x440000fc;
constexpr errorcode_t kPsoHandlerResult = 0x4400013e;
constexpr errorcode_t kPsoFieldCount = 0x440000f0;
constexpr errorcode_t kPsoTouchName = 0x440000f9;

constexpr uint32_t kPsoMaxFields = 6000;
constexpr uint32_t kPsoDataBytes = 60000;
constexpr int kPsoRows = 22;

// Rows of the command table that the display's own requests use.
enum PsoRow : int {
  kRowMC = 0, kRowMR = 1, kRowMV = 2, kRowMW = 3, kRowEX = 4, kRowER = 5, kRowCF = 6, kRowDO = 7,
  kRowLP = 11, kRowMO = 15, kRowMS = 16, kRowLO = 17, kRowMA = 18, kRowLS = 19, kRowTouch = 20, kRowMF = 21,
};

// Checksum modes of the link.
enum : int32_t { kPsoChecksumNone = 0, kPsoChecksumSum = 1, kPsoChecksumCrc16 = 2, kPsoChecksumCrc32 = 3 };

// The three running checksums of the frames the display writes (all are kept, the mode picks).
struct PsoChecksums {
  uint8_t sum = 0;
  uint16_t crc16 = 0;
  uint32_t crc32 = 0xFFFFFFFFu;
  void restart() { *this = PsoChecksums{}; }
  void add(uint8_t byte);
  void add(const char* bytes, size_t size);
  uint32_t value(int32_t mode) const;
};
// Hex digits of a mode's checksum field (0 for mode 0 or an unknown mode).
int psonline_checksum_digits(int32_t mode);
// The value of a decimal text as far as it has digits (saturating at 0xFFFFFFFF).
uint32_t psonline_decimal(const char* text);
// The value of a hex text as far as it has hex digits.
uint32_t psonline_hex(const char* text);

class psonline;
struct PsoCommand {
  char received[3];
  char transmitted[3];
  char third[3];
  int32_t clears_timer;
  errorcode_t (psonline::*handler)(int32_t negative, uint32_t mismatch);
};
const PsoCommand& psonline_command(int row);
// The row whose received code is c0 c1, or -1.
int psonline_find_row(char c0, char c1);

class psonline : public base_terminal {
 public:
  psonline(std::istream* input, std::ostream* output, TermCtrl* controller = nullptr);
  ~psonline() override;

  errorcode_t process_input() override;
  errorcode_t put_char(uint8_t byte) override;
  errorcode_t update() override { return 0; }
  errorcode_t handle_escape(uint8_t byte) override;
  virtual errorcode_t handle_control_char(uint8_t byte);
  void dispatch_frame(int32_t negative);

  // Link start: LP, then LS or CF as the answers decide.
  void txreq_login();
  void txreq_linkmode();
  void txreq_config();
  // No ls answer in time: the plain settings (8-bit sum, no sequence numbers), then CF.
  void linkmode_timeout();
  void txreq_logout();
  // An error report to the master: the code, its group, subgroup and priority names, the
  // message flags and the two additional words.
  errorcode_t txreq_error(errorcode_t code, uint32_t subgroup, uint32_t priority, uint32_t flags, uint32_t info1,
                          uint32_t info2);

  // Writes a frame of the row's transmit code with the fields; in sequence mode the own
  // counter's next number, or master_sequence when given. Refused (and reported) when a field
  // holds a byte that would break the framing.
  errorcode_t send_frame(int row, const std::string_view* fields, size_t count,
                         const char* master_sequence = nullptr);

  // The received frame (valid inside a handler).
  uint32_t field_count() const { return field_count_; }
  const char* field(uint32_t index) const { return data_.get() + starts_[index]; }

  int32_t checksum_mode() const { return checksum_mode_; }
  void set_checksum_mode(int32_t mode) { checksum_mode_ = mode; }
  bool sequence_mode() const { return sequence_mode_; }
  void set_sequence_mode(bool on) { sequence_mode_ = on; }
  uint32_t sequence_counter() const { return sequence_; }
  void set_sequence_counter(uint32_t n) { sequence_ = n; }
  uint32_t sequence_sent(int row) const { return sequence_sent_[row]; }
  uint64_t request_time(int row) const { return request_time_[row]; }
  void clear_request_times();
  bool linkmode_outstanding() const { return ls_outstanding_; }
  bool configured() const { return configured_; }
  int32_t oversize() const { return oversize_; }
  // The runtime's protocol option: 1 skips the link mode request (nothing sets it so far).
  void set_protocol_option(int32_t option) { protocol_option_ = option; }
  // Characters received since the counters were last reset.
  uint32_t received_characters() const { return received_characters_; }

  // Touch state from the master (program-wide).
  static void reset_touch_for_test();

 protected:
  // Handlers of the command table.
  errorcode_t rxack_login(int32_t negative, uint32_t mismatch);
  errorcode_t rxack_linkmode(int32_t negative, uint32_t mismatch);
  errorcode_t rxack_config(int32_t negative, uint32_t mismatch);
  errorcode_t rxack_exit(int32_t negative, uint32_t mismatch);
  errorcode_t rxreq_touch(int32_t negative, uint32_t sequence);

  friend const PsoCommand& psonline_command(int row);

  bool verify_checksum();
  void report_checksum_failure();

  // The list lock (recursive): the dispatcher waits for it at most 100 ms.
  std::recursive_timed_mutex list_lock_;

 private:
  void begin_frame_data();
  void write_out(std::string& frame, int row);

  // Receive buffer: field starts in the data area, and the texts each closed by a NUL.
  std::unique_ptr<uint32_t[]> starts_;
  std::unique_ptr<char[]> data_;
  uint32_t field_count_ = 0;
  uint32_t bytes_ = 0;
  char code_[3] = {};

  int32_t checksum_mode_ = kPsoChecksumSum;
  PsoChecksums tx_;
  bool sequence_mode_ = false;
  uint32_t sequence_ = 1;
  uint32_t sequence_sent_[kPsoRows] = {};
  uint64_t request_time_[kPsoRows] = {};
  bool ls_outstanding_ = false;
  bool configured_ = false;
  int32_t oversize_ = 0;
  int32_t protocol_option_ = 0;
  uint32_t received_characters_ = 0;
  std::string out_frame_;
};
