// Snapshot files (".PST"): the byte-for-byte serialisation of a byte-code table, its writer,
// its size and its reader. Every field is packed little-endian without padding.
#include <algorithm>
#include <cstring>
#include <istream>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "buffered_stream.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/ps_errors.h"

namespace {

constexpr std::size_t kFullHeaderSize = 780;
constexpr std::size_t kReducedHeaderSize = 762;
constexpr std::size_t kVariableFixedSize = 114;
constexpr std::size_t kFontFixedSize = 120;
constexpr std::size_t kGlyphRecordSize = 20;
constexpr std::size_t kGlyphBlockSize = 4 + PSTAB_GLYPHS_PER_BLOCK * kGlyphRecordSize;  // 2564

// The smallest number of bytes one record of each section can take in a file; a count that
// needs more bytes than the file still holds is corrupt.
constexpr uint64_t kMinTextRecord = 4 + 4;
constexpr uint64_t kMinVariableRecord = kVariableFixedSize - 2;
// The most bytes one variable record can take: every text at its field's size.
constexpr std::size_t kMaxVariableRecord =
    kMinVariableRecord + PSVAR_NAME_SIZE + 2 * PSVAR_TEXT_SIZE + PSVAR_DECLARATION_SIZE;
constexpr uint64_t kMinPairRecord = 8;
constexpr uint64_t kMinMapRecord = 4 + 1 + 4;

constexpr bool kLittleEndianHost = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

bool ReducedHeader(int mode) { return mode == PSTAB_SNAPSHOT_REDUCED; }

std::size_t TextLength(const char* text, std::size_t field) { return strnlen(text, field - 1); }

// strnlen for the short texts of a record, read here in place: eight bytes a step, without
// the call and set-up a library routine costs for a text of a few dozen bytes.
std::size_t ShortTextLength(const char* text, std::size_t limit) {
  constexpr uint64_t kLow = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  std::size_t i = 0;
  for (; i + 8 <= limit; i += 8) {
    uint64_t word;
    std::memcpy(&word, text + i, sizeof word);
    if (((word - kLow) & ~word & kHigh) != 0) break;  // a zero byte among these eight
  }
  while (i < limit && text[i] != '\0') ++i;
  return i;
}

// n bytes as a text: up to their first NUL, at most field - 1 characters (field > 1).
void TextAtLength(PsVarText& text, const char* bytes, std::size_t n, std::size_t field) {
  text.assign(bytes, ShortTextLength(bytes, n < field ? n : field - 1));
}
// The same, told in place for the empty texts most fields of a variable hold.
inline void TextAt(PsVarText& text, const char* bytes, std::size_t n, std::size_t field) {
  if (n == 0 || bytes[0] == '\0') {
    text.clear();
  } else {
    TextAtLength(text, bytes, n, field);
  }
}

// The same for a text of a record read in place, where the bytes after every text are the
// record's too (at least its three flag words follow the last one): the scan reads whole words,
// up to seven bytes past the limit, and finds the first zero byte within its word at once.
std::size_t TextLengthInPlace(const char* text, std::size_t limit) {
  if (!kLittleEndianHost) return ShortTextLength(text, limit);  // the first zero is the lowest byte
  constexpr uint64_t kLow = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  for (std::size_t i = 0; i < limit; i += 8) {
    uint64_t word;
    std::memcpy(&word, text + i, sizeof word);
    // The lowest byte marked is the first zero (a borrow marks only bytes above it).
    const uint64_t zeros = (word - kLow) & ~word & kHigh;
    if (zeros != 0) return std::min(limit, i + (static_cast<std::size_t>(__builtin_ctzll(zeros)) >> 3));
  }
  return limit;
}

// A name of `length` bytes (at most the field's size) of a record read in place into the field
// of a new entry, which is clear: in whole words, the last one cut to the name's bytes. Answers
// the name's length up to its first NUL, at most field - 1 characters.
std::size_t NameInPlace(char* field, std::size_t size, const char* bytes, std::size_t length) {
  if (!kLittleEndianHost) {
    std::memcpy(field, bytes, length);
    if (length == size) field[size - 1] = '\0';
    return ShortTextLength(field, length);
  }
  constexpr uint64_t kLow = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  std::size_t text = length;  // the name's length, once its first NUL is found
  std::size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, sizeof word);
    std::memcpy(field + i, &word, sizeof word);
    const uint64_t zeros = (word - kLow) & ~word & kHigh;  // the lowest byte marked is the first zero
    if (zeros != 0 && text == length) text = i + (static_cast<std::size_t>(__builtin_ctzll(zeros)) >> 3);
  }
  if (i < length) {
    uint64_t word;
    std::memcpy(&word, bytes + i, sizeof word);
    word &= (uint64_t{1} << (8 * (length - i))) - 1;
    std::memcpy(field + i, &word, sizeof word);
    const uint64_t zeros = (word - kLow) & ~word & kHigh;  // the bytes cut off count as zeros
    if (text == length) text = std::min(length, i + (static_cast<std::size_t>(__builtin_ctzll(zeros)) >> 3));
  }
  if (length == size) {
    field[size - 1] = '\0';
    text = std::min(text, size - 1);
  }
  return text;
}

