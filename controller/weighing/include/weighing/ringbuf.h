/* The weighing's short sample memory: a ring of the last 20 samples, and the median of up to
 * five values that the bucket average uses against outliers. */
#ifndef CTL_WEIGHING_RINGBUF_H
#define CTL_WEIGHING_RINGBUF_H

#include <stdint.h>

#include "operators/kcg_types.h"

CTL_EXTERN_C_BEGIN

#define RB_ENTRIES 20

/* One sample: load signal, lift position, third channel (kept, not evaluated). */
typedef struct {
  kcg_real load;
  kcg_real position;
  kcg_real third;
} _ribu_entry;

typedef struct {
  _ribu_entry entries[RB_ENTRIES];
  uint16_t read_index;  /* oldest entry */
  uint16_t write_index; /* next entry to fill */
  uint32_t full;        /* 1 when all 20 entries hold samples */
} _aw_ringbuf_t;

int32_t rb_init(_aw_ringbuf_t *rb);
/* Hands out the entry at the write index for the caller to fill; a full ring overwrites its oldest. */
int32_t rb_insert(_aw_ringbuf_t *rb, _ribu_entry **entry);
/* Hands out the oldest entry, or a null pointer when the ring is empty. */
int32_t rb_read(_aw_ringbuf_t *rb, _ribu_entry **entry);
int32_t rb_length(const _aw_ringbuf_t *rb);

/* Median of 1 to 5 values (the values are not changed); any other count gives 0. */
kcg_real calcMedian(const kcg_real *values, uint8_t count);
/* Ordering of two reals for sorting: -1, 0 or 1. */
int compare(const void *a, const void *b);

CTL_EXTERN_C_END

#endif
