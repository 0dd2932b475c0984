// IEC memory of the host run-time and the process-wide memory map the module reads.
#include <cstring>

#include "ctl_host/host_runtime.h"

// The descriptors the module links by name. They point into the current run-time's memory.
extern "C" {
// All bank pointers are null until Publish fills them. They are process-wide, so the IecMemory
// published last is the one the module sees.
lzs_mem_area_t lzs_X_mem, lzs_B_mem, lzs_W_mem, lzs_D_mem;
lzs_mem_area_t lzs_X_mem_retain, lzs_B_mem_retain, lzs_W_mem_retain, lzs_D_mem_retain;
lzs_mem_area_t lzs_X_mem_retain_inv, lzs_B_mem_retain_inv, lzs_W_mem_retain_inv,
    lzs_D_mem_retain_inv;
// Points at the start of the published memory's io_ buffer.
uint8_t* lzs_io_buffer;
}

namespace ctl_host {
namespace {

using ctl_rt::kBankBytes;

// The controller's raw input/output image spans the half megabyte below the X area.
constexpr size_t kIoImageBytes = 0x80000;

// Lays the plain banks out area by area, four to an area: area index 2, bank 1 starts at bank slot
// 2 * 4 + 1 = 9 of 16. Locate undoes this arithmetic, so the two must change together.
size_t PlainOffset(Area area, int bank) {
  return (static_cast<size_t>(area) * 4 + static_cast<size_t>(bank)) * kBankBytes;
}

// Banks 1 and 2 only.
size_t CopyOffset(Area area, int bank) {
  // Area index 3, bank 2 gives slot 3 * 2 + 1 = 7, the last of eight. Bank 0 would wrap below zero
  // in size_t, so callers check the bank first.
  return (static_cast<size_t>(area) * 2 + static_cast<size_t>(bank - 1)) * kBankBytes;
}

// The order of the table must follow the numeric values of Area, which index it directly; the same
// holds for the two tables below.
lzs_mem_area_t* Plain(Area area) {
  static lzs_mem_area_t* const table[] = {&lzs_X_mem, &lzs_B_mem, &lzs_W_mem, &lzs_D_mem};
  return table[static_cast<int>(area)];
}
lzs_mem_area_t* Retain(Area area) {
  static lzs_mem_area_t* const table[] = {&lzs_X_mem_retain, &lzs_B_mem_retain,
                                          &lzs_W_mem_retain, &lzs_D_mem_retain};
  return table[static_cast<int>(area)];
}
lzs_mem_area_t* Inverted(Area area) {
  static lzs_mem_area_t* const table[] = {&lzs_X_mem_retain_inv, &lzs_B_mem_retain_inv,
                                          &lzs_W_mem_retain_inv, &lzs_D_mem_retain_inv};
  return table[static_cast<int>(area)];
}

}  // namespace

// Four areas of four banks make 16 plain banks; the copies hold two banks per area, hence 8. The
// zero fill matters: a pair of zero bytes counts as never written when an image is restored.
IecMemory::IecMemory()
    : banks_(16 * kBankBytes, 0),
      retain_(8 * kBankBytes, 0),
      inverted_(8 * kBankBytes, 0),
      io_(kIoImageBytes, 0) {}

// Cells count from 1, so cell 1 lies at the start of its bank. A bank or cell out of range gives
// null.
uint8_t* IecMemory::Cell(Area area, int bank, int cell) {
  if (bank < 0 || bank > 3 || !ctl_rt::ValidCell(cell)) return nullptr;
  return banks_.data() + PlainOffset(area, bank) + ctl_rt::kCellBytes * (cell - 1);
}

// Banks 0 and 3 have no copy and give null; the check has to come before CopyOffset, which cannot
// take them.
uint8_t* IecMemory::RetainCell(Area area, int bank, int cell) {
  if (bank < 1 || bank > 2 || !ctl_rt::ValidCell(cell)) return nullptr;
  return retain_.data() + CopyOffset(area, bank) + ctl_rt::kCellBytes * (cell - 1);
}

uint8_t* IecMemory::InvertedCell(Area area, int bank, int cell) {
  if (bank < 1 || bank > 2 || !ctl_rt::ValidCell(cell)) return nullptr;
  return inverted_.data() + CopyOffset(area, bank) + ctl_rt::kCellBytes * (cell - 1);
}

// These accessors work on the plain banks alone. A value written here does not reach the retain or
// inverted copies.
uint8_t IecMemory::ReadByte(Area a, int bank, int cell) { return ctl_rt::LoadU8(Cell(a, bank, cell)); }
uint16_t IecMemory::ReadU16(Area a, int bank, int cell) { return ctl_rt::LoadU16(Cell(a, bank, cell)); }
uint32_t IecMemory::ReadWord(Area a, int bank, int cell) { return ctl_rt::LoadU32(Cell(a, bank, cell)); }
float IecMemory::ReadReal(Area a, int bank, int cell) { return ctl_rt::LoadReal(Cell(a, bank, cell)); }
void IecMemory::WriteByte(Area a, int bank, int cell, uint8_t v) { ctl_rt::StoreU8(Cell(a, bank, cell), v); }
void IecMemory::WriteU16(Area a, int bank, int cell, uint16_t v) { ctl_rt::StoreU16(Cell(a, bank, cell), v); }
void IecMemory::WriteWord(Area a, int bank, int cell, uint32_t v) { ctl_rt::StoreU32(Cell(a, bank, cell), v); }
void IecMemory::WriteReal(Area a, int bank, int cell, float v) { ctl_rt::StoreReal(Cell(a, bank, cell), v); }

// Takes over both copies, then rebuilds plain bank 2 cell by cell, returning the cells whose
// copies disagree. Bank 1 is taken over in the copies without a check, and its plain cells stay as
// they are.
std::vector<std::pair<Area, int>> IecMemory::RestoreNonVolatile(const NonVolatileImage& image) {
  std::vector<std::pair<Area, int>> refused;
  // The cell offsets below assume full-sized copies. An image of another size changes nothing and
  // returns an empty list, the same result as a restore without refusals.
  if (image.retain.size() != retain_.size() || image.inverted.size() != inverted_.size()) return refused;
  retain_ = image.retain;
  inverted_ = image.inverted;
  constexpr int kRetainBank = 2;
  for (int a = 0; a < 4; ++a) {
    const Area area = static_cast<Area>(a);
    for (int cell = 1; cell <= ctl_rt::kCellsPerBank; ++cell) {
      const uint8_t* kept = RetainCell(area, kRetainBank, cell);
      const uint8_t* guard = InvertedCell(area, kRetainBank, cell);
      bool sound = true;
      for (int i = 0; i < ctl_rt::kCellBytes; ++i) {
        // A byte no retained write ever touched is 0 in both copies.
        const bool blank = kept[i] == 0 && guard[i] == 0;
        // A kept 0x5A needs the guard 0xA5. The cast is needed because ~ works on int: without it
        // ~0xA5 would be 0xFFFFFF5A and never equal a byte.
        if (!blank && kept[i] != static_cast<uint8_t>(~guard[i])) sound = false;
      }
      uint8_t* value = Cell(area, kRetainBank, cell);
      if (sound) {
        std::memcpy(value, kept, ctl_rt::kCellBytes);
      } else {
        // Just the plain cell is zeroed; the two copies keep their disagreeing bytes.
        std::memset(value, 0, ctl_rt::kCellBytes);
        refused.emplace_back(area, cell);
      }
    }
  }
  return refused;
}

// Points the process-wide descriptors into this object's buffers, so the object must outlive the
// module's use of them.
void IecMemory::Publish() {
  for (int a = 0; a < 4; ++a) {
    const Area area = static_cast<Area>(a);
    for (int bank = 0; bank < 4; ++bank) {
      uint8_t* plain = banks_.data() + PlainOffset(area, bank);
      Plain(area)->bank[bank] = plain;
      // Banks 0 and 3 of the retain descriptors repeat the plain ones; 1 and 2 are the
      // non-volatile copies.
      const bool copied = bank == 1 || bank == 2;
      // CopyOffset is evaluated for banks 1 and 2 alone, the banks it is defined for.
      Retain(area)->bank[bank] = copied ? retain_.data() + CopyOffset(area, bank) : plain;
      Inverted(area)->bank[bank] = copied ? inverted_.data() + CopyOffset(area, bank) : plain;
    }
  }
  lzs_io_buffer = io_.data();
}

// The inverse of Cell for plain banks. An address outside them, one inside a copy, or one not at
// the start of a cell gives false and leaves the outputs untouched.
bool IecMemory::Locate(const void* address, Area* area, int* bank, int* cell) const {
  const uint8_t* p = static_cast<const uint8_t*>(address);
  if (p < banks_.data() || p >= banks_.data() + banks_.size()) return false;
  const size_t offset = static_cast<size_t>(p - banks_.data());
  if (offset % ctl_rt::kCellBytes != 0) return false;
  // For area index 1, bank 2, cell 5 the offset is 6 banks and 4 cells: 6 / 4 = 1 is the area, 6 %
  // 4 = 2 the bank, and 4 + 1 = 5 the cell.
  const size_t bank_index = offset / kBankBytes;
  *area = static_cast<Area>(bank_index / 4);
  *bank = static_cast<int>(bank_index % 4);
  *cell = static_cast<int>((offset % kBankBytes) / ctl_rt::kCellBytes) + 1;
  return true;
}

}  // namespace ctl_host
