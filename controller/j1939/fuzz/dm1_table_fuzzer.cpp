// libFuzzer target: DM1 traffic of several nodes (single frames, broadcast announces and packets,
// in any order and from any source) read by the reader with the DM1 receiver, cycle by cycle,
// with the error table's invariants checked after every cycle and the run-time's message list
// checked after every node has sent an empty DM1.
//
// Input: records of one kind byte and its bytes. kind % 4: 0 a single DM1 frame (source, 8 data
// bytes); 1 a DM1 broadcast announce (source, size); 2 a data packet (source, sequence, 7 bytes);
// 3 the end of a cycle, the DM1 operator enabled unless bit 2 of the kind is set.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>

#include "all_receivers.h"
#include "fuzz_support.h"
#include "j1939/diagnostics.h"

namespace {

using j1939_fuzz::Harness;

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckTable(const outC_opRcvDM1_PGNs& dm1) {
  std::set<std::pair<int, uint32_t>> seen;
  int occupied = 0;
  for (const __error_entry_t& e : dm1.table.entry) {
    if (!e.active && !e.previously_active) continue;
    ++occupied;
    const uint32_t spn = e.code_word / 256, fmi = e.code_word % 256;
    Check(spn < 0x7FFFF && fmi <= 31 && e.code_word != 0);
    Check(e.map_entry == findError2(e.source_address, spn, static_cast<uint8_t>(fmi)));
    Check(seen.insert({e.source_address, e.code_word}).second);
  }
  Check(occupied <= J1939_ERROR_TABLE_ENTRIES);
  Check(dm1.table.mapped + dm1.table.unmapped <= J1939_ERROR_TABLE_ENTRIES);
  Check(dm1.table.mapped_critical <= dm1.table.mapped);
  Check(dm1.reported_faults == dm1.table.mapped_critical + dm1.table.unmapped);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness harness;
  ctl_host::HostRuntime& rt = *harness.rt;
  ctl_host::CanBus& bus = rt.Can();
  bus.Ring(1)->Clear();
  rt.Messages().entries.clear();
  rt.Messages().puts.clear();

  j1939_testing::AllReceivers rx;
  std::set<uint8_t> sources;
  size_t at = 0;
  auto take = [&](size_t n) {
    const uint8_t* p = at + n <= size ? data + at : nullptr;
    at += n;
    return p;
  };
  while (at < size) {
    const uint8_t kind = data[at++];
    switch (kind % 4) {
      case 0:
        if (const uint8_t* p = take(9)) {
          sources.insert(p[0]);
          bus.Push(1, ctl_host::MakeFrame(0x18FECA00u | p[0], {p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]}));
        }
        break;
      case 1:
        if (const uint8_t* p = take(2)) {
          const uint8_t packets = static_cast<uint8_t>((p[1] + 6) / 7);
          bus.Push(1, ctl_host::MakeFrame(0x1CECFF00u | p[0], {0x20, p[1], 0, packets, 0xFF, 0xCA, 0xFE, 0}));
        }
        break;
      case 2:
        if (const uint8_t* p = take(9)) {
          sources.insert(p[0]);
          bus.Push(1, ctl_host::MakeFrame(0x1CEBFF00u | p[0], {p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]}));
        }
        break;
      default:
        rx.dm1_enable = (kind & 4) == 0;
        rx.Cycle(1);
        CheckTable(rx.dm1);
        break;
    }
  }
  rx.dm1_enable = true;
  rx.Cycle(1);
  CheckTable(rx.dm1);
  // Two empty DM1s from every node clear every code the table raised (the first raises what a
  // broken transfer recorded, the second clears it).
  for (int round = 0; round < 2; ++round) {
    for (uint8_t source : sources) {
      bus.Push(1, ctl_host::MakeFrame(0x18FECA00u | source, {0, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF}));
    }
    rx.Cycle(1);
    CheckTable(rx.dm1);
  }
  for (const __error_entry_t& e : rx.dm1.table.entry) Check(!e.active && !e.previously_active);
  for (const ctl_host::MessageEntry& e : rt.Messages().entries) Check((e.class_word & 1) != 0);
  return 0;
}
