#ifndef DISPLAY_OSAL_QUEUE_CLOCK_H
#define DISPLAY_OSAL_QUEUE_CLOCK_H
// Where the queue calls read the time for their timed waits. The master sets the system clock
// (through the clock service), so a wait bounded on the calendar clock would stretch by every
// step that clock takes backwards: the timed waits measure their bound on the monotonic clock
// and never read the calendar clock. Tests put a reader of their own in the system's place (a
// calendar clock a day off, say) without touching the machine's clock.
#include <time.h>

namespace osal {

// A clock_gettime of the caller's choice.
using ClockReader = int (*)(clockid_t clock, timespec* now);

// Installs the reader the queue waits use; nullptr restores clock_gettime.
void SetQueueClockReader(ClockReader reader);

}  // namespace osal

#endif
