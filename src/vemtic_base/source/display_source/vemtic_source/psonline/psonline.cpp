// The PS-online terminal's frame layer: assembling the master's frames, checking their
// checksums and sequence numbers, the command table and its dispatcher, the display's own
// frames, the link start, touches from the master, exit, error reports and logout.
#include "vemtic_source/psonline.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display_osal/display_osal.h"
#include "heartbeat/heartbeat_client.h"
#include "message_component/msg_put.h"
#include "message_stack/msgstack.h"
#include "syscheck/errorcode.h"
#include "vemtic_crc/crc.h"
#include "vemtic_engine/TargetRuntime.h"
#include "vemtic_engine/engine.h"
#include "vemtic_source/psonline_messages.h"
#include "zlib.h"

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kTab = 0x09;
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kBel = 0x07;
constexpr uint8_t kDle = 0x10;

enum : int32_t { kIdle = 0, kEnded = 1, kEscSeen = 2, kFirstCode = 24, kInFields = 25 };

// The bytes that end field text.
constexpr std::array<bool, 256> kFraming = [] {
  std::array<bool, 256> t{};
  t[kEsc] = t[kTab] = t[kCr] = t[kBel] = true;
  return t;
}();

// Copies field text from p to out + *pos up to the first framing byte (ESC, TAB, CR, BEL) or
// end and returns where it stopped; the data area ends at limit (text beyond it is dropped and
// *dropped set).
inline const uint8_t* copy_field_text(const uint8_t* p, const uint8_t* end, char* out, uint32_t* pos, uint32_t limit,
                                      bool* dropped) {
  uint32_t at = *pos;
  for (; p < end && !kFraming[*p]; ++p) {
    if (at < limit) {
      out[at++] = static_cast<char>(*p);
    } else {
      *dropped = true;
    }
  }
  *pos = at;
  return p;
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool kWordScan = true;
#else
constexpr bool kWordScan = false;
#endif

// The top bit of every byte lane of x that equals b (exact: no borrow crosses lanes).
inline uint64_t lanes_equal(uint64_t x, uint8_t b) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kLow7 = 0x7F7F7F7F7F7F7F7Full;
  const uint64_t y = x ^ (kOnes * b);
  return ~(((y & kLow7) + kLow7) | y) & ~kLow7;
}

int32_t decimal_signed(const char* text) {
  const long long v = std::strtoll(text, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The bytes the framing acts on never travel raw inside a field the display writes.
bool framing_byte(char c) {
  const auto b = static_cast<uint8_t>(c);
  return b == kTab || b == kCr || b == kBel || b == kEsc || b == kDle;
}

uint32_t code_word(char c0, char c1) {
  return static_cast<uint32_t>(static_cast<uint8_t>(c0)) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(c1)) << 16;
}

}  // namespace

// ---- Checksums -----------------------------------------------------------------------

void PsoChecksums::add(uint8_t byte) {
  sum = static_cast<uint8_t>(sum + byte);
  crc16 = crc16_update(crc16, byte);
  crc32 = crc32_update(crc32, byte);
}

void PsoChecksums::add(const char* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) add(static_cast<uint8_t>(bytes[i]));
}

uint32_t PsoChecksums::value(int32_t mode) const {
  switch (mode) {
    case kPsoChecksumSum: return sum;
    case kPsoChecksumCrc16: return crc16;
    case kPsoChecksumCrc32: return crc32;
    default: return 0;
  }
}

int psonline_checksum_digits(int32_t mode) {
  switch (mode) {
    case kPsoChecksumSum: return 2;
    case kPsoChecksumCrc16: return 4;
    case kPsoChecksumCrc32: return 8;
    default: return 0;
  }
}

// The received fields lie in the data area closed by NULs; on the wire each was followed by a
// TAB, so a NUL counts as TAB here.
template <class Step>
static void over_wire_bytes(const uint8_t* bytes, size_t size, Step step) {
  for (size_t i = 0; i < size; ++i) step(bytes[i] == 0 ? kTab : bytes[i]);
}

uint32_t psonline_decimal(const char* text) {
  uint64_t v = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    v = v * 10 + static_cast<uint64_t>(*text - '0');
    if (v > 0xFFFFFFFFu) v = 0xFFFFFFFFu;
  }
  return static_cast<uint32_t>(v);
}

