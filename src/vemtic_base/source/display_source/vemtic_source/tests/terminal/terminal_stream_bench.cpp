// The master's stream through the terminal controller and the ANSI terminal beside libvterm's
// screen layer on the same bytes and the same 80 x 30 grid: a fixed 16 MiB mix of text, CSI
// moves, SGR, ED/EL and CR/LF (only sequences both read). One run each. Beside them, the same
// stream drawn on the legacy 8-bit engine.
#include <benchmark/benchmark.h>
#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "display_source/GraphicController.h"
#include "syscheck/sysstate.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_engine/ps_engines.h"
#include "vemtic_source/terminals.h"

namespace {

constexpr size_t kStreamBytes = 16u << 20;
constexpr int kColumns = 80, kRows = 30;
// Both take the stream in the pieces a link delivers (libvterm keeps a piece's text on its
// stack).
constexpr size_t kPiece = 4096;

// The do-nothing back-end with a text cell of 8 x 8 (doubled to 16 by the terminal on a
// back-end that is not the legacy one): 640 x 480 gives the 80 x 30 grid.
class MeasuringNothing : public PS_Without_Backend {
 public:
  using PS_Without_Backend::PS_Without_Backend;
  void stringwidth(const char*, double* width, double* height) override {
    *width = 8;
    *height = 8;
  }
};

const std::string& Stream() {
  static const std::string stream = [] {
    std::mt19937 rng(4711);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::string s;
    s.reserve(kStreamBytes + 256);
    char buffer[32];
    while (s.size() < kStreamBytes) {
      // A line: placed on a row above the last (no scrolling), text, moves and attributes.
      std::snprintf(buffer, sizeof buffer, "\x1b[%d;%dH", pick(1, kRows - 1), pick(1, 10));
      s += buffer;
      for (int part = pick(1, 4); part > 0; --part) {
        switch (pick(0, 5)) {
          case 0:
            std::snprintf(buffer, sizeof buffer, "\x1b[%d;3%dm", pick(0, 1), pick(0, 7));
            s += buffer;
            break;
          case 1:
            std::snprintf(buffer, sizeof buffer, "\x1b[%d%c", pick(1, 3), "ABCD"[pick(0, 3)]);
            s += buffer;
            break;
          case 2:
            s += "\x1b[K";
            break;
          default:
            for (int n = pick(5, 25); n > 0; --n) s.push_back(static_cast<char>(pick(0x20, 0x7E)));
            break;
        }
      }
      s += "\r\n";
      if (pick(0, 199) == 0) s += "\x1b[2J";
    }
    return s;
  }();
  return stream;
}

struct Container {
  Container() {
    container = std::make_unique<RuntimeContainer>(640, 480, PostScript::RenderingEngineType::KorvaldeFb, 0,
                                                   vemtic::display::GraphicControllerServices());
  }
  ~Container() {
    container.reset();
    sysstate_reset();
  }
  std::unique_ptr<RuntimeContainer> container;
};

void Feed(benchmark::State& state, bool legacy) {
  const std::string& stream = Stream();
  Container c;
  PS* drawing = c.container->GetTerminalBackend();
  MeasuringNothing nothing(*c.container);
  if (!legacy) c.container->SetTerminalBackend(&nothing);
  for (auto _ : state) {
    std::ostringstream out;
    TermCtrl ctrl(nullptr, &out, nullptr, nullptr, nullptr, nullptr, c.container.get());
    if (ctrl.grid().columns != kColumns) state.SkipWithError("unexpected grid");
    for (size_t at = 0; at < stream.size(); at += kPiece) {
      ctrl.put_block(reinterpret_cast<const uint8_t*>(stream.data()) + at,
                     static_cast<uint32_t>(std::min(kPiece, stream.size() - at)));
    }
    benchmark::DoNotOptimize(ctrl.geometry().column);
  }
  c.container->SetTerminalBackend(drawing);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

void BM_TermCtrlAnsiDoNothing(benchmark::State& state) { Feed(state, false); }
void BM_TermCtrlAnsiLegacyEngine(benchmark::State& state) { Feed(state, true); }

void BM_LibvtermScreen(benchmark::State& state) {
  const std::string& stream = Stream();
  for (auto _ : state) {
    VTerm* vt = vterm_new(kRows, kColumns);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    for (size_t at = 0; at < stream.size(); at += kPiece) {
      vterm_input_write(vt, stream.data() + at, std::min(kPiece, stream.size() - at));
    }
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
    benchmark::DoNotOptimize(pos.col);
    vterm_free(vt);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

}  // namespace

BENCHMARK(BM_TermCtrlAnsiDoNothing)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibvtermScreen)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TermCtrlAnsiLegacyEngine)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
