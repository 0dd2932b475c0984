// What the operator tests need of the platform library: the calling task's
// cycle time as the run-time reports it, and the three trigonometric look-up
// tables (sine, arcsine and arctangent in degrees). Each test sets the cycle
// time it runs at; every look-up is recorded.
#pragma once

#include <cstdint>
#include <vector>

namespace ctl_test {

void SetReportedCycleTimeMs(int32_t ms);

struct LookUp {
  int32_t table;
  float x;
};
std::vector<LookUp>& LookUps();

// Value the stand-in writes into the first byte of the first auxiliary word.
void SetLookUpFlag(bool flag);

}  // namespace ctl_test
