// Number-to-text of the display values beside snprintf producing the same two texts: 10^6 values
// of one text mode per iteration (codes anywhere in the int range, decimal values at or above 0).
// And one cycle of the display operator for each display type, to find the heaviest.
#include <benchmark/benchmark.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "ctl_host/host_runtime.h"
#include "ctl_host/temp_dir.h"
#include "ctl/binding.h"
#include "ctl/parameters.h"
#include "display/records.h"
#include "display_inputs.h"

namespace {

constexpr int kValues = 1000000;

struct Input {
  kcg_int value;
  kcg_bool large;
  float speed;
};

const std::vector<Input>& Inputs(kcg_int mode) {
  static std::vector<Input> by_mode[9];
  std::vector<Input>& v = by_mode[mode];
  if (v.empty()) {
    std::mt19937 random(static_cast<unsigned>(mode) + 1);
    std::uniform_int_distribution<kcg_int> any(INT_MIN, INT_MAX), small(0, 99999);
    v.reserve(kValues);
    for (int i = 0; i < kValues; ++i) {
      kcg_int x = mode == 0 ? any(random) : (i % 2 ? small(random) : any(random) & INT_MAX);
      v.push_back({x, static_cast<kcg_bool>(mode == 0 && (x < 0 || x > 65535)), static_cast<float>(i % 300)});
    }
  }
  return v;
}

// The run-time the operators call (CAN sends, the clock, the module supervision), bound to the
// module's frame; the benchmarks set the correction values directly.
void Runtime() {
  static ctl_host::TempDir dir;
  static ctl_host::HostRuntime runtime(ctl_host::HostRuntime::Options{dir.path()});
  static const bool bound = [] {
    runtime.Bind(sc_app_init);
    runtime.SetRecording(false);
    runtime.Can().SetSentLog(false);
    return true;
  }();
  (void)bound;
}

void BM_ConvTotEnumTextRight(benchmark::State& state) {
  Runtime();
  const kcg_int mode = static_cast<kcg_int>(state.range(0));
  const std::vector<Input>& inputs = Inputs(mode);
  kcg_tag_tEnumText main_text[DISP_TEXT_LEN], second[DISP_TEXT_LEN];
  kcg_bool wide;
  for (auto _ : state) {
    for (const Input& in : inputs) {
      opConvTotEnumTextRight_privDisplayCAN(in.value, in.large, mode, 34, in.speed, &wide, main_text, second);
      benchmark::DoNotOptimize(main_text);
      benchmark::DoNotOptimize(second);
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_ConvTotEnumTextRight)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

// The last four decimal digits with leading zeros as spaces (all spaces for a non-zero multiple
// of 10,000), as the display shows them.
inline int Low4(kcg_int v, char* out, size_t size, const char* format) {
  const int low = v % 10000;
  if (low == 0 && v != 0) return std::snprintf(out, size, format, "    ");
  char digits[12];
  std::snprintf(digits, sizeof digits, "%4d", low);
  return std::snprintf(out, size, format, digits);
}

void BM_Snprintf(benchmark::State& state) {
  const kcg_int mode = static_cast<kcg_int>(state.range(0));
  const std::vector<Input>& inputs = Inputs(mode);
  char main_text[32], second[32];  // 13 characters and room the compiler can see
  for (auto _ : state) {
    for (const Input& in : inputs) {
      const unsigned u = static_cast<unsigned>(in.value);
      switch (mode) {
        case 0:
          if (in.large) {
            std::snprintf(main_text, sizeof main_text, "M%08X    ", u);
          } else {
            std::snprintf(main_text, sizeof main_text, "M%04X        ", u & 0xFFFFu);
          }
          break;
        case 1:
        case 2:
        case 8: Low4(in.value, main_text, sizeof main_text, "%s         "); break;
        case 4: Low4(in.value, main_text, sizeof main_text, "Y%s        "); break;
        case 5: std::snprintf(main_text, sizeof main_text, "%s        ", in.value == 1 ? "SPEED" : "ONOFF"); break;
        case 7:
          std::snprintf(main_text, sizeof main_text, " -%c-         ",
                        in.value <= 15 ? "0123456789ABCDEF"[in.value] : ' ');
          break;
        default: std::snprintf(main_text, sizeof main_text, "%13s", ""); break;
      }
      std::snprintf(second, sizeof second, "%5d        ", static_cast<int>(in.speed));
      benchmark::DoNotOptimize(main_text);
      benchmark::DoNotOptimize(second);
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_Snprintf)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

// One display cycle per iteration with the inputs moving (display_inputs.h).
void BM_DisplayCan(benchmark::State& state) {
  Runtime();
  CDDisplayType = static_cast<kcg_int>(state.range(0));
  CDCanLineEcu = 1;
  CDSelfTestDelay = 3000;
  CDDispMimBlinkInt = 500;
  CDTextShiftDelay = 300;
  CDErrCodeShowTime = 2000;
  CXEnableRoadSegment = CXEnableRoadSymbol = 1;
  CDSendRateRoadSegment = CDSendRateRoadSymbol = 100;
  static ctl_display::Records records;
  ctl_display::Start(records);
  outC_opDisplayCAN& op = records.can;
  const kcg_tag_tBoolState supply{kcg_true, kcg_false};
  inC_opDisplayCAN in;
  std::memset(&in, 0, sizeof in);
  in.in1 = &supply;
  uint32_t n = 0;
  for (auto _ : state) {
    display_bench::MoveDisplayInputs(n, &in);
    opDisplayCAN(&in, &op);
    benchmark::DoNotOptimize(op.channels);
    ++n;
  }
}
BENCHMARK(BM_DisplayCan)->Arg(0)->Arg(1)->Arg(4)->Arg(5)->Arg(2)->Arg(3);

}  // namespace

BENCHMARK_MAIN();