// n bytes of a record read in place as a text of a new entry, empty until now: up to their first
// NUL, at most field - 1 characters (field > 1). Most texts of a variable are empty and stay so.
inline void NewTextInPlace(PsVarText& text, const char* bytes, std::size_t n, std::size_t field) {
  if (n == 0 || bytes[0] == '\0') return;
  // A text in a record is followed by more than 16 of its bytes (the second text is a field of
  // 64, the flags and at least the second text follow every other).
  text.AssignToEmpty(bytes, TextLengthInPlace(bytes, n < field ? n : field - 1));
}

uint32_t PaddedLength(std::size_t length) { return static_cast<uint32_t>((length + 1 + 3) & ~std::size_t{3}); }

// ---------------------------------------------------------------------------------------------
// Writing

class SnapshotOutput {
 public:
  explicit SnapshotOutput(ostream_Wrapper_Interface& out) : out_(out) {}

  void Bytes(const void* data, std::size_t n) { out_.write(static_cast<const char*>(data), static_cast<std::streamsize>(n)); }
  void U16(uint16_t v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    Bytes(b, 2);
  }
  void U32(uint32_t v) {
    unsigned char b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    Bytes(b, 4);
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F64(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(bits >> (8 * i));
    Bytes(b, 8);
  }
  // A fixed text field: bounded copy into a NUL-filled scratch buffer.
  void Fixed(const char* text, std::size_t field) {
    char scratch[PSTAB_TEXT_SIZE] = {};
    std::memcpy(scratch, text, TextLength(text, field));
    Bytes(scratch, field);
  }
  void Padded(const char* text, std::size_t field) {
    const std::size_t length = TextLength(text, field);
    const uint32_t counted = PaddedLength(length);
    U32(counted);
    Bytes(text, length);
    static const char zeros[4] = {};
    Bytes(zeros, counted - length);
  }
  void Plain(const char* text, std::size_t length) {
    U32(static_cast<uint32_t>(length + 1));
    Bytes(text, length);
    Bytes("", 1);
  }
  void Words(const uint32_t* words, int count) {
    if (count <= 0) return;
    if (kLittleEndianHost) {
      Bytes(words, sizeof(uint32_t) * static_cast<std::size_t>(count));
    } else {
      for (int i = 0; i < count; ++i) U32(words[i]);
    }
  }

 private:
  ostream_Wrapper_Interface& out_;
};

// ---------------------------------------------------------------------------------------------
// Reading

// The reader works on bytes in memory: the header is taken from the stream on its own (a
// header-only read touches nothing else), the body through a window of the stream that is
// refilled as the reader goes (or in one piece from a stream that does not tell its size), and
// every field is then checked against the bytes that are really there.
class SnapshotInput {
 public:
  explicit SnapshotInput(std::istream& source) : in_(source) {}

  // The rest of a stream that holds `left` more bytes, through a window: the records after the
  // code are read from memory that stays in the processor's cache instead of from a copy of
  // the whole rest.
  void TakeRestWindowed(uint64_t left) {
    Allocate(static_cast<std::size_t>(std::min<uint64_t>(left, kWindow)));
    unread_ = left;
    Refill(0);
  }

  // Takes exactly n bytes from the stream; false when it ends before.
  bool Take(std::size_t n) {
    Allocate(n);
    if (n == 0) return true;
    in_.read(data_.get(), static_cast<std::streamsize>(n));
    size_ = static_cast<std::size_t>(in_.gcount());
    return size_ == n;
  }

  // Takes everything that is left in a stream that does not tell its size: in pieces, doubling
  // the buffer.
  void TakeRest() {
    Allocate(0);
    std::size_t capacity = 0;
    for (;;) {
      if (size_ == capacity) {
        const std::size_t grown = capacity == 0 ? std::size_t{1} << 16 : capacity * 2;
        std::unique_ptr<char[]> bigger(new char[grown]);
        if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
        data_ = std::move(bigger);
        capacity = grown;
      }
      in_.read(data_.get() + size_, static_cast<std::streamsize>(capacity - size_));
      const std::streamsize got = in_.gcount();
      if (got <= 0) break;
      size_ += static_cast<std::size_t>(got);
    }
    capacity_ = capacity;
  }

  // The bytes the stream still holds, kUnknown when it cannot tell (it is not seekable).
  uint64_t StreamRemaining() {
    const std::istream::pos_type here = in_.tellg();
    if (here == std::istream::pos_type(-1)) {
      in_.clear(in_.rdstate() & ~std::ios_base::failbit);
      return kUnknown;
    }
    in_.seekg(0, std::ios_base::end);
    const std::istream::pos_type end = in_.tellg();
    in_.clear(in_.rdstate() & ~std::ios_base::failbit);
    in_.seekg(here);
    if (end == std::istream::pos_type(-1) || end < here) return kUnknown;
    return static_cast<uint64_t>(end - here);
  }

