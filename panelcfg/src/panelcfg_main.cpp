// panelcfg: the display's configuration service.
#include <atomic>
#include <csignal>

#include "panelcfg/panelcfg_program.h"

namespace {

std::atomic<int> stop_flag{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

}  // namespace

// SIGINT and SIGTERM ask for the stop; every other number is ignored. Nothing else happens
// here: main writes the shutdown's lines when it sees the flag.
void interrupt_handler(int signal) {
  if (signal == SIGINT || signal == SIGTERM) stop_flag.store(1);
}

int main(int argc, char** argv) {
  struct sigaction action {};
  action.sa_handler = interrupt_handler;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  return RunPanelcfg(argc, argv, stop_flag);
}
