// libFuzzer entry of the BMP reader (scripts/fuzz.sh runs it).
#include "reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzBmpReader(data, size); }
