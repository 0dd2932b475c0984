// Fuzz target: random bytes as a request of one of the nine Set methods (the first byte picks
// the method), handled by PanelcfgServer in-process over the configuration files of a temporary
// root with every command recorded. Whatever the requests did, each file must still read back
// without being moved aside.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "display_std_lib/command_runner.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "panelcfg/panelcfg_objects.h"
#include "panelcfg/panelcfg_server.h"
#include "vemtic_test/temp_root.h"

namespace dci = DisplayConfigInterface;

namespace {

// The root's files: on a memory file system when there is one, where the sync of every
// replaced document costs nothing (on a busy disk the syncs were most of what was left).
std::unique_ptr<vemtic::test::TempDir> FilesFolder() {
  if (::access("/dev/shm", W_OK) == 0 && std::filesystem::is_directory("/dev/shm")) {
    return std::make_unique<vemtic::test::TempDir>("/dev/shm");
  }
  return std::make_unique<vemtic::test::TempDir>();
}

// Made at the first input and taken down at exit, with the root and all below it.
struct Setting {
  vemtic::test::TempRoot root;
  std::unique_ptr<vemtic::test::TempDir> files = FilesFolder();
  vemtic::RecordingCommandRunner commands;
  vemtic::ScopedCommandRunner recorded{commands};
  std::unique_ptr<PanelcfgObjects> objects;
  std::unique_ptr<PanelcfgServer> server;
  Setting() {
    vemtic::log::SetLevel(vemtic::log::Severity::none);
    vemtic::settings::SetRoot(files->path());
    root.Prepare("/sys/class/backlight/backlight/brightness");
    vemtic::test::WriteFile(root.Prepare("/etc/network/interfaces"),
                            "iface eth0 inet static\n address 192.168.2.130\n netmask 255.255.255.0\n"
                            " gateway 192.168.2.1\n");
    objects = std::make_unique<PanelcfgObjects>();
    auto& o = *objects;
    server = std::make_unique<PanelcfgServer>(
        o.camera, o.system, o.legacy, o.hw, o.touch, o.user_data,
        [](std::string, dci::StandaloneMode&, dci::Distro&, dci::ScreenOrientation) { return true; }, &o.locks);
  }
};

template <typename Request, typename Method>
void Call(PanelcfgServer& server, Method method, const std::string& bytes) {
  Request request;
  if (!request.ParseFromString(bytes)) return;
  dci::OperationResult reply;
  (server.*method)(nullptr, &request, &reply);
}

// The bytes of each file as they last read back. Most requests change no file or one: a file
// that holds the same bytes again is not read again, since the holders' readers take nothing
// but those bytes (reading every file after every request was most of the target's time).
std::map<std::string, std::string> read_back;

template <typename Holder>
void MustRead(const char* system_path) {
  const std::string path = vemtic::settings::SystemPath(system_path);
  const bool there = std::filesystem::is_regular_file(path);
  const std::string bytes = there ? vemtic::test::ReadFile(path) : std::string();
  const auto known = read_back.find(path);
  if (there && known != read_back.end() && known->second == bytes) return;
  std::filesystem::remove(path + "_invalid");
  { Holder holder; }
  if (std::filesystem::exists(path + "_invalid")) std::abort();
  if (there) read_back[path] = bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setting setting;
  if (size == 0) return 0;
  PanelcfgServer& s = *setting.server;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 9) {
    case 0: Call<dci::NetworkConfig>(s, &PanelcfgServer::SetNetworkConfig, bytes); break;
    case 1: Call<dci::UserConfig>(s, &PanelcfgServer::SetUserConfig, bytes); break;
    case 2: Call<dci::CanConfig>(s, &PanelcfgServer::SetCanConfig, bytes); break;
    case 3: Call<dci::BluetoothConfig>(s, &PanelcfgServer::SetBluetoothConfig, bytes); break;
    case 4: Call<dci::CameraStandaloneConfig>(s, &PanelcfgServer::SetCameraStandaloneConfig, bytes); break;
    case 5: Call<dci::CameraAppConfig>(s, &PanelcfgServer::SetCameraAppConfig, bytes); break;
    case 6: Call<dci::RunLevelMode>(s, &PanelcfgServer::SetRunLevelMode, bytes); break;
    case 7: Call<dci::EmptyMsg>(s, &PanelcfgServer::SetFactoryDefault, bytes); break;
    default: Call<dci::UserData>(s, &PanelcfgServer::SetUserData, bytes); break;
  }
  setting.commands.Clear();
  MustRead<SystemConfiguration>("/etc/korvalde/system_configuration.json");
  MustRead<LegacyAppConfiguration>("/etc/korvalde/legacy_vemtic_app.json");
  MustRead<TouchConfiguration>("/etc/korvalde/touch_config.json");
  MustRead<UserData>("/etc/korvalde/user_data.json");
  MustRead<CameraConfiguration>("/etc/korvalde/camera_config.json");
  setting.commands.Clear();
  return 0;
}
