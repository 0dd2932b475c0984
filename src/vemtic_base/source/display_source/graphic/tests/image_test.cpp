// BMP and PCX import and export: hand-made files for the edge cases, refused headers, and round
// trips through Python's PIL, which reads what we write and writes what we read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "display_std_lib/command_runner.h"
#include "graphic/graph_image.h"
#include "graphic/lcd.h"
#include "vemtic_test/temp_root.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Stores the low byte first, as BMP and PCX headers need it, and drops bits above 16. The buffer
// must already reach to at + 1, since nothing is checked or grown here.
void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

// An uncompressed BMP: palette entries as 0x00RRGGBB, rows given top first (bytes as stored).
Bytes MakeBmp(int32_t width, int32_t height, uint16_t bpp, const std::vector<uint32_t>& palette,
              const std::vector<Bytes>& rows_top_first) {
  // 14 bytes of file header and 40 of info header. Fields not set below stay 0, among them the
  // compression at offset 30.
  Bytes b(54, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<uint32_t>(width));
  Put32(b, 22, static_cast<uint32_t>(height));
  Put16(b, 26, 1);
  Put16(b, 28, bpp);
  for (uint32_t c : palette) {
    b.push_back(c & 0xFF);
    b.push_back((c >> 8) & 0xFF);
    b.push_back((c >> 16) & 0xFF);
    b.push_back(0);
  }
  // The pixel offset is known only once the palette is in place: 256 entries give 54 + 1024 =
  // 1078.
  Put32(b, 10, static_cast<uint32_t>(b.size()));
  // BMP stores the bottom row first, so the rows are appended in reverse.
  for (auto it = rows_top_first.rbegin(); it != rows_top_first.rend(); ++it) {
    // A copy, because the row is padded to a multiple of 4 bytes: three 4-bit pixels take 2 bytes
    // and grow to 4.
    Bytes row = *it;
    while (row.size() % 4) row.push_back(0);
    b.insert(b.end(), row.begin(), row.end());
  }
  Put32(b, 2, static_cast<uint32_t>(b.size()));
  return b;
}

std::vector<uint32_t> Palette(size_t n) {
  std::vector<uint32_t> p(n, 0);
  return p;
}

// Copies the decoded page into a vector for comparison. A null pointer gives an empty vector, so a
// failed import shows as a mismatch and not as a crash.
Bytes Pixels(const import_graphic& img, const uint8_t* px) {
  return px ? Bytes(px, px + size_t{img.GetWidth()} * img.GetHeight()) : Bytes{};
}

// The palette mode and the colour table are global to the library. SetUp therefore selects 256
// colours and saves entries 250 and 251 before replacing them, and TearDown puts them back so that
// other tests see the table unchanged. Files go to a temporary directory held by the fixture.
class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    graph_set_palette256(1);
    // Indices 250 (white) and 251 (black) for the PCX tests; restored afterwards.
    for (int i = 0; i < 2; ++i) {
      uint8_t r, g, b;
      lcd_get_color_rgb(250 + i, &r, &g, &b);
      // Packed as 0x00RRGGBB, the form lcd_load_colors takes, so TearDown can pass the array
      // straight back.
      saved_[i] = (uint32_t{r} << 16) | (g << 8) | b;
    }
    const uint32_t bw[2] = {0xFFFFFF, 0x000000};
    lcd_load_colors(250, 2, bw);
  }
  void TearDown() override { lcd_load_colors(250, 2, saved_); }
  std::string Write(const std::string& name, const Bytes& b) {
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before the path is returned to the importer.
    std::ofstream(dir_ / name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                       static_cast<std::streamsize>(b.size()));
    return dir_ / name;
  }
  vemtic::test::TempDir dir_;
  uint32_t saved_[2] = {};
};

// The index stored in the file does not survive the import: palette entry 1 is looked up by its
// colour and becomes the library's own index 220.
TEST_F(ImageTest, PureRedLoadsAsIndex220In256ColourMode) {
  std::vector<uint32_t> pal = Palette(256);
  pal[1] = 0xFF0000;
  const Bytes bmp = MakeBmp(2, 2, 8, pal, {{1, 0}, {0, 1}});
  uint8_t* px = nullptr;
  import_graphic img(Write("red.bmp", bmp).c_str(), &px, 0);
  ASSERT_EQ(img.result(), 0u);
  ASSERT_NE(px, nullptr);
  const uint8_t black = graph_rgb_to_color(0, 0, 0);
  EXPECT_EQ(Pixels(img, px), (Bytes{220, black, black, 220}));
}

