#pragma once
// Measures real elapsed time of a call; bounds in the tests leave room for a loaded machine.
#include <chrono>

namespace osal_test {

template <typename F>
long ElapsedMs(F&& f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

// Upper bound for calls that must return at once rather than wait (on a loaded two-core machine).
constexpr long kAtOnceMs = 1000;
// Slack allowed above a time-out before a wait counts as hanging.
constexpr long kSlackMs = 3000;

}  // namespace osal_test
