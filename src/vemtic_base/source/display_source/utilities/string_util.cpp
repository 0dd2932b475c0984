// String utilities of the base library.
#include "utilities/string_util.h"

#include <cctype>
#include <cstring>
#include <string>

const char* const string_empty = "";

namespace {

// The cast matters for bytes from 0x80 up: where char is signed they would be negative, and
// toupper is undefined for negative values other than EOF.
int Upper(char c) { return toupper(static_cast<unsigned char>(c)); }

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsFieldGap(char c) { return c == '\t' || c == '\r' || c == '\n'; }

bool Same(char a, char b, bool nocase) { return nocase ? Upper(a) == Upper(b) : a == b; }

// The pattern from its first '*' on against the rest of the text. A later '*' takes over from
// an earlier one, so a mismatch only ever lets the last '*' take one more character: the work
// grows with pattern length times text length, never exponentially.
int MatchFromStar(const char* p, const char* t, bool nocase) {
  const char* star_p = nullptr;  // the pattern after the last '*'
  const char* star_t = nullptr;  // where the text behind that '*' starts
  for (;;) {
    if (*p == '*') {
      const char* after = p;
      while (*after == '*') ++after;
      // A '?' directly after '*' takes one character and the '*' before it has no effect.
      if (*after == '?') {
        p = after;
        continue;
      }
      if (*after == '\0') return 1;  // a pattern that ends with '*' takes the rest
      star_p = p = after;
      star_t = t;
      continue;
    }
    // A pattern used up while text is left falls through to the retry below. That is how "*b"
    // matches "abcb": the first 'b' leaves "cb" over, and the '*' goes on taking characters until
    // the last 'b' fits.
    if (*p == '\0') {
      if (*t == '\0') return 1;
    } else if (*t != '\0' && (*p == '?' || Same(*t, *p, nocase))) {
      ++p;
      ++t;
      continue;
    }
    // With no '*' to fall back on, or no text left for it to take, the match fails. Otherwise the
    // '*' takes one more character and the pattern behind it starts again: "*ab" on "aab" fails at
    // the second 'a', then matches from there.
    if (star_p == nullptr || *star_t == '\0') return 0;
    t = ++star_t;
    p = star_p;
  }
}

// An empty or null pattern is settled before the limit is looked at, so it matches only an empty
// or null text, whatever the limit.
int Match(const char* p, const char* t, int limit, bool nocase) {
  if (p == nullptr || *p == '\0') return t == nullptr || *t == '\0';
  if (limit < 0) return 1;
  if (t == nullptr) t = "";
  // Before the first '*' each pattern character takes one text character; a limit above 0
  // ends this part with a match once that many have been taken.
  int consumed = 0;
  for (; *p != '\0' && *p != '*'; ++p, ++t, ++consumed) {
    if (limit > 0 && consumed >= limit) return 1;
    if (*t == '\0' || (*p != '?' && !Same(*t, *p, nocase))) return 0;
  }
  // Repeats the check for a limit reached exactly where the loop ended. Pattern "ab" with limit 2
  // matches "abzz" here; without this line the leftover "zz" would make it fail.
  if (limit > 0 && consumed >= limit) return 1;
  if (*p == '\0') return *t == '\0';
  return MatchFromStar(p, t, nocase);
}

// Returns 16, which is no digit value, for anything that is not a hexadecimal digit.
uint32_t HexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<uint32_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<uint32_t>(c - 'A' + 10);
  return 16;
}

// The range below 0x20 includes STRING_DLE itself, so a literal 0x10 in the data is escaped too
// and cannot be taken for the start of an escape by string_remove_dle.
bool NeedsDle(uint8_t c) { return c < 0x20 || c == ',' || c == ';'; }

bool IsContinuation(char c) { return (static_cast<uint8_t>(c) & 0xC0) == 0x80; }

}  // namespace

// A null pointer compares as an empty string. Bytes are ordered as unsigned values, so those from
// 0x80 up sort after ASCII.
int string_compare_nocase(const char* a, const char* b) {
  const char* pa = a ? a : "";
  const char* pb = b ? b : "";
  for (;; ++pa, ++pb) {
    int ca = Upper(*pa), cb = Upper(*pb);
    if (ca != cb) return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb) ? -1 : 1;
    if (ca == 0) return 0;
  }
}

int string_compare_nocase_n(const char* a, const char* b, size_t n) {
  const char* pa = a ? a : "";
  const char* pb = b ? b : "";
  if (n == 0) n = 1;
  for (size_t i = 0; i < n; ++i, ++pa, ++pb) {
    int ca = Upper(*pa), cb = Upper(*pb);
    if (ca != cb) return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb) ? -1 : 1;
    if (ca == 0) return 0;
  }
  return 0;
}

