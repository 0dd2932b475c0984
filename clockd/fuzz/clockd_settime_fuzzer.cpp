// SetTime as it arrives from outside: every byte string goes through the parse, the size
// limit and the timestamp test; whatever passes may only reach date as digits, "-", ":" and
// one blank, and nothing is ever run for real.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <google/protobuf/stubs/logging.h>

#include "clockd/clockd_server.h"
#include "display_std_lib/command_runner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vemtic::RecordingCommandRunner* runner = [] {
    google::protobuf::SetLogHandler(nullptr);
    auto* r = new vemtic::RecordingCommandRunner;
    vemtic::SetCommandRunner(r);
    return r;
  }();
  const auto timestamp = ParseSetTime(data, size);
  if (!timestamp) return 0;
  const auto command = DateCommand(*timestamp);
  if (command) {
    if (command->size() != 3 || (*command)[0] != "date" || (*command)[1] != "-s") std::abort();
    int blanks = 0;
    for (char c : (*command)[2]) {
      if (c == ' ') ++blanks;
      else if (!((c >= '0' && c <= '9') || c == '-' || c == ':')) std::abort();
    }
    if (blanks > 1 || (*command)[2].empty()) std::abort();
  }
  if (ClockdServer::SetSystemTime(*timestamp) != command.has_value()) std::abort();
  runner->Clear();
  return 0;
}
