/*
 * Turns a touch action into an engine pointer event, with y flipped: at height 480, 100 becomes
 * 380.
 */
#include "vemtic_source/touch_input.h"

#include "vemtic_engine/engine.h"
#include "vemtic_source/vemtic_interface.h"

uint32_t MouseEventForAction(uint32_t action) {
  switch (action) {
    case kTouchPress:
      return PS_MOUSE_DOWN;
    case kTouchMove:
      return PS_MOUSE_MOVE;
    // Any action but press and move, unknown ones included, ends the touch.
    default:
      return PS_MOUSE_UP;
  }
}

errorcode_t PushTouchAction(RuntimeContainer& container, int32_t x, int32_t y, uint32_t action) {
  return vemtic::engine::PushPointerEvent(container, MouseEventForAction(action), x,
                                          vemtic::engine::ScreenHeight(container) - y);
}