// dest needs room for the source and its NUL, and may be the source itself. The returned position
// lets a caller append directly.
char* string_copy_upper(char* dest, const char* source) {
  const char* s = source ? source : "";
  while (*s) *dest++ = static_cast<char>(Upper(*s++));
  *dest = '\0';
  return dest;
}

int string_match_wildcard(const char* pattern, const char* text, int limit) {
  return Match(pattern, text, limit, false);
}

int string_match_wildcard_nocase(const char* pattern, const char* text, int limit) {
  return Match(pattern, text, limit, true);
}

// The whole word is passed over even when only part of it fits: with word_size 4, "abcdef gh"
// stores "abc" and returns the position of "gh".
const char* string_next_word(const char* text, char* word, size_t word_size) {
  if (word != nullptr && word_size > 0) word[0] = '\0';
  if (text == nullptr) return string_empty;
  while (IsWhite(*text)) ++text;
  size_t n = 0;
  for (; *text && !IsWhite(*text); ++text) {
    if (word != nullptr && n + 1 < word_size) word[n++] = *text;
  }
  if (word != nullptr && word_size > 0) word[n] = '\0';
  while (IsWhite(*text)) ++text;
  return *text ? text : string_empty;
}

// The token points into text, so it lives only as long as that buffer. For "ab  cd" the token is
// "ab" and the result points at "cd"; a text of blanks gives an empty token.
char* string_split_token(char* text, char** token) {
  if (text == nullptr) {
    if (token) *token = nullptr;
    return nullptr;
  }
  while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n') ++text;
  if (token) *token = text;
  while (*text && *text != ' ' && *text != '\t' && *text != '\r' && *text != '\n') ++text;
  if (*text == '\0') return text;
  *text++ = '\0';
  while (IsWhite(*text)) ++text;
  return text;
}

// Neighbouring tabs count as one gap, so empty fields are not reported: "a\t\tb" yields "a" and
// then "b".
const char* string_next_field(const char* text, char* field, size_t field_size) {
  if (text == nullptr || field == nullptr || field_size < 2) {
    if (field != nullptr && field_size > 0) field[0] = '\0';
    return string_empty;
  }
  while (IsFieldGap(*text)) ++text;
  size_t n = 0;
  while (*text && !IsFieldGap(*text)) {
    // Tested only while another character is waiting, so a field that fits exactly is not cut:
    // with field_size 4, "abc" passes whole and "abcd" ends the split with "abc".
    if (n == field_size - 1) {
      field[n] = '\0';
      return string_empty;
    }
    field[n++] = *text++;
  }
  field[n] = '\0';
  while (IsFieldGap(*text)) ++text;
  return *text ? text : string_empty;
}

uint32_t string_hex_to_uint(const char* text, size_t n) {
  if (text == nullptr) return 0;
  uint32_t value = 0;
  // Eight digits fill the 32 bits, so the shift below never pushes a digit out.
  for (size_t i = 0; i < n && i < 8; ++i) {
    uint32_t d = HexDigit(text[i]);
    if (d > 15) break;
    value = (value << 4) | d;
  }
  return value;
}

uint32_t string_to_uint(const char* text) {
  if (text == nullptr) return 0;
  if (text[0] == '0' && text[1] == 'x') return string_hex_to_uint(text + 2, 8);
  if (text[0] == '-') return 0;
  return string_to_uint_decimal(text);
}

// "1+2" gives 12, and "4294967296" wraps to 0.
uint32_t string_to_uint_decimal(const char* text) {
  if (text == nullptr) return 0;
  uint32_t value = 0;
  for (; *text; ++text) {
    if (*text == '+') continue;
    if (*text < '0' || *text > '9') break;
    value = value * 10u + static_cast<uint32_t>(*text - '0');
  }
  return value;
}

