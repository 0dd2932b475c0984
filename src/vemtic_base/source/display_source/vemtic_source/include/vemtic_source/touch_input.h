#pragma once
// The one mapping of the host's touch actions onto the engine's pointer events, shared by the
// runtime handle and the monitor emulation.
#include <cstdint>

#include "display_osal/base_types.h"

class RuntimeContainer;

// 1 press -> 513, 2 move -> 515, 0 and every other value release -> 514.
uint32_t MouseEventForAction(uint32_t action);

// Pushes the action's event at (x, display height - y): the host counts y from the top, the
// engine from the bottom.
[[nodiscard]] errorcode_t PushTouchAction(RuntimeContainer& container, int32_t x, int32_t y, uint32_t action);
