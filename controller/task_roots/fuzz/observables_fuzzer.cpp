// Diagnostic-tool requests against the observables table: any table, number, element index and
// bit size, read and write. A granted copy stays inside the caller's buffer and never reaches
// past the entry's task-root context (ASan sees every byte). Input: per request a shape byte,
// then the numbers the shape asks for.
#include <cstdlib>
#include <cstring>

#include "ctl/task_frame.h"
#include "fuzz_input.h"
#include "task_roots/task_roots.h"

namespace {

// One request with its buffer's guard checked: 8 bytes a granted copy may use, then a guard.
int32_t Request(bool write, uint32_t table, uint32_t number, uint32_t element, uint32_t bits) {
  uint8_t buffer[16];
  std::memset(buffer, 0x5A, sizeof buffer);
  const int32_t copied = write ? write_SC_Obj(table, number, element, bits, buffer)
                               : read_SC_Obj(table, number, element, bits, buffer);
  if (copied != 0 && copied != 1) std::abort();
  for (size_t i = 8; i < sizeof buffer; ++i)
    if (buffer[i] != 0x5A) std::abort();
  if (copied == 0 && !write) {
    for (uint8_t b : buffer)
      if (b != 0x5A) std::abort();  // a refused read copies nothing
  }
  return copied;
}

// Once per process: every entry of the table at every size the tool sends, at element 0, at
// its last granted element and at the first one refused after it, each read and written back
// with what was read. Coverage cannot tell one entry's extent from another's, so mutation alone
// would reach few of the 1700 at their ends; here each one is asked for at least once (ASan
// sees every byte of the copies). The elements granted run from 0 up to the end of the entry's
// extent, so the last one is found by halving.
bool Granted(uint32_t number, uint32_t element, uint32_t bits) {
  uint8_t value[16] = {};
  if (read_SC_Obj(2, number, element, bits, value) != 1) return false;
  if (write_SC_Obj(2, number, element, bits, value) != 1) std::abort();  // readable, so writable
  return true;
}

void SweepEveryEntry() {
  static const uint32_t kSizes[] = {1, 8, 16, 32, 64};
  for (uint32_t number = 0; number < 1700; ++number) {
    for (uint32_t bits : kSizes) {
      if (!Granted(number, 0, bits)) continue;
      uint32_t granted = 0, refused = 1;
      while (refused < (1u << 24) && Granted(number, refused, bits)) {
        granted = refused;
        refused *= 2;
      }
      while (refused - granted > 1) {
        const uint32_t middle = granted + (refused - granted) / 2;
        (Granted(number, middle, bits) ? granted : refused) = middle;
      }
      if (Granted(number, granted + 1, bits)) std::abort();  // the extent ends where the halving said
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (observables_init(), SweepEveryEntry(), true);
  (void)ready;
  roots_fuzz::Input in(data, size);
  // Most requests have the shape the tool sends (the observables table, a size of the entry's
  // kinds, element 0), so that they get past the checks of table and size and reach every
  // entry's extent; the shape byte lets any of them be anything instead.
  static const uint32_t kSizes[] = {1, 8, 16, 32, 64};
  while (in.More()) {
    const uint8_t shape = in.Byte();
    const bool write = shape & 1;
    const uint32_t table = (shape & 0x02) ? in.Number(4) : 2;
    const uint32_t number = in.Number(1700);
    const uint32_t element = (shape & 0x04) ? in.Number(64) : 0;
    const uint32_t bits = (shape & 0x08) ? in.Number(80) : kSizes[(shape >> 4) % 5];
    (void)Request(write, table, number, element, bits);
  }
  return 0;
}
