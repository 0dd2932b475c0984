// libFuzzer entry of the PCX reader (scripts/fuzz.sh runs it).
#include "reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzPcxReader(data, size); }
