/*
 * Parses a byte stream of ESC "$" letter commands ended by ";" and receives a file through them: B
 * names the file with its CRC and date and opens a reception, each D adds a block, and F stores
 * the result. A and G are queries that need no reception. Bytes enter through put_char or
 * put_block, gather in argument_, and execute() runs the command and resets the parser. D and F
 * are refused while no reception is open, so the order B, D, F matters. Command functions answer
 * on the output stream themselves, and execute() ignores their return codes.
 */
#include "vemtic_source/dnldmode.h"

#include <strings.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <istream>
#include <memory>
#include <new>
#include <streambuf>
#include <vector>

#include "display_osal/display_osal.h"
#include "display_source/GraphicController.h"
#include "display_std_lib/logging.h"
#include "message_component/msg_put.h"
#include "syscheck/sysstate.h"
#include "vemtic_engine/PS.h"
#include "vemtic_engine/engine.h"
#include "vemtic_source/ffs.h"
#include "vemtic_source/monitor_functions.h"
#include "vemtic_source/monitor_image.h"
#include "vemtic_source/screendump.h"
#include "vemtic_source/tekterm.h"

namespace {

constexpr uint32_t kReportPriority = 0x4000;
constexpr uint32_t kMismatchPriority = 0xA000;
// command_f counts stored files up to this number and then scrolls instead, so the counter stops
// at 20: files 1 to 20 count, and file 21 is the first to scroll.
constexpr uint32_t kScrollAfter = 20;

uint32_t g_stored_files = 0;
uint32_t g_reception_limit = dnldmode::kReceptionLimit;

// The codes the terminal shows with a text: their log texts.
constexpr errorcode_t kShownCodes[] = {
    kDnldNotAlphanumeric,  kDnldLowerCase,  kTooManyCharacters, kDnldUndefinedComponent, kBadStructure,
    kDnldFlashDeviceCode,  kDnldFlashErase, kInstallStepFailed, kDnldTooManyCommas,      kTooFewCommas,
    kInstallScriptMissing, kDnldHexFormat,  kDnldSectorAddress, kDnldCrcValues1,         kDnldCrcValues2,
    kDnldCrcValues3,       kDnldOddAddress, kDnldNoMemory,      kDnldRamDriveFailed,     kReceptionTooLarge};

// Null for a code outside kShownCodes; show_error then puts the hexadecimal code in the text's
// place.
const char* ErrorText(errorcode_t code) {
  for (errorcode_t shown : kShownCodes) {
    if (shown == code) return errorcode_log_text(code);
  }
  return nullptr;
}

// A hexadecimal field: it ends at its first character that is no digit; empty is 0.
uint32_t HexNumber(const std::string& text) {
  uint32_t value = 0;
  for (char c : text) {
    int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                                          : -1;
    if (digit < 0) break;
    // The shift drops digits above 32 bits, so a field of more than eight digits keeps its last
    // eight: "123456789" gives 0x23456789.
    value = (value << 4) | static_cast<uint32_t>(digit);
  }
  return value;
}

// A stream over bytes appended in 1 MiB pieces: a reception of many megabytes is never copied
// to a larger buffer while it arrives, and it is read back (and sought in) like any stream.
class ReceptionBuffer : public std::streambuf {
 public:
  // Fills the last piece before making another. With 1048570 bytes held, appending 10 puts 6 in
  // the first piece and 4 in a new one. size_ grows only after a copy, so if NewPiece throws, it
  // still counts just the bytes that are there.
  void Append(const char* data, std::size_t n) {
    while (n > 0) {
      const std::size_t used = size_ % kPiece;
      if (used == 0 && size_ / kPiece == pieces_.size()) pieces_.push_back(NewPiece());
      const std::size_t take = std::min(n, kPiece - used);
      std::memcpy(pieces_[size_ / kPiece].get() + used, data, take);
      size_ += take;
      data += take;
      n -= take;
    }
  }

