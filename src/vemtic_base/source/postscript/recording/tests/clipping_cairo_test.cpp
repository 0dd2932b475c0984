// The changed-region engine over the real cairo frame buffer: what reaches the frame buffer
// through the recorder, the redraw a touch asks for, and the randomised check that every
// presented frame is pixel for pixel the frame of a full redraw.
#include <cairo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "log_engine.h"
#include "ps_cairo/PS_Cairo_Backends.h"
#include "ps_cairo_test/release_fontconfig.h"
#include "ps_recording/ps_clipping.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_test/temp_root.h"

namespace {
using PostScript::PS_Clipping;
using PostScript::PS_Recording;
using PostScript::RecordingState;

const auto* const kRelease = ::testing::AddGlobalTestEnvironment(new ReleaseFontconfig);

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Keeps a copy of every frame the host takes, as the display application does.
struct FrameHost : PostScript::FrameRenderedCallbackHandler {
  uint32_t OnRgbFrameRendered(uint32_t* pixels, uint32_t width, uint32_t height) override {
    frame.assign(pixels, pixels + static_cast<size_t>(width) * height);
    ++frames;
    return 0;
  }
  std::vector<uint32_t> frame;
  int frames = 0;
};

struct ClippedDisplay {
  ClippedDisplay() : container(kWidth, kHeight, PostScript::RenderingEngineType::WithoutBackend, 0) {
    container.SetCallbackHandler(&host);
    fb = new PS_Cairo_Fb(container, kWidth, kHeight, 1);
    clipping = std::make_unique<PS_Clipping>(container, std::unique_ptr<PS>(fb));
    container.SetActiveBackend(clipping.get());
  }
  ~ClippedDisplay() { container.SetActiveBackend(nullptr); }

