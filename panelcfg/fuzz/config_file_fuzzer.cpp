// Fuzz target: random bytes as one of panelcfg's configuration files (the first byte picks
// system_configuration.json, legacy_vemtic_app.json, touch_config.json, user_data.json or the
// interfaces file). The holder must take it without a crash, and whatever it leaves on disk
// must read back without being moved aside.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "display_std_lib/command_runner.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "panelcfg/config_holders.h"
#include "panelcfg/system_commands.h"
#include "vemtic_test/temp_root.h"

namespace {

struct Setting {
  vemtic::test::TempRoot root;
  vemtic::RecordingCommandRunner commands;
  Setting() {
    vemtic::log::SetLevel(vemtic::log::Severity::none);
    vemtic::SetCommandRunner(&commands);
    root.Prepare("/etc/korvalde/x");
    root.Prepare("/sys/class/backlight/backlight/brightness");
  }
};

template <typename Holder>
void Check(const std::string& system_path, const std::string& bytes) {
  const std::string path = vemtic::settings::SystemPath(system_path);
  std::filesystem::remove(path + "_invalid");
  if (!vemtic::test::WriteFile(path, bytes)) return;
  { Holder first; }
  std::filesystem::remove(path + "_invalid");
  { Holder again; }
  if (std::filesystem::exists(path + "_invalid")) std::abort();  // panelcfg wrote a file it cannot read
  std::filesystem::remove(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setting* setting = new Setting();
  (void)setting;
  if (size == 0) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 5) {
    case 0: Check<SystemConfiguration>("/etc/korvalde/system_configuration.json", bytes); break;
    case 1: Check<LegacyAppConfiguration>("/etc/korvalde/legacy_vemtic_app.json", bytes); break;
    case 2: Check<TouchConfiguration>("/etc/korvalde/touch_config.json", bytes); break;
    case 3: Check<UserData>("/etc/korvalde/user_data.json", bytes); break;
    default: {
      const panelcfg::Eth0Values before = panelcfg::ReadEth0(bytes);
      std::string edited = bytes;
      if (panelcfg::EditEth0(edited, "address", "10.0.0.1") && panelcfg::ReadEth0(edited).address != "10.0.0.1") {
        std::abort();  // the reader and the editor disagree on a line
      }
      (void)before;
    }
  }
  return 0;
}