 protected:
  int_type underflow() override {
    const std::size_t at = Position();
    // Not a lasting end: bytes appended later raise size_, and the next call finds them from the
    // same position.
    if (at >= size_) return traits_type::eof();
    ReadFrom(at);  // the next piece, or more of the last one
    return traits_type::to_int_type(*gptr());
  }
  std::streamsize showmanyc() override {
    const std::size_t at = Position();
    return at < size_ ? static_cast<std::streamsize>(size_ - at) : -1;
  }
  pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
    if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
    const off_type base = dir == std::ios_base::beg   ? 0
                          : dir == std::ios_base::cur ? static_cast<off_type>(Position())
                                                      : static_cast<off_type>(size_);
    const off_type target = base + offset;
    // The position just past the last byte is a valid target, so an empty reception can still be
    // sought to 0.
    if (target < 0 || target > static_cast<off_type>(size_)) return pos_type(off_type(-1));
    ReadFrom(static_cast<std::size_t>(target));
    return pos_type(target);
  }
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override {
    return seekoff(off_type(position), std::ios_base::beg, which);
  }

 private:
  static constexpr std::size_t kPiece = std::size_t{1} << 20;

  struct Unmap {
    void operator()(char* piece) const { munmap(piece, kPiece); }
  };
  using Piece = std::unique_ptr<char, Unmap>;
  // A piece whose pages are all made at once: page by page, the first write to each page is a
  // fault of its own, which costs more than the copy into it on a virtual machine.
  static Piece NewPiece() {
    void* piece = mmap(nullptr, kPiece, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (piece == MAP_FAILED) throw std::bad_alloc();
    return Piece(static_cast<char*>(piece));
  }

  // Without a read area both pointers are null and their difference is 0, so base_ alone carries
  // the position.
  std::size_t Position() const { return base_ + static_cast<std::size_t>(gptr() - eback()); }
  // The read area becomes the piece holding byte `at` (none at the very end).
  void ReadFrom(std::size_t at) {
    const std::size_t piece = at / kPiece;
    base_ = piece * kPiece;
    // Reached when `at` equals a size that is a whole number of pieces, or 0: with 1048576 bytes
    // held, that offset belongs to piece 1, which does not exist yet. base_ must then be `at`
    // itself for Position() to stay right.
    if (piece >= pieces_.size()) {
      setg(nullptr, nullptr, nullptr);
      base_ = at;
      return;
    }
    char* begin = pieces_[piece].get();
    // The area ends at the piece's end or at the last byte held, whichever comes first. With
    // 1500000 bytes and `at` 1100000, base_ is 1048576, reading starts at offset 51424 and the
    // area ends at offset 451424.
    setg(begin, begin + (at - base_), begin + std::min(kPiece, size_ - base_));
  }

  std::vector<Piece> pieces_;
  std::size_t size_ = 0;
  std::size_t base_ = 0;  // the position of the read area's first byte
};

}  // namespace

// One file being received: bytes go in through Append and come out through stream(). The buffer
// has no overflow(), so writing to the stream itself fails.
class DownloadReception {
 public:
  void Append(const char* data, std::size_t n) { buffer_.Append(data, n); }
  std::iostream& stream() { return stream_; }

 private:
  ReceptionBuffer buffer_;
  // buffer_ is declared first, so it exists before the stream takes its address and outlives the
  // stream.
  std::iostream stream_{&buffer_};
};

dnldmode::dnldmode(std::istream* input, std::ostream* output, const MonitorImageRecord* image, TermCtrl* controller,
                   RuntimeContainer* surface) {
  // A surface counts only without a controller; with both given, the controller's blocks are
  // shared and the surface is ignored.
  if (!controller) surface_ = surface;
  set_option(image);
  input_ = input;
  output_ = output;
  set_name("Download Mode");
  argument_.reserve(kMaxArgument + 1);
  if (controller) share_blocks(*static_cast<base_terminal*>(controller));
  select_font(false);
}

// Defined here because the header only declares DownloadReception, and unique_ptr needs the
// complete type to delete it.
dnldmode::~dnldmode() = default;

uint32_t dnldmode::stored_files() { return g_stored_files; }
void dnldmode::reset_stored_files_for_test() { g_stored_files = 0; }
void dnldmode::set_reception_limit_for_test(uint32_t limit) { g_reception_limit = limit ? limit : kReceptionLimit; }

