/* The retained counters of the central greasing: where the root keeps them, and their check at
 * start. Each counter is a record of its own, so a damaged cell costs that counter only. */
#ifndef CTL_MACHINE_CENTRAL_GREASE_RECORDS_H
#define CTL_MACHINE_CENTRAL_GREASE_RECORDS_H

#include "operators/kcg_types.h"

CTL_EXTERN_C_BEGIN

/* Cells of bank 2: ten counters in the D area, in the order of the operator's int inputs 1 to 7
 * and 9 to 11, and the level-OK state in the X area. */
enum {
  CENTRAL_GREASE_CELL_MODE = 1901,
  CENTRAL_GREASE_CELL_REMAINING = 1902,
  CENTRAL_GREASE_CELL_COMPLETED = 1903,
  CENTRAL_GREASE_CELL_MANUAL = 1904,
  CENTRAL_GREASE_CELL_COUNTDOWN = 1905,
  CENTRAL_GREASE_CELL_PUMP_ON = 1906,
  CENTRAL_GREASE_CELL_FAULT = 1907,
  CENTRAL_GREASE_CELL_LOW_LUBRICATIONS = 1908,
  CENTRAL_GREASE_CELL_LOW_LEVEL = 1909,
  CENTRAL_GREASE_CELL_TOTAL_LOW_LEVEL = 1910,
  CENTRAL_GREASE_CELL_LEVEL_OK = 1901, /* X area */
  CENTRAL_GREASE_COUNTERS = 11
};

/* Checks the eleven counters once at start; a counter whose copies disagree gets its reset value
 * (mode 1, level OK true, every other counter 0) and one message. Returns the number refused. */
kcg_int CentralGreaseRecordsCheck(void);

CTL_EXTERN_C_END

#endif
