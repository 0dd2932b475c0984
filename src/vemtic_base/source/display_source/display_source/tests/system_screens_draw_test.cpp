// What the screens draw: the caller's graphics state survives every block and screen, the
// status column lights the icon of the connection step, the terminal pictures take the right
// window of the legacy page, and each layout's screens match their reference pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "system_screens_fixture.h"
#include "system_screens_paint.h"

namespace screens_test {
namespace {

using vemtic::display::screens::ConnectionStepOf;
using vemtic::display::screens::Icon;
using vemtic::display::screens::Painter;

// Snapshot of the three parts of the graphics state that the restore tests compare. The current
// path, font and clip are not in it, so a block that changes those still passes.
struct GraphicsState {
  double matrix[6];
  double rgb[3];
  double line_width;
};

// Reads the state back through the back-end's own query operators, so the comparison uses the
// values a caller would get after the block returns.
GraphicsState Current(PS& ps) {
  GraphicsState s{};
  ps.currentmatrix(s.matrix);
  ps.currentrgbcolor(&s.rgb[0], &s.rgb[1], &s.rgb[2]);
  ps.currentlinewidth(&s.line_width);
  return s;
}

// Uses EXPECT rather than ASSERT, so one run reports each differing component, labelled by what
// and its index. EXPECT_DOUBLE_EQ tolerates a few units in the last place, which covers rounding
// when a matrix is restored by calculation.
void ExpectSame(const GraphicsState& a, const GraphicsState& b, const std::string& what) {
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(a.matrix[i], b.matrix[i]) << what << " matrix " << i;
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(a.rgb[i], b.rgb[i]) << what << " colour " << i;
  EXPECT_DOUBLE_EQ(a.line_width, b.line_width) << what << " line width";
}

// A state no block would set by itself.
void Disturb(PS& ps) {
  // The offset and the unequal scale factors make the matrix differ from the page's initial one. A
  // block that resets the matrix instead of restoring the caller's is therefore caught.
  ps.translate(7, 9);
  ps.scale(1.1, 0.9);
  ps.setrgbcolor(0.25, 0.5, 0.75);
  ps.setlinewidth(2.5);
}

// Runs each block in a disturbed state and compares snapshots taken just before and just after it.
// The blocks are stored as functions so that one loop can give them identical preparation.
TEST(ScreenBlocks, EveryBlockRestoresMatrixColourAndLineWidth) {
  using Block = std::function<void(Painter&)>;
  const std::pair<const char*, Block> blocks[] = {
      {"touch test", [](Painter& p) { p.TouchTest(0, 0, 100, 100); }},
      {"button", [](Painter& p) { p.Button(0, 0, 100, 100); }},
      {"pressed button", [](Painter& p) { p.Button(0, 0, 400, 400); }},
      {"framed button", [](Painter& p) { p.FramedButton(10, 10, 130, 90); }},
      {"pressed framed button", [](Painter& p) { p.FramedButton(0, 0, 400, 400); }},
      {"terminal picture", [](Painter& p) { p.TerminalPicture(true); }},
      {"picture with keys", [](Painter& p) { p.TerminalPictureWithKeys(false); }},
      {"terminal strip", [](Painter& p) { p.TerminalStrip(); }},
      {"status icon", [](Painter& p) { p.StatusIcon(2, 10, 10, true); }},
      {"status column", [](Painter& p) {
         // Row positions run from the top down, 80 units apart, because y grows upwards on the
         // page.
         const double y[5] = {400, 320, 240, 160, 80};
         p.StatusColumn(600, y);
       }},
      {"download panel", [](Painter& p) { p.DownloadPanel(0, 90, 630, 300); }},
  };
  // The items give the download panel something to draw: a wrapped text, and a bar with total 0,
  // for which BarItem sets percent to 101 instead of dividing by zero.
  ScreenFixture f(3);
  f.items.push_back(TextItem("a", "b", true));
  f.items.push_back(BarItem("c", 0, 1));
  for (const auto& [name, block] : blocks) {
    // Sets up the matrix afresh for each block; otherwise the translation and scale of Disturb
    // would add up from one block to the next.
    f.PreparePage();
    Disturb(*f.fb);
    ScreenPass pass = f.Pass();
    pass.touch_valid = true;
    // The touch is given in undisturbed page units, while the blocks work in the disturbed ones.
    // There (50, 50) becomes about (39.1, 45.6), from (50 - 7) / 1.1 and (50 - 9) / 0.9, which
    // still lies within the button rectangles above.
    f.DevicePoint(50, 50, &pass.touch_x, &pass.touch_y);
    const GraphicsState before = Current(*f.fb);
    Painter painter(pass);
    block(painter);
    ExpectSame(before, Current(*f.fb), name);
  }
  // Walks the enumerators by number, so it relies on kConnection being the first and kEnter the
  // last, without gaps. An icon added after kEnter is not covered until this bound moves.
  for (int icon = static_cast<int>(Icon::kConnection); icon <= static_cast<int>(Icon::kEnter); ++icon) {
    f.PreparePage();
    Disturb(*f.fb);
    ScreenPass pass = f.Pass();
    const GraphicsState before = Current(*f.fb);
    Painter painter(pass);
    painter.DrawIcon(static_cast<Icon>(icon), 100, 100, 2, "1");
    ExpectSame(before, Current(*f.fb), "icon " + std::to_string(icon));
  }
}

// Covers modes 0 to 6 on each of the six layouts, 42 combinations. The fixture is shared by the
// modes of one layout and resets the keypad state only when built or destroyed, so a change made
// by the touch in one mode carries over to the next.
TEST(ScreenBlocks, EveryScreenRestoresTheCallersState) {
  for (int layout = 1; layout <= 6; ++layout) {
    ScreenFixture f(layout);
    f.items.push_back(TextItem("a", "b"));
    for (int mode = 0; mode <= 6; ++mode) {
      f.PreparePage();
      Disturb(*f.fb);
      const GraphicsState before = Current(*f.fb);
      ScreenPass pass = f.Pass();
      pass.touch_valid = true;
      f.DevicePoint(100, 100, &pass.touch_x, &pass.touch_y);
      vemtic::display::DrawSystemScreen(pass, mode, layout);
      ExpectSame(before, Current(*f.fb), "layout " + std::to_string(layout) + " mode " + std::to_string(mode));
    }
  }
}

TEST(StatusColumn, ConnectionStepOfEveryState) {
  struct Case {
    sysstate_t state;
    int first_kind, active;
  };
  // The three IP states differ only in first_kind (2, 3, 4) and keep active at 1. The remaining
  // states use first_kind 1 and differ in active, where 0 means that no step is active.
  const Case cases[] = {
      {SYSSTATE_INIT, 1, 0},
      {SYSSTATE_CONNECTING, 1, 1},
      {SYSSTATE_CONNECTING_IP1, 2, 1},
      {SYSSTATE_CONNECTING_IP2, 3, 1},
      {SYSSTATE_CONNECTING_IP3, 4, 1},
      {SYSSTATE_CONNECTING_USER, 1, 1},
      {SYSSTATE_CONNECTED, 1, 6},
      {SYSSTATE_DATA_RECEIVED, 1, 6},
      {SYSSTATE_DATA_DOWNLOAD, 1, 8},
      {SYSSTATE_DATA_WAITING, 1, 7},
      {SYSSTATE_PS_PREPARE, 1, 0},
      {SYSSTATE_PS_RUN, 1, 0},
      {SYSSTATE_DONT_DISTURB_VISUALISATION, 1, 0},
      {SYSSTATE_ALERT, 1, 0},
  };
  for (const Case& c : cases) {
    const auto step = ConnectionStepOf(c.state);
    EXPECT_EQ(step.first_kind, c.first_kind) << c.state;
    EXPECT_EQ(step.active, c.active) << c.state;
  }
}

// Compares the three low bytes one by one and ignores the top byte, so pixels that differ only
// there count as equal. With the default tolerance 0x102030 is near 0x102038 (difference 8) but
// not 0x102039 (difference 9).
bool Near(uint32_t a, uint32_t b, int tolerance = 8) {
  for (int shift = 0; shift <= 16; shift += 8) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance) {
      return false;
    }
  }
  return true;
}

