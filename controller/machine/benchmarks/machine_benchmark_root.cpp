// The machine-function part of the module's benchmark build: the engine automatic stop, service
// interval, universal I/O module with both frequency windows at their longest (67 cycles), the
// engine message handlers and twelve send rates, fed from a cycle count so that the engine stops
// and starts, lamps flash, groups time out and services fall due.
#include <cstdint>

#include "benchmark_root.h"
#include "machine/opEngineAutoStopSM.h"
#include "machine/opSendRate.h"
#include "machine/opServiceInterval.h"
#include "machine/pkUnivMod.h"
#include "machine/privECU.h"
#include "platform/qtx_values.h"

namespace {

constexpr int kSendRates = 12;
// One period for each record in send, paired by index. Raising kSendRates without adding values
// here would leave the new periods at 0.
constexpr int32_t kSendPeriods[kSendRates] = {20, 50, 100, 100, 200, 250, 500, 500, 1000, 1000, 2000, 5000};

// State kept between cycles: one record per operator, plus stop_count and service_data, which
// stand in for stored values that the operators receive as inputs and return updated.
struct MachineContext {
  uint32_t cycle;
  outC_opEngineAutoStopSM stop;
  int32_t stop_count;
  outC_opServiceInterval service;
  // Indexed like the first six outputs in o. Entries 3 and 4 stay 0, since the call passes
  // constants in their place and their outputs are not copied back.
  int32_t service_data[6];
  outC_opUnivMod univ;
  outC_opFuelEconomyHandler_privECU fuel;
  outC_opDM1Handler_privECU dm1;
  outC_opTBHandlerHandler_privECU shutdown;
  outC_opATDSCRServiceInfo2_privECU scr;
  outC_opSendRate send[kSendRates];
  float sink;
};

MachineContext g_machine;

}  // namespace

