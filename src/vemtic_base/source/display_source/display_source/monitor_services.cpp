/*
 * Holds one process-wide record of emulation functions behind a mutex and forwards each query to
 * its registered function, answering 0 where that pointer is null.
 */
#include "display_source/monitor_services.h"

#include <mutex>

namespace {
std::mutex g_lock;
MonitorEmulationServices g_services;

// Returns a copy so that the lock is released before a callback runs; a callback may therefore
// register services without deadlocking.
MonitorEmulationServices Current() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_services;
}
}  // namespace

void monitor_register_services(const MonitorEmulationServices& services) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_services = services;
}

errorcode_t monitor_internal_testsystem() {
  auto services = Current();
  return services.internal_testsystem ? services.internal_testsystem() : 0;
}

uint32_t monitor_is_pextal_type() {
  auto services = Current();
  return services.is_pextal_type ? services.is_pextal_type() : 0;
}

uint8_t charset_translate_char(uint8_t key_code, uint8_t modifier) {
  auto services = Current();
  return services.translate_char ? services.translate_char(key_code, modifier) : 0;
}
