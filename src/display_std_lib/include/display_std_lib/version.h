#pragma once
// Build version text answered by every program's version option.
#include <string>

namespace vemtic {

struct BuildInfo {
  const char* version;    // product version, e.g. "5.522"
  const char* revision;   // 40 hexadecimal characters of the source revision
  const char* build_time; // "hh:mm:ss"
  const char* build_date; // "Mmm dd yyyy"
};

// Defined per program by the build (cmake: vemtic_version_info).
const BuildInfo& ProgramBuildInfo();

}  // namespace vemtic

// selector (any case): "All", "Version", "Revision", "BuildTime", "BuildDate";
// anything else gives the empty string.
std::string GetVersionInformation(const std::string& selector);
std::string GetVersionInformation(const std::string& selector, const vemtic::BuildInfo& info);
