// camhub's outside text: any bytes as a command or prompt line (split, first-word rule, parse,
// dispatch) and as a viewer's article read-out. The configuration names no camera, so only
// ports given with -p make clients, and without ready flags nothing leaves the process.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "camera_basics/camera_configuration.h"
#include "camhub_server/camhub_program.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "vemtic_test/temp_root.h"

namespace {

struct Setting {
  vemtic::test::TempDir root;
  std::unique_ptr<CameraConfiguration> configuration;
  Setting() {
    vemtic::settings::SetRoot(root.path());
    vemtic::test::WriteFile(root.path() + "/etc/korvalde/camera_config.json",
                            "{\"camera_configs\": {}, \"screen_width\": \"800\", \"screen_height\": \"480\", "
                            "\"is_portrait\": \"false\"}\n");
    configuration = std::make_unique<CameraConfiguration>();
    // A log file named by the input must never be made.
    camhub::SetLoggingInitialised(true);
    vemtic::log::SetLevel(vemtic::log::Severity::none);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setting setting;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (const auto article = camhub::ParseArticleOutput(text)) camhub::ViewerForArticle(*article);
  camhub::Camhub hub;
  unsigned int keep_alive = 0;
  std::ostringstream out;
  camhub::ExecuteCommand(text, hub, keep_alive, *setting.configuration, out, out);
  return 0;
}
