// The immobiliser's operator record as a root keeps it: one list, made ready by one Start(). The
// machine's root and the tests hold this, so that a new immobiliser operator joins them all
// through this struct.
#pragma once

#include "immobiliser/opImmobilizer.h"

namespace ctl_immobiliser {

struct Records {
  // the key state machine, admissions and key programming over the key-device link
  outC_opImmobilizer lock;
};

// Every record's init, then its reset.
void Start(Records& r);

}  // namespace ctl_immobiliser
