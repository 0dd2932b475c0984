#pragma once
// Work that must not happen while the interpreter is in the middle of a frame (switching the
// drawing engine, re-initialising colours, applying configuration). Another thread wraps the
// change in a SafeExecuter and queues it; the interpreter runs the queue at its next frame
// boundary, and a caller that has waited 250 ms runs the change itself. Either way the change
// runs exactly once.
#include <atomic>
#include <cstdint>
#include <vector>

#include "display_osal/display_osal.h"

class SafeExecuterQueue;

class SafeExecuter {
 public:
  SafeExecuter();
  virtual ~SafeExecuter();
  SafeExecuter(const SafeExecuter&) = delete;
  SafeExecuter& operator=(const SafeExecuter&) = delete;

  // The change itself.
  virtual uint32_t execute() = 0;

  // Marks the executer started, runs the change and signals the waiter.
  void Run();
  // Called by the thread that queued the executer: 0 when the interpreter ran it within
  // 250 ms, else the result of running it here (0 when a pass of the queue ran it meanwhile).
  uint32_t Wait();

  // Makes a finished executer ready to be queued again (the interpreter's own executers are
  // reused, fire and forget).
  void Rearm();
  uint32_t IsDone() const { return done_.load(); }
  SafeExecuterQueue* GetQueue() const { return queue_.load(); }

 private:
  friend class SafeExecuterQueue;

  semaphore* done_sem_;
  std::atomic<SafeExecuterQueue*> queue_{nullptr};
  std::atomic<uint32_t> done_{0};
};

class SafeExecuterQueue {
 public:
  SafeExecuterQueue();
  ~SafeExecuterQueue();
  SafeExecuterQueue(const SafeExecuterQueue&) = delete;
  SafeExecuterQueue& operator=(const SafeExecuterQueue&) = delete;

  void Add(SafeExecuter* executer);
  void Remove(SafeExecuter* executer);
  // Runs every listed executer not yet started, in order, then empties the list.
  void RunAll();
  size_t Count();

 private:
  semaphore* lock_;
  std::vector<SafeExecuter*> executers_;
};
