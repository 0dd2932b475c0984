// Jobs that their owner joins (see background_jobs.h).
#include "display_std_lib/background_jobs.h"

#include <atomic>
#include <system_error>
#include <utility>

namespace vemtic {

BackgroundJobs::~BackgroundJobs() { Join(); }

bool BackgroundJobs::Run(std::function<void()> job) {
  std::list<Job> ended;
  auto done = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (auto it = jobs_.begin(); it != jobs_.end();) {
      if (it->done->load() && it->thread.get_id() != std::this_thread::get_id()) {
        ended.splice(ended.end(), jobs_, it++);
      } else {
        ++it;
      }
    }
    try {
      jobs_.push_back(Job{std::thread([job = std::move(job), done] {
                            job();
                            done->store(true);
                          }),
                          done});
    } catch (const std::system_error&) {
      return false;
    }
  }
  // Ended jobs only return from their thread: joining them is quick.
  for (Job& j : ended) j.thread.join();
  return true;
}

void BackgroundJobs::Join() {
  std::list<Job> running;
  {
    std::lock_guard<std::mutex> hold(lock_);
    running.swap(jobs_);
  }
  for (auto it = running.begin(); it != running.end();) {
    if (it->thread.get_id() == std::this_thread::get_id()) {
      ++it;
      continue;
    }
    it->thread.join();
    it = running.erase(it);
  }
  // A job that called Join stays listed: a later Join from another thread waits for it.
  if (!running.empty()) {
    std::lock_guard<std::mutex> hold(lock_);
    jobs_.splice(jobs_.end(), running);
  }
}

size_t BackgroundJobs::Pending() const {
  std::lock_guard<std::mutex> hold(lock_);
  return jobs_.size();
}

size_t BackgroundJobs::Running() const {
  std::lock_guard<std::mutex> hold(lock_);
  size_t running = 0;
  for (const Job& j : jobs_) running += j.done->load() ? 0 : 1;
  return running;
}

}  // namespace vemtic
