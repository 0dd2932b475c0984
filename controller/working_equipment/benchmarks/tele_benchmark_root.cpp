// The telescopic boom's part of the module's benchmark build: the load-moment system's link with a
// sound alive counter, the load-moment filter, the telescope length, the deactivation and the
// telescope operator on a boom that lifts, lowers, extends and retracts through its load range.
#include <cstdint>

#include "benchmark_root.h"
#include "working_equipment/pkSIWEFunctionsTele.h"
#include "working_equipment/pkWETele.h"

namespace {

struct TeleContext {
  uint32_t cycle;
  outC_VXRConnection link;
  outC_TeleLMFilt_pkSIWEFunctions filter;
  outC_TeleLength_pkSIWEFunctions length;
  outC_TeleLLMCDeactivated_pkSIWEFunctions deactivation;
  outC_opWETele tele;
};

TeleContext g_tele;

float Triangle(uint32_t n, uint32_t period, float amplitude) {
  const uint32_t phase = n % period;
  const float x = static_cast<float>(phase) / static_cast<float>(period);
  return amplitude * (x < 0.5f ? 4.0f * x - 1.0f : 3.0f - 4.0f * x);
}

}  // namespace

namespace ctl_bench {

void TeleRootCycle() {
  TeleContext& c = g_tele;
  const uint32_t n = c.cycle++;
  const float lift = Triangle(n, 500, 100.0f), tele = Triangle(n + 120, 800, 100.0f);
  const float lm = 60.0f + Triangle(n, 1300, 45.0f), angle = 25.0f + Triangle(n, 900, 25.0f);
  const bool indicator = n % 800 < 60;
  // A sound load-moment system: present from the second cycle, its counter in step.
  VXRConnection(kcg_false, 0, n > 0, 0, c.link.expected, n % 3000 < 10, &c.link);
  const kcg_int error = c.link.lm_active ? 0 : 101;
  TeleLMFilt_pkSIWEFunctions(lm, Triangle(n, 700, 15.0f) + 15.0f, &c.filter);
  TeleLength_pkSIWEFunctions(indicator, tele, c.deactivation.lift_block_high, &c.length);
  TeleLLMCDeactivated_pkSIWEFunctions(c.filter.out, n % 2000 < 200, indicator, angle, error, lift, tele, 0,
                                      &c.deactivation);
  opWETele(tele, 0, kcg_false, error, c.filter.out, c.filter.out, lift, angle, indicator, c.deactivation.deactivated,
           900.0f + static_cast<float>(n % 1600), c.tele.limited_lift_request, Triangle(n + 40, 300, 100.0f),
           60.0f + Triangle(n, 200, 40.0f), 120.0f + Triangle(n, 260, 60.0f), 40.0f + Triangle(n, 330, 30.0f),
           150.0f + Triangle(n, 410, 80.0f), n % 1500 < 100, &c.tele);
}

void TeleRootReset() {
  TeleContext& c = g_tele;
  c.cycle = 0;
  VXRConnection_init(&c.link);
  VXRConnection_reset(&c.link);
  TeleLMFilt_init_pkSIWEFunctions(&c.filter);
  TeleLMFilt_reset_pkSIWEFunctions(&c.filter);
  TeleLength_init_pkSIWEFunctions(&c.length);
  TeleLength_reset_pkSIWEFunctions(&c.length);
  TeleLLMCDeactivated_init_pkSIWEFunctions(&c.deactivation);
  TeleLLMCDeactivated_reset_pkSIWEFunctions(&c.deactivation);
  opWETele_init(&c.tele);
  opWETele_reset(&c.tele);
}

}  // namespace ctl_bench