errorcode_t dnldmode::set_option(const MonitorImageRecord* image) {
  image_ = image;
  from_image_ = image ? monitor_image_unpack(*image) : RomImageRecord{};
  return 0;
}

// A record set by set_rom_record goes before the unpacked image record; null when there is
// neither, so callers must check.
const RomImageRecord* dnldmode::parts() const { return rom_record_ ? rom_record_ : image_ ? &from_image_ : nullptr; }

void dnldmode::select_font(bool image_font) {
  PS* ps = backend();
  if (!ps) return;
  if (!ps->isLegacyGraphic()) {
    ps->selectfont("arial", 1);
  } else if (image_font && parts() && parts()->fonts[0].type == 'Z' && parts()->fonts[0].data >= 0) {
    ps->selectfont(std::string(parts()->fonts[0].name).c_str(), 1);
  } else {
    ps->selectfont("default8859-1", 1);
  }
}

errorcode_t dnldmode::process_input() {
  if (!input_) return 0;
  int c = input_->get();
  if (c == EOF) {
    // Clears the end-of-file state so that a later call can read bytes that have arrived since.
    input_->clear();
    return 0;
  }
  return put_char(static_cast<uint8_t>(c));
}

bool dnldmode::collecting_data() const { return escape_state_ == 10 && command_ != 'F' && command_ != 'G'; }

// Gives the same result as put_char on each byte, only faster for data. Each pass takes a run of
// at least one byte or hands one byte to put_char, so the loop ends. For "ABC;" inside a D
// command, "ABC" is appended at once and ";" goes to put_char, which runs the command.
void dnldmode::put_block(const uint8_t* data, uint32_t size) {
  uint32_t k = 0;
  while (k < size) {
    // The data bytes of a command up to its ";", an ESC or the argument's limit, at once.
    if (collecting_data() && argument_.size() < kMaxArgument) {
      const uint32_t room = static_cast<uint32_t>(std::min<size_t>(size - k, kMaxArgument - argument_.size()));
      // The run ends before the first ESC or ";" (each found by the library's block search).
      const auto* escape = static_cast<const uint8_t*>(memchr(data + k, 0x1B, room));
      const uint32_t to_escape = escape ? static_cast<uint32_t>(escape - (data + k)) : room;
      const auto* end = static_cast<const uint8_t*>(memchr(data + k, ';', to_escape));
      const uint32_t n = end ? static_cast<uint32_t>(end - (data + k)) : to_escape;
      if (n > 0) {
        argument_.append(reinterpret_cast<const char*>(data + k), n);
        k += n;
        continue;
      }
    }
    put_char(data[k++]);
  }
}

errorcode_t dnldmode::put_char(uint8_t byte) {
  // Most bytes are data of a command being collected: appended at once.
  if (collecting_data() && byte != ';' && byte != 0x1B && argument_.size() < kMaxArgument) {
    argument_.push_back(static_cast<char>(byte));
    return 0;
  }
  // An ESC restarts the parser in any state, dropping an unfinished command without an answer. A
  // data byte 0x1B must therefore arrive DLE-escaped.
  if (byte == 0x1B) {
    escape_state_ = 2;
    return 0;
  }
  return handle_escape(byte);
}

