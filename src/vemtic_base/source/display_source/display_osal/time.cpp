#include <cerrno>
#include <ctime>

#include "display_osal/display_osal.h"
#include "display_std_lib/clock.h"

extern "C" {

STATUS taskDelay(int ms) {
  if (ms < 1) return 0;
  timespec want{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  timespec rest{};
  // A signal interrupts nanosleep; the sleep goes on with the time that was left.
  while (nanosleep(&want, &rest) != 0 && errno == EINTR) want = rest;
  return 0;
}

uint64_t tickGet(void) { return vemtic::MonotonicMs(); }

int osal_ms_to_ticks(int ms) { return ms; }

}  // extern "C"
