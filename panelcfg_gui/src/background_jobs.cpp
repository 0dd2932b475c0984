#include "panelcfg_gui/background_jobs.h"

#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>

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
  return jobs_.Run([this, job = std::move(job)] {
    // This thread alone (Linux takes a thread id here); the programs it starts inherit it.
    errno = 0;
    const int niceness = ::getpriority(PRIO_PROCESS, 0);
    if (errno == 0) ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), niceness + kJobNiceness);
    job(stop_);
  });
}

void BackgroundJobs::StopAndJoin() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!stop_.requested()) {
      stop_.requested_.store(true, std::memory_order_release);
      // The counter stays above zero: the descriptor stays readable for every program to come.
      const std::uint64_t one = 1;
      [[maybe_unused]] const ssize_t written = ::write(stop_.fd_, &one, sizeof one);
    }
  }
  jobs_.Join();
}

std::size_t BackgroundJobs::Running() const { return jobs_.Running(); }

}  // namespace panelcfg