errorcode_t dnldmode::handle_escape(uint8_t byte) {
  // States: 0 idle, 2 after ESC, 11 after "$", 10 inside a command until its ";". A byte that does
  // not fit returns 1 and leads back to 0.
  switch (escape_state_) {
    case 2:
      escape_state_ = byte == '$' ? 11 : 0;
      return byte == '$' ? 0 : 1;
    case 11:
      // strchr also matches the string's terminating NUL, so byte 0 has to be excluded separately.
      if (strchr("ABCDFG", byte) != nullptr && byte != 0) {
        command_ = static_cast<char>(byte);
        argument_.clear();
        escape_state_ = 10;
        return 0;
      }
      escape_state_ = 0;
      return 1;
    case 10:
      break;
    default:
      escape_state_ = 0;
      return 1;
  }
  // F and G take no argument: any other byte before the ";" cancels them without an answer.
  if ((command_ == 'F' || command_ == 'G') && byte != ';') {
    reset_command();
    return 0;
  }
  if (argument_.size() >= kMaxArgument) {
    // The error is shown and answered, then the command runs with what was collected.
    const char command = command_;
    const std::string collected = argument_;
    show_error(kTooManyCharacters);
    msg_put_info(kTooManyCharacters, kReportPriority, 0, 0, 0);
    command_ = command;
    argument_ = collected;
    execute();
    return 0;
  }
  if (byte != ';') {
    argument_ += static_cast<char>(byte);
    return 0;
  }
  execute();
  return 0;
}

void dnldmode::reset_command() {
  command_ = 0;
  argument_.clear();
  escape_state_ = 0;
}

void dnldmode::execute() {
  const char command = command_;
  switch (command) {
    case 'A': command_a(); break;
    case 'B': command_b(); break;
    case 'D': command_d(); break;
    case 'F': command_f(); break;
    case 'G': command_g(); break;
    // C is collected like the others but ends here with no action and no answer.
    default: break;
  }
  reset_command();
  set_input_timer(tickGet());
}

void dnldmode::reply(const std::string& text) {
  const std::string bytes = "\x1b" + text;
  write_answer(bytes.data(), bytes.size());
}

// Order matters for callers: the reset at the end clears argument_, so whatever they still need
// from it must be copied before. Without a container it returns early, with no answer and no
// reset.
void dnldmode::show_error(errorcode_t code) {
  // A change the state table refuses keeps the state; the error is shown anyway.
  (void)sysstate_set(SYSSTATE_DATA_DOWNLOAD);
  if (!container()) return;
  char formatted[16];
  snprintf(formatted, sizeof formatted, "0x%8.8X", code);
  if (auto* g = graphics()) {
    g->AddDownloadScreenText(2, "Error", formatted, true, false);
    const char* text = ErrorText(code);
    g->AddDownloadScreenText(2, " ", text ? text : formatted, true, false);
  }
  char answer[24];
  snprintf(answer, sizeof answer, "$f%04x;", code);
  reply(answer);
  reset_command();
}

void dnldmode::command_a() {
  const std::string& name = argument_;
  // These defaults are the answer for a name that is not found: "$affffffff,ffff;" after the ESC.
  uint32_t date = 0xFFFFFFFF;
  crc16_t crc = 0xFFFF;
  const RomPartHeader* header = nullptr;
  const RomPartTrailer* trailer = nullptr;
  char letter = 0;
  const RomImageRecord* r = parts();
  if (name == "MON_PIKT" && r) header = &r->pictures, trailer = &r->pictures_trailer, letter = 'P';
  if (name == "MON_INIT" && r) header = &r->init, trailer = &r->init_trailer, letter = 'I';
  if (name == "MON_FONT" && r) header = &r->fonts[0], trailer = &r->fonts_trailer, letter = 'Z';
  static const char* const kRecorded[] = {"MON3TOTL", "MON3Z1",   "MON3Z2",   "MON3Z3",   "MON3Z4",  "MON3TAST",
                                          "MON3NATI", "MON3INIT", "MON3PIKT", "MON3IHLT", "Q-9-SWU"};
  if (name == "MON_PIKT" || name == "MON_INIT" || name == "MON_FONT") {
    // The type letter shows that the part is present, and the trailer must be valid too; otherwise
    // the defaults stay.
    if (header && header->type == static_cast<uint8_t>(letter) && trailer->valid) {
      date = trailer->date;
      crc = trailer->crc;
    }
  } else if (std::any_of(std::begin(kRecorded), std::end(kRecorded), [&](const char* n) { return name == n; })) {
    time_t d;
    (void)ffs_finfo(name.c_str(), &crc, &d);  // always 0; an unrecorded name gets no CRC and no date
    date = static_cast<uint32_t>(d);
  } else if (FILE* f = ffs_fopen(name.c_str(), "r+b")) {
    fclose(f);
    time_t d;
    (void)ffs_finfo(name.c_str(), &crc, &d);  // always 0; an unrecorded name gets no CRC and no date
    date = static_cast<uint32_t>(d);
  }
  char answer[32];
  snprintf(answer, sizeof answer, "$a%08x,%04x;", date, static_cast<unsigned>(crc));
  reply(answer);
}

