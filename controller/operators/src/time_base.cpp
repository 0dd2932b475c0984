#include "operators/timers.h"
#include "platform/qtx_values.h"

extern "C" {

kcg_int GetCycleTimeMs(void) {
  // A task whose cycle the run-time reports as 0 (or garbage below it) still
  // advances time-based operators by one millisecond per call.
  kcg_int c = ProcessCycleTime_QTX_Lib();
  return c < 1 ? 1 : c;
}

kcg_real GetCycleTime(void) {
  return static_cast<kcg_real>(static_cast<double>(GetCycleTimeMs()) / 1000.0);
}

}  // extern "C"