  // Reads count code words straight from the stream; false when it ends before.
  bool StreamWords(uint32_t* words, int count) {
    const std::streamsize bytes = static_cast<std::streamsize>(sizeof(uint32_t) * static_cast<std::size_t>(count));
    in_.read(reinterpret_cast<char*>(words), bytes);
    if (in_.gcount() != bytes) return false;
    SwapWords(words, count);
    return true;
  }

  static constexpr uint64_t kUnknown = std::numeric_limits<uint64_t>::max();

  uint64_t Remaining() const { return size_ - pos_ + unread_; }
  // True when count records of at least minBytes each can still follow.
  bool Fits(uint64_t count, uint64_t minBytes) const { return count <= Remaining() / minBytes; }

  bool Bytes(void* data, std::size_t n) {
    if (!Ensure(n)) return false;
    if (n) std::memcpy(data, data_.get() + pos_, n);
    pos_ += n;
    return true;
  }
  bool U16(uint16_t& v) {
    unsigned char b[2];
    if (!Bytes(b, 2)) return false;
    v = static_cast<uint16_t>(b[0] | (b[1] << 8));
    return true;
  }
  bool U32(uint32_t& v) {
    unsigned char b[4];
    if (!Bytes(b, 4)) return false;
    v = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
        static_cast<uint32_t>(b[3]) << 24;
    return true;
  }
  bool I32(int32_t& v) {
    uint32_t u;
    if (!U32(u)) return false;
    v = static_cast<int32_t>(u);
    return true;
  }
  bool F64(double& v) {
    unsigned char b[8];
    if (!Bytes(b, 8)) return false;
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | b[i];
    std::memcpy(&v, &bits, sizeof v);
    return true;
  }
  // A fixed text field, always terminated in memory.
  bool Fixed(char* field, std::size_t size) {
    if (!Bytes(field, size)) return false;
    field[size - 1] = '\0';
    return true;
  }
  // A counted text into a field of `size` bytes: `error` for a bad length, the corrupt-table
  // code when the data ends early. A field known to hold only zeros is not cleared again.
  enum FieldState { kFieldUsed, kFieldClear };
  errorcode_t Counted(char* field, std::size_t size, errorcode_t error, FieldState state) {
    int32_t length = 0;
    if (!I32(length)) return PS_ERR_CORRUPT_TABLE;
    return CountedBody(field, size, length, error, state);
  }
  // The text of a counted text whose length was read already.
  errorcode_t CountedBody(char* field, std::size_t size, int32_t length, errorcode_t error, FieldState state) {
    if (length < 0 || static_cast<std::size_t>(length) > size || !Ensure(static_cast<std::size_t>(length))) {
      return error;
    }
    Bytes(field, static_cast<std::size_t>(length));
    if (static_cast<std::size_t>(length) < size) {
      if (state == kFieldClear) return 0;
      std::memset(field + length, 0, size - static_cast<std::size_t>(length));
    } else {
      field[size - 1] = '\0';
    }
    return 0;
  }
  // The same into a text held at its length.
  errorcode_t CountedText(PsVarText& text, std::size_t field, errorcode_t error) {
    int32_t length = 0;
    if (!I32(length)) return PS_ERR_CORRUPT_TABLE;
    return CountedTextBody(text, field, length, error);
  }
  // The same, handing out the text's bytes (up to its first NUL, at most field - 1) in place:
  // they stay valid until the next read.
  errorcode_t CountedTextBytes(const char*& bytes, std::size_t& length, std::size_t field, errorcode_t error) {
    int32_t counted = 0;
    if (!I32(counted)) return PS_ERR_CORRUPT_TABLE;
    if (counted < 0 || static_cast<std::size_t>(counted) > field || !Ensure(static_cast<std::size_t>(counted))) {
      return error;
    }
    const std::size_t n = static_cast<std::size_t>(counted);
    bytes = data_.get() + pos_;
    length = n == 0 ? 0 : ShortTextLength(bytes, n < field ? n : field - 1);
    pos_ += n;
    return 0;
  }
  errorcode_t CountedTextBody(PsVarText& text, std::size_t field, int32_t length, errorcode_t error) {
    if (length < 0 || static_cast<std::size_t>(length) > field || !Ensure(static_cast<std::size_t>(length))) {
      return error;
    }
    TakeText(text, static_cast<std::size_t>(length), field);
    return 0;
  }
  // A run of n fixed-size bytes checked at once: the bytes, or null when fewer remain. Skip
  // passes over them once read.
  const unsigned char* Peek(std::size_t n) {
    return Ensure(n) ? reinterpret_cast<const unsigned char*>(data_.get() + pos_) : nullptr;
  }
  void Skip(std::size_t n) { pos_ += n; }
  static uint32_t U32At(const unsigned char* b) {
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
  }
  bool FixedText(PsVarText& text, std::size_t field) {
    if (!Ensure(field)) return false;
    TakeText(text, field, field);
    return true;
  }
  bool Words(uint32_t* words, int count) {
    if (!Bytes(words, sizeof(uint32_t) * static_cast<std::size_t>(count))) return false;
    SwapWords(words, count);
    return true;
  }

