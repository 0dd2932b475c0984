// Display mode and symbol of the travel drive range.
#include "machine/privQTXDisplay.h"

extern "C" {

void opDriveRangeMode_privDrive_privQTXDisplay(kcg_int drive_range, kcg_int symbol_index, kcg_int *display_mode,
                                               kcg_int *display_symbol) {
  if (drive_range == 10) *display_mode = 0;
  else if (drive_range <= 2) *display_mode = 1;
  else if (drive_range <= 5) *display_mode = 2;
  else *display_mode = 3;
  static const kcg_int kSymbols[6] = {0, 1, 12, 13, 23, 2};
  *display_symbol = symbol_index >= 0 && symbol_index < 6 ? kSymbols[symbol_index] : 0;
}

}  // extern "C"
