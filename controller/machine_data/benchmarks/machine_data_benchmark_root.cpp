// The machine data and the engine state in the module's benchmark build, fed from a cycle count:
// the engine runs and stands, idles and works, the fuel drains and is refilled, the trip key, the
// counter reset, remote access and the database script come now and then, engine values cross
// their limits so that the checks confirm and their messages come and go. The six counter pairs
// are stored in retain memory through the retained writes, as the machine's root does.
#include <cstdint>

#include "benchmark_root.h"
#include "machine/opEngineState.h"
#include "machine_data/privMachineData.h"
#include "platform/qtx_values.h"

namespace {

constexpr kcg_int kFirstMsCell = 1900, kFirstSecondsCell = 1910;

struct MachineDataContext {
  uint32_t cycle;
  outC_opMachineData data;
  kcg_int gps[5];
  outC_opEngineState engine;
};

MachineDataContext g_machine_data;

}  // namespace

namespace ctl_bench {

void MachineDataRootCycle() {
  MachineDataContext& c = g_machine_data;
  const uint32_t n = c.cycle++;
  kcg_real ms[OPTIME_PAIRS];
  kcg_int s[OPTIME_PAIRS];
  for (int i = 0; i < OPTIME_PAIRS; ++i) {
    ms[i] = RetainRead_Real_QTX_Lib(kFirstMsCell + i);
    s[i] = RetainRead_Int_QTX_Lib(kFirstSecondsCell + i);
  }
  // The engine runs for 75 s and stands for 15 s; it idles 20 s of every minute.
  const bool running = n % 6000 < 5000;
  const bool idle = n % 4000 < 1333;
  const kcg_real level = 100.0f - static_cast<kcg_real>(n % 20000) / 200.0f;
  opMachineData(n % 2 == 0, ms[0], s[0], ms[1], s[1], ms[2], s[2], ms[3], s[3], ms[4], s[4], ms[5], s[5], kcg_false,
                c.gps[3], c.gps[1], c.gps[2], c.gps[0], c.gps[4], n % 50000 < 2, running, idle,
                n % 3000 < 2 ? OPTIME_TRIP_RESET_KEY : 0, n % 1000 < 500, n % 7000 < 3, kcg_true, level, &c.data);
  for (int i = 0; i < OPTIME_PAIRS; ++i) {
    RetainWrite_Real_QTX_Lib(kFirstMsCell + i, c.data.pairs[i].ms);
    RetainWrite_Int_QTX_Lib(kFirstSecondsCell + i, c.data.pairs[i].s);
  }
  const kcg_int parts[5] = {c.data.gps_part_1, c.data.gps_part_2, c.data.gps_part_3, c.data.gps_part_4,
                            c.data.gps_counter};
  for (int i = 0; i < 5; ++i) c.gps[i] = parts[i];

  // A speed ramp from idle to over-speed, the oil pressure following it with a dip, the supply
  // sagging now and then; the speed is flagged for a while every minute.
  const kcg_real rpm = 700.0f + static_cast<kcg_real>(n % 2000);
  const kcg_tag_tRealState oil{rpm / 1000.0f - (n % 1500 < 300 ? 0.8f : 0.0f), kcg_false};
  const kcg_tag_tRealState v3{static_cast<kcg_real>(n % 100) / 100.0f, kcg_false};
  const kcg_tag_tRealState v4{50.0f, kcg_false};
  const kcg_tag_tRealState speed{rpm, static_cast<kcg_bool>(n % 4000 < 200)};
  const kcg_tag_tRealState v6{1.0f, kcg_false};
  const kcg_tag_tRealState air{static_cast<kcg_real>(n % 3000) / 50.0f, kcg_false};
  const kcg_tag_tRealState fuel{60.0f + static_cast<kcg_real>(n % 5000) / 100.0f, kcg_false};
  const kcg_tag_tRealState coolant{85.0f, kcg_false};
  const kcg_tag_tBoolState bit{static_cast<kcg_bool>(n % 900 < 450), kcg_false};
  opEngineState(running, &oil, &v3, &v4, &speed, &v6, &bit, &v6, &air, &fuel, &coolant, n % 800 < 10, n % 900 < 10,
                kcg_false, kcg_false, kcg_true, n % 2500 < 100 ? 24.0f : 27.8f, rpm / 10.0f, 0, n % 5000 < 50,
                &c.engine);
}

void MachineDataRootReset() {
  MachineDataContext& c = g_machine_data;
  c.cycle = 0;
  for (kcg_int& v : c.gps) v = 0;
  opMachineData_init(&c.data);
  opMachineData_reset(&c.data);
  opEngineState_init(&c.engine);
  opEngineState_reset(&c.engine);
}

}  // namespace ctl_bench
