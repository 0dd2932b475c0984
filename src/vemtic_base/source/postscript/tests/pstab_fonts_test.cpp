/*
 * Checks how CPSTab keeps its fonts: packed ids, adding by name and version, glyph positions and
 * metrics, and the choice of a font for a size. Glyph data is built in a fixed order: AddFont
 * makes the font current, SetGlyphPosition creates the glyph's block, and
 * SetGlyphMetricsFromPushes reads width and height back from the two pushes appended last. Without
 * the block the metrics would be dropped silently. Glyph 11 of block 0 also sets the nominal size,
 * which SelectFont compares with the requested one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/ps_opcodes.h"
#include "vemtic_engine/ps_types.h"

namespace op = PsOpcode;

namespace {

// PUSH_f carries the float's bit pattern in its operand word, so the bits are copied; a plain
// conversion would turn 12.5 into 12.
uint32_t RealBits(float f) {
  uint32_t w;
  std::memcpy(&w, &f, sizeof w);
  return w;
}

// A table with one compiled font whose glyph 11 of block 0 says the font is `nominal` high.
void AddSizedFont(CPSTab& t, const char* name, double nominal) {
  // A failed ASSERT leaves this helper but not the test that called it, which then goes on with an
  // incomplete font.
  ASSERT_EQ(t.AddFont(name, "1", 2, 1), 0u);
  t.SetGlyphPosition(11, 0, t.GetWordCount());
  t.AppendWordPair(op::PUSH_num, 7);
  t.AppendWordPair(op::PUSH_f, RealBits(static_cast<float>(nominal)));
  ASSERT_EQ(t.SetGlyphMetricsFromPushes(11, 0), 0u);
}

TEST(PSTabFonts, LegacySizeScaling) {
  // The number in a kvfar name is applied in tenths and the sign is kept: 25 x 16 / 10 = 40, and 7
  // x 12 / 10 = 8.4 becomes 8. Other names leave the size alone and return 0.
  struct Row {
    const char* name;
    int size;
    int result;
    int scaled;
  } rows[] = {
      {"kvfar016", 25, 1, 40}, {"kvfar016", -25, 1, -40}, {"kvfar012", 7, 1, 8},
      {"kvfar020", 3, 1, 6},   {"kvfar018", 10, 1, 18},   {"arial", 25, 0, 25},
  };
  for (const Row& r : rows) {
    int size = r.size;
    EXPECT_EQ(CPSTab::ScaleLegacyFontSize(r.name, &size), r.result) << r.name;
    EXPECT_EQ(size, r.scaled) << r.name << " " << r.size;
  }
}

TEST(PSTabFonts, FontIdsFromFullNames) {
  // An id packs the font index in the low six bits, the style from bit 6 and the weight from bit
  // 9: 0 + 2 x 64 + 7 x 512 = 3712. Without a weight in the name the font's kind is used, 4 for
  // arial and 7 for kvfar020.
  struct Row {
    const char* name;
    int32_t id;  // on a table that already holds arial (0) and kvfar020 (1)
  } rows[] = {
      {"Arial_Bold_Italic", 0 | 2 << 6 | 7 << 9},
      {"arial", 4 << 9},
      {"ARIAL_Hairline", 0},
      {"arial_thin", 1 << 9},
      {"kvfar020", 1 | 7 << 9},
      {"kvfar020_Italic", 1 | 2 << 6 | 7 << 9},
      {"unknown_bold", -1},
  };
  CPSTab t;
  EXPECT_EQ(t.GetOrAddFontId("Arial_Bold_Italic", true), 3712);
  ASSERT_EQ(t.GetFontCount(), 1);
  EXPECT_STREQ(t.GetFont(0)->name, "arial");
  EXPECT_STREQ(t.GetFont(0)->version, "0001");
  EXPECT_EQ(t.GetFont(0)->type, 1);
  EXPECT_EQ(t.GetFont(0)->compiled, 0);
  EXPECT_EQ(t.GetWordCount(), 0) << "a font added by name has no code";
  ASSERT_EQ(t.AddFont("kvfar020", "0001", 1, 0), 0u);
  EXPECT_EQ(t.GetFont(1)->kind, 7);
  EXPECT_EQ(t.GetFont(0)->kind, 4);
  for (const Row& r : rows) EXPECT_EQ(t.GetOrAddFontId(r.name, false), r.id) << r.name;
  EXPECT_EQ(t.GetFontCount(), 2);
}

TEST(PSTabFonts, IdsOfIndexesAndDecoding) {
  CPSTab t;
  t.AddFont("arial", "1", 1, 0);
  t.AddFont("kvfar018", "1", 1, 0);
  // An index with no font behind it still gets an id with weight 4, 2048 + 5, and -1 is masked to
  // its low six bits, 63.
  EXPECT_EQ(t.GetFontId(5), 2053);
  EXPECT_EQ(t.GetFontId(-1), 2048 + 63);
  EXPECT_EQ(t.GetFontId(1), 1 | 7 << 9);

  PSFontEntry* font = nullptr;
  int style = -1, weight = -1;
  EXPECT_EQ(t.DecodeFontId(1 | 2 << 6 | 1 << 9, &font, &style, &weight), 0u);
  EXPECT_EQ(font, t.GetFont(1));
  EXPECT_EQ(style, 2);
  EXPECT_EQ(weight, 1);
  // A failed decode still writes its outputs: a null font, style 0 and weight 4. The call further
  // down shows that style and weight may be passed as null.
  EXPECT_EQ(t.DecodeFontId(-5, &font, &style, &weight), 0x47000023u);
  EXPECT_EQ(font, nullptr);
  EXPECT_EQ(style, 0);
  EXPECT_EQ(weight, 4);
  EXPECT_EQ(t.DecodeFontId(2053, &font, nullptr, nullptr), 0x47000023u);
  EXPECT_EQ(font, nullptr);
}

TEST(PSTabFonts, AddFontSelectsExistingAndChecksVersion) {
  CPSTab t;
  ASSERT_EQ(t.AddFont("arial", "0002", 3, 0), 0u);
  ASSERT_EQ(t.AddFont("courier", "0001", 3, 0), 0u);
  EXPECT_EQ(t.GetCurrentFontIndex(), 1);
  EXPECT_EQ(t.AddFont("arial", "0003", 3, 0), 0x4700003cu);
  // The version conflict is reported, yet the existing font has become the current one.
  EXPECT_EQ(t.GetCurrentFontIndex(), 0);
  EXPECT_EQ(t.AddFont("courier", "0001", 3, 0), 0u);
  EXPECT_EQ(t.GetCurrentFontIndex(), 1);
  EXPECT_EQ(t.GetFontCount(), 2);
  // Long names and versions are cut to their fields.
  ASSERT_EQ(t.AddFont("averyveryverylongfontname", "123456789", 3, 0), 0u);
  // The name keeps 15 characters and the version 7.
  EXPECT_STREQ(t.GetFont(2)->name, "averyveryverylo");
  EXPECT_STREQ(t.GetFont(2)->version, "1234567");
}

TEST(PSTabFonts, CompiledFontGetsAnEmptyDefaultGlyph) {
  CPSTab t;
  t.AppendWord(op::NOPERATION);
  ASSERT_EQ(t.AddFont("mine", "1", 2, 1), 0u);
  ASSERT_EQ(t.GetWordCount(), 3);
  EXPECT_EQ(t.GetWord(1), op::PROC_BEGIN);
  EXPECT_EQ(t.GetWord(2), op::RETURN);
  // The position is that of the word behind PROC_BEGIN, where a call enters the procedure.
  EXPECT_EQ(t.GetFont(0)->default_glyph_position, 2);
  EXPECT_EQ(t.IsFontCompiled(0), 1);
  t.AddFont("other", "1", 1, 0);
  EXPECT_EQ(t.IsFontCompiled(1), 0);
  EXPECT_EQ(t.IsFontCompiled(9), 1) << "any compiled font";
  CPSTab plain;
  EXPECT_EQ(plain.IsFontCompiled(0), 0);
}

TEST(PSTabFonts, AddFontWithReturnAlwaysAppends) {
  CPSTab t;
  t.AddFont("mine", "1", 2, 0);
  t.SetGlyphPosition(3, 2, 77);
  t.AppendWords(op::NOPERATION, op::NOPERATION);
  ASSERT_EQ(t.AddFontWithReturn("mine", "1", 2, 1), 0u);
  ASSERT_EQ(t.GetFontCount(), 2);
  EXPECT_EQ(t.GetCurrentFontIndex(), 1);
  // Just a RETURN is appended, without PROC_BEGIN, so the default glyph lies at word 2, behind the
  // two NOPERATION words.
  EXPECT_EQ(t.GetFont(1)->default_glyph_position, 2);
  EXPECT_EQ(t.GetWord(2), op::RETURN);
  EXPECT_EQ(t.GetWordCount(), 3);
  ASSERT_TRUE(t.GetFont(0)->blocks[2]);
  EXPECT_EQ((*t.GetFont(0)->blocks[2])[3].position, 77) << "earlier glyphs survive the move";
}

TEST(PSTabFonts, GlyphTablesAndLookUp) {
  CPSTab t;
  t.AddFont("mine", "1", 2, 1);  // default glyph at 1
  // A block has room for characters 0 to 127, and 512 lies past the last block.
  t.SetGlyphPosition(128, 0, 50);
  t.SetGlyphPosition(0, 512, 50);
  t.SetGlyphPosition(-1, 0, 50);
  EXPECT_EQ(t.GetFont(0)->BlockCount(), 0) << "out-of-range characters change nothing";

  t.SetGlyphPosition('A' & 127, 'A' >> 7, 40);
  t.AppendWordPair(op::PUSH_num, 9);
  t.AppendWordPair(op::PUSH_f, RealBits(12.5f));
  ASSERT_EQ(t.SetGlyphMetricsFromPushes('A', 0), 0u);

  const char* text = "AB\xC3\xA9";  // A, B, e acute (page 1)
  double w = -1, h = -1, sx = -1, sy = -1, nominal = -1, scale = -1;
  uint16_t code = 0;
  // GetGlyph moves text on by one UTF-8 character, so the calls below walk through the string. The
  // bytes C3 A9 give 0xE9 = 233, which belongs to block 233 / 128 = 1.
  EXPECT_EQ(t.GetGlyph(&text, &w, &h, &sx, &sy, &nominal, &scale, &code), 40);
  EXPECT_EQ(code, 'A');
  EXPECT_DOUBLE_EQ(w, 9.0);
  EXPECT_DOUBLE_EQ(h, 12.5);
  EXPECT_DOUBLE_EQ(scale, 1.0);
  EXPECT_DOUBLE_EQ(nominal, 0.0) << "only glyph 11 sets the nominal size";
  // B is in the same block: the defaults it was created with.
  EXPECT_EQ(t.GetGlyph(&text, &w, &h, nullptr, nullptr, nullptr, nullptr, &code), 1);
  EXPECT_EQ(code, 'B');
  EXPECT_DOUBLE_EQ(w, 0.0);
  // Block 1 does not exist: the font's default position.
  EXPECT_EQ(t.GetGlyph(&text, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &code), 1);
  EXPECT_EQ(code, 0xE9);
  EXPECT_EQ(*text, '\0');

  // Metrics of a glyph in a missing block are not stored, and are no error.
  t.AppendWordPair(op::PUSH_num, 3);
  t.AppendWordPair(op::PUSH_num, 4);
  EXPECT_EQ(t.SetGlyphMetricsFromPushes(5, 7), 0u);
  EXPECT_FALSE(t.GetFont(0)->blocks[7]);
}

TEST(PSTabFonts, GlyphMetricsNeedNumericPushes) {
  // Both pushes must be numeric, except that kvfstd accepts a string push for the width of some
  // characters, such as 92 in block 0 and 55 in block 1, and then uses 5.0. The height has no such
  // exception.
  struct Row {
    const char* font;
    uint32_t first;
    uint32_t second;
    int c;
    int block;
    errorcode_t rc;
    double width;
  } rows[] = {
      {"mine", op::PUSH_num, op::PUSH_f, 1, 0, 0, 6.0},
      {"mine", op::PUSH_b, op::PUSH_num, 1, 0, 0x47000092, 0},
      {"mine", op::PUSH_num, op::PUSH_s, 1, 0, 0x47000092, 0},
      {"kvfstd", op::PUSH_s, op::PUSH_num, 92, 0, 0, 5.0},
      {"kvfstd", op::PUSH_s, op::PUSH_num, 55, 1, 0, 5.0},
      {"kvfstd", op::PUSH_s, op::PUSH_num, 56, 1, 0x47000092, 0},
      {"kvfstd", op::PUSH_s, op::PUSH_s, 92, 0, 0x47000092, 0},
  };
  for (const Row& r : rows) {
    CPSTab t;
    t.AddFont(r.font, "1", 2, 1);
    t.SetGlyphPosition(r.c, r.block, 30);
    t.AppendWordPair(r.first, r.first == op::PUSH_f ? RealBits(6.0f) : 6);
    t.AppendWordPair(r.second, r.second == op::PUSH_f ? RealBits(8.0f) : 8);
    EXPECT_EQ(t.SetGlyphMetricsFromPushes(r.c, r.block), r.rc) << r.font << " " << r.c;
    const PSGlyph& g = (*t.GetFont(0)->blocks[r.block])[r.c];
    if (r.rc == 0) {
      EXPECT_DOUBLE_EQ(g.width, r.width);
      EXPECT_DOUBLE_EQ(g.height, 8.0);
    }
  }
  CPSTab tooShort;
  tooShort.AddFont("mine", "1", 2, 0);
  tooShort.AppendWord(op::PUSH_num);
  EXPECT_EQ(tooShort.SetGlyphMetricsFromPushes(0, 0), 0x47000092u);
}

TEST(PSTabFonts, DefaultGlyphMetricsOverwriteEveryBlock) {
  CPSTab t;
  t.AddFont("mine", "1", 2, 1);
  t.SetGlyphPosition(4, 0, 20);
  t.SetGlyphPosition(4, 9, 21);
  EXPECT_FALSE(t.CurrentFontHasWidthTable());
  t.AppendWordPair(op::PUSH_num, 2);
  EXPECT_EQ(t.SetFontDefaultGlyphMetrics(33, true), 0x47000092u) << "only one push";
  t.AppendWordPair(op::PUSH_f, RealBits(3.5f));
  // Positions 20 and 21 set above are overwritten too, so the defaults have to be set before
  // single glyphs are.
  ASSERT_EQ(t.SetFontDefaultGlyphMetrics(33, true), 0u);
  for (int b : {0, 9}) {
    for (const PSGlyph& g : *t.GetFont(0)->blocks[b]) {
      EXPECT_EQ(g.position, 33);
      EXPECT_DOUBLE_EQ(g.width, 2.0);
      EXPECT_DOUBLE_EQ(g.height, 3.5);
    }
  }
  EXPECT_TRUE(t.CurrentFontHasWidthTable());
  ASSERT_EQ(t.SetFontDefaultGlyphMetrics(0, false), 0u);
  EXPECT_FALSE(t.CurrentFontHasWidthTable()) << "first font's default width is zero again";
}

TEST(PSTabFonts, FontMatrixNeedsSixElements) {
  CPSTab t;
  t.AddFont("mine", "1", 2, 0);
  PostScript::GenericValue five(5), six(6);
  for (int i = 0; i < 6; ++i) six.GetArray().At(i) = PostScript::GenericValue::Integer(i + 1);
  six.GetArray().At(3) = PostScript::GenericValue::Real(0.5f);
  EXPECT_EQ(t.SetCurrentFontMatrix(five), 0x47000096u);
  EXPECT_EQ(t.SetCurrentFontMatrix(PostScript::GenericValue::Integer(3)), 0x47000096u);
  ASSERT_EQ(t.SetCurrentFontMatrix(six), 0u);
  double sx = 0, sy = 0;
  const char* text = "x";
  t.GetGlyph(&text, nullptr, nullptr, &sx, &sy, nullptr, nullptr, nullptr);
  // The scales are elements 0 and 3 of the matrix, here 1 and 0.5.
  EXPECT_DOUBLE_EQ(sx, 1.0);
  EXPECT_DOUBLE_EQ(sy, 0.5);
}

TEST(PSTabFonts, SelectFontForASize) {
  // The largest nominal size that fits wins, with slight slack: 11.95 takes the 12 font, while
  // 11.8 falls back to the 10 font at 1.18. Kind is matched first, so 40 with kind 4 picks sixteen
  // and not kvfar020, although both are 16 high.
  struct Row {
    int kind;
    double size;
    errorcode_t rc;
    int font;
    double scale;
  } rows[] = {
      {4, 12.0, 0, 1, 1.0},           {4, 11.95, 0, 1, 11.95 / 12.0}, {4, 11.8, 0, 0, 1.18},
      {4, 40.0, 0, 2, 2.5},           {4, 9.0, 0x47000049, -1, 0},    {7, 16.0, 0, 3, 1.0},
      {7, 12.0, 0, 1, 1.0},  // no kind-7 font fits: kind 4
  };
  for (const Row& r : rows) {
    CPSTab t;
    AddSizedFont(t, "ten", 10.0);
    AddSizedFont(t, "twelve", 12.0);
    AddSizedFont(t, "sixteen", 16.0);
    AddSizedFont(t, "kvfar020", 16.0);
    t.AddFont("named", "1", 1, 0);  // no nominal size: never chosen
    EXPECT_EQ(t.SelectFont(r.kind, r.size), r.rc) << r.size;
    if (r.rc != 0) {
      // The font added last, named, was current before the call and stays so after the refusal.
      EXPECT_EQ(t.GetCurrentFontIndex(), 4) << "selection unchanged";
      continue;
    }
    EXPECT_EQ(t.GetCurrentFontIndex(), r.font) << r.size;
    EXPECT_NEAR(t.GetFontScale(), r.scale, 1e-9);
    EXPECT_DOUBLE_EQ(t.GetRequestedFontSize(), r.size);
  }
}

TEST(PSTabFonts, SelectFontEqualRatioKeepsLaterFont) {
  CPSTab t;
  AddSizedFont(t, "first", 10.0);
  AddSizedFont(t, "second", 10.0);
  ASSERT_EQ(t.SelectFont(4, 10.0), 0u);
  EXPECT_EQ(t.GetCurrentFontIndex(), 1);
  // Comparisons with NaN are false, so no font can fit it and the request is refused.
  EXPECT_EQ(t.SelectFont(4, std::nan("")), 0x47000049u);
}

}  // namespace