uint32_t psonline_hex(const char* text) {
  uint32_t v = 0;
  for (;; ++text) {
    const char c = *text;
    uint32_t d;
    if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
    else break;
    v = v << 4 | d;
  }
  return v;
}

// ---- Command table -------------------------------------------------------------------

const PsoCommand& psonline_command(int row) {
  static const PsoCommand kTable[kPsoRows] = {
      {"mc", "MC", "", 1, &psonline::rxack_defcompllist},
      {"mr", "MR", "", 1, &psonline::rxack_readlist},
      {"mv", "MV", "", 0, &psonline::rxack_updatelist},
      {"mw", "MW", "", 1, nullptr},
      {"ex", "EX", "", 1, &psonline::rxack_exit},
      {"er", "ER", "", 1, nullptr},
      {"cf", "CF", "", 1, &psonline::rxack_config},
      {"do", "DO", "", 1, nullptr},
      {"ER", "", "er", 1, nullptr},
      {"CF", "cf", "", 1, nullptr},
      {"DO", "", "do", 1, nullptr},
      {"lp", "LP", "", 1, &psonline::rxack_login},
      {"LP", "", "", 1, nullptr},
      {"MC", "", "", 1, nullptr},
      {"MR", "", "", 1, nullptr},
      {"mo", "MO", "", 1, &psonline::rxack_query},
      {"ms", "MS", "", 1, &psonline::rxack_writeonce},
      {"lo", "LO", "", 1, nullptr},
      {"ma", "MA", "", 1, &psonline::rxack_appendlist},
      {"ls", "LS", "", 1, &psonline::rxack_linkmode},
      {"MS", "ms", "", 1, &psonline::rxreq_touch},
      {"mf", "MF", "", 1, &psonline::rxack_getforcelist},
  };
  return kTable[row];
}

int psonline_find_row(char c0, char c1) {
  for (int row = 0; row < kPsoRows; ++row) {
    const PsoCommand& c = psonline_command(row);
    if (c.received[0] == c0 && c.received[1] == c1) return row;
  }
  return -1;
}

// ---- Terminal ------------------------------------------------------------------------

// The list's entries are written as they are added (and all of them by clear_lists): a new
// terminal leaves the 6000 of them untouched instead of clearing most of a megabyte.
psonline::psonline(std::istream* input, std::ostream* output, TermCtrl* /*controller*/, RuntimeContainer* container)
    : starts_(new uint32_t[kPsoMaxFields]()),
      data_(new char[kPsoDataBytes]()),
      entries_(new psonline_list_entry[kPsoMaxFields]) {
  container_ = container;
  set_name("psonline");
  set_streams(input, output);
  out_frame_.reserve(256);
}

psonline::~psonline() {
  // The program-wide registration and the heartbeat go with the terminal.
  if (psonline_registered_terminal() == this) {
    psonline_register_terminal(nullptr);
    TargetRuntime::SetSelectSender(nullptr);
  }
  // Registered only between enter and leave.
  if (heartbeat_ && entered_) heartbeat_->UnregisterTask();
  if (message_queue_ != 0) mq_close(message_queue_);
  // The queues of the other threads go with the terminal.
  if (send_queue_ != 0) {
    mq_close(send_queue_);
    msgQUnlink("/qid_psonline_send");
  }
  if (external_queue_ != 0) {
    mq_close(external_queue_);
    msgQUnlink("/qid_psonline_add_variables_external");
  }
}

void psonline::clear_request_times() {
  for (auto& t : request_time_) t = 0;
}

errorcode_t psonline::process_input() {
  if (!input_ || input_->peek() == std::char_traits<char>::eof()) return 0;
  const int c = input_->get();
  if (c == std::char_traits<char>::eof()) return 0;
  const auto byte = static_cast<uint8_t>(c);
  const errorcode_t rc = handle_control_char(byte);
  return rc == 1 ? handle_escape(byte) : rc;
}

errorcode_t psonline::put_char(uint8_t byte) {
  ++received_characters_;
  const errorcode_t rc = handle_control_char(byte);
  return rc == 1 ? handle_escape(byte) : rc;
}

