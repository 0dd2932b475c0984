// The Set methods of DisplayConfigService over loopback gRPC: the order of their steps, the
// stop at the first failure, the commands they cause (recorded, never run), the role's
// address, the boot selection, the factory reset and the user data; the Python peer sets
// values and Python's json reads the files back.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "display_std_lib/command_runner.h"
#include "display_std_lib/logging.h"
#include "panelcfg_test/panelcfg_fixture.h"

namespace {

namespace dci = DisplayConfigInterface;
using panelcfg::test::CallContext;
using vemtic::log::Capture;
using vemtic::log::Severity;
using vemtic::test::ReadFile;
using Argv = std::vector<std::string>;

// The network setup each test starts from. The role test and the factory reset expect this eth0
// address back, and the first request of the first network test repeats these three values so that
// nothing differs.
const char* const kInterfaces =
    "auto eth0\niface eth0 inet static\n    address 192.168.2.130\n    netmask 255.255.255.0\n"
    "    gateway 192.168.2.1\n";

// GoogleTest builds a new SetTest for each test, so files, recorded commands and stored values do
// not carry over. A test sends a request through Set, then looks for its effects in up to three
// places: the recorded commands, the live objects behind f_.objects, and the files below the
// temporary root.
class SetTest : public ::testing::Test {
 protected:
  SetTest() : f_(kInterfaces) {
    // Drops whatever was recorded while the fixture started. Several tests compare the whole
    // command list or its first entries, so the list must begin with the test's own commands.
    f_.commands.Clear();
    stub_ = f_.NewStub();
  }
  // system_path is the absolute path as it is on the device; the file read is the one below the
  // temporary root.
  std::string Read(const std::string& system_path) const { return ReadFile(f_.root.Prepare(system_path)); }
  bool Exists(const std::string& system_path) const {
    return std::filesystem::exists(f_.root.path() + system_path);
  }
  // The request's status code and result.
  template <typename Call, typename Request>
  std::pair<grpc::StatusCode, dci::OperationStatus> Set(Call call, const Request& request) {
    dci::OperationResult reply;
    // Preset to the error value so that OPERATION_OK can only come from the server's reply. A call
    // that ends with a failure status delivers no message, so the preset stays, and that is the
    // second half of kCancelled.
    reply.set_result(dci::OPERATION_ERROR);
    // call is a pointer to a Stub method, so one helper serves the different Set calls. The
    // temporary context lives until the end of the full expression, which is after the blocking
    // call has returned; gRPC does not allow a client context to be used for a second call.
    const grpc::Status status = ((*stub_).*call)(CallContext().get(), request, &reply);
    return {status.error_code(), reply.result()};
  }
  // The usual base for a SetUserConfig request. The request carries the complete configuration, so
  // a test starts from the stored values and edits a few; a field left at its protobuf default
  // would ask for zero instead of "unchanged". The status is not looked at here: a failed call
  // gives an empty config.
  dci::UserConfig CurrentUserConfig() {
    dci::UserConfig config;
    stub_->RequestUserConfig(CallContext().get(), dci::EmptyMsg(), &config);
    return config;
  }