// The lit icon of the start-up screen's status column, on layout 3 (column at x 640).
TEST(StatusColumn, LightsTheIconOfTheStep) {
  struct Case {
    sysstate_t state;
    int lit;  // row of the lit icon from the top, -1 for none
  };
  // Rows do not follow the numbers of ConnectionStepOf: DATA_DOWNLOAD has step 8 but lights row 3,
  // and DATA_WAITING has step 7 but lights row 4. Row 1 is expected to stay unlit in these cases.
  const Case cases[] = {
      {SYSSTATE_CONNECTING_USER, 0}, {SYSSTATE_CONNECTING_IP2, 0}, {SYSSTATE_CONNECTED, 2},
      {SYSSTATE_DATA_DOWNLOAD, 3},   {SYSSTATE_DATA_WAITING, 4},   {SYSSTATE_INIT, -1},
  };
  // The y origin of each icon, top row first. The probe adds 45, so row 0 is read at (655, 405):
  // ring centre 10 plus radius 5 gives x offset 15, the middle of the 3 wide stroke, clear of its
  // blended edges.
  const double row_y[5] = {360, 280, 200, 120, 40};
  const uint32_t lit = ScreenFixture::PaletteColor(10), unlit = ScreenFixture::PaletteColor(7);
  for (const Case& c : cases) {
    ScreenFixture f(3);
    // Must be set before Draw, because Pass copies the state into the pass.
    f.state = c.state;
    f.Draw(1);
    // Checks the unlit rows too, so a second lit icon fails the test. A lit value of -1 matches no
    // row and so demands that the whole column is unlit.
    for (int row = 0; row < 5; ++row) {
      // The right edge of the cable's left end ring (centre (10, 45), radius 5, 3 wide).
      const uint32_t pixel = f.PagePixel(640 + 15, row_y[row] + 45);
      EXPECT_TRUE(Near(pixel, row == c.lit ? lit : unlit))
          << "state " << c.state << " row " << row << " pixel " << std::hex << pixel;
    }
  }
}

