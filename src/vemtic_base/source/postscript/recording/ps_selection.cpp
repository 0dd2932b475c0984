#include "ps_recording/ps_selection.h"

namespace PostScript {

// Nothing of the display draws a selection; reaching any of these is a programming error.
PS_Selection::~PS_Selection() { PS_CHECK(0); }
void PS_Selection::erasepage() { PS_CHECK(0); }
errorcode_t PS_Selection::copypage() {
  PS_CHECK(0);
  return 0;
}
void PS_Selection::show_image(const char*) { PS_CHECK(0); }
void PS_Selection::clearscreen() { PS_CHECK(0); }

}  // namespace PostScript
