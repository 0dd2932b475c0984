// panelcfg_gui as a process on a private X server, driven through the accessibility tree by a
// Python driver, against panelcfg's own service in a temporary root; a logging reboot in PATH.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "display_std_lib/command_runner.h"
#include "panelcfg_gui/gui_client.h"
#include "panelcfg_test/panelcfg_fixture.h"
#include "vemtic_test/temp_root.h"

namespace panelcfg {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Outcome {
  json report;
  std::string output;  // the driver's own
  std::string reboots;
};

int ExitCode(const Outcome& run) {
  const auto it = run.report.find("exit_code");
  return it != run.report.end() && it->is_number_integer() ? it->get<int>() : -1000;
}

extern "C" char** environ;

// One session bus and X server for every case of the suite (the driver's --hold-session):
// starting them for each case cost more than most cases' own steps. Each case still runs its
// own program, its own accessibility registration and its own panelcfg.
class HeldSession {
 public:
  HeldSession() : file_(dir_ / "session.json") {
    int input[2];
    if (::pipe2(input, O_CLOEXEC) != 0) return;
    const std::string log = dir_ / "session.txt";
    std::vector<std::string> argv = {"/usr/bin/python3", PANELCFG_GUI_DRIVER, "--hold-session", file_, "1280x800"};
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (::posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    hold_ = input[1];
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (pid_ > 0 && !fs::exists(file_) && std::chrono::steady_clock::now() < end &&
           ::waitpid(pid_, nullptr, WNOHANG) == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~HeldSession() {
    // Its standard input closes: the session ends, and with it the bus and the X server.
    if (hold_ >= 0) ::close(hold_);
    if (pid_ <= 0) return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  HeldSession(const HeldSession&) = delete;
  HeldSession& operator=(const HeldSession&) = delete;

  // The file a driver joins the session with; empty when the session did not start.
  std::string file() const { return fs::exists(file_) ? file_ : std::string(); }
  std::string output() const { return vemtic::test::ReadFile(dir_ / "session.txt"); }

 private:
  vemtic::test::TempDir dir_;
  std::string file_;
  pid_t pid_ = -1;
  int hold_ = -1;
};

class GuiProcess : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { session_ = new HeldSession; }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }

  GuiProcess() {
    for (const char* name : {"panelcfg_800x480.glade", "glade_config_800x480.css", "panelcfg_1280x800.glade",
                             "glade_config_1280x800.css"}) {
      fs::copy_file(fs::path(PANELCFG_GUI_UI_DIR) / name,
                    fixture_.root.Prepare(std::string("/opt/korvalde/panelcfg_gui/") + name));
    }
    fixture_.root.Prepare("/var/log/messages");  // the system's log folder; ours is made by the program
    bin_ = fixture_.root.path() + "/bin";
    fs::create_directories(bin_);
    vemtic::test::WriteFile(bin_ + "/reboot", "#!/bin/sh\necho reboot >> \"$VEMTIC_ROOT/reboot.log\"\n");
    fs::permissions(bin_ + "/reboot", fs::perms::owner_all);
  }

  // Runs the program through the driver (its own session bus and X server); `extra` goes to the driver.
  Outcome Drive(const std::string& name, std::vector<std::string> extra) {
    const std::string session = session_->file();
    EXPECT_FALSE(session.empty()) << "the held session did not start: " << session_->output();
    const std::string out = fixture_.root.path() + "/" + name + ".json";
    std::vector<std::string> argv = {"env", "VEMTIC_PORT_53252=" + std::to_string(camera_port_),
                                     "VEMTIC_ROOT=" + fixture_.root.path(),
                                     "VEMTIC_PORT_62110=" + std::to_string(fixture_.port),
                                     "PATH=" + bin_ + ":" + std::getenv("PATH"),
                                     "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1",
                                     "LSAN_OPTIONS=suppressions=" PANELCFG_GUI_LEAK_SUPPRESSIONS ":print_suppressions=0",
                                     "/usr/bin/python3",
                                     PANELCFG_GUI_DRIVER,
                                     "--program",
                                     PANELCFG_GUI_PROGRAM,
                                     "--screens",
                                     PANELCFG_GUI_SCREENS,
                                     "--name",
                                     name,
                                     "--out",
                                     out};
    if (!session.empty()) argv.insert(argv.end(), {"--session", session});
    argv.insert(argv.end(), extra.begin(), extra.end());
    vemtic::ProcessCommandRunner runner;
    const vemtic::CommandResult result = runner.Run(argv, std::chrono::seconds(90));
    EXPECT_TRUE(result.ok()) << result.output;
    Outcome run;
    run.output = result.output;
    const std::string text = vemtic::test::ReadFile(out);
    run.report = json::parse(text, nullptr, false);
    if (!run.report.is_object()) run.report = json::object();
    run.reboots = vemtic::test::ReadFile(fixture_.root.path() + "/reboot.log");
    return run;
  }

  // As Drive, against the scripted panelcfg of `description` (panelcfg_fake.py) instead of the real one.
  Outcome DriveFake(const std::string& name, const json& description, std::vector<std::string> extra) {
    const std::string path = fixture_.root.path() + "/" + name + "_fake.json";
    vemtic::test::WriteFile(path, description.dump());
    extra.insert(extra.begin(), {"--fake", path, "--fake-modules", PANELCFG_GUI_PY_DIR});
    return Drive(name, extra);
  }

  // A fixture program at a system path of the root.
  void Program(const std::string& system_path, const std::string& script) {
    const std::string path = fixture_.root.Prepare(system_path);
    vemtic::test::WriteFile(path, "#!/bin/sh\n" + script);
    fs::permissions(path, fs::perms::owner_all);
  }

  static HeldSession* session_;
  test::ServiceFixture fixture_;
  std::string bin_;
  // The port the dialog asks the cameras for their identity at (53252 on a display).
  uint16_t camera_port_ = 53252;
};

HeldSession* GuiProcess::session_ = nullptr;

TEST_F(GuiProcess, ShowsTheConfigurationAndRebootsWhenClosed) {
  fixture_.ReadEeprom(test::HorskDisplayText());
  {
    PanelcfgClient setup(
        grpc::CreateChannel("127.0.0.1:" + std::to_string(fixture_.port), grpc::InsecureChannelCredentials()));
    ASSERT_TRUE(setup.setDisplayBrightness(7));
    ASSERT_TRUE(setup.setDisplayVolume(3));
    ASSERT_TRUE(setup.setInverseMode(true));
    ASSERT_TRUE(setup.setGraphicsEngine("CAIRO_CLIPPED"));
    ASSERT_TRUE(setup.setMasterPort(5012));
    ASSERT_TRUE(setup.setDisplayRole("OPERATOR"));
  }
  Outcome run = Drive("main_800x480", {"--read", "brightness_scale", "volume_scale", "mode_btn",
                                         "graphic_engine_btn", "master_port_btn", "display_role_btn",
                                         "screen_resolution", "serial_number", "ip_cam1", "ip_cam2", "ip_cam3",
                                         "contrast_cam1", "flip_cam2", "ip_address_btn"});
  ASSERT_TRUE(run.report.contains("values")) << run.output;
  json values = run.report["values"];
  EXPECT_EQ(values["brightness_scale"], 7.0);
  EXPECT_EQ(values["volume_scale"], 3.0);
  EXPECT_EQ(values["mode_btn"], true);
  EXPECT_EQ(values["graphic_engine_btn"], "CAIRO");
  EXPECT_EQ(values["master_port_btn"], "5012");
  EXPECT_EQ(values["display_role_btn"], "OPERATOR");
  EXPECT_EQ(values["screen_resolution"], "800 x 480");
  EXPECT_EQ(values["serial_number"], "1234567");
  EXPECT_EQ(values["ip_cam1"], "127.0.0.71");
  EXPECT_EQ(values["ip_cam2"], "127.0.0.72");
  EXPECT_EQ(values["ip_cam3"], "");  // no camera 3: the client's default
  EXPECT_EQ(values["contrast_cam1"], 31.0);
  EXPECT_EQ(values["flip_cam2"], true);
  EXPECT_EQ(ExitCode(run), 0) << run.report.dump(1);
  EXPECT_EQ(run.reboots, "reboot\n");
  // GLib took the application id (an invalid one is refused with a critical warning).
  const std::string output = run.report.value("output", std::string());
  EXPECT_EQ(output.find("g_application_id_is_valid"), std::string::npos) << output;
  EXPECT_EQ(output.find("CRITICAL"), std::string::npos) << output;
  // Showing the configuration changed nothing in panelcfg.
  EXPECT_EQ(fixture_.objects->legacy.getGraphicsEngine(), dci::CAIRO_CLIPPED);
}

TEST_F(GuiProcess, LargeScreenTakesThe1280x800Pair) {
  ASSERT_TRUE(fixture_.objects->legacy.setScreenWidth(1280));
  ASSERT_TRUE(fixture_.objects->legacy.setScreenHeight(800));
  Outcome run = Drive("main_1280x800", {"--step", "press:btn_user_data", "--step", "size:user_data_btn0",
                                         "--step", "shot:user_data", "--read", "screen_resolution",
                                         "display_role_btn"});
  ASSERT_TRUE(run.report.contains("values")) << run.output;
  EXPECT_EQ(run.report["values"]["screen_resolution"], "1280 x 800");
  // The default role of a fresh configuration selects the row "0", shown as DEFAULT.
  EXPECT_EQ(run.report["values"]["display_role_btn"], "DEFAULT");
  // The user data rows of the large screen: 70 pixels high, the value buttons at least 70 wide.
  const json size = run.report["steps"]["size:user_data_btn0"];
  ASSERT_TRUE(size.is_array()) << run.report.dump(1);
  EXPECT_GE(size[0].get<int>(), 70);
  EXPECT_EQ(size[1].get<int>(), 70);
  EXPECT_EQ(ExitCode(run), 0) << run.report.dump(1);
  EXPECT_EQ(run.reboots, "reboot\n");
}

// How the pages are laid out, in both descriptions: a switch keeps its natural size in a row that
// a spin button makes taller, and the version views take the page's width, so that the kernel's
// line wraps at its words rather than a letter or two a line.
TEST_F(GuiProcess, SwitchesKeepTheirSizeAndVersionViewsTakeThePageWidth) {
  Program("/bin/uname",
          "echo 'Linux display 5.15.71-korvalde #1 SMP PREEMPT Tue Mar 4 10:11:12 UTC 2025 armv7l GNU/Linux'\n");
  for (const auto& [width, height] : {std::pair{800, 480}, std::pair{1280, 800}}) {
    SCOPED_TRACE(width);
    ASSERT_TRUE(fixture_.objects->legacy.setScreenWidth(width));
    ASSERT_TRUE(fixture_.objects->legacy.setScreenHeight(height));
    Outcome run = Drive("layout_" + std::to_string(width),
                        {"--wait", "kernel", "--step", "page:panelcfg_tab=2", "--step", "size:flip_cam0", "--step",
                         "size:mirror_cam0", "--step", "size:contrast_cam0", "--step", "page:panelcfg_tab=3",
                         "--step", "page:software_tab=1", "--step", "size:kernel", "--step", "size:panelcfg_version",
                         "--step", "size:software_tab", "--read", "kernel"});
    const json& steps = run.report["steps"];
    ASSERT_TRUE(steps.contains("size:flip_cam0") && steps.contains("size:software_tab")) << run.report.dump(1);
    // Flip shares its row with the brightness spin button, Mirror a row of labels and switches.
    EXPECT_EQ(steps["size:flip_cam0"], steps["size:mirror_cam0"]);
    EXPECT_LT(steps["size:flip_cam0"][1].get<int>(), steps["size:contrast_cam0"][1].get<int>());
    const int page = steps["size:software_tab"][0].get<int>();
    EXPECT_GE(steps["size:kernel"][0].get<int>(), page / 2) << run.report.dump(1);
    EXPECT_GE(steps["size:panelcfg_version"][0].get<int>(), page / 2);
    // The kernel's line in at most three lines of text (the wrap between words).
    EXPECT_LE(steps["size:kernel"][1].get<int>(), 3 * steps["size:mirror_cam0"][1].get<int>()) << run.report.dump(1);
    EXPECT_EQ(run.report["values"]["kernel"].get<std::string>().rfind("Linux display 5.15.71-korvalde", 0), 0u);
    EXPECT_EQ(ExitCode(run), 0) << run.report.dump(1);
  }
}

TEST_F(GuiProcess, AnUnknownOptionPrintsHelpAndTheGuiStarts) {
  Outcome run = Drive("unknown_option", {"--loaded", "window_main", "--arg=--frobnicate", "--arg=--log_console"});
  const std::string output = run.report.value("output", "");
  EXPECT_NE(output.find("frobnicate"), std::string::npos) << output;
  EXPECT_NE(output.find("Usage:"), std::string::npos) << output;
  // The option after the unknown one still counts: the log goes to the console too.
  EXPECT_NE(output.find("Main window closed: rebooting the display."), std::string::npos) << output;
  EXPECT_EQ(ExitCode(run), 0) << run.report.dump(1);
  EXPECT_EQ(run.reboots, "reboot\n");
}

TEST_F(GuiProcess, SoftwarePageAndCameraDetailsFromTheInstalledPrograms) {
  vemtic::test::WriteFile(fixture_.root.Prepare("/etc/version"), "Korvalde Q-9 5.522 release\nsecond line\n");
  vemtic::test::WriteFile(fixture_.root.Prepare("/etc/build"), "image one\n\nimage three");
  vemtic::test::WriteFile(fixture_.root.Prepare("/opt/korvalde/camera_files/camera_info.json"),
                          R"({"version": "3.2", "cam_out": "out_1.bin", "cam_fpga": "fpga_7.bin", "load_to": "/t"})");
  Program("/opt/korvalde/camhub/camhub", "echo \"camhub $*\"\necho complaint >&2\n");
  // The viewer answers the camera on 127.0.0.71 at the cameras' port of the setting; every other
  // address is unreachable.
  camera_port_ = 53999;
  Program("/opt/korvalde/camhub/qtx_camera2",
          "case \"$*\" in *--all-versions*) ;; *) echo \"viewer $*\"; exit 0;; esac\n"
          "if [ \"$1 $2\" = '127.0.0.71 53999' ]; then printf 'FPGA1;SN1;ART1;\\nRAV1;IN1;OUT1;MAC1\\n'; "
          "else echo \"The camera connection [$1, $2] is not working!\"; fi\n");
  Program("/opt/korvalde/voltwatch/voltwatch", "printf 'volt 1\\000hidden'\n");
  Program("/opt/korvalde/clockd/clockd", "echo \"clockd $*\"\n");
  Outcome run = Drive("software_page",
                            {"--wait", "qtx_camera_sw", "--wait", "fpga_cam0", "--wait", "fpga_cam1", "--wait",
                             "fpga_cam2", "--wait", "fpga_cam3", "--read", "software", "version_yocto",
                             "camera_version", "qtx_camera_version", "healthmon_version", "voltage_version",
                             "time_version", "qtx_camera_sw", "fpga_cam1", "RAV_cam1", "mac_cam1", "fpga_cam2",
                             "mac_cam2", "fpga_cam0", "serial_cam3"});
  ASSERT_TRUE(run.report.contains("values")) << run.output;
  json values = run.report["values"];
  EXPECT_EQ(values["software"], "Korvalde Q-9 5.522 release");
  EXPECT_EQ(values["version_yocto"], "image one\n\nimage three\n");
  EXPECT_EQ(values["camera_version"], "camhub -p 53160 53161 53162 53163 --keep-alive 53159 --version all\n");
  EXPECT_EQ(values["qtx_camera_version"], "viewer 192.168.2.70 53252 -n0 --udp-port 53260 --version all\n");
  EXPECT_EQ(values["healthmon_version"], "");  // not installed
  EXPECT_EQ(values["voltage_version"], "volt 1");
  EXPECT_EQ(values["time_version"], "clockd --version all\n");
  EXPECT_EQ(values["qtx_camera_sw"].get<std::string>().rfind("version :  3.2", 0), 0u) << values["qtx_camera_sw"];
  EXPECT_EQ(values["fpga_cam1"], "FPGA1");
  EXPECT_EQ(values["RAV_cam1"], "RAV1");  // the answer's two lines joined
  EXPECT_EQ(values["mac_cam1"], "MAC1");
  EXPECT_EQ(values["fpga_cam2"], "-");
  EXPECT_EQ(values["mac_cam2"], "-");
  EXPECT_EQ(values["fpga_cam0"], "-");  // no camera 0: nothing runs
  EXPECT_EQ(values["serial_cam3"], "-");
  EXPECT_EQ(ExitCode(run), 0) << run.report.dump(1);
}

TEST_F(GuiProcess, ControlsChangeTheConfiguration) {
  fixture_.ReadEeprom(test::HorskDisplayText());
  Program("/bin/ping", "echo \"$*\" >> \"$VEMTIC_ROOT/ping.log\"\n");
  fs::create_directories(fixture_.root.path() + "/opt/postscript/project");
  {
    PanelcfgClient setup(
        grpc::CreateChannel("127.0.0.1:" + std::to_string(fixture_.port), grpc::InsecureChannelCredentials()));
    ASSERT_TRUE(setup.setDisplayRole("OPERATOR"));
  }
  std::vector<std::string> steps = {
      // The role row "0" stands for the default role.
      "--step", "page:display_role_btn=0", "--step", "wait:display_role_btn=DEFAULT",
      "--step", "press:ping_cam1", "--step", "wait:ping_cam1_result=OK",
      // No display address is configured here: nothing to ping.
      "--step", "press:ping_ip_btn", "--step", "wait:ping_ip=FAILED",
      "--step", "set:brightness_scale=37.9", "--step", "wait:brightness_scale=37.9",
      "--step", "press:mode_btn",
      "--step", "press:ping_master_btn", "--step", "wait:ping_master=OK",
      "--step", "press:delete_file_btn", "--step", "wait:delete_file_btn=files deleted",
      // The master port through the keyboard: 05013 is sent as 5013.
      "--step", "press:master_port_btn", "--step", "shot:keyboard"};
  for (int i = 0; i < 6; ++i) {
    steps.push_back("--step");
    steps.push_back("press:btn_keyboard_delete");
  }
  for (const char* key : {"null", "five", "null", "one", "three", "btn_keyboard_ok"}) {
    steps.push_back("--step");
    steps.push_back(std::string("press:") + key);
  }
  for (const char* step : {"wait:master_port_btn=5013", "press:btn_user_data", "shot:user_data",
                           "press:user_data_btn1", "visible:point=false", "press:btn_keyboard_delete",
                           "press:btn_keyboard_delete", "press:null", "press:null", "press:seven",
                           "press:btn_keyboard_ok", "wait:user_data_btn1=007", "press:btn_user_data_ok",
                           // The port's keyboard once more: the point key is back.
                           "press:master_port_btn", "visible:point=true", "press:btn_keyboard_cancel", "press:SWU", "shot:message",
                           "press:btn_yes"}) {
    steps.push_back("--step");
    steps.push_back(step);
  }
  steps.insert(steps.end(), {"--read", "brightness_scale", "mode_btn", "ping_master", "ping_ip", "master_port_btn",
                             "delete_file_btn"});
  Outcome run = Drive("controls", steps);
  ASSERT_TRUE(run.report.contains("values")) << run.output;
  json values = run.report["values"];
  EXPECT_EQ(values["master_port_btn"], "5013") << run.report.dump(1);
  EXPECT_EQ(run.report["steps"]["wait:user_data_btn1=007"], "007");  // the label as typed
  // The point key is hidden while a user data value, a whole number, is typed, and shown again
  // for the next editor (only the user data editor touches it).
  EXPECT_EQ(run.report["steps"]["visible:point=true"], true) << run.report.dump(1);
  EXPECT_EQ(run.report["steps"]["visible:point=false"], false) << run.report.dump(1);
  EXPECT_EQ(values["ping_master"], "OK");
  EXPECT_EQ(values["delete_file_btn"], "files deleted");
  EXPECT_EQ(ExitCode(run), 0) << run.report.dump(1);
  // What panelcfg holds now.
  EXPECT_EQ(fixture_.objects->system.getBrightness(), 37);
  EXPECT_TRUE(fixture_.objects->system.getInverseMode());
  EXPECT_EQ(fixture_.objects->legacy.getMasterPort(), 5013);
  EXPECT_EQ(fixture_.objects->user_data.getUserData(1), 7);
  EXPECT_FALSE(fs::exists(fixture_.root.path() + "/opt/postscript"));
  EXPECT_EQ(vemtic::test::ReadFile(fixture_.root.path() + "/ping.log"), "-c2 127.0.0.71\n-c2 192.168.2.50\n");
  EXPECT_EQ(fixture_.objects->legacy.getDisplayrole(), dci::DEFAULT);
  EXPECT_EQ(values["ping_ip"], "FAILED");
  // The software update mode: RECOVERY set, then a reboot; the close reboots once more.
  std::size_t fw_setenv = 0;
  for (const auto& call : fixture_.commands.Calls()) fw_setenv += !call.empty() && call[0] == "fw_setenv";
  EXPECT_EQ(fw_setenv, 1u) << run.report.dump(1);
  EXPECT_EQ(run.reboots, "reboot\nreboot\n");
}

TEST_F(GuiProcess, ResetMasterRestoresTheDefaultAddressAndPort) {
  {
    PanelcfgClient setup(
        grpc::CreateChannel("127.0.0.1:" + std::to_string(fixture_.port), grpc::InsecureChannelCredentials()));
    ASSERT_TRUE(setup.setMasterIpAddress("127.0.0.9"));
    ASSERT_TRUE(setup.setMasterPort(6000));
  }
  // The reset sends and shows the defaults, then opens the keyboard on the address: CANCEL keeps them.
  Outcome run = Drive("reset_master", {"--step", "wait:master_port_btn=6000", "--step", "press:reset_master_ip_btn",
                                       "--step", "shot:keyboard", "--step", "press:btn_keyboard_cancel", "--read",
                                       "master_ip_btn", "master_port_btn"});
  ASSERT_TRUE(run.report.contains("values")) << run.output;
  EXPECT_EQ(run.report["values"]["master_ip_btn"], "192.168.2.50") << run.report.dump(1);
  EXPECT_EQ(run.report["values"]["master_port_btn"], "5012");
  EXPECT_EQ(fixture_.objects->legacy.getMasterIP(), "192.168.2.50");
  EXPECT_EQ(fixture_.objects->legacy.getMasterPort(), 5012);
  EXPECT_EQ(ExitCode(run), 0) << run.report.dump(1);
}

TEST_F(GuiProcess, ALicenceFileActivatedInTheListIsShown) {
  // A licence with a NUL byte and no line end after its last line.
  vemtic::test::WriteFile(fixture_.root.Prepare("/usr/share/licenses/demo-licence"),
                          std::string("Demo licence\nsecond\0 line", 25));
  Outcome run = Drive("licence", {"--step", "page:panelcfg_tab=3", "--step", "page:software_tab=2", "--step",
                                  "activate:folder=demo-licence", "--step", "wait:license=Demo licence\nsecond",
                                  "--step", "shot:licence", "--step", "press:close", "--read", "license"});
  ASSERT_TRUE(run.report.contains("values")) << run.output;
  EXPECT_EQ(run.report["steps"]["wait:license=Demo licence\nsecond"], "Demo licence\nsecond")
      << run.report.dump(1);
  EXPECT_EQ(ExitCode(run), 0) << run.report.dump(1);
}

// The calls of `method` the scripted panelcfg received, their requests in protobuf's JSON form.
std::vector<json> CallsOf(const Outcome& run, const std::string& method) {
  std::vector<json> requests;
  for (const json& call : run.report.value("calls", json::array())) {
    if (call.value("method", "") == method) requests.push_back(call.value("request", json::object()));
  }
  return requests;
}

TEST_F(GuiProcess, ARoleChangeShowsTheNetworkAddressPanelcfgGaveWithIt) {
  const json description = {
      {"replies",
       {{"RequestUserConfig", {{"width", 800}, {"height", 480}, {"displayRole", "OPERATOR"}}},
        {"RequestNetworkConfig", {{"ipAddress", "10.0.0.5"}, {"subnetmask", "255.0.0.0"}, {"gateway", "10.0.0.1"}}}}},
      {"after",
       {{"SetUserConfig",
         {{"RequestNetworkConfig",
           {{"ipAddress", "10.1.2.3"}, {"subnetmask", "255.255.0.0"}, {"gateway", "10.1.0.1"}}}}}}}};
  // Row 2 is the role WNX.
  Outcome run = DriveFake("role_network", description,
                          {"--step", "wait:ip_address_btn=10.0.0.5", "--step", "page:display_role_btn=2", "--step",
                           "wait:ip_address_btn=10.1.2.3", "--read", "display_role_btn", "ip_address_btn",
                           "subnetmask_btn", "gateway_btn"});
  ASSERT_TRUE(run.report.contains("values")) << run.output;
  json values = run.report["values"];
  EXPECT_EQ(values["display_role_btn"], "WNX");
  EXPECT_EQ(values["ip_address_btn"], "10.1.2.3") << run.report.dump(1);
  EXPECT_EQ(values["subnetmask_btn"], "255.255.0.0");
  EXPECT_EQ(values["gateway_btn"], "10.1.0.1");
  const std::vector<json> sent = CallsOf(run, "SetUserConfig");
  ASSERT_EQ(sent.size(), 1u) << run.report.dump(1);
  EXPECT_EQ(sent[0].value("displayRole", ""), "WNX");
  EXPECT_EQ(ExitCode(run), 0) << run.report.dump(1);
}

TEST_F(GuiProcess, RefusedInverseModeStillTurnsTheThemeLight) {
  const json description = {{"replies", {{"RequestUserConfig", {{"width", 800}, {"height", 480}}}}},
                            {"refuse", {"SetUserConfig"}}};
  Outcome run = DriveFake("inverse_refused", description,
                          {"--step", "brightness:dark", "--step", "press:mode_btn", "--step", "wait:mode_btn=True",
                           "--step", "brightness:light"});
  ASSERT_TRUE(run.report.contains("steps")) << run.output;
  const json dark = run.report["steps"]["brightness:dark"];
  const json light = run.report["steps"]["brightness:light"];
  ASSERT_TRUE(dark.is_number() && light.is_number()) << run.report.dump(1);
  // Inverse mode on: the light theme, whatever panelcfg answered.
  EXPECT_GT(light.get<double>(), dark.get<double>() + 0.1) << run.report.dump(1);
  const std::vector<json> sent = CallsOf(run, "SetUserConfig");
  ASSERT_EQ(sent.size(), 1u) << run.report.dump(1);
  EXPECT_EQ(sent[0].value("inverseMode", false), true);
  EXPECT_EQ(ExitCode(run), 0) << run.report.dump(1);
  const std::string log = vemtic::test::ReadFile(fixture_.root.path() + "/var/log/panelcfg_gui/panelcfg_gui.log");
  EXPECT_EQ(log.find("Inverse mode changed to"), std::string::npos) << log;
}

// The keys that type `text` on the numeric keyboard after clearing `clear` characters, then OK.
std::vector<std::string> Typed(const std::string& text, int clear) {
  static const char* const digits[] = {"null", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
  std::vector<std::string> steps;
  for (int i = 0; i < clear; ++i) steps.insert(steps.end(), {"--step", "press:btn_keyboard_delete"});
  for (const char c : text) {
    steps.insert(steps.end(), {"--step", std::string("press:") + (c == '.' ? "point" : digits[c - '0'])});
  }
  steps.insert(steps.end(), {"--step", "press:btn_keyboard_ok"});
  return steps;
}

TEST_F(GuiProcess, RefusedChangesShowInvalidAndDoNotReboot) {
  fixture_.ReadEeprom(test::HorskDisplayText());
  fixture_.commands.OnProgram("fw_setenv", vemtic::CommandResult{});  // cannot be started: refused
  std::vector<std::string> steps = {"--step", "press:ip_address_btn"};
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt == 1) steps.insert(steps.end(), {"--step", "press:ip_address_btn"});
    const std::vector<std::string> typed = Typed("300.1.1.1", 16);
    steps.insert(steps.end(), typed.begin(), typed.end());
    steps.insert(steps.end(), {"--step", "wait:ip_address_btn=invalid", "--step", "shot:invalid"});
  }
  steps.insert(steps.end(), {"--step", "press:SWU", "--step", "press:btn_yes", "--read", "ip_address_btn"});
  Outcome run = Drive("refused", steps);
  ASSERT_TRUE(run.report.contains("values")) << run.output;
  // A rejected address stays rejected on the second try: the client kept panelcfg's value.
  EXPECT_EQ(run.report["values"]["ip_address_btn"], "invalid") << run.report.dump(1);
  EXPECT_EQ(ExitCode(run), 0) << run.report.dump(1);
  EXPECT_EQ(run.reboots, "reboot\n");  // only the one at the close
  const std::string log = vemtic::test::ReadFile(fixture_.root.path() + "/var/log/panelcfg_gui/panelcfg_gui.log");
  EXPECT_EQ(log.find("Set Display into Software update mode"), std::string::npos);
}

TEST_F(GuiProcess, MissingWidgetsAreSkipped) {
  // A description without the brightness scale, the licence dialog and camera page 3's labels.
  const std::string ui = fixture_.root.path() + "/opt/korvalde/panelcfg_gui/panelcfg_800x480.glade";
  std::string text = vemtic::test::ReadFile(ui);
  for (const std::string id : {"brightness_scale", "license_dialog", "ip_cam3", "fpga_cam3", "grid_user_data"}) {
    const std::string quoted = "id=\"" + id + "\"";
    const auto at = text.find(quoted);
    ASSERT_NE(at, std::string::npos) << id;
    text.replace(at, quoted.size(), "id=\"" + id + "_gone\"");
  }
  vemtic::test::WriteFile(ui, text);
  Outcome run = Drive("missing_widgets", {"--wait", "fpga_cam0", "--step", "press:btn_user_data", "--read",
                                          "volume_scale", "screen_resolution"});
  ASSERT_TRUE(run.report.contains("values")) << run.output;
  EXPECT_EQ(run.report["values"]["screen_resolution"], "800 x 480");
  EXPECT_EQ(ExitCode(run), 0) << run.report.dump(1);
  EXPECT_EQ(run.reboots, "reboot\n");
  const std::string log = vemtic::test::ReadFile(fixture_.root.path() + "/var/log/panelcfg_gui/panelcfg_gui.log");
  EXPECT_NE(log.find("Widget 'brightness_scale' is missing"), std::string::npos);
}

struct BrokenUi {
  const char* name;
  const char* description;  // written as the 800x480 description; nullptr: no file
  const char* output;
};

TEST_F(GuiProcess, BrokenUiDescriptionsEndWithOneAndNoReboot) {
  const BrokenUi cases[] = {
      {"missing_ui", nullptr, "Glib FileError: "},
      {"invalid_ui", "<interface><object class=\"GtkNoSuchThing\" id=\"x\"/></interface>", "BuilderError: "},
      {"no_window_main",
       "<interface><object class=\"GtkWindow\" id=\"other\"><child><object class=\"GtkLabel\" id=\"l\"/>"
       "</child></object></interface>",
       "window_main"},
  };
  const std::string ui = fixture_.root.path() + "/opt/korvalde/panelcfg_gui/panelcfg_800x480.glade";
  for (const BrokenUi& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(ui);
    if (c.description) vemtic::test::WriteFile(ui, c.description);
    Outcome run = Drive(c.name, {"--no-window", "--timeout", "30"});
    EXPECT_EQ(ExitCode(run), 1) << run.report.dump(1);
    EXPECT_NE(run.report.value("output", "").find(c.output), std::string::npos) << run.report.dump(1);
    EXPECT_EQ(run.reboots, "");
  }
}

TEST(GuiCommandLine, VersionAndHelp) {
  vemtic::test::TempDir root;
  fs::create_directories(root.path() + "/var/log");
  struct Case {
    std::vector<std::string> args;
    std::string first_line;  // what the output starts with
  };
  const Case cases[] = {
      {{"-v"}, "Version: 1.0\nRevision: "},
      {{"--version=version"}, "1.0\n"},
      // The selector may follow as a word of its own, as with the other programs.
      {{"-v", "version"}, "1.0\n"},
      {{"--version", "version"}, "1.0\n"},
      {{"-v", "nonsense"}, "\n"},
      {{"-v", "--log_console"}, "Version: 1.0\nRevision: "},
      {{"--version=nonsense"}, "\n"},
      {{"-h", "-v"}, "Version: 1.0\n"},
      {{"--help"}, "Is the frontend of the Panelcfg\nUsage:\n  Panelcfg GUI [OPTION...]"},
  };
  vemtic::ProcessCommandRunner runner;
  for (const Case& c : cases) {
    std::vector<std::string> argv = {"env", "VEMTIC_ROOT=" + root.path(), "DISPLAY=", PANELCFG_GUI_PROGRAM};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const vemtic::CommandResult result = runner.Run(argv, std::chrono::seconds(30));
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(result.output.rfind(c.first_line, 0), 0u) << result.output;
  }
  // "-v buildtime" gives the build time alone, as "--version=buildtime" does.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-v", "buildtime"}, std::vector<std::string>{"--version=buildtime"}}) {
    std::vector<std::string> argv = {"env", "VEMTIC_ROOT=" + root.path(), "DISPLAY=", PANELCFG_GUI_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    const vemtic::CommandResult result = runner.Run(argv, std::chrono::seconds(30));
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
    EXPECT_EQ(result.output.find("Version"), std::string::npos) << result.output;
    EXPECT_GT(result.output.size(), 1u);
  }
  // Version and help only print: no log folder is made for them.
  EXPECT_FALSE(fs::exists(root.path() + "/var/log/panelcfg_gui"));
}

}  // namespace
}  // namespace panelcfg
