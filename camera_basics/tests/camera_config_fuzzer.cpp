// Fuzz target: random bytes as camera_config.json (panelcfg rewrites it on remote request).
// The reader either takes the document or moves it aside and writes the defaults; either
// way every getter answers and a setter writes a file that reads back.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "camera_basics/camera_configuration.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"

namespace {

const std::string& Root() {
  static const std::string root = [] {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/camera_config_fuzz_XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    vemtic::settings::SetRoot(pattern);
    vemtic::log::SetLevel(vemtic::log::Severity::none);
    std::filesystem::create_directories(pattern + "/etc/korvalde");
    return pattern;
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Root();
  const std::string path = CameraConfiguration::defaultPath();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  {
    CameraConfiguration config;
    for (int n : config.getCameraNumbers()) {
      (void)config.getIP(n);
      (void)config.getLogfile(n);
      (void)config.getUDPPort(n);
    }
    if (!config.getCameraNumbers().empty()) {
      const int n = config.getCameraNumbers().front();
      if (config.setSABrightness(n, config.getSABrightness(n) == 1 ? 2 : 1)) {
        CameraConfiguration again;
        if (again.getCameraNumbers() != config.getCameraNumbers()) std::abort();
      }
    }
  }
  std::filesystem::remove(path + "_invalid");
  return 0;
}
