// The cab display's operator record as a root keeps it: one list, made ready by one Start(). The
// machine's root, the display benchmark and the tests hold this, so that a new display operator
// joins them all through this struct.
#pragma once

#include "display/privDisplayCAN.h"

namespace ctl_display {

struct Records {
  // the display module's process image, the NAP and road frames and the text functions
  outC_opDisplayCAN can;
};

// Every record's init, then its reset.
void Start(Records& r);

}  // namespace ctl_display
