// One typical 800 x 480 page (50 filled shapes, 20 lines of text) rendered into the frame
// buffer through the engine, and the same page drawn with cairo directly: the difference is
// the engine's own overhead.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "ps_cairo/PS_Cairo_Backends.h"
#include "vemtic_engine/RuntimeContainer.h"

namespace {

// Answering 0 takes the frame, so copypage goes on to clear the page. The direct version clears
// with memset to match; a refusal would leave that work out of the measurement.
struct TakesFrames : PostScript::FrameRenderedCallbackHandler {
  uint32_t OnRgbFrameRendered(uint32_t*, uint32_t, uint32_t) override { return 0; }
};

void EnginePage(benchmark::State& state) {
  RuntimeContainer container(800, 480, PostScript::RenderingEngineType::WithoutBackend, 0);
  container.SetFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  TakesFrames host;
  container.SetCallbackHandler(&host);
  PS_Cairo_Fb fb(container, 800, 480, 1);
  for (auto _ : state) {
    fb.selectfontfile(nullptr, 14);
    for (int i = 0; i < 50; ++i) {
      fb.setrgbcolor((i % 5) / 4.0, (i % 3) / 2.0, (i % 7) / 6.0);
      if (i % 2) {
        // The largest step, i = 49, puts the rectangle at 735, 392, so it ends at 795, 432. All
        // shapes stay inside the page and none is made cheaper by clipping.
        fb.rectfill(15.0 * i, 8.0 * i, 60, 40);
      } else {
        fb.newpath();
        fb.arc(15.0 * i + 30, 8.0 * i + 20, 20, 0, 360);
        fb.fill();
      }
    }
    fb.setrgbcolor(1, 1, 1);
    // The baselines run from 460 down to 460 - 22 * 19 = 42, so all twenty lines are on the page.
    for (int line = 0; line < 20; ++line) fb.movetodevice("Engine speed 1850 rpm  Oil 92 C", 420, 460 - 22.0 * line);
    benchmark::DoNotOptimize(fb.copypage());
  }
}
BENCHMARK(EnginePage)->Unit(benchmark::kMicrosecond);

void CairoOnlyPage(benchmark::State& state) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 800, 480);
  cairo_t* cr = cairo_create(surface);
  cairo_matrix_t m;
  // User y points up: y becomes 479 - y, the same flip the engine sets for a page 480 high.
  cairo_matrix_init(&m, 1, 0, 0, -1, 0, 479);
  cairo_set_matrix(cr, &m);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 14 * 1.35);
  cairo_matrix_t fm;
  cairo_get_font_matrix(cr, &fm);
  // The page flip would turn the glyphs upside down as well, so the font matrix is flipped once
  // more.
  cairo_matrix_scale(&fm, 1, -1);
  cairo_set_font_matrix(cr, &fm);
  unsigned char* pixels = cairo_image_surface_get_data(surface);
  const size_t bytes = static_cast<size_t>(cairo_image_surface_get_stride(surface)) * 480;
  for (auto _ : state) {
    for (int i = 0; i < 50; ++i) {
      cairo_set_source_rgb(cr, (i % 5) / 4.0, (i % 3) / 2.0, (i % 7) / 6.0);
      if (i % 2) cairo_rectangle(cr, 15.0 * i, 8.0 * i, 60, 40);
      else cairo_arc(cr, 15.0 * i + 30, 8.0 * i + 20, 20, 0, 2 * M_PI);
      cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, 1, 1, 1);
    for (int line = 0; line < 20; ++line) {
      cairo_move_to(cr, 420, 460 - 22.0 * line);
      cairo_show_text(cr, "Engine speed 1850 rpm  Oil 92 C");
    }
    // Cairo must finish its drawing before the pixels are written behind its back, and must be
    // told afterwards that they changed.
    cairo_surface_flush(surface);
    std::memset(pixels, 0, bytes);
    cairo_surface_mark_dirty(surface);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
BENCHMARK(CairoOnlyPage)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
