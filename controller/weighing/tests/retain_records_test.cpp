// The start-up check of stored records on the host run-time's retain memory: each cell's copies
// compared at its kind's width, a record refused whole with its reset values and one message.
#include <gtest/gtest.h>

#include <functional>

#include "ctl/iec_memory.h"
#include "operator_roots.h"
#include "weighing/retain_records.h"

namespace weighing_test {
namespace {

using ctl_host::Area;

// Each test gets its own player, so retain cells and the message list start fresh. A power cycle
// goes through the same player, which keeps the written cells for the checks after it.
class RetainRecords : public ::testing::Test {
 protected:
  ctl_host::IecMemory& m() { return player.rt().Memory(); }
  // Counts over the whole message list, which the tests never clear, so an unchanged total after a
  // second check means no new message was put.
  int Messages() {
    int n = 0;
    for (const ctl_host::MessagePut& put : player.rt().Messages().puts)
      n += put.code == static_cast<uint32_t>(RETAIN_RECORD_REFUSED) ? 1 : 0;
    return n;
  }
  RootPlayer player;
};

// Each case writes or damages cell 500 on a run-time of its own, then asks for a verdict on a
// record of just that cell. A cell that was never written must count as sound, otherwise a first
// start would refuse every record.
TEST(RetainRecordCells, CopiesAreComparedAtTheKindsWidth) {
  struct Case {
    const char* name;
    retain_area_t area;
    iec_size_t kind;
    std::function<void(ctl_host::IecMemory&)> damage;
    bool sound;
  } cases[] = {
      {"never written", RETAIN_AREA_D, IEC_DINT, [](ctl_host::IecMemory&) {}, true},
      {"written", RETAIN_AREA_D, IEC_DINT, [](ctl_host::IecMemory&) { ST_M_T3(500, 0x12345678); }, true},
      {"written zero over a value", RETAIN_AREA_D, IEC_DINT,
       [](ctl_host::IecMemory&) {
         ST_M_T3(500, 7);
         ST_M_T3(500, 0);
       },
       true},
      {"one bit of the retain copy", RETAIN_AREA_D, IEC_REAL,
       [](ctl_host::IecMemory& m) {
         ST_M_R3(500, 2.5f);
         m.RetainCell(Area::D, 2, 500)[1] ^= 0x01;
       },
       false},
      {"inverted copy lost", RETAIN_AREA_D, IEC_DINT,
       [](ctl_host::IecMemory& m) {
         ST_M_T3(500, 0x0000FFFF);
         // The inverse of 0x0000FFFF is 0xFFFF0000, so an inverted copy of all zeros cannot match,
         // and a cell with a value in only one copy does not pass as never written.
         for (int i = 0; i < 4; ++i) m.InvertedCell(Area::D, 2, 500)[i] = 0;
       },
       false},
      {"half a word's bytes zero in both copies", RETAIN_AREA_D, IEC_DINT,
       [](ctl_host::IecMemory& m) {
         ST_M_T3(500, 0x11223344);
         // No byte of 0x11223344 is zero, so clearing two of them in both copies is real damage.
         // Zeros in both copies pass only when the whole cell is zero, not byte by byte.
         m.RetainCell(Area::D, 2, 500)[0] = m.InvertedCell(Area::D, 2, 500)[0] = 0;
         m.RetainCell(Area::D, 2, 500)[1] = m.InvertedCell(Area::D, 2, 500)[1] = 0;
       },
       false},
      {"a boolean ignores the bytes beyond its own", RETAIN_AREA_X, IEC_BOOL,
       [](ctl_host::IecMemory& m) {
         ST_M_X3(500, 1);
         // Byte 3 lies outside a boolean's width, so a stray value there must not refuse the
         // record.
         m.RetainCell(Area::X, 2, 500)[3] = 0x5A;
       },
       true},
      {"a 16-bit word's second byte", RETAIN_AREA_W, IEC_WORD,
       [](ctl_host::IecMemory& m) {
         ST_M_W3(500, 0x0102);
         m.InvertedCell(Area::W, 2, 500)[1] ^= 0x80;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The player comes before the damage because the ST_M calls name no memory and need a run-time
    // to write to.
    RootPlayer p;
    c.damage(p.rt().Memory());
    const retain_cell_t cell{c.area, 500, c.kind, 0};
    const retain_record_t record{&cell, 1};
    EXPECT_EQ(RetainRecordSound(&record), c.sound ? kcg_true : kcg_false);
  }
}

TEST_F(RetainRecords, ARecordIsRefusedWholeAndMendedWithOneMessage) {
  ST_M_T3(600, 11);
  ST_M_R3(601, 1.5f);
  ST_M_T3(602, 13);
  ST_M_T3(700, 99);
  // One damaged cell out of three is enough: cells 600 and 602 are sound but must fall back to
  // their reset values as well.
  m().RetainCell(Area::D, 2, 601)[3] ^= 0x40;  // the second cell of the first record
  // The last field is the reset value as raw bits; for the real cell 0x3F800000 is 1.0f, which is
  // read back below.
  const retain_cell_t first[3] = {{RETAIN_AREA_D, 600, IEC_DINT, 5},
                                  {RETAIN_AREA_D, 601, IEC_REAL, 0x3F800000u},
                                  {RETAIN_AREA_D, 602, IEC_DINT, 0}};
  const retain_cell_t second[1] = {{RETAIN_AREA_D, 700, IEC_DINT, 0}};
  const retain_record_t records[2] = {{first, 3}, {second, 1}};
  // The result counts refused records, not cells.
  EXPECT_EQ(RetainRecordsCheck(records, 2), 1);
  // The reset values, also where a cell was sound, in memory and in both copies.
  EXPECT_EQ(m().ReadInt(Area::D, 2, 600), 5);
  EXPECT_EQ(m().ReadReal(Area::D, 2, 601), 1.0f);
  EXPECT_EQ(m().ReadInt(Area::D, 2, 602), 0);
  EXPECT_EQ(m().ReadInt(Area::D, 2, 700), 99);  // the other record stays
  EXPECT_EQ(RetainRecordSound(&records[0]), kcg_true);
  EXPECT_EQ(Messages(), 1);
  const ctl_host::MessagePut& put = player.rt().Messages().puts.back();
  EXPECT_EQ(put.value1, 0u);
  // The message names 600, the first cell of the record, although the damaged cell is 601.
  EXPECT_EQ(put.value2, 600u);
  // Checked again: nothing left to refuse.
  EXPECT_EQ(RetainRecordsCheck(records, 2), 0);
  EXPECT_EQ(Messages(), 1);
  // A power cycle keeps the mended values.
  player.PowerCycle();
  EXPECT_TRUE(player.rt().PowerUpLog().empty());
  EXPECT_EQ(player.rt().Memory().ReadInt(Area::D, 2, 600), 5);
}

// Cell 0 lies outside the bank and counts as one refusal. A record with a null cell list or a
// count of zero adds nothing, and a null record list gives 0 whatever its count.
TEST_F(RetainRecords, BadDescriptionsAreRefusedWithoutWriting) {
  const retain_cell_t outside[1] = {{RETAIN_AREA_D, 0, IEC_DINT, 7}};
  const retain_record_t records[3] = {{outside, 1}, {nullptr, 4}, {outside, 0}};
  EXPECT_EQ(RetainRecordsCheck(records, 3), 1);  // the cell outside the bank; the empty ones are skipped
  EXPECT_EQ(RetainRecordsCheck(nullptr, 3), 0);
  EXPECT_EQ(RetainRecordSound(nullptr), kcg_false);
}

}  // namespace
}  // namespace weighing_test
