// The library's message sink: the base library's message queue once the owner installs it,
// the program log until then.
#include <atomic>

#include "display_std_lib/logging.h"
#include "graphic/graph_host.h"

namespace {
std::atomic<graph_message_fn> g_sink{nullptr};
}  // namespace

void graph_set_message_sink(graph_message_fn sink) { g_sink.store(sink); }

void graph_put_message(errorcode_t code, uint32_t priority, uint32_t flags, uint32_t info1, uint32_t info2) {
  graph_message_fn sink = g_sink.load();
  if (sink != nullptr) {
    sink(code, priority, flags, info1, info2);
    return;
  }
  VLOGF_WARN("graphic message 0x%08x priority 0x%x info 0x%x 0x%x", code, priority, info1, info2);
}