TEST_F(ImageTest, FourBitRowOfThreePixelsLoadsInPlace) {
  std::vector<uint32_t> pal = Palette(16);
  pal[1] = 0xFF0000;
  pal[2] = 0xFFFFFF;
  const uint8_t red = graph_rgb_to_color(255 / 256.0f, 0, 0), white = graph_rgb_to_color(1, 1, 1),
                black = graph_rgb_to_color(0, 0, 0);
  // The high nibble is the left pixel: 0x12 0x00 reads as 1, 2, 0 and 0x01 0x20 as 0, 1, 2. The
  // fourth nibble of each row is beyond the width and must not appear in the output.
  const Bytes bmp = MakeBmp(3, 2, 4, pal, {{0x12, 0x00}, {0x01, 0x20}});
  uint8_t* px = nullptr;
  import_graphic img(bmp.data(), bmp.size(), &px, 0);
  ASSERT_EQ(img.result(), 0u);
  EXPECT_EQ(img.GetWidth(), 3u);
  EXPECT_EQ(Pixels(img, px), (Bytes{red, white, black, black, red, white}));
}

// Set bits become 255 and clear bits 0, whatever the two palette entries say. 0xA0 0x40 is
// 10100000 01, so pixels 0, 2 and 9 are set.
TEST_F(ImageTest, OneBitIgnoresThePalette) {
  const Bytes bmp = MakeBmp(10, 1, 1, {0x123456, 0x654321}, {{0xA0, 0x40}});
  uint8_t* px = nullptr;
  import_graphic img(bmp.data(), bmp.size(), &px, 0);
  ASSERT_EQ(img.result(), 0u);
  EXPECT_EQ(Pixels(img, px), (Bytes{255, 0, 255, 0, 0, 0, 0, 0, 0, 255}));
}

TEST_F(ImageTest, UnknownFilesLoadNothingAndReportSuccess) {
  const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0};
  // Starts as a non-null value to prove that the constructor itself clears the pointer.
  uint8_t* px = reinterpret_cast<uint8_t*>(1);
  import_graphic img(Write("a.gif", gif).c_str(), &px, 0);
  // An unknown format counts as success, so a caller has to check the pixel pointer as well as the
  // result. Only the file that cannot be opened gives an error here.
  EXPECT_EQ(img.result(), 0u);
  EXPECT_EQ(px, nullptr);
  EXPECT_EQ(img.GetWidth(), 0u);
  import_graphic missing((dir_ / "none.bmp").c_str(), &px, 0);
  EXPECT_EQ(missing.result(), kImageOpen);
  EXPECT_EQ(px, nullptr);
}

// A complete file held in memory and the error its import must give. The name becomes part of the
// gtest name, so it holds letters and digits only.
struct BadImage {
  const char* name;
  Bytes bytes;
  errorcode_t code;
};

// Works on a copy and overwrites one little-endian field of 4, 2 or 1 bytes, so calls can be
// nested to change several fields of one header.
Bytes Edited(Bytes b, size_t at, uint32_t v, int width = 4) {
  if (width == 4) Put32(b, at, v); else if (width == 2) Put16(b, at, v); else b[at] = static_cast<uint8_t>(v);
  return b;
}

Bytes Cut(Bytes b, size_t n) {
  b.resize(n);
  return b;
}

// The valid base for the BMP cases: 1078 bytes up to the pixels plus two rows of 4, 1086 in all.
// Each case departs from it by an edit or a cut.
Bytes GoodBmp() { return MakeBmp(4, 2, 8, Palette(256), {{1, 2, 3, 4}, {5, 6, 7, 8}}); }

Bytes GoodPcx() {
  Bytes b(128, 0);
  b[0] = 10;
  b[1] = 5;
  b[2] = 1;
  b[3] = 1;
  Put16(b, 8, 9);   // xmax: 10 pixels
  Put16(b, 10, 1);  // ymax: 2 rows
  b[65] = 1;
  Put16(b, 66, 2);
  // A byte with both top bits set is a run count in its low six bits. 0xC2 0xFF fills row 0; the
  // value 0xC0 would itself read as a count and needs 0xC1 in front, while 0x3F can stand alone.
  for (uint8_t v : {0xC2, 0xFF, 0xC1, 0xC0, 0x3F}) b.push_back(v);
  return b;
}

class BadImageTable : public ImageTest, public ::testing::WithParamInterface<BadImage> {};

TEST_P(BadImageTable, RefusedWithoutPixels) {
  uint8_t* px = reinterpret_cast<uint8_t*>(1);
  // Although the caller would own the pixels with a last argument of 1, there is nothing to free,
  // because a refused image leaves px null.
  import_graphic img(GetParam().bytes.data(), GetParam().bytes.size(), &px, 1);
  EXPECT_EQ(img.result(), GetParam().code);
  EXPECT_EQ(px, nullptr);
  EXPECT_EQ(img.GetWidth() * img.GetHeight(), 0u);
}