errorcode_t psonline::handle_control_char(uint8_t byte) {
  switch (byte) {
    case kEsc:
      escape_state_ = kEscSeen;
      return 0;
    case kTab:
      // Only a frame's field data are split; the rest of a refused frame is ignored.
      if (escape_state_ == kInFields) close_field();
      return 0;
    case kCr:
    case kBel:
      if (escape_state_ == kInFields) {
        const uint32_t separators = field_count_;
        if (data_[starts_[field_count_]] != 0) {
          ++field_count_;
        } else if (field_count_ > 0) {
          data_[starts_[field_count_] - 1] = 0;  // the last field ends before the empty one
        }
        dispatch_frame(byte == kBel ? 1 : 0, separators);
      }
      escape_state_ = kEnded;
      return 0;
    default:
      return 1;
  }
}

void psonline::close_field() {
  if (bytes_ + 1 >= kPsoDataBytes) {
    // The next field would start outside the data area.
    msg_put_info(kPsoDataFull, MSG_PRIORITY_ERROR, 0, 0, 0);
    escape_state_ = kEnded;
    return;
  }
  // The separator stays a TAB, as on the wire, until the frame's checksum has been checked.
  data_[bytes_++] = static_cast<char>(kTab);
  if (++field_count_ > kPsoMaxFields - 1) {
    msg_put_info(kPsoTooManyFields, MSG_PRIORITY_ERROR, 0, 0, 0);
    --field_count_;
    escape_state_ = kEnded;
    return;
  }
  starts_[field_count_] = bytes_;
  data_[bytes_] = 0;
}

void psonline::append_run(const uint8_t* bytes, uint32_t size) {
  const uint32_t room = kPsoDataBytes - 1 - bytes_;
  const uint32_t kept = size < room ? size : room;
  std::memcpy(data_.get() + bytes_, bytes, kept);
  bytes_ += kept;
  data_[bytes_] = 0;
  if (kept < size && !data_full_reported_) {
    // Characters beyond the data area are dropped; one report per frame is enough.
    data_full_reported_ = true;
    msg_put_info(kPsoDataFull, MSG_PRIORITY_ERROR, 0, 0, 0);
  }
}

void psonline::put_block(const uint8_t* data, uint32_t size) {
  const uint8_t* p = data;
  const uint8_t* const end = data + size;
  while (p < end) {
    if (escape_state_ != kInFields) {
      put_char(*p++);
      continue;
    }
    // Field text is copied straight into the data area run by run and the TABs between fields
    // close them here; ESC, CR and BEL take the byte-wise way.
    const uint8_t* const from = p;
    char* const out = data_.get();
    uint32_t pos = bytes_;
    for (;;) {
      // Eight bytes at a time while they fit into the data area: copied whole, the TABs among
      // them closing their fields where they are; a field past the limit, a byte that ends the frame
      // and the last few bytes take the byte-wise way below.
      // Kept in locals: the stores into the data area could otherwise alias them.
      uint32_t fields = field_count_;
      uint32_t* const starts = starts_.get();
      while (kWordScan && end - p >= 8 && pos + 8 <= kPsoDataBytes - 1) {
        uint64_t x;
        std::memcpy(&x, p, sizeof x);
        std::memcpy(out + pos, &x, sizeof x);
        uint64_t tabs = lanes_equal(x, kTab);
        const uint64_t stops = lanes_equal(x, kCr) | lanes_equal(x, kBel) | lanes_equal(x, kEsc);
        uint32_t width = 8;
        if (stops != 0) {
          width = static_cast<uint32_t>(__builtin_ctzll(stops) >> 3);
          tabs &= (uint64_t{1} << (width * 8)) - 1;
        }
        while (tabs != 0 && fields + 1 < kPsoMaxFields) {
          const uint32_t k = static_cast<uint32_t>(__builtin_ctzll(tabs) >> 3);
          starts[++fields] = pos + k + 1;  // the TAB stays until the frame is checked
          tabs &= tabs - 1;
        }
        if (tabs != 0) {
          width = static_cast<uint32_t>(__builtin_ctzll(tabs) >> 3);  // the TAB over the field limit
          p += width;
          pos += width;
          break;
        }
        p += width;
        pos += width;
        if (width < 8) break;
      }
      field_count_ = fields;
      bool dropped = false;
      p = copy_field_text(p, end, out, &pos, kPsoDataBytes - 1, &dropped);
      if (dropped && !data_full_reported_) {
        // Characters beyond the data area are dropped; one report per frame is enough.
        data_full_reported_ = true;
        msg_put_info(kPsoDataFull, MSG_PRIORITY_ERROR, 0, 0, 0);
      }
      if (p == end || *p != kTab) break;
      ++p;
      if (pos + 1 < kPsoDataBytes && field_count_ + 1 < kPsoMaxFields) {
        // The common case of close_field: room for the next field and below the field limit.
        out[pos++] = static_cast<char>(kTab);
        starts_[++field_count_] = pos;
      } else {
        bytes_ = pos;
        out[pos] = 0;
        close_field();
        pos = bytes_;
        if (escape_state_ != kInFields) break;
      }
    }
    bytes_ = pos;
    out[pos] = 0;
    received_characters_ += static_cast<uint32_t>(p - from);
    if (p < end && escape_state_ == kInFields) put_char(*p++);
  }
}

