// Any bytes as a CamhubService request through CamhubServer's handlers. No viewer has a
// ready flag in the fuzzer's empty root, so nothing leaves the process.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "camhub_server/camhub_server.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"

namespace {

char root_dir[] = "/tmp/camhub_fuzz_XXXXXX";

camhub::CamhubServer& Server() {
  static camhub::Camhub* hub = [] {
    // An empty root of our own: no ready flag can exist in it.
    if (mkdtemp(root_dir) != nullptr) {
      std::atexit([] { rmdir(root_dir); });
      vemtic::settings::SetRoot(root_dir);
    } else {
      vemtic::settings::SetRoot("/nonexistent/camhub_fuzz");
    }
    vemtic::log::SetLevel(vemtic::log::Severity::none);
    auto* h = new camhub::Camhub;
    for (int port : {53160, 53161, 53162}) h->addClient(port);
    return h;
  }();
  static camhub::CamhubServer server(hub);
  return server;
}

template <typename Request, typename Reply, typename Handler>
void Relay(const std::string& bytes, Handler handler) {
  Request request;
  if (!request.ParseFromString(bytes)) return;  // gRPC fails such a call before any handler
  Reply reply;
  (Server().*handler)(nullptr, &request, &reply);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  using S = camhub::CamhubServer;
  switch (data[0] % 5) {
    case 0:
      Relay<Instruction_Control_Request, Instruction_Control_Response>(bytes, &S::ControlCommand);
      break;
    case 1:
      Relay<Instruction_Boolean_Request, Instruction_Boolean_Response>(bytes, &S::BoolCommand);
      break;
    case 2:
      Relay<Instruction_Numeric_Request, Instruction_Numeric_Response>(bytes, &S::NumCommand);
      break;
    case 3:
      Relay<Instruction_String_Request, Instruction_String_Response>(bytes, &S::StrCommand);
      break;
    default:
      Relay<Instruction_Flag_Request, Instruction_Flag_Response>(bytes, &S::FlagCommand);
      break;
  }
  return 0;
}
