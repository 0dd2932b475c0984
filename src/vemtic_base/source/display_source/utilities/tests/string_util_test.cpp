// String utilities: comparisons, wild cards, line splitting, numbers, DLE escapes, wrapping.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>

#include "utilities/string_util.h"

namespace {

TEST(StringCompare, IgnoresCaseAndOrdersPrefixesFirst) {
  struct {
    const char* a;
    const char* b;
    int result;
  } cases[] = {{"abc", "ABC", 0}, {"ab", "abc", -1}, {"abc", "ab", 1}, {"abd", "ABC", 1},
               {"", "", 0},       {"A", "b", -1},    {"\xC3\xA4", "\xC3\x84", 1}};
  // The results are exactly -1, 0 or 1. In the last case the second bytes, 0xA4 and 0x84, differ
  // and give 1: the UTF-8 forms of a small and a capital a-umlaut are not folded together.
  for (const auto& c : cases) EXPECT_EQ(string_compare_nocase(c.a, c.b), c.result) << c.a << " " << c.b;
  EXPECT_EQ(string_compare_nocase_n("abcX", "ABCy", 3), 0);
  // The fourth characters decide: 'X' and 'y' differ even without case, and x sorts before y.
  EXPECT_EQ(string_compare_nocase_n("abcX", "ABCy", 4), -1);
  EXPECT_EQ(string_compare_nocase_n("x", "y", 0), -1);  // at least one byte is compared
}

TEST(StringCopyUpper, CopiesAndReturnsTheNul) {
  char dest[16];
  char* end = string_copy_upper(dest, "abc.msg");
  EXPECT_STREQ(dest, "ABC.MSG");
  // The end pointer lets a caller append right behind the copy; "abc.msg" has seven characters, so
  // the NUL is at index 7.
  EXPECT_EQ(end, dest + 7);
}

// One pattern and text with the results expected from the case-sensitive and the case-blind
// matcher. A limit of 0 asks for a full match, a positive one is satisfied once that many pattern
// characters have matched, and a negative one accepts any text.
struct WildcardCase {
  const char* pattern;
  const char* text;
  int limit;
  int exact;
  int nocase;
};

TEST(StringWildcard, TableOfPatterns) {
  const WildcardCase cases[] = {
      {"*.msg", "x.msg", 0, 1, 1},
      {"*.msg", "x.msgx", 0, 0, 0},
      {"a?c", "abc", 0, 1, 1},
      {"a?c", "ac", 0, 0, 0},
      {"", "", 0, 1, 1},
      {"", "x", 0, 0, 0},
      {nullptr, nullptr, 0, 1, 1},
      {"*.MSG", "x.msg", 0, 0, 1},
      {"*", "", 0, 1, 1},
      {"*", "anything", 0, 1, 1},
      {"a*", "a", 0, 1, 1},
      {"*a*b", "xaxxab", 0, 1, 1},
      {"*ab", "aab", 0, 1, 1},      // the second 'a' is where the rest matches
      {"*a", "bbb", 0, 0, 0},
      {"abc", "abx", 2, 1, 1},      // a prefix of two pattern characters is enough
      {"abc", "axc", 2, 0, 0},
      {"ab", "abxyz", 2, 1, 1},
      {"a*c", "abbb", 1, 1, 1},
      {"xyz", "abc", -1, 1, 1},     // a negative limit matches everything
      {"*?", "abc", 0, 0, 0},       // '?' directly after '*' takes one character, the '*' none
      {"*?", "a", 0, 1, 1},
      {"a?", "a", 0, 0, 0},
      {"*a*?c", "xabc", 0, 1, 1},
      {"**?b", "ab", 0, 1, 1},      // "**?" is one '?'
      {"**?b", "xab", 0, 0, 0},
      {"a*?*c", "abxc", 0, 1, 1},
  };
  for (const auto& c : cases) {
    const char* p = c.pattern ? c.pattern : "(null)";
    EXPECT_EQ(string_match_wildcard(c.pattern, c.text, c.limit), c.exact) << p << " / " << (c.text ? c.text : "");
    EXPECT_EQ(string_match_wildcard_nocase(c.pattern, c.text, c.limit), c.nocase) << p;
  }
}

// The matcher walked step by step as the rules say (every place after a '*' tried in turn):
// exponential on hostile patterns, fine on short ones.
int ReferenceMatch(const char* p, const char* t, bool nocase) {
  // toupper is undefined for negative values, which a plain char above 127 can have, hence the
  // casts.
  const auto same = [nocase](char a, char b) { return nocase ? toupper(static_cast<unsigned char>(a)) == toupper(static_cast<unsigned char>(b)) : a == b; };
  // A star is only remembered here and takes effect at the next literal or at the end. A '?' takes
  // one character and clears it, so "*?" matches "a" but not "abc".
  bool after_star = false;
  for (; *p; ++p) {
    if (*p == '*') {
      after_star = true;
    } else if (*p == '?') {
      if (*t == '\0') return 0;
      ++t;
      after_star = false;
    } else if (after_star) {
      for (const char* s = t; *s; ++s) {
        // The recursion starts again at the same literal with no star pending. For "*ab" and "aab"
        // the first 'a' fails because 'a' follows it where 'b' is wanted, and the second 'a'
        // succeeds.
        if (same(*s, *p) && ReferenceMatch(p, s, nocase)) return 1;
      }
      return 0;
    } else {
      // At the end of the text *t is the NUL, which equals no pattern character inside this loop,
      // so t never moves past it.
      if (!same(*t, *p)) return 0;
      ++t;
    }
  }
  // A star still pending swallows whatever is left; without one the text must be used up.
  return after_star || *t == '\0';
}

TEST(StringWildcard, AgreesWithTheRulesOnEveryShortPattern) {
  // The fixed seed gives the same 20000 pairs on each run, so a failure can be repeated. Plain
  // remainders are used because the standard distributions may differ between libraries.
  std::mt19937 random(7);
  const char kPatternChars[] = "ab*?A";
  const char kTextChars[] = "abAB";
  for (int n = 0; n < 20000; ++n) {
    std::string pattern, text;
    // Patterns have 1 to 7 characters and texts 0 to 7, which keeps the recursive reference quick.
    // The remainder 5 leaves out the NUL at the end of kPatternChars.
    for (int k = 1 + static_cast<int>(random() % 7); k > 0; --k) pattern += kPatternChars[random() % 5];
    for (int k = static_cast<int>(random() % 8); k > 0; --k) text += kTextChars[random() % 4];
    ASSERT_EQ(string_match_wildcard(pattern.c_str(), text.c_str(), 0), ReferenceMatch(pattern.c_str(), text.c_str(), false))
        << pattern << " / " << text;
    ASSERT_EQ(string_match_wildcard_nocase(pattern.c_str(), text.c_str(), 0),
              ReferenceMatch(pattern.c_str(), text.c_str(), true))
        << pattern << " / " << text;
  }
}

// Many stars against a long name that almost matches: answered at once (the test's time-out
// catches a matcher that tries every way of splitting the name).
TEST(StringWildcard, ManyStarsAgainstALongNameAreCheap) {
  const std::string name(4000, 'a');
  std::string pattern;
  for (int i = 0; i < 40; ++i) pattern += "*a";
  // The name has no 'b', so the match must fail; failure is the costly case, since a plain
  // backtracking matcher gives up only after trying each placement of the forty stars.
  EXPECT_EQ(string_match_wildcard((pattern + "*b").c_str(), name.c_str(), 0), 0);
  EXPECT_EQ(string_match_wildcard((pattern + "*").c_str(), name.c_str(), 0), 1);
}

TEST(StringNextWord, WalksWordsAndCutsToTheBuffer) {
  char word[8];
  // Blanks before the word and those behind it are both skipped, so the result already points at
  // the next word.
  const char* rest = string_next_word("  1234+\tsome text\r\n", word, sizeof word);
  EXPECT_STREQ(word, "1234+");
  EXPECT_STREQ(rest, "some text\r\n");
  rest = string_next_word(rest, word, sizeof word);
  EXPECT_STREQ(word, "some");
  rest = string_next_word(rest, word, sizeof word);
  EXPECT_STREQ(word, "text");
  // EXPECT_EQ on two pointers compares addresses: at the end the result is string_empty itself, so
  // a loop can stop on the pointer.
  EXPECT_EQ(rest, string_empty);

  EXPECT_EQ(string_next_word(" \t\r\n", word, sizeof word), string_empty);
  EXPECT_STREQ(word, "");
  // A word longer than the buffer is cut; the walk still goes past all of it.
  char small[4];
  // The filling makes sure that the NUL found later was written by the call: "abc" and the NUL
  // take the four bytes.
  memset(small, '#', sizeof small);
  rest = string_next_word("abcdefgh next", small, sizeof small);
  EXPECT_STREQ(small, "abc");
  EXPECT_STREQ(rest, "next");
  // A null buffer of size 0 just steps over the word.
  EXPECT_STREQ(string_next_word("skip me", nullptr, 0), "me");
}

TEST(StringSplitToken, CutsInPlace) {
  // This has to be a writable array, since the tokens are cut by writing into the line.
  char line[] = "  alpha beta\tgamma\r\n";
  char* token = nullptr;
  char* rest = string_split_token(line, &token);
  EXPECT_STREQ(token, "alpha");
  rest = string_split_token(rest, &token);
  EXPECT_STREQ(token, "beta");
  rest = string_split_token(rest, &token);
  EXPECT_STREQ(token, "gamma");
  EXPECT_STREQ(rest, "");
  // Calling again at the end gives an empty token and an empty rest, so a caller can ask for a
  // fixed number of tokens without counting first.
  rest = string_split_token(rest, &token);
  EXPECT_STREQ(token, "");
  EXPECT_STREQ(rest, "");
}

TEST(StringNextField, FieldsKeepTheirSpaces) {
  char field[32];
  // Only the tab and the line end separate fields here, so the blanks within a field stay.
  const char* rest = string_next_field("1234\tThe pump is too hot\r\n", field, sizeof field);
  EXPECT_STREQ(field, "1234");
  rest = string_next_field(rest, field, sizeof field);
  EXPECT_STREQ(field, "The pump is too hot");
  EXPECT_EQ(rest, string_empty);

  char small[5];
  memset(small, '#', sizeof small);
  // A field that does not fit ends the walk: "next" is not reached, unlike in string_next_word,
  // which goes on behind a cut word.
  EXPECT_EQ(string_next_field("abcdefgh\tnext", small, sizeof small), string_empty);
  EXPECT_STREQ(small, "abcd");
  EXPECT_EQ(string_next_field("abc", field, 1), string_empty);
  EXPECT_EQ(string_next_field(nullptr, field, sizeof field), string_empty);
}

TEST(StringNumbers, HexDecimalAndTheirQuirks) {
  struct {
    const char* text;
    uint32_t value;
  } cases[] = {{"0x1F", 31},        {"-5", 0},           {"1+2", 12},       {"42abc", 42},
               {"0x123456789", 0x12345678}, {"4294967296", 0}, {"4294967297", 1}, {"", 0},
               {"+7", 7},           {"0xg", 0},          {"0X10", 0}};
  // A '+' is passed over, so "1+2" reads as 12. Hex stops after eight digits, while decimal wraps
  // at 2^32: 4294967297 gives 1. Only a small x marks hex; "0X10" ends at the X with 0.
  for (const auto& c : cases) EXPECT_EQ(string_to_uint(c.text), c.value) << c.text;
  // The second argument limits the digits read: two of "ABCDEF" give 0xAB.
  EXPECT_EQ(string_hex_to_uint("ABCDEF", 2), 0xABu);
  EXPECT_EQ(string_hex_to_uint("ffffffffff", 20), 0xFFFFFFFFu);
  EXPECT_EQ(string_hex_to_uint("zz", 2), 0u);
  EXPECT_EQ(string_to_uint_decimal("1+2+3x"), 123u);
  EXPECT_EQ(string_to_uint_decimal("-1"), 0u);
}

TEST(StringDle, EscapesAndRestores) {
  char buffer[8] = "a,b";
  uint32_t passed = 0, escapes = 99;
  // The length 0 means up to the NUL. The comma 0x2C becomes DLE and 0x6C, which is 0x2C + 0x40,
  // so three characters grow to four, and the size 4 is just enough without counting the NUL.
  EXPECT_EQ(string_add_dle(buffer, 4, &passed, 0, &escapes), 1u);
  EXPECT_EQ(std::string(buffer), std::string("a\x10\x6C" "b"));
  EXPECT_EQ(escapes, 1u);
  EXPECT_EQ(passed, 3u);
  size_t len = 0;
  EXPECT_EQ(string_remove_dle(buffer, 0, &len), 0u);
  EXPECT_STREQ(buffer, "a,b");
  EXPECT_EQ(len, 3u);

  char tight[8] = "a,b";
  passed = 0;
  // Four characters do not fit a size of 3, and the buffer keeps its unescaped text.
  EXPECT_EQ(string_add_dle(tight, 3, &passed, 0, &escapes), STRING_DLE_NO_ROOM);
  EXPECT_STREQ(tight, "a,b");
  EXPECT_EQ(passed, 1u);
}

TEST(StringDle, CountedLengthEscapesNulAndDleItself) {
  char buffer[16] = {'x', 0, 0x10, ';', 'y'};
  uint32_t passed = 0, escapes = 0;
  // With a length of 5 the zero byte at index 1 is data. Three of the five bytes are escaped,
  // which makes eight.
  EXPECT_EQ(string_add_dle(buffer, 16, &passed, 5, &escapes), 3u);
  const char expected[] = {'x', 0x10, 0x40, 0x10, 0x50, 0x10, 0x7B, 'y'};
  EXPECT_EQ(std::string(buffer, 8), std::string(expected, 8));
  EXPECT_EQ(passed, 5u);
  size_t len = 0;
  EXPECT_EQ(string_remove_dle(buffer, 8, &len), 0u);
  EXPECT_EQ(len, 5u);
  const char restored[] = {'x', 0, 0x10, ';', 'y'};
  // The explicit lengths are needed because both buffers hold a zero byte at index 1, where a
  // plain C string would end.
  EXPECT_EQ(std::string(buffer, 5), std::string(restored, 5));
}

TEST(StringDle, DleAtTheEndIsAnError) {
  char buffer[8] = "ab\x10";
  size_t len = 99;
  // A DLE with nothing behind it is dropped: the text before it is kept and counted, two
  // characters here.
  EXPECT_EQ(string_remove_dle(buffer, 0, &len), STRING_ERR_DLE_AT_END);
  EXPECT_EQ(len, 2u);
  EXPECT_STREQ(buffer, "ab");
}

// The size is what string_wrap_lines is told about its buffer, with the NUL included; the real
// buffer of the test is always 64 bytes.
struct WrapCase {
  const char* text;
  size_t width;
  size_t size;
  const char* result;
};

TEST(StringWrapLines, TableOfTexts) {
  // A break takes the place of a blank but is inserted inside a long word. With size 8, "abcdefgh"
  // at width 3 ends as "abc", CR LF and "de": seven characters and the NUL.
  const WrapCase cases[] = {
      {"hello world", 5, 64, "hello\r\nworld"},
      {"hello world", 8, 64, "hello\r\nworld"},
      {"abcdefgh", 3, 64, "abc\r\ndef\r\ngh"},
      {"ab\r\ncd", 2, 64, "ab\r\ncd"},           // an existing CR LF starts a new line
      {"ab\n\rcd", 2, 64, "ab\n\rcd"},           // so does LF CR
      {"ab\ncdef", 4, 64, "ab\r\ncdef"},         // a lone LF is a break position
      {"short", 10, 64, "short"},
      {"abcdefgh", 3, 8, "abc\r\nde"},            // never grows past size - 1
      {"abcdef", 3, 10, "abc\r\ndef"},
      {"a \xC3\xA4\xC3\xB6\xC3\xBC", 2, 64, "a\r\n\xC3\xA4\xC3\xB6\r\n\xC3\xBC"},  // characters, not bytes
      {"abc", 0, 64, "abc"},
  };
  for (const auto& c : cases) {
    char buffer[64];
    memset(buffer, '#', sizeof buffer);
    strcpy(buffer, c.text);
    size_t n = string_wrap_lines(buffer, c.width, c.size);
    EXPECT_EQ(std::string(buffer), c.result) << c.text << " width " << c.width;
    EXPECT_EQ(n, strlen(c.result));
    // Looks for a write past the stated size. The text must be shorter than that size, since
    // otherwise strcpy itself has overwritten the '#': "abcdefgh" puts its NUL at index 8.
    if (c.size < sizeof buffer && strlen(c.text) < c.size) {
      EXPECT_EQ(buffer[c.size], '#');
    }
  }
}

}  // namespace
