#pragma once
// The PS task of one container: the one thread that runs the container's project on the
// container's interpreter, and the byte-code tables that project runs. The runner owns the
// tables; the container only borrows the one installed (GetTable) and never frees it. The
// table installed before stays as well, since a run may still be in it (a project that
// switched itself) or a handler may still hold it.
//
// States:
//   Idle        no thread. Start runs the installed table on a new thread: Running.
//   Running     the thread runs the table. RequestStop: Stopping. A run that ends by itself:
//               Ended. Switch on the runner's own thread (the project switched itself through
//               a system operator): Restarting.
//   Restarting  the current run ends at its next word and the same thread then runs the
//               table the switch installed: Running. RequestStop: Stopping.
//   Stopping    the stop holds in the interpreter, so a run that has not begun yet ends at its
//               first word and a run waiting for its next frame is woken. The thread ends.
//   Ended       the thread has ended or is about to.
// Join waits for the thread and makes Idle from any state. A switch is stop, join, install,
// start on the same object. Close is stop and join, then the container lets go of the
// runner's tables and they are freed.
//
// Threads: Install, Start, Switch, Stop, Join and Close come from any thread but the runner's
// own and run one after the other (a stop holds the others back until its join has ended).
// On the runner's own thread Switch installs and restarts in place and Stop only asks, since
// the thread cannot join itself. RequestStop, state and Running come from any thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "display_osal/base_types.h"
#include "display_std_lib/status.h"

class CPSTab;
class RuntimeContainer;

// A byte-code table and what keeps it alive: the table itself or the compiler that holds it.
struct ProjectTable {
  CPSTab* table = nullptr;
  std::shared_ptr<void> owner;

  static ProjectTable Own(std::unique_ptr<CPSTab> table);
};

class ProjectRunner {
 public:
  enum class State { Idle, Running, Restarting, Stopping, Ended };

  explicit ProjectRunner(RuntimeContainer& container);
  // Close.
  ~ProjectRunner();
  ProjectRunner(const ProjectRunner&) = delete;
  ProjectRunner& operator=(const ProjectRunner&) = delete;

  // Installs the table in the container without running it (the container's own answer).
  vemtic::Status Install(ProjectTable table);
  // Stops and joins a thread that is there, then runs the installed table on a new one.
  void Start();
  // Stop, install, then ready (when given; its error ends the switch before the start), then
  // start. On the runner's own thread: install, ready, and the thread runs the new table once
  // the current run has ended (unless a stop was asked for meanwhile, which stays in force).
  vemtic::Status Switch(ProjectTable table, const std::function<vemtic::Status()>& ready = nullptr);
  // Asks the thread to end (nothing when no run is going on).
  void RequestStop();
  // RequestStop and Join; on the runner's own thread only RequestStop.
  void Stop();
  void Join();
  // Stop; the container lets go of a table of the runner, and the tables are freed.
  void Close();

  State state() const;
  // Whether there is a thread that has not been joined yet.
  bool Running() const;
  // The result of the last run that ended.
  errorcode_t LastResult() const;
  // The installed table or the one before it, with what keeps it alive, so that a holder may
  // keep it beyond the runner's next two installs. A table the runner does not hold comes back
  // with no owner: whoever installed it keeps it.
  ProjectTable Share(const CPSTab* table) const;

 private:
  bool OnOwnThread() const;
  // The control lock is held.
  void StopLocked();
  void StartLocked();
  vemtic::Status InstallLocked(ProjectTable table);
  void Body();

  RuntimeContainer& container_;
  std::mutex control_;  // one controlling thread at a time, held through a join
  std::thread thread_;  // controlling threads, under control_
  std::mutex install_lock_;  // the container's table and current_ change together
  mutable std::mutex lock_;
  State state_ = State::Idle;
  errorcode_t last_result_ = 0;
  ProjectTable current_;
  ProjectTable previous_;
};
