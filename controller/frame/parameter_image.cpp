// The main task's parameter image: 2,060 plain copies from run-time memory into the parameter
// globals, one load and one store each, in one block before the root runs.
#include <cstring>

#include "ctl/parameters.h"
#include "ctl/task_frame.h"
#include "ctl_rt/cell_access.h"

extern "C" {
#define CTL_PARAMETER(kind, name, area, bank, cell) ctl_param_##kind name = 0;
#include "ctl/parameters.def"
#undef CTL_PARAMETER
}

namespace ctl {
namespace {

// One copy: a 32-bit word (reals and integers, stored unchanged) or the cell's first byte.
struct Copy {
  void* global;
  const lzs_mem_area_t* area;
  uint16_t bank;
  uint16_t offset;  // byte offset of the cell in its bank
  bool word;
};

constexpr bool kWord_REAL = true;
constexpr bool kWord_DINT = true;
constexpr bool kWord_BOOL = false;

const Copy kImage[] = {
#define CTL_PARAMETER(kind, name, area, bank, cell) \
  {&name, &lzs_##area##_mem, bank, ctl_rt::kCellBytes * ((cell) - 1), kWord_##kind},
#include "ctl/parameters.def"
#undef CTL_PARAMETER
};
static_assert(sizeof kImage / sizeof kImage[0] == kParameterCount, "parameter image size");

const ParameterInfo kInfo[] = {
#define CTL_PARAMETER(kind, name, area, bank, cell) {#name, #kind[0], #area[0], bank, cell, &name},
#include "ctl/parameters.def"
#undef CTL_PARAMETER
};

}  // namespace

void CopyParameterImage() {
  for (const Copy& c : kImage) {
    const uint8_t* at = c.area->bank[c.bank] + c.offset;
    if (c.word) {
      const uint32_t v = ctl_rt::LoadU32(at);
      std::memcpy(c.global, &v, sizeof v);
    } else {
      *static_cast<uint8_t*>(c.global) = ctl_rt::LoadU8(at);
    }
  }
}

const ParameterInfo* Parameters() { return kInfo; }

}  // namespace ctl