// For example "a,b" becomes 'a', 0x10, 'l', 'b', because ',' is 0x2C and 0x2C | 0x40 is 0x6C. This
// needs a max_length of at least 4; with 3 the text stays as it was and STRING_DLE_NO_ROOM is
// returned.
uint32_t string_add_dle(char* buffer, size_t max_length, uint32_t* passed, size_t length, uint32_t* escapes) {
  uint32_t added = 0;
  if (escapes) *escapes = 0;
  if (buffer == nullptr) return 0;
  bool terminated = length == 0;
  size_t len = terminated ? strlen(buffer) : length;
  size_t room = max_length > len ? max_length - len : 0;
  for (size_t i = 0; i < len; ++i) {
    uint8_t c = static_cast<uint8_t>(buffer[i]);
    if (NeedsDle(c)) {
      if (room == 0) {
        if (escapes) *escapes = added;
        return STRING_DLE_NO_ROOM;
      }
      --room;
      // Move the rest (and the NUL of a terminated text) one place on.
      memmove(buffer + i + 1, buffer + i, len - i + (terminated ? 1 : 0));
      buffer[i] = static_cast<char>(STRING_DLE);
      buffer[i + 1] = static_cast<char>(c | 0x40);
      // The text is now one byte longer, and i steps over the escaped byte so that *passed counts
      // the original byte once. *passed is not reset here and adds up over several calls.
      ++len;
      ++i;
      ++added;
    }
    if (passed) ++*passed;
  }
  if (escapes) *escapes = added;
  return added;
}

// The write index never overtakes the read index, which is what allows working in place. An
// escaped NUL comes back as a real 0 byte, so the length must be taken from *out_length and not
// from strlen.
errorcode_t string_remove_dle(char* buffer, size_t length, size_t* out_length) {
  if (buffer == nullptr) {
    if (out_length) *out_length = 0;
    return 0;
  }
  bool terminated = length == 0;
  size_t len = terminated ? strlen(buffer) : length;
  size_t w = 0;
  for (size_t r = 0; r < len; ++r) {
    if (static_cast<uint8_t>(buffer[r]) == STRING_DLE) {
      // An escape with nothing behind it is an error, but the bytes decoded so far are still
      // terminated and counted.
      if (r + 1 == len) {
        if (terminated) buffer[w] = '\0';
        if (out_length) *out_length = w;
        return STRING_ERR_DLE_AT_END;
      }
      // Clearing bit 6 undoes the escape: 0x6C becomes 0x2C, the ','.
      buffer[w++] = static_cast<char>(static_cast<uint8_t>(buffer[++r]) & 0xBF);
    } else {
      buffer[w++] = buffer[r];
    }
  }
  if (terminated) buffer[w] = '\0';
  if (out_length) *out_length = w;
  return 0;
}

size_t string_wrap_lines(char* text, size_t width, size_t buffer_size) {
  if (text == nullptr || buffer_size == 0) return 0;
  // The breaks go into a copy that can grow freely; the limit of the buffer is applied once at the
  // end.
  std::string s(text);
  if (width > 0) {
    size_t line = 0;          // characters in the current line
    long break_at = -1;       // last space, lone CR or lone LF of the current line
    size_t i = 0;
    while (i < s.size()) {
      char c = s[i];
      char next = i + 1 < s.size() ? s[i + 1] : '\0';
      // An existing pair in either order already ends the line, so counting starts afresh behind
      // it.
      if ((c == '\r' && next == '\n') || (c == '\n' && next == '\r')) {
        i += 2;
        line = 0;
        break_at = -1;
        continue;
      }
      if (IsContinuation(c)) {  // a UTF-8 character counts once and is never split
        ++i;
        continue;
      }
      if (line + 1 > width) {
        if (c == ' ' || c == '\r' || c == '\n') {
          // The character that overflows is itself a break position: it ends the line.
          s[i] = '\r';
          s.insert(i + 1, 1, '\n');
          i += 2;
          line = 0;
        } else if (break_at >= 0) {
          // The break goes to the remembered position, and the characters behind it start the new
          // line. With width 5, "ab cdef" overflows at 'e': the space becomes CR LF, "cd" counts
          // as 2, and 'e' is looked at again on the new line.
          size_t b = static_cast<size_t>(break_at);
          s[b] = '\r';
          s.insert(b + 1, 1, '\n');
          ++i;
          line = 0;
          for (size_t k = b + 2; k < i; ++k) {
            if (!IsContinuation(s[k])) ++line;
          }
        } else {
          // A word longer than the line is split where it overflows: width 3 turns "abcdef" into
          // "abc", CR LF, "def".
          s.insert(i, "\r\n");
          i += 2;
          line = 0;
        }
        break_at = -1;
        continue;
      }
      if (c == ' ' || c == '\r' || c == '\n') break_at = static_cast<long>(i);
      ++line;
      ++i;
    }
  }
  size_t n = s.size();
  // If the first byte cut off is a UTF-8 continuation byte, the cut moves back to the start of
  // that character, so no partial character is left at the end.
  if (n > buffer_size - 1) {
    n = buffer_size - 1;
    while (n > 0 && IsContinuation(s[n])) --n;
  }
  memcpy(text, s.data(), n);
  text[n] = '\0';
  return n;
}