  vemtic::test::TempRoot root;
  FrameHost host;
  RuntimeContainer container;
  PS_Cairo_Fb* fb;  // owned by the clipping engine
  std::unique_ptr<PS_Clipping> clipping;
};

TEST(ClippingOverCairo, ToleranceReachesOnlyACairoRenderer) {
  vemtic::test::TempRoot root;
  RuntimeContainer container(kWidth, kHeight, PostScript::RenderingEngineType::WithoutBackend, 0);
  auto* fb = new PS_Cairo_Fb(container, kWidth, kHeight, 1);
  PS_Clipping clipping(container, std::unique_ptr<PS>(fb));
  for (double tolerance : {0.05, 2.0, 0.5}) {
    clipping.settolerance(tolerance);
    EXPECT_EQ(cairo_get_tolerance(fb->context()), tolerance);
  }
  // It survives a page drawn whole: initgraphics sets the stored tolerance again.
  clipping.settolerance(0.25);
  clipping.initgraphics();
  EXPECT_EQ(cairo_get_tolerance(fb->context()), 0.25);

  // Any other renderer has no tolerance; nothing reaches it.
  std::vector<std::string> log;
  PS_Clipping other(container, std::make_unique<LogEngine>(container, &log));
  log.clear();
  other.settolerance(0.1);
  EXPECT_TRUE(log.empty());
}

// A press or release asks for a whole page; a move does not. The page of that page end is
// dropped, the next one is drawn whole and presented.
TEST(ClippingOverCairo, TouchesAskForAWholePage) {
  struct Case {
    int event;
    bool redraw;
  };
  const Case cases[] = {{PS_MOUSE_DOWN, true}, {PS_MOUSE_UP, true}, {PS_MOUSE_MOVE, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    ClippedDisplay d;
    auto page = [&](double x) {
      d.clipping->setrgbcolor(1, 1, 1);
      d.clipping->rectfill(x, 10, 20, 20);
      return d.clipping->copypage();
    };
    page(10);
    ASSERT_EQ(d.host.frames, 1);
    page(10);  // unchanged: not presented
    ASSERT_EQ(d.host.frames, 1);
    d.container.PushMouseEvent(c.event, 5, 5);
    page(10);
    EXPECT_EQ(d.host.frames, 1);
    EXPECT_EQ(d.clipping->getState(),
              c.redraw ? RecordingState::RecordAndExecuteCalls : RecordingState::RecordCalls);
    page(10);
    EXPECT_EQ(d.host.frames, c.redraw ? 2 : 1);
  }
}

TEST(ClippingOverCairo, TouchLeavesOtherEnginesAlone) {
  vemtic::test::TempRoot root;
  RuntimeContainer container(kWidth, kHeight, PostScript::RenderingEngineType::WithoutBackend, 0);
  PS_Cairo_Fb fb(container, kWidth, kHeight, 1);
  container.SetActiveBackend(&fb);
  EXPECT_EQ(container.PushMouseEvent(PS_MOUSE_DOWN, 1, 1), 0u);
  container.SetActiveBackend(nullptr);
  EXPECT_EQ(container.PushMouseEvent(PS_MOUSE_DOWN, 1, 1), 0u);
}

// ---- randomised scenes ----

enum class Kind { Rect, RectStroke, Polyline, Disc, Ring, Curve, Text, Image, Gradient };
constexpr int kKinds = 9;

struct Item {
  Kind kind = Kind::Rect;
  double tx = 0, ty = 0, angle = 0, scale = 1;  // the item's own matrix
  double r = 1, g = 1, b = 1;
  double w = 10, h = 10;  // size (rectangles, radius, curve span)
  double line = 1;        // line width, at most 6 so that strokes stay inside the margins
  std::string text;
};

const char* const kWords[] = {"Pump", "42.5 bar", "", "Boom ok", "Öl 80°C", "A", "Hydraulik", "1234567"};

struct Scene {
  std::vector<Item> items;
  std::string image;
};

Item RandomItem(std::mt19937& rng) {
  auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  Item it;
  it.kind = static_cast<Kind>(std::uniform_int_distribution<int>(0, kKinds - 1)(rng));
  it.tx = real(0, kWidth);
  it.ty = real(0, kHeight);
  it.angle = (rng() % 4 == 0) ? real(-30, 30) : 0;
  it.scale = (rng() % 4 == 0) ? real(0.5, 2) : 1;
  it.r = real(0, 1);
  it.g = real(0, 1);
  it.b = real(0, 1);
  it.w = real(2, 40);
  it.h = real(2, 30);
  it.line = real(0, 6);
  it.text = kWords[rng() % (sizeof(kWords) / sizeof(kWords[0]))];
  return it;
}

// The base matrix of the engine (y up, origin bottom left) followed by the item's own.
void ItemMatrix(const Item& it, double m[6]) {
  cairo_matrix_t base;
  cairo_matrix_init(&base, 1, 0, 0, -1, 0, kHeight - 1.0);
  cairo_matrix_translate(&base, it.tx, it.ty);
  cairo_matrix_rotate(&base, it.angle * M_PI / 180);
  cairo_matrix_scale(&base, it.scale, it.scale);
  const double out[6] = {base.xx, base.yx, base.xy, base.yy, base.x0, base.y0};
  std::memcpy(m, out, sizeof(out));
}

// Every item is one element: its own matrix first, then colour, line width and drawing.
void DrawScene(PS& ps, const Scene& scene) {
  for (const Item& it : scene.items) {
    double m[6];
    ItemMatrix(it, m);
    ps.setmatrix(m);
    ps.setrgbcolor(it.r, it.g, it.b);
    ps.setlinewidth(it.line);
    switch (it.kind) {
      case Kind::Rect: ps.rectfill(0, 0, it.w, it.h); break;
      case Kind::RectStroke: ps.rectstroke(0, 0, it.w, it.h); break;
      case Kind::Polyline:
        ps.moveto(0, 0);
        ps.lineto(it.w, it.h);
        ps.rlineto(it.h, -it.w / 2);
        ps.stroke();
        break;
      case Kind::Disc:
        ps.newpath();
        ps.arc(0, 0, it.h / 2, 0, 360);
        ps.fill();
        break;
      case Kind::Ring:
        ps.newpath();
        ps.arcn(0, 0, it.h / 2, 360, 0);
        ps.stroke();
        break;
      case Kind::Curve:
        ps.moveto(0, 0);
        ps.curveto(it.w, it.h, it.w * 2, -it.h, it.w * 3, 0);
        ps.stroke();
        break;
      case Kind::Text:
        ps.selectfont("", 8 + it.h / 3);
        ps.moveto(0, 0);
        ps.show(it.text.c_str());
        break;
      case Kind::Image: ps.show_image(scene.image.c_str()); break;
      case Kind::Gradient:
        ps.gradient_linear(0, 0, 1, 1);
        ps.gradient_color_stop_rgb(0, it.r, it.g, it.b);
        ps.gradient_color_stop_rgb(1, it.b, it.r, it.g);
        ps.gradient_finish();
        ps.rectfill(0, 0, it.w, it.h);
        ps.setrgbcolor(1, 1, 1);
        break;
    }
  }
}

// What a frame buffer shows, row after row.
std::vector<uint32_t> Pixels(PS_Cairo_Fb& fb) {
  cairo_surface_flush(cairo_get_target(fb.context()));
  std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    std::memcpy(&pixels[static_cast<size_t>(y) * kWidth], fb.getpixels() + static_cast<size_t>(y) * (fb.getstride() / 4),
                kWidth * sizeof(uint32_t));
  }
  return pixels;
}

// The frame of a full redraw: a fresh frame buffer that draws the whole scene.
std::vector<uint32_t> FullRedraw(RuntimeContainer& container, const Scene& scene) {
  PS_Cairo_Fb fb(container, kWidth, kHeight, 1);
  DrawScene(fb, scene);
  return Pixels(fb);
}

// A small PNG to show as an image item.
std::string WriteImage(vemtic::test::TempRoot& root) {
  const std::string path = root.Prepare("/images/lamp.png");
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 12, 9);
  cairo_t* cr = cairo_create(image);
  cairo_set_source_rgb(cr, 1, 0.5, 0);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 1);
  cairo_rectangle(cr, 2, 2, 4, 3);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_write_to_png(image, path.c_str());
  cairo_surface_destroy(image);
  return path;
}

