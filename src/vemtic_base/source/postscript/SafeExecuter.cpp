/*
 * Lets one thread hand work to whichever thread runs the queue, and do it itself if that takes too
 * long. Add lists the work, RunAll executes it, and Wait blocks for the outcome. Whoever changes
 * done_ from 0 to 1 in RunAll or Wait executes, so the two do not both run it.
 */
#include "vemtic_engine/SafeExecuter.h"

#include <algorithm>

#include "display_std_lib/clock.h"

namespace {
constexpr int kWaitForInterpreterMs = 250;
}

// Created available and drained at once, so the first Wait blocks until a run has finished.
SafeExecuter::SafeExecuter() : done_sem_(semBCreate(0, 1)) { semTake(done_sem_, 0); }

SafeExecuter::~SafeExecuter() {
  if (SafeExecuterQueue* queue = queue_.load()) queue->Remove(this);
  semGive(done_sem_);
  semDelete(done_sem_);
}

void SafeExecuter::Run() {
  done_.store(1);
  execute();
  semGive(done_sem_);
}

void SafeExecuter::Rearm() {
  semTake(done_sem_, 0);
  done_.store(0);
}

uint32_t SafeExecuter::Wait() {
  // Returns 0 when someone else ran the work; only a run by Wait itself yields the result of
  // execute().
  if (vemtic::TimedWait(kWaitForInterpreterMs, [this](int ms) { return semTake(done_sem_, ms) == 0; })) return 0;
  // Removing takes the queue lock, so a pass of the queue that is running now finishes
  // first; afterwards the executer has either been run by it or is no longer listed.
  if (SafeExecuterQueue* queue = queue_.load()) queue->Remove(this);
  uint32_t expected = 0;
  if (done_.compare_exchange_strong(expected, 1)) {
    const uint32_t result = execute();
    semGive(done_sem_);
    return result;
  }
  return 0;
}

SafeExecuterQueue::SafeExecuterQueue() : lock_(semBCreate(0, 1)) {}

SafeExecuterQueue::~SafeExecuterQueue() { semDelete(lock_); }

void SafeExecuterQueue::Add(SafeExecuter* executer) {
  semTake(lock_, -1);
  if (std::find(executers_.begin(), executers_.end(), executer) == executers_.end()) {
    executers_.push_back(executer);
    executer->queue_.store(this);
  }
  semGive(lock_);
}

void SafeExecuterQueue::Remove(SafeExecuter* executer) {
  semTake(lock_, -1);
  auto it = std::find(executers_.begin(), executers_.end(), executer);
  if (it != executers_.end()) executers_.erase(it);
  semGive(lock_);
}

// Runs the work with the queue lock held, so execute() must not call this queue.
void SafeExecuterQueue::RunAll() {
  semTake(lock_, -1);
  for (SafeExecuter* executer : executers_) {
    uint32_t expected = 0;
    if (executer->done_.compare_exchange_strong(expected, 1)) {
      executer->execute();
      semGive(executer->done_sem_);
    }
  }
  executers_.clear();
  semGive(lock_);
}

size_t SafeExecuterQueue::Count() {
  semTake(lock_, -1);
  const size_t n = executers_.size();
  semGive(lock_);
  return n;
}
