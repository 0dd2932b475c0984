// The central greasing's and the buzzer's operator records as a root keeps them: one list, made
// ready by one Start(). The machine's root and the tests hold these, so that a new greasing
// operator joins them all through this struct.
#pragma once

#include "machine/opBuzzer.h"
#include "machine/opCentralGrease.h"

namespace ctl_greasing {

struct Records {
  outC_opCentralGrease grease;
  outC_opBuzzer buzzer;
};

// Every record's init, then its reset.
void Start(Records& r);

}  // namespace ctl_greasing
