/*
 * Writes the two update enums to a stream as names. Both switches work on the plain integer, so a
 * value without a case still prints the fallback text; a new enumerator needs its own case here.
 */
#include "camhub/camera_update.h"

std::ostream& operator<<(std::ostream& out, UpdateLevelType level) {
  switch (static_cast<int>(level)) {
    case 0: return out << "UNDEF";
    case 1: return out << "INIT";
    case 2: return out << "CONNECTED";
    case 3: return out << "STARTED";
    case 4: return out << "RECONNECT";
    case 5: return out << "RUNNING";
    case 6: return out << "FINISHED";
    default: return out << "Unknown control command";
  }
}

std::ostream& operator<<(std::ostream& out, UpdateFileType type) {
  switch (static_cast<int>(type)) {
    case 0: return out << "UNDEF";
    case 1: return out << "FPGA";
    case 2: return out << "OUTER";
    default: return out << "Unknown control command";
  }
}