// Some cases rest on arithmetic. BmpHugeProduct has 0x10000 * 0x10000 pixels, which wraps to 0 in
// 32 bits. BmpRowsPastTheStart claims 300 rows of 4 bytes, more than the whole file.
// PcxMaxBeforeMin puts the left edge at 20 with the right one at 9, and in PcxLineTooShort one
// byte per line holds only 8 of the 10 pixels.
INSTANTIATE_TEST_SUITE_P(
    Import, BadImageTable,
    ::testing::Values(
        BadImage{"BmpDepth24", Edited(GoodBmp(), 28, 24, 2), kBadBmp},
        BadImage{"BmpShortHeader", Cut(GoodBmp(), 40), kBadBmp},
        BadImage{"BmpNegativeWidth", Edited(GoodBmp(), 18, 0xFFFFFFFC), kBadBmp},
        BadImage{"BmpTopDown", Edited(GoodBmp(), 22, 0xFFFFFFFE), kBadBmp},
        BadImage{"BmpZeroWidth", Edited(GoodBmp(), 18, 0), kBadBmp},
        BadImage{"BmpHugeProduct", Edited(Edited(GoodBmp(), 18, 0x10000), 22, 0x10000), kBadBmp},
        BadImage{"BmpRowsPastTheStart", Edited(GoodBmp(), 22, 300), kBadBmp},
        BadImage{"BmpCompressed", Edited(GoodBmp(), 30, 1), kBadBmp},
        BadImage{"BmpPaletteCut", Cut(GoodBmp(), 300), kBadBmp},
        BadImage{"PcxTwoPlanes", Edited(GoodPcx(), 65, 2, 1), kBadPcx},
        BadImage{"PcxEightBits", Edited(GoodPcx(), 3, 8, 1), kBadPcx},
        BadImage{"PcxShortHeader", Cut(GoodPcx(), 100), kBadPcx},
        BadImage{"PcxMaxBeforeMin", Edited(GoodPcx(), 4, 20, 2), kBadPcx},
        BadImage{"PcxLineTooShort", Edited(GoodPcx(), 66, 1, 2), kBadPcx},
        BadImage{"PcxDataCut", Cut(GoodPcx(), GoodPcx().size() - 2), kBadPcx},
        BadImage{"PcxHugeImage", Edited(Edited(Edited(GoodPcx(), 8, 0xFFFF, 2), 10, 0xFFFF, 2), 66, 0x2000, 2),
                 kBadPcx}),
    [](const ::testing::TestParamInfo<BadImage>& info) { return std::string(info.param.name); });

TEST_F(ImageTest, PcxRunsAreCutAtTheLineEnd) {
  const Bytes pcx = GoodPcx();  // row 0: run of 2 x 0xFF; row 1: run of 1 x 0xC0, then 0x3F
  uint8_t* px = nullptr;
  import_graphic img(pcx.data(), pcx.size(), &px, 1);
  ASSERT_EQ(img.result(), 0u);
  // Each row has 16 bits for 10 pixels. In row 1 the two set bits of 0xC0 are pixels 0 and 1; the
  // set bits of 0x3F start at pixel 10 and are dropped.
  EXPECT_EQ(Pixels(img, px), (Bytes{255, 255, 255, 255, 255, 255, 255, 255, 255, 255,  //
                                    255, 255, 0, 0, 0, 0, 0, 0, 0, 0}));
  std::free(px);  // kept: the caller frees
}

// ---- export ----

Bytes Exported(uint32_t w, uint32_t h, const Bytes& px, uint32_t bmp, errorcode_t* rc = nullptr) {
  // Exports into memory, as BMP when bmp is 1 and as PCX when it is 0. px must hold w * h bytes,
  // as only its address is passed on.
  std::ostringstream out;
  export_graphic e(w, h, px.data(), out, bmp);
  if (rc) *rc = e.result();
  const std::string s = out.str();
  return Bytes(s.begin(), s.end());
}

// A run count is one byte, so 300 equal pixels become 255 + 45. The closing 0, 1 is the
// end-of-bitmap code of run-length coded BMP.
TEST_F(ImageTest, LongRowIsSplitIntoRunsOf255) {
  const Bytes b = Exported(300, 1, Bytes(300, 7), 1);
  ASSERT_EQ(b.size(), 1078u + 6);
  EXPECT_EQ(Bytes(b.begin() + 1078, b.end()), (Bytes{255, 7, 45, 7, 0, 1}));
}

