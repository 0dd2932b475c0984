/*
 * Parses an XML document pulled block by block from a caller's source and reports its parts
 * through the handlers stored in xml_parser_t. The input functions turn arriving blocks into a
 * buffer of UTF-8 with LF line ends; Parse settles the encoding and the XML declaration on it,
 * then ParseContent alternates between ParseText and ParseMarkup until the input ends. Open
 * elements and the namespace bindings they declared live on two stacks that grow and shrink
 * together. Errors go through Fail, which sets error_code in the parser and returns false, so a
 * failing step unwinds through its callers' false returns. Because a pull can move the buffer,
 * code copies out what it has scanned before it asks for more input.
 */
#include "libparsifal/xml_parser.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <string_view>
#include <vector>

namespace {

// Both ends are inclusive. Sixteen bits are enough because NameTable covers code points up to
// 0xFFFF.
struct NameRange {
  uint16_t first;
  uint16_t last;
};
#include "xml_name_chars.inc"

// Bit flags, so that one table byte can say both that a character may start a name and that it may
// continue one.
constexpr uint8_t kNameStart = 1;
constexpr uint8_t kNameChar = 2;

// One byte per code point of the Basic Multilingual Plane; characters beyond it are no
// name characters.
struct NameTable {
  uint8_t bits[65536];
  NameTable() : bits{} {
    for (const NameRange& r : kNameStartRanges) {
      // The counter is wider than the range ends on purpose: a 16-bit counter would wrap at a
      // range ending in 0xFFFF and the loop would not stop.
      for (uint32_t c = r.first; c <= r.last; ++c) bits[c] |= kNameStart;
    }
    for (const NameRange& r : kNameCharRanges) {
      for (uint32_t c = r.first; c <= r.last; ++c) bits[c] |= kNameChar;
    }
  }
};

// The 64 KiB table is built on the first call and shared by later ones; C++ makes the
// initialisation of a local static thread-safe.
const NameTable& Names() {
  static const NameTable table;
  return table;
}

// Byte classes of the scanning loops. Line ends arrive as LF only.
enum ByteClass : uint8_t {
  kPlain,    // a character that needs no attention
  kSpace,    // space, tab, LF
  kLess,     // '<'
  kAmp,      // '&'
  kBracket,  // ']' (text) or a quote (attribute values)
  kControl,  // a control character that XML does not allow
  kHigh,     // start of a multi-byte sequence
};

// Two views of the same 256 byte values, one for content and one for attribute values, so that the
// scanning loops decide with a single look-up whether a byte needs work.
struct ClassTables {
  uint8_t text[256];
  uint8_t attr[256];
  ClassTables() {
    for (int i = 0; i < 256; ++i) {
      uint8_t c = kPlain;
      if (i < 0x20) c = (i == '\t' || i == '\n' || i == '\r') ? kSpace : kControl;
      if (i >= 0x80) c = kHigh;
      text[i] = attr[i] = c;
    }
    auto at = [](char c) { return static_cast<uint8_t>(c); };
    text[at(' ')] = kSpace;
    text[at('<')] = attr[at('<')] = kLess;
    text[at('&')] = attr[at('&')] = kAmp;
    text[at(']')] = kBracket;
    // Both quote characters are marked; ParseAttributeValue compares with the opening quote to
    // tell the closing one from an ordinary character.
    attr[at('"')] = attr[at('\'')] = kBracket;
    // In attribute values a space needs no work; tab and LF may become spaces.
    attr[at(' ')] = kPlain;
  }
};

const ClassTables& Classes() {
  static const ClassTables tables;
  return tables;
}

// Fail indexes this table with the error code, so the order must follow the XML_PARSER_ERR values.
// The placeholders fix which arguments a Fail call must pass: the mismatch message takes two
// strings, the fatal one an int, and a call that passes fewer has undefined behaviour.
const char* const kMessages[] = {
    "",
    "Out of memory",
    "Fatal error (code: %d)",
    "Invalid token",
    "Invalid name",
    "End tag '%s' was not expected here",
    "Reference to undefined entity '%s'",
    "Whitespace not allowed here",
    "Whitespace required",
    "Tag '%s' was not closed",
    "Expected '%s', found '%s'",
    "Expected '%s'",
    "Only one top level element is allowed",
    "Invalid at the top level of the document",
    "Undefined namespace prefix '%s'",
    "Duplicate attribute '%s'",
    "Encoding error",
    "Unsupported encoding '%s'",
    "Invalid %s declaration",
    "Invalid value for attribute '%s'",
    "Parsing aborted",
    "Illegal character",
    "Recursive reference in entity '%s'",
    "I/O error",
    "Switch from encoding '%s' to '%s' is not supported",
};

constexpr const char* kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
constexpr const char* kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";

constexpr int kBlock = 512;        // bytes pulled from the input source per call
constexpr size_t kDropAfter = 4096;  // consumed bytes kept at most in the input buffer
constexpr int32_t kNameBlock = 128;
constexpr int32_t kTextBlock = 4096;

// Special values of a uri reference besides binding indexes.
constexpr int kNoUri = -1;
constexpr int kXmlUri = -2;
constexpr int kXmlnsUri = -3;

// CR is left out because Append has replaced it by LF before a scanner sees it. The int parameter
// lets callers pass the -1 of Peek, which counts as no space.
bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n'; }

// Folds ASCII letters only, so the locale has no influence. The loop stops at the shorter string's
// end, and the last comparison is true only when both ended there: "utf-8" equals "UTF-8", but
// "UTF-80" does not.
bool EqualNoCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return *a == *b;
}

// Applied to decoded input and to character references alike. Surrogates and the two noncharacters
// at the end of the first plane are refused; CR is allowed because a reference such as &#13; may
// produce it.
bool IsXmlChar(uint32_t c) {
  if (c < 0x20) return c == '\t' || c == '\n' || c == '\r';
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  if (c == 0xFFFE || c == 0xFFFF) return false;
  return c <= 0x10FFFF;
}

