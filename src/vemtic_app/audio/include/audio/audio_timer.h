#pragma once
// Waits of the audio threads (the mixer, beep lengths, multibeep phases) on the program clock.
// With the system clock a wait ends at its time. With a ManualClock installed, time moves only
// through AdvanceTo: it stops the clock at every pending wait's end on the way and lets the
// woken thread finish its work before moving on, so that what the mixer writes matches the
// clock sample for sample and a test never depends on how fast its threads run.
#include <cstdint>
#include <functional>
#include <thread>

#include "display_std_lib/clock.h"

namespace vemtic::sound::timer {

// Starts a thread whose waits go through WaitUntil. It counts as busy from here until it
// waits, so that AdvanceTo never moves the clock under a thread that is still working.
std::thread Start(std::function<void()> body);

// Waits until the program clock reaches deadline_ns (true) or `done` holds (false). `done` is
// evaluated under the timer's lock; whoever changes what it reads calls Wake afterwards.
bool WaitUntil(int64_t deadline_ns, const std::function<bool()>& done = {});

// Lets every wait look at its `done` again.
void Wake();

// Tests: moves the installed ManualClock forward to `ns`, stopping at the end of every wait on
// the way; returns once every thread woken has gone back to waiting or ended. With `ns` at the
// clock's time, it only waits for the threads to settle.
void AdvanceTo(ManualClock& clock, int64_t ns);

// Tests: moves the ManualClock to `ns` in one step (waits due on the way end together, late).
void JumpTo(ManualClock& clock, int64_t ns);

}  // namespace vemtic::sound::timer
