// Diagnostic-tool requests against the observables table: any table, number, element index and
// bit size, read and write. A granted copy stays inside the caller's buffer and never reaches
// past the entry's task-root context (ASan sees every byte).
#include <cstdlib>
#include <cstring>

#include "ctl/task_frame.h"
#include "fuzz_input.h"
#include "task_roots/task_roots.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (observables_init(), true);
  (void)ready;
  roots_fuzz::Input in(data, size);
  while (in.More()) {
    const bool write = in.Byte() & 1;
    const uint32_t table = in.Number(4);
    const uint32_t number = in.Number(1700);
    const uint32_t element = in.Number(64);
    const uint32_t bits = in.Number(80);
    // The buffer: 8 bytes a granted copy may use, then a guard.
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
  }
  return 0;
}