// Drops the data and both counters together; D and F then answer kBadStructure until the next B.
void dnldmode::discard_reception() {
  reception_.reset();
  received_ = 0;
  declared_ = 0;
}

errorcode_t dnldmode::command_b() {
  (void)sysstate_set(SYSSTATE_DATA_DOWNLOAD);  // a change the state table refuses keeps the state; the command goes on
  // The argument is name, CRC and date, the last two hexadecimal. In "TEST,1A2B,5F000000" the
  // commas are at 4 and 9, so the CRC field is the 4 characters from 5. With fewer than two
  // commas, a reception already open is left as it was.
  const size_t first = argument_.find(',');
  const size_t second = first == std::string::npos ? std::string::npos : argument_.find(',', first + 1);
  if (second == std::string::npos) {
    show_error(kTooFewCommas);
    msg_put_info(kTooFewCommas, kReportPriority, 0, 0, 0);
    return kTooFewCommas;
  }
  const std::string name = argument_.substr(0, first);
  // The name field holds 17 characters; a longer or unsafe name would store another file.
  if (name.size() > kMaxName || !ffs_name_is_safe(name.c_str())) {
    discard_reception();
    name_of_file_.clear();
    show_error(kBadStructure);
    return kBadStructure;
  }
  name_of_file_ = name;
  master_crc_ = static_cast<crc16_t>(HexNumber(argument_.substr(first + 1, second - first - 1)));
  computed_crc_ = crc16_init();
  date_ = static_cast<time_t>(HexNumber(argument_.substr(second + 1)));
  // A new B replaces an unfinished reception, and its counters must start from 0 again.
  discard_reception();
  reception_ = std::make_unique<DownloadReception>();
  if (!container()) return kRomNoContainer;
  select_font(false);
  if (auto* g = graphics()) {
    g->AddDownloadScreenValue(0, name_of_file_.c_str(), static_cast<int32_t>(ffs_file_size(name_of_file_.c_str()) * 1.2));
  }
  reply("$b1024;");
  return 0;
}

errorcode_t dnldmode::command_d() {
  if (!reception_) {
    show_error(kBadStructure);
    return kBadStructure;
  }
  // The last comma is searched because the data may hold commas itself: in "a,b,3" it is at index
  // 3, which equals the count 3.
  const size_t comma = argument_.rfind(',');
  if (comma == std::string::npos) {
    show_error(kTooFewCommas);
    msg_put_info(kTooFewCommas, kReportPriority, 0, 0, 0);
    return kTooFewCommas;
  }
  const uint32_t count = static_cast<uint32_t>(strtoul(argument_.c_str() + comma + 1, nullptr, 10));
  // The count covers the data as sent, DLE bytes included, so it is compared before decoding.
  if (count != comma) {
    show_error(kInstallScriptMissing);
    msg_put_info(kInstallScriptMissing, kMismatchPriority, 0, static_cast<uint32_t>(comma), count);
    return kInstallScriptMissing;
  }
  // DLE escapes: the DLE goes, the byte after it loses bit 6. Runs without a DLE are copied
  // whole.
  std::string& data = decoded_;
  data.clear();
  const char* text = argument_.data();
  for (size_t i = 0; i < comma;) {
    const void* found = memchr(text + i, 0x10, comma - i);
    const size_t dle = found ? static_cast<size_t>(static_cast<const char*>(found) - text) : comma;
    data.append(text + i, dle - i);
    if (dle == comma) break;
    // A DLE with nothing after it cannot be decoded. The block is dropped before the CRC, the
    // buffer or the counters change.
    if (dle + 1 == comma) {
      msg_put_info(kTrailingDle, kMismatchPriority, 0, 0, 0);
      return kTrailingDle;
    }
    // Clearing bit 6 turns 0x5B into ESC, 0x7B into ";" and 0x50 into DLE. The bytes 41 10 5B 42
    // thus become 41 1B 42.
    data += static_cast<char>(text[dle + 1] & 0xBF);
    i = dle + 2;
  }
  // The sum is made in 64 bits so that it cannot wrap, and it is checked before anything is
  // appended.
  if (uint64_t{received_} + data.size() > g_reception_limit) {
    show_error(kReceptionTooLarge);
    discard_reception();
    return kReceptionTooLarge;
  }
  // The CRC runs over the decoded bytes and continues from the previous block's value, so blocks
  // must be handled once each and in order.
  computed_crc_ = crc16_memory(reinterpret_cast<const uint8_t*>(data.data()), static_cast<uint32_t>(data.size()),
                               computed_crc_);
  reception_->Append(data.data(), data.size());
  received_ += static_cast<uint32_t>(data.size());
  // declared_ adds the bytes as sent and received_ the decoded ones, so declared_ is never the
  // smaller.
  declared_ += count;
  if (!container()) return kRomNoContainer;
  if (auto* g = graphics()) g->AddDownloadScreenValue(1, name_of_file_.c_str(), static_cast<int32_t>(declared_));
  reply("$d;");
  return 0;
}