namespace ctl_bench {

// Apart from the clock, the inputs come from the count n. The time is read once, so the four
// message handlers work with the same now within a cycle.
void MachineRootCycle() {
  MachineContext& c = g_machine;
  const uint32_t n = c.cycle;
  const kcg_int now = ReadReal_ms_QTX_Lib();
  // The engine runs for 75 s and stands for 15 s; the driver is active now and then.
  const bool running = n % 6000 < 5000;
  opEngineAutoStopSM(60000, kcg_true, c.stop_count, n % 3000 < 200, kcg_false, running, 24.0f, kcg_true,
                     n % 700 > 30, kcg_false, n % 900 < 5, kcg_false, kcg_false,
                     n % 500 < 3 ? AUTOSTOP_KEY_TIME_UP : 0, &c.stop);
  // Closes the loop for the stop counter: the value returned here is the one opEngineAutoStopSM
  // gets on the next cycle.
  c.stop_count = c.stop.counter_store;

  kcg_int o[9];
  kcg_bool b[5];
  // The running figure n / 40 grows by one every 40 cycles, and the confirm key is held for two
  // cycles in each 1000.
  opServiceInterval(c.service_data[0], c.service_data[1], c.service_data[2], 0, 0, c.service_data[5],
                    static_cast<kcg_int>(n / 40), n % 20000 < 2, n % 1000 < 2 ? SERVICE_CONFIRM_KEY : 0, &o[0], &o[1],
                    &o[2], &o[3], &o[4], &o[5], &b[0], &b[1], &b[2], &b[3], &b[4], &o[6], &o[7], &o[8], &c.service);
  c.service_data[0] = o[0];
  c.service_data[1] = o[1];
  c.service_data[2] = o[2];
  c.service_data[5] = o[5];

  kcg_real currents[UNIVMOD_CURRENTS], resistances[UNIVMOD_RESISTANCES], scaling[UNIVMOD_SCALING];
  // Values stay from 4000 to 19999, within the 4000 to 20000 set in scaling below. The 997 sets
  // the channels apart: at cycle 0 channel 0 gets 4000 and channel 1 gets 4997.
  for (int i = 0; i < UNIVMOD_CURRENTS; ++i) currents[i] = 4000.0f + static_cast<float>((n * 7 + 997u * i) % 16000);
  resistances[0] = resistances[1] = static_cast<float>(n % 1000);
  // Fills groups of four, so UNIVMOD_SCALING must be a multiple of 4 or the last pass would write
  // beyond the array.
  for (int i = 0; i < UNIVMOD_SCALING; i += 4) {
    scaling[i] = 4000.0f;
    scaling[i + 1] = 20000.0f;
    scaling[i + 2] = 0.0f;
    scaling[i + 3] = 100.0f;
  }
  // The mask clears the sign bit, so a counter goes from its largest positive value back to 0 and
  // never turns negative. They rise by 13 and 5 per cycle.
  const kcg_int counters[UNIVMOD_FREQUENCIES] = {static_cast<kcg_int>(n * 13u & 0x7FFFFFFFu),
                                                 static_cast<kcg_int>(n * 5u & 0x7FFFFFFFu)};
  opUnivMod(currents, resistances, counters, scaling, &c.univ);

  // Outside the silence a group arrives every seventh cycle; the first is at cycle 301, which is 7
  // times 43.
  const bool group = n % 7 == 0 && n % 4000 > 300;  // silent for 4.5 s of each minute
  opFuelEconomyHandler_privECU(static_cast<kcg_int>(n % 2000), now, group, &c.fuel);
  opDM1Handler_privECU(1, n % 2000 < 1000, 1, 0, now, group, 1, 0, 0, 3, &c.dm1);
  // The first hundred cycles fall into the silence, so 0xFD first comes together with a group at
  // cycle 3003.
  opTBHandlerHandler_privECU(n % 3000 < 100 ? 0xFD : 0xFC, now, group, &c.shutdown);
  opATDSCRServiceInfo2_privECU(static_cast<kcg_int>(n), static_cast<kcg_int>(n * 3u), now, group, &c.scr);
  for (int i = 0; i < kSendRates; ++i) {
    // All senders share one enable, which is off for the first 51 cycles of each 10,000, so they
    // are switched off and on again together.
    opSendRate(n % 10000 > 50, kSendPeriods[i], &c.send[i]);
    c.sink += c.send[i].send;
  }
  c.sink += c.univ.frequency[0] + c.univ.frequency[1] + c.fuel.fuel_rate + c.scr.trip_fluid + c.dm1.warning_lamp +
            static_cast<float>(c.stop.state_code + o[3]);
  ++c.cycle;
}

// Restarts the count and clears the stored values, then runs init and reset on each record. The
// platform's millisecond clock is not set back, so now does not start from 0 with the count.
void MachineRootReset() {
  MachineContext& c = g_machine;
  c.cycle = 0;
  c.sink = 0.0f;
  c.stop_count = 0;
  for (int32_t& v : c.service_data) v = 0;
  opEngineAutoStopSM_init(&c.stop);
  opEngineAutoStopSM_reset(&c.stop);
  opServiceInterval_init(&c.service);
  opServiceInterval_reset(&c.service);
  opUnivMod_init(&c.univ);
  opUnivMod_reset(&c.univ);
  opFuelEconomyHandler_init_privECU(&c.fuel);
  opFuelEconomyHandler_reset_privECU(&c.fuel);
  opDM1Handler_init_privECU(&c.dm1);
  opDM1Handler_reset_privECU(&c.dm1);
  opTBHandlerHandler_init_privECU(&c.shutdown);
  opTBHandlerHandler_reset_privECU(&c.shutdown);
  opATDSCRServiceInfo2_init_privECU(&c.scr);
  opATDSCRServiceInfo2_reset_privECU(&c.scr);
  for (auto& s : c.send) {
    opSendRate_init(&s);
    opSendRate_reset(&s);
  }
}

}  // namespace ctl_bench
