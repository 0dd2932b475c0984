// Runs a fuzz target without libFuzzer: every seed file, then random inputs for the given number
// of seconds. A replay program's main hands it the target's entry (ctl_add_package ... FUZZER).
//   <target>_replay <seed-dir> [seconds]
#pragma once

#include <cstddef>
#include <cstdint>

namespace roots_fuzz {

int ReplayRandomBytes(int argc, char** argv, int (*entry)(const uint8_t* data, size_t size));

}  // namespace roots_fuzz
