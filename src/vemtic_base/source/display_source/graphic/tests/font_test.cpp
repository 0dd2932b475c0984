// Bitmap fonts: .fnt files checked against FreeType's own reader, the font list, sizes,
// derived fonts, refused files and names, and text output with alignment and cut-off.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fnt_fixture.h"
#include "graphic/graph_font.h"
#include "graphic_fixture.h"
#include "vemtic_test/temp_root.h"

namespace {

// A character as a glyph or table index (a plain char may be signed).
constexpr size_t Byte(char c) { return static_cast<unsigned char>(c); }

// Each test gets its own font directory, and the process-wide font list is emptied both before and
// after it. ListLength therefore counts from zero, and no record from one test can be found by
// name in the next.
class FontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    graph_fonts_reset();
    graph_font_set_directory(dir_.path());
  }
  void TearDown() override {
    graph_fonts_reset();
    // The directory setting outlives the fixture just as the list does, so it must not keep
    // pointing at dir_, which is removed with the fixture.
    graph_font_set_directory("font");
  }
  // The id is the bare name that graph_font_open takes; the extension is added here. The stream is
  // a temporary, so the file is closed and complete before the next statement can open it.
  void WriteFont(const std::string& id, const std::vector<uint8_t>& bytes) {
    std::ofstream(dir_ / (id + ".fnt"), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                 static_cast<std::streamsize>(bytes.size()));
  }
  // Counts records, not opens: a second open that shares a record leaves the length unchanged.
  static size_t ListLength() {
    size_t n = 0;
    for (graph_font_t* f = graph_fonts_head(); f != nullptr; f = f->next) ++n;
    return n;
  }
  vemtic::test::TempDir dir_;
};

// Pixel (x, y) of character c of a font loaded at factor 1.
bool MaskAt(const graph_font_t* f, uint8_t c, uint32_t x, uint32_t y) {
  // Rows are packed at the character's own width, not the cell width: pixel (2, 1) of the 3-wide
  // 'A' is byte 1 * 3 + 2 = 5. This fits only fonts whose widths and stored glyphs have the same
  // factor.
  return f->glyphs[c][size_t{y} * f->widths[c] + x] == 255;
}

// Feeds the same bytes to both readers and compares every pixel. FreeType reads the face from the
// buffer without copying it, so bytes has to outlive the face.
TEST_F(FontTest, GlyphsMatchFreeTypesReading) {
  const std::vector<uint8_t> bytes = SampleFont().Bytes();
  FT_Library lib = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face), 0);
  graph_font_t* f = nullptr;
  ASSERT_EQ(graph_font_parse_fnt(bytes.data(), bytes.size(), "sample", 1, &f), 0);
  EXPECT_EQ(f->height, 5u);
  EXPECT_EQ(f->width, 10u);
  for (uint8_t c = 'A'; c <= 'C'; ++c) {
    SCOPED_TRACE(c);
    // FreeType keeps glyph 0 for the missing character, so the font's first character has index 1:
    // 'A' is 1 and 'C' is 3.
    ASSERT_EQ(FT_Load_Glyph(face, c - 'A' + 1, FT_LOAD_DEFAULT), 0);
    const FT_Bitmap& bm = face->glyph->bitmap;
    ASSERT_EQ(bm.width, f->widths[c]);
    ASSERT_EQ(bm.rows, f->height);
    for (uint32_t y = 0; y < bm.rows; ++y) {
      for (uint32_t x = 0; x < bm.width; ++x) {
        // FreeType's bitmap holds one bit per pixel with the leftmost in the high bit. Column 9 of
        // 'B' is byte 1, mask 0x40, which checks that the second strip is joined in the right
        // place.
        const bool ft = (bm.buffer[y * bm.pitch + x / 8] & (0x80 >> (x % 8))) != 0;
        EXPECT_EQ(MaskAt(f, c, x, y), ft) << x << "," << y;
      }
    }
  }
  // Outside first..last: full cell width and a blank cell.
  EXPECT_EQ(f->widths[Byte('Z')], 10u);
  for (uint32_t i = 0; i < f->cell_bytes; ++i) ASSERT_EQ(f->glyphs[Byte('Z')][i], 0);
  graph_font_destroy(f);
  // The face goes before its library: FT_Done_FreeType discards faces that are still open, and
  // releasing one afterwards would touch freed memory.
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

