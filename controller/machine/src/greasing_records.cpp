/*
 * Hands the grease and buzzer records to StartRecord, each with its init and reset function.
 */
#include "machine/greasing_records.h"

#include "operators/start.h"

namespace ctl_greasing {

void Start(Records& r) {
  ctl::StartRecord(&r.grease, opCentralGrease_init, opCentralGrease_reset);
  ctl::StartRecord(&r.buzzer, opBuzzer_init, opBuzzer_reset);
}

}  // namespace ctl_greasing