// The legacy windows the screens paint: (first column, first row, source width, source rows,
// width, height) of each show_bitmap.
TEST(TerminalPicture, WindowsOfTheLegacyPage) {
  struct Case {
    int layout, mode;
    std::vector<std::vector<int32_t>> windows;
  };
  // The first row is the page height less the 480 rows shown: 720 - 480 = 240, 500 - 480 = 20,
  // 1280 - 480 = 800. The strip starts at row 0 instead.
  const Case cases[] = {
      {1, 1, {{0, 240, 960, 720, 640, 480}}},    // a surface taller than 480: its bottom rows
      {3, 3, {{0, 0, 800, 480, 640, 480}}},
      {4, 1, {{0, 20, 800, 500, 640, 480}}},     // the bottom 480 rows of a taller page
      {6, 3, {{0, 800, 800, 1280, 640, 480}}},
      {4, 2, {}},                                // download mode on layouts 4 to 6: no picture
      {5, 2, {}},
      {6, 2, {}},
      {3, 5, {{0, 0, 800, 480, 640, 80}}},       // the strip: the top 80 rows
      {1, 4, {}},
  };
  for (const Case& c : cases) {
    ScreenFixture f(c.layout);
    f.Draw(c.mode);
    // Compares the whole list, so an extra or repeated show_bitmap fails as well, and an empty
    // list demands that none was called.
    EXPECT_EQ(f.fb->bitmaps, c.windows) << "layout " << c.layout << " mode " << c.mode;
  }
}

// Each half removes one input the picture needs. The first half looks at the recorded calls, the
// second at the pixels.
TEST(TerminalPicture, WithoutLegacyScreenOrColoursNothingIsPainted) {
  ScreenFixture f(3);
  f.PreparePage();
  ScreenPass pass = f.Pass();
  pass.legacy = nullptr;
  vemtic::display::DrawSystemScreen(pass, 3, 3);
  EXPECT_TRUE(f.fb->bitmaps.empty());
  // Taken after the pass without a picture. The second pass draws over the same page without
  // clearing it, and (100, 100) lies inside the 640 x 480 picture area, so a painted picture could
  // change this pixel.
  const uint32_t before = f.PagePixel(100, 100);
  pass = f.Pass();
  pass.color_table = nullptr;
  vemtic::display::DrawSystemScreen(pass, 3, 3);
  EXPECT_EQ(f.PagePixel(100, 100), before);
}

// Positions are start points in page units. On the 500 high page of layout 4 the two lines begin
// 20 and 40 below the top.
TEST(Screens, TextsOfTheFixedScreens) {
  ScreenFixture f(4);
  f.Draw(3);
  const Shown* first = f.fb->Find("System is in an invalid state. Visualisation may not be started.");
  const Shown* second = f.fb->Find("Use a diagnostic tool to check system state and messages.");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NEAR(first->y, 480, 0.01);
  EXPECT_NEAR(second->y, 460, 0.01);

  // Draw clears the record of shown texts, so first and second dangle from here on and must not be
  // read again.
  f.Draw(4);
  const Shown* pextal = f.fb->Find("PagePextal");
  ASSERT_NE(pextal, nullptr);
  EXPECT_NEAR(pextal->x, 100, 0.01);
  EXPECT_NEAR(pextal->y, 250, 0.01);
  EXPECT_TRUE(f.fb->Showed("page not supported"));

  f.Draw(5);
  for (const char* label : {"START", "STOP", "0", "9", "."}) EXPECT_TRUE(f.fb->Showed(label)) << label;
}