// A presented frame is pixel for pixel the frame of a full redraw. A stale or missing region,
// a wrong background, a lost element or an edge shaded differently under a clip all show.
// Describes how two frames differ, or "" when they are equal.
std::string Difference(const std::vector<uint32_t>& shown, const std::vector<uint32_t>& full) {
  size_t count = 0, worst_at = 0;
  int worst = 0;
  for (size_t k = 0; k < shown.size(); ++k) {
    if (shown[k] == full[k]) continue;
    ++count;
    for (int shift = 0; shift < 32; shift += 8) {
      const int levels = std::abs(static_cast<int>((shown[k] >> shift) & 0xFF) - static_cast<int>((full[k] >> shift) & 0xFF));
      if (levels > worst) {
        worst = levels;
        worst_at = k;
      }
    }
  }
  if (count == 0) return "";
  char text[200];
  std::snprintf(text, sizeof(text), "%zu pixels differ, worst by %d levels at (%zu, %zu): shown %08x, full redraw %08x",
                count, worst, worst_at % kWidth, worst_at / kWidth, shown[worst_at], full[worst_at]);
  return text;
}

std::string Regions(const std::vector<Box>& regions) {
  std::string text;
  for (const Box& b : regions) {
    char one[96];
    std::snprintf(one, sizeof(one), "(%.1f %.1f %.1f %.1f) ", b.x0, b.y0, b.x1, b.y1);
    text += one;
  }
  return text;
}

