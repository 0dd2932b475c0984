#pragma once
// The log lines about one relayed instruction, on camhub's client and server side alike:
// "[cam" index "] " body " {" magic "}", with Booleans written "true"/"false".
#include <sstream>
#include <string>

#include "display_std_lib/logging.h"
#include "instruction.pb.h"

namespace camhub::detail {

inline std::string ValueText(bool value) { return value ? "true" : "false"; }
inline std::string ValueText(int value) { return std::to_string(value); }
inline const std::string& ValueText(const std::string& value) { return value; }

// The online and revision polls come every few hundred milliseconds: their lines stay at DEBUG.
inline vemtic::log::Severity FlagLineLevel(int type) {
  return type == IS_ONLINE || type == REVISION_NUMBER ? vemtic::log::Severity::debug : vemtic::log::Severity::info;
}

template <typename Request>
void LogCamLine(vemtic::log::Severity severity, const char* function, const Request& request,
                const std::string& body) {
  if (!vemtic::log::Enabled(severity)) return;
  std::ostringstream out;
  out << "[cam" << request.camera_index() << "] " << body << " {" << request.magic() << "}";
  vemtic::log::Write(severity, function, 0, nullptr, out.str());
}

}  // namespace camhub::detail
