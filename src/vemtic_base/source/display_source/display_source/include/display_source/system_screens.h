// The built-in system screens: what the display shows while no project runs (start-up with the
// connection status and the Download panel, terminal keypads, invalid state, Pextal page,
// START/STOP). The graphic controller prepares one drawing pass (page set up and cleared, one
// touch fetched) and hands it here; the screen draws and reports the key of a touched button.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "display_source/graphic_controller_types.h"
#include "syscheck/sysstate.h"

class PS;  // the drawing interface lives in the global namespace
struct graph_screen_t;

namespace vemtic::display {

// One drawing pass of a built-in screen.
struct ScreenPass {
  PS* ps = nullptr;                          // the container's cairo frame-buffer back-end
  graph_screen_t* legacy = nullptr;          // the legacy screen (terminal pictures show page 0)
  const uint32_t* color_table = nullptr;     // 256 colours for legacy pages, or null
  bool touch_valid = false;                  // a touch was fetched for this pass
  int32_t touch_x = 0;                       // device pixels
  int32_t touch_y = 0;                       // device pixels, measured from the bottom
  sysstate_t state = SYSSTATE_INIT;          // the system state of this pass
  // The Download panel's items; read under items_lock. The panel stores how many rows it
  // could show in visible_rows and reads the autoscroll flag.
  const std::vector<DownloadItem>* items = nullptr;
  std::mutex* items_lock = nullptr;
  bool autoscroll = true;
  int32_t* visible_rows = nullptr;
  // Outputs: a key code (keyboard usage code) or a ready key character; 0 for none.
  uint32_t key_code = 0;
  char key_char = 0;
};

// Draws the screen chosen by visual mode and layout number (1 .. 6).
void DrawSystemScreen(ScreenPass& pass, int32_t visual_mode, int32_t layout);

// Keypad state shared by all controllers (0 at program start).
struct KeypadState {
  uint32_t expanded = 0;    // layout 1 terminal screen: full keypad instead of the button column
  uint32_t second_set = 0;  // layout 3 terminal screen: second set of lower buttons
};
KeypadState& keypad_state();

}  // namespace vemtic::display