// Needs room for four bytes in out and returns how many it wrote, without a terminator. For 0x20AC
// the third branch gives E2 82 AC. The value must be tested beforehand, as ParseReference does
// with IsXmlChar.
int EncodeUtf8(uint32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

// The buffered input: blocks pulled from the source, line ends turned into LF and
// ISO-8859-1 turned into UTF-8 on arrival; UTF-8 input is tested where it is read.
struct Reader {
  // Offsets keep the order counted <= pos <= len <= cap while a document is read. Bytes before pos
  // are consumed and may be dropped by Compact, so an offset kept across a pull is no longer
  // reliable.
  xml_input_source_t source = nullptr;
  void* data = nullptr;
  char* buf = nullptr;
  size_t len = 0;
  size_t cap = 0;
  size_t pos = 0;
  // Also set after a source error, so that the source is not called again in this run.
  bool eof = false;
  // Set by the first call of the source, whatever it returned; until then Line answers -1.
  bool has_input = false;
  // The last block ended in CR, which is already stored as LF. An LF that opens the next block
  // belongs to it and must be dropped.
  bool pending_cr = false;
  // Turns on the conversion in Append. It stays off until the byte-order mark has been tested,
  // since converting would change the bytes of that mark.
  bool latin1 = false;
  // Position bookkeeping: line of the byte at `counted`, start of the current line in the
  // buffer (-1 when it was dropped) and the characters of that line already dropped.
  int64_t line = 1;
  size_t counted = 0;
  std::ptrdiff_t line_start = 0;
  int64_t col_prefix = 0;
};

// One namespace declaration. A default declaration has an empty prefix and is told apart by
// is_default.
struct Binding {
  std::string prefix;
  std::string uri;
  bool is_default = false;
};

// An open element. Its name parts are kept as offsets because the text may move while the buffer
// grows. With namespaces on, "a:b" is stored as "a:b", NUL, "a", NUL, which gives qname_length 3,
// local_offset 2 and prefix_offset 4.
struct Element {
  xml_text_buffer_t name;  // "qname\0prefix\0"
  int32_t qname_length;
  int32_t local_offset;  // -1: empty local name
  int32_t prefix_offset;  // -1: empty prefix
  // Index into bindings_, or kNoUri. The index stays valid while the element is open, since its
  // children drop only bindings added after it.
  int uri;
  // Size of bindings_ before this tag was read; PopElement cuts the list back to it, which ends
  // the scope of the element's own declarations.
  size_t bindings_mark;
};

enum Encoding { kEncodingNone, kEncodingUtf8, kEncodingLatin1 };

// Counts the bytes that are not UTF-8 continuation bytes, so the two bytes C3 A9 count as one
// character.
int64_t CountChars(const char* p, size_t n) {
  int64_t count = 0;
  for (size_t i = 0; i < n; ++i) {
    if ((static_cast<uint8_t>(p[i]) & 0xC0) != 0x80) ++count;
  }
  return count;
}

// The state behind one xml_parser_t, reused from one Parse call to the next. The parser object
// holds the handlers, the flags and the error fields; p_ points back to it and does not own it.
class Runtime {
 public:
  explicit Runtime(xml_parser_t* parser) : p_(parser) {}
  ~Runtime();
  bool Init();
  int Parse(xml_input_source_t source, void* data, const char* encoding);
  int Line();
  int Column();
  // The line reached when the last run ended, kept because Parse frees the buffer that Line needs.
  int last_line = -1;
  // Public because xml_parser_create hands out its address. Parse therefore assigns a fresh Reader
  // in place and does not replace the object.
  Reader r;

 private:
  // Error recording: the first error wins; later ones are dropped.
  bool Fail(int code, ...);
  // Turns a handler's return value into the parser's own result: 1 aborts the parse, other values
  // let it go on.
  bool Handler(int rc) { return rc == 1 ? Fail(XML_PARSER_ERR_ABORTED) : true; }

  // Input.
  bool FillOnce();
  bool Append(const char* block, size_t n);
  void Compact();
  void Sync();
  // Pulls blocks until n unread bytes are in view. False means that the input ended or failed
  // first; the bytes that did arrive remain readable. The pull may reallocate or compact the
  // buffer, so pointers into r.buf and absolute offsets taken before the call are stale
  // afterwards, while distances from r.pos still hold.
  bool Ensure(size_t n) {
    while (r.len - r.pos < n) {
      if (!FillOnce()) return false;
    }
    return true;
  }
  // Gives the next byte without consuming it. The -1 stands for the end of the input and for a
  // read error alike; callers that must tell them apart look at error_code.
  int Peek() {
    if (r.pos < r.len) return static_cast<uint8_t>(r.buf[r.pos]);
    return Ensure(1) ? static_cast<uint8_t>(r.buf[r.pos]) : -1;
  }
  // Consumes nothing. A read error also gives false, so a caller that tries another reading of the
  // bytes after a mismatch has to check error_code first.
  bool Matches(const char* text, size_t n) {
    return Ensure(n) && std::memcmp(r.buf + r.pos, text, n) == 0;
  }
  bool SkipSpaces();
  // Decodes the multi-byte character at the read position (not consumed).
  bool DecodeHigh(uint32_t* cp, int* n);
  bool AppendHigh(xml_text_buffer_t* out);
  bool Put(xml_text_buffer_t* out, const char* bytes, size_t n) {
    if (n == 0) return true;
    return xml_text_buffer_append(out, bytes, static_cast<int32_t>(n)) != nullptr || Fail(XML_PARSER_ERR_MEMORY);
  }
  bool ReadName(xml_text_buffer_t* out, int* stop);

  // Encodings and the prolog.
  bool SelectEncoding(const char* name);
  bool ConvertTail();
  bool ReadWideDeclaration(int unit, int significant);
  bool ParseXmlDeclaration();
  bool ReadPseudoValue(std::string* value);

  // Content.
  bool ParseContent();
  bool ParseText();
  bool FlushText();
  bool ParseReference(xml_text_buffer_t* out, bool* space);
  bool ParseMarkup();
  bool ParseStartTag();
  bool ParseAttribute();
  bool ParseAttributeValue(int quote, xml_text_buffer_t* out);
  bool FinishTag(Element* element);
  bool ParseEndTag();
  template <typename Ends>
  bool ScanTo(uint8_t first, xml_text_buffer_t* out, const char* missing, Ends ends);
  bool ParseComment();
  bool ParseCData();
  bool ParseProcessingInstruction();
  bool ParseDoctype();
  bool ReadLiteral(std::string* value);
  void PopElement();
  void ClearAttributes();
  void Reset();
  const char* UriText(int uri) const;
  int FindBinding(const char* prefix, size_t n, bool is_default) const;
  void AddBinding(Binding binding);
  void DropBindings(size_t mark);
  bool SplitName(xml_text_buffer_t* name, int32_t* qname_length, int32_t* local_offset, int32_t* prefix_offset);

  xml_parser_t* p_;
  // Pushing may move the entries, so a pointer to an element does not survive the next push.
  std::vector<Element> stack_;
  // Grows through AddBinding and shrinks from the end through DropBindings, so an index stays the
  // same as long as its binding is in force.
  std::vector<Binding> bindings_;
  // The bindings in force, by prefix (and the default ones): their indexes in bindings_, the
  // innermost last, so that a look-up never walks the declarations of the document.
  std::unordered_map<std::string, std::vector<size_t>> by_prefix_;
  std::vector<size_t> defaults_;
  // The attributes of the tag being read. The start handler receives this very list, and it is
  // emptied right after that call.
  xml_item_vector_t* attributes_ = nullptr;
  // Supplies the name and value buffers of elements and attributes, so it has to outlive them.
  xml_block_pool_t* pool_ = nullptr;
  // Character data not yet reported. ParseText flushes it before markup is read, which lets
  // ParseCData use the same buffer.
  xml_text_buffer_t text_{};
  // Short-lived name: an entity reference, an end tag, the target of a processing instruction or
  // the name in a DOCTYPE. Each user empties it first.
  xml_text_buffer_t scratch_{};
  xml_text_buffer_t scratch2_{};
  // Views into the name buffers of attributes_, filled only for tags with more than 16 attributes.
  // It has to be emptied together with those buffers.
  std::unordered_set<std::string_view> attribute_names_;
  // The spelling under which the single-byte encoding was chosen, for later comparison and for
  // messages; it stays empty for UTF-8.
  std::string kept_encoding_;
  Encoding encoding_ = kEncodingNone;
  // True once text_ holds something other than white space; it decides which handler FlushText
  // calls.
  bool nonspace_ = false;
  bool root_seen_ = false;
  bool doctype_seen_ = false;
  // Set once the first bytes were tested for a byte-order mark or wide units; until then
  // SelectEncoding postpones the conversion.
  bool prolog_checked_ = false;
};

Runtime::~Runtime() {
  // Reset comes first because it releases element and attribute buffers drawn from the pool and
  // walks attributes_, both of which are freed below.
  Reset();
  std::free(r.buf);
  xml_text_buffer_release(&text_);
  xml_text_buffer_release(&scratch_);
  xml_text_buffer_release(&scratch2_);
  xml_item_vector_free(attributes_);
  xml_block_pool_free(pool_);
}

// On failure it leaves what was already created to the destructor, which xml_parser_create
// triggers by deleting the object.
bool Runtime::Init() {
  pool_ = xml_block_pool_create(128, 8);
  if (pool_ == nullptr) return false;
  if (xml_item_vector_create(&attributes_, 0, sizeof(xml_attribute_t)) == nullptr) return false;
  xml_text_buffer_init(&text_, kTextBlock, 0);
  xml_text_buffer_init(&scratch_, kNameBlock, 0);
  xml_text_buffer_init(&scratch2_, kNameBlock, 0);
  return true;
}

// Returns false in each case, so that callers can write "return Fail(...)". Without an error
// handler only the code is recorded; text, line and column keep the values Parse gave them at the
// start.
bool Runtime::Fail(int code, ...) {
  if (p_->error_code != 0) return false;
  p_->error_code = code;
  if (p_->on_error == nullptr) return false;
  va_list args;
  va_start(args, code);
  std::vsnprintf(p_->error_text, sizeof(p_->error_text), kMessages[code], args);
  va_end(args);
  // The position reported is that of r.pos at this moment, so a caller that wants the error shown
  // elsewhere must move r.pos before failing.
  p_->error_line = Line();
  p_->error_column = r.buf != nullptr ? Column() : -1;
  p_->on_error(p_);
  return false;
}

// ---------------------------------------------------------------------------------------
// Input

bool Runtime::FillOnce() {
  // Pulls one block. True does not promise new bytes: an empty block sets eof and still returns
  // true, and the next call then gives false, which ends the loop in Ensure.
  if (r.eof) return false;
  // Done before the new bytes are appended, so the space of consumed bytes is reused instead of
  // growing the buffer. This is the step that shifts r.pos.
  Compact();
  char block[kBlock];
  int got = 0;
  const int rc = r.source(block, kBlock, &got, r.data);
  r.has_input = true;
  switch (rc) {
    case XML_INPUT_ERROR:
      r.eof = true;
      return Fail(XML_PARSER_ERR_IO);
    case XML_INPUT_CONVERSION_ERROR:
      r.eof = true;
      return Fail(XML_PARSER_ERR_ENCODING);
    case XML_INPUT_NO_MEMORY:
      r.eof = true;
      return Fail(XML_PARSER_ERR_MEMORY);
    case XML_INPUT_OUT_OF_BUFFER:
    case XML_INPUT_LIMIT:
      r.eof = true;
      return Fail(XML_PARSER_ERR_FATAL, rc);
    default:
      break;
  }
  // The count comes from the caller's source and is used as a length for the 512-byte block, so it
  // is checked before anything reads that far.
  if (got < 0 || got > kBlock) {
    r.eof = true;
    return Fail(XML_PARSER_ERR_FATAL, static_cast<int>(XML_INPUT_OUT_OF_BUFFER));
  }
  // A source that delivers nothing and still promises more would keep the parse spinning:
  // an empty block ends the input.
  if (rc != 0 || got == 0) r.eof = true;
  if (!Append(block, static_cast<size_t>(got))) {
    r.eof = true;
    return Fail(XML_PARSER_ERR_MEMORY);
  }
  return true;
}

// Adds a block with line ends and, when latin1 is set, characters converted. False means that
// memory ran out; the bytes already buffered are then untouched, because a failed realloc keeps
// the old block.
bool Runtime::Append(const char* block, size_t n) {
  // A Latin-1 byte can become two bytes, hence twice the block size. For a first block of 512
  // bytes need is 1025, so the capacity goes from 1024 to 2048.
  const size_t need = r.len + 2 * n + 1;
  if (need > r.cap) {
    size_t cap = r.cap < 1024 ? 1024 : r.cap;
    while (cap < need) cap *= 2;
    char* grown = static_cast<char*>(std::realloc(r.buf, cap));
    if (grown == nullptr) return false;
    r.buf = grown;
    r.cap = cap;
  }
  size_t i = 0;
  // Completes a CR LF pair split between two blocks: "a", CR and then LF, "b" give "a", LF, "b".
  // An empty block leaves the flag as it is, since the LF may still come.
  if (r.pending_cr && n > 0) {
    r.pending_cr = false;
    if (block[0] == '\n') i = 1;
  }
  // Without CR and without conversion the bytes can be copied as they are.
  if (!r.latin1 && std::memchr(block + i, '\r', n - i) == nullptr) {
    std::memcpy(r.buf + r.len, block + i, n - i);
    r.len += n - i;
    return true;
  }
  char* out = r.buf + r.len;
  // Converts byte by byte. A CR swallows an LF that follows it in the same block, and a CR in the
  // last place leaves that decision to the next call. With latin1 set, E9 becomes C3 A9.
  for (; i < n; ++i) {
    const uint8_t b = static_cast<uint8_t>(block[i]);
    if (b == '\r') {
      *out++ = '\n';
      if (i + 1 < n) {
        if (block[i + 1] == '\n') ++i;
      } else {
        r.pending_cr = true;
      }
    } else if (b >= 0x80 && r.latin1) {
      *out++ = static_cast<char>(0xC0 | (b >> 6));
      *out++ = static_cast<char>(0x80 | (b & 0x3F));
    } else {
      *out++ = static_cast<char>(b);
    }
  }
  r.len = static_cast<size_t>(out - r.buf);
  return true;
}

// Counts the lines of the bytes consumed since the last count.
void Runtime::Sync() {
  if (r.buf == nullptr) return;
  const char* p = r.buf + r.counted;
  const char* end = r.buf + r.pos;
  // Each LF moves line_start to the byte behind it. The line then begins inside the buffer, so the
  // count of its dropped characters returns to zero.
  while (p < end) {
    const void* lf = std::memchr(p, '\n', static_cast<size_t>(end - p));
    if (lf == nullptr) break;
    p = static_cast<const char*>(lf) + 1;
    ++r.line;
    r.line_start = p - r.buf;
    r.col_prefix = 0;
  }
  r.counted = r.pos;
}

// Everything consumed is dropped once the read position has passed the limit, so the
// buffer stays small whatever the size of the document.
void Runtime::Compact() {
  if (r.pos < kDropAfter) return;
  // The line ends among the bytes about to be dropped must be counted now, as they cannot be seen
  // later.
  Sync();
  // When the current line began before the buffer, the consumed characters are added to those
  // dropped earlier; otherwise the count starts at line_start. For ASCII input with line_start
  // 4000 and pos 4100, col_prefix becomes 100.
  if (r.line_start < 0) {
    r.col_prefix += CountChars(r.buf, r.pos);
  } else {
    r.col_prefix = CountChars(r.buf + r.line_start, r.pos - static_cast<size_t>(r.line_start));
  }
  r.line_start = -1;
  std::memmove(r.buf, r.buf + r.pos, r.len - r.pos);
  r.len -= r.pos;
  r.pos = 0;
  r.counted = 0;
}

// Brings the count up to the read position first, so the answer refers to the next unread byte.
// Gives -1 before the source has been called.
int Runtime::Line() {
  if (!r.has_input) return -1;
  Sync();
  return static_cast<int>(r.line);
}

// Counts characters, not bytes, from 1: the ones of this line already dropped plus the ones still
// buffered before the read position. After "ab" on the first line the result is 0 + 2 + 1 = 3.
// Gives -1 when there is no buffer.
int Runtime::Column() {
  if (r.buf == nullptr) return -1;
  Sync();
  const size_t start = r.line_start < 0 ? 0 : static_cast<size_t>(r.line_start);
  const size_t end = r.pos > r.len ? r.len : r.pos;
  return static_cast<int>(r.col_prefix + CountChars(r.buf + start, end > start ? end - start : 0) + 1);
}

// Tells whether at least one space was consumed, which callers use where white space is required.
// The end of the input simply ends the run.
bool Runtime::SkipSpaces() {
  bool any = false;
  for (;;) {
    while (r.pos < r.len && IsSpace(static_cast<uint8_t>(r.buf[r.pos]))) {
      ++r.pos;
      any = true;
    }
    if (r.pos < r.len || !Ensure(1)) return any;
  }
}

// The byte at the read position must be buffered and at least 0x80. For E2 82 AC the lead byte
// gives 2, then 0x82, then 0x20AC. Malformed sequences are encoding errors; a well-formed one for
// a forbidden character is an illegal character.
bool Runtime::DecodeHigh(uint32_t* cp, int* n) {
  const uint8_t b0 = static_cast<uint8_t>(r.buf[r.pos]);
  // 80 to BF are continuation bytes and cannot come first; FE and FF do not occur in UTF-8.
  if (b0 < 0xC0 || b0 >= 0xFE) return Fail(XML_PARSER_ERR_ENCODING);
  int count;
  uint32_t value;
  // The smallest value that needs the given length. A smaller result is an overlong form: C0 80
  // decodes to 0, which is below 0x80, and is refused.
  uint32_t minimum;
  if (b0 < 0xE0) {
    count = 2, value = b0 & 0x1F, minimum = 0x80;
  } else if (b0 < 0xF0) {
    count = 3, value = b0 & 0x0F, minimum = 0x800;
  } else if (b0 < 0xF8) {
    count = 4, value = b0 & 0x07, minimum = 0x10000;
  } else if (b0 < 0xFC) {
    // Five- and six-byte forms are read to their end although no XML character needs them;
    // IsXmlChar then refuses the value.
    count = 5, value = b0 & 0x03, minimum = 0x200000;
  } else {
    count = 6, value = b0 & 0x01, minimum = 0x4000000;
  }
  // The result is not needed, because the loop checks that each byte is present. If the pull
  // itself failed, that error is already recorded and stays in place of the encoding error.
  Ensure(static_cast<size_t>(count));
  for (int i = 1; i < count; ++i) {
    if (r.pos + i >= r.len) return Fail(XML_PARSER_ERR_ENCODING);
    const uint8_t b = static_cast<uint8_t>(r.buf[r.pos + i]);
    if ((b & 0xC0) != 0x80) return Fail(XML_PARSER_ERR_ENCODING);
    value = (value << 6) | (b & 0x3F);
  }
  if (value < minimum) return Fail(XML_PARSER_ERR_ENCODING);
  if (!IsXmlChar(value)) return Fail(XML_PARSER_ERR_ILLEGAL_CHARACTER);
  *cp = value;
  *n = count;
  return true;
}

// Consumes one multi-byte character. With out null it is still checked, but not stored.
bool Runtime::AppendHigh(xml_text_buffer_t* out) {
  uint32_t cp;
  int n;
  if (!DecodeHigh(&cp, &n)) return false;
  if (out != nullptr && !Put(out, r.buf + r.pos, static_cast<size_t>(n))) return false;
  r.pos += static_cast<size_t>(n);
  return true;
}

// Reads a name up to the first character that cannot continue it, which is left unread
// and handed back in *stop (-1 at the end of the input). A first character that cannot
// start a name stops the name at once, leaving it empty.
bool Runtime::ReadName(xml_text_buffer_t* out, int* stop) {
  const uint8_t* names = Names().bits;
  bool first = true;
  for (;;) {
    // Remembered only until the Put below. Peek can compact the buffer, so the bytes have to be
    // copied before it is called.
    const size_t start = r.pos;
    if (first && r.pos < r.len) {
      const uint8_t b = static_cast<uint8_t>(r.buf[r.pos]);
      if (b < 0x80 && (names[b] & kNameStart)) {
        ++r.pos;
        first = false;
      }
    }
    if (!first) {
      while (r.pos < r.len) {
        const uint8_t b = static_cast<uint8_t>(r.buf[r.pos]);
        if (b >= 0x80 || !(names[b] & kNameChar)) break;
        ++r.pos;
      }
    }
    if (!Put(out, r.buf + start, r.pos - start)) return false;
    const int c = Peek();
    if (c < 0) {
      *stop = -1;
      // The end of the input is a normal stop; a read error is not, although Peek gives -1 for
      // both.
      return p_->error_code == 0;
    }
    if (c < 0x80) {
      if (c < 0x20 && Classes().text[c] == kControl) return Fail(XML_PARSER_ERR_ILLEGAL_CHARACTER);
      // An ASCII byte that fits the name can turn up here only because Peek has just pulled a new
      // block; other bytes end the name.
      if (!first || !(names[c] & kNameStart)) {
        if (first || !(names[c] & kNameChar)) {
          *stop = c;
          return true;
        }
      }
      continue;  // more bytes arrived: go on with the fast loop
    }
    uint32_t cp;
    int n;
    if (!DecodeHigh(&cp, &n)) return false;
    // The stop value here is the lead byte, not the code point. Being at least 0x80 it cannot be
    // taken for one of the delimiters that callers test for.
    if (cp > 0xFFFF || !(names[cp] & (first ? kNameStart : kNameChar))) {
      *stop = c;
      return true;
    }
    if (!Put(out, r.buf + r.pos, static_cast<size_t>(n))) return false;
    r.pos += static_cast<size_t>(n);
    first = false;
  }
}

// ---------------------------------------------------------------------------------------
// Encodings and the prolog

bool Runtime::SelectEncoding(const char* name) {
  // The first name given settles the encoding; later calls only confirm or contradict it. If the
  // caller passed "ISO-8859-1" and the declaration says "UTF-8", the switch is refused, while the
  // same name in other letter case passes.
  if (encoding_ == kEncodingNone) {
    if (EqualNoCase(name, "UTF-8")) {
      encoding_ = kEncodingUtf8;
      return true;
    }
    // ASCII is a subset of ISO-8859-1, so both names share one conversion.
    if (EqualNoCase(name, "ISO-8859-1") || EqualNoCase(name, "US-ASCII")) {
      encoding_ = kEncodingLatin1;
      kept_encoding_.assign(name, std::strlen(name) > 19 ? 19 : std::strlen(name));
      // Conversion starts once the byte-order mark has been looked at in its raw form.
      if (!prolog_checked_) return true;
      r.latin1 = true;
      return ConvertTail();
    }
    return Fail(XML_PARSER_ERR_UNSUPPORTED_ENCODING, name);
  }
  if (encoding_ == kEncodingUtf8 && EqualNoCase(name, "UTF-8")) return true;
  if (!kept_encoding_.empty() && EqualNoCase(name, kept_encoding_.c_str())) return true;
  return Fail(XML_PARSER_ERR_ENCODING_SWITCH, kept_encoding_.empty() ? "UTF-8" : kept_encoding_.c_str(), name);
}

// The bytes that arrived before the encoding was known are converted now.
bool Runtime::ConvertTail() {
  if (r.buf == nullptr || r.pos >= r.len) return true;
  // A copy is needed because Append writes into the same buffer from r.pos on, and its output can
  // be longer than what it reads. The caller must have set latin1 beforehand.
  std::string tail(r.buf + r.pos, r.len - r.pos);
  r.len = r.pos;
  // The flag describes the end of the last block, not the start of the tail. It is set aside so
  // that Append does not drop an LF at the front of the tail. The tail holds no CR any more, so
  // the old value still applies afterwards.
  const bool pending = r.pending_cr;
  r.pending_cr = false;
  if (!Append(tail.data(), tail.size())) return Fail(XML_PARSER_ERR_MEMORY);
  r.pending_cr = pending;
  return true;
}

// A declaration written in two- or four-byte units: only its encoding is read, so that a
// document in an unsupported encoding gets a clear refusal.
bool Runtime::ReadWideDeclaration(int unit, int significant) {
  // unit is the number of bytes per character and significant the place of the byte that carries
  // the ASCII value: 3C 00 3F 00 is read with 2 and 0, 00 3C 00 3F with 2 and 1. The bytes are
  // looked at without being consumed.
  std::string text;
  size_t offset = 0;
  // The limit keeps input without a '>' from being buffered without end.
  while (text.size() < 256) {
    if (!Ensure(offset + static_cast<size_t>(unit))) break;
    // Computed anew in each round, since Ensure may have moved the buffer.
    const char* u = r.buf + r.pos + offset;
    char c = 0;
    // The other bytes of a unit must be zero. A unit outside that pattern makes c zero, which ends
    // the collection.
    for (int i = 0; i < unit; ++i) {
      if (i == significant) {
        c = u[i];
      } else if (u[i] != 0) {
        c = 0;
        break;
      }
    }
    if (c == 0) break;
    text.push_back(c);
    offset += static_cast<size_t>(unit);
    if (c == '>') break;
  }
  if (text.compare(0, 5, "<?xml") != 0) return Fail(XML_PARSER_ERR_EXPECTED, "EncodingDecl");
  const size_t key = text.find("encoding");
  if (key == std::string::npos) return Fail(XML_PARSER_ERR_EXPECTED, "EncodingDecl");
  // Eight is the length of "encoding"; after it come optional spaces, '=', optional spaces and a
  // quoted value.
  size_t i = key + 8;
  while (i < text.size() && IsSpace(text[i])) ++i;
  if (i >= text.size() || text[i] != '=') return Fail(XML_PARSER_ERR_EXPECTED, "EncodingDecl");
  ++i;
  while (i < text.size() && IsSpace(text[i])) ++i;
  if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) return Fail(XML_PARSER_ERR_EXPECTED, "EncodingDecl");
  const size_t close = text.find(text[i], i + 1);
  if (close == std::string::npos) return Fail(XML_PARSER_ERR_EXPECTED, "EncodingDecl");
  return SelectEncoding(text.substr(i + 1, close - i - 1).c_str());
}

