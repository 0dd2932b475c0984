// Drawing a page of 200 filled and stroked shapes on the 8-bit screen, and turning a shown
// 8-bit page into 32-bit pixels.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "graphic/graph_screen.h"
#include "graphic/graphic.h"
#include "graphic/lcd.h"

namespace {

// Coordinates are signed because an outline may leave the page: x up to 639 plus w up to 120
// reaches 759 on a 640-wide page, and the curves also go above y.
struct Shape {
  int kind;
  int x, y, w, h;
  uint8_t color;
};

// The fixed seed gives the same shapes on every call, so fills and strokes at each line width work
// on identical geometry.
std::vector<Shape> MakeShapes(int width, int height) {
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> px(0, width - 1), py(0, height - 1), size(8, 120), kind(0, 3), color(0, 215);
  std::vector<Shape> shapes;
  for (int i = 0; i < 200; ++i) {
    // Braced initialisation evaluates left to right, which fixes the order of the random draws;
    // reordering the fields would change the whole page. Colours stay at 0 to 215, so no shape
    // takes the background value 216.
    shapes.push_back({kind(rng), px(rng), py(rng), size(rng), size(rng), static_cast<uint8_t>(color(rng))});
  }
  return shapes;
}

// Line width is not set here, so a caller that strokes sets it beforehand.
void DrawPage(Graphic& g, const std::vector<Shape>& shapes, bool stroke) {
  for (const Shape& s : shapes) {
    g.setcolor(s.color);
    g.newpath();
    switch (s.kind) {
      case 0:  // rectangle
        g.pathmoveto(s.x, s.y);
        g.pathlineto(s.x + s.w, s.y);
        g.pathlineto(s.x + s.w, s.y + s.h);
        g.pathlineto(s.x, s.y + s.h);
        break;
      case 1:  // triangle
        g.pathmoveto(s.x, s.y);
        g.pathlineto(s.x + s.w, s.y + s.h / 3);
        g.pathlineto(s.x + s.w / 4, s.y + s.h);
        break;
      case 2:  // rounded blob from two curves
        g.pathmoveto(s.x, s.y);
        g.pathcurveto(s.x + s.w, s.y - s.h / 2, s.x + s.w, s.y + s.h, s.x + s.w / 2, s.y + s.h);
        g.pathcurveto(s.x, s.y + s.h, s.x - s.w / 3, s.y + s.h / 2, s.x, s.y);
        break;
      // Centre (x, y) and radius w / 2; h is not used. Each arc starts where the previous one
      // ended, and the integer halving is the same everywhere: w = 9 gives radius 4 at all four
      // points.
      default:  // circle from four quarter arcs
        g.pathmoveto(s.x + s.w / 2, s.y);
        g.patharc90(s.x, s.y, s.x + s.w / 2, s.y, s.x, s.y + s.w / 2, 0);
        g.patharc90(s.x, s.y, s.x, s.y + s.w / 2, s.x - s.w / 2, s.y, 0);
        g.patharc90(s.x, s.y, s.x - s.w / 2, s.y, s.x, s.y - s.w / 2, 0);
        g.patharc90(s.x, s.y, s.x, s.y - s.w / 2, s.x + s.w / 2, s.y, 0);
        break;
    }
    if (stroke) {
      g.stroke();
    } else {
      g.eofill();
    }
  }
}

void BM_FillPageOf200Shapes(benchmark::State& state) {
  graph_set_palette256(1);
  std::vector<uint8_t> page(640 * 480, 216);
  Graphic g(640, 480, page.data(), nullptr);
  const auto shapes = MakeShapes(640, 480);
  for (auto _ : state) {
    // The page is not cleared between passes, so from the second pass on the shapes are drawn over
    // their own earlier result.
    DrawPage(g, shapes, false);
    benchmark::DoNotOptimize(page.data());
  }
}
BENCHMARK(BM_FillPageOf200Shapes);

void BM_StrokePageOf200Shapes(benchmark::State& state) {
  graph_set_palette256(1);
  std::vector<uint8_t> page(640 * 480, 216);
  Graphic g(640, 480, page.data(), nullptr);
  // Set once outside the timed loop; the registered arguments run it with widths 1 and 4.
  g.setlinewidth(static_cast<uint16_t>(state.range(0)));
  const auto shapes = MakeShapes(640, 480);
  for (auto _ : state) {
    DrawPage(g, shapes, true);
    benchmark::DoNotOptimize(page.data());
  }
}
BENCHMARK(BM_StrokePageOf200Shapes)->Arg(1)->Arg(4);

void BM_ConvertFrameTo32Bit(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  lcd_init();
  lcd_load_colors(0, 256, palette_normal);
  std::vector<uint8_t> page(static_cast<size_t>(w) * h);
  // 7 is odd, so any 256 consecutive pixels go through all 256 colour indices; i = 37 gives 259,
  // stored as 3.
  for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint32_t> frame(page.size());
  for (auto _ : state) {
    lcd_convert_frame(page.data(), frame.data(), page.size());
    benchmark::DoNotOptimize(frame.data());
  }
  // One item is one pixel, 307200 per pass at 640 x 480, so the rates of both sizes compare
  // directly.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * w * h);
}
BENCHMARK(BM_ConvertFrameTo32Bit)->Args({640, 480})->Args({1024, 768});

void BM_ShowPageWithOverlay(benchmark::State& state) {
  lcd_init();
  graph_screen_t* screen = nullptr;
  graph_screen_create(640, 480, &screen, nullptr);
  std::vector<uint32_t> overlay(640 * 480, 0);
  // Every 13th pixel is non-zero, 23631 of 307200, so the overlay is sparse.
  for (size_t i = 0; i < overlay.size(); i += 13) overlay[i] = 0xFFFFFF;
  graph_set_overlay(screen, overlay.data(), 1, 0);
  for (auto _ : state) graph_show_page(1, screen, 0);
  graph_screen_free(&screen);
}
BENCHMARK(BM_ShowPageWithOverlay);

}  // namespace

BENCHMARK_MAIN();
