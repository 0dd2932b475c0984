#pragma once
// Pauses of the camera code (the settle time after closing the camera connection, the loops of
// the viewer). Under a test clock (vemtic::ManualClock in force) a pause moves that clock
// forward instead of waiting, so that tests of the 5 s settle time take no real time.
namespace camera {

void PauseMs(int ms);

}  // namespace camera