 private:
  static constexpr std::size_t kWindow = std::size_t{1} << 16;

  // An empty buffer of n bytes, not filled: every byte is read before it is used.
  void Allocate(std::size_t n) {
    data_.reset(n > 0 ? new char[n] : nullptr);
    size_ = 0;
    pos_ = 0;
    capacity_ = n;
    unread_ = 0;
  }

  // True when n bytes lie in memory at pos_: from the window, refilled from the stream when
  // they run past its end. False when the data ends before.
  bool Ensure(std::size_t n) {
    if (n <= size_ - pos_) return true;
    if (n > Remaining()) return false;
    Refill(n);
    return n <= size_ - pos_;
  }

  // Moves the bytes not yet read to the front of the window (grown when `need` bytes would not
  // fit) and fills the rest of it from the stream. A stream that ends early ends the data.
  void Refill(std::size_t need) {
    const std::size_t kept = size_ - pos_;
    if (need > capacity_) {
      std::unique_ptr<char[]> bigger(new char[need]);
      if (kept > 0) std::memcpy(bigger.get(), data_.get() + pos_, kept);
      data_ = std::move(bigger);
      capacity_ = need;
    } else if (kept > 0 && pos_ > 0) {
      std::memmove(data_.get(), data_.get() + pos_, kept);
    }
    size_ = kept;
    pos_ = 0;
    const std::size_t room = static_cast<std::size_t>(std::min<uint64_t>(capacity_ - kept, unread_));
    if (room == 0) return;
    in_.read(data_.get() + kept, static_cast<std::streamsize>(room));
    const std::size_t got = static_cast<std::size_t>(in_.gcount());
    size_ += got;
    unread_ = got == room ? unread_ - got : 0;
  }

  static void SwapWords(uint32_t* words, int count) {
    if (!kLittleEndianHost) {
      for (int i = 0; i < count; ++i) words[i] = __builtin_bswap32(words[i]);
    }
  }

  // n bytes of the data as a text: up to its first NUL, at most field - 1 characters.
  void TakeText(PsVarText& text, std::size_t n, std::size_t field) {
    TextAt(text, data_.get() + pos_, n, field);
    pos_ += n;
  }

