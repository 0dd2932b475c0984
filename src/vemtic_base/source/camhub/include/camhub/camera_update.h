#pragma once
// The firmware updater's progress messages: the one default of the publisher's address (the
// updater binds it, the main program's subscriber connects to it) and the names of the two
// enums as the updater's log writes them.
#include <cstdint>
#include <ostream>
#include <string>

#include "camera_update_interface.pb.h"
#include "display_std_lib/settings.h"

namespace camhub {

inline uint16_t CameraUpdatePublisherPort() { return vemtic::settings::Port(53158); }
inline std::string CameraUpdatePublisherAddress() {
  return "tcp://127.0.0.1:" + std::to_string(CameraUpdatePublisherPort());
}

}  // namespace camhub

// "UNDEF", "INIT", ... "FINISHED"; "Unknown control command" for any other number.
std::ostream& operator<<(std::ostream& out, UpdateLevelType level);
// "UNDEF", "FPGA", "OUTER"; "Unknown control command" for any other number.
std::ostream& operator<<(std::ostream& out, UpdateFileType type);
