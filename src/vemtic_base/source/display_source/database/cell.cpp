// Cell values: parsing and formatting by type, comparisons and the square root.
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "database/database.h"
#include "datetime/time_date.h"
#include "utilities/string_util.h"

namespace {

// Cells of these two types hold a pointer to text instead of a value in the word.
bool IsStringType(uint32_t type) { return type == DB_TYPE_STRING || type == DB_TYPE_VARIABLE; }

// A decimal number checked against the type's bounds.
errorcode_t ParseRanged(const char* text, long long low, long long high, uint32_t* out) {
  errno = 0;
  // strtoll stops at the first character that is no digit, so "12abc" gives 12 and an empty text
  // 0. A number too large for long long comes back as the nearest limit, which still fails the
  // bound check below.
  long long v = std::strtoll(text, nullptr, 10);
  if (v > high) return CELL_ERR_ABOVE;
  if (v < low) return CELL_ERR_BELOW;
  *out = static_cast<uint32_t>(v);
  return 0;
}

// These readers look at the low bits alone, whatever the rest of the word holds: a word of 0xFB is
// 251 as Byte and -5 as SignedByte.
uint8_t Byte(const database_cell_t* c) { return static_cast<uint8_t>(c->word & 0xFFu); }
int8_t SignedByte(const database_cell_t* c) { return static_cast<int8_t>(c->word & 0xFFu); }
uint16_t Half(const database_cell_t* c) { return static_cast<uint16_t>(c->word & 0xFFFFu); }
int16_t SignedHalf(const database_cell_t* c) { return static_cast<int16_t>(c->word & 0xFFFFu); }

// -1, 0 or 1 for the orderable types; 2 when the type has no order.
int Order(uint32_t type, const database_cell_t* a, const database_cell_t* b) {
  auto cmp = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
  switch (type) {
    case DB_TYPE_BOOL:
    case DB_TYPE_UINT8:
      return cmp(Byte(a), Byte(b));
    case DB_TYPE_INT8:
      return cmp(SignedByte(a), SignedByte(b));
    case DB_TYPE_UINT16:
      return cmp(Half(a), Half(b));
    case DB_TYPE_INT16:
      return cmp(SignedHalf(a), SignedHalf(b));
    case DB_TYPE_UINT32:
    // Dates and times are ordered as plain unsigned words.
    case DB_TYPE_DATE:
    case DB_TYPE_TIME:
    case DB_TYPE_DATETIME:
      return cmp(a->word, b->word);
    case DB_TYPE_INT32:
      return cmp(a->integer, b->integer);
    case DB_TYPE_FLOAT:
      // NaN has no order, so the less and greater comparisons all come out false for it.
      if (std::isnan(a->real) || std::isnan(b->real)) return 2;
      return cmp(a->real, b->real);
    default:
      return 2;
  }
}

// Equality: 1, 2 and 3 alike as bytes; texts by content, false when either is unset.
int Equal(uint32_t type, const database_cell_t* a, const database_cell_t* b) {
  // -1 means that no answer exists. cell_equal tests for 1 and cell_not_equal for 0, so both are
  // false in that case.
  if (a == nullptr || b == nullptr) return -1;
  switch (type) {
    case DB_TYPE_BOOL:
    case DB_TYPE_UINT8:
    case DB_TYPE_INT8:
      return Byte(a) == Byte(b);
    case DB_TYPE_STRING:
    case DB_TYPE_VARIABLE:
      if (a->text == nullptr || b->text == nullptr) return -1;
      return std::strcmp(a->text, b->text) == 0;
    case DB_TYPE_COUNTED_TEXT:
      return -1;
    default: {
      // Order's 2 for "no order" turns into -1 here; otherwise equality is an order of 0.
      const int o = Order(type, a, b);
      return o == 2 ? -1 : o == 0;
    }
  }
}

void CopyText(char* buffer, size_t size, const char* text, size_t n) {
  if (buffer == nullptr || size == 0) return;
  // One byte is kept for the terminator: with size 4, "hello" is stored as "hel".
  if (n > size - 1) n = size - 1;
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
}

}  // namespace

