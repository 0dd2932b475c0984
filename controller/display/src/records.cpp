/*
 * Starts the display's can record with its init and reset functions.
 */
#include "display/records.h"

#include "operators/start.h"

namespace ctl_display {

void Start(Records& r) { ctl::StartRecord(&r.can, opDisplayCAN_init, opDisplayCAN_reset); }

}  // namespace ctl_display