// The list is keyed by name and size together, so the repeated open shares its record and size 2
// adds a second one. At size 2 the 3 x 5 'A' becomes 6 x 10 in memory, and nothing is left to
// scale when drawing.
TEST_F(FontTest, OpenSharesByNameAndSizeAndDoublesAtSizeTwo) {
  WriteFont("kvfar020", SampleFont().Bytes());
  graph_font_t *a = nullptr, *b = nullptr, *c = nullptr;
  ASSERT_EQ(graph_font_open("kvfar020", 1, &a), 0);
  ASSERT_EQ(graph_font_open("kvfar020", 1, &b), 0);
  EXPECT_EQ(a, b);
  ASSERT_EQ(graph_font_open("kvfar020", 2, &c), 0);
  EXPECT_NE(a, c);
  EXPECT_EQ(ListLength(), 2u);
  EXPECT_EQ(c->scaled_when_drawn, 0);
  EXPECT_EQ(c->widths[Byte('A')], 6u);
  EXPECT_EQ(c->height, 10u);
  // The glyphs themselves are doubled: pixel (1, 0) of 'A' is the block (2..3, 0..1).
  const uint8_t* g = c->glyphs[Byte('A')];
  // The row stride is now 6. Bytes 2 and 9 are opposite corners of the doubled block, and byte 0
  // comes from the clear pixel to its left.
  EXPECT_EQ(g[0 * 6 + 2], 255);
  EXPECT_EQ(g[1 * 6 + 3], 255);
  EXPECT_EQ(g[0 * 6 + 0], 0);
}

// From size 3 on this font's metrics and glyphs part ways: the cell reports 10 * 3 by 5 * 3, while
// the mask still takes 10 * 5 = 50 bytes. Code that walks the glyph bytes must use the unscaled
// width.
TEST_F(FontTest, SizeThreeStoresFactorOneAndScalesTheMetrics) {
  WriteFont("kvfar012", SampleFont().Bytes());
  graph_font_t* f = nullptr;
  ASSERT_EQ(graph_font_open("kvfar012", 3, &f), 0);
  EXPECT_EQ(f->scaled_when_drawn, 1);
  EXPECT_EQ(f->size, 3);
  EXPECT_EQ(f->width, 30u);
  EXPECT_EQ(f->height, 15u);
  EXPECT_EQ(f->widths[Byte('A')], 9u);
  EXPECT_EQ(f->cell_bytes, 50u);  // stored at factor 1
}

TEST_F(FontTest, BuiltinFontNeedsNoFile) {
  graph_font_t* f = nullptr;
  ASSERT_EQ(graph_font_open("default8859-1", 1, &f), 0);
  EXPECT_EQ(f->width, 8u);
  EXPECT_EQ(f->height, 20u);
  EXPECT_EQ(f->first, 0);
  EXPECT_EQ(f->last, 255);
  size_t set = 0;
  for (uint32_t i = 0; i < f->cell_bytes; ++i) set += f->glyphs[Byte('A')][i] == 255;
  // The threshold only shows that 'A' is not blank; it does not pin the shape.
  EXPECT_GT(set, 10u);
}

// One way to damage a sound font and the error it must give. The edit is a plain function pointer,
// so the lambdas in the table cannot capture anything.
struct BadFont {
  const char* name;
  void (*edit)(std::vector<uint8_t>&);
  errorcode_t code;
};

class BadFontTable : public FontTest, public ::testing::WithParamInterface<BadFont> {};

