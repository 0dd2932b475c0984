// The UDS part of the benchmark build's main root: polling of every diagnostic variable of the
// transmission control unit, one step per main cycle behind the J1939 reader, which sets the
// unit's answers aside in the diagnostic-answer ring lent here.
#include "ctl/parameters.h"
#include "uds/diag_engine.h"
#include "uds_benchmark_root.h"

namespace {

raroda_diag_ring_buf_t g_ring;
uint8_t g_values[DIAG_VARS][64];

}  // namespace

namespace ctl_bench {

void UdsRootReset() {
  raroda_diag_buf_init(&g_ring);
  praroda_diag_ring_buf = &g_ring;
}

void UdsRootCycle() {
  // The library starts after the roots' resets: the variables are attached at the first cycle.
  if (diagEngine__GetDiagnosisEngineMode() != DIAG_DIAGNOSIS) {
    for (int row = 0; row < DIAG_VARS; ++row) {
      iec_size_t type = 0;
      raroda_diag_variable(static_cast<uint8_t>(CDCanLineEcu), strDiagRefList[row], &type, g_values[row]);
    }
  }
  raroda_diag_handler(static_cast<uint8_t>(CDCanLineEcu));
}

}  // namespace ctl_bench
