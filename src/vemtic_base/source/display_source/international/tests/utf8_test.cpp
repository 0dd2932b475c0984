// Character-wise UTF-8 operations of the interpreter's string operators.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "international/codepage.h"

namespace {

TEST(Utf8NextChar, DecodesOneToThreeBytesAndStopsOnBadSequences) {
  // advance shows where reading goes on after a bad sequence. In "bad_third_byte" E2 and 82 are
  // consumed and 'a' is left for the next call; in "cut_by_nul" the pointer stops on the NUL, so a
  // loop over the text cannot step past its end.
  struct {
    const char* label;
    const char* text;
    uint32_t code_point;
    ptrdiff_t advance;
  } cases[] = {
      {"ascii", "A", 0x41, 1},
      {"two_bytes", "\xC3\xA4", 0xE4, 2},
      {"three_bytes", "\xE2\x82\xAC", 0x20AC, 3},
      {"four_byte_lead", "\xF0\x9F\x98\x80", 0, 1},
      {"lone_continuation", "\x80" "a", 0, 1},
      {"cut_by_nul", "\xE2\x82", 0, 2},
      {"bad_second_byte", "\xC3" "a", 0, 1},
      {"bad_third_byte", "\xE2\x82" "a", 0, 2},
  };
  for (const auto& c : cases) {
    const char* p = c.text;
    EXPECT_EQ(utf8_next_char(&p), c.code_point) << c.label;
    EXPECT_EQ(p - c.text, c.advance) << c.label;
  }
}

TEST(Utf8Count, CountsCharactersAndRejectsFourByteSequences) {
  // Starting from 99 shows that the function itself writes the count. It is set again before the
  // invalid text, where a count of 0 has to replace it.
  uint32_t count = 99;
  EXPECT_EQ(utf8_count("a\xC3\xA4\xE2\x82\xAC", &count), 0u);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(utf8_count("", &count), 0u);
  EXPECT_EQ(count, 0u);
  count = 99;
  EXPECT_EQ(utf8_count("ab\xF0\x9F\x98\x80", &count), UTF8_ERR_INVALID);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(utf8_strlen("ab\xF0\x9F\x98\x80"), 0u);
  EXPECT_EQ(utf8_strlen("a\xC3\xA4"), 2u);
  // utf8_strlen has no error code: 0 stands for an empty text as well as for an invalid one, and
  // utf8_count tells them apart.
  EXPECT_EQ(utf8_strlen("a\xC3"), 0u);
}

// One rc serves both operations, but their texts differ on error: deleting leaves the text as it
// was, while utf8_char_at empties it.
struct PositionCase {
  const char* label;
  const char* text;
  uint32_t position;
  errorcode_t rc;
  const char* after_delete;
  const char* after_char_at;
};

void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.label; }

class Utf8PositionTest : public ::testing::TestWithParam<PositionCase> {};

TEST_P(Utf8PositionTest, DeleteAndCharAt) {
  const PositionCase& c = GetParam();
  char buffer[32];
  strcpy(buffer, c.text);
  EXPECT_EQ(utf8_delete_char(buffer, c.position), c.rc);
  EXPECT_STREQ(buffer, c.after_delete);
  // The deletion changed the buffer, so the text is copied in again for the second operation.
  strcpy(buffer, c.text);
  EXPECT_EQ(utf8_char_at(buffer, c.position), c.rc);
  EXPECT_STREQ(buffer, c.after_char_at);
}

// "a\xC3\xA4" "b" has four bytes but three characters, so 2 is the last valid position and 3
// already fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8PositionTest,
    ::testing::Values(
        PositionCase{"first", "a\xC3\xA4" "b", 0, 0, "\xC3\xA4" "b", "a"},
        PositionCase{"two_byte_middle", "a\xC3\xA4" "b", 1, 0, "ab", "\xC3\xA4"},
        PositionCase{"last", "a\xC3\xA4" "b", 2, 0, "a\xC3\xA4", "b"},
        PositionCase{"at_count", "a\xC3\xA4" "b", 3, UTF8_ERR_INVALID, "a\xC3\xA4" "b", ""},
        PositionCase{"empty", "", 0, UTF8_ERR_INVALID, "", ""},
        PositionCase{"bad_before", "\xFF" "ab", 1, UTF8_ERR_INVALID, "\xFF" "ab", ""},
        // Characters behind the position are not tested.
        PositionCase{"bad_behind", "ab\xFF", 0, 0, "b\xFF", "a"}),
    [](const ::testing::TestParamInfo<PositionCase>& info) { return std::string(info.param.label); });

// buffer_size is the size the function is told, not that of the real array. insert_after is the
// caller's insert text afterwards, which is shortened when it does not fit.
struct InsertCase {
  const char* label;
  const char* text;
  uint32_t position;
  const char* insert;
  size_t buffer_size;
  errorcode_t rc;
  const char* result;
  const char* insert_after;
};

void PrintTo(const InsertCase& c, std::ostream* os) { *os << c.label; }

class Utf8InsertTest : public ::testing::TestWithParam<InsertCase> {};

TEST_P(Utf8InsertTest, InsertsAndShortensToFit) {
  const InsertCase& c = GetParam();
  char buffer[40];
  // The filler makes a write behind buffer_size visible.
  memset(buffer, '#', sizeof buffer);
  strcpy(buffer, c.text);
  char insert[16];
  strcpy(insert, c.insert);
  EXPECT_EQ(utf8_insert(buffer, c.position, insert, c.buffer_size), c.rc);
  EXPECT_STREQ(buffer, c.result);
  EXPECT_STREQ(insert, c.insert_after);
  // The check makes sense only if the starting text and its NUL fit buffer_size; otherwise strcpy
  // above would already have overwritten the filler.
  if (c.buffer_size < sizeof buffer && strlen(c.text) < c.buffer_size) {
    for (size_t i = c.buffer_size; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], '#') << "wrote past the buffer";
  }
}

// In "drops_end_of_text" 6 bytes hold 5 characters and the NUL, so 'd' goes and "axybc" remains.
// With nothing behind the position, the insert itself is cut. Multi-byte characters go whole: two
// euro signs after "ab" need 8 bytes, 5 are free, so one sign stays. Unlike the position cases,
// "invalid_text" fails although its bad byte lies behind the position.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8InsertTest,
    ::testing::Values(
        InsertCase{"drops_end_of_text", "abcd", 1, "xy", 6, 0, "axybc", "xy"},
        InsertCase{"fits", "abcd", 4, "xy", 7, 0, "abcdxy", "xy"},
        InsertCase{"position_beyond", "abcd", 5, "xy", 20, UTF8_ERR_INVALID, "abcd", "xy"},
        InsertCase{"empty_text_any_position", "", 7, "xy", 20, 0, "xy", "xy"},
        InsertCase{"empty_insert", "abc", 1, "", 20, 0, "abc", ""},
        InsertCase{"invalid_text", "a\xFF", 0, "x", 20, UTF8_ERR_INVALID, "a\xFF", "x"},
        InsertCase{"cuts_insert_when_nothing_behind", "ab", 2, "xyz", 5, 0, "abxy", "xy"},
        InsertCase{"removes_whole_multibyte_chars", "a\xC3\xA4\xC3\xB6", 1, "x", 5, 0, "ax\xC3\xA4", "x"},
        InsertCase{"cuts_multibyte_insert_whole", "ab", 2, "\xE2\x82\xAC\xE2\x82\xAC", 6, 0,
                   "ab\xE2\x82\xAC", "\xE2\x82\xAC"}),
    [](const ::testing::TestParamInfo<InsertCase>& info) { return std::string(info.param.label); });

}  // namespace
