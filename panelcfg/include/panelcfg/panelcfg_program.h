#pragma once
// panelcfg's program frame: command line, log, the configuration objects, the EEPROM reading
// thread, the heartbeat, DisplayConfigService, the ready flag, the start-up actions, the main
// loop and the shutdown, in that order. `stop` is the flag the signal handler sets.
#include <atomic>
#include <string>

#include "display_std_lib/logging.h"

namespace boost::program_options {
class options_description;
}

// The exit status: 0 after help, version or a normal stop; 1 when the service cannot start
// (a log folder it cannot make, no message queue, a port it cannot listen on); kUsageError
// after a rejected command line.
// Each failure says what and why on standard error as well as in the log.
int RunPanelcfg(int argc, char** argv, const std::atomic<int>& stop);

constexpr int kUsageError = 2;

// False when the program is to end (help, version, rejected command line; their texts are
// printed, and `exit_status` then holds 0, or kUsageError for a rejected command line);
// `log_console` tells whether the log also goes to the console.
bool parseCommandLine(int argc, char** argv, bool& log_console, int* exit_status = nullptr);

// "/var/log/panelcfg/panelcfg.log" under the system root in force.
std::string logFilePath();

// The program's log: level info, the rolling file at logFilePath (10485760 bytes, 10 files),
// the console beside it when asked for.
vemtic::log::Config PanelcfgLogConfig(bool log_console);

// Waits `ms` on the program's clock: a test clock is moved on instead of waiting.
void PanelcfgPauseMs(int ms);
