// The machine analysis's operator records as a root keeps them: one list, made ready by one Start().
#pragma once

#include "analysis/aftertreatment.h"
#include "analysis/opImmoCodeLock.h"
#include "analysis/pkMachineAnalysis.h"

namespace ctl_analysis {

struct Records {
  outC_opCalcRegInterval_pkMachineAnalysis regeneration;  // the regeneration records
  outC_opImmoCodeLock code_lock;
  // the hydrostatic drive's analysis: shift on the fly, 2+1
  outC_calcTorqueSoF_pkMachineAnalysis drive_sof;
  outC_calcTorque2plus1_pkMachineAnalysis drive_2p1;
};

// Every record's init, then its reset.
void Start(Records& r);

}  // namespace ctl_analysis
