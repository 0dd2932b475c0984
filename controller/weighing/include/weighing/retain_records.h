/* Stored records in retain memory, checked once at start: a record is a group of retained cells
 * that belong together (a weighing curve, a statistics set). Each cell's retain copy and inverted
 * copy must complement each other at the width of the cell's kind; both copies 0 is a cell never
 * written, value 0. A record with one failing cell is refused whole, never used half: every cell
 * gets its reset value in memory and in both copies, and one information message names the
 * record. */
#ifndef CTL_WEIGHING_RETAIN_RECORDS_H
#define CTL_WEIGHING_RETAIN_RECORDS_H

#include <stdint.h>

#include "ctl_rt/runtime_interface.h"
#include "operators/kcg_types.h"

CTL_EXTERN_C_BEGIN

/* Information message of a refused record: value 1 the record's number in its list, value 2 its
 * first cell. */
#define RETAIN_RECORD_REFUSED 0x7E7A0001

typedef enum { RETAIN_AREA_X = 0, RETAIN_AREA_B = 1, RETAIN_AREA_W = 2, RETAIN_AREA_D = 3 } retain_area_t;

typedef struct {
  retain_area_t area;
  uint16_t cell;       /* 1 to 2,048 of bank 2 */
  iec_size_t kind;     /* 1 to 8: its width is that of the kind */
  uint32_t reset_bits; /* value given to a refused record, at the kind's width */
} retain_cell_t;

typedef struct {
  const retain_cell_t *cells;
  uint16_t count;
} retain_record_t;

/* 1 when every cell's copies agree (or the cell was never written), else 0. */
kcg_bool RetainRecordSound(const retain_record_t *record);
/* Checks the records; refuses each unsound one (reset values, both copies rewritten, one message).
 * Returns the number of refused records. */
kcg_int RetainRecordsCheck(const retain_record_t *records, kcg_int count);

/* The eight weighing curves in retain memory, each a record of five cells (field i of curve k in
 * D/2/2045 - 5k - i): a refused curve becomes a free slot (all fields 0). Returns the number of
 * refused curves. */
kcg_int WghtCurveRecordsCheck(void);

CTL_EXTERN_C_END

#endif
