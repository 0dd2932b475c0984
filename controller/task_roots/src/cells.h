// The run-time memory cells the task roots read and write: area, bank and cell number, read and
// written in the controller's byte order.
#pragma once

#include "ctl/iec_memory.h"
#include "ctl/parameters.h"
#include "ctl_rt/cell_access.h"
#include "operators/kcg_types.h"

namespace ctl_roots {

struct Cell {
  const lzs_mem_area_t* area;
  int bank;
  int cell;

  uint8_t* At() const { return ctl_rt::CellAt(*area, bank, cell); }
  kcg_int Int() const { return ctl_rt::LoadS32(At()); }
  kcg_bool Bool() const { return ctl_rt::LoadU8(At()) != 0 ? kcg_true : kcg_false; }
  kcg_real Real() const { return ctl_rt::LoadReal(At()); }
  void Set(kcg_int v) const { ctl_rt::StoreU32(At(), static_cast<uint32_t>(v)); }
  void Set(kcg_bool v) const { ctl_rt::StoreU8(At(), v); }
  void Set(kcg_real v) const { ctl_rt::StoreReal(At(), v); }
};

inline Cell X(int bank, int cell) { return {&lzs_X_mem, bank, cell}; }
inline Cell D(int bank, int cell) { return {&lzs_D_mem, bank, cell}; }
inline Cell At(const ctl::TaskCell& c) { return c.area == 'X' ? X(c.bank, c.cell) : D(c.bank, c.cell); }

}  // namespace ctl_roots
