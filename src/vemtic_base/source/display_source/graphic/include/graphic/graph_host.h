#pragma once
// What the legacy screen needs of its owner: the runtime container implements this, so that
// the screen can read the base colours and the inverse mode, update the flash phase and hand a
// shown page to the host. Tests implement it with a recording fixture.
#include <cstdint>

#include "graphic/graph_types.h"

class LegacyScreenHost {
 public:
  virtual ~LegacyScreenHost() = default;
  // 1 while the display is inverted (background white instead of black).
  virtual uint32_t GetInverseMode() const = 0;
  // The two base colour numbers: 16 (white) and 17 (black) in normal display, exchanged when inverted.
  virtual uint32_t ForegroundBaseColor() const = 0;
  virtual uint32_t BackgroundBaseColor() const = 0;
  // Toggles the flashing phase when its time has come.
  virtual void UpdateFlashState() = 0;
  // Hands a shown page (palette-index pixels, width x height) to the frame-rendered handler.
  virtual uint32_t OnLegacyFrameRendered(uint8_t* pixels, uint32_t width, uint32_t height) = 0;
};

// Enters a warning of the library into the message queue of the base library.
void graph_put_message(errorcode_t code, uint32_t priority, uint32_t flags, uint32_t info1, uint32_t info2);