std::string Items(const Scene& scene) {
  std::string text;
  for (const Item& it : scene.items) {
    char one[160];
    std::snprintf(one, sizeof(one), "\n kind %d at %.1f %.1f angle %.1f scale %.2f size %.1f %.1f line %.1f '%s'",
                  static_cast<int>(it.kind), it.tx, kHeight - 1 - it.ty, it.angle, it.scale, it.w, it.h, it.line,
                  it.text.c_str());
    text += one;
  }
  return text;
}

// The recorder sizes each text box by what the text measures on this page, also where the
// page before showed another text at the same place, in another size or under another matrix.
TEST(ClippingOverCairo, TextBoxesFollowTheTextsOfEachPage) {
  struct Page {
    const char* text;
    double size, scale;
  };
  // A page without text draws nothing at all.
  const Page pages[] = {{"Pump", 10, 1}, {"Pump", 10, 1}, {"Pump 1234", 10, 1}, {"Pump", 10, 1},
                        {"Pump", 14, 1}, {"Pump", 14, 2},  {"Pump", 14, 2},      {"", 14, 2},
                        {"Pump", 10, 1}, {nullptr, 0, 0},  {"Pump", 10, 1},      {"Pump 1", 10, 1},
                        {nullptr, 0, 0}, {"Pump", 10, 1}};
  ClippedDisplay d;
  for (const Page& p : pages) {
    if (!p.text) {
      d.clipping->copypage();
      continue;
    }
    SCOPED_TRACE(std::string(p.text) + " " + std::to_string(p.size) + " " + std::to_string(p.scale));
    const double m[6] = {1, 0, 0, -1, 0, kHeight - 1.0};
    d.clipping->setmatrix(m);
    d.clipping->scale(p.scale, p.scale);
    d.clipping->selectfont("", p.size);
    d.clipping->moveto(10, 50);
    d.clipping->show(p.text);
    double w = 0, h = 0, x = 0, y = 0, dx = 0, dy = 0, tx = 0, ty = 0;
    d.fb->stringwidth(p.text, &w, &h);
    d.fb->transform(10, 50, &tx, &ty);
    d.fb->dtransform(w, h, &dx, &dy);
    ASSERT_EQ(d.clipping->getTextBoxes().size(), 2u);  // the font's and the text's
    const Box box = d.clipping->getTextBoxes()[1];
    EXPECT_EQ(box.x0, tx);
    EXPECT_EQ(box.y0, ty + dy);
    EXPECT_EQ(box.x1, tx + dx);
    EXPECT_EQ(box.y1, ty);
    d.clipping->currentpoint(&x, &y);
    EXPECT_EQ(x, 10 + w);
    d.clipping->copypage();
  }
}

