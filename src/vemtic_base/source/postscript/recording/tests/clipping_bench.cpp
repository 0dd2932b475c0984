// A status page of 200 texts where one text changes each frame, as a PS-online page with
// live values does: drawn by the changed-region engine over the frame buffer, and drawn whole
// into the frame buffer each frame. Before timing, both paths run the same frames and their
// presented pixels are compared once. The page comes in one font, and in two sizes that
// alternate from text to text.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ps_cairo/PS_Cairo_Backends.h"
#include "ps_recording/ps_clipping.h"
#include "vemtic_engine/RuntimeContainer.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 480;
constexpr int kItems = 200;

// Takes every frame, optionally keeping a copy.
struct Host : PostScript::FrameRenderedCallbackHandler {
  uint32_t OnRgbFrameRendered(uint32_t* pixels, uint32_t width, uint32_t height) override {
    if (keep) frame.assign(pixels, pixels + static_cast<size_t>(width) * height);
    return 0;
  }
  bool keep = false;
  std::vector<uint32_t> frame;
};

// 8 columns of 25 lines; the text of item frame % 200 carries the frame number, the others
// their fixed values (made once, so that the page costs the engine's work only).
void DrawPage(PS& ps, int frame, int fonts) {
  static const std::vector<std::string> fixed = [] {
    std::vector<std::string> texts;
    char text[48];
    for (int k = 0; k < kItems; ++k) {
      std::snprintf(text, sizeof(text), "P%03d %5d", k, k);
      texts.emplace_back(text);
    }
    return texts;
  }();
  const double m[6] = {1, 0, 0, -1, 0, kHeight - 1.0};
  char changed[48];
  std::snprintf(changed, sizeof(changed), "P%03d %5d", frame % kItems, frame % 100000);
  for (int k = 0; k < kItems; ++k) {
    ps.setmatrix(m);
    ps.setrgbcolor(1, 1, (k % 3) / 2.0);
    ps.selectfont("", fonts == 2 && k % 2 ? 12 : 10);
    ps.moveto(6 + (k / 25) * 100.0, kHeight - 18 - (k % 25) * 19.0);
    ps.show(k == frame % kItems ? changed : fixed[static_cast<size_t>(k)].c_str());
  }
}

struct Display {
  explicit Display(bool clipped) : container(kWidth, kHeight, PostScript::RenderingEngineType::WithoutBackend, 0) {
    container.SetCallbackHandler(&host);
    auto* fb = new PS_Cairo_Fb(container, kWidth, kHeight, 1);
    if (clipped) {
      engine.reset(new PostScript::PS_Clipping(container, std::unique_ptr<PS>(fb)));
    } else {
      engine.reset(fb);
    }
  }
  RuntimeContainer container;
  Host host;
  std::unique_ptr<PS> engine;
};

// Both paths present the same pixels for the same frames.
bool SamePixels(int fonts) {
  Display clipped(true), whole(false);
  clipped.host.keep = whole.host.keep = true;
  for (int frame = 0; frame < 30; ++frame) {
    DrawPage(*clipped.engine, frame, fonts);
    clipped.engine->copypage();
    DrawPage(*whole.engine, frame, fonts);
    whole.engine->copypage();
    if (clipped.host.frame != whole.host.frame) return false;
  }
  return true;
}

void Run(benchmark::State& state, bool clipped, int fonts) {
  static const bool same = SamePixels(1) && SamePixels(2);
  if (!same) {
    state.SkipWithError("changed-region frames differ from full redraws");
    return;
  }
  Display display(clipped);
  int frame = 0;
  for (auto _ : state) {
    DrawPage(*display.engine, frame++, fonts);
    benchmark::DoNotOptimize(display.engine->copypage());
  }
  state.SetItemsProcessed(state.iterations());
}

void ChangedRegion(benchmark::State& state) { Run(state, true, 1); }
void FullRedraw(benchmark::State& state) { Run(state, false, 1); }
void ChangedRegionTwoFonts(benchmark::State& state) { Run(state, true, 2); }
void FullRedrawTwoFonts(benchmark::State& state) { Run(state, false, 2); }
BENCHMARK(ChangedRegion)->Unit(benchmark::kMicrosecond);
BENCHMARK(FullRedraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(ChangedRegionTwoFonts)->Unit(benchmark::kMicrosecond);
BENCHMARK(FullRedrawTwoFonts)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