TEST_P(BadFontTable, RefusedAndNothingEntersTheList) {
  std::vector<uint8_t> bytes = SampleFont().Bytes();
  GetParam().edit(bytes);
  WriteFont("broken", bytes);
  // Starts as an address that cannot be used, so an open that read through the old value would
  // most likely crash here.
  graph_font_t* f = reinterpret_cast<graph_font_t*>(0x1);
  EXPECT_EQ(graph_font_open("broken", 1, &f), GetParam().code);
  EXPECT_EQ(ListLength(), 0u);
}

// The edits follow FntBuilder's layout: height at 88, maximum width at 93 and the character table
// from 118, four bytes an entry. 0x012C asks for a width of 300. Cutting at 118 + 6 leaves one and
// a half entries. Byte 118 is the width of 'A', where 11 exceeds the maximum of 10, and bytes 118
// + 6 and + 7 move the bits of 'B' to 0xFFF0, far past the end.
INSTANTIATE_TEST_SUITE_P(
    Fnt, BadFontTable,
    ::testing::Values(
        BadFont{"ShortHeader", [](std::vector<uint8_t>& b) { b.resize(100); }, kFontHeader},
        BadFont{"ZeroHeight", [](std::vector<uint8_t>& b) { b[88] = b[89] = 0; }, kFontHeader},
        BadFont{"HugeHeight", [](std::vector<uint8_t>& b) { b[88] = 0xFF; b[89] = 0xFF; }, kFontHeader},
        BadFont{"HugeMaxWidth", [](std::vector<uint8_t>& b) { b[93] = 0x2C; b[94] = 0x01; }, kFontHeader},
        BadFont{"LastBeforeFirst", [](std::vector<uint8_t>& b) { b[96] = 'A' - 1; }, kFontHeader},
        BadFont{"TableCutShort", [](std::vector<uint8_t>& b) { b.resize(118 + 6); }, kFontTable},
        BadFont{"GlyphWiderThanMaximum", [](std::vector<uint8_t>& b) { b[118] = 11; }, kFontTable},
        BadFont{"GlyphBitsPastTheEnd", [](std::vector<uint8_t>& b) { b[118 + 6] = 0xF0; b[118 + 7] = 0xFF; },
                kFontTable},
        BadFont{"BitsTruncated", [](std::vector<uint8_t>& b) { b.resize(b.size() - 3); }, kFontTable}),
    [](const ::testing::TestParamInfo<BadFont>& info) { return std::string(info.param.name); });

