// The service access's operator records as a root keeps them: one list, made ready by one Start().
#pragma once

#include "service_access/privSA.h"

namespace ctl_service_access {

struct Records {
  outC_opSARcvMsg_privSA receive;
  outC_opMachClassCheck_privSA class_check;
  outC_opPoke_privSA poke;
  outC_opPeek_privSA peek;
};

// Every record's init, then its reset.
void Start(Records& r);

}  // namespace ctl_service_access
