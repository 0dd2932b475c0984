/*
 * Checks how single cell values are parsed from text, printed, compared and square-rooted for the
 * column types, without creating a database. Cells are built by hand and passed along with a type
 * number, since a cell does not record its own type. The same bits can therefore mean different
 * things: 0xFF is -1 as an int8 and 255 as a uint8.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "database/database.h"
#include "datetime/time_date.h"

namespace {

// Clears raw first because with 64-bit pointers word covers just half of the union, and the rest
// would stay undefined.
database_cell_t Word(uint32_t w) {
  database_cell_t c;
  c.raw = 0;
  c.word = w;
  return c;
}

database_cell_t Real(float f) {
  database_cell_t c;
  c.raw = 0;
  c.real = f;
  return c;
}

// One row of the parse table; word is compared only when rc is 0, so the 0 in failing rows is not
// checked.
struct ParseCase {
  const char* text;
  uint32_t type;
  errorcode_t rc;
  uint32_t word;
};

TEST(CellParse, NumbersByType) {
  // Range limits are tried from both sides: 255 fits a uint8, 256 gives CELL_ERR_ABOVE and -1
  // gives CELL_ERR_BELOW. Negative results keep the width of their type, so -128 as int8 is 0x80,
  // not 0xFFFFFF80.
  const ParseCase cases[] = {
      {"abc", DB_TYPE_INT32, CELL_ERR_SYNTAX, 0},     {" 5", DB_TYPE_UINT8, CELL_ERR_SYNTAX, 0},
      {"256", DB_TYPE_UINT8, CELL_ERR_ABOVE, 0},      {"255", DB_TYPE_UINT8, 0, 255},
      {"-1", DB_TYPE_UINT8, CELL_ERR_BELOW, 0},       {"-129", DB_TYPE_INT8, CELL_ERR_BELOW, 0},
      {"-128", DB_TYPE_INT8, 0, 0x80},                {"65536", DB_TYPE_UINT16, CELL_ERR_ABOVE, 0},
      {"-32768", DB_TYPE_INT16, 0, 0x8000},           {"32768", DB_TYPE_INT16, CELL_ERR_ABOVE, 0},
      {"2", DB_TYPE_BOOL, CELL_ERR_ABOVE, 0},         {"-1", DB_TYPE_BOOL, CELL_ERR_BELOW, 0},
      {"1", DB_TYPE_BOOL, 0, 1},                      {"", DB_TYPE_BOOL, 0, 0},
      {"-1", DB_TYPE_UINT32, 0, 0},                   {"0x1F", DB_TYPE_UINT32, 0, 31},
      {"4294967295", DB_TYPE_UINT32, 0, 0xFFFFFFFFu}, {"1+2", DB_TYPE_UINT32, 0, 12},
      {"2147483648", DB_TYPE_INT32, CELL_ERR_ABOVE, 0}, {"-2147483648", DB_TYPE_INT32, 0, 0x80000000u},
      {"99999999999999999999", DB_TYPE_INT32, CELL_ERR_ABOVE, 0},
      {".5", DB_TYPE_FLOAT, 0, 0x3F000000u},          {"x", DB_TYPE_FLOAT, CELL_ERR_SYNTAX, 0},
      {"12:00", DB_TYPE_TIME, 0x4c00000bu, 0},        {"7", 15, 0, 0xEEEEEEEEu},
  };
  for (const ParseCase& c : cases) {
    // The fill pattern shows what was written: a parsed -128 must replace the full word with
    // 0x00000080, while the unknown type 15 returns 0 and leaves 0xEEEEEEEE in place.
    database_cell_t cell = Word(0xEEEEEEEEu);
    EXPECT_EQ(cell_parse(c.text, &cell, c.type, 0, 0), c.rc) << c.text << " type " << c.type;
    if (c.rc == 0) {
      EXPECT_EQ(cell.word, c.word) << c.text << " type " << c.type;
    }
  }
}

TEST(CellParse, DatesAndTimes) {
  uint32_t expected = 0;
  // Midnight comes from time_parse_datetime instead of a literal; the datetime below must lie
  // exactly 36000 + 1200 + 30 = 37230 seconds after it.
  ASSERT_EQ(time_parse_datetime("2010-05-06", &expected), 0u);
  database_cell_t cell = Word(0);
  ASSERT_EQ(cell_parse("2010-05-06", &cell, DB_TYPE_DATE, 0, 0), 0u);
  EXPECT_EQ(cell.word, expected);
  ASSERT_EQ(cell_parse("2010-05-06T10:20:30", &cell, DB_TYPE_DATETIME, 0, 0), 0u);
  EXPECT_EQ(cell.word, expected + 10 * 3600 + 20 * 60 + 30);
}

// With the first flag set the text is validated but the cell keeps 77. The second flag still
// reports range errors, and a null out is accepted.
TEST(CellParse, CheckModeStoresNothing) {
  database_cell_t cell = Word(77);
  EXPECT_EQ(cell_parse("12", &cell, DB_TYPE_INT32, 1, 0), 0u);
  EXPECT_EQ(cell.word, 77u);
  EXPECT_EQ(cell_parse("300", &cell, DB_TYPE_UINT8, 0, 1), CELL_ERR_ABOVE);
  EXPECT_EQ(cell_parse("12", nullptr, DB_TYPE_INT32, 0, 0), 0u);
  for (uint32_t type : {DB_TYPE_COUNTED_TEXT, DB_TYPE_STRING, DB_TYPE_VARIABLE}) {
    EXPECT_EQ(cell_parse("x", &cell, type, 1, 0), CELL_ERR_NOT_CHECKABLE);
  }
}

TEST(CellParse, Texts) {
  // The struct ends in a one-character array, so spare bytes behind it hold the rest of the text.
  alignas(database_counted_text_t) char storage[sizeof(database_counted_text_t) + 8] = {};
  auto* counted = reinterpret_cast<database_counted_text_t*>(storage);
  // The capacity counts the terminator: with 4, abcdef is cut to abc and length becomes 3, yet the
  // call returns 0.
  counted->capacity = 4;
  ASSERT_EQ(cell_parse("abcdef", counted, DB_TYPE_COUNTED_TEXT, 0, 0), 0u);
  EXPECT_STREQ(counted->text, "abc");
  EXPECT_EQ(counted->length, 3);
  char buffer[16];
  EXPECT_STREQ(cell_format(buffer, counted, DB_TYPE_COUNTED_TEXT, sizeof buffer), "abc");
  database_cell_t cell = Word(0);
  ASSERT_EQ(cell_parse("any text 1", &cell, DB_TYPE_STRING, 0, 0), 0u);
  EXPECT_STREQ(cell.text, "any text 1");
  EXPECT_STREQ(cell_format(buffer, &cell, DB_TYPE_STRING, 5), "any ");
  // This cell belongs to no table, so the copy made by cell_parse has to be freed here.
  std::free(cell.text);
}

TEST(CellFormat, TextForms) {
  char b[32];
  database_cell_t c = Real(0.1f);
  EXPECT_STREQ(cell_format(b, &c, DB_TYPE_FLOAT, sizeof b), "0.1");
  EXPECT_STREQ(cell_format_fixed(b, &c, DB_TYPE_FLOAT, sizeof b, 3), "0.100");
  c = Word(5);
  EXPECT_STREQ(cell_format(b, &c, DB_TYPE_BOOL, sizeof b), "1");
  c = Word(0x1FF);
  EXPECT_STREQ(cell_format(b, &c, DB_TYPE_UINT8, sizeof b), "255");
  c = Word(0xFFFFFFFFu);
  EXPECT_STREQ(cell_format(b, &c, DB_TYPE_INT8, sizeof b), "-1");
  EXPECT_STREQ(cell_format(b, &c, DB_TYPE_UINT16, sizeof b), "65535");
  EXPECT_STREQ(cell_format(b, &c, DB_TYPE_UINT32, sizeof b), "4294967295");
  EXPECT_STREQ(cell_format(b, &c, DB_TYPE_INT32, sizeof b), "-1");
  EXPECT_STREQ(cell_format(b, &c, DB_TYPE_INT32, 2), "-");
  EXPECT_STREQ(cell_format(b, &c, 99, sizeof b), "");
  database_cell_t unset;
  unset.raw = 0;
  EXPECT_STREQ(cell_format(b, &unset, DB_TYPE_VARIABLE, sizeof b), "");
  // Time cells in the local time of the process.
  const char* old = std::getenv("TZ");
  // Copied because a later setenv may invalidate the pointer from getenv; afterwards old is only
  // tested for null.
  const std::string saved = old != nullptr ? old : "";
  setenv("TZ", "UTC", 1);
  // Makes the C library take up the changed TZ; the call after the restore does the same for later
  // tests.
  tzset();
  c = Word(0);
  EXPECT_STREQ(cell_format(b, &c, DB_TYPE_DATE, sizeof b), "1970-01-01");
  c = Word(3661);
  EXPECT_STREQ(cell_format(b, &c, DB_TYPE_TIME, sizeof b), "01:01:01");
  EXPECT_STREQ(cell_format(b, &c, DB_TYPE_DATETIME, sizeof b), "1970-01-01T01:01:01");
  if (old != nullptr) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(CellCompare, ByType) {
  const database_cell_t minus_one = Word(0xFF), one = Word(1);
  EXPECT_TRUE(cell_less(DB_TYPE_INT8, &minus_one, &one));
  EXPECT_TRUE(cell_greater(DB_TYPE_UINT8, &minus_one, &one));
  const database_cell_t big16 = Word(0x18000), small16 = Word(0x8000);
  EXPECT_TRUE(cell_equal(DB_TYPE_UINT16, &big16, &small16));  // only the low 16 bits count
  EXPECT_TRUE(cell_less(DB_TYPE_INT16, &small16, &one));
  const database_cell_t neg = Word(0xFFFFFFFFu);
  EXPECT_TRUE(cell_less(DB_TYPE_INT32, &neg, &one));
  EXPECT_TRUE(cell_greater(DB_TYPE_UINT32, &neg, &one));
  EXPECT_TRUE(cell_greater(DB_TYPE_DATETIME, &neg, &one));
  const database_cell_t a = Real(-0.5f), b = Real(0.25f);
  EXPECT_TRUE(cell_less(DB_TYPE_FLOAT, &a, &b));
  EXPECT_TRUE(cell_less_equal(DB_TYPE_FLOAT, &a, &a));
  EXPECT_TRUE(cell_greater_equal(DB_TYPE_FLOAT, &b, &a));
  EXPECT_TRUE(cell_not_equal(DB_TYPE_FLOAT, &a, &b));
  // Equality takes bool, uint8 and int8 alike as bytes.
  const database_cell_t two_five_five = Word(255);
  EXPECT_TRUE(cell_equal(DB_TYPE_BOOL, &minus_one, &two_five_five));
  EXPECT_TRUE(cell_equal(DB_TYPE_INT8, &minus_one, &two_five_five));
}

TEST(CellCompare, TextsAndCountedTexts) {
  database_cell_t unset1, unset2, x, y;
  unset1.raw = unset2.raw = 0;
  unset1.text = unset2.text = nullptr;
  char xs[] = "abc", ys[] = "abd";
  x.text = xs;
  y.text = ys;
  // Two null texts are neither equal nor unequal, so cell_not_equal is not simply the negation of
  // cell_equal.
  EXPECT_FALSE(cell_equal(DB_TYPE_STRING, &unset1, &unset2));
  EXPECT_FALSE(cell_not_equal(DB_TYPE_STRING, &unset1, &unset2));
  EXPECT_FALSE(cell_equal(DB_TYPE_STRING, &x, &unset1));
  EXPECT_TRUE(cell_equal(DB_TYPE_VARIABLE, &x, &x));
  EXPECT_TRUE(cell_not_equal(DB_TYPE_VARIABLE, &x, &y));
  // Texts have no order here: abc is not less than abd, and greater-or-equal fails even for a text
  // against itself.
  EXPECT_FALSE(cell_less(DB_TYPE_STRING, &x, &y));
  EXPECT_FALSE(cell_greater_equal(DB_TYPE_STRING, &x, &x));
  const database_cell_t w = Word(3);
  // For counted texts even a cell compared with itself yields false from these three functions.
  EXPECT_FALSE(cell_equal(DB_TYPE_COUNTED_TEXT, &w, &w));
  EXPECT_FALSE(cell_not_equal(DB_TYPE_COUNTED_TEXT, &w, &w));
  EXPECT_FALSE(cell_less_equal(DB_TYPE_COUNTED_TEXT, &w, &w));
}

TEST(CellSqrt, ByType) {
  database_cell_t out;
  const database_cell_t sixteen = Word(16), minus_nine = Word(static_cast<uint32_t>(-9)), five = Word(5);
  cell_sqrt(DB_TYPE_UINT32, &out, &sixteen);
  EXPECT_EQ(out.word, 4u);
  // The root is taken of the magnitude, so -9 gives 3; for int8 the byte 0xF7 is first read as -9.
  cell_sqrt(DB_TYPE_INT32, &out, &minus_nine);
  EXPECT_EQ(out.word, 3u);
  const database_cell_t minus_nine8 = Word(0xF7);
  cell_sqrt(DB_TYPE_INT8, &out, &minus_nine8);
  EXPECT_EQ(out.word, 3u);
  // Bool and date have no root of their own: the input word passes through unchanged.
  cell_sqrt(DB_TYPE_BOOL, &out, &five);
  EXPECT_EQ(out.word, 5u);
  cell_sqrt(DB_TYPE_DATE, &out, &sixteen);
  EXPECT_EQ(out.word, 16u);
  const database_cell_t f = Real(-6.25f);
  cell_sqrt(DB_TYPE_FLOAT, &out, &f);
  EXPECT_FLOAT_EQ(out.real, 2.5f);
}

}  // namespace
