// The central greasing's counters as records of the stored-record check.
#include "machine/central_grease_records.h"

#include "weighing/retain_records.h"

extern "C" {

kcg_int CentralGreaseRecordsCheck(void) {
  // The row count has to match CENTRAL_GREASE_COUNTERS: with too few rows the loop below would
  // still pass on zero-filled cells, and too many do not compile.
  static const retain_cell_t kCells[CENTRAL_GREASE_COUNTERS] = {
      {RETAIN_AREA_D, CENTRAL_GREASE_CELL_MODE, IEC_DINT, 1u},
      {RETAIN_AREA_D, CENTRAL_GREASE_CELL_REMAINING, IEC_DINT, 0u},
      {RETAIN_AREA_D, CENTRAL_GREASE_CELL_COMPLETED, IEC_DINT, 0u},
      {RETAIN_AREA_D, CENTRAL_GREASE_CELL_MANUAL, IEC_DINT, 0u},
      {RETAIN_AREA_D, CENTRAL_GREASE_CELL_COUNTDOWN, IEC_DINT, 0u},
      {RETAIN_AREA_D, CENTRAL_GREASE_CELL_PUMP_ON, IEC_DINT, 0u},
      {RETAIN_AREA_D, CENTRAL_GREASE_CELL_FAULT, IEC_DINT, 0u},
      {RETAIN_AREA_D, CENTRAL_GREASE_CELL_LOW_LUBRICATIONS, IEC_DINT, 0u},
      {RETAIN_AREA_D, CENTRAL_GREASE_CELL_LOW_LEVEL, IEC_DINT, 0u},
      {RETAIN_AREA_D, CENTRAL_GREASE_CELL_TOTAL_LOW_LEVEL, IEC_DINT, 0u},
      {RETAIN_AREA_X, CENTRAL_GREASE_CELL_LEVEL_OK, IEC_BOOL, 1u},
  };
  retain_record_t records[CENTRAL_GREASE_COUNTERS];
  // Each cell becomes a record of its own rather than part of one record spanning the table. The
  // records live on the stack for this call only, while the cells they point to are static.
  for (int i = 0; i < CENTRAL_GREASE_COUNTERS; ++i) records[i] = {&kCells[i], 1};
  return RetainRecordsCheck(records, CENTRAL_GREASE_COUNTERS);
}

}  // extern "C"
