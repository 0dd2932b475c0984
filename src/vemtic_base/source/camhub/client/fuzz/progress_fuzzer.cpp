// Fuzz target: random bytes as a received progress message (the length as received, which may
// exceed the receive buffer). A message over the buffer or one that does not parse leaves the
// stored progress as it was; one that is taken is stored whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "camclient/camhub_client.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "vemtic_test/temp_root.h"

namespace {

struct Setting {
  vemtic::test::TempRoot root;
  std::unique_ptr<camclient::CamhubClient> client;
  Setting() {
    vemtic::log::SetLevel(vemtic::log::Severity::none);
    vemtic::settings::SetPort(53158, vemtic::test::FreeTcpPort());
    client = std::make_unique<camclient::CamhubClient>(vemtic::test::FreeTcpPort());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setting setting;
  camclient::CamhubClient& client = *setting.client;
  const CameraUpdateInformation before = client.lastUpdate();
  const int length = static_cast<int>(size > 5000 ? 5000 : size);
  const bool taken = client.takeProgress(reinterpret_cast<const char*>(data), length);
  const CameraUpdateInformation after = client.lastUpdate();
  if (length > camclient::CamhubClient::kProgressBuffer && taken) std::abort();
  if (!taken && after.SerializeAsString() != before.SerializeAsString()) std::abort();
  if (taken) {
    CameraUpdateInformation parsed;
    parsed.ParseFromArray(data, length);
    if (parsed.SerializeAsString() != after.SerializeAsString()) std::abort();
    const bool held = parsed.camera_index() != -1 && parsed.update_level() >= CONNECTED &&
                      parsed.update_level() <= RUNNING;
    if (client.updatingCamera() != (held ? parsed.camera_index() : camclient::CamhubClient::kNoUpdate)) std::abort();
  }
  return 0;
}
