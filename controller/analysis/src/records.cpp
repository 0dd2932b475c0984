/*
 * Hands the records of the four analysis operators to StartRecord, each with its own init and
 * reset functions, so one call to Start prepares them all.
 */
#include "analysis/records.h"

#include "operators/start.h"

namespace ctl_analysis {

void Start(Records& r) {
  using ctl::StartRecord;
  StartRecord(&r.regeneration, opCalcRegInterval_init_pkMachineAnalysis, opCalcRegInterval_reset_pkMachineAnalysis);
  StartRecord(&r.code_lock, opImmoCodeLock_init, opImmoCodeLock_reset);
  StartRecord(&r.drive_sof, calcTorqueSoF_init_pkMachineAnalysis, calcTorqueSoF_reset_pkMachineAnalysis);
  StartRecord(&r.drive_2p1, calcTorque2plus1_init_pkMachineAnalysis, calcTorque2plus1_reset_pkMachineAnalysis);
}

}  // namespace ctl_analysis
