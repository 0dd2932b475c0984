/*
 * Starts the lock record by handing its init and reset functions to StartRecord.
 */
#include "immobiliser/records.h"

#include "operators/start.h"

namespace ctl_immobiliser {

void Start(Records& r) { ctl::StartRecord(&r.lock, opImmobilizer_init, opImmobilizer_reset); }

}  // namespace ctl_immobiliser