  std::istream& in_;
  std::unique_ptr<char[]> data_;
  std::size_t capacity_ = 0;  // bytes data_ can hold
  std::size_t size_ = 0;      // bytes read into data_
  std::size_t pos_ = 0;
  uint64_t unread_ = 0;  // bytes the stream still holds for the window
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Writer

ostream_Wrapper_Interface& CPSTab::SerializeToStream(ostream_Wrapper_Interface& out, int mode) {
  ostream_wrapper wrapper(out);
  WriteSnapshot(wrapper, mode);
  return out;
}

std::ostream& CPSTab::SerializeToOstream(std::ostream& out, int mode) {
  ostream_adapter adapter(out);
  ostream_wrapper wrapper(adapter);
  WriteSnapshot(wrapper, mode);
  return out;
}

void CPSTab::WriteSnapshot(ostream_Wrapper_Interface& stream, int mode) {
  SnapshotOutput out(stream);
  out.U32(magic_);
  out.U16(source_crc_);
  out.U32(source_time_);
  out.Fixed(project_version_, sizeof project_version_);
  if (!ReducedHeader(mode)) {
    out.Fixed(second_version_, sizeof second_version_);
    out.Fixed(compiler_major_minor_, sizeof compiler_major_minor_);
    out.U16(change_counter_);
  }
  for (int32_t corner : bbox_) out.I32(corner);
  out.I32(position_);
  out.I32(scaling_mode_);
  out.I32(count_);
  out.I32(GetStringConstantCount());
  out.I32(vars_->GetCount());
  out.Fixed(table_name_, sizeof table_name_);
  out.Fixed(table_info_, sizeof table_info_);
  reserved_word_ = -1;
  out.I32(reserved_word_);
  if (mode == PSTAB_SNAPSHOT_HEADER) {
    stream.flush();
    return;
  }

  out.Words(code_, count_);

  for (const PSTextEntry& entry : texts_) {
    out.Padded(entry.text.c_str(), PSTAB_TEXT_SIZE);
    out.I32(entry.position);
  }

  const int variables = vars_->GetCount();
  for (int i = 0; i < variables; ++i) {
    static const CPSVarEntry empty;
    const CPSVarEntry* e = vars_->GetEntry(i);
    if (!e) e = &empty;
    out.U32(e->type);
    out.Padded(e->name, sizeof e->name);
    out.U32(e->scope);
    out.U32(e->value);
    out.Padded(e->string_value.c_str(), PSVAR_TEXT_SIZE);
    out.U32(e->declared_type);
    out.U32(e->initial_value);
    out.Plain(e->declaration.c_str(), TextLength(e->declaration.c_str(), PSVAR_DECLARATION_SIZE));
    out.Plain(e->initial_text.c_str(), TextLength(e->initial_text.c_str(), PSVAR_TEXT_SIZE));
    out.Fixed(e->second_text.c_str(), PSVAR_NAME_SIZE);
    out.U32(e->read);
    out.U32(e->written);
    out.U32(e->reserved);
  }

  out.I32(GetFontCount());
  for (const PSFontEntry& font : fonts_) {
    for (double m : *font.matrix) out.F64(m);
    out.I32(font.default_glyph_position);
    out.F64(font.default_width);
    out.F64(font.default_height);
    out.I32(font.type);
    out.I32(font.compiled);
    out.I32(font.kind);
    out.I32(0);
    out.F64(font.nominal_size);
    out.Fixed(font.name, sizeof font.name);
    out.Fixed(font.version, sizeof font.version);
    out.I32(font.BlockCount());
    for (int b = 0; b < PSTAB_GLYPH_BLOCKS; ++b) {
      if (!font.blocks[b]) continue;
      out.I32(b);
      for (const PSGlyph& glyph : *font.blocks[b]) {
        out.I32(glyph.position);
        out.F64(glyph.width);
        out.F64(glyph.height);
      }
    }
  }

  out.I32(page_count_);
  for (int i = 0; i < page_count_; ++i) {
    out.I32(pages_[i].name_index);
    out.I32(pages_[i].position);
  }

  out.I32(GetCvxCount());
  for (const PSTabNamePosition& target : cvx_) {
    out.I32(target.name_index);
    out.I32(target.position);
  }

  out.I32(static_cast<int32_t>(procedures_.size()));
  for (const auto& procedure : procedures_) {
    out.Plain(procedure.first.c_str(), std::strlen(procedure.first.c_str()));
    out.I32(procedure.second);
  }
  stream.flush();
}

std::size_t CPSTab::GetSerializedSize(int mode) const {
  if (mode == PSTAB_SNAPSHOT_HEADER) return kFullHeaderSize;
  std::size_t size = ReducedHeader(mode) ? kReducedHeaderSize : kFullHeaderSize;
  size += 4 * static_cast<std::size_t>(count_ > 0 ? count_ : 0);
  for (const PSTextEntry& entry : texts_) size += PaddedLength(TextLength(entry.text.c_str(), PSTAB_TEXT_SIZE)) + 8;
  const int variables = vars_->GetCount();
  for (int i = 0; i < variables; ++i) {
    static const CPSVarEntry empty;
    const CPSVarEntry* e = vars_->GetEntry(i);
    if (!e) e = &empty;
    size += kVariableFixedSize + PaddedLength(TextLength(e->name, sizeof e->name)) +
            PaddedLength(TextLength(e->string_value.c_str(), PSVAR_TEXT_SIZE)) +
            TextLength(e->declaration.c_str(), PSVAR_DECLARATION_SIZE) +
            TextLength(e->initial_text.c_str(), PSVAR_TEXT_SIZE);
  }
  size += 4;
  for (const PSFontEntry& font : fonts_) size += kFontFixedSize + kGlyphBlockSize * static_cast<std::size_t>(font.BlockCount());
  size += 4 + 8 * static_cast<std::size_t>(page_count_);
  size += 4 + 8 * cvx_.size();
  size += 4;
  for (const auto& procedure : procedures_) size += std::strlen(procedure.first.c_str()) + 9;
  return size;
}

// ---------------------------------------------------------------------------------------------
// Reader

class PSTabSnapshotReader {
 public:
  PSTabSnapshotReader(CPSTab& table, std::istream& in) : t_(table), in_(in) {}

  errorcode_t Read(int mode) {
    t_.loaded_from_snapshot_ = 1;
    int32_t words = 0, texts = 0, variables = 0;
    if (!in_.Take(ReducedHeader(mode) ? kReducedHeaderSize : kFullHeaderSize) ||
        !ReadHeader(mode, words, texts, variables)) {
      return PS_ERR_CORRUPT_TABLE;
    }
    if (words < 0 || texts < 0 || variables < 0) return PS_ERR_CORRUPT_TABLE;
    t_.vars_->SetCount(variables);
    if (mode == PSTAB_SNAPSHOT_HEADER) return 0;
    errorcode_t rc;
    // The code, most of a snapshot, goes straight into the table when the stream tells how much
    // it holds; otherwise it is read from memory like the rest.
    const uint64_t left = in_.StreamRemaining();
    if (left != SnapshotInput::kUnknown) {
      if ((rc = ReadCodeFromStream(words, left)) != 0) return rc;
      in_.TakeRestWindowed(left - 4 * static_cast<uint64_t>(words));
    } else {
      in_.TakeRest();
      if ((rc = ReadCode(words)) != 0) return rc;
    }
    if ((rc = ReadTexts(texts)) != 0) return rc;
    if ((rc = ReadVariables(variables)) != 0) return rc;
    if ((rc = ReadFonts()) != 0) return rc;
    if ((rc = ReadPages()) != 0) return rc;
    if ((rc = ReadCvxTargets()) != 0) return rc;
    return ReadProcedures();
  }

