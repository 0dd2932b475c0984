// libFuzzer target: a byte stream cut into CAN frames read by opReadBuffer with every receiver of
// the J1939 layer registered, on the host run-time's test bus.
//
// Input: one flags byte (bit 0: lend the UDS stack a diagnostic ring; bit 1: fetch diagnostic
// answers in mode 1 after every cycle), then records of line (1 byte, 0 to 5 so that bad lines
// occur), identifier (4 bytes, most significant first), length (1 byte) and as many data bytes as
// the length says, up to 8. A record with the top bit of its line byte set ends a cycle: every
// frame so far is read before the next ones arrive.
#include <cstddef>
#include <cstdint>

#include "all_receivers.h"
#include "fuzz_support.h"

namespace {

using j1939_fuzz::Harness;

raroda_diag_ring_buf_t g_ring;

void Cycle(j1939_testing::AllReceivers& rx, int line, bool poll_diagnostics) {
  rx.Cycle(line);
  if (!poll_diagnostics) return;
  for (int i = 0; i < 4; ++i) {
    kcg_int status = 0;
    uint32_t id = 0;
    uint8_t length = 0, data[8];
    raroda_can_receive(1, static_cast<uint8_t>(line), &status, &id, &length, data);
    if (status == 0) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness harness;
  if (size == 0) return 0;
  ctl_host::CanBus& bus = harness.rt->Can();
  for (int line = 1; line <= ctl_host::CanBus::kLines; ++line) bus.Ring(line)->Clear();

  j1939_testing::AllReceivers rx;
  const uint8_t flags = data[0];
  if ((flags & 1) != 0) {
    raroda_diag_buf_init(&g_ring);
    praroda_diag_ring_buf = &g_ring;
  }
  const bool poll = (flags & 2) != 0;
  size_t at = 1;
  int last_line = 1;
  while (at + 6 <= size) {
    const uint8_t line_byte = data[at];
    const int line = line_byte % 6;
    const uint32_t id = static_cast<uint32_t>(data[at + 1]) << 24 | static_cast<uint32_t>(data[at + 2]) << 16 |
                        static_cast<uint32_t>(data[at + 3]) << 8 | data[at + 4];
    ctl_host::CanFrame frame;
    frame.id = id & 0x1FFFFFFFu;
    frame.message.length = data[at + 5];
    at += 6;
    const size_t n = frame.message.length > 8 ? 8 : frame.message.length;
    for (size_t i = 0; i < n && at < size; ++i) frame.message.data[i] = data[at++];
    bus.Push(line, frame);
    last_line = line;
    if ((line_byte & 0x80) != 0) Cycle(rx, line, poll);
  }
  for (int line = 0; line <= ctl_host::CanBus::kLines + 1; ++line) Cycle(rx, line, poll);
  Cycle(rx, last_line, poll);
  return 0;
}
