// The ring of the last 20 samples and the median of up to five values.
#include "weighing/ringbuf.h"

extern "C" {

int32_t rb_init(_aw_ringbuf_t *rb) {
  rb->read_index = 0;
  rb->write_index = 0;
  rb->full = 0;
  return 0;
}

namespace {
uint16_t Next(uint16_t index) { return static_cast<uint16_t>(index + 1 >= RB_ENTRIES ? 0 : index + 1); }
}  // namespace

int32_t rb_insert(_aw_ringbuf_t *rb, _ribu_entry **entry) {
  *entry = &rb->entries[rb->write_index % RB_ENTRIES];
  rb->write_index = Next(rb->write_index % RB_ENTRIES);
  if (rb->full != 0) {
    // The oldest sample is the one just handed out for overwriting.
    rb->read_index = rb->write_index;
  } else if (rb->write_index == rb->read_index) {
    rb->full = 1;
  }
  return 0;
}

int32_t rb_read(_aw_ringbuf_t *rb, _ribu_entry **entry) {
  if (rb->full == 0 && rb->read_index == rb->write_index) {
    *entry = nullptr;
    return 0;
  }
  *entry = &rb->entries[rb->read_index % RB_ENTRIES];
  rb->read_index = Next(rb->read_index % RB_ENTRIES);
  rb->full = 0;
  return 0;
}

int32_t rb_length(const _aw_ringbuf_t *rb) {
  if (rb->full != 0) return RB_ENTRIES;
  int32_t n = static_cast<int32_t>(rb->write_index) - static_cast<int32_t>(rb->read_index);
  return n < 0 ? n + RB_ENTRIES : n;
}

int compare(const void *a, const void *b) {
  const kcg_real x = *static_cast<const kcg_real *>(a);
  const kcg_real y = *static_cast<const kcg_real *>(b);
  if (x < y) return -1;
  if (x == y) return 0;
  return 1;
}

kcg_real calcMedian(const kcg_real *values, uint8_t count) {
  if (count == 0 || count > 5) return 0.0f;
  if (count == 1) return values[0];
  if (count == 2) return (values[0] + values[1]) * 0.5f;
  kcg_real sorted[5];
  for (uint8_t i = 0; i < count; ++i) sorted[i] = values[i];
  // Insertion sort: five values at most, and no library call in the main cycle.
  for (uint8_t i = 1; i < count; ++i) {
    const kcg_real v = sorted[i];
    int j = i - 1;
    while (j >= 0 && compare(&sorted[j], &v) > 0) {
      sorted[j + 1] = sorted[j];
      --j;
    }
    sorted[j + 1] = v;
  }
  if (count == 4) return (sorted[1] + sorted[2]) * 0.5f;
  return sorted[count / 2];
}

}  // extern "C"
