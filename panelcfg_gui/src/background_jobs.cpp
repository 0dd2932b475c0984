#include "panelcfg_gui/background_jobs.h"

#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace panelcfg {

BackgroundJobs::BackgroundJobs() {
  stop_.fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stop_.fd_ < 0) throw std::system_error(errno, std::generic_category(), "background jobs: eventfd");
}

BackgroundJobs::~BackgroundJobs() {
  StopAndJoin();
  ::close(stop_.fd_);
}

bool BackgroundJobs::Start(std::function<void(const Stop&)> job) {
  std::lock_guard<std::mutex> guard(lock_);
  if (stop_.requested()) return false;
  JoinEnded();
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread thread([this, done, job = std::move(job)] {
    // This thread alone (Linux takes a thread id here); the programs it starts inherit it.
    errno = 0;
    const int niceness = ::getpriority(PRIO_PROCESS, 0);
    if (errno == 0) ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), niceness + kJobNiceness);
    job(stop_);
    done->store(true, std::memory_order_release);
  });
  jobs_.push_back({std::move(thread), std::move(done)});
  return true;
}

void BackgroundJobs::StopAndJoin() {
  std::vector<Job> jobs;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!stop_.requested()) {
      stop_.requested_.store(true, std::memory_order_release);
      // The counter stays above zero: the descriptor stays readable for every program to come.
      const std::uint64_t one = 1;
      [[maybe_unused]] const ssize_t written = ::write(stop_.fd_, &one, sizeof one);
    }
    jobs.swap(jobs_);
  }
  for (Job& job : jobs) job.thread.join();
}

std::size_t BackgroundJobs::Running() const {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<std::size_t>(std::count_if(jobs_.begin(), jobs_.end(), [](const Job& job) {
    return !job.done->load(std::memory_order_acquire);
  }));
}

void BackgroundJobs::JoinEnded() {
  const auto ended = std::partition(jobs_.begin(), jobs_.end(), [](const Job& job) {
    return !job.done->load(std::memory_order_acquire);
  });
  for (auto it = ended; it != jobs_.end(); ++it) it->thread.join();
  jobs_.erase(ended, jobs_.end());
}

}  // namespace panelcfg
