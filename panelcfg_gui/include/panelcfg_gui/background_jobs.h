#pragma once
// The dialog's background jobs (the software page's versions, a camera page's details, a ping):
// each runs on a thread of its own, and their owner stops and joins them all when the dialog
// closes, so no job outlives the window. Start and StopAndJoin belong to the owner's thread (the
// GTK main thread); a job reads its Stop from its own thread.
// The jobs, and the programs they start, run kJobNiceness steps below the owner's priority: on
// a busy machine the main loop, once woken, takes a processor from them at once instead of
// waiting behind a program that is being loaded.
#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>

#include "display_std_lib/background_jobs.h"

namespace panelcfg {

class BackgroundJobs {
 public:
  static constexpr int kJobNiceness = 10;

  // What a job asks between its steps. fd() turns readable with the request: a program run with
  // it as RunOptions::cancel_fd is killed at once instead of running to its time-out.
  class Stop {
   public:
    bool requested() const { return requested_.load(std::memory_order_acquire); }
    int fd() const { return fd_; }

   private:
    friend class BackgroundJobs;
    std::atomic<bool> requested_{false};
    int fd_ = -1;
  };

  // Throws std::system_error when the kernel gives no event descriptor.
  BackgroundJobs();
  // Stops and joins the jobs still running.
  ~BackgroundJobs();
  BackgroundJobs(const BackgroundJobs&) = delete;
  BackgroundJobs& operator=(const BackgroundJobs&) = delete;

  // Runs job on a new thread; false (and the job does not run) once StopAndJoin was called or
  // when no thread can be made. Threads of jobs that have ended are joined here.
  [[nodiscard]] bool Start(std::function<void(const Stop&)> job);
  // Asks every job to stop, kills the programs they run with the stop's descriptor, and waits
  // until each job has returned. Later calls return at once.
  void StopAndJoin();
  // Jobs started and not yet returned.
  std::size_t Running() const;

 private:
  std::mutex lock_;  // the stop request and the start of a job, one at a time
  Stop stop_;
  vemtic::BackgroundJobs jobs_;  // after stop_: the jobs read it until they are joined
};

}  // namespace panelcfg