// A text outside the changed region is passed over in the region redraw only while nothing
// goes on from where it ended; a stroke, a move or a text that starts at its end and reaches
// into the region is drawn from the right place.
TEST(ClippingOverCairo, WhatGoesOnFromATextEndIsDrawnFromThere) {
  struct Case {
    const char* name;
    void (*goOn)(PS&);
  };
  const Case cases[] = {
      {"stroke",
       [](PS& ps) {
         ps.rlineto(150, 0);
         ps.stroke();
       }},
      {"move and text",
       [](PS& ps) {
         ps.rmoveto(125, 0);
         ps.show("X");
       }},
      {"text", [](PS& ps) { ps.show("                            Y"); }},
      {"colour, then stroke",
       [](PS& ps) {
         ps.setrgbcolor(0, 0, 1);
         ps.setlinewidth(3);
         ps.rlineto(150, 0);
         ps.stroke();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The lamp changes colour at each page end; the text lies left of it.
    auto draw = [&](PS& ps, int page) {
      const double m[6] = {1, 0, 0, -1, 0, kHeight - 1.0};
      ps.setmatrix(m);
      ps.setrgbcolor(page % 2, 1 - page % 2, 0);
      ps.rectfill(150, 90, 30, 20);
      ps.setmatrix(m);
      ps.setrgbcolor(1, 1, 1);
      ps.selectfont("", 10);
      ps.moveto(10, 100);
      ps.show("Level");
      c.goOn(ps);
      ps.setmatrix(m);
      ps.newpath();
    };
    ClippedDisplay d;
    for (int page = 0; page < 4; ++page) {
      draw(*d.clipping, page);
      ASSERT_EQ(d.clipping->copypage(), 0u);
      PS_Cairo_Fb fb(d.container, kWidth, kHeight, 1);
      draw(fb, page);
      const std::string difference = Difference(d.host.frame, Pixels(fb));
      ASSERT_TRUE(difference.empty()) << "page " << page << ": " << difference;
    }
  }
}

// A status page of texts where one value changes at each page end, as live values do; the
// items alternate between two font sizes, and every third item keeps the font of the one
// before. Some items go on from where their text ended: a unit text after the value, or a
// short stroke. Each presented frame is the frame of a full redraw, across the pages drawn
// whole.
TEST(ClippingOverCairo, ATextPageWithOneChangingValueIsTheFullRedraw) {
  constexpr int kItems = 40;
  auto draw = [](PS& ps, int page) {
    for (int k = 0; k < kItems; ++k) {
      const double m[6] = {1, 0, 0, -1, 0, kHeight - 1.0};
      ps.setmatrix(m);
      ps.setrgbcolor(1, 1, (k % 3) / 2.0);
      if (k % 3 != 2) ps.selectfont("", (k / 10) % 2 ? 14 : 10);
      ps.moveto(4 + (k / 10) * 80.0, kHeight - 20 - (k % 10) * 21.0);
      char text[32];
      std::snprintf(text, sizeof(text), "V%02d %d", k, k == page % kItems ? 1000 + page : k);
      ps.show(text);
      if (k % 4 == 1) ps.show(" bar");
      if (k % 5 == 3) {
        ps.rlineto(6, 4);
        ps.stroke();
      }
    }
  };
  ClippedDisplay d;
  int presented = 0;
  for (int page = 0; page < 45; ++page) {
    const int before = d.host.frames;
    draw(*d.clipping, page);
    ASSERT_EQ(d.clipping->copypage(), 0u);
    presented += d.host.frames != before;
    PS_Cairo_Fb fb(d.container, kWidth, kHeight, 1);
    draw(fb, page);
    const std::string difference = Difference(d.host.frame, Pixels(fb));
    ASSERT_TRUE(difference.empty()) << "page " << page << ": " << difference;
  }
  EXPECT_EQ(presented, 45);
}

// Texts of every size and angle, with overhanging and descending glyphs, at fractional
// places around a lamp that moves and changes colour: a text drawn only partly into a redrawn
// region, or left out although its ink reaches into one, shows in the frame.
TEST(ClippingOverCairo, TextsAroundAChangingRegionAreTheFullRedraw) {
  const char* const texts[] = {"fj/", "Ögy", "ÿ_|", "W", "Tank 9 lj", "(q)", "%&@", "Ä", "ji;"};
  std::mt19937 rng(20261218);
  auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  struct Text {
    double x, y, size, angle;
    const char* text;
  };
  std::vector<Text> scene;
  for (int k = 0; k < 40; ++k) {
    scene.push_back(Text{real(0, kWidth), real(0, kHeight), real(6, 30), rng() % 3 == 0 ? real(-40, 40) : 0.0,
                         texts[rng() % (sizeof(texts) / sizeof(texts[0]))]});
  }
  double lampX = 100, lampY = 100;
  auto draw = [&](PS& ps, int page) {
    const double base[6] = {1, 0, 0, -1, 0, kHeight - 1.0};
    ps.setmatrix(base);
    ps.setrgbcolor(page % 2, 0.5, 1 - page % 2);
    ps.rectfill(lampX, lampY, 12, 9);
    for (const Text& t : scene) {
      ps.setmatrix(base);
      ps.translate(t.x, t.y);
      ps.rotate(t.angle);
      ps.setrgbcolor(1, 1, 1);
      ps.selectfont("", t.size);
      ps.moveto(0, 0);
      ps.show(t.text);
    }
  };
  ClippedDisplay d;
  for (int page = 0; page < 60; ++page) {
    lampX = std::fmod(lampX + real(5, 40), kWidth - 20);
    lampY = std::fmod(lampY + real(5, 30), kHeight - 20);
    draw(*d.clipping, page);
    ASSERT_EQ(d.clipping->copypage(), 0u);
    PS_Cairo_Fb fb(d.container, kWidth, kHeight, 1);
    draw(fb, page);
    const std::string difference = Difference(d.host.frame, Pixels(fb));
    ASSERT_TRUE(difference.empty()) << "page " << page << ": " << difference << "; regions "
                                    << Regions(d.clipping->getLastRegions());
  }
}

// An item placed in the display's coordinates (y down), in one colour.
Item PlacedItem(Kind kind, double x, double y, double angle, double w, double h, double line, const char* text,
                double scale = 1) {
  Item it;
  it.scale = scale;
  it.kind = kind;
  it.tx = x;
  it.ty = kHeight - 1 - y;
  it.angle = angle;
  it.r = 0.85;
  it.g = 0.98;
  it.b = 0.46;
  it.w = w;
  it.h = h;
  it.line = line;
  it.text = text;
  return it;
}

// The items drawn whole on a first page, then edited: the second page, redrawn by regions,
// shows what a full redraw shows.
void ExpectEditedPageIsTheFullRedraw(const std::vector<Item>& items, void (*edit)(std::vector<Item>&)) {
  ClippedDisplay d;
  Scene scene;
  // Elements that stay keep the change below half the page, where it is redrawn by regions.
  for (int k = 0; k < 3; ++k) scene.items.push_back(PlacedItem(Kind::Rect, 5 + 10 * k, 230, 0, 6, 6, 1, ""));
  scene.items.insert(scene.items.end(), items.begin(), items.end());
  DrawScene(*d.clipping, scene);
  ASSERT_EQ(d.clipping->copypage(), 0u);
  ASSERT_EQ(d.host.frames, 1);
  edit(scene.items);
  DrawScene(*d.clipping, scene);
  ASSERT_EQ(d.clipping->copypage(), 0u);
  ASSERT_EQ(d.host.frames, 2);
  const std::string difference = Difference(d.host.frame, FullRedraw(d.container, scene));
  EXPECT_TRUE(difference.empty()) << difference << "; regions " << Regions(d.clipping->getLastRegions())
                                  << Items(scene);
}

// A changed element is redrawn wherever its ink lies, also when it turns with its matrix or
// strokes a line that the matrix makes wider than the margin: the items of scenes where a
// region once came out smaller than the element, page drawn whole first, then the edit on the
// next page.
TEST(ClippingOverCairo, ChangedElementsAreRedrawnWhereTheirInkLies) {
  struct Case {
    const char* name;
    std::vector<Item> items;
    void (*edit)(std::vector<Item>&);
  };
  const Case cases[] = {
      {"ring under -29.6 degrees moved, beside a text",
       {PlacedItem(Kind::Text, 42.6, 168.5, 0, 7.9, 17.0, 2.5, "Boom ok"),
        PlacedItem(Kind::Ring, 128.8, 154.4, -29.6, 31.3, 24.1, 2.3, "")},
       [](std::vector<Item>& items) { items[4].tx += 9; }},
      {"disc under 45 degrees recoloured",
       {PlacedItem(Kind::Disc, 160, 120, 45, 10, 30, 1, "")},
       [](std::vector<Item>& items) { items[3].r = 1 - items[3].r; }},
      {"ring of a line twice as wide moved",
       {PlacedItem(Kind::Ring, 106.9, 129.8, 0, 9.2, 16.2, 5.8, "", 1.98)},
       [](std::vector<Item>& items) { items[3].ty += 12; }},
      {"curve of a line twice as wide moved",
       {PlacedItem(Kind::Curve, 93.0, 63.2, -24.9, 27.2, 5.5, 5.5, "", 2.0)},
       [](std::vector<Item>& items) { items[3].tx -= 8; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectEditedPageIsTheFullRedraw(c.items, c.edit);
  }
}

// Items added or removed where the calls of the next item then resynchronise only inside it:
// each item the added or removed calls reach is redrawn, on the new page and where it was.
TEST(ClippingOverCairo, ItemsAddedOrRemovedBesideOthersAreRedrawn) {
  struct Case {
    const char* name;
    std::vector<Item> items;
    void (*edit)(std::vector<Item>&);
  };
  // A polyline of another colour and line width than the curve beside it.
  static const Item polyline = [] {
    Item it = PlacedItem(Kind::Polyline, 70, 110, 0, 25, 12, 4, "");
    it.r = 0.2;
    return it;
  }();
  const Item curve = PlacedItem(Kind::Curve, 120, 150, 0, 20, 10, 2, "");
  const Item rect = PlacedItem(Kind::Rect, 250, 60, 0, 12, 8, 1, "");
  const Case cases[] = {
      {"two frames added at one place",
       {PlacedItem(Kind::Rect, 60, 100, 0, 12, 8, 1, ""), rect, rect, rect},
       [](std::vector<Item>& items) {
         Item frame = PlacedItem(Kind::RectStroke, 150, 180, 0, 30, 20, 3, "");
         frame.r = 0.1;
         items.insert(items.begin() + 4, frame);
         frame.tx += 40;
         frame.g = 0.2;
         items.insert(items.begin() + 4, frame);
       }},
      {"a polyline added before a curve that moved",
       {curve, rect, rect, rect},
       [](std::vector<Item>& items) {
         items[3].tx += 10;
         items.insert(items.begin() + 3, polyline);
       }},
      {"a curve moved and the polyline before it removed",
       {polyline, curve, rect, rect, rect},
       [](std::vector<Item>& items) {
         items[4].tx += 10;
         items.erase(items.begin() + 3);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectEditedPageIsTheFullRedraw(c.items, c.edit);
  }
}

// A whole page asked for at the very first page end: the page after it is drawn whole into the
// emptied frame buffer, and the next changed page redraws only its regions over it, so the
// place an element left is cleared.
TEST(ClippingOverCairo, AWholePageAskedForAtTheFirstPageEndIsFollowedByRegions) {
  const char* const requests[] = {"touch", "page switch"};
  for (const char* request : requests) {
    SCOPED_TRACE(request);
    ClippedDisplay d;
    Scene scene;
    for (int k = 0; k < 4; ++k) {
      Item it;
      it.tx = 20 + 60 * k;
      it.ty = 100;
      it.w = it.h = 20;
      it.r = 0.5;
      scene.items.push_back(it);
    }
    if (std::string(request) == "touch") {
      d.container.PushMouseEvent(PS_MOUSE_DOWN, 10, 10);
    } else {
      d.clipping->invalidate();
    }
    DrawScene(*d.clipping, scene);
    ASSERT_EQ(d.clipping->copypage(), 0u);
    ASSERT_EQ(d.host.frames, 0);  // dropped
    DrawScene(*d.clipping, scene);
    ASSERT_EQ(d.clipping->copypage(), 0u);
    ASSERT_EQ(d.host.frames, 1);  // drawn whole
    scene.items[0].ty += 50;
    DrawScene(*d.clipping, scene);
    ASSERT_EQ(d.clipping->copypage(), 0u);
    ASSERT_EQ(d.host.frames, 2);
    EXPECT_FALSE(d.clipping->getLastRegions().empty());
    const std::string difference = Difference(d.host.frame, FullRedraw(d.container, scene));
    EXPECT_TRUE(difference.empty()) << difference;
  }
}

// 200 pages of one random scene, edited between pages; every presented frame is compared with
// a full redraw. Each random number is drawn in a statement of its own, so that every compiler
// makes the same scenes.
void CheckRandomPages(uint32_t seed) {
  std::mt19937 rng(seed);
  ClippedDisplay d;
  Scene scene;
  scene.image = WriteImage(d.root);
  for (int k = 0; k < 25; ++k) scene.items.push_back(RandomItem(rng));

  std::vector<uint32_t> shown;  // what the display shows after each page end
  int presented = 0, requests = 0;
  for (int page = 0; page < 200; ++page) {
    // One to three edits of the scene.
    const int edits = 1 + static_cast<int>(rng() % 3);
    for (int e = 0; e < edits; ++e) {
      const size_t n = scene.items.size();
      Item& it = scene.items[rng() % n];
      switch (rng() % 9) {
        case 0: it.tx += std::uniform_real_distribution<double>(-20, 20)(rng); break;
        case 1: it.ty += std::uniform_real_distribution<double>(-20, 20)(rng); break;
        case 2: it.r = 1 - it.r; break;
        case 3: it.text = kWords[rng() % (sizeof(kWords) / sizeof(kWords[0]))]; break;
        case 4: it.angle += std::uniform_real_distribution<double>(-15, 15)(rng); break;
        case 5: it.scale = std::uniform_real_distribution<double>(0.5, 2)(rng); break;
        case 6:
          if (n < 40) {
            const long at = static_cast<long>(rng() % n);
            Item fresh = RandomItem(rng);
            scene.items.insert(scene.items.begin() + at, std::move(fresh));
          }
          break;
        case 7:
          if (n > 5) scene.items.erase(scene.items.begin() + static_cast<long>(rng() % n));
          break;
        default: break;  // a page that changes nothing here
      }
    }
    // Touches and page switches ask for a whole page now and then.
    bool asked = false;
    if (rng() % 17 == 0) {
      d.container.PushMouseEvent(rng() % 2 ? PS_MOUSE_DOWN : PS_MOUSE_UP, 10, 10);
      asked = true;
    } else if (rng() % 29 == 0) {
      d.clipping->invalidate();
      asked = true;
    }
    requests += asked;

    const int before = d.host.frames;
    DrawScene(*d.clipping, scene);
    const errorcode_t rc = d.clipping->copypage();
    ASSERT_EQ(rc, 0u) << "seed " << seed << ", page " << page;
    if (d.host.frames != before) {
      shown = d.host.frame;
      ++presented;
    }
    if (asked) continue;  // the page was dropped; the display still shows the one before
    const std::vector<uint32_t> full = FullRedraw(d.container, scene);
    ASSERT_FALSE(shown.empty());
    const std::string difference = Difference(shown, full);
    ASSERT_TRUE(difference.empty()) << "seed " << seed << ", page " << page << ": " << difference
                                    << "; regions " << Regions(d.clipping->getLastRegions()) << Items(scene);
  }
  EXPECT_GT(presented, 100) << "seed " << seed;
  EXPECT_GT(requests, 5) << "seed " << seed;
}

TEST(ClippingOverCairo, EveryPresentedFrameIsTheFullRedraw) {
  const auto started = std::chrono::steady_clock::now();
  for (uint32_t seed : {20261217u, 20261218u, 20261219u, 20261256u}) {
    CheckRandomPages(seed);
    if (HasFatalFailure()) return;
  }
  const auto seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  RecordProperty("seconds", std::to_string(seconds));
}

}  // namespace
