// The calls that reach the unpackers of the DM1, the software identification and the
// transmission frames, recorded on their way in: the test program links with the linker's
// --wrap for each of them, so the dispatch and the transport reach the recorder first, and the
// recorder hands every call on to the real unpacker.
#pragma once

#include <cstdint>

#include "j1939/dispatch.h"

namespace j1939_test {

struct UnpackCall {
  char what[16];  // "DM1", "DM1 packet", "SOFT packet" or the transmission frame's name
  uint32_t identifier;
  uint8_t data[8];
  int32_t offset, end, last_packet;  // packets only
};

struct UnpackLog {
  static constexpr uint32_t kSize = 256;
  uint32_t count = 0;  // calls so far; the log keeps the last kSize
  UnpackCall call[kSize];
};

extern UnpackLog unpack_log;

}  // namespace j1939_test