// Reads the '=' and the quoted value behind a name in the XML declaration. Only ASCII is accepted,
// because the encoding may not be settled yet. The closing quote is consumed and not stored.
bool Runtime::ReadPseudoValue(std::string* value) {
  SkipSpaces();
  if (Peek() != '=') return Fail(XML_PARSER_ERR_INVALID_DECLARATION, "XML");
  ++r.pos;
  SkipSpaces();
  const int quote = Peek();
  if (quote != '"' && quote != '\'') return Fail(XML_PARSER_ERR_INVALID_DECLARATION, "XML");
  ++r.pos;
  for (;;) {
    const int c = Peek();
    if (c < 0 || c == '<' || c >= 0x80 || (c < 0x20 && !IsSpace(c))) {
      return Fail(XML_PARSER_ERR_INVALID_DECLARATION, "XML");
    }
    ++r.pos;
    if (c == quote) return true;
    value->push_back(static_cast<char>(c));
  }
}

bool Runtime::ParseXmlDeclaration() {
  // Parse has already matched these characters and a space after them.
  r.pos += 5;  // "<?xml"
  std::string version, encoding, standalone;
  bool has_encoding = false, has_standalone = false;
  int state = 0;  // 0: version next, 1: encoding or standalone, 2: standalone, 3: nothing more
  for (;;) {
    const bool space = SkipSpaces();
    int c = Peek();
    if (c == '?') {
      if (!Matches("?>", 2)) return Fail(XML_PARSER_ERR_INVALID_DECLARATION, "XML");
      r.pos += 2;
      break;
    }
    // White space must separate the parts, so a name directly behind a closing quote is refused.
    if (!space || c < 0) return Fail(XML_PARSER_ERR_INVALID_DECLARATION, "XML");
    std::string name;
    while ((c = Peek()) >= 'a' && c <= 'z') {
      name.push_back(static_cast<char>(c));
      ++r.pos;
    }
    // The state enforces the order version, encoding, standalone. The last two may be missing; a
    // repeated or misplaced name finds no matching branch and fails.
    if (name == "version" && state == 0) {
      if (!ReadPseudoValue(&version)) return false;
      if (version != "1.0") return Fail(XML_PARSER_ERR_INVALID_DECLARATION, "XML");
      state = 1;
    } else if (name == "encoding" && state == 1) {
      if (!ReadPseudoValue(&encoding)) return false;
      has_encoding = true;
      state = 2;
    } else if (name == "standalone" && (state == 1 || state == 2)) {
      if (!ReadPseudoValue(&standalone)) return false;
      if (standalone != "yes" && standalone != "no") return Fail(XML_PARSER_ERR_INVALID_DECLARATION, "XML");
      has_standalone = true;
      state = 3;
    } else {
      return Fail(XML_PARSER_ERR_INVALID_DECLARATION, "XML");
    }
  }
  if (state == 0) return Fail(XML_PARSER_ERR_INVALID_DECLARATION, "XML");
  // Applied only after "?>" has been consumed, so ConvertTail converts just the bytes that follow
  // the declaration.
  if (has_encoding && !SelectEncoding(encoding.c_str())) return false;
  if (p_->on_xml_declaration != nullptr) {
    // A null pointer tells the handler that the part was not written, as opposed to written with
    // an empty value.
    return Handler(p_->on_xml_declaration(p_->user_data, version.c_str(), has_encoding ? encoding.c_str() : nullptr,
                                          has_standalone ? standalone.c_str() : nullptr));
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Parse

void Runtime::ClearAttributes() {
  for (int32_t i = 0; i < attributes_->length; ++i) {
    auto* a = static_cast<xml_attribute_t*>(xml_item_vector_get(attributes_, i));
    xml_text_buffer_release(&a->name_buffer);
    xml_text_buffer_release(&a->value_buffer);
  }
  attributes_->length = 0;  // the storage stays for the next tag
  attribute_names_.clear();
}

// Needs a non-empty stack. It releases the name and ends the element's declarations, so name and
// uri pointers given to a handler for this element are dead afterwards.
void Runtime::PopElement() {
  Element& e = stack_.back();
  xml_text_buffer_release(&e.name);
  DropBindings(e.bindings_mark);
  stack_.pop_back();
}

// Returns to the state between two documents, also after a failure in the middle of a tag. Parse
// runs it at both ends and the destructor once more.
void Runtime::Reset() {
  while (!stack_.empty()) PopElement();
  DropBindings(0);
  // The list is missing when Init failed early and the destructor calls this.
  if (attributes_ != nullptr) ClearAttributes();
  xml_text_buffer_set_length(&text_, 0);
  nonspace_ = false;
}

// Runs one document and returns 1 on success, 0 after an error. The error code is cleared first,
// since Fail ignores errors while one is recorded.
int Runtime::Parse(xml_input_source_t source, void* data, const char* encoding) {
  p_->error_code = 0;
  p_->error_line = 0;
  p_->error_column = 0;
  p_->error_text[0] = '\0';
  // The root name of the previous run stays readable until this point.
  std::free(p_->document_element);
  p_->document_element = nullptr;
  Reset();
  // The old buffer was freed at the end of the previous run, so overwriting the pointer loses
  // nothing.
  r = Reader{};
  r.source = source;
  r.data = data;
  encoding_ = kEncodingNone;
  kept_encoding_.clear();
  root_seen_ = doctype_seen_ = prolog_checked_ = false;
  last_line = -1;

  bool started = false;
  bool stopped_at_start = false;
  bool ok = true;
  // Without a source the input counts as empty, and the run ends with the error about the missing
  // document element.
  if (source == nullptr) {
    r.eof = true;
  }
  if (encoding != nullptr) ok = SelectEncoding(encoding);
  if (ok) {
    const bool caller_named = encoding != nullptr;
    // Four bytes are the longest pattern tested below; a shorter document simply matches fewer of
    // them. The pointer b is taken after this call because the call may allocate the buffer.
    Ensure(4);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(r.buf);
    const size_t avail = r.len - r.pos;
    auto starts = [&](std::initializer_list<uint8_t> bytes) {
      if (avail < bytes.size()) return false;
      size_t i = 0;
      for (uint8_t x : bytes) {
        if (b[i++] != x) return false;
      }
      return true;
    };
    // The mark is skipped even when the caller named an encoding. Moving line_start keeps its
    // three bytes out of the column count.
    if (starts({0xEF, 0xBB, 0xBF})) {
      r.pos += 3;
      r.line_start = 3;
    } else if (!caller_named) {
      // The four-byte marks go first: FF FE 00 00 also begins with the two-byte mark FF FE.
      if (starts({0x00, 0x00, 0xFE, 0xFF}) || starts({0xFF, 0xFE, 0x00, 0x00})) {
        // No branch of SelectEncoding accepts this name, so the call records the error for an
        // unsupported encoding. The same holds for UTF-16 below.
        ok = SelectEncoding("UCS-4");
      } else if (starts({0xFE, 0xFF}) || starts({0xFF, 0xFE})) {
        ok = SelectEncoding("UTF-16");
      } else if (starts({0x3C, 0x00, 0x3F, 0x00})) {
        ok = ReadWideDeclaration(2, 0);
      } else if (starts({0x00, 0x3C, 0x00, 0x3F})) {
        ok = ReadWideDeclaration(2, 1);
      } else if (starts({0x3C, 0x00, 0x00, 0x00})) {
        ok = ReadWideDeclaration(4, 0);
      } else if (starts({0x00, 0x00, 0x00, 0x3C})) {
        ok = ReadWideDeclaration(4, 3);
      }
    }
    prolog_checked_ = true;
    // Catches up on the conversion postponed when the caller named the encoding; the bytes pulled
    // for the test above are still raw.
    if (ok && encoding_ == kEncodingLatin1 && !r.latin1) {
      r.latin1 = true;
      ok = ConvertTail();
    }
  }
  // The sixth character matters: "<?xml-stylesheet" is a processing instruction and is left to
  // ParseContent.
  if (ok && Matches("<?xml", 5) && Ensure(6) && IsSpace(static_cast<uint8_t>(r.buf[r.pos + 5]))) {
    ok = ParseXmlDeclaration();
  }
  // error_code is checked as well because a read error inside Matches leaves ok true.
  if (ok && p_->error_code == 0) {
    if (encoding_ == kEncodingNone) encoding_ = kEncodingUtf8;
    started = true;
    if (p_->on_start_document != nullptr && p_->on_start_document(p_->user_data) == 1) {
      stopped_at_start = true;
      Fail(XML_PARSER_ERR_ABORTED);
    } else {
      ParseContent();
    }
  }
  // These checks make sense only after a clean run to the end of the input; otherwise they would
  // judge a document that was cut short.
  if (p_->error_code == 0) {
    if (!stack_.empty()) {
      Element& e = stack_.back();
      Fail(XML_PARSER_ERR_TAG_NOT_CLOSED, e.name.text);
    } else if (!root_seen_) {
      Fail(XML_PARSER_ERR_EXPECTED, "document element");
    }
  }
  // Also called after a parse error, so a handler that saw the start of the document sees its end
  // too, unless it aborted in the start call itself.
  if (started && !stopped_at_start && p_->on_end_document != nullptr) {
    Handler(p_->on_end_document(p_->user_data));
  }
  // Has to be taken before the buffer is freed. From then on xml_parser_line answers with this
  // value and Column with -1.
  last_line = Line();
  std::free(r.buf);
  r.buf = nullptr;
  r.len = r.cap = r.pos = r.counted = 0;
  Reset();
  return p_->error_code == 0 ? 1 : 0;
}

// Nesting is kept on stack_ and not in recursive calls, so deep documents do not use up the call
// stack.
bool Runtime::ParseContent() {
  for (;;) {
    if (!ParseText()) return false;
    if (Peek() < 0) return p_->error_code == 0;
    if (!ParseMarkup()) return false;
  }
}

bool Runtime::FlushText() {
  // ParseText also arrives here when Peek gave -1 for a read error; the text collected so far is
  // then not reported.
  if (p_->error_code != 0) return false;
  if (text_.length == 0) return true;
  const char* t = xml_text_buffer_text(&text_);
  if (t == nullptr) return Fail(XML_PARSER_ERR_MEMORY);
  int rc = 0;
  // Text made only of white space goes to its own handler; a single other character sends the
  // whole run, spaces included, to on_characters.
  if (nonspace_) {
    if (p_->on_characters != nullptr) rc = p_->on_characters(p_->user_data, t, text_.length);
  } else if (p_->on_ignorable_whitespace != nullptr) {
    rc = p_->on_ignorable_whitespace(p_->user_data, t, text_.length);
  }
  xml_text_buffer_set_length(&text_, 0);
  nonspace_ = false;
  return Handler(rc);
}

// Character data up to the next '<' or the end of the input. Outside the root element
// only white space may stand here.
bool Runtime::ParseText() {
  const uint8_t* cls = Classes().text;
  const bool top = stack_.empty();
  for (;;) {
    // The run from here to r.pos is stored before Peek is called, since Peek may move the buffer.
    const size_t start = r.pos;
    bool nonspace = false;
    while (r.pos < r.len) {
      const uint8_t c = cls[static_cast<uint8_t>(r.buf[r.pos])];
      if (c == kPlain) {
        nonspace = true;
      } else if (c != kSpace) {
        break;
      }
      ++r.pos;
    }
    if (top) {
      if (nonspace) {
        // Goes back to the first character that is no space, so that the error carries its line
        // and column and not those of the end of the run.
        r.pos = start;
        while (IsSpace(static_cast<uint8_t>(r.buf[r.pos]))) ++r.pos;
        return Fail(XML_PARSER_ERR_TOP_LEVEL);
      }
    } else if (r.pos > start) {
      if (!Put(&text_, r.buf + start, r.pos - start)) return false;
      nonspace_ = nonspace_ || nonspace;
    }
    const int b = Peek();
    if (b < 0) return FlushText();
    switch (cls[b]) {
      case kPlain:
      case kSpace:
        continue;  // more bytes arrived
      case kLess:
        return FlushText();
      case kControl:
        return Fail(XML_PARSER_ERR_ILLEGAL_CHARACTER);
      case kAmp: {
        if (top) return Fail(XML_PARSER_ERR_TOP_LEVEL);
        bool space = false;
        if (!ParseReference(&text_, &space)) return false;
        // A space written as a reference, such as &#32;, still counts as white space.
        nonspace_ = nonspace_ || !space;
        continue;
      }
      case kBracket:
        // The sequence that closes a CDATA section may not stand in plain text. Other brackets are
        // taken one at a time, so in "]]]>" the first is stored and the next three are refused.
        if (Matches("]]>", 3)) return Fail(XML_PARSER_ERR_INVALID_TOKEN);
        if (p_->error_code != 0) return false;
        if (top) return Fail(XML_PARSER_ERR_TOP_LEVEL);
        if (!Put(&text_, "]", 1)) return false;
        ++r.pos;
        nonspace_ = true;
        continue;
      case kHigh:
        // Decoded even at the top level, so that malformed bytes are reported as an encoding error
        // before the misplaced character is.
        if (!AppendHigh(top ? nullptr : &text_)) return false;
        if (top) return Fail(XML_PARSER_ERR_TOP_LEVEL);
        nonspace_ = true;
        continue;
    }
  }
}

// Appends the replacement for the reference at the read position to out. space becomes true only
// for a character reference to white space. out must not be scratch_, which holds the name
// meanwhile.
bool Runtime::ParseReference(xml_text_buffer_t* out, bool* space) {
  ++r.pos;  // '&'
  *space = false;
  int c = Peek();
  if (c == '#') {
    ++r.pos;
    int base = 10;
    if (Peek() == 'x') {
      base = 16;
      ++r.pos;
    }
    uint32_t value = 0;
    int digits = 0;
    for (;;) {
      c = Peek();
      if (c == ';') break;
      int d;
      if (c >= '0' && c <= '9') {
        d = c - '0';
      } else if (base == 16 && c >= 'a' && c <= 'f') {
        d = c - 'a' + 10;
      } else if (base == 16 && c >= 'A' && c <= 'F') {
        d = c - 'A' + 10;
      } else {
        return Fail(XML_PARSER_ERR_INVALID_TOKEN);
      }
      // For "&#x41;" the value goes 4, then 4 * 16 + 1 = 65, which is 'A'.
      value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
      if (value > 0x110000) value = 0x110000;  // beyond every character; keeps the sum bounded
      ++digits;
      ++r.pos;
    }
    // "&#;" and "&#x;" reach the semicolon without a digit.
    if (digits == 0) return Fail(XML_PARSER_ERR_INVALID_TOKEN);
    ++r.pos;  // ';'
    if (!IsXmlChar(value)) return Fail(XML_PARSER_ERR_ILLEGAL_CHARACTER);
    char bytes[4];
    const int n = EncodeUtf8(value, bytes);
    *space = value == ' ' || value == '\t' || value == '\n' || value == '\r';
    return Put(out, bytes, static_cast<size_t>(n));
  }
  xml_text_buffer_set_length(&scratch_, 0);
  int stop = 0;
  if (!ReadName(&scratch_, &stop)) return false;
  if (stop != ';') {
    if (IsSpace(stop)) return Fail(XML_PARSER_ERR_WHITESPACE_NOT_ALLOWED);
    if (stop < 0) return Fail(XML_PARSER_ERR_EXPECTED, ";");
    return Fail(XML_PARSER_ERR_INVALID_NAME);
  }
  if (scratch_.length == 0) return Fail(XML_PARSER_ERR_EXPECTED, "Name");
  ++r.pos;  // ';'
  const std::string_view name(scratch_.text, static_cast<size_t>(scratch_.length));
  const char* replacement = nullptr;
  if (name == "lt") replacement = "<";
  else if (name == "gt") replacement = ">";
  else if (name == "amp") replacement = "&";
  else if (name == "apos") replacement = "'";
  else if (name == "quot") replacement = "\"";
  if (replacement != nullptr) return Put(out, replacement, 1);
  // An entity this parser does not know passes through as written.
  return Put(out, "&", 1) && Put(out, name.data(), name.size()) && Put(out, ";", 1);
}

// Expects '<' at the read position and picks the parser by what follows. Something like "<!x" ends
// up in ParseStartTag, where '!' cannot start a name, and so does a lone '<' at the end of the
// input.
bool Runtime::ParseMarkup() {
  Ensure(2);
  const int c1 = r.len - r.pos >= 2 ? static_cast<uint8_t>(r.buf[r.pos + 1]) : -1;
  if (c1 == '/') return ParseEndTag();
  if (c1 == '?') return ParseProcessingInstruction();
  if (c1 == '!') {
    if (Matches("<!--", 4)) return ParseComment();
    if (Matches("<![CDATA[", 9)) return ParseCData();
    if (Matches("<!DOCTYPE", 9)) return ParseDoctype();
    // A failed match may come from a read error, and then no other reading should be tried.
    if (p_->error_code != 0) return false;
  }
  return ParseStartTag();
}

bool Runtime::SplitName(xml_text_buffer_t* name, int32_t* qname_length, int32_t* local_offset,
                        int32_t* prefix_offset) {
  *qname_length = name->length;
  *local_offset = -1;
  *prefix_offset = -1;
  // Without namespace processing a colon is an ordinary name character; the name only gets its
  // terminator.
  if (!(p_->flags & XML_FLAG_NAMESPACES)) return Put(name, "\0", 1);
  const void* colon = name->length > 0 ? std::memchr(name->text, ':', static_cast<size_t>(name->length)) : nullptr;
  if (colon == nullptr) return Put(name, "\0", 1);
  const int32_t at = static_cast<int32_t>(static_cast<const char*>(colon) - name->text);
  *local_offset = at + 1;
  *prefix_offset = name->length + 1;
  // The prefix is copied out first: growing the buffer may move its text.
  const std::string prefix(name->text, static_cast<size_t>(at));
  return Put(name, "\0", 1) && Put(name, prefix.data(), prefix.size()) && Put(name, "\0", 1);
}

// Gives the index of the innermost binding, or kNoUri. The prefix "xml" has no entry here, so
// FinishTag deals with it before asking.
int Runtime::FindBinding(const char* prefix, size_t n, bool is_default) const {
  if (is_default) return defaults_.empty() ? kNoUri : static_cast<int>(defaults_.back());
  const auto found = by_prefix_.find(std::string(prefix, n));
  // The list can be empty: when memory runs out in AddBinding, the map entry may exist already
  // without an index in it.
  return found == by_prefix_.end() || found->second.empty() ? kNoUri : static_cast<int>(found->second.back());
}

void Runtime::AddBinding(Binding binding) {
  const size_t index = bindings_.size();
  bindings_.push_back(std::move(binding));
  const Binding& added = bindings_.back();
  // bindings_ and the index lists must stay in step, as DropBindings removes from both ends
  // together. If the index cannot be stored, the binding goes too, and ParseAttribute turns the
  // exception into a memory error.
  try {
    if (added.is_default) {
      defaults_.push_back(index);
    } else {
      by_prefix_[added.prefix].push_back(index);
    }
  } catch (...) {
    bindings_.pop_back();
    throw;
  }
}

// Works from the newest binding back, so the last entry of the matching index list is the one that
// belongs to it.
void Runtime::DropBindings(size_t mark) {
  while (bindings_.size() > mark) {
    const Binding& last = bindings_.back();
    if (last.is_default) {
      defaults_.pop_back();
    } else {
      auto found = by_prefix_.find(last.prefix);
      found->second.pop_back();
      if (found->second.empty()) by_prefix_.erase(found);
    }
    bindings_.pop_back();
  }
}

const char* Runtime::UriText(int uri) const {
  switch (uri) {
    case kNoUri:
      return "";
    case kXmlUri:
      return kXmlNamespace;
    case kXmlnsUri:
      return kXmlnsNamespace;
    default:
      // Points into the stored string, so it is usable only until bindings_ next changes.
      return bindings_[static_cast<size_t>(uri)].uri.c_str();
  }
}

// Reads a tag from '<' to '>'. The element stays on the stack for its end tag; an empty tag is
// closed here at once.
bool Runtime::ParseStartTag() {
  if (stack_.empty() && root_seen_) return Fail(XML_PARSER_ERR_MULTIPLE_ROOTS);
  ++r.pos;  // '<'
  Element e{};
  xml_text_buffer_init_pooled(&e.name, kNameBlock, kNameBlock, pool_);
  e.uri = kNoUri;
  e.bindings_mark = bindings_.size();
  stack_.push_back(e);  // on the stack at once, so that a failure releases its buffer
  Element* el = &stack_.back();
  int stop = 0;
  if (!ReadName(&el->name, &stop)) return false;
  // A name must be followed by white space, '/' or '>'; anything else was a character that does
  // not belong in a name.
  if (!(IsSpace(stop) || stop == '/' || stop == '>')) {
    return Fail(stop < 0 ? XML_PARSER_ERR_INVALID_TOKEN : XML_PARSER_ERR_INVALID_NAME);
  }
  if (el->name.length == 0) return Fail(XML_PARSER_ERR_EXPECTED, "Name");
  bool empty = false;
  for (;;) {
    const bool space = SkipSpaces();
    const int c = Peek();
    if (c == '>') {
      ++r.pos;
      break;
    }
    if (c == '/') {
      ++r.pos;
      const int next = Peek();
      if (next != '>') return Fail(next < 0 ? XML_PARSER_ERR_INVALID_TOKEN : XML_PARSER_ERR_EXPECTED, ">");
      ++r.pos;
      empty = true;
      break;
    }
    if (c < 0) return Fail(XML_PARSER_ERR_INVALID_TOKEN);
    // c is neither '>' nor '/', so an attribute follows and must be set off by white space:
    // a="1"b="2" is refused.
    if (!space) return Fail(XML_PARSER_ERR_WHITESPACE_REQUIRED);
    if (!ParseAttribute()) return false;
  }
  el = &stack_.back();
  // Namespaces are resolved only now, with the whole tag read, so a declaration also serves
  // attributes and an element name written before it.
  if (!FinishTag(el)) return false;

  const bool is_root = stack_.size() == 1;
  if (is_root) {
    root_seen_ = true;
    // The copy ends at the first NUL and so holds only the qualified name, not the prefix stored
    // behind it.
    p_->document_element = strdup(el->name.text);
    if (p_->document_element == nullptr) return Fail(XML_PARSER_ERR_MEMORY);
  }
  const char* qname = el->name.text;
  const char* uri = UriText(el->uri);
  // The local name is empty for an element without a namespace. "a:b" gives "b", "b" under a
  // default namespace gives "b", and "b" without one gives "".
  const char* local = "";
  if (el->local_offset >= 0) {
    local = qname + el->local_offset;
  } else if (el->uri != kNoUri && *uri != '\0') {
    local = qname;
  }
  if (p_->on_start_element != nullptr) {
    if (!Handler(p_->on_start_element(p_->user_data, uri, local, qname, attributes_))) return false;
  }
  // The attribute strings end here, so a handler that needs them later must copy them.
  ClearAttributes();
  if (empty) {
    // An empty tag reports start and end in a row. The element is popped after the handler has
    // returned, because uri and qname point into what PopElement releases.
    if (p_->on_end_element != nullptr && !Handler(p_->on_end_element(p_->user_data, uri, local, qname))) return false;
    PopElement();
  }
  return true;
}

bool Runtime::ParseAttribute() {
  // The list doubles when full (its step becomes its capacity), so a tag of many attributes
  // is not copied over and over.
  if (attributes_->length >= attributes_->capacity && attributes_->capacity > 0) {
    attributes_->capacity_step = attributes_->capacity;
  }
  auto* a = static_cast<xml_attribute_t*>(xml_item_vector_append(attributes_, nullptr));
  if (a == nullptr) return Fail(XML_PARSER_ERR_MEMORY);
  // The entry is part of the list from now on, and ClearAttributes will release its buffers even
  // if this function fails, so they must not hold leftovers of an earlier tag.
  std::memset(a, 0, sizeof(*a));
  xml_text_buffer_init_pooled(&a->name_buffer, kNameBlock, kNameBlock, pool_);
  xml_text_buffer_init_pooled(&a->value_buffer, kNameBlock, kNameBlock, pool_);
  int stop = 0;
  if (!ReadName(&a->name_buffer, &stop)) return false;
  if (a->name_buffer.length == 0) {
    if (stop < 0) return Fail(XML_PARSER_ERR_INVALID_TOKEN);
    return stop == '=' ? Fail(XML_PARSER_ERR_EXPECTED, "Name") : Fail(XML_PARSER_ERR_INVALID_NAME);
  }
  SkipSpaces();
  int c = Peek();
  if (c != '=') return c < 0 ? Fail(XML_PARSER_ERR_INVALID_TOKEN) : Fail(XML_PARSER_ERR_EXPECTED, "=");
  ++r.pos;
  SkipSpaces();
  c = Peek();
  if (c != '"' && c != '\'') return c < 0 ? Fail(XML_PARSER_ERR_INVALID_TOKEN) : Fail(XML_PARSER_ERR_EXPECTED, "String");
  ++r.pos;
  if (!ParseAttributeValue(c, &a->value_buffer)) return false;

  const std::string_view name(a->name_buffer.text, static_cast<size_t>(a->name_buffer.length));
  const int32_t count = attributes_->length;
  bool duplicate = false;
  // Few attributes are compared pair by pair; from the 17th on a set takes over. The count
  // includes the new attribute, hence i + 1 < count.
  if (count <= 16) {
    for (int32_t i = 0; i + 1 < count && !duplicate; ++i) {
      auto* other = static_cast<xml_attribute_t*>(xml_item_vector_get(attributes_, i));
      duplicate = name == std::string_view(other->name_buffer.text, static_cast<size_t>(other->name_buffer.length));
    }
  } else {
    // An empty set marks the moment of the switch: the earlier names are entered once, and later
    // attributes add only their own.
    if (attribute_names_.empty()) {
      for (int32_t i = 0; i + 1 < count; ++i) {
        auto* other = static_cast<xml_attribute_t*>(xml_item_vector_get(attributes_, i));
        attribute_names_.insert(
            std::string_view(other->name_buffer.text, static_cast<size_t>(other->name_buffer.length)));
      }
    }
    duplicate = !attribute_names_.insert(name).second;
  }
  if (duplicate) {
    xml_text_buffer_text(&a->name_buffer);
    return Fail(XML_PARSER_ERR_DUPLICATE_ATTRIBUTE, a->name_buffer.text != nullptr ? a->name_buffer.text : "");
  }
  // Without namespace processing "xmlns" is an ordinary attribute, and xml:space is not checked
  // either.
  if (!(p_->flags & XML_FLAG_NAMESPACES)) return true;

  // Namespace declarations take effect for this element and its content.
  const bool is_default = name == "xmlns";
  // Longer than six characters means that at least one character follows the colon.
  const bool is_prefix = name.size() > 6 && name.compare(0, 6, "xmlns:") == 0;
  const std::string_view value(a->value_buffer.text != nullptr ? a->value_buffer.text : "",
                               static_cast<size_t>(a->value_buffer.length));
  if (is_default || is_prefix) {
    const std::string_view declared = is_default ? std::string_view() : name.substr(6);
    // A prefix cannot be unbound with an empty value, while xmlns="" is accepted and ends an outer
    // default namespace.
    if (is_prefix && value.empty()) {
      xml_text_buffer_text(&a->name_buffer);
      return Fail(XML_PARSER_ERR_INVALID_ATTRIBUTE_VALUE, a->name_buffer.text);
    }
    // A prefix declared twice on one tag is a repeated attribute name, refused above.
    try {
      AddBinding(Binding{std::string(declared), std::string(value), is_default});
    } catch (const std::bad_alloc&) {
      return Fail(XML_PARSER_ERR_MEMORY);
    }
  } else if (name == "xml:space" && value != "default" && value != "preserve") {
    xml_text_buffer_text(&a->name_buffer);
    return Fail(XML_PARSER_ERR_INVALID_ATTRIBUTE_VALUE, a->name_buffer.text);
  }
  return true;
}

// Starts behind the opening quote, which is passed as quote, and consumes the closing one.
bool Runtime::ParseAttributeValue(int quote, xml_text_buffer_t* out) {
  const uint8_t* cls = Classes().attr;
  const bool raw = (p_->flags & XML_FLAG_RAW_ATTRIBUTE_WHITESPACE) != 0;
  for (;;) {
    const size_t start = r.pos;
    while (r.pos < r.len && cls[static_cast<uint8_t>(r.buf[r.pos])] == kPlain) ++r.pos;
    if (!Put(out, r.buf + start, r.pos - start)) return false;
    const int c = Peek();
    if (c < 0) return Fail(XML_PARSER_ERR_INVALID_TOKEN);
    switch (cls[c]) {
      case kPlain:
        continue;
      case kBracket:
        ++r.pos;
        // The quote character that did not open the value is ordinary text, as in "it's".
        if (c == quote) return xml_text_buffer_text(out) != nullptr || Fail(XML_PARSER_ERR_MEMORY);
        if (!Put(out, reinterpret_cast<const char*>(&r.buf[r.pos - 1]), 1)) return false;
        continue;
      case kLess:
        return Fail(XML_PARSER_ERR_INVALID_TOKEN);
      case kAmp: {
        bool space = false;
        // White space from a character reference is kept as it is: &#10; stays LF, whereas a line
        // end typed in the value becomes a space below.
        if (!ParseReference(out, &space)) return false;
        continue;
      }
      case kSpace: {
        // Replaces one for one, without joining runs: two tabs become two spaces.
        const char s = raw ? static_cast<char>(c) : ' ';
        if (!Put(out, &s, 1)) return false;
        ++r.pos;
        continue;
      }
      case kControl:
        return Fail(XML_PARSER_ERR_ILLEGAL_CHARACTER);
      case kHigh:
        if (!AppendHigh(out)) return false;
        continue;
    }
  }
}

// Runs once per start tag, after the attributes are read. It splits the names, fills the strings
// the handler will see, removes declarations that are not to be reported and resolves the
// prefixes.
bool Runtime::FinishTag(Element* el) {
  if (!SplitName(&el->name, &el->qname_length, &el->local_offset, &el->prefix_offset)) return false;
  const bool namespaces = (p_->flags & XML_FLAG_NAMESPACES) != 0;
  const bool report = (p_->flags & XML_FLAG_REPORT_XMLNS) != 0;
  // Declarations leave the list unless they are to be reported; the other attributes get
  // the namespace of their prefix. Entries keep their buffers when moved down: the texts
  // live outside the entries.
  int32_t kept = 0;
  for (int32_t i = 0; i < attributes_->length; ++i) {
    auto* a = static_cast<xml_attribute_t*>(xml_item_vector_get(attributes_, i));
    int32_t qlen, local, prefix;
    if (!SplitName(&a->name_buffer, &qlen, &local, &prefix)) return false;
    if (xml_text_buffer_text(&a->value_buffer) == nullptr) return Fail(XML_PARSER_ERR_MEMORY);
    // Taken after SplitName, which may have moved the text by appending to it.
    const char* qname = a->name_buffer.text;
    a->qualified_name = qname;
    a->value = a->value_buffer.text;
    a->local_name = local >= 0 ? qname + local : "";
    a->prefix = prefix >= 0 ? qname + prefix : "";
    a->uri = "";
    if (namespaces) {
      // Covers both forms, "xmlns" itself and the prefix in "xmlns:a".
      const bool declaration = std::strcmp(qname, "xmlns") == 0 || std::strcmp(a->prefix, "xmlns") == 0;
      if (declaration && !report) {
        xml_text_buffer_release(&a->name_buffer);
        xml_text_buffer_release(&a->value_buffer);
        continue;
      }
      if (declaration) {
        a->uri = kXmlnsNamespace;
      } else if (prefix < 0) {
        // An attribute without a prefix has no namespace; the default one applies to elements
        // only.
        a->uri = "";
      } else if (std::strcmp(a->prefix, "xml") == 0) {
        a->uri = kXmlNamespace;
      } else {
        const int b = FindBinding(a->prefix, std::strlen(a->prefix), false);
        if (b == kNoUri) {
          return Fail(XML_PARSER_ERR_UNDEFINED_PREFIX, a->prefix);
        }
        // The declarations of this tag are all in bindings_ by now, so the string stays put until
        // the start handler has run.
        a->uri = bindings_[static_cast<size_t>(b)].uri.c_str();
      }
    }
    // For the list xmlns, id the first entry is released and id moves from place 1 to place 0. The
    // old place is zeroed so that each buffer has one owner if a later step fails and the list is
    // cleared.
    if (kept != i) {
      std::memcpy(xml_item_vector_get(attributes_, kept), a, sizeof(xml_attribute_t));
      std::memset(a, 0, sizeof(*a));  // its buffers now belong to the entry at `kept`
    }
    ++kept;
  }
  attributes_->length = kept;
  if (!namespaces) return true;

  const char* qname = el->name.text;
  if (el->prefix_offset >= 0) {
    const char* prefix = qname + el->prefix_offset;
    if (std::strcmp(prefix, "xml") == 0) return Fail(XML_PARSER_ERR_INVALID_NAME);
    const int b = FindBinding(prefix, std::strlen(prefix), false);
    if (b == kNoUri) return Fail(XML_PARSER_ERR_UNDEFINED_PREFIX, prefix);
    el->uri = b;
  } else {
    const int b = FindBinding("", 0, true);
    // A default namespace with an empty uri counts as none, which is how xmlns="" takes effect on
    // the element.
    el->uri = (b != kNoUri && !bindings_[static_cast<size_t>(b)].uri.empty()) ? b : kNoUri;
  }
  return true;
}

bool Runtime::ParseEndTag() {
  r.pos += 2;  // "</"
  xml_text_buffer_set_length(&scratch_, 0);
  int stop = 0;
  if (!ReadName(&scratch_, &stop)) return false;
  if (!(IsSpace(stop) || stop == '>')) return Fail(stop < 0 ? XML_PARSER_ERR_INVALID_TOKEN : XML_PARSER_ERR_INVALID_NAME);
  if (scratch_.length == 0) return Fail(XML_PARSER_ERR_EXPECTED, "Name");
  const char* found = xml_text_buffer_text(&scratch_);
  if (found == nullptr) return Fail(XML_PARSER_ERR_MEMORY);
  if (stack_.empty()) return Fail(XML_PARSER_ERR_UNEXPECTED_END_TAG, found);
  Element& e = stack_.back();
  // The stored name has more text behind the qualified part, so lengths are compared first and
  // then just that many bytes.
  if (e.qname_length != scratch_.length || std::memcmp(e.name.text, found, static_cast<size_t>(scratch_.length)) != 0) {
    return Fail(XML_PARSER_ERR_TAG_MISMATCH, e.name.text, found);
  }
  SkipSpaces();
  const int c = Peek();
  if (c != '>') return c < 0 ? Fail(XML_PARSER_ERR_INVALID_TOKEN) : Fail(XML_PARSER_ERR_EXPECTED, ">");
  ++r.pos;
  if (p_->on_end_element != nullptr) {
    // These pointers lead into the element and its bindings, so the pop has to wait until the
    // handler is done.
    const char* qname = e.name.text;
    const char* uri = UriText(e.uri);
    const char* local = "";
    if (e.local_offset >= 0) {
      local = qname + e.local_offset;
    } else if (e.uri != kNoUri && *uri != '\0') {
      local = qname;
    }
    if (!Handler(p_->on_end_element(p_->user_data, uri, local, qname))) return false;
  }
  PopElement();
  return true;
}

// Collects text up to a terminator that begins with `first`, testing every character
// (out null: nothing is collected). At each `first` byte, with up to three bytes in view,
// `ends` gives the length of the terminator found there (consumed), 0 for an ordinary
// byte, or -1 after recording an error. The end of the input gives error 11 with `missing`.
template <typename Ends>
bool Runtime::ScanTo(uint8_t first, xml_text_buffer_t* out, const char* missing, Ends ends) {
  const uint8_t* cls = Classes().text;
  for (;;) {
    const size_t start = r.pos;
    while (r.pos < r.len) {
      const uint8_t b = static_cast<uint8_t>(r.buf[r.pos]);
      // Three kinds of byte interrupt the run: a possible terminator, a forbidden control
      // character and the start of a multi-byte sequence.
      if (b == first || cls[b] == kControl || b >= 0x80) break;
      ++r.pos;
    }
    if (out != nullptr && !Put(out, r.buf + start, r.pos - start)) return false;
    const int c = Peek();
    if (c < 0) return Fail(XML_PARSER_ERR_EXPECTED, missing);
    if (c == first) {
      // The result is ignored since fewer bytes may be left; the ends functions check for
      // themselves how many there are.
      Ensure(3);
      const int n = ends();
      if (n < 0) return false;
      if (n > 0) {
        r.pos += static_cast<size_t>(n);
        return true;
      }
      // Not a terminator after all, so the byte belongs to the text, like the hyphen in "a-b".
      // Only this one byte is taken, because the next may begin the terminator.
      if (out != nullptr && !Put(out, r.buf + r.pos, 1)) return false;
      ++r.pos;
    } else if (c >= 0x80) {
      if (!AppendHigh(out)) return false;
    } else if (cls[c] == kControl) {
      return Fail(XML_PARSER_ERR_ILLEGAL_CHARACTER);
    }
  }
}

bool Runtime::ParseComment() {
  r.pos += 4;  // "<!--"
  // Without a handler the comment is still checked character by character, just not stored.
  const bool collect = p_->on_comment != nullptr;
  xml_text_buffer_set_length(&scratch2_, 0);
  // A pair of hyphens ends the comment and must be followed by '>'.
  const bool ok = ScanTo('-', collect ? &scratch2_ : nullptr, "-->", [this]() -> int {
    if (r.len - r.pos < 2 || r.buf[r.pos + 1] != '-') return 0;
    if (r.len - r.pos >= 3 && r.buf[r.pos + 2] == '>') return 3;
    // "a--b" fails here with a missing '>'; when the input ends right after the hyphens, the whole
    // terminator is named.
    Fail(XML_PARSER_ERR_EXPECTED, r.len - r.pos < 3 ? "-->" : ">");
    return -1;
  });
  if (!ok || !collect) return ok;
  const char* t = xml_text_buffer_text(&scratch2_);
  if (t == nullptr) return Fail(XML_PARSER_ERR_MEMORY);
  return Handler(p_->on_comment(p_->user_data, t, scratch2_.length));
}

bool Runtime::ParseCData() {
  // A CDATA section is character data and needs an open element.
  if (stack_.empty()) return Fail(XML_PARSER_ERR_TOP_LEVEL);
  r.pos += 9;  // "<![CDATA["
  xml_text_buffer_set_length(&text_, 0);
  const bool ok = ScanTo(']', &text_, "]]>", [this]() -> int {
    // In "]]]>" the first bracket is content and the remaining three end the section.
    return r.len - r.pos >= 3 && std::memcmp(r.buf + r.pos, "]]>", 3) == 0 ? 3 : 0;
  });
  if (!ok) return false;
  if (p_->on_start_cdata != nullptr && !Handler(p_->on_start_cdata(p_->user_data))) return false;
  // An empty section yields just the start and end calls. The content goes to on_characters even
  // when it is all white space.
  if (text_.length > 0 && p_->on_characters != nullptr) {
    const char* t = xml_text_buffer_text(&text_);
    if (t == nullptr) return Fail(XML_PARSER_ERR_MEMORY);
    const int rc = p_->on_characters(p_->user_data, t, text_.length);
    xml_text_buffer_set_length(&text_, 0);
    if (!Handler(rc)) return false;
  }
  // Also needed when no characters handler is set; otherwise ParseText would add to the section's
  // content.
  xml_text_buffer_set_length(&text_, 0);
  if (p_->on_end_cdata != nullptr && !Handler(p_->on_end_cdata(p_->user_data))) return false;
  return true;
}

bool Runtime::ParseProcessingInstruction() {
  r.pos += 2;  // "<?"
  xml_text_buffer_set_length(&scratch_, 0);
  xml_text_buffer_set_length(&scratch2_, 0);
  int stop = 0;
  if (!ReadName(&scratch_, &stop)) return false;
  if (IsSpace(stop)) {
    if (scratch_.length == 0) return Fail(XML_PARSER_ERR_WHITESPACE_NOT_ALLOWED);
  } else if (stop == '?') {
    if (scratch_.length == 0) return Fail(XML_PARSER_ERR_EXPECTED, "Name");
  } else if (stop < 0) {
    return Fail(XML_PARSER_ERR_EXPECTED, "?>");
  } else {
    return Fail(XML_PARSER_ERR_INVALID_NAME);
  }
  const char* target = xml_text_buffer_text(&scratch_);
  if (target == nullptr) return Fail(XML_PARSER_ERR_MEMORY);
  // The target "xml" is reserved in any letter case; the real declaration is consumed by Parse
  // before this function can meet it.
  if (scratch_.length == 3 && EqualNoCase(target, "xml")) return Fail(XML_PARSER_ERR_INVALID_DECLARATION, "xml");
  if (stop == '?') {
    // A '?' right after the target must belong to the terminator, since data has to be separated
    // by white space.
    if (!Matches("?>", 2)) return Fail(XML_PARSER_ERR_EXPECTED, "?>");
    r.pos += 2;
  } else {
    SkipSpaces();
    const bool ok = ScanTo('?', &scratch2_, "?>", [this]() -> int {
      return r.len - r.pos >= 2 && r.buf[r.pos + 1] == '>' ? 2 : 0;
    });
    if (!ok) return false;
  }
  const char* data = xml_text_buffer_text(&scratch2_);
  target = xml_text_buffer_text(&scratch_);
  if (data == nullptr || target == nullptr) return Fail(XML_PARSER_ERR_MEMORY);
  if (p_->on_processing_instruction == nullptr) return true;
  return Handler(p_->on_processing_instruction(p_->user_data, target, data));
}

// A quoted literal of a DOCTYPE declaration; white-space runs become one space and
// leading and trailing white space is dropped.
bool Runtime::ReadLiteral(std::string* value) {
  const int quote = Peek();
  if (quote != '"' && quote != '\'') return Fail(XML_PARSER_ERR_INVALID_DECLARATION, "doctype");
  ++r.pos;
  bool pending_space = false;
  for (;;) {
    const int c = Peek();
    if (c < 0) return Fail(XML_PARSER_ERR_INVALID_DECLARATION, "doctype");
    if (c == quote) {
      ++r.pos;
      return true;
    }
    if (IsSpace(c)) {
      // The space is only noted and gets written when another character follows, which drops it at
      // the end; while the value is empty it is not even noted. "  a  b " gives "a b".
      pending_space = !value->empty();
      ++r.pos;
      continue;
    }
    if (pending_space) value->push_back(' ');
    pending_space = false;
    if (c >= 0x80) {
      uint32_t cp;
      int n;
      if (!DecodeHigh(&cp, &n)) return false;
      value->append(r.buf + r.pos, static_cast<size_t>(n));
      r.pos += static_cast<size_t>(n);
      continue;
    }
    if (Classes().text[c] == kControl) return Fail(XML_PARSER_ERR_ILLEGAL_CHARACTER);
    value->push_back(static_cast<char>(c));
    ++r.pos;
  }
}

bool Runtime::ParseDoctype() {
  // Accepted once, and only before the root element.
  if (!stack_.empty() || root_seen_ || doctype_seen_) return Fail(XML_PARSER_ERR_INVALID_TOKEN);
  doctype_seen_ = true;
  r.pos += 9;  // "<!DOCTYPE"
  if (!SkipSpaces()) {
    return Peek() < 0 ? Fail(XML_PARSER_ERR_INVALID_DECLARATION, "doctype") : Fail(XML_PARSER_ERR_WHITESPACE_REQUIRED);
  }
  xml_text_buffer_set_length(&scratch_, 0);
  int stop = 0;
  if (!ReadName(&scratch_, &stop)) return false;
  if (stop < 0) return Fail(XML_PARSER_ERR_INVALID_DECLARATION, "doctype");
  if (!(IsSpace(stop) || stop == '>' || stop == '[')) return Fail(XML_PARSER_ERR_INVALID_NAME);
  if (scratch_.length == 0) return Fail(XML_PARSER_ERR_EXPECTED, "Name");
  std::string name(scratch_.text, static_cast<size_t>(scratch_.length));
  std::string public_id, system_id;
  bool has_public = false, has_system = false;
  SkipSpaces();
  int c = Peek();
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
    std::string word;
    while (((c = Peek()) >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      word.push_back(static_cast<char>(c));
      ++r.pos;
    }
    if (word == "PUBLIC") {
      // If ReadLiteral has already recorded a more exact error, that one stays, because later
      // errors are dropped.
      if (!SkipSpaces() || !ReadLiteral(&public_id)) return Fail(XML_PARSER_ERR_INVALID_DECLARATION, "doctype");
      // A public identifier must be followed by a system identifier.
      if (!SkipSpaces() || !ReadLiteral(&system_id)) return Fail(XML_PARSER_ERR_INVALID_DECLARATION, "doctype");
      has_public = has_system = true;
    } else if (word == "SYSTEM") {
      if (!SkipSpaces() || !ReadLiteral(&system_id)) return Fail(XML_PARSER_ERR_INVALID_DECLARATION, "doctype");
      has_system = true;
    } else {
      return Fail(XML_PARSER_ERR_EXPECTED, "PUBLIC or SYSTEM");
    }
    SkipSpaces();
    c = Peek();
  }
  if (c != '>' && c != '[') return Fail(XML_PARSER_ERR_INVALID_DECLARATION, "doctype");
  ++r.pos;
  const int internal_subset = c == '[' ? 1 : 0;
  // The handler hears of the DOCTYPE, and of an internal subset, before the subset is refused
  // below.
  if (p_->on_start_doctype != nullptr &&
      !Handler(p_->on_start_doctype(p_->user_data, name.c_str(), has_public ? public_id.c_str() : nullptr,
                                    has_system ? system_id.c_str() : nullptr, internal_subset))) {
    return false;
  }
  // Internal subsets are not read: their declarations could define what this parser does
  // not support.
  if (internal_subset) return Fail(XML_PARSER_ERR_INVALID_DECLARATION, "doctype");
  if (p_->on_end_doctype != nullptr) return Handler(p_->on_end_doctype(p_->user_data));
  return true;
}

}  // namespace

extern "C" {

// Returns the parser and also stores it in *out when out is given. On failure both are null and
// whatever was built is released.
xml_parser_t* xml_parser_create(xml_parser_t** out) {
  if (out != nullptr) *out = nullptr;
  // Zeroed memory means that no handler is set, and each handler is tested for null before it is
  // called.
  auto* parser = static_cast<xml_parser_t*>(std::calloc(1, sizeof(xml_parser_t)));
  if (parser == nullptr) return nullptr;
  auto* runtime = new (std::nothrow) Runtime(parser);
  if (runtime == nullptr || !runtime->Init()) {
    delete runtime;
    std::free(parser);
    return nullptr;
  }
  parser->runtime = runtime;
  parser->reader = &runtime->r;
  parser->flags = XML_FLAGS_DEFAULT;
  parser->error_line = -1;
  if (out != nullptr) *out = parser;
  return parser;
}

// Accepts null. The root element's name is freed here because Parse releases it only when another
// run begins.
void xml_parser_free(xml_parser_t* parser) {
  if (parser == nullptr) return;
  delete static_cast<Runtime*>(parser->runtime);
  std::free(parser->document_element);
  std::free(parser);
}

int xml_parser_parse(xml_parser_t* parser, xml_input_source_t source, void* input_data, const char* encoding) {
  if (parser == nullptr) return 0;
  return static_cast<Runtime*>(parser->runtime)->Parse(source, input_data, encoding);
}

// During a run, for example from a handler, this is the current line; afterwards it is the line
// where the last run ended, and before any run -1.
int xml_parser_line(const xml_parser_t* parser) {
  if (parser == nullptr) return -1;
  auto* runtime = static_cast<Runtime*>(parser->runtime);
  if (runtime->r.buf == nullptr) return runtime->last_line;
  return runtime->Line();
}

// Meaningful only during a run, since the buffer it counts in is gone afterwards and the answer is
// then -1.
int xml_parser_column(const xml_parser_t* parser) {
  if (parser == nullptr) return -1;
  return static_cast<Runtime*>(parser->runtime)->Column();
}

}  // extern "C"
