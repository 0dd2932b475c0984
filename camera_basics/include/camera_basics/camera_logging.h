#pragma once
// The log of the camera programs (the viewers and the firmware updater).
#include <string>

#include "display_std_lib/logging.h"

// Sets up the viewer's log: a rolling file of 10 MiB without backups (its folder created), or
// the console when the name is empty or its folder cannot be made; the level from the first
// letter of `level` (F, E, W, I, D, V; anything else logs nothing).
void setupViewerLogging(const std::string& level, const std::string& file);

// Logs nothing while it lives; the level in force before comes back at its end.
class SilentLog {
 public:
  SilentLog() : level_(vemtic::log::Level()) { vemtic::log::SetLevel(vemtic::log::Severity::none); }
  ~SilentLog() { vemtic::log::SetLevel(level_); }
  SilentLog(const SilentLog&) = delete;
  SilentLog& operator=(const SilentLog&) = delete;

 private:
  vemtic::log::Severity level_;
};

// A camera program's object built at start, before its log is set up, without a log record:
// nothing may stand in front of a help, version or tool output. (The camera client is named,
// and its name checked, once the command line has been read.)
template <typename T>
T builtBeforeLogSetup() {
  SilentLog silent;
  return T();
}
