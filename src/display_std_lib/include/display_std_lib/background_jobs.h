#pragma once
// Work that runs beside its owner but never outlives it: each job gets a thread of its own, and
// Join (or the destructor) waits for every job started so far. An owner keeps one as a member
// declared after everything its jobs use, so the jobs end before any of it goes.
//
//   vemtic::BackgroundJobs jobs_;
//   jobs_.Run([this] { SlowStop(); });  // the caller does not wait for it
//
// Threads: Run and Pending come from any thread, a job included; Join from any thread but a
// job's own (a job cannot wait for itself: Join passes over it). Threads of ended jobs are
// joined by the next Run, so a long-lived owner keeps no more threads than jobs still running.
#include <atomic>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace vemtic {

class BackgroundJobs {
 public:
  BackgroundJobs() = default;
  ~BackgroundJobs();
  BackgroundJobs(const BackgroundJobs&) = delete;
  BackgroundJobs& operator=(const BackgroundJobs&) = delete;

  // Starts the job on a thread of its own; false, with the job not run, when no thread can be
  // made.
  [[nodiscard]] bool Run(std::function<void()> job);
  // Waits for every job started before the call.
  void Join();
  // Jobs started and not yet joined.
  size_t Pending() const;
  // Jobs started that have not returned yet.
  size_t Running() const;

 private:
  struct Job {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  mutable std::mutex lock_;
  std::list<Job> jobs_;
};

}  // namespace vemtic
