// Typed operations on value holders and the retained writes, as tables of cases.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "ctl/iec_memory.h"
#include "ctl_host/host_runtime.h"
#include "ctl_rt/cell_access.h"

namespace {

using ctl_host::Area;

// Holders built as the controller lays them out.
lzs_mem_t Byte(uint8_t v) {
  // The holder is zeroed first, so the bytes behind the value are 0. A narrow value sits in the
  // leading byte: Byte(1) reads as 0x01000000 through MemModulRaw, not as 1.
  lzs_mem_t h{};
  ctl_rt::StoreU8(h.bytes, v);
  return h;
}
lzs_mem_t Half(uint16_t v) {
  // Takes the two leading bytes, so signed values come in as their bit pattern: Half(65535) serves
  // as 65535 for IEC_WORD and as -1 for IEC_INT.
  lzs_mem_t h{};
  ctl_rt::StoreU16(h.bytes, v);
  return h;
}
lzs_mem_t Word(uint32_t v) {
  lzs_mem_t h{};
  ctl_rt::StoreU32(h.bytes, v);
  return h;
}
lzs_mem_t Real(float v) {
  lzs_mem_t h{};
  ctl_rt::StoreReal(h.bytes, v);
  return h;
}
lzs_mem_t Text(const char* v) {
  // The holder carries only the pointer, so the text must outlive it. The callers pass literals,
  // the static arrays or nullptr.
  lzs_mem_t h{};
  ctl_rt::SetHolderPointer(&h, v);
  return h;
}
// A holder of the given kind holding v (integers at their width).
lzs_mem_t Of(iec_size_t kind, int64_t v) {
  // The cast cuts v to the kind's width, so -128 as IEC_SINT is stored as 0x80. IEC_REAL would
  // fall into the default and store an integer's bits, which is why real cases build their holders
  // with Real instead.
  switch (kind) {
    case IEC_BOOL: case IEC_BYTE: case IEC_SINT: return Byte(static_cast<uint8_t>(v));
    case IEC_WORD: case IEC_INT: return Half(static_cast<uint16_t>(v));
    default: return Word(static_cast<uint32_t>(v));
  }
}
// The value a holder of the kind holds, read at its width and signedness.
int64_t ValueOf(iec_size_t kind, const lzs_mem_t& h) {
  // Must mirror Of, so that a value survives the round trip. Signedness matters here: the byte
  // 0xFF is 255 as IEC_BYTE but -1 as IEC_SINT. The date and time kinds take the default and read
  // unsigned.
  switch (kind) {
    case IEC_BOOL: case IEC_BYTE: return ctl_rt::LoadU8(h.bytes);
    case IEC_SINT: return ctl_rt::LoadS8(h.bytes);
    case IEC_WORD: return ctl_rt::LoadU16(h.bytes);
    case IEC_INT: return ctl_rt::LoadS16(h.bytes);
    case IEC_DINT: return ctl_rt::LoadS32(h.bytes);
    default: return ctl_rt::LoadU32(h.bytes);
  }
}
uint32_t Bits(float v) {
  // Comparing bit patterns tells -0.0 (0x80000000) from +0.0 (0), which a float comparison treats
  // as equal.
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// ---- extremes ---------------------------------------------------------------------------------

struct ExtremeCase {
  iec_size_t kind;
  // The leading byte is the top of this word, so a kind narrower than 32 bits changes only the
  // upper digits. The maximum of IEC_INT gives 0x7FFFA5A5: two bytes written, two still the fill.
  uint32_t max_word;  // the holder's first 32 bits afterwards (from a 0xA5A5A5A5 start)
  uint32_t min_word;
};

// IEC_NONE and the unlisted kind 15 must leave the fill alone. The minimum of a real is -FLT_MAX,
// the most negative finite value, not the small positive FLT_MIN.
const ExtremeCase kExtremes[] = {
    {IEC_NONE, 0xA5A5A5A5, 0xA5A5A5A5},
    {IEC_BOOL, 0x01A5A5A5, 0x00A5A5A5},
    {IEC_BYTE, 0xFFA5A5A5, 0x00A5A5A5},
    {IEC_SINT, 0x7FA5A5A5, 0x80A5A5A5},
    {IEC_WORD, 0xFFFFA5A5, 0x0000A5A5},
    {IEC_INT, 0x7FFFA5A5, 0x8000A5A5},
    {IEC_DWORD, 0xFFFFFFFF, 0x00000000},
    {IEC_DINT, 0x7FFFFFFF, 0x80000000},
    {IEC_REAL, Bits(FLT_MAX), Bits(-FLT_MAX)},
    {IEC_DATE, 4070908799u, 0},
    {IEC_TIME_OF_DAY, 4070908799u, 0},
    {IEC_TEXT_RECORD, 0, 0},
    {IEC_DATE_AND_TIME, 4070908799u, 0},
    {15, 0xA5A5A5A5, 0xA5A5A5A5},
};

TEST(Extremes, MaxAndMinPerKind) {
  for (const ExtremeCase& c : kExtremes) {
    lzs_mem_t h;
    std::memset(&h, 0xA5, sizeof h);
    lzs_maxvalue(&h, c.kind);
    EXPECT_EQ(MemModulRaw(&h), c.max_word) << "max of kind " << c.kind;
    // Filled again because the maximum has just overwritten the holder; without it a minimum that
    // writes nothing would be judged against the maximum's bytes.
    std::memset(&h, 0xA5, sizeof h);
    lzs_minvalue(&h, c.kind);
    EXPECT_EQ(MemModulRaw(&h), c.min_word) << "min of kind " << c.kind;
  }
}

TEST(Extremes, TextKindsPointAtTheEmptyText) {
  for (iec_size_t kind : {IEC_STRING, IEC_WSTRING}) {
    // Starts from a different text, so that an extreme which leaves the pointer alone fails the
    // check. Both extremes of a text kind are the same shared empty text, compared here by
    // address.
    lzs_mem_t h = Text("x");
    lzs_maxvalue(&h, kind);
    EXPECT_EQ(ctl_rt::HolderText(&h), lzs_empty_string);
    h = Text("x");
    lzs_minvalue(&h, kind);
    EXPECT_EQ(ctl_rt::HolderText(&h), lzs_empty_string);
  }
  EXPECT_STREQ(lzs_empty_string, "");
  // A text record differs from the plain text kinds: its pointer becomes null instead of pointing
  // at the empty text.
  lzs_mem_t record = Text("abcd");
  lzs_maxvalue(&record, IEC_TEXT_RECORD);
  EXPECT_EQ(record.pointer, nullptr);
}

// ---- comparisons ------------------------------------------------------------------------------

struct CompareCase {
  const char* what;
  iec_size_t kind;
  // a is the left operand: GT asks whether a > b.
  lzs_mem_t a, b;
  // EQ NE GE GT LT LE
  bool expected[6];
};

// Two separate arrays with the same contents have different addresses, so the "text equal
// contents" row passes only if the characters are compared rather than the pointers.
const char kAbc[] = "abc";
const char kAbc2[] = "abc";
const char kAbd[] = "abd";

// The operators can't be derived from one another. With a NaN only NE holds. Texts know only EQ
// and NE, so equal texts still give false for GE and LE. With a missing text, or a kind that can't
// be compared, even NE is false, so a false EQ doesn't mean "different".
const CompareCase kCompares[] = {
    {"bool equal", IEC_BOOL, Byte(1), Byte(1), {1, 0, 1, 0, 0, 1}},
    {"bool 2 vs 1 by byte", IEC_BOOL, Byte(2), Byte(1), {0, 1, 1, 1, 0, 0}},
    {"unsigned byte 200 > 100", IEC_BYTE, Byte(200), Byte(100), {0, 1, 1, 1, 0, 0}},
    {"signed byte -56 < 100", IEC_SINT, Byte(200), Byte(100), {0, 1, 0, 0, 1, 1}},
    {"unsigned word 65535 > 1", IEC_WORD, Half(65535), Half(1), {0, 1, 1, 1, 0, 0}},
    {"signed word -1 < 1", IEC_INT, Half(65535), Half(1), {0, 1, 0, 0, 1, 1}},
    {"unsigned dword top bit", IEC_DWORD, Word(0x80000000u), Word(1), {0, 1, 1, 1, 0, 0}},
    {"signed dword top bit", IEC_DINT, Word(0x80000000u), Word(1), {0, 1, 0, 0, 1, 1}},
    {"date unsigned", IEC_DATE, Word(4000000000u), Word(1), {0, 1, 1, 1, 0, 0}},
    {"date and time equal", IEC_DATE_AND_TIME, Word(7), Word(7), {1, 0, 1, 0, 0, 1}},
    {"real less", IEC_REAL, Real(-1.5f), Real(2.0f), {0, 1, 0, 0, 1, 1}},
    {"real -0 equals +0", IEC_REAL, Real(-0.0f), Real(0.0f), {1, 0, 1, 0, 0, 1}},
    {"real NaN never equal", IEC_REAL, Real(kNaN), Real(kNaN), {0, 1, 0, 0, 0, 0}},
    {"real NaN against 1", IEC_REAL, Real(kNaN), Real(1.0f), {0, 1, 0, 0, 0, 0}},
    {"text equal contents", IEC_STRING, Text(kAbc), Text(kAbc2), {1, 0, 0, 0, 0, 0}},
    {"text different", IEC_WSTRING, Text(kAbc), Text(kAbd), {0, 1, 0, 0, 0, 0}},
    {"text one pointer missing", IEC_STRING, Text(kAbc), Text(nullptr), {0, 0, 0, 0, 0, 0}},
    {"text both missing", IEC_STRING, Text(nullptr), Text(nullptr), {0, 0, 0, 0, 0, 0}},
    {"text record", IEC_TEXT_RECORD, Text(kAbc), Text(kAbc), {0, 0, 0, 0, 0, 0}},
    {"kind none", IEC_NONE, Word(1), Word(1), {0, 0, 0, 0, 0, 0}},
    {"kind 15", 15, Word(1), Word(1), {0, 0, 0, 0, 0, 0}},
};

TEST(Compare, EveryOperatorPerKind) {
  for (const CompareCase& c : kCompares) {
    // The order must match both the expected columns and kNames. Comparing with 0 accepts any
    // nonzero answer as true.
    const bool got[6] = {MemModulEQ(c.kind, &c.a, &c.b) != 0, MemModulNE(c.kind, &c.a, &c.b) != 0,
                         MemModulGE(c.kind, &c.a, &c.b) != 0, MemModulGT(c.kind, &c.a, &c.b) != 0,
                         MemModulLT(c.kind, &c.a, &c.b) != 0, MemModulLE(c.kind, &c.a, &c.b) != 0};
    static const char* const kNames[6] = {"EQ", "NE", "GE", "GT", "LT", "LE"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], c.expected[i]) << c.what << ": " << kNames[i];
  }
}

// ---- conversions ------------------------------------------------------------------------------

struct ConvertCase {
  const char* what;
  iec_size_t kind;
  lzs_mem_t h;
  int32_t dint;
  // Compared bit for bit, so the sign of a zero counts.
  float real;
};

// A text record: a 4-byte header, then the text.
const char kRecord[] = "\x01\x02\x03\x04" "-123";

// Reals go to integers by truncation and saturate at the limits, while an unsigned word above
// INT32_MAX wraps: 0xFFFFFFFF becomes -1. As a real the same word rounds up to 4294967296, the
// nearest float. The date word 4070908799 likewise rounds to 4070908672, since floats of that size
// are 256 apart.
const ConvertCase kConverts[] = {
    {"bool byte value", IEC_BOOL, Byte(2), 2, 2.0f},
    {"unsigned byte", IEC_BYTE, Byte(250), 250, 250.0f},
    {"signed byte", IEC_SINT, Byte(0xFB), -5, -5.0f},
    {"unsigned word", IEC_WORD, Half(65000), 65000, 65000.0f},
    {"signed word", IEC_INT, Half(0x8000), -32768, -32768.0f},
    {"unsigned dword wraps into dint", IEC_DWORD, Word(0xFFFFFFFFu), -1, 4294967296.0f},
    {"signed dword", IEC_DINT, Word(0xFFFFFFFEu), -2, -2.0f},
    {"real truncates toward zero", IEC_REAL, Real(-2.75f), -2, -2.75f},
    {"real saturates high", IEC_REAL, Real(3e9f), INT32_MAX, 3e9f},
    {"real saturates low", IEC_REAL, Real(-3e9f), INT32_MIN, -3e9f},
    {"real -0", IEC_REAL, Real(-0.0f), 0, -0.0f},
    {"date word", IEC_DATE, Word(4070908799u), static_cast<int32_t>(4070908799u), 4070908799.0f},
    {"text decimal", IEC_STRING, Text("  42"), 42, 42.0f},
    {"text real", IEC_WSTRING, Text("2.5"), 2, 2.5f},
    {"text no digits", IEC_STRING, Text("abc"), 0, 0.0f},
    {"text missing", IEC_STRING, Text(nullptr), 0, 0.0f},
    {"text saturates", IEC_STRING, Text("99999999999"), INT32_MAX, 99999999999.0f},
    {"text record after its header", IEC_TEXT_RECORD, Text(kRecord), -123, -123.0f},
    {"kind none", IEC_NONE, Word(5), 0, 0.0f},
};

TEST(Convert, ToDintAndToRealPerKind) {
  for (const ConvertCase& c : kConverts) {
    EXPECT_EQ(MemModulToDint(c.kind, &c.h), c.dint) << c.what;
    const float r = MemModulToReal(c.kind, &c.h);
    // Compares patterns so that the "real -0" row fails if the sign gets lost on the way; r is
    // printed because the patterns alone are hard to read.
    EXPECT_EQ(Bits(r), Bits(c.real)) << c.what << ": " << r;
  }
}

TEST(Convert, NaNToDintIsZero) {
  const lzs_mem_t h = Real(kNaN);
  // A NaN gives 0, neither of the limits that out-of-range reals such as 3e9 and -3e9 saturate to.
  EXPECT_EQ(MemModulToDint(IEC_REAL, &h), 0);
  EXPECT_TRUE(std::isnan(MemModulToReal(IEC_REAL, &h)));
}

// ---- arithmetic -------------------------------------------------------------------------------

enum class Op { kAdd, kSub, kMul, kAddMul, kSqrt, kAbsolute, kIncrement, kCopy };

struct IntCase {
  const char* what;
  Op op;
  iec_size_t kind;
  // Widened to 64 bits so that one table holds both signed values and the full unsigned 32-bit
  // range. The operations with one operand ignore b.
  int64_t a, b;
  int32_t n;         // AddMul's n
  int64_t expected;  // the destination's value at the kind's width
};

// Results are cut to the kind's width: 250 + 10 = 260 leaves 4 in a byte, and 200 + 20 * 3 does
// too. The boolean subtraction is no arithmetic: it gives 1 for 1-0 and 2-2 but 0 for 1-1 and 0-1.
// Square roots drop the fraction, so 255 gives 15. The root of 0xFFFFFFFF must be 65535; rounding
// the operand to a float first would make it 65536.
const IntCase kIntegerCases[] = {
    {"add wraps a byte", Op::kAdd, IEC_BYTE, 250, 10, 0, 4},
    {"add signed byte wraps", Op::kAdd, IEC_SINT, 127, 1, 0, -128},
    {"add word wraps", Op::kAdd, IEC_WORD, 65535, 2, 0, 1},
    {"add int", Op::kAdd, IEC_INT, -300, 100, 0, -200},
    {"add dword wraps", Op::kAdd, IEC_DWORD, 0xFFFFFFFF, 2, 0, 1},
    {"add dint wraps", Op::kAdd, IEC_DINT, INT32_MAX, 1, 0, INT32_MIN},
    {"add date", Op::kAdd, IEC_DATE, 100, 20, 0, 120},
    {"add bool gives 0", Op::kAdd, IEC_BOOL, 1, 1, 0, 0},
    {"sub bool 1-0", Op::kSub, IEC_BOOL, 1, 0, 0, 1},
    {"sub bool 1-1", Op::kSub, IEC_BOOL, 1, 1, 0, 0},
    {"sub bool 0-0", Op::kSub, IEC_BOOL, 0, 0, 0, 0},
    {"sub bool 0-1", Op::kSub, IEC_BOOL, 0, 1, 0, 0},
    {"sub bool 2-2: b is not 1", Op::kSub, IEC_BOOL, 2, 2, 0, 1},
    {"sub byte wraps", Op::kSub, IEC_BYTE, 0, 1, 0, 255},
    {"sub dint", Op::kSub, IEC_DINT, -5, 10, 0, -15},
    {"sub dword wraps", Op::kSub, IEC_DWORD, 0, 1, 0, 0xFFFFFFFF},
    {"mul word wraps", Op::kMul, IEC_WORD, 300, 300, 0, 90000 % 65536},
    {"mul int negative", Op::kMul, IEC_INT, -3, 7, 0, -21},
    {"mul dint wraps", Op::kMul, IEC_DINT, 65536, 65536, 0, 0},
    {"mul bool gives 0", Op::kMul, IEC_BOOL, 1, 1, 0, 0},
    {"addmul dint", Op::kAddMul, IEC_DINT, 10, 3, -4, -2},
    {"addmul byte wraps", Op::kAddMul, IEC_BYTE, 200, 20, 3, 4},
    {"addmul date", Op::kAddMul, IEC_DATE_AND_TIME, 1000, 60, 5, 1300},
    {"addmul bool gives 0", Op::kAddMul, IEC_BOOL, 1, 1, 1, 0},
    {"sqrt byte", Op::kSqrt, IEC_BYTE, 255, 0, 0, 15},
    {"sqrt signed byte of the absolute value", Op::kSqrt, IEC_SINT, -128, 0, 0, 11},
    {"sqrt int", Op::kSqrt, IEC_INT, -32768, 0, 0, 181},
    {"sqrt dword keeps its full range", Op::kSqrt, IEC_DWORD, 0xFFFFFFFF, 0, 0, 65535},
    {"sqrt dint most negative", Op::kSqrt, IEC_DINT, INT32_MIN, 0, 0, 46340},
    {"sqrt bool copies", Op::kSqrt, IEC_BOOL, 2, 0, 0, 2},
    {"sqrt date copies the word", Op::kSqrt, IEC_DATE, 1000000, 0, 0, 1000000},
    {"absolute signed byte", Op::kAbsolute, IEC_SINT, -5, 0, 0, 5},
    {"absolute most negative int stays", Op::kAbsolute, IEC_INT, -32768, 0, 0, -32768},
    {"absolute most negative dint stays", Op::kAbsolute, IEC_DINT, INT32_MIN, 0, 0, INT32_MIN},
    {"absolute unsigned byte unchanged", Op::kAbsolute, IEC_BYTE, 200, 0, 0, 200},
    {"absolute dword unchanged", Op::kAbsolute, IEC_DWORD, 0xFFFFFFFF, 0, 0, 0xFFFFFFFF},
    {"increment bool toggles on", Op::kIncrement, IEC_BOOL, 0, 0, 0, 1},
    {"increment bool toggles off", Op::kIncrement, IEC_BOOL, 1, 0, 0, 0},
    {"increment byte wraps", Op::kIncrement, IEC_BYTE, 255, 0, 0, 0},
    {"increment int wraps", Op::kIncrement, IEC_INT, 32767, 0, 0, -32768},
    {"increment time of day", Op::kIncrement, IEC_TIME_OF_DAY, 9, 0, 0, 10},
    {"copy word", Op::kCopy, IEC_WORD, 54321, 0, 0, 54321},
    {"copy bool byte", Op::kCopy, IEC_BOOL, 2, 0, 0, 2},
};

TEST(Arithmetic, IntegerKindsWrapAtTheirWidth) {
  for (const IntCase& c : kIntegerCases) {
    const lzs_mem_t a = Of(c.kind, c.a);
    const lzs_mem_t b = Of(c.kind, c.b);
    // The start value 0x5A (90) is no row's expected result, so an operation that leaves its
    // destination unwritten is noticed.
    lzs_mem_t d = Of(c.kind, 0x5A);
    switch (c.op) {
      case Op::kAdd: MemModulAdd(c.kind, &d, &a, &b); break;
      case Op::kSub: MemModulSub(c.kind, &d, &a, &b); break;
      case Op::kMul: MemModulMul(c.kind, &d, &a, &b); break;
      // AddMul computes a + b * n and also returns its destination, which is checked here along
      // with the value.
      case Op::kAddMul: EXPECT_EQ(MemModulAddMul(c.kind, &d, &a, &b, c.n), &d); break;
      case Op::kSqrt: MemModulSqrt(c.kind, &d, &a); break;
      // Absolute and Increment work in place, so the operand has to be copied into d first.
      case Op::kAbsolute: d = a; MemModulAbsolute(c.kind, &d); break;
      case Op::kIncrement: d = a; MemModulIncrement(c.kind, &d); break;
      case Op::kCopy: MemModulCopy(c.kind, &d, &a); break;
    }
    EXPECT_EQ(ValueOf(c.kind, d), c.expected) << c.what;
  }
}

TEST(Arithmetic, NarrowKindsLeaveTheRestOfTheHolder) {
  const lzs_mem_t a = Byte(3), b = Byte(4);
  // A byte operation may write only the leading byte: 3 + 4 replaces 0x11 with 0x07 and 0x223344
  // stays. The word case below replaces two bytes, 0x0102 - 0x0001 = 0x0101, and keeps 0x3344.
  lzs_mem_t d = Word(0x11223344);
  MemModulAdd(IEC_BYTE, &d, &a, &b);
  EXPECT_EQ(MemModulRaw(&d), 0x07223344u);
  const lzs_mem_t x = Half(0x0102), y = Half(0x0001);
  d = Word(0x11223344);
  MemModulSub(IEC_WORD, &d, &x, &y);
  EXPECT_EQ(MemModulRaw(&d), 0x01013344u);
}

TEST(Arithmetic, UnsupportedKindsClearTheWord) {
  const lzs_mem_t a = Word(5), b = Word(6);
  struct Case {
    const char* what;
    // The three operations share this signature. AddMul takes an extra n and returns a pointer, so
    // it is checked after the loop.
    void (*op)(iec_size_t, lzs_mem_t*, const lzs_mem_t*, const lzs_mem_t*);
    iec_size_t kind;
  } const cases[] = {
      {"add text", MemModulAdd, IEC_STRING},   {"add record", MemModulAdd, IEC_TEXT_RECORD},
      {"add kind 15", MemModulAdd, 15},         {"sub text", MemModulSub, IEC_WSTRING},
      {"mul date", MemModulMul, IEC_DATE},      {"mul text", MemModulMul, IEC_STRING},
      {"mul date and time", MemModulMul, IEC_DATE_AND_TIME},
  };
  for (const Case& c : cases) {
    // The destination starts with a valid pointer, so a null afterwards proves that the operation
    // cleared it rather than left it alone.
    lzs_mem_t d = Text(kAbc);
    c.op(c.kind, &d, &a, &b);
    EXPECT_EQ(d.pointer, nullptr) << c.what;
  }
  lzs_mem_t d = Text(kAbc);
  EXPECT_EQ(MemModulAddMul(IEC_STRING, &d, &a, &b, 2), &d);
  EXPECT_EQ(d.pointer, nullptr);
  d = Word(9);
  MemModulClear(&d);
  EXPECT_EQ(MemModulRaw(&d), 0u);
}

TEST(Arithmetic, UnsupportedKindsLeaveTheRestAlone) {
  // Source and destination point at different texts, so it shows whether the pointer moved. Unlike
  // Add, Sub and Mul, these operations don't clear the destination for a text kind; a caller that
  // copies a text with MemModulCopy keeps its old pointer.
  const lzs_mem_t a = Text(kAbc);
  lzs_mem_t d = Text(kAbd);
  MemModulCopy(IEC_STRING, &d, &a);
  EXPECT_EQ(ctl_rt::HolderText(&d), kAbd);
  MemModulCopy(IEC_TEXT_RECORD, &d, &a);
  EXPECT_EQ(ctl_rt::HolderText(&d), kAbd);
  MemModulIncrement(IEC_STRING, &d);
  MemModulAbsolute(IEC_WSTRING, &d);
  EXPECT_EQ(ctl_rt::HolderText(&d), kAbd);
  // Kinds above 8 are copied word for word by Sqrt.
  MemModulSqrt(IEC_STRING, &d, &a);
  EXPECT_EQ(ctl_rt::HolderText(&d), kAbc);
}

struct MulDCase {
  const char* what;
  iec_size_t kind;
  int64_t a;
  // A real even for the integer kinds, which convert it to an integer before they multiply.
  float factor;
  int64_t expected;
};

// The factor loses its fraction before the multiplication: 10 * 2.9 gives 10 * 2 = 20, not 29. For
// a byte, 100 * 3 = 300 wraps to 44. IEC_DWORD converts the factor unsigned, so 2^31 fits, while
// IEC_DINT stops at INT32_MAX. In the date row it is the destination that stays unchanged, hence
// 0x5A and not 77.
const MulDCase kMulD[] = {
    {"factor truncated first", IEC_DINT, 10, 2.9f, 20},
    {"negative factor toward zero", IEC_DINT, 10, -2.9f, -20},
    {"byte wraps", IEC_BYTE, 100, 3.5f, 44},
    {"signed word", IEC_INT, -100, 2.0f, -200},
    {"dword factor of 2^31", IEC_DWORD, 1, 2147483648.0f, 0x80000000},
    {"dword factor above 2^31", IEC_DWORD, 1, 3000000000.0f, 3000000000},
    {"dint factor of 2^31 saturates", IEC_DINT, 1, 2147483648.0f, INT32_MAX},
    {"bool gives 0", IEC_BOOL, 1, 5.0f, 0},
    {"date unchanged", IEC_DATE, 77, 5.0f, 0x5A},
};

TEST(Arithmetic, MulDTruncatesTheFactor) {
  for (const MulDCase& c : kMulD) {
    const lzs_mem_t a = Of(c.kind, c.a);
    lzs_mem_t d = Of(c.kind, 0x5A);
    MemModulMulD(c.kind, &d, &a, c.factor);
    EXPECT_EQ(ValueOf(c.kind, d), c.expected) << c.what;
  }
  // The real kind keeps its fraction, 1.5 * 3 = 4.5, and a text kind clears the destination's
  // pointer.
  const lzs_mem_t a = Real(1.5f);
  lzs_mem_t d = Real(0);
  MemModulMulD(IEC_REAL, &d, &a, 3.0f);
  EXPECT_EQ(ctl_rt::LoadReal(d.bytes), 4.5f);
  d = Text(kAbc);
  MemModulMulD(IEC_STRING, &d, &a, 3.0f);
  EXPECT_EQ(d.pointer, nullptr);
}

struct SubDivCase {
  const char* what;
  iec_size_t kind;
  // c is the divisor; a zero there is an allowed input.
  lzs_mem_t a, b, c;
  int32_t expected;
};

// The rows with a usable divisor work out to (a - b) / c + 1: for 10, 3 and 2 that is 7 / 2 = 3,
// plus 1 = 4. Narrow kinds are widened before subtracting, so bytes 0 and 200 give -200 / 100 + 1
// = -1. IEC_DWORD divides unsigned: 0 - 4 is 0xFFFFFFFC, half of it plus 1 is INT32_MAX. A zero
// divisor gives a plain 0 without the added 1. In the last row the quotient is INT32_MAX and
// adding 1 wraps.
const SubDivCase kSubDiv[] = {
    {"dint", IEC_DINT, Word(10), Word(3), Word(2), 4},
    {"dint negative truncates toward zero", IEC_DINT, Word(static_cast<uint32_t>(-10)), Word(3), Word(4), -2},
    {"signed word widened", IEC_INT, Half(static_cast<uint16_t>(-100)), Half(0), Half(50), -1},
    {"unsigned byte widened", IEC_BYTE, Byte(0), Byte(200), Byte(100), -1},
    {"dword unsigned division", IEC_DWORD, Word(0), Word(4), Word(2), INT32_MAX},
    {"date unsigned division", IEC_DATE, Word(100), Word(10), Word(10), 10},
    {"bool", IEC_BOOL, Byte(1), Byte(0), Byte(1), 2},
    {"real in the controller's order", IEC_REAL, Real(7.0f), Real(2.0f), Real(2.0f), 3},
    {"real negative truncates", IEC_REAL, Real(-7.0f), Real(0.0f), Real(2.0f), -2},
    {"text gives 0", IEC_STRING, Text(kAbc), Text(kAbc), Text(kAbc), 0},
    {"zero divisor gives 0", IEC_DINT, Word(5), Word(1), Word(0), 0},
    {"most negative over -1 wraps", IEC_DINT, Word(0x80000001u), Word(0), Word(static_cast<uint32_t>(-1)),
     INT32_MIN},
};

TEST(Arithmetic, SubDivPerKind) {
  for (const SubDivCase& c : kSubDiv) EXPECT_EQ(MemModulSubDiv(c.kind, &c.a, &c.b, &c.c), c.expected) << c.what;
}

// ---- floats: -0, +0, NaN -----------------------------------------------------------------------

struct RealCase {
  const char* what;
  Op op;
  float a, b;
  // Used by AddMul only, which converts it to a real for this kind.
  int32_t n;
  float expected;  // compared bit for bit (NaN: any NaN)
};

// The double-rounding row separates two roundings from one. The product, just under 16777217,
// rounds to 16777216; adding 1 lands on a tie that rounds back to 16777216. A fused multiply-add
// would give 16777218. Note also that Absolute keeps the sign of -0.0 while Sqrt of -0.0 gives
// +0.0.
const RealCase kRealCases[] = {
    {"add", Op::kAdd, 1.25f, 2.5f, 0, 3.75f},
    {"add -0 + -0 stays -0", Op::kAdd, -0.0f, -0.0f, 0, -0.0f},
    {"add -0 + +0 is +0", Op::kAdd, -0.0f, 0.0f, 0, 0.0f},
    {"add NaN", Op::kAdd, kNaN, 1.0f, 0, kNaN},
    {"sub +0 - +0 is +0", Op::kSub, 0.0f, 0.0f, 0, 0.0f},
    {"sub", Op::kSub, 1.0f, 3.0f, 0, -2.0f},
    {"mul -0 by 5 stays -0", Op::kMul, -0.0f, 5.0f, 0, -0.0f},
    {"addmul n as real", Op::kAddMul, 1.0f, 0.5f, -3, -0.5f},
    {"addmul rounds twice (no fused multiply-add)", Op::kAddMul, 1.0f, 1.0f + FLT_EPSILON, 16777215,
     1.0f + (1.0f + FLT_EPSILON) * 16777215.0f},
    {"sqrt of the absolute value", Op::kSqrt, -16.0f, 0, 0, 4.0f},
    {"sqrt -0", Op::kSqrt, -0.0f, 0, 0, 0.0f},
    {"sqrt NaN", Op::kSqrt, kNaN, 0, 0, kNaN},
    {"absolute negative", Op::kAbsolute, -3.5f, 0, 0, 3.5f},
    {"absolute -0 stays -0", Op::kAbsolute, -0.0f, 0, 0, -0.0f},
    {"absolute NaN stays", Op::kAbsolute, kNaN, 0, 0, kNaN},
    {"increment", Op::kIncrement, -0.5f, 0, 0, 0.5f},
    {"increment -0", Op::kIncrement, -0.0f, 0, 0, 1.0f},
    {"copy -0 keeps the sign", Op::kCopy, -0.0f, 0, 0, -0.0f},
    {"copy NaN", Op::kCopy, kNaN, 0, 0, kNaN},
};

TEST(Floats, RealOperationsKeepSignedZeroAndNaN) {
  for (const RealCase& c : kRealCases) {
    const lzs_mem_t a = Real(c.a), b = Real(c.b);
    // 123 is no row's expected result, so a destination left unwritten shows up.
    lzs_mem_t d = Real(123.0f);
    switch (c.op) {
      case Op::kAdd: MemModulAdd(IEC_REAL, &d, &a, &b); break;
      case Op::kSub: MemModulSub(IEC_REAL, &d, &a, &b); break;
      case Op::kMul: MemModulMul(IEC_REAL, &d, &a, &b); break;
      case Op::kAddMul: MemModulAddMul(IEC_REAL, &d, &a, &b, c.n); break;
      case Op::kSqrt: MemModulSqrt(IEC_REAL, &d, &a); break;
      case Op::kAbsolute: d = a; MemModulAbsolute(IEC_REAL, &d); break;
      case Op::kIncrement: d = a; MemModulIncrement(IEC_REAL, &d); break;
      case Op::kCopy: MemModulCopy(IEC_REAL, &d, &a); break;
    }
    const float got = ctl_rt::LoadReal(d.bytes);
    // The sign and payload of a NaN may differ between ways of computing it, so being a NaN is
    // enough; all other results must match in each bit, zeros included.
    if (std::isnan(c.expected))
      EXPECT_TRUE(std::isnan(got)) << c.what;
    else
      EXPECT_EQ(Bits(got), Bits(c.expected)) << c.what << ": " << got;
  }
}

// ---- retained writes ----------------------------------------------------------------------------

class Retained : public ::testing::Test {
 protected:
  // Each test gets a fixture of its own, so it starts with new run-time memory. The ST_M_
  // functions take no run-time argument, yet the tests see their effect through this object.
  ctl_host::HostRuntime rt_{ctl_host::HostRuntime::Options{"/nonexistent"}};
  // Refers into rt_, so it must stay declared after it: members are initialised in the order of
  // declaration.
  ctl_host::IecMemory& m_ = rt_.Memory();

