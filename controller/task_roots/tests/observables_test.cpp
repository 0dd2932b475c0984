// The observables table: its entries and types, the copy functions' refusals, element indices
// and the task-root contexts no access may leave; and the hardware configuration.
#include <cstring>
#include <map>

#include "ctl/task_frame.h"
#include "ctl_rt/cell_access.h"
#include "task_roots/task_roots.h"

#include <gtest/gtest.h>

namespace {

// Checks the observables table through read_SC_Obj and write_SC_Obj, which name a value by table,
// entry number, element index and bit size and return 1 for a copy or 0 for a refusal.
// observables_init runs before each test of the fixture. The entries point straight into the
// global task-root contexts, so the tests plant values through an entry's address and compare
// fields with what the calls copied. The hardware configuration test stands apart from the fixture
// and works on local buffers.
class Observables : public ::testing::Test {
 protected:
  void SetUp() override { observables_init(); }
};

TEST_F(Observables, TheDirectoryHoldsTheTableInItsSecondSlot) {
  EXPECT_EQ(__obj__table[0], 3u);
  EXPECT_EQ(__obj__table[1], 0u);
  // The copy calls below pass 2 as their table number, which is this slot's index.
  EXPECT_EQ(__obj__table[2], reinterpret_cast<uintptr_t>(observables));
  EXPECT_EQ(observables[0].address, 0u);
}

TEST_F(Observables, EntriesAndTypeCounts) {
  // Entry 0 is a header: its type field holds 1639, yet numbers 1638 and 1639 are refused in
  // RequestsCopiedOrRefused.
  EXPECT_EQ(observables[0].type, 1639u);
  std::map<uintptr_t, int> counts;
  for (int n = 1; n <= 1637; ++n) {
    EXPECT_NE(observables[n].address, 0u) << n;
    ++counts[observables[n].type];
  }
  // Comparing whole maps also fails on an unexpected type code; 579 + 332 + 726 = 1637 accounts
  // for each entry counted.
  EXPECT_EQ(counts, (std::map<uintptr_t, int>{{1, 579}, {8, 332}, {10, 726}}));
  const auto at = [](int n) { return reinterpret_cast<const void*>(observables[n].address); };
  // These numbers pin where one root's run of entries ends and the next begins: 1603 and 1604 are
  // SCADE1's, 1605 starts SCADE2's and 1637 is a SCADE3 field.
  EXPECT_EQ(at(1603), &Ctxt_QTXlink_SCADE1_QTXIntegration_Toplevel.init.corr_values.import_error);
  EXPECT_EQ(at(1604), &Ctxt_QTXlink_SCADE1_QTXIntegration_Toplevel.init.corr_values.imported);
  EXPECT_EQ(at(1605), &Ctxt_QTXlink_SCADE2_QTXIntegration_Toplevel.event.weighing.library_status);
  EXPECT_EQ(at(1610), &Ctxt_QTXlink_SCADE2_QTXIntegration_Toplevel.event.save.result_2);
  EXPECT_EQ(at(1637), &Ctxt_QTXlink_SCADE3_QTXIntegration_Toplevel.cyclic.second_input_copy);
  EXPECT_EQ(observables[1637].type, 1u);
}

TEST_F(Observables, RequestsCopiedOrRefused) {
  struct Case {
    uint32_t table, number, element, bits;
    int32_t result;
  };
  const Case cases[] = {
      {2, 1, 0, 1, 1},        {2, 1, 0, 8, 0},      // a boolean needs bit size 1
      {1, 5, 0, 32, 0},       {3, 5, 0, 32, 0},     // empty slot, beyond the directory
      {2, 1637, 0, 1, 1},     {2, 1638, 0, 32, 0},  {2, 1639, 0, 32, 0}, {2, 0xFFFFFFFF, 0, 32, 0},
      {0, 1, 0, 1, 0},        {2, 0, 0, 1, 0},
      {2, 576, 0, 32, 1},     {2, 576, 0, 16, 0},   {2, 576, 0, 64, 0},  // integers
      {2, 1606, 0, 32, 1},    {2, 1606, 0, 1, 0},                         // a real
  };
  for (const Case& c : cases) {
    uint8_t buffer[16] = {};
    // The read goes first, so where a case is accepted the write puts the value just read back
    // into the field.
    EXPECT_EQ(read_SC_Obj(c.table, c.number, c.element, c.bits, buffer), c.result)
        << c.table << " " << c.number << " " << c.bits;
    EXPECT_EQ(write_SC_Obj(c.table, c.number, c.element, c.bits, buffer), c.result)
        << c.table << " " << c.number << " " << c.bits;
  }
}

TEST_F(Observables, ElementIndexOffsetsTheCopy) {
  auto* ints = reinterpret_cast<int32_t*>(observables[576].address);  // the first integer field
  // The index may step past the named field: element 2 of a 32-bit entry lies 2 × 4 = 8 bytes on,
  // whatever field is there.
  ints[2] = 0x11223344;
  int32_t value = 0;
  ASSERT_EQ(read_SC_Obj(2, 576, 2, 32, &value), 1);  // 4 bytes, 8 bytes on
  EXPECT_EQ(value, 0x11223344);
  auto* bools = reinterpret_cast<uint8_t*>(observables[1].address);
  bools[3] = 1;
  uint8_t byte = 0;
  ASSERT_EQ(read_SC_Obj(2, 1, 3, 1, &byte), 1);  // 1 byte, 3 bytes on
  EXPECT_EQ(byte, 1);
  const int32_t written = -5;
  ASSERT_EQ(write_SC_Obj(2, 1603, 0, 32, &written), 1);
  EXPECT_EQ(Ctxt_QTXlink_SCADE1_QTXIntegration_Toplevel.init.corr_values.import_error, -5);
}

TEST_F(Observables, NoAccessLeavesTheEntrysTaskRootContext) {
  const auto& slow = Ctxt_QTXlink_SCADE3_QTXIntegration_Toplevel;
  const auto last = reinterpret_cast<uintptr_t>(&slow) + sizeof slow;
  const uintptr_t at = observables[1637].address;
  // Boolean elements are one byte wide, so with 10 bytes from the entry to the context's end,
  // element 9 is the last accepted and element 10 is refused.
  const uint32_t inside = static_cast<uint32_t>(last - at - 1);  // the context's last byte
  uint8_t byte = 0;
  EXPECT_EQ(read_SC_Obj(2, 1637, inside, 1, &byte), 1);
  EXPECT_EQ(read_SC_Obj(2, 1637, inside + 1, 1, &byte), 0);
  EXPECT_EQ(write_SC_Obj(2, 1637, 0xFFFFFFFFu, 1, &byte), 0);
  // The initialisation context is small: 32-bit element indices that would wrap in 32 bits.
  int32_t word = 0;
  // 0x40000000 × 4 is 0x100000000, which cut to 32 bits is 0 and would pass for element 0.
  EXPECT_EQ(read_SC_Obj(2, 1603, 0x40000000u, 32, &word), 0);
  EXPECT_EQ(read_SC_Obj(2, 1604, 0xFFFFFFFFu, 32, &word), 0);
  // The main root's last real: element 1 is beyond its context.
  float real = 0;
  EXPECT_EQ(read_SC_Obj(2, 1602, 0, 32, &real), 1);
  EXPECT_EQ(read_SC_Obj(2, 1602, 1, 32, &real), 0);
}

TEST_F(Observables, TypeCodesWithoutEntriesAreRefused) {
  // The test overwrites the type in the shared table, so the entry is kept here and put back at
  // the end; EXPECT checks do not return early, so a failed one still reaches that line.
  const observable_slot_t saved = observables[5];
  uint8_t buffer[16] = {};
  for (uintptr_t type : {0u, 17u, 18u}) {
    observables[5].type = type;
    // Bit size 0 is included so that a code without a width cannot be accepted by matching a width
    // of zero.
    for (uint32_t bits : {0u, 1u, 8u, 32u, 64u}) {
      EXPECT_EQ(read_SC_Obj(2, 5, 0, bits, buffer), 0) << type << " " << bits;
      EXPECT_EQ(write_SC_Obj(2, 5, 0, bits, buffer), 0) << type << " " << bits;
    }
  }
  // The codes of other widths copy their width.
  observables[5].type = 4;
  EXPECT_EQ(read_SC_Obj(2, 5, 0, 8, buffer), 1);
  observables[5].type = 6;
  EXPECT_EQ(read_SC_Obj(2, 5, 0, 16, buffer), 1);
  observables[5].type = 16;
  EXPECT_EQ(read_SC_Obj(2, 5, 0, 64, buffer), 1);
  observables[5] = saved;
}

TEST(HardwareConfig, WritesLinesCountsAndModulesKeepingTheRunTimesBits) {
  uint8_t modules[48 * 8], lines[12], counts[12];
  // The fill pattern makes bytes that the call leaves alone recognisable afterwards.
  std::memset(modules, 0xA5, sizeof modules);
  std::memset(lines, 0xA5, sizeof lines);
  std::memset(counts, 0xA5, sizeof counts);
  EXPECT_EQ(hardware_config(modules, lines, counts), 0);
  EXPECT_EQ(ctl_rt::LoadU32(lines), 1000000u);
  EXPECT_EQ(ctl_rt::LoadU32(lines + 4), 1000000u);
  EXPECT_EQ(ctl_rt::LoadU32(lines + 8), 250000u);
  EXPECT_EQ(ctl_rt::LoadU32(counts), 3u);
  EXPECT_EQ(ctl_rt::LoadU32(counts + 4), 48u);
  EXPECT_EQ(ctl_rt::LoadU32(counts + 8), 0u);
  struct Expected {
    int index, line, node, type;
  };
  // The chosen indices are the first and last module of each line: 0 to 27, 28 to 39 and 40 to 47.
  for (const Expected& e : {Expected{0, 1, 9, 13}, Expected{27, 1, 105, 51}, Expected{28, 2, 45, 33},
                            Expected{39, 2, 57, 65}, Expected{40, 3, 46, 33}, Expected{47, 3, 112, 38}}) {
    const uint8_t* m = modules + 8 * e.index;
    EXPECT_EQ(m[0], e.line) << e.index;
    EXPECT_EQ(ctl_rt::LoadU16(m + 2), e.node) << e.index;
    EXPECT_EQ(ctl_rt::LoadU16(m + 4), e.type) << e.index;
  }
  // Indexed directly by line number 1 to 3, so slot 0 is not used.
  int per_line[4] = {};
  for (int i = 0; i < 48; ++i) {
    ++per_line[modules[8 * i]];
    EXPECT_EQ(modules[8 * i + 1], 0xA5) << i;                     // byte 1 as the run-time had it
    // The two filled bytes read 0xA5A5, and 0xA5A5 & 0x7FFF = 0x25A5.
    EXPECT_EQ(ctl_rt::LoadU16(modules + 8 * i + 6), 0x25A5) << i;  // top bit cleared, the rest kept
  }
  EXPECT_EQ(per_line[1], 28);
  EXPECT_EQ(per_line[2], 12);
  EXPECT_EQ(per_line[3], 8);
}

}  // namespace
