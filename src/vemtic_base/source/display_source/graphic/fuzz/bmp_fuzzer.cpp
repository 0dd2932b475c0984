// libFuzzer entry of the BMP reader (see run_fuzzers.sh).
#include "reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzBmpReader(data, size); }