 private:
  bool ReadHeader(int mode, int32_t& words, int32_t& texts, int32_t& variables) {
    bool ok = in_.U32(t_.magic_) && in_.U16(t_.source_crc_) && in_.U32(t_.source_time_) &&
              in_.Fixed(t_.project_version_, sizeof t_.project_version_);
    if (ok && !ReducedHeader(mode)) {
      ok = in_.Fixed(t_.second_version_, sizeof t_.second_version_) &&
           in_.Fixed(t_.compiler_major_minor_, sizeof t_.compiler_major_minor_) && in_.U16(t_.change_counter_);
    }
    for (int i = 0; ok && i < 4; ++i) ok = in_.I32(t_.bbox_[i]);
    return ok && in_.I32(t_.position_) && in_.I32(t_.scaling_mode_) && in_.I32(words) && in_.I32(texts) &&
           in_.I32(variables) && in_.Fixed(t_.table_name_, sizeof t_.table_name_) &&
           in_.Fixed(t_.table_info_, sizeof t_.table_info_) && in_.I32(t_.reserved_word_);
  }

  errorcode_t ReadCode(int32_t words) {
    if (!in_.Fits(static_cast<uint64_t>(words), 4)) return PS_ERR_CORRUPT_TABLE;
    errorcode_t rc = t_.AllocateExact(words);
    if (rc != 0) return rc;
    if (words > 0 && !in_.Words(t_.code_, words)) return PS_ERR_CORRUPT_TABLE;
    t_.count_ = words;
    return 0;
  }

  errorcode_t ReadCodeFromStream(int32_t words, uint64_t left) {
    if (static_cast<uint64_t>(words) > left / 4) return PS_ERR_CORRUPT_TABLE;
    errorcode_t rc = t_.AllocateExact(words);
    if (rc != 0) return rc;
    if (words > 0 && !in_.StreamWords(t_.code_, words)) return PS_ERR_CORRUPT_TABLE;
    t_.count_ = words;
    return 0;
  }

  errorcode_t ReadTexts(int32_t texts) {
    if (!in_.Fits(static_cast<uint64_t>(texts), kMinTextRecord)) return PS_ERR_TEXT_TABLE;
    t_.texts_.clear();
    t_.texts_.reserve(static_cast<std::size_t>(texts));
    for (int32_t i = 0; i < texts; ++i) {
      // Each text is made at its length in one step: most texts of a table are longer than a
      // string holds in place, and growing an empty one costs a second pass of checks.
      const char* bytes = nullptr;
      std::size_t length = 0;
      errorcode_t rc = in_.CountedTextBytes(bytes, length, PSTAB_TEXT_SIZE, PS_ERR_TEXT_TABLE);
      if (rc != 0) return rc;
      t_.texts_.push_back(PSTextEntry{std::string(bytes, length)});
      if (!in_.I32(t_.texts_.back().position)) return PS_ERR_CORRUPT_TABLE;
    }
    return 0;
  }

  errorcode_t ReadVariables(int32_t variables) {
    if (variables < 1) return 0;
    if (!in_.Fits(static_cast<uint64_t>(variables), kMinVariableRecord)) return PS_ERR_VARIABLE_TABLE_FULL;
    CPSVars& vars = *t_.vars_;
    errorcode_t rc = vars.BeginReading(variables);
    if (rc != 0) return rc;
    for (int32_t i = 0; i < variables; ++i) {
      CPSVarEntry& e = vars.AppendForReading();
      // Most records are read in place, here in the loop; those near the end of the data field
      // by field.
      const unsigned char* record = in_.Peek(kMaxVariableRecord);
      rc = record ? ReadVariableInPlace(vars, e, i, record) : ReadVariable(vars, e, i);
      if (rc != 0) {
        e = CPSVarEntry();  // a half-read entry is left empty
        vars.AbandonReading();
        return rc;
      }
    }
    vars.EndReading();
    return 0;
  }

