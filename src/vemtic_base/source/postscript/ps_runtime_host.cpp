/*
 * Holds one process-wide host pointer in an atomic; it is null until set.
 */
#include "vemtic_engine/ps_runtime_host.h"

#include <atomic>

namespace {
std::atomic<PsRuntimeHost*> g_registered{nullptr};
}

PsRuntimeHost* PsRuntimeHost::GetRegistered() { return g_registered.load(); }
void PsRuntimeHost::SetRegistered(PsRuntimeHost* host) { g_registered.store(host); }
