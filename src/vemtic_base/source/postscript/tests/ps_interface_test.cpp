/*
 * Checks the common behaviour of the drawing engines through probes that log calls instead of
 * drawing: colour packing, palette indices and flashing, then the state kept by the do-nothing
 * engines, the factory's choice of engine, and the numeric helpers. The colour tests set up a
 * container, wrap it in a probe and compare the logged calls with tables of expected values. Some
 * state is global: the legacy services, the maker log and the clipping switch. ScopedPalette
 * clears the first on leaving its scope, and building a ProbeMakers resets the other two, so tests
 * do not inherit them from each other.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

#include "display_std_lib/clock.h"
#include "engine_fixture.h"
#include "ps_legacy/PS_Legacy.h"
#include "vemtic_engine/ps_legacy_services.h"
#include "vemtic_engine/ps_numeric.h"

using PostScript::RenderingEngineType;

namespace {

// A 16-colour legacy palette for the tests: index n is grey n/15, 16 white, 17 black.
void grey_palette(uint32_t index, double* r, double* g, double* b, uint32_t, uint32_t) {
  // 16 and 17 are picked out before the division, because 16/15 and 17/15 would lie above the full
  // level of 1.0. Index 5 gives 5/15, a third of full white.
  const double level = index == 16 ? 1.0 : index == 17 ? 0.0 : index / 15.0;
  *r = *g = *b = level;
}
uint32_t palette16() { return 0; }
uint32_t palette256() { return 1; }

// Registers the grey palette for one scope and takes it away again at the end. Declare it before
// the container and the probe, as the palette test does: locals go in reverse order, so the
// palette then outlives both.
struct ScopedPalette {
  explicit ScopedPalette(uint32_t (*mode)()) {
    LegacyGraphicServices s{};
    s.palette_rgb = grey_palette;
    s.uses_palette256 = mode;
    ps_set_legacy_services(&s);
  }
  ~ScopedPalette() { ps_set_legacy_services(nullptr); }
};

// Puts the container's flash phase on (the first toggle after 581 ms).
void SetFlashPhase(RuntimeContainer& container, vemtic::ManualClock& clock) {
  clock.AdvanceMs(581);
  container.UpdateFlashState();
  // A failed ASSERT leaves this helper but not the test that called it, which goes on with the
  // phase still off.
  ASSERT_EQ(container.GetFlashPhase(), 1u);
}

// The packed word holds red, green and blue from the high byte down: FF is 255/255 = 1.0, 80 is
// 128/255 and 00 is 0. A requested colour of -1 means that none is being held back by flashing.
TEST(PSColour, SetColorSplitsPackedRgb) {
  ContainerFixture f;
  ColourProbe probe(f.container);
  probe.setcolor(0x00FF8000);
  ASSERT_EQ(probe.rgb_calls.size(), 1u);
  EXPECT_DOUBLE_EQ(probe.rgb_calls[0][0], 1.0);
  EXPECT_DOUBLE_EQ(probe.rgb_calls[0][1], 128 / 255.0);
  EXPECT_DOUBLE_EQ(probe.rgb_calls[0][2], 0.0);
  EXPECT_EQ(probe.GetRequestedColor(), -1);
}

TEST(PSColour, CurrentColorPacksComponents) {
  ContainerFixture f;
  ColourProbe probe(f.container);
  struct Case {
    double r, g, b;
    uint32_t packed;
  };
  // Components are rounded, not cut off: 0.5 * 255 = 127.5 packs as 0x80, and 0.25 * 255 = 63.75
  // packs as 0x40. Cutting off would give 0x7F and 0x3F.
  const Case cases[] = {
      {1.0, 1.0, 1.0, 0x00FFFFFF}, {0.5, 0.0, 0.0, 0x00800000}, {0.0, 0.0, 0.0, 0x00000000},
      {0.0, 1.0, 0.25, 0x0000FF40}, {128 / 255.0, 0.0, 1.0, 0x008000FF},
  };
  for (const Case& c : cases) {
    probe.setrgbcolor(c.r, c.g, c.b);
    uint32_t out = 0;
    EXPECT_EQ(probe.currentcolor(&out), c.packed) << c.r << " " << c.g << " " << c.b;
    EXPECT_EQ(out, c.packed);
    // The output pointer may be null; the return value carries the same packed colour.
    EXPECT_EQ(probe.currentcolor(nullptr), c.packed);
  }
}

// Alpha is neither stored nor multiplied into the components: with an alpha of 0.1 they read back
// unchanged.
TEST(PSColour, SetRgbaColorDropsAlpha) {
  ContainerFixture f;
  ColourProbe probe(f.container);
  probe.setrgbacolor(0.2, 0.4, 0.6, 0.1);
  double r, g, b;
  probe.currentrgbcolor(&r, &g, &b);
  EXPECT_DOUBLE_EQ(r, 0.2);
  EXPECT_DOUBLE_EQ(g, 0.4);
  EXPECT_DOUBLE_EQ(b, 0.6);
}

TEST(PSColour, IndexColoursByPaletteMode) {
  // index given, engine draws through the legacy graphic, palette mode -> expected drawing
  struct Case {
    int32_t index;
    bool legacy;
    bool palette256;
    bool inverse;
    int32_t graphic_colour;  // -1: drawn as RGB
    // Compared in the RGB cases alone; rows with a graphic colour leave it at 0.0.
    double grey;
  };
  const Case cases[] = {
      {18, false, true, false, -1, 1.0},  // first base colour: white
      {19, false, true, false, -1, 0.0},  // second base colour: black
      {18, false, true, true, -1, 0.0},   // inverse: first base colour is black
      {19, false, true, true, -1, 1.0},
      {5, false, true, false, -1, 5 / 15.0},
      {17, true, false, false, 0, 0.0},   // 16-colour palette: 17 becomes 0
      {16, true, false, false, 15, 0.0},  // and 16 becomes 15
      {18, true, false, false, 15, 0.0},
      {7, true, false, false, 7, 0.0},
      {17, true, true, false, -1, 0.0},   // 256-colour palette: drawn as RGB
  };
  for (const Case& c : cases) {
    ScopedPalette palette(c.palette256 ? palette256 : palette16);
    ContainerFixture f;
    f.container.SetInverseMode(c.inverse ? 1 : 0);
    ColourProbe probe(f.container, c.legacy);
    probe.setcolorindex(c.index);
    SCOPED_TRACE(c.index);
    // An index takes exactly one of two ways, a colour number for the legacy graphic or an RGB
    // call, so each branch also checks that the other log stayed empty. One channel is enough for
    // RGB, as the expected colours are greys.
    if (c.graphic_colour >= 0) {
      ASSERT_EQ(probe.graphic_colours.size(), 1u);
      EXPECT_EQ(probe.graphic_colours[0], c.graphic_colour);
      EXPECT_TRUE(probe.rgb_calls.empty());
    } else {
      ASSERT_EQ(probe.rgb_calls.size(), 1u);
      EXPECT_NEAR(probe.rgb_calls[0][0], c.grey, 1e-12);
      EXPECT_TRUE(probe.graphic_colours.empty());
    }
  }
}

// Hiding a colour takes both flashing switched on and the container's phase on. The engine then
// draws the background but keeps the requested colour, so a program reading the current colour
// still gets its own red. The manual clock is installed before the container is built, so time
// moves only by AdvanceMs.
TEST(PSFlashing, FlashPhaseShowsBackgroundAndRemembersColour) {
  vemtic::ManualClock clock(1'000'000'000);
  vemtic::ScopedClock use(clock);
  ContainerFixture f;
  ColourProbe probe(f.container);
  probe.setflash(1);
  SetFlashPhase(f.container, clock);

  // Drops the calls logged during the set-up, so that the count below belongs to setcolor.
  probe.rgb_calls.clear();
  probe.setcolor(0x00FF0000);
  ASSERT_EQ(probe.rgb_calls.size(), 1u);
  EXPECT_EQ(probe.rgb_calls[0], (std::vector<double>{0.0, 0.0, 0.0}));  // 17: black
  EXPECT_EQ(probe.GetRequestedColor(), 0x00FF0000);
  EXPECT_EQ(probe.currentcolor(nullptr), 0x00FF0000u);

  probe.setflash(0);  // the red colour is drawn again
  EXPECT_EQ(probe.rgb_calls.back(), (std::vector<double>{1.0, 0.0, 0.0}));
  EXPECT_EQ(probe.GetRequestedColor(), -1);
}

TEST(PSFlashing, IndexColourDuringFlashPhaseDrawsSecondBaseColour) {
  vemtic::ManualClock clock(1'000'000'000);
  vemtic::ScopedClock use(clock);
  ContainerFixture f;
  ColourProbe probe(f.container);
  probe.setflash(1);
  SetFlashPhase(f.container, clock);
  probe.rgb_calls.clear();
  probe.setcolorindex(16);
  EXPECT_EQ(probe.rgb_calls.back(), (std::vector<double>{0.0, 0.0, 0.0}));
  // The request is remembered as the index 16, not as a packed RGB value. The next 581 ms toggle
  // the phase back, and setting the colour again draws white and clears the memory to -1.
  EXPECT_EQ(probe.GetRequestedColor(), 16);
  // Off phase: the real colour again.
  clock.AdvanceMs(581);
  f.container.UpdateFlashState();
  probe.setcolorindex(16);
  EXPECT_EQ(probe.rgb_calls.back(), (std::vector<double>{1.0, 1.0, 1.0}));
  EXPECT_EQ(probe.GetRequestedColor(), -1);
}

// The counterpart of the tests above: the phase is on but setflash was not called, so green is
// drawn at once and nothing is remembered.
TEST(PSFlashing, WithoutFlashingTheColourIsDrawn) {
  vemtic::ManualClock clock(1'000'000'000);
  vemtic::ScopedClock use(clock);
  ContainerFixture f;
  ColourProbe probe(f.container);
  SetFlashPhase(f.container, clock);
  probe.setcolor(0x0000FF00);
  EXPECT_EQ(probe.rgb_calls.back(), (std::vector<double>{0.0, 1.0, 0.0}));
  EXPECT_EQ(probe.GetRequestedColor(), -1);
}

// The enabled flag is plain storage here: it can be switched on although the engine reports no
// clipping support.
TEST(PSBase, ClippingFlagsOfABackEndThatKeepsTheBase) {
  ContainerFixture f;
  PS_Dummy dummy(f.container);
  EXPECT_EQ(dummy.isClippingSupported(), 0u);
  EXPECT_EQ(dummy.isClippingEnabled(), 0u);
  dummy.setClippingEnabled(1);
  EXPECT_EQ(dummy.isClippingEnabled(), 1u);
  dummy.setClippingEnabled(0);
  EXPECT_EQ(dummy.isClippingEnabled(), 0u);
}

// ---- do-nothing engines ----

TEST(PSWithoutBackend, StartsWhiteWithZeroMatrix) {
  ContainerFixture f;
  PS_Without_Backend& e = f.engine;
  EXPECT_EQ(e.getType(), 333u);
  EXPECT_STREQ(e.getName(), "PS_Without_Backend");
  double r, g, b;
  e.currentrgbcolor(&r, &g, &b);
  // A sum of 3.0 stands for three components at their full value of 1.0.
  EXPECT_EQ(r + g + b, 3.0);
  // The current matrix starts as six zeros, while the default matrix is the identity; the two are
  // not interchangeable before a setmatrix.
  double m[6];
  e.currentmatrix(m);
  for (double v : m) EXPECT_EQ(v, 0.0);
  e.defaultmatrix(m);
  EXPECT_EQ(std::vector<double>(m, m + 6), (std::vector<double>{1, 0, 0, 1, 0, 0}));
  EXPECT_EQ(e.getwidth(), 640.0);
  EXPECT_EQ(e.getheight(), 480.0);
  f.container.SetPageSize(320, 200);
  double w, h;
  e.currentpagesize(&w, &h);
  EXPECT_EQ(w, 320.0);
  EXPECT_EQ(h, 200.0);
  EXPECT_EQ(e.currentzoomx(), 100);
  EXPECT_EQ(e.currentfitscale(), 1.0);
}

// The point is kept in the coordinates of the moment, so a change of the coordinate system changes
// its numbers. Moving the origin by (5, 5) turns (10, 20) into (5, 15).
TEST(PSWithoutBackend, CurrentPointFollowsPathOperations) {
  ContainerFixture f;
  PS_Without_Backend& e = f.engine;
  auto point = [&] {
    double x, y;
    e.currentpoint(&x, &y);
    return std::make_pair(x, y);
  };
  EXPECT_EQ(point(), std::make_pair(0.0, 0.0));
  e.moveto(10, 20);
  e.translate(5, 5);
  EXPECT_EQ(point(), std::make_pair(5.0, 15.0));
  // Scaling divides the point: 5 / 2 = 2.5. A factor of 0 gives the coordinate 0 instead of a
  // division by zero.
  e.scale(2, 0);
  EXPECT_EQ(point(), std::make_pair(2.5, 0.0));
  e.newpath();
  EXPECT_EQ(point(), std::make_pair(0.0, 0.0));
  // Relative moves start from the stored point, also after newpath.
  e.rmoveto(3, 4);
  // newpath makes the point read as (0, 0) but leaves the stored (2.5, 0) in place, so the two
  // relative steps give 2.5 + 3 + 1 = 6.5 and 0 + 4 + 1 = 5.
  e.rlineto(1, 1);
  EXPECT_EQ(point(), std::make_pair(6.5, 5.0));
  // The arc leaves the point at its end angle: radius 10 at 90 degrees is (0, 10), compared with a
  // tolerance because of the sine and cosine.
  e.arc(0, 0, 10, 0, 90);
  EXPECT_NEAR(point().first, 0.0, 1e-6);
  EXPECT_NEAR(point().second, 10.0, 1e-6);
  e.curveto(1, 1, 2, 2, 7, 8);
  EXPECT_EQ(point(), std::make_pair(7.0, 8.0));
  EXPECT_EQ(e.copypage(), 0u);  // point (0, 0), still valid
  EXPECT_EQ(point(), std::make_pair(0.0, 0.0));
  e.lineto(1, 2);
  EXPECT_EQ(e.ineofill(1, 2), 0u);
  EXPECT_EQ(point(), std::make_pair(0.0, 0.0));
  const double m[6] = {2, 0, 0, 2, 9, 9};
  e.moveto(4, 4);
  // Unlike translate and scale, setmatrix does not convert the point (4, 4); it reads as (0, 0)
  // afterwards.
  e.setmatrix(m);
  EXPECT_EQ(point(), std::make_pair(0.0, 0.0));
  double got[6];
  e.currentmatrix(got);
  EXPECT_EQ(got[4], 9.0);
  // The offsets are added to the last two elements as they stand, 9 + 1 = 10 and 9 + 2 = 11; the
  // matrix's scale of 2 does not enter.
  e.translate(1, 2);
  e.currentmatrix(got);
  EXPECT_EQ(got[4], 10.0);
  EXPECT_EQ(got[5], 11.0);
}

TEST(PSWithoutBackend, KeepsWhatOperatorsReadBack) {
  ContainerFixture f;
  PS_Without_Backend& e = f.engine;
  e.setlinecap(2);
  e.setlinejoin(1);
  e.setantialias(4);
  EXPECT_EQ(e.currentlinecap(), 2);
  EXPECT_EQ(e.currentlinejoin(), 1);
  EXPECT_EQ(e.currentantialias(), 4);
  double w = -1, h = -1;
  e.stringwidth("abc", &w, &h);
  EXPECT_EQ(w, 0.0);
  EXPECT_EQ(h, 0.0);
  e.stringwidth("abc", nullptr, nullptr);
  // This engine ignores requests for clipping and flashing: both still read as off after being
  // switched on.
  e.setClippingEnabled(1);
  EXPECT_EQ(e.isClippingEnabled(), 0u);
  e.setflash(1);
  EXPECT_EQ(e.IsFlashing(), 0u);
  EXPECT_EQ(e.selectfont("x", 10), 0);
  EXPECT_EQ(e.currentfont(), nullptr);
}

TEST(PSDummy, AnswersAndLegacyFlagByEngineCode) {
  ContainerFixture f;
  PS_Dummy d(f.container);
  EXPECT_EQ(d.getType(), 99u);
  EXPECT_STREQ(d.getName(), "PS_Dummy");
  d.setlinewidth(2.5);
  double lw = 0;
  d.currentlinewidth(&lw);
  EXPECT_EQ(lw, 2.5);
  double w = 0, h = 0;
  d.stringwidth("x", &w, &h);
  EXPECT_EQ(w, 20.0);
  EXPECT_EQ(h, 10.0);
  double x = 123, y = 456;
  d.currentpoint(&x, &y);  // outputs stay unwritten
  EXPECT_EQ(x, 123);
  EXPECT_EQ(y, 456);
  // The code given to the constructor decides the legacy answer; of the codes listed, 1, 5, 7 and
  // 211 count as legacy. The last check shows that a dummy built without a code does too.
  struct Case {
    uint32_t code;
    bool_t legacy;
  };
  const Case cases[] = {{1, 1}, {2, 0}, {3, 0}, {4, 0}, {5, 1}, {6, 0}, {7, 1}, {102, 0}, {202, 0}, {207, 0}, {211, 1}};
  for (const Case& c : cases) EXPECT_EQ(PS_Dummy(f.container, c.code).isLegacyGraphic(), c.legacy) << c.code;
  EXPECT_EQ(d.isLegacyGraphic(), 1u);
}

// ---- factory ----

// Test makers that record what the factory asked for.
struct MakerLog {
  uint32_t code = 0;
  int32_t option = 0;
  bool_t has_legacy = 0;
  int wraps = 0;
};
// The makers are plain functions without a context argument, so what they were asked for is kept
// in globals.
MakerLog g_log;

// Counts its live instances, so a test can tell whether the factory destroyed an engine that it
// did not return.
class ClippingProbe : public PS_Dummy {
 public:
  ClippingProbe(PsBackendHost& c, bool supported) : PS_Dummy(c, 2), supported_(supported) { ++alive; }
  ~ClippingProbe() override { --alive; }
  bool_t isClippingSupported() override { return supported_ ? 1 : 0; }
  static int alive;

 private:
  bool supported_;
};
int ClippingProbe::alive = 0;
bool g_fb_clips = true;

PS* MakeFb(PsBackendHost& c, uint32_t code, int32_t option, bool_t has_legacy, double, double) {
  g_log.code = code;
  g_log.option = option;
  g_log.has_legacy = has_legacy;
  auto* fb = new ClippingProbe(c, g_fb_clips);
  // Clipping is switched on here so that a later reading of 0 proves that the factory switched it
  // off.
  fb->setClippingEnabled(1);
  return fb;
}
PS* MakeWrap(PsBackendHost&, PS* engine) {
  ++g_log.wraps;
  return engine;  // the probe stands for its own wrapper
}
PS* MakeDummy6(PsBackendHost& c, double, double, int32_t) { return new PS_Dummy(c, 6); }
PS* MakeDummy5(PsBackendHost& c, double, double, int32_t) { return new PS_Dummy(c, 5); }
PS* MakeLegacyPage(PsBackendHost& c, double, double) { return new PS_Dummy(c, 11); }
// Reads nothing from its argument and takes the container from GetInstance, so a container must
// exist when it is called.
PS* MakeLegacyCopy(const PS_Legacy&) { return new PS_Dummy(*RuntimeContainer::GetInstance(), 1); }

// A table of probe makers for every back-end.
struct ProbeMakers : PSEngineMakers {
  ProbeMakers() {
    cairo_fb = MakeFb;
    clipping = MakeWrap;
    cairo_recording = MakeDummy6;
    canvas = MakeDummy5;
    legacy_page = MakeLegacyPage;
    legacy_copy = MakeLegacyCopy;
    g_log = MakerLog{};
    g_fb_clips = true;
  }
};

// Boils an engine down to one number: 0 for none, 99 for a dummy, 1099 for a dummy that counts as
// legacy, otherwise the engine's own type. It takes ownership, so the engine is gone on return.
uint32_t CodeOf(std::unique_ptr<PS> owned) {
  PS* engine = owned.get();
  if (!engine) return 0;
  if (auto* d = dynamic_cast<PS_Dummy*>(engine)) return d->isLegacyGraphic() ? 1000 + d->getType() : d->getType();
  return engine->getType();
}

// A back-end whose maker is missing from the table gives null, not a substitute engine. Code 1
// yields an engine of type 11, so the requested code and the reported type differ. Code 300 needs
// no maker and gives the do-nothing engine.
TEST(PSFactory, CodesWithoutRegisteredBackEnds) {
  ContainerFixture f;
  const uint32_t none_codes[] = {2, 3, 4, 5, 6, 7, 102, 202, 211, 999, 0};
  // A table with the legacy back-end only.
  PSEngineMakers core;
  core.legacy_page = ps_legacy_make_page;
  core.legacy_copy = ps_legacy_make_copy;
  for (uint32_t code : none_codes) EXPECT_EQ(PS::Create(core, f.container, code, 1, nullptr, 10, 10), nullptr) << code;
  // The legacy engine.
  std::unique_ptr<PS> legacy(PS::Create(core, f.container, 1, 1, nullptr, 10, 10));
  ASSERT_NE(legacy, nullptr);
  EXPECT_EQ(legacy->getType(), 11u);
  std::unique_ptr<PS> plain(PS::Create(core, f.container, 300, 1, nullptr, 10, 10));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->getType(), 333u);
  double r, g, b;
  plain->currentrgbcolor(&r, &g, &b);
  EXPECT_EQ(r + g + b, 3.0);
}

TEST(PSFactory, CodesWithRegisteredBackEnds) {
  ContainerFixture f;
  const ProbeMakers makers;
  PS_Legacy* some_legacy = reinterpret_cast<PS_Legacy*>(&f.engine);  // only passed through
  struct Case {
    uint32_t code;
    int32_t option;
    PS_Legacy* legacy;
    uint32_t made;  // 0: none
  };
  // Code 1 with option 0 and code 211 both need an existing legacy engine and give nothing without
  // one. Codes 3, 4 and 7 give nothing even with the probe makers filled in.
  const Case cases[] = {
      {6, 1, nullptr, 99},           {5, 1, nullptr, 1099},          {2, 1, nullptr, 99},
      {202, 1, nullptr, 99},         {1, 1, nullptr, 1099},          {1, 0, nullptr, 0},
      {1, 0, some_legacy, 1099},     {211, 1, nullptr, 0},           {211, 1, some_legacy, 1099},
      {3, 1, nullptr, 0},            {4, 1, nullptr, 0},             {7, 1, nullptr, 0},
      {999, 1, nullptr, 0},          {300, 1, nullptr, 333},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodeOf(PS::Create(makers, f.container, c.code, c.option, c.legacy, 10, 10)), c.made) << c.code;
  }
}

TEST(PSFactory, ClippedFrameBufferIsWrappedWithClippingOff) {
  ContainerFixture f;
  const ProbeMakers makers;
  std::unique_ptr<PS> wrapped(PS::Create(makers, f.container, 102, 1, nullptr, 10, 10));
  ASSERT_NE(wrapped, nullptr);
  EXPECT_EQ(g_log.wraps, 1);
  EXPECT_EQ(g_log.code, 102u);
  EXPECT_EQ(wrapped->isClippingEnabled(), 0u);
  // The first engine has to go before the count of live probes below, which then shows whether the
  // second one was destroyed.
  wrapped.reset();

  // An engine that cannot clip is destroyed and nothing is returned.
  g_fb_clips = false;
  EXPECT_EQ(PS::Create(makers, f.container, 102, 1, nullptr, 10, 10), nullptr);
  EXPECT_EQ(ClippingProbe::alive, 0);
  // Still 1 from the first call: the wrapper was not asked to wrap the engine that cannot clip.
  EXPECT_EQ(g_log.wraps, 1);
}

TEST(PSFactory, EngineNames) {
  const char* names[] = {"KorvaldeFb", "CairoFb", "CairoPng", "CairoSvg", "KorvaldeCanvas", "CairoRecording", "CairoPdf"};
  for (uint32_t code = 1; code <= 7; ++code) EXPECT_STREQ(RenderingEngineType::Name(code), names[code - 1]);
  EXPECT_EQ(RenderingEngineType::Name(0), nullptr);
  EXPECT_EQ(RenderingEngineType::Name(102), nullptr);
}

// ---- numeric helpers ----

TEST(Numeric, ToleranceTable) {
  EXPECT_TRUE(float_is_zero(1e-7f));
  EXPECT_FALSE(float_is_zero(2e-7f));
  EXPECT_TRUE(float_is_zero(-0.0f));
  EXPECT_TRUE(float_equal(1.0f, 1.0000001f));
  EXPECT_FALSE(float_equal(1.0f, 1.001f));
  // Values of opposite sign count as different in the ulps comparison, even the two zeros, which
  // the == operator calls equal.
  EXPECT_FALSE(float_almost_equal_ulps(16, -0.0f, 0.0f));
  EXPECT_TRUE(float_almost_equal_ulps(16, 1000.0f, std::nextafter(1000.0f, 2000.0f)));
  EXPECT_FALSE(float_almost_equal_ulps(16, -1.0f, 1.0f));
  EXPECT_TRUE(float_almost_equal_ulps(0, 3.0f, 3.0f));
  EXPECT_TRUE(double_is_zero(1e-8));
  EXPECT_TRUE(double_equal(0.1, 0.1 + 1e-9));
  EXPECT_FALSE(double_equal(0.1, 0.2));
}

TEST(Numeric, RoundToInt) {
  struct Case {
    float x;
    int32_t r;
  };
  // Halves go away from zero, 2.5 to 3 and -2.5 to -3, but the step lies slightly below a half:
  // 0.499 already gives 1 while 0.498 gives 0. Values outside the int32 range stop at its ends,
  // and NaN gives 0.
  const Case cases[] = {{2.5f, 3}, {-2.5f, -3}, {0.499f, 1}, {0.0f, 0}, {0.498f, 0}, {-0.498f, 0}, {7.0f, 7}, {-7.2f, -7},
                       {2.7e30f, INT32_MAX}, {-2.7e30f, INT32_MIN}, {std::numeric_limits<float>::quiet_NaN(), 0},
                       {std::numeric_limits<float>::infinity(), INT32_MAX}};
  for (const Case& c : cases) EXPECT_EQ(round_to_int(c.x), c.r) << c.x;
}

bool IsFloorRoot(int32_t v, int32_t r) {
  // Widened before the sign change, because the magnitude of INT32_MIN does not fit in an int32.
  // The squares are 64-bit too, so (r + 1) squared cannot overflow. For v = -16 and r = 4: 16 <=
  // 16 and 25 > 16.
  const uint64_t x = v < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(v)) : static_cast<uint64_t>(v);
  const uint64_t ur = static_cast<uint64_t>(r);
  return r >= 0 && ur * ur <= x && (ur + 1) * (ur + 1) > x;
}

TEST(Numeric, IntSqrtTable) {
  struct Case {
    int32_t v;
    int32_t r;
  };
  // Negative input gives the root of its magnitude, so -16 gives 4. INT32_MIN has the magnitude
  // 2147483648, which lies between 46340 squared (2147395600) and 46341 squared (2147488281).
  const Case cases[] = {{0, 0},          {1, 1},         {255, 15},      {256, 16},         {-16, 4},
                        {65535, 255},    {65536, 256},   {1023, 31},     {1024, 32},        {16383, 127},
                        {16777215, 4095}, {16777216, 4096}, {2147483647, 46340}, {INT32_MIN, 46340}, {-2147483647, 46340}};
  for (const Case& c : cases) EXPECT_EQ(int_sqrt(c.v), c.r) << c.v;
}

TEST(Numeric, IntSqrtAtEverySquareBoundary) {
  // Every change of the result lies at a square: check k*k - 1, k*k and k*k + 1 for every k,
  // signed both ways.
  for (int64_t k = 1; k <= 46341; ++k) {
    for (int64_t d = -1; d <= 1; ++d) {
      const int64_t x = k * k + d;
      // At k = 46341 even k*k - 1 is above INT32_MAX, so the last round checks nothing; 46340 is
      // the largest root.
      if (x > INT32_MAX) continue;
      const int32_t v = static_cast<int32_t>(x);
      ASSERT_TRUE(IsFloorRoot(v, int_sqrt(v))) << v;
      ASSERT_TRUE(IsFloorRoot(-v, int_sqrt(-v))) << -v;
    }
  }
}

TEST(Numeric, IntSqrtAcrossTheWholeInt32Range) {
  // A stride that visits every range of the method, from INT32_MIN to INT32_MAX.
  int64_t checked = 0;
  // The counter is 64 bits wide so that the last step can pass INT32_MAX and end the loop. The
  // stride gives about 1.05 million values, which the count at the end confirms.
  for (int64_t v = INT32_MIN; v <= INT32_MAX; v += 4099) {
    ASSERT_TRUE(IsFloorRoot(static_cast<int32_t>(v), int_sqrt(static_cast<int32_t>(v)))) << v;
    ++checked;
  }
  // The stride skips most small numbers, so those below 262144 are checked one by one.
  for (int32_t v = 0; v < (1 << 18); ++v) ASSERT_TRUE(IsFloorRoot(v, int_sqrt(v))) << v;
  EXPECT_GT(checked, 1000000);
}

}  // namespace
