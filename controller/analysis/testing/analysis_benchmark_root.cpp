// The analysis part of the module's benchmark build: both drive variants with their look-ups
// every cycle, the DEF step and the regeneration records on their retained cells, and the code
// lock with entries coming and going.
#include <cstring>

#include "analysis/aftertreatment.h"
#include "analysis/opImmoCodeLock.h"
#include "analysis/pkMachineAnalysis.h"
#include "analysis/records.h"
#include "analysis_benchmark_root.h"
#include "platform/qtx_values.h"

namespace {

struct AnalysisContext {
  ctl_analysis::Records r;
  kcg_bool sound;
  kcg_int n;
};

AnalysisContext g_analysis;

}  // namespace

namespace ctl_bench {

// Reads the remainder, takes one step and writes it back, so successive calls build on each other.
// The rate runs from 400 to 499 and the increment is dropped.
void DefStepCycle(int n) {
  kcg_int increment = 0;
  kcg_real remainder = 0.0f;
  opTB_DEF_Calc(RetainRead_Real_QTX_Lib(AT_CELL_DEF_REMAINDER), 400.0f + static_cast<kcg_real>(n % 100), 0, &remainder,
                &increment);
  RetainWrite_Real_QTX_Lib(AT_CELL_DEF_REMAINDER, remainder);
}

// All inputs derive from the cycle counter, so a run repeats exactly after a reset. The differing
// periods mix quadrants, gears and configurations over time.
void AnalysisRootCycle() {
  AnalysisContext& c = g_analysis;
  const kcg_int n = c.n++;
  const kcg_int q = (n / 200) % 4;
  const kcg_real pressure = 50.0f + static_cast<kcg_real>(n % 300);
  const kcg_real speed = 200.0f + static_cast<kcg_real>(n % 2500);
  // The gear signals change every 500 and 700 cycles: both on at 0, one at 500, both off at 700,
  // which sets the latch, and both on again at 1400, which clears it.
  calcTorqueSoF_pkMachineAnalysis(q, pressure, speed, 60.0f, 1800.0f, 110.0f, 3000.0f, 85.4f, 3050.0f, 2.1f, 5.3f,
                                  (n / 500) % 2 == 0, (n / 700) % 2 == 0, 12.0f, &c.r.drive_sof);
  calcTorque2plus1_pkMachineAnalysis(1 + (n / 300) % 3, q, pressure, speed, 160.0f, 40.0f, 250.0f, 3000.0f,
                                     speed * 0.7f, 70.0f, 1800.0f, 12.0f, 80.0f, &c.r.drive_2p1);

  DefStepCycle(n);

  // Mode 1 holds for the last 1000 of each 3000 cycles, giving a start and an end edge.
  const kcg_int mode = (n / 1000) % 3 == 2 ? 1 : 0;
  opCalcRegInterval_pkMachineAnalysis(
      kcg_true, mode > 0, !(mode > 0), speed, (n / 3000) % 2 == 1, mode, 0.4f,
      RetainRead_Int_QTX_Lib(AT_CELL_MODE_STAMP), RetainRead_Real_QTX_Lib(AT_CELL_START_TIME),
      RetainRead_Real_QTX_Lib(AT_CELL_START_SOOT), RetainRead_Real_QTX_Lib(AT_CELL_END_TIME),
      RetainRead_Int_QTX_Lib(AT_CELL_FINISHED_MODE), RetainRead_Real_QTX_Lib(AT_CELL_END_SOOT), 3600.0f, 60.0f,
      &c.r.regeneration);
  const outC_opCalcRegInterval_pkMachineAnalysis& r = c.r.regeneration;
  // Written back because the next cycle passes these cells in as the held values.
  RetainWrite_Int_QTX_Lib(AT_CELL_MODE_STAMP, r.mode_stamp);
  RetainWrite_Real_QTX_Lib(AT_CELL_START_TIME, r.start_time);
  RetainWrite_Real_QTX_Lib(AT_CELL_START_SOOT, r.start_soot);
  RetainWrite_Real_QTX_Lib(AT_CELL_END_TIME, r.end_time);
  RetainWrite_Int_QTX_Lib(AT_CELL_FINISHED_MODE, r.finished_mode);
  RetainWrite_Real_QTX_Lib(AT_CELL_END_SOOT, r.end_soot);

  // Confirm rises at cycles 40, 120, 200 and so on, with the cycle number as the code entered.
  opImmoCodeLock(RetainRead_Int_QTX_Lib(CL_CELL_CODE), RetainRead_Int_QTX_Lib(CL_CELL_WRONG_TOTAL),
                 RetainRead_Int_QTX_Lib(CL_CELL_WRONG_IN_A_ROW), n % 10000, (n / 40) % 2 == 1, c.sound, &c.r.code_lock);
  // valid_code also carries a stored value that was found invalid, so it is written only when
  // code_valid is set.
  if (c.r.code_lock.code_valid) RetainWrite_Int_QTX_Lib(CL_CELL_CODE, c.r.code_lock.valid_code);
  RetainWrite_Int_QTX_Lib(CL_CELL_WRONG_TOTAL, c.r.code_lock.wrong_total);
  RetainWrite_Int_QTX_Lib(CL_CELL_WRONG_IN_A_ROW, c.r.code_lock.wrong_in_a_row);
}

void AnalysisRootReset() {
  AnalysisContext& c = g_analysis;
  // Clearing comes first, or it would wipe the check result and the started records. Bit 4 of the
  // check stands for the code record.
  std::memset(&c, 0, sizeof c);
  c.sound = (AnalysisRecordsCheck() & 4) == 0;
  ctl_analysis::Start(c.r);
}

}  // namespace ctl_bench