// ---- reference pictures ----

std::string GoldenPath(const std::string& name) { return std::string(SYSTEM_SCREENS_GOLDEN_DIR) + "/" + name + ".png"; }

// Compares the frame buffer with its reference picture; a missing reference (or
// VEMTIC_UPDATE_GOLDEN=1) writes it and fails, so that it is looked at before it is committed.
void ExpectMatchesGolden(ScreenFixture& f, const std::string& name) {
  // Cairo may hold back drawing, so the surface is flushed before its pixels are read directly.
  cairo_surface_t* frame = cairo_get_target(f.fb->context());
  cairo_surface_flush(frame);
  const std::string path = GoldenPath(name);
  const char* update = std::getenv("VEMTIC_UPDATE_GOLDEN");
  cairo_surface_t* golden = cairo_image_surface_create_from_png(path.c_str());
  // On failure cairo returns a surface in an error state, not a null pointer, so the status is
  // what tells a missing or unreadable file. That surface is destroyed like a valid one.
  if ((update && std::string(update) == "1") || cairo_surface_status(golden) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(golden);
    std::filesystem::create_directories(SYSTEM_SCREENS_GOLDEN_DIR);
    ASSERT_EQ(cairo_surface_write_to_png(frame, path.c_str()), CAIRO_STATUS_SUCCESS);
    FAIL() << "reference picture written: " << path;
  }
  const int width = cairo_image_surface_get_width(frame), height = cairo_image_surface_get_height(frame);
  // The sizes must agree before the loop, which indexes both pictures with the frame's width and
  // height. ASSERT leaves this function at once on a mismatch.
  ASSERT_EQ(cairo_image_surface_get_width(golden), width) << name;
  ASSERT_EQ(cairo_image_surface_get_height(golden), height) << name;
  // Strides are in bytes and may include padding at the row end. Dividing by 4 gives the step in
  // 32-bit pixels, kept separately for each surface.
  const int frame_stride = cairo_image_surface_get_stride(frame) / 4;
  const int golden_stride = cairo_image_surface_get_stride(golden) / 4;
  const auto* a = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(frame));
  const auto* b = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(golden));
  // Font rasterisation may differ by a few levels at glyph edges; anything else is a change.
  long differing = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (!Near(a[y * frame_stride + x], b[y * golden_stride + x], 24)) ++differing;
    }
  }
  cairo_surface_destroy(golden);
  // Allows one pixel in 2000 to differ: an 800 x 480 page has 384000 pixels, so up to 192 may be
  // off by more than 24 levels in some channel.
  EXPECT_LE(differing, static_cast<long>(width) * height / 2000) << name << ": " << differing << " pixels differ";
}

// One reference picture. The name serves both as the file name and as the test name, so it must be
// unique and hold only letters, digits and underscores.
struct GoldenCase {
  const char* name;
  int layout, mode;
  sysstate_t state;
  uint32_t expanded, second_set;
};

// Lets GoogleTest print the case by name instead of dumping its bytes. It has to stay in the
// namespace of GoldenCase to be found.
std::ostream& operator<<(std::ostream& out, const GoldenCase& c) { return out << c.name; }

class ScreenGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(ScreenGolden, MatchesReferencePicture) {
  const GoldenCase& c = GetParam();
  ScreenFixture f(c.layout);
  f.state = c.state;
  // Fixed contents for the download panel: a short text, a bar at 75 percent (150 of 200), a bar
  // with unknown total, and a text long enough to wrap. Changing them invalidates the reference
  // pictures that show the panel.
  f.items.push_back(TextItem("Compiling", "vemprj.ps"));
  f.items.push_back(BarItem("Download", 200, 150));
  f.items.push_back(BarItem("Flash", 0, 42));
  f.items.push_back(TextItem("Error", "the project could not be compiled because a procedure was not found", true));
  // The keypad state is global and the fixture's constructor resets it, so it is set only after
  // the fixture exists. The destructor resets it again for the next test.
  vemtic::display::keypad_state().expanded = c.expanded;
  vemtic::display::keypad_state().second_set = c.second_set;
  f.Draw(c.mode);
  ExpectMatchesGolden(f, c.name);
}

