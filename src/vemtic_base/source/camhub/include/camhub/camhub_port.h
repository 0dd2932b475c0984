#pragma once
// The keep-alive port on which camhub serves CamhubService and the main program's camera
// client calls it: one default for both ends.
#include <cstdint>

#include "display_std_lib/settings.h"

namespace camhub {

inline uint16_t CamhubServicePort() { return vemtic::settings::Port(53159); }

}  // namespace camhub