extern "C" {

errorcode_t cell_parse(const char* text, void* out, uint32_t type, int check_a, int check_b) {
  // An unknown type is accepted without touching out.
  if (type < DB_TYPE_BOOL || type > DB_TYPE_VARIABLE) return 0;
  // In check mode the text is parsed and its error code returned, but nothing is stored. A null
  // out implies this mode, so the text cases further down can rely on out being set.
  const bool check = check_a == 1 || check_b == 1 || out == nullptr;
  if (check && (type == DB_TYPE_COUNTED_TEXT || IsStringType(type))) return CELL_ERR_NOT_CHECKABLE;
  if (text == nullptr) text = "";
  if (type != DB_TYPE_COUNTED_TEXT && !IsStringType(type)) {
    const char first = text[0];
    // An empty text passes and reads as 0 for the integer and float types. Leading blanks are
    // refused here, although strtoll itself would skip them.
    if (!(first == '\0' || first == '+' || first == '-' || first == '.' || (first >= '0' && first <= '9'))) {
      return CELL_ERR_SYNTAX;
    }
  }
  database_cell_t scratch;
  scratch.raw = 0;
  database_cell_t* cell = check ? &scratch : static_cast<database_cell_t*>(out);
  uint32_t word = 0;
  errorcode_t rc = 0;
  switch (type) {
    case DB_TYPE_BOOL:
      rc = ParseRanged(text, 0, 1, &word);
      break;
    case DB_TYPE_UINT8:
      rc = ParseRanged(text, 0, UINT8_MAX, &word);
      break;
    case DB_TYPE_INT8:
      rc = ParseRanged(text, INT8_MIN, INT8_MAX, &word);
      // A negative number arrives sign-extended: "-5" is 0xFFFFFFFB and is cut to 0xFB, the same
      // form database_set_cell stores.
      word &= 0xFFu;
      break;
    case DB_TYPE_UINT16:
      rc = ParseRanged(text, 0, UINT16_MAX, &word);
      break;
    case DB_TYPE_INT16:
      rc = ParseRanged(text, INT16_MIN, INT16_MAX, &word);
      word &= 0xFFFFu;
      break;
    case DB_TYPE_UINT32:
      // This conversion reports no error through rc, unlike the ranged types.
      word = string_to_uint(text);
      break;
    case DB_TYPE_INT32:
      rc = ParseRanged(text, INT32_MIN, INT32_MAX, &word);
      break;
    case DB_TYPE_FLOAT: {
      const float f = std::strtof(text, nullptr);
      // The bit pattern is copied, not the number converted: 1.0 becomes 0x3F800000, which reading
      // the cell as real turns back into 1.0.
      std::memcpy(&word, &f, sizeof word);
      break;
    }
    case DB_TYPE_DATE:
    case DB_TYPE_TIME:
    case DB_TYPE_DATETIME:
      rc = time_parse_datetime(text, &word);
      break;
    case DB_TYPE_COUNTED_TEXT: {
      auto* counted = static_cast<database_counted_text_t*>(out);
      if (counted->capacity == 0) return 0;
      size_t n = std::strlen(text);
      // Text that does not fit is cut without an error; a capacity of 8 takes 7 characters and the
      // terminator.
      if (n > static_cast<size_t>(counted->capacity) - 1) n = counted->capacity - 1u;
      std::memcpy(counted->text, text, n);
      counted->text[n] = '\0';
      counted->length = static_cast<uint16_t>(n);
      return 0;
    }
    default: {  // string and variable
      // The cell receives its own heap copy, to be released with free, as database_select does
      // with its comparison value.
      char* copy = strdup(text);
      if (copy == nullptr) return CELL_ERR_NO_MEMORY;
      cell->text = copy;
      return 0;
    }
  }
  // Returning before the store leaves the caller's cell unchanged when the text is refused.
  if (rc != 0) return rc;
  cell->raw = 0;
  cell->word = word;
  return 0;
}

// Numbers and dates are first written to a local text and then cut to the caller's size; texts are
// copied straight from the cell. The buffer is emptied first, so an unset text or unknown type
// yields an empty string. A negative decimals selects the general float format.
char* cell_format_fixed(char* buffer, const void* cell_ptr, uint32_t type, size_t size, int decimals) {
  if (buffer == nullptr || size == 0) return buffer;
  buffer[0] = '\0';
  if (cell_ptr == nullptr) return buffer;
  const auto* cell = static_cast<const database_cell_t*>(cell_ptr);
  char text[64];
  text[0] = '\0';
  switch (type) {
    case DB_TYPE_BOOL:
      std::snprintf(text, sizeof text, "%s", Byte(cell) != 0 ? "1" : "0");
      break;
    case DB_TYPE_UINT8:
      std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(Byte(cell)));
      break;
    case DB_TYPE_INT8:
      std::snprintf(text, sizeof text, "%i", static_cast<int>(SignedByte(cell)));
      break;
    case DB_TYPE_UINT16:
      std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(Half(cell)));
      break;
    case DB_TYPE_INT16:
      std::snprintf(text, sizeof text, "%i", static_cast<int>(SignedHalf(cell)));
      break;
    case DB_TYPE_UINT32:
      std::snprintf(text, sizeof text, "%" PRIu32, cell->word);
      break;
    case DB_TYPE_INT32:
      std::snprintf(text, sizeof text, "%" PRIi32, cell->integer);
      break;
    case DB_TYPE_FLOAT:
      if (decimals < 0) {
        // Seven significant digits hide the noise of the widening to double: 0.1f prints as 0.1
        // and not as 0.1000000015.
        std::snprintf(text, sizeof text, "%.7g", static_cast<double>(cell->real));
      } else {
        std::snprintf(text, sizeof text, "%.*f", decimals > 30 ? 30 : decimals, static_cast<double>(cell->real));
      }
      break;
    case DB_TYPE_DATE:
      time_format(cell->word, text, sizeof text, TIME_FORMAT_DATE);
      break;
    case DB_TYPE_TIME:
      time_format(cell->word, text, sizeof text, TIME_FORMAT_TIME);
      break;
    case DB_TYPE_DATETIME:
      time_format(cell->word, text, sizeof text, TIME_FORMAT_DATETIME);
      break;
    case DB_TYPE_COUNTED_TEXT: {
      const auto* counted = static_cast<const database_counted_text_t*>(cell_ptr);
      size_t n = counted->length;
      // The stored length is held below the capacity, so that a length out of step with it does
      // not read past the text.
      if (counted->capacity > 0 && n > static_cast<size_t>(counted->capacity) - 1) n = counted->capacity - 1u;
      CopyText(buffer, size, counted->text, n);
      return buffer;
    }
    case DB_TYPE_STRING:
    case DB_TYPE_VARIABLE:
      if (cell->text != nullptr) CopyText(buffer, size, cell->text, std::strlen(cell->text));
      return buffer;
    default:
      return buffer;
  }
  CopyText(buffer, size, text, std::strlen(text));
  return buffer;
}

