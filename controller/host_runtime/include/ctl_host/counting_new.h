// Heap allocations of a whole benchmark program (module, run-time and all), counted by its own
// operator new. Include in exactly one source file of the program; read ctl_host::Allocations().
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace ctl_host {
inline std::atomic<uint64_t> g_allocations{0};
inline uint64_t Allocations() { return g_allocations.load(); }
}  // namespace ctl_host

// The replacements pair malloc with free; the compiler cannot see that the two sides match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t size) {
  ctl_host::g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