errorcode_t psonline::handle_escape(uint8_t byte) {
  switch (escape_state_) {
    case kIdle:
      return 1;
    case kEscSeen:
      field_count_ = 0;
      bytes_ = 0;
      starts_[0] = 0;
      data_[0] = 0;
      code_[0] = static_cast<char>(byte);
      code_[1] = 0;
      code_[2] = 0;
      data_full_reported_ = false;
      escape_state_ = kFirstCode;
      return 0;
    case kFirstCode:
      code_[1] = static_cast<char>(byte);
      escape_state_ = kInFields;
      return 0;
    case kInFields:
      append_run(&byte, 1);
      return 0;
    default:
      escape_state_ = kIdle;
      return 1;
  }
}

bool psonline::verify_checksum() {
  if (checksum_mode_ == kPsoChecksumNone || field_count_ == 0) return true;
  if (field_count_ == 1) return false;
  const int digits = psonline_checksum_digits(checksum_mode_);
  const char* sum_field = field(field_count_ - 1);
  if (digits == 0 || std::strlen(sum_field) != static_cast<size_t>(digits)) return false;
  // The code, then every field before the checksum with the TAB behind it.
  const uint8_t head[2] = {static_cast<uint8_t>(code_[0]), static_cast<uint8_t>(code_[1])};
  const auto* body = reinterpret_cast<const uint8_t*>(data_.get());
  const size_t body_size = starts_[field_count_ - 1];
  uint32_t expected = 0;
  switch (checksum_mode_) {
    case kPsoChecksumSum: {
      uint32_t sum = static_cast<uint32_t>(head[0]) + head[1];
      over_wire_bytes(body, body_size, [&](uint8_t b) { sum += b; });
      expected = sum & 0xFF;
      break;
    }
    case kPsoChecksumCrc16: {
      uint16_t crc = 0;
      auto step = [&](uint8_t b) { crc = static_cast<uint16_t>((crc << 8 | b) ^ crc16tab[crc >> 8]); };
      step(head[0]);
      step(head[1]);
      over_wire_bytes(body, body_size, step);
      expected = crc;
      break;
    }
    default: {
      // zlib's CRC-32 is the same register with its start and end inverted; the fields are
      // still joined by TAB as they were on the wire.
      uLong crc = ::crc32(0L, head, 2);
      crc = ::crc32(crc, body, static_cast<uInt>(body_size));
      expected = static_cast<uint32_t>(crc) ^ 0xFFFFFFFFu;
      break;
    }
  }
  if (psonline_hex(sum_field) != expected) return false;
  --field_count_;
  return true;
}

void psonline::report_checksum_failure() {
  if (!configured_) {
    msg_put_info(kPsoChecksum, MSG_PRIORITY_WARNING, 0, 0, 0);
    return;
  }
  msg_put_info(kPsoChecksum, MSG_PRIORITY_ERROR, 0, 0, 0);
  const uint32_t first = static_cast<uint8_t>(code_[0]) | static_cast<uint32_t>(static_cast<uint8_t>(code_[1])) << 8 |
                         static_cast<uint32_t>(static_cast<uint8_t>(data_[0])) << 24;
  // The last three characters of the field text (fields joined by TAB).
  uint32_t tail = 0;
  if (field_count_ > 0) {
    const uint32_t end = starts_[field_count_ - 1] + static_cast<uint32_t>(std::strlen(field(field_count_ - 1)));
    const uint32_t from = end >= 3 ? end - 3 : 0;
    for (uint32_t i = from, shift = 0; i < end; ++i, shift += 8) {
      const uint8_t b = data_[i] == 0 ? kTab : static_cast<uint8_t>(data_[i]);
      tail |= static_cast<uint32_t>(b) << shift;
    }
  }
  msg_put_info(kPsoChecksumDetail, MSG_PRIORITY_ERROR, 0, first, tail);
}