char* cell_format(char* buffer, const void* cell, uint32_t type, size_t size) {
  return cell_format_fixed(buffer, cell, type, size, -1);
}

// False does not imply that cell_not_equal is true: with a null cell, an unset text or a NaN both
// return 0.
int cell_equal(uint32_t type, const database_cell_t* cell, const database_cell_t* value) {
  return Equal(type, cell, value) == 1;
}

int cell_not_equal(uint32_t type, const database_cell_t* cell, const database_cell_t* value) {
  return Equal(type, cell, value) == 0;
}

int cell_less(uint32_t type, const database_cell_t* cell, const database_cell_t* value) {
  return cell != nullptr && value != nullptr && Order(type, cell, value) == -1;
}

int cell_greater(uint32_t type, const database_cell_t* cell, const database_cell_t* value) {
  return cell != nullptr && value != nullptr && Order(type, cell, value) == 1;
}

int cell_less_equal(uint32_t type, const database_cell_t* cell, const database_cell_t* value) {
  if (cell == nullptr || value == nullptr) return 0;
  const int o = Order(type, cell, value);
  // Spelled out instead of testing for "not greater", because Order's 2 must count as false.
  return o == -1 || o == 0;
}

int cell_greater_equal(uint32_t type, const database_cell_t* cell, const database_cell_t* value) {
  if (cell == nullptr || value == nullptr) return 0;
  const int o = Order(type, cell, value);
  return o == 1 || o == 0;
}

// Integer roots are cut to whole numbers and negative input loses its sign first: 17 gives 4 and
// -9 gives 3. The result is built in a local cell, so out and in may be the same cell.
void cell_sqrt(uint32_t type, database_cell_t* out, const database_cell_t* in) {
  if (out == nullptr || in == nullptr) return;
  database_cell_t result;
  result.raw = 0;
  switch (type) {
    case DB_TYPE_BOOL:
      // 0 and 1 are their own roots.
      result.word = Byte(in);
      break;
    case DB_TYPE_UINT8:
      result.word = static_cast<uint32_t>(std::sqrt(static_cast<double>(Byte(in))));
      break;
    case DB_TYPE_INT8:
      result.word = static_cast<uint32_t>(std::sqrt(std::fabs(static_cast<double>(SignedByte(in)))));
      break;
    case DB_TYPE_UINT16:
      result.word = static_cast<uint32_t>(std::sqrt(static_cast<double>(Half(in))));
      break;
    case DB_TYPE_INT16:
      result.word = static_cast<uint32_t>(std::sqrt(std::fabs(static_cast<double>(SignedHalf(in)))));
      break;
    case DB_TYPE_UINT32:
      // A double holds each 32-bit integer exactly, so nothing is lost before the root is taken.
      result.word = static_cast<uint32_t>(std::sqrt(static_cast<double>(in->word)));
      break;
    case DB_TYPE_INT32:
      result.word = static_cast<uint32_t>(std::sqrt(std::fabs(static_cast<double>(in->integer))));
      break;
    case DB_TYPE_FLOAT:
      result.real = std::sqrt(std::fabs(in->real));
      break;
    default:
      // Types without a root are copied as they are; for a text, out then points to the same
      // characters as in.
      result = *in;
      break;
  }
  *out = result;
}

}  // extern "C"