errorcode_t dnldmode::command_f() {
  if (!reception_) {
    show_error(kBadStructure);
    return kBadStructure;
  }
  RomImage store(monitor_rom_image_host(container()));
  if (!container()) return kRomNoContainer;
  select_font(true);
  auto* g = graphics();
  // D limits only the decoded size; with many escapes the sent size can pass the limit although
  // every block was accepted.
  if (declared_ > g_reception_limit) {
    show_error(kReceptionTooLarge);
    if (g) g->AddDownloadScreenText(3, name_of_file_.c_str(), "failed", true, false);
    discard_reception();
    return kReceptionTooLarge;
  }
  if (g) g->AddDownloadScreenText(2, name_of_file_.c_str(), "programming file", true, false);
  std::iostream& received = reception_->stream();
  received.clear();
  // Reading starts at the first byte; an empty reception gives end of file at once.
  received.seekg(0);
  // The announced and the computed CRC are both handed to store(); they are not compared in this
  // class.
  const errorcode_t rc = store.store(name_of_file_.c_str(), master_crc_, computed_crc_, date_, &received);
  // The data goes whether or not storing worked, so another F needs a new B first.
  discard_reception();
  if (rc != 0) {
    show_error(rc);
    if (g) g->AddDownloadScreenText(3, name_of_file_.c_str(), "failed", true, false);
    return rc;
  }
  request_ = static_cast<int32_t>(kTermRequestReinit);
  if (g) g->AddDownloadScreenText(4, name_of_file_.c_str(), "success", true, false);
  select_font(true);
  reply("$e;");
  if (g_stored_files < kScrollAfter) {
    ++g_stored_files;
  } else if (g) {
    g->ScrollUp(20);
  }
  return 0;
}

void dnldmode::command_g() {
  uint8_t tuple[256] = {};
  uint16_t length = 0;
  // The answer when the tuple cannot be read. A role that is read ends at its NUL or after 32
  // characters.
  std::string role = "operator";
  if (MonitorParameters(container()).TupleRead(0, 155, tuple, sizeof tuple, &length) == 0) {
    tuple[sizeof tuple - 1] = 0;
    role.assign(reinterpret_cast<const char*>(tuple), strnlen(reinterpret_cast<const char*>(tuple), 32));
  }
  reply("$g" + role + ";");
}

// The caller gets a newly allocated terminal, or null for another mode, and must check for it.
base_terminal* make_download_terminal(int32_t mode, std::istream* input, std::ostream* output,
                                      const MonitorImageRecord* image, TermCtrl* controller) {
  if (mode == 3) return new tekterm(input, output, image, controller);
  if (mode == 4) return new dnldmode(input, output, image, controller);
  if (mode == 6) return new screendump(input, output, image, controller);
  return nullptr;
}