void psonline::dispatch_frame(int32_t negative, uint32_t separators) {
  const bool verified = verify_checksum();
  // The fields become texts of their own.
  char* const data = data_.get();
  const uint32_t* const starts = starts_.get();
  for (uint32_t i = 1; i <= separators; ++i) data[starts[i] - 1] = 0;
  if (!verified) {
    report_checksum_failure();
    return;
  }
  if (code_[0] == 0) return;
  const int row = psonline_find_row(code_[0], code_[1]);
  if (row < 0) {
    msg_put_info(kPsoUnknownCode, MSG_PRIORITY_ERROR, 0, 0, 0);
    return;
  }
  uint32_t mismatch = 0;
  uint32_t received_sequence = 0;
  if (sequence_mode_ && row != kRowTouch && field_count_ > 0) {
    received_sequence = psonline_decimal(field(field_count_ - 1));
    --field_count_;
    mismatch = received_sequence != sequence_sent_[row] ? 1 : 0;
  }
  const PsoCommand& command = psonline_command(row);
  {
    std::unique_lock<std::recursive_timed_mutex> lock(list_lock_, std::defer_lock);
    // The wait (and its clock reading) only when the lock is held elsewhere.
    if (!lock.try_lock() && !lock.try_lock_for(std::chrono::milliseconds(100))) {
      // The handlers work on the lists: without the lock the frame is not handled at all.
      msg_put_info(kPsoHandlerResult, MSG_PRIORITY_WARNING, 0, 0xFFFFFFFFu, code_word(code_[0], code_[1]));
      return;
    }
    if (command.handler) {
      const uint32_t argument = (row == kRowMO || row == kRowMS) ? received_sequence : mismatch;
      const errorcode_t rc = (this->*command.handler)(negative, argument);
      if (rc != 0) msg_put_info(kPsoHandlerResult, MSG_PRIORITY_WARNING, 0, rc, code_word(code_[0], code_[1]));
    }
  }
  set_input_timer(tickGet());
  if (command.clears_timer == 1) request_time_[row] = 0;
  escape_state_ = kIdle;
}

// ---- Frames the display writes -------------------------------------------------------

errorcode_t psonline::send_frame(int row, const std::string_view* fields, size_t count, const char* master_sequence) {
  const PsoCommand& command = psonline_command(row);
  for (size_t i = 0; i < count; ++i) {
    for (char c : fields[i]) {
      if (framing_byte(c)) {
        msg_put_info(kPsoHandlerResult, MSG_PRIORITY_WARNING, 0, static_cast<uint8_t>(c),
                     code_word(command.transmitted[0], command.transmitted[1]));
        return kPsoHandlerResult;
      }
    }
  }
  std::string& frame = out_frame_;
  frame.clear();
  frame.push_back(static_cast<char>(kEsc));
  frame.append(command.transmitted, 2);
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) frame.push_back(static_cast<char>(kTab));
    frame.append(fields[i].data(), fields[i].size());
  }
  if (sequence_mode_) {
    frame.push_back(static_cast<char>(kTab));
    if (master_sequence) {
      frame.append(master_sequence);
    } else {
      frame.append(std::to_string(sequence_));
      sequence_sent_[row] = sequence_;
      sequence_ = sequence_ >= 9999 ? 1 : sequence_ + 1;
    }
  }
  if (checksum_mode_ != kPsoChecksumNone && (sequence_mode_ || count > 0)) {
    frame.push_back(static_cast<char>(kTab));
    tx_.restart();
    tx_.add(frame.data() + 1, frame.size() - 1);
    char digits[12];
    std::snprintf(digits, sizeof digits, "%0*x", psonline_checksum_digits(checksum_mode_), tx_.value(checksum_mode_));
    frame.append(digits);
  }
  write_out(frame, row);
  return 0;
}

