// libFuzzer program: outside input through the weighing library (scripts/fuzz.sh).
#include <cstdlib>

#include "weighing_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!weighing_fuzz::RunWeighing(data, size)) std::abort();
  return 0;
}
