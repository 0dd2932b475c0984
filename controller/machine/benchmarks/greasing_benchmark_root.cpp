// The central greasing and the buzzer in the module's benchmark build, fed from a cycle count:
// 20 s pauses in mode 2 with lubrications of ten pump tacts, the counters read from and written
// back to retain memory each cycle as the machine's root does, the level low now and then, display
// buttons and the grease key, and the buzzer's patterns and alarm.
#include <cstdint>

#include "benchmark_root.h"
#include "ctl/parameters.h"
#include "machine/central_grease_records.h"
#include "machine/opBuzzer.h"
#include "machine/opCentralGrease.h"
#include "platform/qtx_values.h"

namespace {

constexpr kcg_int kCells[10] = {CENTRAL_GREASE_CELL_MODE,      CENTRAL_GREASE_CELL_REMAINING,
                                CENTRAL_GREASE_CELL_COMPLETED, CENTRAL_GREASE_CELL_MANUAL,
                                CENTRAL_GREASE_CELL_COUNTDOWN, CENTRAL_GREASE_CELL_PUMP_ON,
                                CENTRAL_GREASE_CELL_FAULT,     CENTRAL_GREASE_CELL_LOW_LUBRICATIONS,
                                CENTRAL_GREASE_CELL_LOW_LEVEL, CENTRAL_GREASE_CELL_TOTAL_LOW_LEVEL};

struct GreasingContext {
  uint32_t cycle;
  int32_t tact;
  outC_opCentralGrease grease;
  outC_opBuzzer buzzer;
};

GreasingContext g_greasing;

}  // namespace

namespace ctl_bench {

void GreasingRootCycle() {
  GreasingContext& c = g_greasing;
  const uint32_t n = c.cycle++;
  // The greasing's parameters in a machine's numbers (the benchmark's image leaves them 0).
  CXCentralGrease = kcg_true;
  CDCentrGrTimeMode2 = 20;
  CDCentrGrPulsesPerCycle = 10;
  CDCentrGrLevelOKDelay = 2000;
  CDCentrGrDelay4TactErr = 30;
  CDCentrGrCyclesOnLowLvl = 3;
  CDCentrGrTimeModeTCycle = 20;
  CDCentrGrTimeModeTOn = 3;

  kcg_int stored[10];
  for (int i = 0; i < 10; ++i) stored[i] = RetainRead_Int_QTX_Lib(kCells[i]);
  const kcg_bool level_ok = RetainRead_Bool_QTX_Lib(CENTRAL_GREASE_CELL_LEVEL_OK);
  // The pump gives a tact every 300 ms while it runs.
  if (c.grease.pump && n % 20 == 0) ++c.tact;
  const kcg_int key = n % 4000 < 2 ? CENTRAL_GREASE_KEY_MODE2 : (n % 9000 < 2 ? CENTRAL_GREASE_KEY_START : 0);
  opCentralGrease(stored[0], stored[1], stored[2], stored[3], stored[4], stored[5], stored[6], kcg_false, stored[7],
                  stored[8], stored[9], level_ok, kcg_false, kcg_false, kcg_false, kcg_true, n % 20000 >= 3000,
                  c.tact, n % 7000 < 10, key, static_cast<kcg_int>(n / 240000), kcg_false, &c.grease);
  const kcg_int out[10] = {c.grease.mode,      c.grease.remaining_pulses, c.grease.completed,
                           c.grease.manual,    c.grease.countdown,        c.grease.pump_on_s,
                           c.grease.fault_s,   c.grease.low_lubrications, c.grease.low_level_s,
                           c.grease.total_low_level_s};
  for (int i = 0; i < 10; ++i) RetainWrite_Int_QTX_Lib(kCells[i], out[i]);
  RetainWrite_Bool_QTX_Lib(CENTRAL_GREASE_CELL_LEVEL_OK, c.grease.level_ok);

  // A pattern request every few seconds, input 3 held for a while, the alarm now and then.
  const uint32_t b = n % 1500;
  opBuzzer(b >= 1000 && b < 1200, b == 10, b >= 100 && b < 400, b == 500, b == 700, b == 900, b == 1100,
           &c.buzzer);
}

void GreasingRootReset() {
  g_greasing.cycle = 0;
  g_greasing.tact = 0;
  CentralGreaseRecordsCheck();
  opCentralGrease_init(&g_greasing.grease);
  opCentralGrease_reset(&g_greasing.grease);
  opBuzzer_init(&g_greasing.buzzer);
  opBuzzer_reset(&g_greasing.buzzer);
}

}  // namespace ctl_bench
