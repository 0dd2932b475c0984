#pragma once
// Pauses of the camera code (the settle time after closing the camera connection, the loops of
// the viewer). Under a test clock (vemtic::ManualClock in force) a pause moves that clock
// forward instead of waiting, so that tests of the 5 s settle time take no real time.
//
// The long waits of the camera link (pauses and deadlines of a second or more: the settle
// time, the firmware update's 10 s call-back and 5 s / 15 s replies) are divided by the
// setting VEMTIC_CAMERA_TIME_DIVISOR (environment, 1 to 1000, default 1), so that tests of
// programs in their own processes do not wait them out; shorter ones stand as they are.
namespace camera {

void PauseMs(int ms);

// A pause or deadline in ms after the time divisor in force (never below 200 ms when it was
// a second or more).
int ScaledMs(int ms);

// The divisor in force; SetTimeDivisor overrides the environment (0: back to it).
int TimeDivisor();
void SetTimeDivisor(int divisor);

}  // namespace camera