TEST_F(FontTest, FontIdsStayInsideTheFontDirectory) {
  vemtic::test::TempDir outside;
  const std::vector<uint8_t> bytes = SampleFont().Bytes();
  std::ofstream(outside / "evil.fnt", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Keeps only the last path component, giving "../name/evil". That names a real, valid font when
  // both temporary directories share a parent, so the refusal is due to the id and not to a
  // missing file.
  const std::string relative = "../" + outside.path().substr(outside.path().rfind('/') + 1) + "/evil";
  for (const std::string& id : {relative, outside.path() + "/evil", std::string("a\\b"), std::string(".."),
                                std::string(""), std::string("missing")}) {
    graph_font_t* f = nullptr;
    // Refused ids and a name without a file give the same code, so a caller cannot tell them
    // apart.
    EXPECT_EQ(graph_font_open(id.c_str(), 1, &f), kFontOpen) << id;
    EXPECT_EQ(f, nullptr);
  }
  EXPECT_EQ(ListLength(), 0u);
}

// The index is the character of the derived font and the value is the character of the base font
// that supplies its glyph; -1 leaves it blank.
std::vector<int32_t> IdentityMap() {
  std::vector<int32_t> map(256);
  for (int i = 0; i < 256; ++i) map[i] = i;
  return map;
}

TEST_F(FontTest, InverseGivesTheNegativeAndLinesAreSolid) {
  WriteFont("kvfstd", SampleFont().Bytes());
  const std::vector<int32_t> map = IdentityMap();
  graph_font_t *base = nullptr, *inv = nullptr, *lined = nullptr;
  ASSERT_EQ(graph_font_open("kvfstd", 1, &base), 0);
  ASSERT_EQ(graph_font_select("kvfstd", 1, "kvfstd-inv", 1, kFontInverse, map.data(), &inv), 0);
  ASSERT_EQ(graph_font_select("kvfstd", 1, "kvfstd-ul", 1, kFontUnderline | kFontOverline, map.data(), &lined), 0);
  // Only the 3 * 5 bytes of 'A' are compared, because its rows are packed at width 3.
  for (uint32_t i = 0; i < 3 * 5; ++i) EXPECT_EQ(inv->glyphs[Byte('A')][i], 255 - base->glyphs[Byte('A')][i]);
  for (uint32_t x = 0; x < 3; ++x) {
    EXPECT_EQ(lined->glyphs[Byte('A')][x], 255);          // row 0
    // The last row of 'A' is "#.#" and the first ".#.", so the gaps in them can only have been
    // filled by the two lines.
    EXPECT_EQ(lined->glyphs[Byte('A')][4 * 3 + x], 255);  // last row
  }
  EXPECT_EQ(lined->glyphs[Byte('A')][1 * 3 + 1], 0);  // the inside of 'A' stays open
}

TEST_F(FontTest, BoldAndStrikeAndMapRemapping) {
  WriteFont("kvfstd", SampleFont().Bytes());
  std::vector<int32_t> map(256, -1);
  map['x'] = 'C';
  graph_font_t* f = nullptr;
  ASSERT_EQ(graph_font_select("kvfstd", 1, "term", 1, kFontBold | kFontStrike, map.data(), &f), 0);
  EXPECT_EQ(f->widths[Byte('x')], 1u);
  EXPECT_EQ(f->widths[Byte('A')], 10u);  // unmapped: full cell, blank
  for (uint32_t i = 0; i < f->cell_bytes; ++i) ASSERT_EQ(f->glyphs[Byte('A')][i], 0);
  // 'C' is one column wide: bold leaves the last (only) pixel alone; strike fills row 5 / 2 - 1.
  EXPECT_EQ(f->glyphs[Byte('x')][0], 255);
  // At width 1 the index equals the row. Rows 1 and 3 of 'C' are both clear in the file, so row 1
  // is set by the strike alone.
  EXPECT_EQ(f->glyphs[Byte('x')][1], 255);  // row 1: strike-through
  EXPECT_EQ(f->glyphs[Byte('x')][3], 0);
  // Bold on a wider glyph: each pixel ORs its right neighbour.
  map['y'] = 'A';
  // The name and size are the same as before, so the record is rebuilt with the new map and
  // attributes. Pixel 2 of ".#." has no right neighbour to take from and stays clear.
  ASSERT_EQ(graph_font_select("kvfstd", 1, "term", 1, kFontBold, map.data(), &f), 0);
  EXPECT_EQ(f->glyphs[Byte('y')][0], 255);  // ".#." -> "##."
  EXPECT_EQ(f->glyphs[Byte('y')][2], 0);
  EXPECT_EQ(ListLength(), 2u);  // the second select rebuilt the same record
}

// The base has to open before anything can be derived, and a failure there leaves neither the base
// nor the derived font in the list.
TEST_F(FontTest, DerivedFontWithoutBaseIsRefused) {
  const std::vector<int32_t> map = IdentityMap();
  graph_font_t* f = nullptr;
  EXPECT_EQ(graph_font_select("absent", 1, "x", 1, 0, map.data(), &f), kFontOpen);
  EXPECT_EQ(ListLength(), 0u);
}

TEST_F(FontTest, FreeByNameMovesTheCurrentFont) {
  WriteFont("kvfar016", SampleFont().Bytes());
  graph_font_t *builtin = nullptr, *cur = nullptr;
  ASSERT_EQ(graph_font_open("default8859-1", 1, &builtin), 0);
  ASSERT_EQ(graph_font_open("kvfar016", 1, &cur), 0);
  ASSERT_EQ(graph_font_open("kvfar016", 2, &cur), 0);
  // Freeing by name removes both sizes, so the list drops from three records to one. The current
  // font was one of them, and without the move cur would point at a freed record.
  EXPECT_EQ(graph_font_free("kvfar016", &cur), 0);
  EXPECT_EQ(cur, builtin);
  EXPECT_EQ(ListLength(), 1u);
  graph_font_t** head = graph_fonts_free();
  EXPECT_EQ(*head, nullptr);
}

// ---- text output ----

class ShowTest : public FontTest {
 protected:
  // The base set-up must run first: it empties the list, which would destroy a font opened
  // earlier, and it sets the directory that the open below reads.
  void SetUp() override {
    FontTest::SetUp();
    WriteFont("kvfar020", SampleFont().Bytes());
    canvas = std::make_unique<Canvas>(40, 20, 1);
    ASSERT_EQ(graph_font_open("kvfar020", 1, &font), 0);
    canvas->g->setfont(font);
    canvas->g->setcolor(7);
  }
  // Leftmost drawn column. A blank page gives 1000, which lies outside the 40 columns, so a test
  // cannot mistake it for a hit.
  int MinX() {
    int m = 1000;
    for (auto p : canvas->Set()) m = std::min(m, p.first);
    return m;
  }
  std::unique_ptr<Canvas> canvas;
  graph_font_t* font = nullptr;
};

TEST_F(ShowTest, StandsOnRowYAndAdvancesByTheWidths) {
  canvas->g->settextalign(0, 3);
  // The result is the advance 3 + 1 = 4, not the end column 6.
  EXPECT_EQ(canvas->g->show("AC", 2, 10), 4);
  // 'A' rows 6..10; its top middle pixel at (3, 6), 'C' at x 5.
  EXPECT_EQ(canvas->at(3, 6), 7);
  EXPECT_EQ(canvas->at(2, 6), 0);
  EXPECT_EQ(canvas->at(5, 10), 7);
  EXPECT_EQ(canvas->at(5, 9), 0);  // mode 6: clear mask pixels leave the page alone
  EXPECT_TRUE(canvas->GuardsIntact());
}

TEST_F(ShowTest, CentredTextWiderThanTwiceXStartsAtZero) {
  canvas->g->settextalign(1, 0);
  // Half of the 20 pixels is 10, so centring on 3 would start at -7; the start is raised to 0 and
  // the full width is still returned. Alignment 2 ends the text at x, hence 30 - 3 = 27 below.
  EXPECT_EQ(canvas->g->show("BB", 3, 0), 20);
  EXPECT_EQ(MinX(), 0);
  canvas->Fill(0);
  canvas->g->settextalign(2, 0);
  EXPECT_EQ(canvas->g->show("A", 30, 0), 3);
  EXPECT_EQ(MinX(), 27);
}

TEST_F(ShowTest, CutAtTheFirstCharacterCrossingAnEdge) {
  canvas->g->settextalign(0, 0);
  // The characters end at 15, 25 and 35, so three are drawn and the result counts only those.
  EXPECT_EQ(canvas->g->show("BBBB", 5, 0), 30);  // the fourth would end at 45 > 40
  EXPECT_EQ(canvas->g->show("A", 0, 16), 0);     // 16 + 5 > 20 rows
  canvas->g->settextdirection(1);
  // Direction 1 steps down by the height of 5, yet the result still adds up widths: 4 * 3 = 12.
  EXPECT_EQ(canvas->g->show("AAAAA", 0, 0), 12);  // rows 0, 5, 10, 15; the fifth would end at 25
  EXPECT_TRUE(canvas->GuardsIntact());
}

TEST_F(ShowTest, OutOfRangeCharacterIsATransparentFullCell) {
  canvas->g->settextalign(0, 0);
  EXPECT_EQ(canvas->g->show("Z", 0, 0), 10);
  EXPECT_EQ(canvas->Count(), 0u);
}

TEST_F(ShowTest, ScaledFontIsEnlargedWhenDrawn) {
  graph_font_t* big = nullptr;
  ASSERT_EQ(graph_font_open("kvfar020", 3, &big), 0);
  canvas->g->setfont(big);
  canvas->g->settextalign(0, 0);
  // The advance is already scaled, 1 * 3. Stored row 1 is clear and covers page rows 3 to 5, which
  // is why (0, 3) stays empty below.
  EXPECT_EQ(canvas->g->show("C", 0, 0), 3);
  // 'C' rows 0, 2, 4 set: each a 3 x 3 block.
  EXPECT_EQ(canvas->Count(), 27u);
  EXPECT_EQ(canvas->at(2, 2), 7);
  EXPECT_EQ(canvas->at(0, 3), 0);
}

// A missing font is a valid state: the call gives an advance of 0 and leaves the page alone.
TEST_F(ShowTest, NoFontDrawsNothing) {
  canvas->g->setfont(nullptr);
  EXPECT_EQ(canvas->g->show("A", 0, 10), 0);
  EXPECT_EQ(canvas->Count(), 0u);
}

TEST(GraphicInit, AttachesTheBuiltinFont) {
  Canvas canvas(16, 16, 1);
  ASSERT_NE(canvas.g->font(), nullptr);
  EXPECT_STREQ(canvas.g->font()->name, "default8859-1");
}

}  // namespace

