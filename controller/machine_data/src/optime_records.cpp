// The stored operating-time pairs as records of the start-up check of retain memory.
#include "machine_data/privMachineData.h"
#include "weighing/retain_records.h"

extern "C" {

kcg_int OpTimeRecordsCheck_privMachineData(const kcg_int ms_cells[OPTIME_PAIRS], const kcg_int s_cells[OPTIME_PAIRS]) {
  if (ms_cells == nullptr || s_cells == nullptr) return 0;
  retain_cell_t cells[OPTIME_PAIRS][2];
  retain_record_t records[OPTIME_PAIRS];
  for (int i = 0; i < OPTIME_PAIRS; ++i) {
    // A cell number outside the bank is refused by the check itself.
    const auto cell = [](kcg_int n) { return static_cast<uint16_t>(n >= 0 && n <= 0xFFFF ? n : 0); };
    cells[i][0] = {RETAIN_AREA_D, cell(ms_cells[i]), IEC_REAL, 0u};
    cells[i][1] = {RETAIN_AREA_D, cell(s_cells[i]), IEC_DINT, 0u};
    records[i] = {cells[i], 2};
  }
  return RetainRecordsCheck(records, OPTIME_PAIRS);
}

}  // extern "C"
