// Text of the cairo engine with real TrueType files loaded through FreeType: the family
// mapping, the font cache, the size factors, the default font file and the UTF-8 check.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <filesystem>
#include <map>

#include "cairo_fixture.h"
#include "graphic/graph_font.h"

namespace {

namespace fs = std::filesystem;

// A frame buffer whose typesetting mode and project fonts the test chooses.
class TextFb : public PS_Cairo_Fb {
 public:
  using PS_Cairo_Fb::PS_Cairo_Fb;
  int32_t mode = 1;  // FreeType
  std::map<int32_t, FontKey> fonts;

 protected:
  int32_t typesettingmode() override { return mode; }
  bool decodefontid(int32_t id, std::string* family, int32_t* style, int32_t* weight) override {
    auto found = fonts.find(id);
    if (found == fonts.end()) return false;
    *family = found->second.family;
    *style = found->second.style;
    *weight = found->second.weight;
    return true;
  }
};

// Free fonts from Debian under the file names the display's font directory holds.
struct FontDir {
  FontDir() {
    dir = root.Prepare("/opt/fonts/ARIALUNI.TTF");
    dir = dir.substr(0, dir.rfind('/'));
    Copy("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "ARIALUNI.TTF");
    const std::string roboto = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/";
    Copy(roboto + "Roboto-Regular.ttf", "Roboto-Regular.ttf");
    Copy(roboto + "Roboto-Bold.ttf", "Roboto-Bold.ttf");
    Copy(roboto + "Roboto-BoldItalic.ttf", "Roboto-BoldItalic.ttf");
    Copy("/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf", "Droidsans.ttf");
  }
  void Copy(const std::string& from, const std::string& name) {
    fs::copy_file(from, dir + "/" + name, fs::copy_options::overwrite_existing);
  }
  std::string Path(const std::string& name) const { return dir + "/" + name; }

  vemtic::test::TempRoot root;
  std::string dir;
};

struct TextFixture : FontDir {
  TextFixture() {
    container.SetFontFile("/opt/fonts/ARIALUNI.TTF");
    fb = std::make_unique<TextFb>(container, 320, 240, 1);
    fb->fonts[1] = FontKey{"roboto", 0, 0, 4, 0};
    fb->fonts[2] = FontKey{"roboto", 0, 2, 7, 0};
    fb->fonts[3] = FontKey{"roboto", 0, 1, 7, 0};
    fb->fonts[4] = FontKey{"Roboto", 0, 0, 4, 0};
    fb->fonts[5] = FontKey{"droidsans", 0, 0, 4, 0};
    fb->fonts[6] = FontKey{"roboto", 0, 0, 7, 0};
  }
  cairo_font_face_t* Face() { return cairo_get_font_face(fb->context()); }
  const FontData* Cached(const std::string& name) { return fb->findfontdata(Path(name)); }
  std::string StyleOfFace() {
    cairo_font_face_t* face = Face();
    for (const char* name : {"ARIALUNI.TTF", "Roboto-Regular.ttf", "Roboto-Bold.ttf", "Roboto-BoldItalic.ttf",
                                    "Droidsans.ttf"}) {
      const FontData* data = fb->findfontdata(Path(name));
      if (data && data->cr_font_face == face) return name;
    }
    if (fb->defaultfontdata().cr_font_face == face) return "default";
    return "cairo";
  }
  double FontMatrixYY() {
    cairo_matrix_t m;
    cairo_get_font_matrix(fb->context(), &m);
    return m.yy;
  }

