// The cab display's part of the module's benchmark build: the display operator at its heaviest
// display type (the NAP display: text functions, three frames every 120 ms, the local time each
// cycle), its inputs moving as display_inputs.h has them, the module's process image copied into
// the output image as the machine's root does.
#include <cstdint>
#include <cstring>

#include "benchmark_root.h"
#include "ctl_rt/runtime_interface.h"
#include "display/privDisplayCAN.h"
#include "display_inputs.h"

namespace {

// Where the benchmark root puts the display module's process image in the output image.
constexpr size_t kModuleImageOffset = 0x3000;

struct DisplayContext {
  uint32_t cycle;
  kcg_tag_tBoolState supply;
  inC_opDisplayCAN in;
  outC_opDisplayCAN op;
};

DisplayContext g_display;

}  // namespace

namespace ctl_bench {

void DisplayRootCycle() {
  DisplayContext& c = g_display;
  display_bench::MoveDisplayInputs(c.cycle, &c.in);
  opDisplayCAN(&c.in, &c.op);
  StoreMoncanImage_privDisplayCAN(&c.op.channels, lzs_io_buffer + kModuleImageOffset);
  ++c.cycle;
}

void DisplayRootReset() {
  DisplayContext& c = g_display;
  c.cycle = 0;
  c.supply = {kcg_true, kcg_false};
  std::memset(&c.in, 0, sizeof c.in);
  c.in.in1 = &c.supply;
  opDisplayCAN_init(&c.op);
  opDisplayCAN_reset(&c.op);
}

}  // namespace ctl_bench
