// Code-page tables checked byte for byte against the C library's iconv, and the
// conversions between code pages and UTF-8.
#include <gtest/gtest.h>
#include <iconv.h>

#include <map>
#include <string>

#include "international/codepage.h"

namespace {

// The code point iconv gives for one byte of a code page; -1 when iconv leaves it undefined.
long IconvCodePoint(const char* charset, uint8_t byte) {
  // The charset with explicit byte order makes iconv write no byte-order mark, so one input byte
  // gives just its four-byte code point, low byte first. An unknown charset name gives -2, which
  // stays distinct from the -1 of an undefined byte: the table test turns -1 into a space but
  // fails on -2.
  iconv_t cd = iconv_open("UTF-32LE", charset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return -2;
  char in[1] = {static_cast<char>(byte)};
  uint8_t out[8] = {0};
  char* inp = in;
  char* outp = reinterpret_cast<char*>(out);
  size_t in_left = 1, out_left = sizeof out;
  size_t rc = iconv(cd, &inp, &in_left, &outp, &out_left);
  iconv_close(cd);
  // One complete character uses four of the eight bytes of out and leaves four. Any other amount
  // counts as undefined, like a conversion error.
  if (rc == static_cast<size_t>(-1) || out_left != 4) return -1;
  // The fourth byte is left out because code points end at 0x10FFFF, so it is zero. Byte 0x88 of
  // CP1251 gives AC 20 00 00, which is put together as 0x20AC.
  return out[0] | (out[1] << 8) | (out[2] << 16);
}

// Describes one code page and where its expected values come from. An entry in differs wins over
// c1_is_space, and both win over the answer of iconv.
struct TableCase {
  uint32_t id;
  const char* charset;
  bool c1_is_space;                      // ISO pages show the C1 controls as spaces
  std::map<uint8_t, uint16_t> differs;   // positions where this system's table differs
};

// GoogleTest finds this overload by argument-dependent lookup and shows the charset in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.charset; }

class CodepageTableTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(CodepageTableTest, EveryHighByteMatchesIconvExceptTheListedPositions) {
  const TableCase& c = GetParam();
  for (int b = 0x80; b <= 0xFF; ++b) {
    long expected;
    // The exceptions are looked up first, so a listed position is never compared with iconv, even
    // where iconv defines it.
    auto it = c.differs.find(static_cast<uint8_t>(b));
    if (it != c.differs.end()) {
      expected = it->second;
    } else if (c.c1_is_space && b < 0xA0) {
      expected = 0x20;
    } else {
      expected = IconvCodePoint(c.charset, static_cast<uint8_t>(b));
      // Only -1 is mapped here. The -2 of an unknown charset stays negative and is caught by the
      // assertion below.
      if (expected == -1) expected = 0x20;  // undefined positions give a space
    }
    // An assertion that ends the test body: without it, an unknown charset name would produce a
    // mismatch for nearly every high byte.
    ASSERT_GE(expected, 0) << c.charset;
    EXPECT_EQ(codepage_code_point(c.id, static_cast<uint8_t>(b)), expected)
        << c.charset << " byte 0x" << std::hex << b;
  }
  for (int b = 0; b < 0x80; ++b) EXPECT_EQ(codepage_code_point(c.id, static_cast<uint8_t>(b)), b);
}

// The pages without a table (5, 8 and 10) are absent, and the LCD page has its own test with a
// full list. Test names are built from the id because GoogleTest wants them unique and made of
// letters, digits and underscores, which the hyphens in "ISO-8859-1" would break.
INSTANTIATE_TEST_SUITE_P(
    Tables, CodepageTableTest,
    ::testing::Values(
        TableCase{CODEPAGE_ISO8859_1, "ISO-8859-1", true, {}},
        TableCase{CODEPAGE_ISO8859_2, "ISO-8859-2", true, {}},
        TableCase{CODEPAGE_CP1251, "CP1251", false, {}},
        TableCase{CODEPAGE_ISO8859_7, "ISO-8859-7", true,
                  {{0xA1, 0x02BD}, {0xA2, 0x02BC}, {0xA4, 0x20}, {0xA5, 0x20}, {0xAA, 0x20},
                   {0xAE, 0x20}, {0xD2, 0x20}, {0xFF, 0x20}}},
        TableCase{CODEPAGE_ISO8859_9, "ISO-8859-9", true, {}},
        TableCase{CODEPAGE_ISO8859_4, "ISO-8859-4", true, {}},
        TableCase{CODEPAGE_CP1250, "CP1250", false,
                  {{0x81, 0x20}, {0x83, 0x20}, {0x88, 0x20}, {0x90, 0x20}, {0x98, 0x20}}},
        TableCase{CODEPAGE_PC850, "IBM850", false,
                  {{0xA7, 0x00BB}, {0xD1, 0x0110}, {0xD2, 0x0206}, {0xD5, 0x2503}, {0xDB, 0x275A},
                   {0xDC, 0x0020}, {0xDF, 0x0020}, {0xE6, 0x03BC}, {0xEE, 0x02C9}, {0xEF, 0x02CA},
                   {0xF0, 0x2501}, {0xF2, 0x003D}, {0xFE, 0x220E}, {0xFF, 0x0020}}}),
    [](const ::testing::TestParamInfo<TableCase>& info) { return "id" + std::to_string(info.param.id); });

TEST(CodepageTable, LcdControllerSetIsSpacesExceptItsEighteenCharacters) {
  const std::map<uint8_t, uint16_t> defined = {
      {0xA5, 0x2219}, {0xB0, 0x00AD}, {0xDF, 0x00B0}, {0xE0, 0x03B1}, {0xE1, 0x00E4}, {0xE2, 0x03B2},
      {0xE3, 0x03B5}, {0xE4, 0x03BC}, {0xE5, 0x03C3}, {0xE6, 0x03C1}, {0xEF, 0x00F6}, {0xF2, 0x03B8},
      {0xF3, 0x221E}, {0xF4, 0x03A9}, {0xF5, 0x00FC}, {0xF6, 0x03A3}, {0xF7, 0x03C0}, {0xFF, 0x220E}};
  for (int b = 0x80; b <= 0xFF; ++b) {
    auto it = defined.find(static_cast<uint8_t>(b));
    // A byte missing from the map must read as a space, so an entry added to the LCD table fails
    // here until the map lists it too.
    EXPECT_EQ(codepage_code_point(CODEPAGE_LCD, static_cast<uint8_t>(b)), it == defined.end() ? 0x20 : it->second)
        << std::hex << b;
  }
}

TEST(CodepageName, LookupIgnoresCaseAndFallsBackToNone) {
  struct {
    const char* name;
    uint32_t id;
  } cases[] = {
      {"ISO 8859-1", 0}, {"iso88591", 0}, {"MON88591", 0}, {"UTF-8", 5},    {"utf8", 5},
      {"latin1", 10},    {"", 10},        {"cp 1251", 2},  {"Mon1251", 2},  {"ISO8859-7", 3},
      {"iso88594", 6},   {"LCD_SPLC780A1", 7}, {"Unicode", 8}, {"CP1250", 9}, {"PC850", 11},
  };
  // Several spellings lead to one id: "ISO 8859-1", "iso88591" and "MON88591" all give 0. A name
  // must be known as a whole spelling, so "latin1" falls back to 10 just like the empty text.
  for (const auto& c : cases) EXPECT_EQ(codepage_from_name(c.name), c.id) << c.name;
  EXPECT_EQ(codepage_from_name(nullptr), 10u);
}

TEST(CodepageName, CanonicalNamesAndNoneForTenAndUnknownIds) {
  EXPECT_STREQ(codepage_name(0), "iso88591");
  EXPECT_STREQ(codepage_name(2), "cp1251");
  EXPECT_STREQ(codepage_name(5), "utf8");
  EXPECT_STREQ(codepage_name(11), "pc850");
  EXPECT_EQ(codepage_name(10), nullptr);
  // 12 is the first value above the highest id and 0xFFFFFFFF the largest possible one; both must
  // give the same null result as CODEPAGE_NONE.
  EXPECT_EQ(codepage_name(12), nullptr);
  EXPECT_EQ(codepage_name(0xFFFFFFFF), nullptr);
}

// dest_size counts the terminating NUL, so expected can hold at most dest_size - 1 bytes. The
// label doubles as the test name and may therefore contain only letters, digits and underscores.
struct ConvertCase {
  const char* label;
  uint32_t id;
  std::string source;
  size_t dest_size;
  std::string expected;
};

void PrintTo(const ConvertCase& c, std::ostream* os) { *os << c.label; }

class CodepageConvertTest : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(CodepageConvertTest, ConvertsAndCutsAtWholeCharacters) {
  const ConvertCase& c = GetParam();
  std::string dest(c.dest_size + 4, '#');  // guard bytes behind the destination
  size_t n = codepage_convert(&dest[0], c.dest_size, c.source.c_str(), c.id);
  EXPECT_EQ(std::string(dest.c_str()), c.expected);
  // The returned length leaves out the NUL.
  EXPECT_EQ(n, c.expected.size());
  EXPECT_EQ(dest.substr(c.dest_size), "####") << "wrote past the destination";
}

// The cases with "ab\xE4" mark the exact limit: the result needs two bytes for "ab", two for the
// umlaut and one for the NUL. With 5 bytes it fits; with 4 the whole umlaut is left out, not half
// of it. Id 10 knows no characters and is cut at a byte, so size 4 keeps "abc".
INSTANTIATE_TEST_SUITE_P(
    Cases, CodepageConvertTest,
    ::testing::Values(
        ConvertCase{"latin1_a_umlaut", 0, "\xE4", 16, "\xC3\xA4"},
        ConvertCase{"greek_1987_A1", 3, "\xA1", 16, "\xCA\xBD"},
        ConvertCase{"lcd_ascii_kept", 7, "A", 16, "A"},
        ConvertCase{"lcd_80_is_space", 7, "\x80", 16, " "},
        ConvertCase{"utf8_four_byte_stops", 5, "ab\xC3\xA4\xF0\x9F\x98\x80z", 16, "ab\xC3\xA4"},
        ConvertCase{"utf8_fourth_byte_starts_four_byte_seq", 5, "abc\xF0\x9F\x98\x80", 16, "abc"},
        ConvertCase{"utf8_does_not_fit", 5, "a\xE2\x82\xAC", 3, "a"},
        ConvertCase{"table_char_does_not_fit", 0, "ab\xE4", 4, "ab"},
        ConvertCase{"table_char_fits_exactly", 0, "ab\xE4", 5, "ab\xC3\xA4"},
        ConvertCase{"none_cut_to_size", 10, "abcdef\xE4", 4, "abc"},
        ConvertCase{"unicode_gives_empty", 8, "abc", 16, ""},
        ConvertCase{"cp1251_three_byte_euro_sign", 2, "\x88", 16, "\xE2\x82\xAC"},
        ConvertCase{"size_one_only_nul", 0, "abc", 1, ""}),
    [](const ::testing::TestParamInfo<ConvertCase>& info) { return std::string(info.param.label); });

TEST(CodepageInPlace, GrowsTextAndEndsBeforeTheFirstCharacterThatDoesNotFit) {
  char buffer[8] = "a\xE4\xF6z";  // 4 bytes grow to 6
  codepage_to_utf8_in_place(buffer, CODEPAGE_ISO8859_1, sizeof buffer);
  EXPECT_STREQ(buffer, "a\xC3\xA4\xC3\xB6z");

  char tight[6] = "a\xE4\xF6z";  // a + 2 + 2 bytes fit 5, z no longer fits
  codepage_to_utf8_in_place(tight, CODEPAGE_ISO8859_1, sizeof tight);
  EXPECT_STREQ(tight, "a\xC3\xA4\xC3\xB6");

  // The first umlaut and the NUL bring the text to 4 of 5 bytes. The second umlaut needs two more,
  // so the last byte stays unused rather than taking half a character.
  char cut[5] = "a\xE4\xF6z";
  codepage_to_utf8_in_place(cut, CODEPAGE_ISO8859_1, sizeof cut);
  EXPECT_STREQ(cut, "a\xC3\xA4");
}

TEST(CodepageInPlace, TerminatesAnUnterminatedBufferAtItsLastByte) {
  // The array holds no NUL, so the end of the text can only come from buffer_size. The last byte,
  // 'd', gives way to the terminator.
  char buffer[4] = {'a', 'b', 'c', 'd'};
  codepage_to_utf8_in_place(buffer, CODEPAGE_UTF8, sizeof buffer);
  EXPECT_STREQ(buffer, "abc");
}

TEST(Utf8ToCodepage, WritesTheFirstTableEntryAndDropsWhatThePageLacks) {
  // pc850 holds U+03BC at 0xE6 and no micro sign U+00B5.
  char text[] = "a\xC2\xB5" "b\xCE\xBC";
  utf8_to_codepage_in_place(text, CODEPAGE_PC850);
  EXPECT_STREQ(text, "ab\xE6");

  char latin[] = "\xC3\xA4x\xE2\x82\xAC\xFFy";  // euro sign not in latin-1, 0xFF invalid
  utf8_to_codepage_in_place(latin, CODEPAGE_ISO8859_1);
  EXPECT_STREQ(latin, "\xE4xy");

  // A space is written as a space even though the C1 positions of the table hold U+0020.
  char space[] = "a b";
  utf8_to_codepage_in_place(space, CODEPAGE_ISO8859_1);
  EXPECT_STREQ(space, "a b");

  // One buffer serves all three ids, because each call has to leave it as it was for the next.
  char unchanged[] = "\xC3\xA4";
  for (uint32_t id : {CODEPAGE_UTF8, CODEPAGE_UNICODE, CODEPAGE_NONE}) {
    utf8_to_codepage_in_place(unchanged, id);
    EXPECT_STREQ(unchanged, "\xC3\xA4");
  }
}

TEST(Utf8ToCodepage, RoundTripsEveryDefinedByteOfEveryTable) {
  // These are the pages with a table, apart from the LCD page.
  for (uint32_t id : {0u, 1u, 2u, 3u, 4u, 6u, 9u, 11u}) {
    for (int b = 0xA0; b <= 0xFF; ++b) {
      uint16_t cp = codepage_code_point(id, static_cast<uint8_t>(b));
      // This also skips undefined positions: they read as U+0020, which is written back as the
      // ASCII byte 0x20 and not as the high byte it came from.
      if (cp < 0x80) continue;  // ASCII stays ASCII (pc850 shows '=' at 0xF2)
      char src[2] = {static_cast<char>(b), 0};
      char utf8[8];
      codepage_convert(utf8, sizeof utf8, src, id);
      utf8_to_codepage_in_place(utf8, id);
      // The first table entry that holds the code point wins.
      int first = 0x80;
      while (codepage_code_point(id, static_cast<uint8_t>(first)) != cp) ++first;
      // Compared with first and not with b, since a table may hold a code point twice. The search
      // ends at b at the latest, because b itself holds cp.
      EXPECT_EQ(static_cast<uint8_t>(utf8[0]), first) << "id " << id << " byte " << b;
    }
  }
}

TEST(FontCode, PageAndIndexAndBackToUtf8) {
  EXPECT_EQ(unicode_font_page(0x41), 0x00410000u);
  // 0xE4 is 228 = 1 * 128 + 100, so page 1 and index 0x64. In the same way 0x20AC is 8364 = 65 *
  // 128 + 44, page 0x41 and index 0x2C.
  EXPECT_EQ(unicode_font_page(0xE4), 0x00640001u);
  EXPECT_EQ(unicode_font_page(0x20AC), (0x2Cu << 16) | 0x41u);
  // The code points sit on both sides of each change in length: 0x7F and 0x80, 0x7FF and 0x800,
  // and 0xFFFF as the largest value of three bytes.
  struct {
    uint32_t cp;
    const char* utf8;
  } cases[] = {{0x41, "A"}, {0x7F, "\x7F"}, {0x80, "\xC2\x80"}, {0x7FF, "\xDF\xBF"},
               {0x800, "\xE0\xA0\x80"}, {0x20AC, "\xE2\x82\xAC"}, {0xFFFF, "\xEF\xBF\xBF"}};
  for (const auto& c : cases) {
    char out[4];
    uint32_t n = font_code_to_utf8(unicode_font_page(c.cp), out);
    EXPECT_EQ(n, strlen(c.utf8));
    EXPECT_STREQ(out, c.utf8);
  }
}

}  // namespace
