#pragma once
// Scalar names of the engine's drawing and container interfaces.
#include <cstdint>

using bool_t = uint32_t;   // 0 or 1
using real64_t = double;
