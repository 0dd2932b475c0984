// Typed operations on value holders and the retained writes.
//
// A holder is read at its kind's width: kinds 1, 2 and 4 unsigned, 3, 5 and 7 signed, 6, 9, 10 and
// 12 as unsigned 32-bit words, 8 as a real; integer results are stored at the kind's width and
// wrap around. Kinds an operation does not support give the results the run-time expects of
// "other" kinds (false, 0, a cleared word or nothing at all).
#include "ctl/iec_memory.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ctl_rt/cell_access.h"
#include "ctl_rt/numerics.h"

extern "C" {
// Both text extremes, largest and smallest, point holders at this one object, so nothing may write
// through a holder's text pointer. The header's extern declaration gives it external linkage; a
// const at namespace scope would otherwise stay local to this unit.
const char* const lzs_empty_string = "";
}

namespace {

using ctl_rt::LoadReal;
using ctl_rt::LoadU8;
using ctl_rt::LoadU16;
using ctl_rt::LoadU32;

// Being above 2^31, this value only orders correctly as an unsigned word. Converted by
// MemModulToDint it wraps to 4070908799 - 4294967296 = -224058497.
constexpr uint32_t kLatestDate = 4070908799u;  // 2098-12-31 23:59:59

// Relies on the integer kinds being numbered without gaps from IEC_BYTE to IEC_DINT. IEC_BOOL lies
// outside the range, so the operations below give it a branch of its own.
bool IsInteger(iec_size_t k) { return k >= IEC_BYTE && k <= IEC_DINT; }
bool IsSigned(iec_size_t k) { return k == IEC_SINT || k == IEC_INT || k == IEC_DINT; }
bool IsDate(iec_size_t k) { return k == IEC_DATE || k == IEC_TIME_OF_DAY || k == IEC_DATE_AND_TIME; }
bool IsText(iec_size_t k) { return k == IEC_STRING || k == IEC_WSTRING; }

// Value of an integer kind (2 to 7), widened.
int64_t ReadInteger(iec_size_t k, const lzs_mem_t* h) {
  // The 64-bit result holds both the full unsigned and the full signed 32-bit range, so one
  // comparison serves all integer kinds. The byte 0xFF reads as 255 for IEC_BYTE and as -1 for
  // IEC_SINT. A kind that is not an integer falls into the default and is read as signed 32 bits,
  // so callers check IsInteger first.
  switch (k) {
    case IEC_BYTE: return LoadU8(h->bytes);
    case IEC_SINT: return ctl_rt::LoadS8(h->bytes);
    case IEC_WORD: return LoadU16(h->bytes);
    case IEC_INT: return ctl_rt::LoadS16(h->bytes);
    case IEC_DWORD: return LoadU32(h->bytes);
    default: return ctl_rt::LoadS32(h->bytes);
  }
}

// Stores the low bits of v at the width of an integer kind.
void WriteInteger(iec_size_t k, lzs_mem_t* h, uint32_t v) {
  // Signed and unsigned kinds of one width share a store because their low bits are the same.
  // Storing 300 as IEC_BYTE keeps 300 - 256 = 44. Holder bytes beyond the width keep their old
  // content.
  switch (k) {
    case IEC_BYTE: case IEC_SINT: ctl_rt::StoreU8(h->bytes, static_cast<uint8_t>(v)); break;
    case IEC_WORD: case IEC_INT: ctl_rt::StoreU16(h->bytes, static_cast<uint16_t>(v)); break;
    default: ctl_rt::StoreU32(h->bytes, v); break;
  }
}

// "Word 0": the whole holder, a text pointer included, becomes 0.
void ClearWord(lzs_mem_t* h) { std::memset(h, 0, sizeof *h); }

// Decimal text as the run-time's C library reads it; no digits give 0, the range saturates.
int32_t TextToDint(const char* text) {
  // strtoll skips leading blanks and stops at the first character that does not fit, so "12abc"
  // gives 12. It clamps at the 64-bit limits itself, which keeps the two range checks below valid
  // for longer digit strings.
  if (text == nullptr) return 0;
  const long long v = std::strtoll(text, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Unlike TextToDint, a number too large for the type becomes infinity here, as strtof returns it,
// and not the largest finite value.
float TextToReal(const char* text) {
  if (text == nullptr) return 0.0f;
  return std::strtof(text, nullptr);
}

// Text of a text record: the text begins 4 bytes into the record.
const char* RecordText(const lzs_mem_t* h) {
  // The null test has to come before the offset is added: null plus 4 would no longer be null and
  // would pass the check in TextToDint and TextToReal.
  const char* record = ctl_rt::HolderText(h);
  return record != nullptr ? record + 4 : nullptr;
}

// Rounded-down root. The double result is only a first guess, and the two loops move it until r *
// r <= v < (r + 1) * (r + 1). For v = 4294967295 the result is 65535, since 65536 squared is one
// more than v. Callers pass at most 32-bit magnitudes, so the squares cannot overflow.
uint32_t IntegerSqrt(uint64_t v) {
  uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<double>(v)));
  while (r * r > v) --r;
  while ((r + 1) * (r + 1) <= v) ++r;
  return static_cast<uint32_t>(r);
}

enum class Order { kGE, kGT, kLT, kLE };

// Both operands must have the same type, so signed and unsigned values are never mixed in a
// comparison. With a NaN on either side all four orders are false.
template <typename T>
bool Compare(Order o, T a, T b) {
  switch (o) {
    case Order::kGE: return a >= b;
    case Order::kGT: return a > b;
    case Order::kLT: return a < b;
    default: return a <= b;
  }
}

// A missing holder or a kind without an order, texts included, answers 0 for all four orders. A 0
// from "less than" therefore does not imply "greater or equal".
uint8_t Ordered(Order o, iec_size_t k, const lzs_mem_t* a, const lzs_mem_t* b) {
  if (a == nullptr || b == nullptr) return 0;
  if (k == IEC_BOOL) return Compare(o, LoadU8(a->bytes), LoadU8(b->bytes));
  if (IsInteger(k)) return Compare(o, ReadInteger(k, a), ReadInteger(k, b));
  if (k == IEC_REAL) return Compare(o, LoadReal(a->bytes), LoadReal(b->bytes));
  if (IsDate(k)) return Compare(o, LoadU32(a->bytes), LoadU32(b->bytes));
  return 0;
}

// Equality of two holders; texts are compared only when both pointers are set.
enum class Equality { kEqual, kDifferent, kNeither };
// The third result exists so that MemModulEQ and MemModulNE can both answer 0 when there is
// nothing to compare. A NaN is still a real comparison and counts as different, even from itself.
Equality Equal(iec_size_t k, const lzs_mem_t* a, const lzs_mem_t* b) {
  if (a == nullptr || b == nullptr) return Equality::kNeither;
  auto of = [](bool same) { return same ? Equality::kEqual : Equality::kDifferent; };
  if (k == IEC_BOOL) return of(LoadU8(a->bytes) == LoadU8(b->bytes));
  if (IsInteger(k)) return of(ReadInteger(k, a) == ReadInteger(k, b));
  if (k == IEC_REAL) return of(LoadReal(a->bytes) == LoadReal(b->bytes));
  if (IsDate(k)) return of(LoadU32(a->bytes) == LoadU32(b->bytes));
  if (IsText(k)) {
    const char* x = ctl_rt::HolderText(a);
    const char* y = ctl_rt::HolderText(b);
    if (x == nullptr || y == nullptr) return Equality::kNeither;
    return of(std::strcmp(x, y) == 0);
  }
  return Equality::kNeither;
}

// Integer kinds 2 to 7 and the date kinds share wrap-around arithmetic on 32-bit words.
uint32_t Word(iec_size_t k, const lzs_mem_t* h) {
  // Signed kinds are sign-extended to 32 bits, so arithmetic modulo 2^32 followed by a narrow
  // store gives the proper wrapped result. An IEC_SINT of 127 plus 1 becomes 128, is stored as
  // 0x80 and reads back as -128.
  return IsInteger(k) ? static_cast<uint32_t>(ReadInteger(k, h)) : LoadU32(h->bytes);
}

void WriteWord(iec_size_t k, lzs_mem_t* h, uint32_t v) {
  if (IsInteger(k))
    WriteInteger(k, h, v);
  else
    ctl_rt::StoreU32(h->bytes, v);
}

// ---- retained writes ------------------------------------------------------------------------

struct RetainAreas {
  // Cell n has the same number in all three areas; the first is the working value that
  // RetainedWrite compares against.
  const lzs_mem_area_t* plain;
  const lzs_mem_area_t* retain;
  const lzs_mem_area_t* inverted;
};

const RetainAreas kX = {&lzs_X_mem, &lzs_X_mem_retain, &lzs_X_mem_retain_inv};
const RetainAreas kB = {&lzs_B_mem, &lzs_B_mem_retain, &lzs_B_mem_retain_inv};
const RetainAreas kW = {&lzs_W_mem, &lzs_W_mem_retain, &lzs_W_mem_retain_inv};
// Unsigned, signed and real 32-bit writes all use this set, so a real and an integer written to
// the same cell number overwrite each other.
const RetainAreas kD = {&lzs_D_mem, &lzs_D_mem_retain, &lzs_D_mem_retain_inv};

void StoreBits(uint8_t* at, int width, uint32_t bits) {
  if (width == 1)
    ctl_rt::StoreU8(at, static_cast<uint8_t>(bits));
  else if (width == 2)
    ctl_rt::StoreU16(at, static_cast<uint16_t>(bits));
  else
    ctl_rt::StoreU32(at, bits);
}

// The result is zero-extended, so bits compared with it must be zero-extended from the same width
// too.
uint32_t LoadBits(const uint8_t* at, int width) {
  if (width == 1) return LoadU8(at);
  if (width == 2) return LoadU16(at);
  return LoadU32(at);
}

// Writes bits (at width bytes) into cell n of bank 2, its retain copy and, inverted, its
// inverted copy; an unchanged value writes nothing so the non-volatile copies are spared.
void RetainedWrite(const RetainAreas& a, uint16_t cell, int width, uint32_t bits, bool real) {
  // A cell number out of range is dropped silently, before an address is formed from it.
  if (!ctl_rt::ValidCell(cell)) return;
  // Only this working cell decides whether anything is written. The retain and inverted copies are
  // not read, so code that changes the working cell directly leaves them behind.
  uint8_t* current = ctl_rt::CellAt(*a.plain, 2, cell);
  // Reals are compared as numbers, not as bit patterns. The bits are moved with memcpy because
  // reading an integer through a float pointer would break the aliasing rules. Storing a NaN
  // rewrites all three copies on each call.
  if (real) {
    float now, next;
    const uint32_t now_bits = LoadU32(current);
    std::memcpy(&now, &now_bits, sizeof now);
    std::memcpy(&next, &bits, sizeof next);
    if (now == next) return;  // -0.0 equals +0.0; a NaN never equals anything
  } else if (LoadBits(current, width) == bits) {
    return;
  }
  // Width 4 is handled apart because shifting a 32-bit value by 32 is undefined. For width 1 the
  // mask is 0xFF, so the value 0x05 gets the inverted copy 0xFA.
  const uint32_t mask = width == 4 ? 0xFFFFFFFFu : ((1u << (8 * width)) - 1u);
  StoreBits(current, width, bits);
  StoreBits(ctl_rt::CellAt(*a.retain, 2, cell), width, bits);
  StoreBits(ctl_rt::CellAt(*a.inverted, 2, cell), width, ~bits & mask);
}

// Passes the representation on, not a converted number: 1.0f becomes 0x3F800000.
uint32_t RealBits(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

}  // namespace

extern "C" {

// Only the bytes of the kind's width are set, except that a text record is cleared whole. An
// unknown kind leaves the holder untouched.
void lzs_maxvalue(lzs_mem_t* h, iec_size_t k) {
  if (h == nullptr) return;
  switch (k) {
    case IEC_BOOL: ctl_rt::StoreU8(h->bytes, 1); break;
    case IEC_BYTE: ctl_rt::StoreU8(h->bytes, 255); break;
    case IEC_SINT: ctl_rt::StoreU8(h->bytes, 127); break;
    case IEC_WORD: ctl_rt::StoreU16(h->bytes, 65535); break;
    case IEC_INT: ctl_rt::StoreU16(h->bytes, 32767); break;
    case IEC_DWORD: ctl_rt::StoreU32(h->bytes, 0xFFFFFFFFu); break;
    case IEC_DINT: ctl_rt::StoreU32(h->bytes, 0x7FFFFFFFu); break;
    case IEC_REAL: ctl_rt::StoreReal(h->bytes, FLT_MAX); break;
    case IEC_DATE: case IEC_TIME_OF_DAY: case IEC_DATE_AND_TIME: ctl_rt::StoreU32(h->bytes, kLatestDate); break;
    case IEC_TEXT_RECORD: ClearWord(h); break;
    case IEC_STRING: case IEC_WSTRING: ctl_rt::SetHolderPointer(h, lzs_empty_string); break;
    default: break;
  }
}

void lzs_minvalue(lzs_mem_t* h, iec_size_t k) {
  if (h == nullptr) return;
  switch (k) {
    case IEC_BOOL: case IEC_BYTE: ctl_rt::StoreU8(h->bytes, 0); break;
    // The signed minima are written as two's complement patterns: 0x80 reads back as -128, and
    // 0x8000 below as -32768.
    case IEC_SINT: ctl_rt::StoreU8(h->bytes, 0x80); break;
    case IEC_WORD: ctl_rt::StoreU16(h->bytes, 0); break;
    case IEC_INT: ctl_rt::StoreU16(h->bytes, 0x8000); break;
    case IEC_DWORD: ctl_rt::StoreU32(h->bytes, 0); break;
    case IEC_DINT: ctl_rt::StoreU32(h->bytes, 0x80000000u); break;
    // The lowest finite real is -FLT_MAX; FLT_MIN would be the smallest positive normal value.
    case IEC_REAL: ctl_rt::StoreReal(h->bytes, -FLT_MAX); break;
    case IEC_DATE: case IEC_TIME_OF_DAY: case IEC_DATE_AND_TIME: ctl_rt::StoreU32(h->bytes, 0); break;
    case IEC_TEXT_RECORD: ClearWord(h); break;
    case IEC_STRING: case IEC_WSTRING: ctl_rt::SetHolderPointer(h, lzs_empty_string); break;
    default: break;
  }
}

uint8_t MemModulEQ(iec_size_t k, const lzs_mem_t* a, const lzs_mem_t* b) {
  return Equal(k, a, b) == Equality::kEqual;
}

// Not the negation of MemModulEQ: for a null holder, a null text or an unsupported kind both
// return 0.
uint8_t MemModulNE(iec_size_t k, const lzs_mem_t* a, const lzs_mem_t* b) {
  return Equal(k, a, b) == Equality::kDifferent;
}

uint8_t MemModulGE(iec_size_t k, const lzs_mem_t* a, const lzs_mem_t* b) { return Ordered(Order::kGE, k, a, b); }
uint8_t MemModulGT(iec_size_t k, const lzs_mem_t* a, const lzs_mem_t* b) { return Ordered(Order::kGT, k, a, b); }
uint8_t MemModulLT(iec_size_t k, const lzs_mem_t* a, const lzs_mem_t* b) { return Ordered(Order::kLT, k, a, b); }
uint8_t MemModulLE(iec_size_t k, const lzs_mem_t* a, const lzs_mem_t* b) { return Ordered(Order::kLE, k, a, b); }

// Out-of-range sources differ in treatment: reals and texts saturate, while an IEC_DWORD or a date
// keeps its bits, so 0xFFFFFFFF becomes -1. A boolean returns its stored byte without reducing it
// to 0 or 1.
int32_t MemModulToDint(iec_size_t k, const lzs_mem_t* h) {
  if (h == nullptr) return 0;
  if (k == IEC_BOOL) return LoadU8(h->bytes);
  if (IsInteger(k)) return static_cast<int32_t>(ReadInteger(k, h));
  if (k == IEC_REAL) return ctl_rt::SaturateToInt32(LoadReal(h->bytes));
  if (IsDate(k)) return static_cast<int32_t>(LoadU32(h->bytes));
  if (k == IEC_TEXT_RECORD) return TextToDint(RecordText(h));
  if (IsText(k)) return TextToDint(ctl_rt::HolderText(h));
  return 0;
}

// Integers beyond 2^24 may be rounded, as a float has 24 significant bits: 16777217 becomes
// 16777216.
float MemModulToReal(iec_size_t k, const lzs_mem_t* h) {
  if (h == nullptr) return 0.0f;
  if (k == IEC_BOOL) return static_cast<float>(LoadU8(h->bytes));
  if (IsInteger(k)) return static_cast<float>(ReadInteger(k, h));
  if (k == IEC_REAL) return LoadReal(h->bytes);
  if (IsDate(k)) return static_cast<float>(LoadU32(h->bytes));
  if (k == IEC_TEXT_RECORD) return TextToReal(RecordText(h));
  if (IsText(k)) return TextToReal(ctl_rt::HolderText(h));
  return 0.0f;
}

// Texts and text records are not copied and leave the destination as it was. Reals travel as raw
// words, so a NaN or a negative zero arrives unchanged.
void MemModulCopy(iec_size_t k, lzs_mem_t* d, const lzs_mem_t* s) {
  if (d == nullptr || s == nullptr) return;
  if (k == IEC_BOOL)
    ctl_rt::StoreU8(d->bytes, LoadU8(s->bytes));
  else if (IsInteger(k))
    WriteInteger(k, d, static_cast<uint32_t>(ReadInteger(k, s)));
  else if (k == IEC_REAL || IsDate(k))
    ctl_rt::StoreU32(d->bytes, LoadU32(s->bytes));
}

void MemModulAbsolute(iec_size_t k, lzs_mem_t* h) {
  if (h == nullptr) return;
  if (IsSigned(k)) {
    const int64_t v = ReadInteger(k, h);
    // The most negative value has no positive counterpart at its width and stays.
    if (v < 0) WriteInteger(k, h, static_cast<uint32_t>(-v));
  } else if (k == IEC_REAL) {
    const float v = LoadReal(h->bytes);
    // Negative zero and NaN fail the test and stay as they are.
    if (v < 0.0f) ctl_rt::StoreReal(h->bytes, v * -1.0f);
  }
}

// A boolean toggles, and any nonzero byte counts as set. Integers wrap, so an IEC_INT of 32767
// becomes -32768. Text kinds are left alone.
void MemModulIncrement(iec_size_t k, lzs_mem_t* h) {
  if (h == nullptr) return;
  if (k == IEC_BOOL)
    ctl_rt::StoreU8(h->bytes, LoadU8(h->bytes) == 0 ? 1 : 0);
  else if (IsInteger(k) || IsDate(k))
    WriteWord(k, h, Word(k, h) + 1u);
  else if (k == IEC_REAL)
    ctl_rt::StoreReal(h->bytes, LoadReal(h->bytes) + 1.0f);
}

void MemModulClear(lzs_mem_t* h) {
  if (h != nullptr) ClearWord(h);
}

// Reads four bytes whatever the kind. After a one- or two-byte store the upper bytes still hold
// earlier content, so clear the holder first if the whole word matters.
uint32_t MemModulRaw(const lzs_mem_t* h) { return h != nullptr ? LoadU32(h->bytes) : 0; }

// The operands are read before the result is stored, so d may be the same holder as a or b.
// Booleans have no sum and give 0.
void MemModulAdd(iec_size_t k, lzs_mem_t* d, const lzs_mem_t* a, const lzs_mem_t* b) {
  if (d == nullptr || a == nullptr || b == nullptr) return;
  if (k == IEC_BOOL)
    ctl_rt::StoreU8(d->bytes, 0);
  else if (IsInteger(k) || IsDate(k))
    WriteWord(k, d, Word(k, a) + Word(k, b));
  else if (k == IEC_REAL)
    ctl_rt::StoreReal(d->bytes, LoadReal(a->bytes) + LoadReal(b->bytes));
  else
    ClearWord(d);
}

void MemModulSub(iec_size_t k, lzs_mem_t* d, const lzs_mem_t* a, const lzs_mem_t* b) {
  if (d == nullptr || a == nullptr || b == nullptr) return;
  // For the values 0 and 1 only 1 - 0 gives 1; 0 - 1 gives 0 instead of wrapping to 255.
  if (k == IEC_BOOL)
    ctl_rt::StoreU8(d->bytes, (LoadU8(a->bytes) != 0 && LoadU8(b->bytes) != 1) ? 1 : 0);
  else if (IsInteger(k) || IsDate(k))
    WriteWord(k, d, Word(k, a) - Word(k, b));
  else if (k == IEC_REAL)
    ctl_rt::StoreReal(d->bytes, LoadReal(a->bytes) - LoadReal(b->bytes));
  else
    ClearWord(d);
}

// Unsigned multiplication yields the same low bits as signed and has defined overflow: 300 * 300
// as IEC_WORD gives 90000 - 65536 = 24464. Dates cannot be multiplied, so the destination is
// cleared.
void MemModulMul(iec_size_t k, lzs_mem_t* d, const lzs_mem_t* a, const lzs_mem_t* b) {
  if (d == nullptr || a == nullptr || b == nullptr) return;
  if (k == IEC_BOOL)
    ctl_rt::StoreU8(d->bytes, 0);
  else if (IsInteger(k))
    WriteWord(k, d, Word(k, a) * Word(k, b));
  else if (k == IEC_REAL)
    ctl_rt::StoreReal(d->bytes, LoadReal(a->bytes) * LoadReal(b->bytes));
  else
    ClearWord(d);
}

void MemModulMulD(iec_size_t k, lzs_mem_t* d, const lzs_mem_t* a, float factor) {
  if (d == nullptr || a == nullptr) return;
  if (k == IEC_BOOL) {
    ctl_rt::StoreU8(d->bytes, 0);
  } else if (IsInteger(k)) {
    // The factor is truncated toward zero first; for unsigned 32-bit values factors of 2^31 and
    // more keep their full value instead of saturating at the signed limit.
    const uint32_t f = (k == IEC_DWORD && factor >= 2147483648.0f)
                           ? ctl_rt::SaturateToUint32(factor)
                           : static_cast<uint32_t>(ctl_rt::SaturateToInt32(factor));
    // Because the factor is already whole, 2.9 multiplies by 2 and 0.5 gives 0. A factor of -1
    // becomes 0xFFFFFFFF, which negates the operand modulo 2^32.
    WriteWord(k, d, f * Word(k, a));
  } else if (k == IEC_REAL) {
    ctl_rt::StoreReal(d->bytes, LoadReal(a->bytes) * factor);
  } else if (!IsDate(k)) {
    // Dates are kept out of this branch, so their destination stays unchanged, whereas MemModulMul
    // clears it.
    ClearWord(d);
  }
}

// Computes a + b * n. A negative n works through wrap-around: with a = 10, b = 3 and n = -2 the
// product is 0xFFFFFFFA and the sum 4. The destination is returned even when a null argument
// stopped the work.
lzs_mem_t* MemModulAddMul(iec_size_t k, lzs_mem_t* d, const lzs_mem_t* a, const lzs_mem_t* b, int32_t n) {
  if (d == nullptr || a == nullptr || b == nullptr) return d;
  if (k == IEC_BOOL)
    ctl_rt::StoreU8(d->bytes, 0);
  else if (IsInteger(k) || IsDate(k))
    WriteWord(k, d, Word(k, a) + Word(k, b) * static_cast<uint32_t>(n));
  else if (k == IEC_REAL)
    ctl_rt::StoreReal(d->bytes, LoadReal(a->bytes) + LoadReal(b->bytes) * static_cast<float>(n));
  else
    ClearWord(d);
  return d;
}

// (a - b + c) / c. A zero c has no defined result on the controller; here it gives 0 rather
// than a division trap.
int32_t MemModulSubDiv(iec_size_t k, const lzs_mem_t* a, const lzs_mem_t* b, const lzs_mem_t* c) {
  if (a == nullptr || b == nullptr || c == nullptr) return 0;
  if (k == IEC_BOOL) {
    const int32_t x = LoadU8(a->bytes), y = LoadU8(b->bytes), z = LoadU8(c->bytes);
    return ctl_rt::SafeDiv(x - y + z, z);
  }
  // These kinds need unsigned division, since values from 2^31 up would count as negative in the
  // signed branch below. With a = 10, b = 1 and c = 3 the result is 12 / 3 = 4, the number of
  // values in 1, 4, 7, 10.
  if (k == IEC_DWORD || IsDate(k)) {
    const uint32_t z = LoadU32(c->bytes);
    if (z == 0) return 0;
    return static_cast<int32_t>((LoadU32(a->bytes) - LoadU32(b->bytes) + z) / z);
  }
  if (IsInteger(k)) {
    const int32_t x = static_cast<int32_t>(ReadInteger(k, a));
    const int32_t y = static_cast<int32_t>(ReadInteger(k, b));
    const int32_t z = static_cast<int32_t>(ReadInteger(k, c));
    return ctl_rt::SafeDiv(ctl_rt::WrapAdd(ctl_rt::WrapSub(x, y), z), z);
  }
  if (k == IEC_REAL) {
    const float x = LoadReal(a->bytes), y = LoadReal(b->bytes), z = LoadReal(c->bytes);
    return ctl_rt::SaturateToInt32((z + x - y) / z);
  }
  return 0;
}

void MemModulSqrt(iec_size_t k, lzs_mem_t* d, const lzs_mem_t* s) {
  if (d == nullptr || s == nullptr) return;
  if (k == IEC_BOOL) {
    ctl_rt::StoreU8(d->bytes, LoadU8(s->bytes));
  } else if (IsInteger(k)) {
    // A negative value is replaced by its magnitude, so -9 gives 3. Negating in 64 bits also
    // covers the smallest IEC_DINT: 2147483648 gives 46340. Kinds without a root copy the whole
    // holder instead, so a text pointer is shared, not its text.
    const int64_t v = ReadInteger(k, s);
    WriteInteger(k, d, IntegerSqrt(static_cast<uint64_t>(v < 0 ? -v : v)));
  } else if (k == IEC_REAL) {
    ctl_rt::StoreReal(d->bytes, std::sqrt(std::fabs(LoadReal(s->bytes))));
  } else {
    *d = *s;
  }
}

void ST_M_X3(uint16_t cell, uint8_t v) { RetainedWrite(kX, cell, 1, v, false); }
void ST_M_B3(uint16_t cell, uint8_t v) { RetainedWrite(kB, cell, 1, v, false); }
// The cast through uint8_t keeps the upper bits zero. Sign extension would turn -1 into
// 0xFFFFFFFF, which never matches the loaded 0xFF, and an unchanged value would be written each
// time. The 16-bit signed write below casts for the same reason.
void ST_M_S3(uint16_t cell, int8_t v) { RetainedWrite(kB, cell, 1, static_cast<uint8_t>(v), false); }
void ST_M_W3(uint16_t cell, uint16_t v) { RetainedWrite(kW, cell, 2, v, false); }
void ST_M_I3(uint16_t cell, int16_t v) { RetainedWrite(kW, cell, 2, static_cast<uint16_t>(v), false); }
void ST_M_D3(uint16_t cell, uint32_t v) { RetainedWrite(kD, cell, 4, v, false); }
void ST_M_T3(uint16_t cell, int32_t v) { RetainedWrite(kD, cell, 4, static_cast<uint32_t>(v), false); }
void ST_M_R3(uint16_t cell, float v) { RetainedWrite(kD, cell, 4, RealBits(v), true); }

// The kind selects both the width and the memory area, with dates stored as unsigned 32-bit words.
// Text kinds and unknown kinds write nothing, since a pointer would have no meaning in retained
// memory.
void ST_M_3(uint16_t cell, iec_size_t k, const lzs_mem_t* h) {
  if (h == nullptr) return;
  switch (k) {
    case IEC_BOOL: ST_M_X3(cell, LoadU8(h->bytes)); break;
    case IEC_BYTE: ST_M_B3(cell, LoadU8(h->bytes)); break;
    case IEC_SINT: ST_M_S3(cell, ctl_rt::LoadS8(h->bytes)); break;
    case IEC_WORD: ST_M_W3(cell, LoadU16(h->bytes)); break;
    case IEC_INT: ST_M_I3(cell, ctl_rt::LoadS16(h->bytes)); break;
    case IEC_DWORD: case IEC_DATE: case IEC_TIME_OF_DAY: case IEC_DATE_AND_TIME: ST_M_D3(cell, LoadU32(h->bytes)); break;
    case IEC_DINT: ST_M_T3(cell, ctl_rt::LoadS32(h->bytes)); break;
    case IEC_REAL: ST_M_R3(cell, LoadReal(h->bytes)); break;
    default: break;
  }
}

}  // extern "C"
