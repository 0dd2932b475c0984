/* Display mode and symbol of the travel drive range. */
#ifndef CTL_MACHINE_PRIVQTXDISPLAY_H
#define CTL_MACHINE_PRIVQTXDISPLAY_H

#include "operators/kcg_types.h"

CTL_EXTERN_C_BEGIN

/* Mode: 0 for drive range 10, 1 up to 2, 2 for 3 to 5, 3 from 6 on; symbol by index 0 to 5
 * (0, 1, 12, 13, 23, 2), 0 for any other index. */
void opDriveRangeMode_privDrive_privQTXDisplay(kcg_int drive_range, kcg_int symbol_index, kcg_int *display_mode,
                                               kcg_int *display_symbol);

CTL_EXTERN_C_END

#endif
