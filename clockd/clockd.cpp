// clockd: sets the system clock when the main program asks for it and announces each change.
//   clockd <publish port> <subscribe port>
#include <google/protobuf/stubs/logging.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <iostream>
#include <thread>

#include "clockd/clockd_command_line.h"
#include "clockd/clockd_server.h"
#include "display_std_lib/stop_signal.h"

namespace {

// Sleeps the whole time even when a signal cuts the sleep short.
void sleep_ms(long ms) {
  timespec rest{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

bool valid_port(int port) { return port >= 1 && port <= 65535; }

}  // namespace

int main(int argc, char** argv) {
  vemtic::InstallStopSignals();
  int publish_port = 0;
  int subscribe_port = 0;
  int status = 0;
  if (!ParseClockdCommandLine(argc, argv, publish_port, subscribe_port, &status)) return status;

  // A service that cannot be reached must say so instead of running on deaf.
  for (int port : {publish_port, subscribe_port}) {
    if (!valid_port(port)) {
      std::cerr << "clockd: port " << port << " is outside 1..65535" << std::endl;
      return kUsageError;
    }
  }
  // Only the command line speaks on the console: a malformed request is dropped silently.
  google::protobuf::SetLogHandler(nullptr);

  ClockdServer server(publish_port, subscribe_port);
  if (!server.Bound()) {
    std::cerr << "clockd: " << server.BindError() << std::endl;
    return 1;
  }
  server.Start();
  std::thread worker(&ClockdServer::Run, &server);
  while (!vemtic::StopRequested()) sleep_ms(100);
  server.Stop();
  worker.join();
  return 0;
}
