#include "display_source/system_screens.h"

namespace vemtic::display {

KeypadState& keypad_state() {
  static KeypadState state;
  return state;
}

void DrawSystemScreen(ScreenPass& pass, int32_t visual_mode, int32_t layout) {
  (void)pass;
  (void)visual_mode;
  (void)layout;
}

}  // namespace vemtic::display