const GoldenCase kGoldenCases[] = {
    {"layout1_startup", 1, 1, SYSSTATE_DATA_DOWNLOAD, 0, 0},
    {"layout1_keypad_compact", 1, 3, SYSSTATE_DONT_DISTURB_VISUALISATION, 0, 0},
    {"layout1_keypad_full", 1, 3, SYSSTATE_DONT_DISTURB_VISUALISATION, 1, 0},
    {"layout1_pextal", 1, 4, SYSSTATE_DONT_DISTURB_VISUALISATION, 0, 0},
    {"layout2_startup", 2, 1, SYSSTATE_CONNECTED, 0, 0},
    {"layout2_keypad", 2, 3, SYSSTATE_DONT_DISTURB_VISUALISATION, 0, 0},
    {"layout3_startup", 3, 1, SYSSTATE_CONNECTING_IP2, 0, 0},
    {"layout3_keypad_first", 3, 3, SYSSTATE_DONT_DISTURB_VISUALISATION, 0, 0},
    {"layout3_keypad_second", 3, 3, SYSSTATE_DONT_DISTURB_VISUALISATION, 0, 1},
    {"layout3_startstop", 3, 5, SYSSTATE_CONNECTING, 0, 0},
    {"layout4_startup", 4, 1, SYSSTATE_DATA_WAITING, 0, 0},
    {"layout4_download", 4, 2, SYSSTATE_DATA_DOWNLOAD, 0, 0},
    {"layout4_invalid", 4, 3, SYSSTATE_DONT_DISTURB_VISUALISATION, 0, 0},
    {"layout5_startup", 5, 1, SYSSTATE_DATA_RECEIVED, 0, 0},
    {"layout5_invalid", 5, 3, SYSSTATE_DONT_DISTURB_VISUALISATION, 0, 0},
    {"layout6_download", 6, 2, SYSSTATE_DATA_DOWNLOAD, 0, 0},
    {"layout6_invalid", 6, 3, SYSSTATE_DONT_DISTURB_VISUALISATION, 0, 0},
};

// Names each test after its case, so a single layout can be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Layouts, ScreenGolden, ::testing::ValuesIn(kGoldenCases),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace screens_test

namespace screens_test {
namespace {

// The touch zone spans x .. x + w - 1 and y .. y + h - 1 in whole units.
TEST(TouchTest, ZoneEdges) {
  struct Case {
    double x, y;
    bool inside;
  };
  // The zone starts at (100, 100) and is 50 x 40, so 149 and 139 are the last coordinates inside,
  // while 150 and 140 are already outside.
  const Case cases[] = {
      {100, 100, true},  {149, 139, true},  {125, 120, true}, {99, 120, false},
      {150, 120, false}, {125, 99, false},  {125, 140, false},
  };
  ScreenFixture f(3);
  f.PreparePage();
  for (const Case& c : cases) {
    ScreenPass pass = f.Pass();
    pass.touch_valid = true;
    f.DevicePoint(c.x, c.y, &pass.touch_x, &pass.touch_y);
    Painter painter(pass);
    EXPECT_EQ(painter.TouchTest(100, 100, 50, 40), c.inside) << c.x << ", " << c.y;
  }
  // Here touch_valid is not set. The zone covers the whole 800 x 480 page, so position cannot be
  // the reason for the miss.
  ScreenPass untouched = f.Pass();
  Painter painter(untouched);
  EXPECT_FALSE(painter.TouchTest(0, 0, 800, 480)) << "no touch fetched";
}

// A path left behind by earlier drawing does not widen a zone.
TEST(TouchTest, IgnoresALeftoverPath) {
  ScreenFixture f(3);
  f.PreparePage();
  ScreenPass pass = f.Pass();
  pass.touch_valid = true;
  f.DevicePoint(400, 300, &pass.touch_x, &pass.touch_y);
  // Leaves an open path around the touch point, from (390, 290) to (410, 310), far from the tested
  // zone. If the zone were added to this path instead of starting a new one, the touch at (400,
  // 300) would count as a hit.
  f.fb->moveto(390, 290);
  f.fb->rlineto(20, 0);
  f.fb->rlineto(0, 20);
  f.fb->rlineto(-20, 0);
  Painter painter(pass);
  EXPECT_FALSE(painter.TouchTest(0, 0, 50, 50));
}

}  // namespace
}  // namespace screens_test