  // Fills cell n of bank 2 and both copies of an area with a marker, to see what a write touched.
  void Mark(Area a, int cell, uint32_t marker = 0xA5A5A5A5) {
    // The marker goes into the inverted copy as it is, not inverted, so the three places start
    // equal and a write shows in each of them.
    ctl_rt::StoreU32(m_.Cell(a, 2, cell), marker);
    ctl_rt::StoreU32(m_.RetainCell(a, 2, cell), marker);
    ctl_rt::StoreU32(m_.InvertedCell(a, 2, cell), marker);
  }
  // These readers, like Mark, look at bank 2, the bank the retained writes go to.
  uint32_t Plain(Area a, int cell) { return ctl_rt::LoadU32(m_.Cell(a, 2, cell)); }
  uint32_t Copy(Area a, int cell) { return ctl_rt::LoadU32(m_.RetainCell(a, 2, cell)); }
  uint32_t Inverted(Area a, int cell) { return ctl_rt::LoadU32(m_.InvertedCell(a, 2, cell)); }
};

TEST_F(Retained, UnchangedValueLeavesBothCopiesUntouched) {
  // The cell must already hold 5 before the write under test. The markers are stored afterwards,
  // so the check doesn't depend on what WriteInt does to the copies. A write that went through
  // would leave 5 and 0xFFFFFFFA there.
  m_.WriteInt(Area::D, 2, 139, 5);
  ctl_rt::StoreU32(m_.RetainCell(Area::D, 2, 139), 0xA5A5A5A5);
  ctl_rt::StoreU32(m_.InvertedCell(Area::D, 2, 139), 0xA5A5A5A5);
  ST_M_T3(139, 5);
  EXPECT_EQ(Copy(Area::D, 139), 0xA5A5A5A5u);
  EXPECT_EQ(Inverted(Area::D, 139), 0xA5A5A5A5u);
}

TEST_F(Retained, NewValueGoesToTheCellTheCopyAndInvertedToTheInvertedCopy) {
  ST_M_T3(139, 5);
  EXPECT_EQ(Plain(Area::D, 139), 5u);
  EXPECT_EQ(Copy(Area::D, 139), 5u);
  // The inverted copy holds the complement of the value: ~5 is 0xFFFFFFFA.
  EXPECT_EQ(Inverted(Area::D, 139), 0xFFFFFFFAu);
  // No other bank is touched.
  for (int bank : {0, 1, 3}) EXPECT_EQ(m_.ReadWord(Area::D, bank, 139), 0u) << bank;
}

struct WidthCase {
  const char* what;
  Area area;
  // A plain function pointer, so the table's lambdas can't capture anything and the cell number is
  // their one argument.
  void (*write)(uint16_t);
  // The ordinary retained copy is expected to equal plain, so it needs no column of its own.
  uint32_t plain, inverted;  // first 32 bits of the cell and of its inverted copy (marker 0xA5...)
};

// The inversion covers only the bytes written: 0x1234 gives 0xEDCB while the marker behind it
// stays A5A5. B3 and S3 share area B, W3 and I3 share W, and D3, T3 and R3 share D.
const WidthCase kWidths[] = {
    {"X3", Area::X, [](uint16_t n) { ST_M_X3(n, 1); }, 0x01A5A5A5, 0xFEA5A5A5},
    {"B3", Area::B, [](uint16_t n) { ST_M_B3(n, 0xF0); }, 0xF0A5A5A5, 0x0FA5A5A5},
    {"S3", Area::B, [](uint16_t n) { ST_M_S3(n, -2); }, 0xFEA5A5A5, 0x01A5A5A5},
    {"W3", Area::W, [](uint16_t n) { ST_M_W3(n, 0x1234); }, 0x1234A5A5, 0xEDCBA5A5},
    {"I3", Area::W, [](uint16_t n) { ST_M_I3(n, -1); }, 0xFFFFA5A5, 0x0000A5A5},
    {"D3", Area::D, [](uint16_t n) { ST_M_D3(n, 0x80000001u); }, 0x80000001, 0x7FFFFFFE},
    {"T3", Area::D, [](uint16_t n) { ST_M_T3(n, -1); }, 0xFFFFFFFF, 0x00000000},
    {"R3", Area::D, [](uint16_t n) { ST_M_R3(n, 1.0f); }, 0x3F800000, 0xC07FFFFF},
};

TEST_F(Retained, EachKindWritesItsWidthInItsArea) {
  for (const WidthCase& c : kWidths) {
    // The first and the last cell of a bank; numbering starts at 1.
    for (int cell : {1, 2048}) {
      // Needed before each write, since kinds that share an area reuse the same cell and a value
      // equal to the stored one would be skipped. The marker also shows that the bytes behind a
      // narrow value aren't touched.
      Mark(c.area, cell);
      c.write(static_cast<uint16_t>(cell));
      EXPECT_EQ(Plain(c.area, cell), c.plain) << c.what << " cell " << cell;
      EXPECT_EQ(Copy(c.area, cell), c.plain) << c.what << " cell " << cell;
      EXPECT_EQ(Inverted(c.area, cell), c.inverted) << c.what << " cell " << cell;
    }
  }
}

TEST_F(Retained, CellsOutsideTheBankWriteNothing) {
  for (const WidthCase& c : kWidths) {
    // The numbers just outside the valid range 1 to 2048. Each row writes a nonzero value, so one
    // that strayed into a cell of bank 2 would be found by the scan below.
    c.write(0);
    c.write(2049);
  }
  for (Area a : {Area::X, Area::B, Area::W, Area::D})
    for (int cell = 1; cell <= 2048; ++cell) {
      // Relies on the memory starting as zeros. ASSERT ends the test at the first stray write
      // instead of reporting thousands of cells.
      ASSERT_EQ(Plain(a, cell), 0u);
      ASSERT_EQ(Copy(a, cell), 0u);
      ASSERT_EQ(Inverted(a, cell), 0u);
    }
}

TEST_F(Retained, RealsCompareNumerically) {
  // -0.0 over +0.0 is no change.
  Mark(Area::D, 10, 0);
  // Had -0.0 been stored, the cell would read 0x80000000 and the inverted copy 0x7FFFFFFF; both
  // staying 0 shows that the write was skipped.
  ST_M_R3(10, -0.0f);
  EXPECT_EQ(Plain(Area::D, 10), 0u);
  EXPECT_EQ(Inverted(Area::D, 10), 0u);
  // A NaN never equals the cell, so it is written every time.
  ST_M_R3(10, kNaN);
  EXPECT_EQ(Plain(Area::D, 10), Bits(kNaN));
  // Clears only the retained copy; the cell still holds the NaN's exact bits. A bitwise comparison
  // would call the next write unchanged and leave this copy at 0, so its return proves the numeric
  // comparison.
  ctl_rt::StoreU32(m_.RetainCell(Area::D, 2, 10), 0);
  ST_M_R3(10, kNaN);
  EXPECT_EQ(Copy(Area::D, 10), Bits(kNaN));
  EXPECT_EQ(Inverted(Area::D, 10), ~Bits(kNaN));
}

struct DispatchCase {
  iec_size_t kind;
  Area area;   // where ST_M_3 writes (ignored when writes is false)
  // False for IEC_NONE, the text kinds, the text record and the unlisted kind 15: for these no
  // area may change.
  bool writes;
};

const DispatchCase kDispatch[] = {
    {IEC_NONE, Area::D, false},       {IEC_BOOL, Area::X, true},         {IEC_BYTE, Area::B, true},
    {IEC_SINT, Area::B, true},        {IEC_WORD, Area::W, true},         {IEC_INT, Area::W, true},
    {IEC_DWORD, Area::D, true},       {IEC_DINT, Area::D, true},         {IEC_REAL, Area::D, true},
    {IEC_DATE, Area::D, true},        {IEC_TIME_OF_DAY, Area::D, true},  {IEC_TEXT_RECORD, Area::D, false},
    {IEC_DATE_AND_TIME, Area::D, true}, {IEC_STRING, Area::D, false},    {IEC_WSTRING, Area::D, false},
    {15, Area::D, false},
};

TEST_F(Retained, GenericWriteDispatchesByKind) {
  const lzs_mem_t h = Word(0x3F800000);  // 1.0f as a real, nonzero at every width
  for (const DispatchCase& c : kDispatch) {
    // All four areas go back to 0 for each kind. Otherwise a value left by the previous kind, as
    // with IEC_BYTE and then IEC_SINT in area B, would pass for a new write.
    for (Area a : {Area::X, Area::B, Area::W, Area::D}) Mark(a, 77, 0);
    ST_M_3(77, c.kind, &h);
    for (Area a : {Area::X, Area::B, Area::W, Area::D}) {
      // Checked for each area, so a write that reaches the right area and a wrong one as well also
      // fails.
      const bool expect_write = c.writes && a == c.area;
      EXPECT_EQ(Plain(a, 77) != 0, expect_write) << "kind " << c.kind << " area " << static_cast<int>(a);
    }
  }
}

}  // namespace
