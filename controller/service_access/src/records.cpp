/*
 * Hands the records of the reception, the class check, the write and the read commands to
 * StartRecord, each with its init and reset functions.
 */
#include "service_access/records.h"

#include "operators/start.h"

namespace ctl_service_access {

void Start(Records& r) {
  using ctl::StartRecord;
  StartRecord(&r.receive, opSARcvMsg_init_privSA, opSARcvMsg_reset_privSA);
  StartRecord(&r.class_check, opMachClassCheck_init_privSA, opMachClassCheck_reset_privSA);
  StartRecord(&r.poke, opPoke_init_privSA, opPoke_reset_privSA);
  StartRecord(&r.peek, opPeek_init_privSA, opPeek_reset_privSA);
}

}  // namespace ctl_service_access
