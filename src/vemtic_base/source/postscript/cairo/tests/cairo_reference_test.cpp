// A small page drawn by the frame buffer is compared with the same drawing rendered by
// Ghostscript at the same size: lines, filled and stroked paths, an arc, a dashed rectangle,
// a curve and a line of TrueType text.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "cairo_fixture.h"
#include "ps_cairo_test/release_fontconfig.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// The engine's user space puts y 0 on the lower edge of the second-lowest device row; the
// PostScript page puts it on the lowest edge: one unit of translation lines them up.
const char* const kPostScript = R"(%!PS
<< /PageSize [320 240] >> setpagedevice
0 1 translate
0 0 0 setrgbcolor clippath fill
1 setlinecap 1 setlinejoin
1 0 0 setrgbcolor 20 20 100 60 rectfill
0 1 0 setrgbcolor 4 setlinewidth newpath 150 30 moveto 300 200 lineto stroke
0 0 1 setrgbcolor newpath 200 120 40 0 360 arc fill
1 1 0 setrgbcolor 3 setlinewidth [10 5] 0 setdash 30 120 100 80 rectstroke [] 0 setdash
1 0 1 setrgbcolor 2 setlinewidth newpath 10 200 moveto 60 240 110 160 160 200 curveto stroke
0 1 1 setrgbcolor 6 setlinewidth newpath 250 60 30 200 340 arcn stroke
1 1 1 setrgbcolor /DejaVuSans findfont 20 1.18 mul scalefont setfont 150 200 moveto (Cairo 42) show
showpage
)";

void DrawPage(PS_Cairo& e) {
  e.PS_Cairo::erasepage();
  e.setrgbcolor(1, 0, 0);
  e.rectfill(20, 20, 100, 60);
  e.setrgbcolor(0, 1, 0);
  e.setlinewidth(4);
  e.newpath();
  e.moveto(150, 30);
  e.lineto(300, 200);
  e.stroke();
  e.setrgbcolor(0, 0, 1);
  e.newpath();
  e.arc(200, 120, 40, 0, 360);
  e.fill();
  e.setrgbcolor(1, 1, 0);
  e.setlinewidth(3);
  e.setdash({10, 5}, 0);
  e.rectstroke(30, 120, 100, 80);
  e.setdash({}, 0);
  e.setrgbcolor(1, 0, 1);
  e.setlinewidth(2);
  e.newpath();
  e.moveto(10, 200);
  e.curveto(60, 240, 110, 160, 160, 200);
  e.stroke();
  e.setrgbcolor(0, 1, 1);
  e.setlinewidth(6);
  e.newpath();
  e.arcn(250, 60, 30, 200, 340);
  e.stroke();
  e.setrgbcolor(1, 1, 1);
  ASSERT_EQ(e.selectfontfile(nullptr, 20), 0u);  // drawn at 20 x 1.18
  e.movetodevice("Cairo 42", 150, 200);
}

struct Rgb {
  std::vector<uint8_t> bytes;  // kWidth x kHeight x 3
  int At(int x, int y, int c) const { return bytes[(static_cast<size_t>(y) * kWidth + x) * 3 + c]; }
};

bool ReadPpm(const std::string& path, Rgb* out) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> std::ws;
  while (in.peek() == '#') in.ignore(1 << 16, '\n');  // Ghostscript writes a comment line
  in >> w >> h >> max;
  in.get();
  if (magic != "P6" || w != kWidth || h != kHeight || max != 255) return false;
  out->bytes.resize(static_cast<size_t>(w) * h * 3);
  in.read(reinterpret_cast<char*>(out->bytes.data()), static_cast<std::streamsize>(out->bytes.size()));
  return static_cast<bool>(in);
}

const auto* const kRelease = ::testing::AddGlobalTestEnvironment(new ReleaseFontconfig);

TEST(CairoReference, PageMatchesGhostscript) {
  vemtic::test::TempRoot root;
  const std::string fonts = root.path() + "/fonts";
  fs::create_directories(fonts);
  fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", fonts + "/ARIALUNI.TTF");
  fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", fonts + "/DejaVuSans.ttf");

  RuntimeContainer container(kWidth, kHeight, PostScript::RenderingEngineType::WithoutBackend, 0);
  container.SetFontFile("/fonts/ARIALUNI.TTF");  // a system path: inside the test root
  PS_Cairo_Fb fb(container, kWidth, kHeight, 1);
  DrawPage(fb);
  ASSERT_EQ(cairo_status(fb.context()), CAIRO_STATUS_SUCCESS);
  const std::string ours_path = root.path() + "/ours.ppm";
  fb.dumpppm(ours_path.c_str());

  const std::string ps_path = root.path() + "/page.ps", gs_path = root.path() + "/gs.ppm";
  ASSERT_TRUE(vemtic::test::WriteFile(ps_path, kPostScript));
  const std::string command = "gs -q -dNOSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r72 -g320x240 "
                              "-dGraphicsAlphaBits=4 -dTextAlphaBits=4 -sFONTPATH=" + fonts +
                              " -sOutputFile=" + gs_path + " " + ps_path + " > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);

  Rgb ours, theirs;
  ASSERT_TRUE(ReadPpm(ours_path, &ours));
  ASSERT_TRUE(ReadPpm(gs_path, &theirs));
  int far_off = 0, inked = 0;
  long total = 0;
  int text_ours = 0, text_theirs = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      int worst = 0;
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(ours.At(x, y, c) - theirs.At(x, y, c)));
      total += worst;
      if (worst > 128) far_off++;
      if (ours.At(x, y, 0) + ours.At(x, y, 1) + ours.At(x, y, 2) > 0) inked++;
      // The text line: white glyphs between device rows 10 and 40, right of x 150.
      if (y >= 8 && y < 42 && x >= 150) {
        if (ours.At(x, y, 0) > 128 && ours.At(x, y, 2) > 128 && ours.At(x, y, 1) > 128) text_ours++;
        if (theirs.At(x, y, 0) > 128 && theirs.At(x, y, 2) > 128 && theirs.At(x, y, 1) > 128) text_theirs++;
      }
    }
  }
  const int pixels = kWidth * kHeight;
  EXPECT_GT(inked, pixels / 10);
  EXPECT_LT(far_off, pixels / 100) << "pixels far from the reference";
  EXPECT_LT(static_cast<double>(total) / pixels, 3.0) << "mean difference per pixel";
  EXPECT_GT(text_ours, 100);
  EXPECT_NEAR(text_ours, text_theirs, text_theirs / 5 + 10) << "text ink";
}

}  // namespace