// The size fields describe the uncompressed image: 1078 + 640 * 480 = 308278, although the data is
// run-length coded (compression 1). They must not be compared with the length of the output. Rows
// count with their padding, so 3 x 2 pixels add 8 bytes.
TEST_F(ImageTest, BmpHeaderSizesIgnoreCompression) {
  const Bytes b = Exported(640, 480, Bytes(640 * 480, 3), 1);
  // The top byte is widened to unsigned before the shift, as shifting into bit 31 of an int would
  // not be portable.
  auto u32 = [&](size_t at) { return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24); };
  EXPECT_EQ(u32(2), 308278u);
  EXPECT_EQ(export_graphic::BmpFileSize(640, 480), 308278u);
  EXPECT_EQ(u32(10), 1078u);
  EXPECT_EQ(u32(30), 1u);
  EXPECT_EQ(u32(34), 480u * 640 + 1024);
  EXPECT_EQ(export_graphic::BmpFileSize(3, 2), 1078u + 8);
}

// White is a set bit, so the eight pixels pack to 10000000. 0x80 is below 0xC0 and can be stored
// without a run count, one byte after the 128-byte header.
TEST_F(ImageTest, PcxWhiteThenSevenBlackIsOneByte) {
  errorcode_t rc = 1;
  const Bytes b = Exported(8, 1, Bytes{250, 251, 251, 251, 251, 251, 251, 251}, 0, &rc);
  EXPECT_EQ(rc, 0u);
  ASSERT_EQ(b.size(), 129u);
  EXPECT_EQ(b[128], 0x80);
}

TEST_F(ImageTest, PcxRunCodes) {
  // 16 white then 8 black pixels: bytes FF FF 00 -> (C1 FF) FF 00; 80 pixels of white: 10 x FF.
  const Bytes b = Exported(24, 1, [] {
    Bytes p(24, 250);
    std::fill(p.begin() + 16, p.end(), 251);
    return p;
  }(), 0);
  EXPECT_EQ(Bytes(b.begin() + 128, b.end()), (Bytes{0xC1, 0xFF, 0xC1, 0xFF, 0x00}));
  // 560 pixels are 70 bytes of 0xFF, written as 63 + 6 + 1. 63 is the largest count that fits in
  // six bits.
  const Bytes wide = Exported(8 * 70, 1, Bytes(8 * 70, 250), 0);
  EXPECT_EQ(Bytes(wide.begin() + 128, wide.end()), (Bytes{0xC0 + 63, 0xFF, 0xC0 + 6, 0xFF, 0xC1, 0xFF}));
}

// 792 pixels, 99 bytes per line, is the widest page accepted. One pixel more gives kPcxTooWide,
// and not even a header is written.
TEST_F(ImageTest, PcxWiderThan792IsRefused) {
  errorcode_t rc = 0;
  EXPECT_TRUE(Exported(793, 1, Bytes(793, 250), 0, &rc).empty());
  EXPECT_EQ(rc, kPcxTooWide);
  Exported(792, 1, Bytes(792, 250), 0, &rc);
  EXPECT_EQ(rc, 0u);
}

TEST_F(ImageTest, FullStreamStopsTheOutput) {
  std::ostringstream out;
  out.setstate(std::ios::badbit);
  // A failed stream is not reported: the result stays 0, so a caller who needs to know must check
  // the stream. The pixels are a temporary that ends with this statement, so the exporter has to
  // finish with them in its constructor.
  export_graphic e(4, 4, Bytes(16, 1).data(), out, 1);
  EXPECT_EQ(e.result(), 0u);
  EXPECT_TRUE(out.str().empty());
}

// ---- round trips through PIL ----

vemtic::CommandResult Python(const std::string& script, const std::vector<std::string>& args) {
  // With -c the arguments after the script arrive as sys.argv[1] and up.
  std::vector<std::string> argv{"/usr/bin/python3", "-c", script};
  argv.insert(argv.end(), args.begin(), args.end());
  return vemtic::Commands().Run(argv, std::chrono::milliseconds(30000));
}

