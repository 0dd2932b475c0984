// The settings file as panelcfg or a user may leave it: any bytes must end in settings that
// are either read or the defaults, never a crash.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "vemtic_app/configuration.h"
#include "vemtic_test/temp_root.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vemtic::test::TempRoot root;
  static const std::string path = root.Prepare("/etc/korvalde/legacy_vemtic_app.json");
  vemtic::test::WriteFile(path, std::string(reinterpret_cast<const char*>(data), size));
  VemticApp::Configuration config;
  if (config.LoadConfiguration("/etc/korvalde/legacy_vemtic_app.json") != 0) __builtin_trap();
  (void)config.GetRenderingEngine();
  config.SetDisplayRole("/etc/korvalde/legacy_vemtic_app.json", "0");
  if (config.tree().empty()) __builtin_trap();
  std::filesystem::remove(path + "_invalid");
  return 0;
}
