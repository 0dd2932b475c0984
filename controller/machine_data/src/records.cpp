/*
 * Hands a record's data, with its init and reset operators, to StartRecord.
 */
#include "machine_data/records.h"

#include "operators/start.h"

namespace ctl_machine_data {

void Start(Records& r) { ctl::StartRecord(&r.data, opMachineData_init, opMachineData_reset); }

}  // namespace ctl_machine_data
