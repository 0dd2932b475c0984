#include "camera_basics/camera_pause.h"

#include <chrono>
#include <thread>

#include "display_std_lib/clock.h"

namespace camera {

void PauseMs(int ms) {
  if (ms <= 0) return;
  if (auto* manual = dynamic_cast<vemtic::ManualClock*>(&vemtic::CurrentClock())) {
    manual->AdvanceMs(ms);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace camera