  // A record read in place when the data holds as many bytes as the largest record takes: no
  // field can then run past the data, so only the lengths are checked, in the order and with
  // the code of the field-by-field reader below. The entry is a new one.
  [[gnu::always_inline]] errorcode_t ReadVariableInPlace(CPSVars& vars, CPSVarEntry& e, int32_t index,
                                                         const unsigned char* record) {
    const unsigned char* p = record;
    std::size_t length = 0;
    e.type = SnapshotInput::U32At(p);
    if (!FieldLength(p + 4, sizeof e.name, length)) return PS_ERR_VARIABLE_TABLE_FULL;
    p += 8;
    vars.QueueReadName(index, NameInPlace(e.name, sizeof e.name, Chars(p), length));
    p += length;
    e.scope = SnapshotInput::U32At(p);
    e.value = SnapshotInput::U32At(p + 4);
    p += 8;
    if (!CountedTextAt(p, e.string_value, PSVAR_TEXT_SIZE)) return PS_ERR_VARIABLE_TABLE_FULL;
    e.declared_type = SnapshotInput::U32At(p);
    e.initial_value = SnapshotInput::U32At(p + 4);
    p += 8;
    if (!CountedTextAt(p, e.declaration, PSVAR_DECLARATION_SIZE) ||
        !CountedTextAt(p, e.initial_text, PSVAR_TEXT_SIZE)) {
      return PS_ERR_VARIABLE_TABLE_FULL;
    }
    NewTextInPlace(e.second_text, Chars(p), PSVAR_NAME_SIZE, PSVAR_NAME_SIZE);
    p += PSVAR_NAME_SIZE;
    e.read = SnapshotInput::U32At(p);
    e.written = SnapshotInput::U32At(p + 4);
    e.reserved = SnapshotInput::U32At(p + 8);
    in_.Skip(static_cast<std::size_t>(p + 12 - record));
    return 0;
  }

  // The length of a counted text at b when it fits a field of `field` bytes.
  static bool FieldLength(const unsigned char* b, std::size_t field, std::size_t& length) {
    const int32_t counted = static_cast<int32_t>(SnapshotInput::U32At(b));
    if (counted < 0 || static_cast<std::size_t>(counted) > field) return false;
    length = static_cast<std::size_t>(counted);
    return true;
  }
  // A counted text at p of a record read in place into a new entry's text of a field of `field`
  // bytes, p then past it; false for a length that does not fit the field.
  static bool CountedTextAt(const unsigned char*& p, PsVarText& text, std::size_t field) {
    std::size_t length = 0;
    if (!FieldLength(p, field, length)) return false;
    NewTextInPlace(text, Chars(p + 4), length, field);
    p += 4 + length;
    return true;
  }
  static const char* Chars(const unsigned char* b) { return reinterpret_cast<const char*>(b); }

  // The fixed-size runs between the counted texts of a record are checked as a whole: a record
  // that ends inside one is corrupt, as it is when read field by field.
  errorcode_t ReadVariable(CPSVars& vars, CPSVarEntry& e, int32_t index) {
    errorcode_t rc;
    const unsigned char* p = in_.Peek(8);  // type, name length
    if (!p) return PS_ERR_CORRUPT_TABLE;
    e.type = SnapshotInput::U32At(p);
    int32_t length = static_cast<int32_t>(SnapshotInput::U32At(p + 4));
    in_.Skip(8);
    if ((rc = in_.CountedBody(e.name, sizeof e.name, length, PS_ERR_VARIABLE_TABLE_FULL, SnapshotInput::kFieldClear)) !=
        0) {
      return rc;
    }
    // The name goes to the index while it is at hand, not in a second pass over the entries.
    vars.QueueReadName(index, ShortTextLength(e.name, static_cast<std::size_t>(length)));
    if (!(p = in_.Peek(12))) return PS_ERR_CORRUPT_TABLE;  // scope, value, string value length
    e.scope = SnapshotInput::U32At(p);
    e.value = SnapshotInput::U32At(p + 4);
    length = static_cast<int32_t>(SnapshotInput::U32At(p + 8));
    in_.Skip(12);
    if ((rc = in_.CountedTextBody(e.string_value, PSVAR_TEXT_SIZE, length, PS_ERR_VARIABLE_TABLE_FULL)) != 0) return rc;
    if (!(p = in_.Peek(12))) return PS_ERR_CORRUPT_TABLE;  // declared type, initial value, declaration length
    e.declared_type = SnapshotInput::U32At(p);
    e.initial_value = SnapshotInput::U32At(p + 4);
    length = static_cast<int32_t>(SnapshotInput::U32At(p + 8));
    in_.Skip(12);
    if ((rc = in_.CountedTextBody(e.declaration, PSVAR_DECLARATION_SIZE, length, PS_ERR_VARIABLE_TABLE_FULL)) != 0) {
      return rc;
    }
    if ((rc = in_.CountedText(e.initial_text, PSVAR_TEXT_SIZE, PS_ERR_VARIABLE_TABLE_FULL)) != 0) return rc;
    if (!in_.Peek(PSVAR_NAME_SIZE + 12)) return PS_ERR_CORRUPT_TABLE;  // second text, three flag words
    in_.FixedText(e.second_text, PSVAR_NAME_SIZE);
    p = in_.Peek(12);
    e.read = SnapshotInput::U32At(p);
    e.written = SnapshotInput::U32At(p + 4);
    e.reserved = SnapshotInput::U32At(p + 8);
    in_.Skip(12);
    return 0;
  }