TEST_F(ImageTest, PilReadsOurBmpAndPcx) {
  // A 13 x 5 page: column x has colour index 250 + (x % 2), with a 5-pixel run of index 3.
  const uint32_t w = 13, h = 5;
  Bytes px(w * h);
  for (uint32_t y = 0; y < h; ++y) {
    // The five equal pixels in row 2 sit among rows that change at every pixel, so runs and single
    // values both occur. The width of 13 is a multiple of neither 4 nor 8, so BMP rows need
    // padding and PCX rows have spare bits.
    for (uint32_t x = 0; x < w; ++x) px[y * w + x] = static_cast<uint8_t>(y == 2 && x < 5 ? 3 : 250 + (x + y) % 2);
  }
  const std::string bmp = Write("page.bmp", Exported(w, h, px, 1));
  const std::string pcx = Write("page.pcx", Exported(w, h, px, 0));
  const auto r = Python(
      "import sys\nfrom PIL import Image\n"
      "for p in sys.argv[1:]:\n"
      "  im = Image.open(p).convert('RGB')\n"
      "  print(im.size[0], im.size[1], ' '.join('%02x%02x%02x' % im.getpixel((x, y))"
      " for y in range(im.size[1]) for x in range(im.size[0])))\n",
      {bmp, pcx});
  ASSERT_TRUE(r.ok()) << r.output;
  // The script prints one line per file: width, height, then the pixels row by row as hex, which
  // is the order of px.
  std::istringstream lines(r.output);
  for (int file = 0; file < 2; ++file) {
    uint32_t pw = 0, ph = 0;
    lines >> pw >> ph;
    ASSERT_EQ(pw, w);
    ASSERT_EQ(ph, h);
    for (uint32_t i = 0; i < w * h; ++i) {
      std::string hex;
      lines >> hex;
      uint8_t r8, g8, b8;
      lcd_get_color_rgb(px[i], &r8, &g8, &b8);
      char want[8];
      std::snprintf(want, sizeof want, "%02x%02x%02x", r8, g8, b8);
      // PCX keeps one bit per pixel, so the expected colour is only black or white, chosen by
      // whether the palette colour is dark. The BMP must give back the palette colour itself.
      if (file == 1) std::snprintf(want, sizeof want, "%s", lcd_color_is_dark(px[i]) ? "000000" : "ffffff");
      EXPECT_EQ(hex, want) << (file ? "pcx" : "bmp") << " pixel " << i;
    }
  }
}

TEST_F(ImageTest, WeReadPilsBmpAndPcx) {
  const std::string b8 = dir_ / "p8.bmp", b1 = dir_ / "p1.bmp", p1 = dir_ / "p1.pcx";
  // Writes an 8-bit BMP with the palette black, red, white, filled up to 768 values, and one black
  // and white picture as both BMP and PCX. Widths 7 and 11 leave padding in the rows that the
  // importer has to skip.
  const auto r = Python(
      "import sys\nfrom PIL import Image\n"
      "im = Image.new('P', (7, 3)); im.putpalette([0,0,0, 255,0,0, 255,255,255] + [0]*759)\n"
      "im.putdata([(x + y) % 3 for y in range(3) for x in range(7)]); im.save(sys.argv[1])\n"
      "bw = Image.new('1', (11, 3)); bw.putdata([255 if (x * y) % 2 else 0 for y in range(3) for x in range(11)])\n"
      "bw.save(sys.argv[2]); bw.save(sys.argv[3])\n",
      {b8, b1, p1});
  ASSERT_TRUE(r.ok()) << r.output;
  const uint8_t black = graph_rgb_to_color(0, 0, 0), red = graph_rgb_to_color(255 / 256.0f, 0, 0),
                white = graph_rgb_to_color(255 / 256.0f, 255 / 256.0f, 255 / 256.0f);
  // Indexed by PIL's palette position, since the importer turns each entry into the library's
  // index for that colour.
  const uint8_t by_index[3] = {black, red, white};
  {
    uint8_t* px = nullptr;
    import_graphic img(b8.c_str(), &px, 0);
    ASSERT_EQ(img.result(), 0u);
    ASSERT_EQ(img.GetWidth(), 7u);
    ASSERT_EQ(img.GetHeight(), 3u);
    for (uint32_t y = 0; y < 3; ++y) {
      for (uint32_t x = 0; x < 7; ++x) EXPECT_EQ(px[y * 7 + x], by_index[(x + y) % 3]) << x << "," << y;
    }
  }
  // Both 1-bit formats must give the same page, with 255 for white and 0 for black, so one loop
  // checks them.
  for (const std::string& path : {b1, p1}) {
    uint8_t* px = nullptr;
    import_graphic img(path.c_str(), &px, 0);
    ASSERT_EQ(img.result(), 0u) << path;
    ASSERT_EQ(img.GetWidth(), 11u);
    ASSERT_EQ(img.GetHeight(), 3u);
    for (uint32_t y = 0; y < 3; ++y) {
      for (uint32_t x = 0; x < 11; ++x) EXPECT_EQ(px[y * 11 + x], (x * y) % 2 ? 255 : 0) << path << " " << x << "," << y;
    }
  }
}

}  // namespace
