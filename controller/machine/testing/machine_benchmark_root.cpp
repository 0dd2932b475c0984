// The machine-function part of the module's benchmark build: what the machine's root does not run
// yet, the send rates of the engine's other groups (the root's own clutch and engine-status frames
// have theirs), fed from a cycle count so that the rates stop and start.
#include <cstdint>

#include "machine/opSendRate.h"
#include "machine_benchmark_root.h"

namespace {

constexpr int kSendRates = 10;
constexpr int32_t kSendPeriods[kSendRates] = {20, 50, 100, 200, 250, 500, 500, 1000, 2000, 5000};

struct MachineContext {
  uint32_t cycle;
  outC_opSendRate send[kSendRates];
  volatile int32_t sink;
};

MachineContext g_machine;

}  // namespace

namespace ctl_bench {

void MachineRootCycle() {
  MachineContext& c = g_machine;
  const uint32_t n = c.cycle;
  for (int i = 0; i < kSendRates; ++i) {
    opSendRate(n % 10000 > 50, kSendPeriods[i], &c.send[i]);
    c.sink = c.sink + c.send[i].send;
  }
  ++c.cycle;
}

void MachineRootReset() {
  MachineContext& c = g_machine;
  c.cycle = 0;
  c.sink = 0;
  for (auto& s : c.send) {
    opSendRate_init(&s);
    opSendRate_reset(&s);
  }
}

}  // namespace ctl_bench
