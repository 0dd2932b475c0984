// The cab functions in the module's benchmark build that the machine's root does not run yet:
// display settings, drive-range mode, the clock setting (opened and walked through now and then,
// so the local-time split and a clock write are in the figures) and the particulate-filter flags,
// fed from a cycle count.
#include <cstdint>

#include "machine/opDPF.h"
#include "machine/opDisplay.h"
#include "machine/pkUsertime.h"
#include "machine/privQTXDisplay.h"
#include "machine_benchmark_root.h"

namespace {

struct CabContext {
  uint32_t cycle;
  outC_opDisplay display;
  int32_t display_ints[11];
  kcg_bool display_bools[3];
  outC_opChangeUsertime_pkUsertime usertime;
  float sink;
};

CabContext g_cab;

}  // namespace

namespace ctl_bench {

void CabRootCycle() {
  CabContext& c = g_cab;
  const uint32_t n = c.cycle;
  const float speed = static_cast<float>(static_cast<int32_t>(n % 4000) - 1000) / 50.0f;  // -20 .. 60 km/h
  const kcg_int key = n % 600 < 3 ? static_cast<kcg_int>(7300 + n / 600 % 4) : (n % 900 < 2 ? 200 : 0);

  kcg_int *d = c.display_ints;
  opDisplay(d[0], c.display_bools[0], c.display_bools[1], d[1], d[2], d[3], d[4], d[5], c.display_bools[2], d[6],
            d[7], d[8], d[9], d[10], static_cast<kcg_int>(n), static_cast<kcg_int>(n / 2), kcg_false, speed,
            n % 77 == 0, n % 700 < 30 ? 23402 : key, kcg_true, kcg_false, &c.display);
  const kcg_int ints[11] = {c.display.value,       c.display.selection_a, c.display.selection_b,
                            c.display.selection_c, c.display.three_way_a, c.display.three_way_b,
                            c.display.cycle,       c.display.page[0],     c.display.page[1],
                            c.display.page[2],     c.display.page[3]};
  for (int i = 0; i < 11; ++i) d[i] = ints[i];
  c.display_bools[0] = c.display.cam_backward;
  c.display_bools[1] = c.display.switch_a;
  c.display_bools[2] = c.display.switch_b;

  kcg_int mode, symbol;
  opDriveRangeMode_privDrive_privQTXDisplay(static_cast<kcg_int>(n / 300 % 12), static_cast<kcg_int>(n / 100 % 7),
                                            &mode, &symbol);

  // Held 6 s every 20 s opens the setting; then presses walk through the six elements.
  const uint32_t phase = n % 1334;
  const bool select = phase < 400 || (phase > 500 && phase < 560 && phase % 10 < 5);
  opChangeUsertime_pkUsertime(select, phase % 7 == 0, kcg_false, &c.usertime);

  kcg_bool f[10];
  kcg_int b, dd;
  opDPF(n & 1, static_cast<kcg_int>(n % 6), static_cast<kcg_int>(n % 5), static_cast<kcg_int>(n % 7), n & 2,
        static_cast<kcg_int>(n % 5), static_cast<kcg_int>(n % 6), n & 4, &f[0], &b, &f[1], &f[2], &dd, &f[3], &f[4],
        &f[5], &f[6], &f[7], &f[8], &f[9]);

  c.sink += c.display.time_1_h + static_cast<float>(mode + symbol + b + dd) +
            static_cast<float>(c.usertime.element_value + f[9]);
  ++c.cycle;
}

void CabRootReset() {
  CabContext& c = g_cab;
  c.cycle = 0;
  c.sink = 0.0f;
  for (int32_t &v : c.display_ints) v = 1;
  for (kcg_bool &v : c.display_bools) v = kcg_false;
  opDisplay_init(&c.display);
  opDisplay_reset(&c.display);
  opChangeUsertime_init_pkUsertime(&c.usertime);
  opChangeUsertime_reset_pkUsertime(&c.usertime);
}

}  // namespace ctl_bench