void psonline::write_out(std::string& frame, int row) {
  frame.push_back(static_cast<char>(kCr));
  if (output_) {
    output_->write(frame.data(), static_cast<std::streamsize>(frame.size()));
    output_->flush();
  }
  request_time_[row] = tickGet();
}

void psonline::txreq_login() { send_frame(kRowLP, nullptr, 0); }

void psonline::txreq_linkmode() {
  ls_outstanding_ = true;
  send_frame(kRowLS, nullptr, 0);
}

void psonline::txreq_config() {
  const std::string_view fields[2] = {"oversize", "0"};
  send_frame(kRowCF, fields, 2);
}

void psonline::linkmode_timeout() {
  checksum_mode_ = kPsoChecksumSum;
  sequence_mode_ = false;
  ls_outstanding_ = false;
  txreq_config();
}

void psonline::txreq_logout() { send_frame(kRowLO, nullptr, 0); }

errorcode_t psonline::txreq_error(errorcode_t code, uint32_t subgroup, uint32_t priority, uint32_t flags,
                                  uint32_t info1, uint32_t info2) {
  auto name = [](const char* text) { return std::string_view(text ? text : ""); };
  const std::string numbers[4] = {std::to_string(static_cast<unsigned long>(code)), std::to_string(flags & 0xFF),
                                  std::to_string(info1), std::to_string(info2)};
  const std::string_view fields[7] = {numbers[0],
                                      name(msg_group_name(code)),
                                      name(msg_subgroup_name(code, subgroup)),
                                      name(msg_priority_name(priority)),
                                      numbers[1],
                                      numbers[2],
                                      numbers[3]};
  return send_frame(kRowER, fields, 7);
}

// ---- Handlers ------------------------------------------------------------------------

errorcode_t psonline::rxack_login(int32_t /*negative*/, uint32_t /*mismatch*/) {
  if (request_time_[kRowLP] == 0) return 0;
  if (protocol_option_ == 1) {
    txreq_config();
  } else {
    txreq_linkmode();
  }
  return 0;
}

errorcode_t psonline::rxack_linkmode(int32_t negative, uint32_t /*mismatch*/) {
  if (!ls_outstanding_) return 0;
  if (negative) {
    checksum_mode_ = kPsoChecksumSum;
    sequence_mode_ = false;
  } else {
    checksum_mode_ = kPsoChecksumCrc32;
    sequence_mode_ = true;
  }
  txreq_config();
  ls_outstanding_ = false;
  return 0;
}

errorcode_t psonline::rxack_config(int32_t /*negative*/, uint32_t /*mismatch*/) {
  if (request_time_[kRowCF] == 0) return 0;
  // The oversize value travels in field 1; an answer without it configures nothing.
  if (field_count_ < 2) return kPsoFieldCount;
  oversize_ = decimal_signed(field(1));
  configured_ = true;
  return 0;
}

errorcode_t psonline::rxack_exit(int32_t /*negative*/, uint32_t /*mismatch*/) {
  request_ = 1;
  return 0;
}

errorcode_t psonline::rxreq_touch(int32_t /*negative*/, uint32_t /*sequence*/) {
  const uint32_t expected = sequence_mode_ ? 3 : 2;
  if (field_count_ != expected) return kPsoFieldCount;
  if (ls_outstanding_) return 0;
  const char* name = field(0);
  const int32_t value = decimal_signed(field(1));
  if (std::strncmp(name, "touch.", 6) != 0) return kPsoTouchName;
  if (name[6] == 'x') {
    touch_x_ = value;
  } else if (name[6] == 'y') {
    touch_y_ = value;
  } else if (std::strncmp(name + 6, "pressed", 7) == 0) {
    RuntimeContainer* c = runtime();
    if (!touch_pressed_ && value == 1) {
      if (c) vemtic::engine::PushPointerEvent(*c, PS_MOUSE_DOWN, touch_x_, touch_y_);
      touch_pressed_ = true;
    } else if (touch_pressed_ && value == 0) {
      if (c) vemtic::engine::PushPointerEvent(*c, PS_MOUSE_UP, touch_x_, touch_y_);
      touch_pressed_ = false;
    }
  } else {
    return kPsoTouchName;
  }
  const std::string_view answer[1] = {name};
  return send_frame(kRowTouch, answer, 1, sequence_mode_ ? field(2) : nullptr);
}
