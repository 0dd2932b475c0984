// The start-up check of stored records through the retain descriptors.
#include "weighing/retain_records.h"

#include "ctl_rt/cell_access.h"
#include "platform/qtx_messages.h"

namespace {

struct Areas {
  const lzs_mem_area_t *plain, *retain, *inverted;
};

// Any area other than X, B or W falls through to the D memories.
Areas AreasOf(retain_area_t area) {
  switch (area) {
    case RETAIN_AREA_X: return {&lzs_X_mem, &lzs_X_mem_retain, &lzs_X_mem_retain_inv};
    case RETAIN_AREA_B: return {&lzs_B_mem, &lzs_B_mem_retain, &lzs_B_mem_retain_inv};
    case RETAIN_AREA_W: return {&lzs_W_mem, &lzs_W_mem_retain, &lzs_W_mem_retain_inv};
    default: return {&lzs_D_mem, &lzs_D_mem_retain, &lzs_D_mem_retain_inv};
  }
}

// Size in bytes; the default of 4 covers IEC_DINT and IEC_REAL, and also any kind not listed.
int Width(iec_size_t kind) {
  switch (kind) {
    case IEC_BOOL:
    case IEC_BYTE:
    case IEC_SINT: return 1;
    case IEC_WORD:
    case IEC_INT: return 2;
    default: return 4;
  }
}

// Width 4 is handled apart because shifting a 32-bit value by 32 is undefined; width 2 gives
// 0xFFFF.
uint32_t Mask(int width) { return width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1u; }

uint32_t Load(const uint8_t *at, int width) {
  if (width == 1) return ctl_rt::LoadU8(at);
  if (width == 2) return ctl_rt::LoadU16(at);
  return ctl_rt::LoadU32(at);
}

void Store(uint8_t *at, int width, uint32_t bits) {
  if (width == 1)
    ctl_rt::StoreU8(at, static_cast<uint8_t>(bits));
  else if (width == 2)
    ctl_rt::StoreU16(at, static_cast<uint16_t>(bits));
  else
    ctl_rt::StoreU32(at, bits);
}

// A cell holds when its retained value equals the complement of the inverted copy within its
// width. A 16-bit 5 needs the guard 0xFFFA: ~guard is 0xFFFF0005 in 32 bits, and the mask cuts it
// to 5.
bool CellSound(const retain_cell_t &c) {
  if (!ctl_rt::ValidCell(c.cell)) return false;
  const Areas a = AreasOf(c.area);
  const int width = Width(c.kind);
  const uint32_t kept = Load(ctl_rt::CellAt(*a.retain, 2, c.cell), width);
  const uint32_t guard = Load(ctl_rt::CellAt(*a.inverted, 2, c.cell), width);
  // A zero that was really stored has a guard of all ones, so two zeros cannot be mistaken for
  // one.
  if (kept == 0 && guard == 0) return true;  // never written
  return kept == (~guard & Mask(width));
}

// Written unconditionally: the retained writes skip a value equal to the one in memory, which
// would leave a broken copy in place.
void WriteReset(const retain_cell_t &c) {
  if (!ctl_rt::ValidCell(c.cell)) return;
  const Areas a = AreasOf(c.area);
  const int width = Width(c.kind);
  const uint32_t bits = c.reset_bits & Mask(width);
  Store(ctl_rt::CellAt(*a.plain, 2, c.cell), width, bits);
  Store(ctl_rt::CellAt(*a.retain, 2, c.cell), width, bits);
  Store(ctl_rt::CellAt(*a.inverted, 2, c.cell), width, ~bits & Mask(width));
}

}  // namespace

extern "C" {

// One bad cell fails the whole record; a record with a count of 0 passes.
kcg_bool RetainRecordSound(const retain_record_t *record) {
  if (record == nullptr || record->cells == nullptr) return kcg_false;
  for (uint16_t i = 0; i < record->count; ++i)
    if (!CellSound(record->cells[i])) return kcg_false;
  return kcg_true;
}

// Resets every cell of a refused record, the intact ones too, so that old and reset values never
// mix within it. Returns the number of records refused.
kcg_int RetainRecordsCheck(const retain_record_t *records, kcg_int count) {
  if (records == nullptr) return 0;
  kcg_int refused = 0;
  for (kcg_int r = 0; r < count; ++r) {
    const retain_record_t &record = records[r];
    // Empty records are skipped before the check, which would refuse null cells; the message below
    // can therefore rely on cells[0].
    if (record.cells == nullptr || record.count == 0 || RetainRecordSound(&record)) continue;
    for (uint16_t i = 0; i < record.count; ++i) WriteReset(record.cells[i]);
    outC_msg_put_IntInt_QTX_Lib message;
    msg_put_IntInt_init_QTX_Lib(&message);
    msg_put_IntInt_QTX_Lib(kcg_true, static_cast<kcg_int>(RETAIN_RECORD_REFUSED), group_applicat_QTX_Lib,
                           subgroup_applicat_machine_QTX_Lib, priority_04_info_QTX_Lib, r, record.cells[0].cell,
                           &message);
    ++refused;
  }
  return refused;
}

// Eight records of five D cells, numbered downwards from 2045: record 0 covers 2045 to 2041,
// record 7 covers 2010 to 2006. The descriptors can live on the stack because the check uses them
// only during the call.
kcg_int WghtCurveRecordsCheck(void) {
  constexpr int kCurves = 8, kFields = 5, kFirstCell = 2045;
  retain_cell_t cells[kCurves][kFields];
  retain_record_t records[kCurves];
  for (int k = 0; k < kCurves; ++k) {
    for (int i = 0; i < kFields; ++i)
      cells[k][i] = {RETAIN_AREA_D, static_cast<uint16_t>(kFirstCell - 5 * k - i), i < 2 ? IEC_DINT : IEC_REAL, 0u};
    records[k] = {cells[k], kFields};
  }
  return RetainRecordsCheck(records, kCurves);
}

}  // extern "C"
