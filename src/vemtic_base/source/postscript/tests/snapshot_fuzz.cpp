// Fuzz target of the snapshot reader: any bytes must give a code or a table, never a crash,
// and a table that was read must write and read back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "vemtic_engine/PSTab.h"

namespace {

std::string Write(CPSTab& table, int mode) {
  std::ostringstream out;
  table.SerializeToOstream(out, mode);
  return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (int mode : {PSTAB_SNAPSHOT_HEADER, PSTAB_SNAPSHOT_FULL, PSTAB_SNAPSHOT_REDUCED}) {
    CPSTab table;
    std::istringstream in(bytes);
    if (table.Deserialize(in, mode) != 0 || mode == PSTAB_SNAPSHOT_HEADER) continue;
    const std::string written = Write(table, mode);
    if (written.size() != table.GetSerializedSize(mode)) std::abort();
    CPSTab again;
    std::istringstream back(written);
    if (again.Deserialize(back, mode) != 0 || Write(again, mode) != written) std::abort();
  }
  return 0;
}
