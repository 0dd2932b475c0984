// Weighted time: the cycle time times a factor, summed while running.
#include "platform/qtx_values.h"
#include "working_equipment/pkAddEquipmentPriv.h"

// Sums cycle time multiplied by a factor, so a factor of 0.5 counts a 10 ms cycle as 5. The init
// flag makes the next call start from 0.
void msTimerFactReal_init_pkAddEquipmentPriv(outC_msTimerFactReal_pkAddEquipmentPriv *outC) {
  outC->time = 0.0f;
  outC->init = kcg_true;
}

void msTimerFactReal_reset_pkAddEquipmentPriv(outC_msTimerFactReal_pkAddEquipmentPriv *outC) {
  outC->init = kcg_true;
}

void msTimerFactReal_pkAddEquipmentPriv(kcg_bool run, kcg_real factor,
                                        outC_msTimerFactReal_pkAddEquipmentPriv *outC) {
  const kcg_real previous = outC->init ? 0.0f : outC->time;
  outC->init = kcg_false;
  // A cycle without `run` clears the sum, so pausing is not possible.
  outC->time = run ? previous + static_cast<kcg_real>(ProcessCycleTime_QTX_Lib()) * factor : 0.0f;
}