  RuntimeContainer container{320, 240, PostScript::RenderingEngineType::WithoutBackend, 0};
  std::unique_ptr<TextFb> fb;
};

TEST(CairoFontPath, FamiliesMapToFilesBesideTheDefaultFont) {
  struct {
    const char* file;
    const char* family;
    int32_t style, weight;
    const char* path;
  } cases[] = {
      {"/f/ARIALUNI.TTF", "roboto", 2, 7, "/f/Roboto-BoldItalic.ttf"},
      {"/f/ARIALUNI.TTF", "roboto", 0, 7, "/f/Roboto-Bold.ttf"},
      {"/f/ARIALUNI.TTF", "roboto", 1, 7, "/f/Roboto-Regular.ttf"},
      {"/f/ARIALUNI.TTF", "roboto", 2, 4, "/f/Roboto-Regular.ttf"},
      {"/f/ARIALUNI.TTF", "droidsans", 0, 4, "/f/Droidsans.ttf"},
      {"/f/x.ttf", "arial", 0, 4, "/f/ARIALUNI.TTF"},
      {"/f/ARIALUNI.TTF", "Roboto", 0, 7, "/f/ARIALUNI.TTF"},
      {"/f/ARIALUNI.TTF", "", 0, 4, "/f/ARIALUNI.TTF"},
      {"C:\\fonts\\a.ttf", "droidsans", 0, 4, "C:\\fonts/Droidsans.ttf"},
      {"plain.ttf", "droidsans", 0, 4, "plain.ttf/Droidsans.ttf"},
  };
  for (const auto& c : cases) {
    FontKey key{c.family, 12, c.style, c.weight, 1.35f};
    EXPECT_EQ(PS_Cairo::fontpath(c.file, key), c.path) << c.family << " " << c.style << " " << c.weight;
  }
}

TEST(CairoFonts, BoldItalicRobotoComesFromItsOwnFile) {
  TextFixture f;
  f.fb->selectfont("2", 12);
  EXPECT_EQ(f.StyleOfFace(), "Roboto-BoldItalic.ttf");
  const FontData* data = f.Cached("Roboto-BoldItalic.ttf");
  ASSERT_NE(data, nullptr);
  ASSERT_NE(data->ft_face, nullptr);
  EXPECT_STREQ(static_cast<FT_Face>(data->ft_face)->style_name, "Bold Italic");
  f.fb->selectfont("3", 12);  // style 1 is not italic: the regular file
  EXPECT_EQ(f.StyleOfFace(), "Roboto-Regular.ttf");
  f.fb->selectfont("4", 12);  // "Roboto" is not mapped
  EXPECT_EQ(f.StyleOfFace(), "ARIALUNI.TTF");
  f.fb->selectfont("5", 12);
  EXPECT_EQ(f.StyleOfFace(), "Droidsans.ttf");
  f.fb->selectfont("99", 12);  // names no font: the default file
  EXPECT_EQ(f.StyleOfFace(), "ARIALUNI.TTF");
}

// A page that changes between fonts gets the face of each font every time, and a new
// configured font file brings the faces of its own directory.
TEST(CairoFonts, ChangingBetweenFontsKeepsEachFace) {
  TextFixture f;
  for (int round = 0; round < 3; ++round) {
    f.fb->selectfont("2", 12);
    EXPECT_EQ(f.StyleOfFace(), "Roboto-BoldItalic.ttf");
    f.fb->selectfont("5", 14);
    EXPECT_EQ(f.StyleOfFace(), "Droidsans.ttf");
    f.fb->selectfont("99", 12);
    EXPECT_EQ(f.StyleOfFace(), "ARIALUNI.TTF");
  }
  EXPECT_EQ(f.fb->fontcachesize(), 3u);
  // Another directory: the same key now names its file.
  const std::string other = f.root.Prepare("/opt/other/ARIALUNI.TTF");
  const std::string otherDir = other.substr(0, other.rfind('/'));
  fs::copy_file(f.Path("Roboto-BoldItalic.ttf"), otherDir + "/Roboto-BoldItalic.ttf");
  f.container.SetFontFile("/opt/other/ARIALUNI.TTF");
  f.fb->selectfont("2", 12);
  const FontData* moved = f.fb->findfontdata(otherDir + "/Roboto-BoldItalic.ttf");
  ASSERT_NE(moved, nullptr);
  ASSERT_NE(moved->cr_font_face, nullptr);
  EXPECT_EQ(f.Face(), moved->cr_font_face);
}

// "arial" names no path of its own: its file lies beside the configured font file, which is a
// system path below the settings' root.
TEST(CairoFonts, ArialFileLiesBesideTheConfiguredFontBelowTheRoot) {
  TextFixture f;
  f.container.SetFontFile("/opt/fonts/Droidsans.ttf");
  f.fb->fonts[7] = FontKey{"arial", 0, 0, 4, 0};
  f.fb->selectfont("7", 12);
  const FontData* arial = f.Cached("ARIALUNI.TTF");  // <root>/opt/fonts/ARIALUNI.TTF
  ASSERT_NE(arial, nullptr);
  ASSERT_NE(arial->cr_font_face, nullptr);
  EXPECT_EQ(f.Face(), arial->cr_font_face);
  EXPECT_EQ(f.Path("ARIALUNI.TTF"), f.root.path() + "/opt/fonts/ARIALUNI.TTF");
}

TEST(CairoFonts, SizeFactors) {
  struct {
    const char* id;
    double size;
    double cairo_size;
  } cases[] = {{"6", 20, 27.0}, {"1", 20, 23.6}, {"1", 10, 14.4}, {"1", 30, 42.0}, {"1", 12, 16.2}, {"", 14, 18.9}};
  for (const auto& c : cases) {
    TextFixture f;
    f.fb->selectfont(c.id, c.size);
    cairo_matrix_t m;
    cairo_get_font_matrix(f.fb->context(), &m);
    EXPECT_NEAR(m.xx, c.cairo_size, 1e-4) << c.id << " " << c.size;
    EXPECT_NEAR(m.yy, -c.cairo_size, 1e-4) << "glyphs upright in y-up space";
  }
}

TEST(CairoFonts, SameKeyIsSelectedOnce) {
  TextFixture f;
  f.fb->selectfont("1", 12);
  EXPECT_EQ(f.StyleOfFace(), "Roboto-Regular.ttf");
  f.fb->selectfontfile(nullptr, 14);
  EXPECT_EQ(f.StyleOfFace(), "default");
  const double yy = f.FontMatrixYY();
  f.fb->selectfont("1", 12);  // unchanged key: neither face nor size is set again
  EXPECT_EQ(f.StyleOfFace(), "default");
  EXPECT_DOUBLE_EQ(f.FontMatrixYY(), yy);
}

TEST(CairoFonts, DefaultFontFileSizeIsSetOnce) {
  TextFixture f;
  EXPECT_EQ(f.fb->selectfontfile(nullptr, 12), 0);
  EXPECT_NEAR(f.FontMatrixYY(), -12 * 1.35, 1e-4);
  EXPECT_EQ(f.fb->currentfontsize(), 12);
  f.fb->selectfont("1", 12);
  EXPECT_EQ(f.fb->selectfontfile(nullptr, 12), 0);
  EXPECT_EQ(f.StyleOfFace(), "Roboto-Regular.ttf");  // the default face is not set again
  EXPECT_EQ(f.fb->selectfontfile(nullptr, 14), 0);
  EXPECT_EQ(f.fb->currentfontsize(), 14);
  EXPECT_NEAR(f.FontMatrixYY(), -14 * 1.35, 1e-4);
}

TEST(CairoFonts, MissingDefaultFontIsTriedAgainAfterInitgraphics) {
  TextFixture f;
  fs::rename(f.Path("ARIALUNI.TTF"), f.Path("away.ttf"));
  cairo_font_face_t* before = f.Face();
  const double yy = f.FontMatrixYY();
  EXPECT_EQ(f.fb->selectfontfile(nullptr, 12), 0x47000049u);
  EXPECT_EQ(f.Face(), before);
  EXPECT_DOUBLE_EQ(f.FontMatrixYY(), yy);
  EXPECT_EQ(f.fb->selectfontfile(nullptr, 14), 0u);  // only the size changes now
  EXPECT_EQ(f.Face(), before);
  EXPECT_NEAR(f.FontMatrixYY(), -14 * 1.35, 1e-4);
  fs::rename(f.Path("away.ttf"), f.Path("ARIALUNI.TTF"));
  f.fb->initgraphics();
  EXPECT_EQ(f.fb->selectfontfile(nullptr, 12), 0u);
  EXPECT_EQ(f.StyleOfFace(), "default");
}

TEST(CairoFonts, MissingMappedFileIsTriedOnce) {
  TextFixture f;
  fs::remove(f.Path("Roboto-Regular.ttf"));
  f.fb->selectfont("1", 12);
  EXPECT_EQ(f.fb->fontcachesize(), 1u);
  const FontData* data = f.Cached("Roboto-Regular.ttf");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->cr_font_face, nullptr);
  f.Copy("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf", "Roboto-Regular.ttf");
  f.fb->selectfont("1", 13);  // a new size: the face is set again from the cache, not from disk
  EXPECT_EQ(f.Cached("Roboto-Regular.ttf")->cr_font_face, nullptr);
  EXPECT_EQ(f.fb->fontcachesize(), 1u);
  f.fb->moveto(10, 10);
  f.fb->show("cairo's own face");
  EXPECT_EQ(cairo_status(f.fb->context()), CAIRO_STATUS_SUCCESS);
}

TEST(CairoFonts, EachFileIsOpenedOnceForAllSizes) {
  TextFixture f;
  for (double size : {10.0, 12.0, 20.0, 30.0}) {
    f.fb->selectfont("1", size);
    f.fb->selectfont("6", size);
  }
  EXPECT_EQ(f.fb->fontcachesize(), 2u);
}

TEST(CairoFonts, OtherTypesettingModesKeepTheFace) {
  TextFixture f;
  f.fb->mode = 2;
  cairo_font_face_t* before = f.Face();
  f.fb->selectfont("2", 12);
  EXPECT_EQ(f.Face(), before);
  EXPECT_EQ(f.fb->fontcachesize(), 0u);
  EXPECT_NEAR(f.FontMatrixYY(), -12 * 1.35, 1e-4);
}

TEST(CairoFonts, UnreadableFontFileGivesTheFileError) {
  FontData data;
  vemtic::test::TempDir dir;
  ASSERT_TRUE(vemtic::test::WriteFile(dir / "bad.ttf", "not a font at all"));
  EXPECT_EQ(data.load(dir / "bad.ttf"), 0x47000049u);
  EXPECT_EQ(data.cr_font_face, nullptr);
  FontData empty;
  EXPECT_EQ(empty.load(dir / "missing.ttf"), 0x47000049u);
  FontData good;
  EXPECT_EQ(good.load("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), 0u);
  EXPECT_GT(good.size, 1000u);
  EXPECT_EQ(good.load("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), 0u);  // kept
}

TEST(CairoUtf8, StrictCheck) {
  struct {
    const char* bytes;
    bool valid;
  } cases[] = {
      {"plain ASCII", true},
      {"", true},
      {"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", true},  // ä € emoji
      {"\xC3\x28", false},                             // bad continuation
      {"\xC0\x80", false},                             // overlong zero
      {"\xE0\x80\xAF", false},                         // overlong slash
      {"A\xEF\xBF\xBE", false},                        // U+FFFE
      {"\xEF\xBF\xBF", false},                         // U+FFFF
      {"\xF0\x9F\xBF\xBE", false},                     // U+1FFFE
      {"\xED\xA0\x80", false},                         // surrogate
      {"\xEF\xB7\x90", false},                         // U+FDD0
      {"\xF4\x90\x80\x80", false},                     // above U+10FFFF
      {"\xF8\x88\x80\x80\x80", false},                 // five bytes
      {"\x80", false},
      {"\xFE", false},
      {"\xE2\x82", false},                             // runs past the end
  };
  for (const auto& c : cases) EXPECT_EQ(ps_utf8_valid(c.bytes), c.valid) << c.bytes;
  EXPECT_FALSE(ps_utf8_valid(nullptr));
}

TEST(CairoText, InvalidTextIsNeitherDrawnNorMeasured) {
  TextFixture f;
  ASSERT_EQ(f.fb->selectfontfile(nullptr, 20), 0u);
  f.fb->moveto(10, 100);
  f.fb->show("\xC3\x28 broken");
  double x, y;
  f.fb->currentpoint(&x, &y);
  EXPECT_EQ(x, 10);
  uint32_t ink = 0;
  for (int py = 0; py < 240; ++py)
    for (int px = 0; px < 320; ++px) ink |= f.fb->getpixels()[py * (f.fb->getstride() / 4) + px];
  EXPECT_EQ(ink, 0u);
  double w = -7, h = -8;
  f.fb->stringwidth("A\xEF\xBF\xBE", &w, &h);
  EXPECT_EQ(w, -7);
  EXPECT_EQ(h, -8);
}

TEST(CairoText, ShowDrawsUprightAndAdvances) {
  TextFixture f;
  ASSERT_EQ(f.fb->selectfontfile(nullptr, 20), 0u);
  double w = 0, h = 0;
  f.fb->stringwidth("Hello", &w, nullptr);
  f.fb->stringwidth("Hello", nullptr, &h);
  EXPECT_GT(w, 40);
  EXPECT_LT(w, 80);
  f.fb->movetodevice("Hello", 10, 100);
  double x, y;
  f.fb->currentpoint(&x, &y);
  EXPECT_NEAR(x, 10 + w, 1e-6);
  // The glyphs stand above the baseline (device row 139) in y-up space.
  int above = 0, below = 0;
  for (int py = 100; py < 150; ++py)
    for (int px = 10; px < 80; ++px)
      if (f.fb->getpixels()[py * (f.fb->getstride() / 4) + px]) (py < 139 ? above : below)++;
  EXPECT_GT(above, 50);
  EXPECT_LT(below, 10);
}

// The record is the caller's, freed with the legacy library; only its size is filled in.
struct FontRecordDeleter {
  void operator()(PSFontRecord* record) const { graph_font_destroy(reinterpret_cast<graph_font_t*>(record)); }
};
using FontRecord = std::unique_ptr<PSFontRecord, FontRecordDeleter>;

TEST(CairoText, CurrentFontReportsTheDefaultSize) {
  struct Case {
    double size;       // selected with selectfontfile; -1: none selected
    uint16_t expected;  // size field of the record
  };
  const Case cases[] = {{-1, 0}, {14, 14}, {12.7, 12}, {65535, 65535}, {70000, 65535}, {-3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    TextFixture f;
    if (c.size != -1) {
      ASSERT_EQ(f.fb->selectfontfile(nullptr, c.size), 0);
    }
    FontRecord first(f.fb->currentfont());
    FontRecord second(f.fb->currentfont());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first.get(), second.get());  // a new record each time
    const auto* record = reinterpret_cast<const graph_font_t*>(first.get());
    EXPECT_EQ(record->size, c.expected);
    EXPECT_EQ(record->next, nullptr);
    EXPECT_EQ(record->name[0], '\0');
    EXPECT_EQ(record->width, 0u);
    EXPECT_EQ(record->height, 0u);
    EXPECT_EQ(record->glyph_data, nullptr);
    EXPECT_EQ(record->glyphs[65], nullptr);
    EXPECT_EQ(record->widths[65], 0u);
  }
}

}  // namespace

namespace {

// Inside a region clip a text that lies outside every rectangle is not drawn, but the current
// point moves on exactly as showing it does.
TEST(CairoText, TextOutsideTheRegionClipOnlyAdvances) {
  struct Case {
    double x, y;   // where the text starts (user space, y up)
    bool painted;  // some ink inside the clip rectangle
  };
  const Case cases[] = {{20, 100, true}, {200, 100, false}, {20, 20, false}, {90, 100, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    TextFixture shown, clipped;
    for (TextFixture* f : {&shown, &clipped}) {
      ASSERT_EQ(f->fb->selectfontfile(nullptr, 14), 0);
      f->fb->setrgbcolor(1, 1, 1);
    }
    // The clip covers device x 10..100, y 120..150 (user y 89..119).
    clipped.fb->rectclip({PSClipRect{10, 120, 100, 150}});
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    for (TextFixture* f : {&shown, &clipped}) {
      f->fb->moveto(c.x, c.y);
      f->fb->show("Oil 92");
      f->fb->show("C");  // the second text starts where the first ended
    }
    shown.fb->currentpoint(&x1, &y1);
    clipped.fb->currentpoint(&x2, &y2);
    EXPECT_EQ(x1, x2);
    EXPECT_EQ(y1, y2);
    clipped.fb->initclip();
    int differing = 0, inked = 0;
    for (int py = 0; py < 240; ++py) {
      for (int px = 0; px < 320; ++px) {
        const uint32_t a = shown.fb->getpixels()[py * (shown.fb->getstride() / 4) + px];
        const uint32_t b = clipped.fb->getpixels()[py * (clipped.fb->getstride() / 4) + px];
        const bool inside = px >= 10 && px < 100 && py >= 120 && py < 150;
        if (inside && a != b) ++differing;
        if (b != 0) ++inked;
        if (!inside) {
          EXPECT_EQ(b, 0u) << px << "," << py;
        }
      }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(inked > 0, c.painted);
  }
}

// Widths are remembered per font and matrix: a new size, a scale or another face measures anew.
TEST(CairoText, RememberedWidthsFollowFontAndMatrix) {
  TextFixture f;
  double w14 = 0, w28 = 0, again = 0, scaled = 0;
  ASSERT_EQ(f.fb->selectfontfile(nullptr, 14), 0);
  f.fb->stringwidth("Pump 1", &w14, nullptr);
  ASSERT_EQ(f.fb->selectfontfile(nullptr, 28), 0);
  f.fb->stringwidth("Pump 1", &w28, nullptr);
  EXPECT_NEAR(w28, 2 * w14, 1.0);
  ASSERT_EQ(f.fb->selectfontfile(nullptr, 14), 0);
  f.fb->stringwidth("Pump 1", &again, nullptr);
  EXPECT_EQ(again, w14);
  f.fb->scale(2, 2);  // user units grow: the text is as wide in user units, hinted anew
  f.fb->stringwidth("Pump 1", &scaled, nullptr);
  EXPECT_NEAR(scaled, w14, 1.0);
  f.fb->fonts[1] = FontKey{"droidsans", 0, 0, 4, 0};
  f.fb->selectfont("1", 14);
  double droid = 0;
  f.fb->stringwidth("Pump 1", &droid, nullptr);
  EXPECT_EQ(f.StyleOfFace(), "Droidsans.ttf");
  EXPECT_NE(droid, scaled);
}

}  // namespace

namespace {

// Extents measured once serve as long as the font and the matrix stay; a text shown with
// extents of another font or matrix is measured anew.
TEST(CairoText, MeasuredExtentsHoldWhileFontAndMatrixStay) {
  TextFixture f;
  ASSERT_EQ(f.fb->selectfontfile(nullptr, 14), 0);
  const uint32_t first = f.fb->measuregeneration();
  EXPECT_NE(first, 0u);
  EXPECT_EQ(f.fb->measuregeneration(), first);
  cairo_text_extents_t extents;
  uint32_t generation = 0;
  ASSERT_TRUE(f.fb->measuretext("Oil 92", &extents, &generation));
  EXPECT_EQ(generation, first);
  double w = 0;
  f.fb->stringwidth("Oil 92", &w, nullptr);
  EXPECT_EQ(w, extents.x_advance);
  EXPECT_FALSE(f.fb->measuretext("A\xEF\xBF\xBE", &extents, &generation));
  EXPECT_EQ(generation, 0u);

  ASSERT_EQ(f.fb->selectfontfile(nullptr, 20), 0);
  const uint32_t larger = f.fb->measuregeneration();
  EXPECT_NE(larger, first);
  f.fb->scale(2, 2);
  EXPECT_NE(f.fb->measuregeneration(), larger);
  f.fb->translate(5, 5);  // moves, but measures stay
  const uint32_t scaled = f.fb->measuregeneration();
  f.fb->translate(7, 1);
  EXPECT_EQ(f.fb->measuregeneration(), scaled);
}

// A page that changes between a few fonts keeps the measures of each: going back to a font
// finds its generation and its texts again. Only after many other fonts is it measured anew.
TEST(CairoText, MeasuresOfRecentFontsStay) {
  TextFixture f;
  ASSERT_EQ(f.fb->selectfontfile(nullptr, 14), 0);
  const uint32_t small = f.fb->measuregeneration();
  cairo_text_extents_t before, after;
  uint32_t generation = 0;
  ASSERT_TRUE(f.fb->measuretext("Oil 92", &before, &generation));
  ASSERT_EQ(f.fb->selectfontfile(nullptr, 20), 0);
  const uint32_t large = f.fb->measuregeneration();
  EXPECT_NE(large, small);
  ASSERT_EQ(f.fb->selectfontfile(nullptr, 14), 0);
  EXPECT_EQ(f.fb->measuregeneration(), small);
  ASSERT_TRUE(f.fb->measuretext("Oil 92", &after, &generation));
  EXPECT_EQ(generation, small);
  EXPECT_EQ(after.x_advance, before.x_advance);
  ASSERT_EQ(f.fb->selectfontfile(nullptr, 20), 0);
  EXPECT_EQ(f.fb->measuregeneration(), large);
  // Eight other sizes push the 14-point font out.
  for (int size = 30; size < 38; ++size) {
    ASSERT_EQ(f.fb->selectfontfile(nullptr, size), 0);
    const uint32_t other = f.fb->measuregeneration();
    EXPECT_NE(other, small);
    EXPECT_NE(other, large);
  }
  ASSERT_EQ(f.fb->selectfontfile(nullptr, 14), 0);
  const uint32_t again = f.fb->measuregeneration();
  EXPECT_NE(again, small);
  ASSERT_TRUE(f.fb->measuretext("Oil 92", &after, &generation));
  EXPECT_EQ(generation, again);
  EXPECT_EQ(after.x_advance, before.x_advance);
}

// Inside a region clip, showmeasured trusts the extents of the current generation (a text
// whose given ink misses the clip only advances by the given advance) and measures anew with
// those of another generation, drawing what show draws.
TEST(CairoText, ShowMeasuredUsesOnlyExtentsOfTheCurrentFont) {
  TextFixture shown, measured;
  for (TextFixture* f : {&shown, &measured}) {
    ASSERT_EQ(f->fb->selectfontfile(nullptr, 14), 0);
    f->fb->setrgbcolor(1, 1, 1);
  }
  cairo_text_extents_t small;
  uint32_t smallGeneration = 0;
  ASSERT_TRUE(measured.fb->measuretext("Oil 92", &small, &smallGeneration));
  for (TextFixture* f : {&shown, &measured}) {
    ASSERT_EQ(f->fb->selectfontfile(nullptr, 20), 0);
    f->fb->rectclip({PSClipRect{10, 100, 200, 150}});
    f->fb->moveto(20, 100);
  }
  shown.fb->show("Oil 92");
  measured.fb->showmeasured("Oil 92", small, smallGeneration);  // 14-point extents: refused
  double x1, y1, x2, y2;
  shown.fb->currentpoint(&x1, &y1);
  measured.fb->currentpoint(&x2, &y2);
  EXPECT_EQ(x1, x2);
  EXPECT_EQ(y1, y2);
  for (TextFixture* f : {&shown, &measured}) f->fb->initclip();
  int differing = 0, inked = 0;
  for (int k = 0; k < 320 * 240; ++k) {
    const uint32_t a = shown.fb->getpixels()[(k / 320) * (shown.fb->getstride() / 4) + k % 320];
    const uint32_t b = measured.fb->getpixels()[(k / 320) * (measured.fb->getstride() / 4) + k % 320];
    differing += a != b;
    inked += b != 0;
  }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(inked, 0);

  // Extents of the current generation are taken as they are.
  TextFixture trusted;
  ASSERT_EQ(trusted.fb->selectfontfile(nullptr, 14), 0);
  const cairo_text_extents_t nowhere{0, 0, 10, 10, 33, 0};  // ink far outside the clip
  trusted.fb->rectclip({PSClipRect{10, 100, 200, 150}});
  const double m[6] = {1, 0, 0, -1, 0, 239};
  trusted.fb->setmatrix(m);
  trusted.fb->moveto(20, 500);
  trusted.fb->showmeasured("Oil 92", nowhere, trusted.fb->measuregeneration());
  trusted.fb->currentpoint(&x1, &y1);
  EXPECT_EQ(x1, 53);
  EXPECT_EQ(y1, 500);
}

}  // namespace
