// The machine data's operator record as a root keeps it: one list, made ready by one Start(). The
// machine's root and the tests hold this, so that a new machine-data operator joins them all
// through this struct.
#pragma once

#include "machine_data/privMachineData.h"

namespace ctl_machine_data {

struct Records {
  // operating times and state, fuel tank, GPS position, remote access and start information
  outC_opMachineData data;
};

// Every record's init, then its reset.
void Start(Records& r);

}  // namespace ctl_machine_data
