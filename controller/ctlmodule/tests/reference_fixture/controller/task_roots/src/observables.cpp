/*
 * Makes a table entry from the slow task's counter.
 */
#include "task_roots/task_roots.h"

bool BuildTable() {
  // Bound by reference, so Entry gets the global's own count.
  const outC_Slow& s = Ctxt_QTXlink_SCADE3_QTXIntegration_Toplevel.slow;
  const observable_slot_t tail[] = {
      Entry(s.count, OBS_TYPE_INT),
  };
  return true;
}