  panelcfg::test::ServiceFixture f_;
  // Declared after f_ because the constructor takes it from f_, and so it is also destroyed before
  // the fixture that serves it.
  std::unique_ptr<dci::DisplayConfigService::Stub> stub_;
};

using Stub = dci::DisplayConfigService::Stub;
const std::pair<grpc::StatusCode, dci::OperationStatus> kOk{grpc::StatusCode::OK, dci::OPERATION_OK};
// A refused or failed step arrives as gRPC status CANCELLED; OPERATION_ERROR is the value Set put
// into the reply beforehand.
const std::pair<grpc::StatusCode, dci::OperationStatus> kCancelled{grpc::StatusCode::CANCELLED,
                                                                    dci::OPERATION_ERROR};

// Four requests that build on each other: nothing changed, the first field refused, a later field
// refused after the first was applied, and finally the rest accepted. The order matters, since the
// last request relies on the address the third one left behind.
TEST_F(SetTest, NetworkConfigStopsAtTheFirstRefusal) {
  dci::NetworkConfig same;
  same.set_ip_address("192.168.2.130");
  same.set_subnetmask("255.255.255.0");
  same.set_gateway("192.168.2.1");
  same.set_master_ip("192.168.2.50");
  same.set_master_port(5012);
  EXPECT_EQ(Set(&Stub::SetNetworkConfig, same), kOk);
  // Address, mask and gateway equal those in the interfaces file, so the interface is not taken
  // down and up for nothing.
  EXPECT_TRUE(f_.commands.Calls().empty());

  Capture log(Severity::info);
  dci::NetworkConfig bad = same;
  // The text behind the semicolon makes the whole address invalid. The empty command list shows
  // that the value is checked before any program is started with it.
  bad.set_ip_address("192.168.2.131; reboot");
  EXPECT_EQ(Set(&Stub::SetNetworkConfig, bad), kCancelled);
  EXPECT_TRUE(f_.commands.Calls().empty());
  EXPECT_TRUE(log.Contains(Severity::error, "Could not set Network configuration!"));

  dci::NetworkConfig half = same;
  half.set_ip_address("192.168.2.140");
  // 256 does not fit into an octet, so the mask is refused, but only after the address step has
  // finished. The address stays in the file with its one ifdown and ifup and is not taken back,
  // while the port step is never reached: 5012 stays, not 6000.
  half.set_subnetmask("255.255.255.256");
  half.set_master_port(6000);
  EXPECT_EQ(Set(&Stub::SetNetworkConfig, half), kCancelled);
  EXPECT_EQ(f_.commands.Calls(), (std::vector<Argv>{{"ifdown", "eth0"}, {"ifup", "eth0"}}));
  EXPECT_NE(Read("/etc/network/interfaces").find("address 192.168.2.140"), std::string::npos);
  EXPECT_EQ(f_.objects->legacy.getMasterPort(), 5012);

  // Copies half, whose address is already stored, so the mask, the master address and the port are
  // left to change. Port 6000, skipped in the request before, is now stored, and the master
  // address may be IPv6.
  dci::NetworkConfig good = half;
  good.set_subnetmask("255.255.0.0");
  good.set_master_ip("::1");
  EXPECT_EQ(Set(&Stub::SetNetworkConfig, good), kOk);
  dci::NetworkConfig now;
  stub_->RequestNetworkConfig(CallContext().get(), dci::EmptyMsg(), &now);
  EXPECT_EQ(now.subnetmask(), "255.255.0.0");
  EXPECT_EQ(now.master_ip(), "::1");
  EXPECT_EQ(now.master_port(), 6000);
}

TEST_F(SetTest, NetworkConfigTakesOnlyPortsAndHostAddresses) {
  struct Case {
    const char* what;
    // Edits a request that starts as a copy of the current state, so a row differs from what is
    // stored in one field and its outcome can be put down to that field.
    std::function<void(dci::NetworkConfig&)> change;
    bool accepted;
  };
  // Ports are accepted at both ends of 1 to 65535 and refused just outside, at 0 and 65536. The
  // NUL row passes the length 17 (12 characters, the NUL, 4 more) because a string made from the
  // bare literal would stop at the NUL and be a valid address. The accepted rows come last and add
  // up, as each starts from the state the previous one left. The last row moves eth0 to another
  // network while the gateway stays, and that is accepted.
  const std::vector<Case> cases = {
      {"port 65536", [](dci::NetworkConfig& r) { r.set_master_port(65536); }, false},
      {"port INT_MAX", [](dci::NetworkConfig& r) { r.set_master_port(2147483647); }, false},
      {"port 0", [](dci::NetworkConfig& r) { r.set_master_port(0); }, false},
      {"port -1", [](dci::NetworkConfig& r) { r.set_master_port(-1); }, false},
      {"eth0 broadcast", [](dci::NetworkConfig& r) { r.set_ip_address("255.255.255.255"); }, false},
      {"eth0 any", [](dci::NetworkConfig& r) { r.set_ip_address("0.0.0.0"); }, false},
      {"eth0 multicast", [](dci::NetworkConfig& r) { r.set_ip_address("224.0.0.1"); }, false},
      {"gateway broadcast", [](dci::NetworkConfig& r) { r.set_gateway("255.255.255.255"); }, false},
      {"master with NUL", [](dci::NetworkConfig& r) { r.set_master_ip(std::string("192.168.2.10\0junk", 17)); },
       false},
      {"master any", [](dci::NetworkConfig& r) { r.set_master_ip("0.0.0.0"); }, false},
      {"master broadcast", [](dci::NetworkConfig& r) { r.set_master_ip("255.255.255.255"); }, false},
      {"master IPv6 any", [](dci::NetworkConfig& r) { r.set_master_ip("::"); }, false},
      {"master IPv6 multicast", [](dci::NetworkConfig& r) { r.set_master_ip("ff02::1"); }, false},
      {"port 65535", [](dci::NetworkConfig& r) { r.set_master_port(65535); }, true},
      {"port 1", [](dci::NetworkConfig& r) { r.set_master_port(1); }, true},
      {"master loopback", [](dci::NetworkConfig& r) { r.set_master_ip("127.0.0.1"); }, true},
      {"master IPv6", [](dci::NetworkConfig& r) { r.set_master_ip("fe80::1"); }, true},
      {"eth0 host", [](dci::NetworkConfig& r) { r.set_ip_address("10.0.0.7"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dci::NetworkConfig before;
    stub_->RequestNetworkConfig(CallContext().get(), dci::EmptyMsg(), &before);
    const std::string legacy_file = Read("/etc/korvalde/legacy_vemtic_app.json");
    const std::string interfaces = Read("/etc/network/interfaces");
    dci::NetworkConfig request = before;
    c.change(request);
    EXPECT_EQ(Set(&Stub::SetNetworkConfig, request), c.accepted ? kOk : kCancelled);
    dci::NetworkConfig after;
    stub_->RequestNetworkConfig(CallContext().get(), dci::EmptyMsg(), &after);
    if (c.accepted) {
      // Comparing the serialized messages covers every field at once, so a change to a field the
      // row did not touch would show as well.
      EXPECT_EQ(after.SerializeAsString(), request.SerializeAsString());
    } else {
      EXPECT_EQ(after.SerializeAsString(), before.SerializeAsString());
      // The files are compared byte for byte, since an unchanged answer alone would not show a
      // file that had been rewritten.
      EXPECT_EQ(Read("/etc/korvalde/legacy_vemtic_app.json"), legacy_file);
      EXPECT_EQ(Read("/etc/network/interfaces"), interfaces);
    }
  }
  EXPECT_EQ(Read("/etc/korvalde/legacy_vemtic_app.json").find('\0'), std::string::npos);
}

TEST_F(SetTest, ARefusedSetWhoseFileCannotBeWrittenChangesNothing) {
  // Directories where the documents stood: every write fails at its rename.
  for (const char* path : {"/etc/korvalde/system_configuration.json", "/etc/korvalde/legacy_vemtic_app.json",
                           "/etc/korvalde/camera_config.json", "/etc/korvalde/user_data.json"}) {
    std::filesystem::remove(f_.root.Prepare(path));
    // A file cannot be renamed onto a directory, and this holds for root too, whereas removed
    // write permission would not stop a test run as root.
    std::filesystem::create_directory(f_.root.Prepare(path));
  }
  const dci::UserConfig user_before = CurrentUserConfig();
  dci::NetworkConfig network_before;
  // The files are gone by now, so these answers and the later ones come from the values the
  // objects hold in memory. The test therefore shows that a failed store leaves the old value in
  // memory as well.
  stub_->RequestNetworkConfig(CallContext().get(), dci::EmptyMsg(), &network_before);

  dci::BluetoothConfig bluetooth;
  bluetooth.set_bluetooth_on(true);
  EXPECT_EQ(Set(&Stub::SetBluetoothConfig, bluetooth), kCancelled);
  dci::BluetoothConfig bluetooth_now;
  stub_->RequestBluetoothConfig(CallContext().get(), dci::EmptyMsg(), &bluetooth_now);
  EXPECT_FALSE(bluetooth_now.bluetooth_on());
  // The command runs before the value is stored. When storing fails, the opposite command brings
  // the hardware back in line with the value still held: on, failed write, off.
  EXPECT_EQ(f_.commands.Calls(), (std::vector<Argv>{{"bluetooth_on"}, {"bluetooth_off"}}));

  dci::UserConfig user = user_before;
  user.set_volume(20);
  EXPECT_EQ(Set(&Stub::SetUserConfig, user), kCancelled);
  EXPECT_EQ(CurrentUserConfig().SerializeAsString(), user_before.SerializeAsString());

  dci::NetworkConfig network = network_before;
  // Only the port differs, so no step touches the interfaces file, which is still writable here,
  // and the failure comes from the legacy file alone.
  network.set_master_port(6000);
  EXPECT_EQ(Set(&Stub::SetNetworkConfig, network), kCancelled);
  dci::NetworkConfig network_now;
  stub_->RequestNetworkConfig(CallContext().get(), dci::EmptyMsg(), &network_now);
  EXPECT_EQ(network_now.master_port(), 5012);

  dci::CameraStandaloneConfig standalone;
  standalone.set_camera_num(2);
  standalone.set_sa_brightness(60);
  EXPECT_EQ(Set(&Stub::SetCameraStandaloneConfig, standalone), kCancelled);
  dci::CameraRequest camera_request;
  camera_request.set_camera_num(2);
  dci::CameraStandaloneConfig standalone_now;
  stub_->RequestCameraStandaloneConfig(CallContext().get(), camera_request, &standalone_now);
  // 32 is the brightness camera 2 had before; the refused 60 must not show up in the answer.
  EXPECT_EQ(standalone_now.sa_brightness(), 32);

  dci::UserData data;
  data.add_user_data(9);
  EXPECT_EQ(Set(&Stub::SetUserData, data), kCancelled);
  dci::UserData data_now;
  stub_->RequestUserData(CallContext().get(), dci::EmptyMsg(), &data_now);
  EXPECT_EQ(data_now.user_data(0), 0);
}

// Each row changes the role and expects the address that belongs to it. Neighbouring rows have
// different addresses, so each row needs a real change. Role 99 has no name: it is still accepted
// and stored as 99, and it gets the same address as MORVAL.
TEST_F(SetTest, UserConfigAppliesStoresAndGivesTheRoleItsAddress) {
  struct Case {
    dci::DisplayRole role;
    const char* address;
  };
  for (const Case& c : {Case{dci::OFFICE, "192.168.2.134"}, Case{dci::MORVAL, "192.168.2.130"},
                        Case{dci::OPERATOR_VIEW, "192.168.2.146"}, Case{static_cast<dci::DisplayRole>(99),
                                                                        "192.168.2.130"}}) {
    SCOPED_TRACE(c.address);
    dci::UserConfig request = CurrentUserConfig();
    request.set_brightness(50);
    request.set_volume(20);
    request.set_display_role(c.role);
    EXPECT_EQ(Set(&Stub::SetUserConfig, request), kOk);
    EXPECT_EQ(f_.objects->system.getIPAddress(), c.address);
    EXPECT_EQ(f_.objects->legacy.getDisplayrole(), c.role);
  }
  // The request's numbers are converted on the way to the hardware: brightness 50 arrives in the
  // backlight file as 127 and volume 20 reaches amixer as 37.
  EXPECT_EQ(ReadFile(f_.root.Prepare("/sys/class/backlight/backlight/brightness")), "127\n");
  // amixer being the first command also fixes the order of the steps: the volume is set before the
  // new address takes the interface down.
  EXPECT_EQ(f_.commands.Calls().front(), (Argv{"amixer", "sset", "PCM", "37", "P"}));
  // Brightness, volume and role do not influence the splash; orientation and size were sent back
  // as stored.
  EXPECT_EQ(f_.splash_calls, 0);
}

TEST_F(SetTest, UserConfigReselectsTheSplashBeforeStoringTheOrientation) {
  dci::UserConfig request = CurrentUserConfig();
  request.set_screen_orientation(dci::PORTRAIT90);
  const int stored_volume = request.volume();
  // Must differ from the stored volume, because an unchanged volume starts no command and the
  // prepared failure would never happen.
  request.set_volume(stored_volume == 20 ? 30 : 20);
  vemtic::CommandResult exit1;
  // started with a nonzero exit code stands for a program that ran and reported failure, as
  // opposed to one that could not be started.
  exit1.started = true;
  exit1.exit_code = 1;
  f_.commands.OnProgram("amixer", exit1);  // the volume step fails after the splash was chosen
  EXPECT_EQ(Set(&Stub::SetUserConfig, request), kCancelled);
  // The splash has been chosen once although the request failed, and the orientation is still the
  // old one. Storing it last means that a repeated request sees a difference again and catches up
  // on what was missed.
  EXPECT_EQ(f_.splash_calls, 1);
  EXPECT_EQ(f_.objects->legacy.getScreenOrientation(), dci::LANDSCAPE);

  // amixer would still fail at this point, so the request can only succeed because the volume step
  // is skipped.
  request.set_volume(stored_volume);  // unchanged: no command
  request.set_width(1280);
  request.set_height(800);
  request.set_graphics_engine(dci::KORVALDE);
  EXPECT_EQ(Set(&Stub::SetUserConfig, request), kOk);
  // Orientation, size and graphics engine change together but cost one selection, from 1 to 2. The
  // same request sent again finds nothing changed and leaves the count at 2.
  EXPECT_EQ(f_.splash_calls, 2);
  EXPECT_EQ(Set(&Stub::SetUserConfig, request), kOk);
  EXPECT_EQ(f_.splash_calls, 2);
  // The camera object keeps a portrait flag of its own, which has to follow the stored
  // orientation.
  EXPECT_TRUE(f_.objects->camera.getIsPortrait());
  EXPECT_NE(Read("/etc/korvalde/legacy_vemtic_app.json").find("\"graphic_level\": \"KorvaldeFb\""),
            std::string::npos);
}

// The main program opens its window at the stored size: a size no panel has is refused before
// any step (nothing else of the request is applied either); the panels' sizes, this display's
// own from its EEPROM and the size already stored pass.
TEST_F(SetTest, UserConfigRefusesScreenSizesNoPanelHas) {
  // Gives this display the panel size 1024x600. Without it that row would not be accepted, and the
  // error text expected below could not name the size.
  f_.ReadEeprom("[HardwareInformation]\nAC=91000001\nSCREEN_RES=1024x600\nEOFEOF\n");
  // Width and height are checked as a pair: 1280x480 is refused though both numbers occur in
  // accepted sizes, 480x800 is refused as a turned panel, and 1024x601 misses by one line.
  const struct {
    int width, height;
    bool accepted;
  } cases[] = {
      {99999, 99999, false}, {32768, 32768, false}, {0, 0, false}, {-800, -480, false}, {480, 800, false},
      {1280, 480, false},    {1024, 601, false},    {1280, 800, true}, {1280, 720, true}, {1024, 600, true},
      {800, 480, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    dci::UserConfig request = CurrentUserConfig();
    const int stored_width = request.width();
    request.set_width(c.width);
    request.set_height(c.height);
    // Brightness and orientation are switched to values that differ from the stored ones. If a
    // step ran before the size check, the file or the splash count would give it away.
    request.set_brightness(request.brightness() == 60 ? 70 : 60);
    request.set_screen_orientation(request.screen_orientation() == dci::LANDSCAPE ? dci::PORTRAIT90 : dci::LANDSCAPE);
    // Accepted rows choose a new splash too, so a refused row is compared with the count just
    // before it and not with zero.
    const int splash_before = f_.splash_calls;
    Capture log;
    if (c.accepted) {
      EXPECT_EQ(Set(&Stub::SetUserConfig, request), kOk);
      EXPECT_EQ(CurrentUserConfig().SerializeAsString(), request.SerializeAsString());
      // The legacy file keeps numbers as quoted strings, hence the quotes around the width.
      EXPECT_NE(Read("/etc/korvalde/legacy_vemtic_app.json").find("\"width\": \"" + std::to_string(c.width) + "\""),
                std::string::npos);
    } else {
      const std::string file = Read("/etc/korvalde/legacy_vemtic_app.json");
      EXPECT_EQ(Set(&Stub::SetUserConfig, request), kCancelled);
      EXPECT_EQ(CurrentUserConfig().width(), stored_width);
      EXPECT_EQ(Read("/etc/korvalde/legacy_vemtic_app.json"), file);
      EXPECT_EQ(f_.splash_calls, splash_before);
      EXPECT_TRUE(log.Contains(Severity::error, "Screen size " + std::to_string(c.width) + "x" +
                                                    std::to_string(c.height) +
                                                    " is no panel's size (800x480, 1280x800, 1280x720 or this "
                                                    "display's 1024x600)!"));
      EXPECT_TRUE(log.Contains(Severity::error, "Could not set User configuration!"));
    }
  }
}

// can1 and can2 are switched one after the other, each stored once its command has succeeded. When
// can2_on fails, can1 stays on: the command list holds no can1_off. The Bluetooth request
// afterwards shows that the failure does not stick to the service.
TEST_F(SetTest, CanAndBluetoothFailWhenTheCommandFails) {
  dci::CanConfig can;
  can.set_can1_on(true);
  can.set_can2_on(true);
  vemtic::CommandResult exit1;
  exit1.started = true;
  exit1.exit_code = 1;
  f_.commands.OnProgram("can2_on", exit1);
  EXPECT_EQ(Set(&Stub::SetCanConfig, can), kCancelled);
  EXPECT_TRUE(f_.objects->system.getCan1());
  EXPECT_FALSE(f_.objects->system.getCan2());
  dci::BluetoothConfig bluetooth;
  bluetooth.set_bluetooth_on(true);
  EXPECT_EQ(Set(&Stub::SetBluetoothConfig, bluetooth), kOk);
  EXPECT_EQ(f_.commands.Calls(), (std::vector<Argv>{{"can1_on"}, {"can2_on"}, {"bluetooth_on"}}));
  EXPECT_NE(Read("/etc/korvalde/system_configuration.json").find("\"bluetooth\": \"true\""), std::string::npos);
}

// Cameras 3 and 7 are unknown and must leave the file byte for byte as it was; camera 2 exists, so
// the same kind of request goes through.
TEST_F(SetTest, CameraSettersNeedAKnownCamera) {
  const std::string before = Read("/etc/korvalde/camera_config.json");
  dci::CameraAppConfig app;
  app.set_camera_num(3);
  app.set_camera_type("qtx_camera3");
  EXPECT_EQ(Set(&Stub::SetCameraAppConfig, app), kCancelled);
  dci::CameraStandaloneConfig standalone;
  standalone.set_camera_num(7);
  EXPECT_EQ(Set(&Stub::SetCameraStandaloneConfig, standalone), kCancelled);
  EXPECT_EQ(Read("/etc/korvalde/camera_config.json"), before);
  standalone.set_camera_num(2);
  standalone.set_sa_brightness(60);
  standalone.set_sa_camera_on(true);
  EXPECT_EQ(Set(&Stub::SetCameraStandaloneConfig, standalone), kOk);
  EXPECT_EQ(f_.objects->camera.getSABrightness(2), 60);
}

TEST_F(SetTest, RunLevelRunsOnlyTheThreeNames) {
  Capture log(Severity::info);
  dci::RunLevelMode mode;
  // 3 has no name among the run levels, so the error text shows an empty name, and fw_setenv is
  // not started with it.
  mode.set_run_level(static_cast<dci::RunLevel>(3));
  EXPECT_EQ(Set(&Stub::SetRunLevelMode, mode), kCancelled);
  EXPECT_TRUE(log.Contains(Severity::error, "RunLevel '' is not a valid option!"));
  EXPECT_TRUE(f_.commands.Calls().empty());
  mode.set_run_level(dci::RECOVERY);
  EXPECT_EQ(Set(&Stub::SetRunLevelMode, mode), kOk);
  EXPECT_EQ(f_.commands.Calls(), (std::vector<Argv>{{"fw_setenv", "BOOT_FROM", "RECOVERY"}}));
  vemtic::CommandResult exit1;
  exit1.started = true;
  exit1.exit_code = 1;
  // From here on fw_setenv reports exit code 1, which has to turn up both in the status and as
  // "EC: 1" in the log.
  f_.commands.OnProgram("fw_setenv", exit1);
  mode.set_run_level(dci::BACKUP);
  EXPECT_EQ(Set(&Stub::SetRunLevelMode, mode), kCancelled);
  EXPECT_TRUE(log.Contains(Severity::error, "Could not set RunLevel! EC: 1"));
}

TEST_F(SetTest, FactoryDefaultKeepsEditionModeOrientationAndUserData) {
  // The setup calls the objects directly instead of going through gRPC. Each value is moved away
  // from its default first, since otherwise a kept value and a reset one would look the same
  // afterwards.
  auto& o = *f_.objects;
  ASSERT_TRUE(o.system.setDistro(dci::HORSK));
  ASSERT_TRUE(o.system.setVolume(20));
  ASSERT_TRUE(o.legacy.setStandaloneMode(dci::CAMERA_ZUM));
  ASSERT_TRUE(o.legacy.setScreenOrientation(dci::PORTRAIT90));
  ASSERT_TRUE(o.legacy.setMasterPort(6000));
  ASSERT_TRUE(o.legacy.setDisplayrole(dci::OFFICE));
  ASSERT_TRUE(o.touch.setTouchWidth(1280));
  // The value comes first and the index second: 9 goes into slot 1.
  ASSERT_TRUE(o.user_data.setUserData(9, 1));
  ASSERT_TRUE(o.system.setIPAddress("192.168.2.134"));
  const std::string user_data = Read("/etc/korvalde/user_data.json");
  std::vector<std::string> before;
  const std::vector<std::string> files = {"system_configuration.json", "camera_config.json",
                                          "legacy_vemtic_app.json", "touch_config.json"};
  // Taken just before the reset, because the reset must leave exactly these bytes in the "_old"
  // files. The user data file is not in the list; it has to stay in place unchanged.
  for (const std::string& name : files) before.push_back(Read("/etc/korvalde/" + name));

  EXPECT_EQ(Set(&Stub::SetFactoryDefault, dci::EmptyMsg()), kOk);
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(Read("/etc/korvalde/" + files[i] + "_old"), before[i]) << files[i];
  }
  // From here kept and reset values alternate: the volume returns from 20 to 50, the port from
  // 6000 to 5012, the touch width from 1280 to 800, and the address to the one in kInterfaces.
  EXPECT_EQ(o.system.getDistro(), dci::HORSK);
  EXPECT_EQ(o.system.getVolume(), 50);
  EXPECT_EQ(o.legacy.getStandaloneMode(), dci::CAMERA_ZUM);
  EXPECT_EQ(o.legacy.getScreenOrientation(), dci::PORTRAIT90);
  EXPECT_EQ(o.legacy.getMasterPort(), 5012);
  EXPECT_EQ(o.legacy.getDisplayrole(), dci::DEFAULT);
  EXPECT_EQ(o.touch.getTouchWidth(), 800);
  EXPECT_EQ(o.system.getIPAddress(), "192.168.2.130");
  EXPECT_EQ(o.user_data.getUserData(1), 9);
  EXPECT_EQ(Read("/etc/korvalde/user_data.json"), user_data);
  // The kept edition must also stand in the newly written file, or it would be lost at the next
  // start.
  EXPECT_NE(Read("/etc/korvalde/system_configuration.json").find("\"distro\": \"HORSK\""), std::string::npos);
}

// There are four slots. Of five values the first four are stored and the fifth makes the call
// fail, without undoing the others. A request writes only as many slots as it has values: an empty
// one succeeds and changes nothing, and a single -7 replaces slot 0 while slot 1 keeps its 2.
TEST_F(SetTest, UserDataStoresUpToTheCount) {
  dci::UserData five;
  for (int v : {1, 2, 3, 4, 5}) five.add_user_data(v);
  EXPECT_EQ(Set(&Stub::SetUserData, five), kCancelled);
  dci::UserData now;
  stub_->RequestUserData(CallContext().get(), dci::EmptyMsg(), &now);
  EXPECT_EQ(std::vector<int>(now.user_data().begin(), now.user_data().end()), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(Set(&Stub::SetUserData, dci::UserData()), kOk);
  dci::UserData two;
  two.add_user_data(-7);
  EXPECT_EQ(Set(&Stub::SetUserData, two), kOk);
  EXPECT_EQ(f_.objects->user_data.getUserData(0), -7);
  EXPECT_EQ(f_.objects->user_data.getUserData(1), 2);
}

// The Python peer sets values; Python's json reads the files panelcfg wrote.
TEST_F(SetTest, PythonPeerSetsAndPythonJsonReadsTheFiles) {
  // Really starts programs, but only for the test's own Python calls. The commands the service
  // causes are still recorded in f_.commands.
  vemtic::ProcessCommandRunner runner;
  const vemtic::CommandResult result = runner.Run(
      {"/usr/bin/python3", PANELCFG_PEER_SCRIPT, PANELCFG_PY_DIR, std::to_string(f_.port),
       "SetUserConfig:brightness=40,volume=50,width=800,height=480,display_role=4",
       "SetRunLevelMode:run_level=2", "SetUserData:user_data=5|6", "SetCanConfig:can1_on=true,can2_on=false",
       "SetRunLevelMode:run_level=7"},
      std::chrono::seconds(60));
  ASSERT_TRUE(result.ok()) << result.output;
  // One line per call in the order given. Run level 7 is refused, yet the script itself ends
  // successfully.
  EXPECT_EQ(result.output, "OK bytes=\nOK bytes=\nOK bytes=\nOK bytes=\nCANCELLED\n");
  const std::string root = f_.root.path();
  // Walks nested objects and asserts that each leaf is a string. Python keeps the order of the
  // keys, so the expected text below fixes the order in the files as well, and the blank before
  // each line end comes from end=' '.
  const vemtic::CommandResult json = runner.Run(
      {"/usr/bin/python3", "-c",
       "import json,sys\n"
       "for name in sys.argv[2:]:\n"
       "    d = json.load(open(sys.argv[1] + '/etc/korvalde/' + name))\n"
       "    def walk(d):\n"
       "        for k, v in d.items():\n"
       "            if isinstance(v, dict): walk(v)\n"
       "            else: assert isinstance(v, str), (name, k, v); print(k + '=' + v, end=' ')\n"
       "    walk(d); print()\n",
       root, "system_configuration.json", "user_data.json", "touch_config.json"},
      std::chrono::seconds(60));
  ASSERT_TRUE(json.ok()) << json.output;
  EXPECT_EQ(json.output,
            "brightness=40 volume=50 inverse_mode=false night_shift=false distro=QTX can1=true can2=false "
            "bluetooth=false \nmax_user_data=4 user_data_0=5 user_data_1=6 user_data_2=0 user_data_3=0 \n"
            "loglevel=ERROR logfile=/var/log/touchfeed.log width=800 height=480 grpcPort=62200 \n");
  // Role 4 leads to the address the role test expects for OFFICE.
  EXPECT_EQ(f_.objects->system.getIPAddress(), "192.168.2.134");
  // Volume 50 is already stored, so no amixer call comes first. Entries 0 and 1 are the ifdown and
  // ifup of the new address, which puts fw_setenv at index 2.
  EXPECT_EQ(f_.commands.Calls()[0], (Argv{"ifdown", "eth0"}));
  EXPECT_EQ(f_.commands.Calls()[2], (Argv{"fw_setenv", "BOOT_FROM", "RECOVERY"}));
}

}  // namespace

namespace {

// Debian's fw_setenv on a file-backed boot environment made by mkenvimage, reached through a
// wrapper first in PATH that adds the environment's configuration; fw_printenv reads it back.
TEST_F(SetTest, RunLevelReachesARealBootEnvironment) {
  if (!std::filesystem::exists("/usr/bin/fw_setenv") || !std::filesystem::exists("/usr/bin/mkenvimage")) {
    GTEST_SKIP() << "libubootenv-tool and u-boot-tools are not installed (scripts/install-deps.sh)";
  }
  const std::string dir = f_.root.path() + "/uboot";
  std::filesystem::create_directories(dir + "/bin");
  // Starts with a value other than the one requested, so reading RECOVERY at the end proves that
  // the environment was written.
  vemtic::test::WriteFile(dir + "/env.txt", "BOOT_FROM=ACTIVE\n");
  vemtic::ProcessCommandRunner real;
  ASSERT_TRUE(real.Run({"mkenvimage", "-s", "0x4000", "-o", dir + "/env.bin", dir + "/env.txt"}, std::chrono::seconds(20)).ok());
  // Names the device file, the offset and the size. The size must equal the 0x4000 given to
  // mkenvimage, because the environment's checksum covers the whole area.
  vemtic::test::WriteFile(dir + "/fw_env.config", dir + "/env.bin 0x0000 0x4000\n");
  // The wrapper calls the real tool by its absolute path; by name alone it would find itself again
  // through PATH. "$@" passes the service's arguments on unchanged.
  vemtic::test::WriteFile(dir + "/bin/fw_setenv",
                          "#!/bin/sh\nexec /usr/bin/fw_setenv -c '" + dir + "/fw_env.config' \"$@\"\n");
  std::filesystem::permissions(dir + "/bin/fw_setenv", std::filesystem::perms::owner_all);
  // Copied into a string because setenv may invalidate the pointer getenv returned, and the old
  // value is needed again to restore PATH.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  ::setenv("PATH", (dir + "/bin:" + path).c_str(), 1);  // this test's own process
  {
    // Replaces the recording runner with the real one for this block only. PATH has to be changed
    // before this, since the child process inherits it.
    vemtic::ScopedCommandRunner scoped(real);
    dci::RunLevelMode mode;
    mode.set_run_level(dci::RECOVERY);
    EXPECT_EQ(Set(&Stub::SetRunLevelMode, mode), kOk);
  }
  ::setenv("PATH", path.c_str(), 1);
  // Reads the environment with the tool itself, so the check does not depend on what the service
  // reports.
  const vemtic::CommandResult read =
      real.Run({"/usr/bin/fw_printenv", "-c", dir + "/fw_env.config", "BOOT_FROM"}, std::chrono::seconds(20));
  EXPECT_EQ(read.output, "BOOT_FROM=RECOVERY\n");
}

}  // namespace

namespace {

// Set and Request calls from several clients at once, the factory reset among them: no call
// hangs (the locks of several objects are taken together) and every file reads back whole.
TEST_F(SetTest, ConcurrentSetsAndResetsLeaveReadableFiles) {
  std::vector<std::thread> clients;
  std::atomic<int> answered{0};
  for (int c = 0; c < 4; ++c) {
    clients.emplace_back([&, c] {
      auto stub = f_.NewStub();
      for (int i = 0; i < 15; ++i) {
        dci::OperationResult result;
        grpc::Status status;
        // The clients start at different cases and move on by one per round, so user settings,
        // resets, user data and reads keep overlapping in changing pairs.
        switch ((c + i) % 4) {
          case 0: {
            dci::UserConfig config;
            config.set_brightness(10 + i);
            config.set_volume(i);
            config.set_width(800);
            config.set_height(480);
            config.set_display_role(static_cast<dci::DisplayRole>(i % 19));
            config.set_screen_orientation(static_cast<dci::ScreenOrientation>(i % 2));
            status = stub->SetUserConfig(CallContext().get(), config, &result);
            break;
          }
          case 1: status = stub->SetFactoryDefault(CallContext().get(), dci::EmptyMsg(), &result); break;
          case 2: {
            dci::UserData data;
            data.add_user_data(i);
            status = stub->SetUserData(CallContext().get(), data, &result);
            break;
          }
          default: {
            dci::UserConfig config;
            status = stub->RequestUserConfig(CallContext().get(), dci::EmptyMsg(), &config);
          }
        }
        // Only a call that runs into its deadline counts as hanging. Other outcomes, a refusal
        // included, count as answered, so the full number is 4 clients times 15 calls, 60.
        if (status.error_code() != grpc::StatusCode::DEADLINE_EXCEEDED) ++answered;
      }
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(answered.load(), 60);
  // A file with the suffix "_invalid" is the trace of a document that could not be read. The check
  // runs once on what the calls left, and again after new objects have loaded the same files.
  const auto none_moved_aside = [&] {
    for (const char* name : {"system_configuration.json", "legacy_vemtic_app.json", "touch_config.json",
                             "user_data.json"}) {
      EXPECT_FALSE(Exists(std::string("/etc/korvalde/") + name + "_invalid")) << name;
    }
  };
  none_moved_aside();
  SystemConfiguration system;
  LegacyAppConfiguration legacy;
  TouchConfiguration touch;
  UserData user_data;
  none_moved_aside();
}

}  // namespace