namespace {

// A downloaded image's font loaded again under its name: the record the terminals hold shows the
// new glyphs, characters outside the new range are clear, and the list does not grow.
TEST_F(FontTest, ReloadRewritesTheGlyphsOfTheFontAlreadyHeld) {
  // The data has 20 bytes per character, one byte per row with the leftmost pixel in the high bit.
  // A pixel row is found at (character - first) * 20 + row, so the same 'C' starts at 40 in the
  // first block and at 20 in the second.
  std::vector<uint8_t> first(3 * 20, 0x00), second(2 * 20, 0x00);
  first[0] = 0x80;       // 'A' (65): top-left pixel
  first[2 * 20] = 0x01;  // 'C' (67): top row, eighth pixel
  second[20 + 19] = 0x80;  // 'C' (67) of the new range 66..67: bottom-left pixel
  graph_font_t *held = nullptr, *again = nullptr;
  ASSERT_EQ(graph_font_load("image0", 1, first.data(), 65, 67, &held), 0);
  ASSERT_TRUE(MaskAt(held, 'A', 0, 0));
  ASSERT_TRUE(MaskAt(held, 'C', 7, 0));
  const size_t listed = ListLength();

  // The record must be rewritten in place, since held is still in use. 'A' falls out of the new
  // range and has to lose its old pixel instead of keeping it.
  ASSERT_EQ(graph_font_reload("image0", 1, second.data(), 66, 67, &again), 0);
  EXPECT_EQ(again, held);
  EXPECT_EQ(ListLength(), listed);
  EXPECT_EQ(held->first, 66);
  EXPECT_EQ(held->last, 67);
  EXPECT_FALSE(MaskAt(held, 'A', 0, 0));
  EXPECT_FALSE(MaskAt(held, 'C', 7, 0));
  EXPECT_TRUE(MaskAt(held, 'C', 0, 19));

  // Another size is another font: it joins the list.
  graph_font_t* doubled = nullptr;
  ASSERT_EQ(graph_font_reload("image0", 2, second.data(), 66, 67, &doubled), 0);
  EXPECT_NE(doubled, held);
  EXPECT_EQ(ListLength(), listed + 1);
}

}  // namespace
