#pragma once
// The stop request of a display program. SIGINT and SIGTERM only store the signal's number in
// a lock-free flag and write one byte into a pipe; the program's own thread sees the request
// and does the work of stopping (logging, freeing, joining), which a signal handler must not.
//
//   vemtic::InstallStopSignals();
//   while (!vemtic::StopRequested()) { ... }
#include <atomic>

namespace vemtic {

// Installs the handlers for SIGINT and SIGTERM. With restart_calls, calls the signal cuts
// short are restarted (SA_RESTART); without, they end with EINTR, which wakes a blocking wait.
void InstallStopSignals(bool restart_calls = false);

// The flag: 0, or the number of the signal that asked for the stop. A program may also store
// a value of its own to stop itself.
std::atomic<int>& StopFlag();
inline bool StopRequested() { return StopFlag().load() != 0; }

// A descriptor that becomes readable once a signal asked for the stop (for poll loops); -1
// before InstallStopSignals or when no pipe could be made.
int StopWakeDescriptor();

}  // namespace vemtic