  errorcode_t ReadFonts() {
    int32_t fonts = 0;
    if (!in_.I32(fonts)) return PS_ERR_CORRUPT_TABLE;
    if (fonts < 0 || !in_.Fits(static_cast<uint64_t>(fonts), kFontFixedSize)) return PS_ERR_CORRUPT_TABLE;
    if (fonts == 0) return 0;
    t_.fonts_.clear();
    t_.fonts_.reserve(static_cast<std::size_t>(fonts));
    for (int32_t f = 0; f < fonts; ++f) {
      t_.fonts_.emplace_back();
      PSFontEntry& font = t_.fonts_.back();
      int32_t reserved = 0, blocks = 0;
      bool ok = true;
      for (double& m : *font.matrix) ok = ok && in_.F64(m);
      ok = ok && in_.I32(font.default_glyph_position) && in_.F64(font.default_width) &&
           in_.F64(font.default_height) && in_.I32(font.type) && in_.I32(font.compiled) && in_.I32(font.kind) &&
           in_.I32(reserved) && in_.F64(font.nominal_size) && in_.Fixed(font.name, sizeof font.name) &&
           in_.Fixed(font.version, sizeof font.version) && in_.I32(blocks);
      if (!ok || blocks < 0 || blocks > PSTAB_GLYPH_BLOCKS ||
          !in_.Fits(static_cast<uint64_t>(blocks), kGlyphBlockSize)) {
        return PS_ERR_CORRUPT_TABLE;
      }
      for (int32_t b = 0; b < blocks; ++b) {
        int32_t index = 0;
        if (!in_.I32(index) || index < 0 || index >= PSTAB_GLYPH_BLOCKS) return PS_ERR_CORRUPT_TABLE;
        if (!font.blocks[index]) font.blocks[index] = std::make_unique<PSGlyphBlock>();
        for (PSGlyph& glyph : *font.blocks[index]) {
          if (!in_.I32(glyph.position) || !in_.F64(glyph.width) || !in_.F64(glyph.height)) {
            return PS_ERR_CORRUPT_TABLE;
          }
        }
      }
    }
    return 0;
  }

  errorcode_t ReadPages() {
    int32_t pages = 0;
    if (!in_.I32(pages) || pages < 0) return PS_ERR_CORRUPT_TABLE;
    if (pages > PSTAB_MAX_PAGES) {
      msg_put_info(PS_ERR_PAGE_TABLE_FULL, PS_PRIO_ERROR, 0, static_cast<uint32_t>(pages), 0);
      return PS_ERR_PAGE_TABLE_FULL;
    }
    for (int32_t i = 0; i < pages; ++i) {
      if (!in_.I32(t_.pages_[i].name_index) || !in_.I32(t_.pages_[i].position)) return PS_ERR_CORRUPT_TABLE;
    }
    t_.page_count_ = pages;
    return 0;
  }

  errorcode_t ReadCvxTargets() {
    int32_t targets = 0;
    if (!in_.I32(targets) || targets < 0 || !in_.Fits(static_cast<uint64_t>(targets), kMinPairRecord)) {
      return PS_ERR_CORRUPT_TABLE;
    }
    t_.cvx_.clear();
    t_.ReserveCvxBlock(static_cast<std::size_t>(targets));
    for (int32_t i = 0; i < targets; ++i) {
      PSTabNamePosition target;
      if (!in_.I32(target.name_index) || !in_.I32(target.position)) return PS_ERR_CORRUPT_TABLE;
      t_.cvx_.push_back(target);
    }
    return 0;
  }

  errorcode_t ReadProcedures() {
    int32_t procedures = 0;
    if (!in_.I32(procedures) || procedures < 0 || !in_.Fits(static_cast<uint64_t>(procedures), kMinMapRecord)) {
      return PS_ERR_CORRUPT_TABLE;
    }
    for (int32_t i = 0; i < procedures; ++i) {
      int32_t length = 0;
      if (!in_.I32(length) || length < 1 || static_cast<uint64_t>(length) > in_.Remaining()) {
        return PS_ERR_CORRUPT_TABLE;
      }
      // Names of any length are read; the stream must back every byte of them and the position
      // after them. The name is its bytes up to the first NUL, taken from where they lie.
      const std::size_t bytes = static_cast<std::size_t>(length);
      const unsigned char* record = in_.Peek(bytes + 4);
      if (!record) return PS_ERR_CORRUPT_TABLE;
      const std::string_view name(Chars(record), strnlen(Chars(record), bytes));
      const int32_t position = static_cast<int32_t>(SnapshotInput::U32At(record + bytes));
      in_.Skip(bytes + 4);
      // The writer stores the names in order: each new one belongs at the end; a name given
      // twice takes its last position.
      const std::size_t before = t_.procedures_.size();
      auto at = t_.procedures_.emplace_hint(t_.procedures_.end(), std::piecewise_construct,
                                            std::forward_as_tuple(name), std::forward_as_tuple(position));
      if (t_.procedures_.size() == before) at->second = position;
    }
    return 0;
  }

  CPSTab& t_;
  SnapshotInput in_;
};

errorcode_t CPSTab::Deserialize(std::istream& in, int mode) {
  PSTabSnapshotReader reader(*this, in);
  return reader.Read(mode);
}
