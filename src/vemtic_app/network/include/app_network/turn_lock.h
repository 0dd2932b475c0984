#pragma once
// A mutex that serves its lockers in the order they came. The main loop holds the application's
// lock for nearly the whole of every pass and takes it again at once: with a plain mutex a thread
// that waits for it (a restart from the link's I/O thread or the terminal thread, the connect
// result) can lose that race pass after pass on a loaded machine, for many seconds. Here the
// main loop's next pass waits behind every thread that asked before it.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace VemticApp {

class TurnLock {
 public:
  void lock() {
    std::unique_lock<std::mutex> guard(mutex_);
    const uint64_t ticket = next_++;
    turn_.wait(guard, [&] { return serving_ == ticket; });
  }
  void unlock() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      ++serving_;
    }
    turn_.notify_all();
  }
  // Lockers that wait for their turn (the holder not counted).
  uint64_t Waiting() {
    std::lock_guard<std::mutex> guard(mutex_);
    return next_ - serving_ - (next_ > serving_ ? 1 : 0);
  }

 private:
  std::mutex mutex_;
  std::condition_variable turn_;
  uint64_t next_ = 0;
  uint64_t serving_ = 0;
};

}  // namespace VemticApp
