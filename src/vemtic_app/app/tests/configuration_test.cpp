// The main program's settings file: defaults, conversions, the "_invalid" path, the writer's
// format, display-role changes, eth0's address and the monitor emulation's hand-over.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "configuration.h"
#include "panelcfg/config_holders.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "display_std_lib/version.h"
#include "vemtic_test/temp_root.h"

namespace {

using vemtic::test::ReadFile;
using vemtic::test::WriteFile;
using VemticApp::Configuration;

constexpr const char* kFile = "/etc/korvalde/legacy_vemtic_app.json";

// Every member as panelcfg and this program write it; `overrides` replace single lines.
std::string FileWith(const std::vector<std::pair<std::string, std::string>>& overrides,
                     const std::string& drop = "") {
  std::vector<std::pair<std::string, std::string>> members = {
      {"camera_compatibility_mode", "\"true\""}, {"connection_timeout", "\"5000\""},
      {"data_file", "\"\""}, {"data_path", "\"/opt/postscript\""}, {"display_role", "\"operator\""},
      {"fullscreen", "\"true\""}, {"graphic_level", "\"CairoFb\""}, {"height", "\"480\""},
      {"ip", "\"192.168.2.50\""}, {"log_filename", "\"legacy_vemtic_app.log\""}, {"log_level", "\"ERROR\""},
      {"log_path", "\"/var/log/legacy_vemtic_app/\""}, {"orientation", "\"landscape\""}, {"port", "\"5012\""},
      {"reconnect_timeout", "\"5000\""}, {"standalone", "\"false\""}, {"width", "\"800\""}};
  std::string text = "{";
  bool first = true;
  for (auto& [key, value] : members) {
    if (key == drop) continue;
    for (auto& [k, v] : overrides)
      if (k == key) value = v;
    text += (first ? "\n  \"" : ",\n  \"") + key + "\": " + value;
    first = false;
  }
  return text + "\n}\n";
}

class ConfigurationTest : public ::testing::Test {
 protected:
  vemtic::test::TempRoot root;
  std::string path = root.Prepare(kFile);
};

// The golden file: what a start without a file leaves behind.
const char* const kDefaultsFile = R"({
    "camera_compatibility_mode": "true",
    "connection_timeout": "5000",
    "data_file": "",
    "data_path": "\/opt\/postscript",
    "display_role": "operator",
    "fullscreen": "true",
    "graphic_level": "CairoFb",
    "height": "480",
    "ip": "192.168.2.50",
    "log_filename": "legacy_vemtic_app.log",
    "log_level": "ERROR",
    "log_path": "\/var\/log\/legacy_vemtic_app\/",
    "orientation": "landscape",
    "port": "5012",
    "reconnect_timeout": "5000",
    "standalone": "false",
    "width": "800"
}
)";

TEST_F(ConfigurationTest, NoFileGivesDefaultsAndTheWriterMakesTheGoldenFile) {
  Configuration config;
  vemtic::log::Capture log;
  EXPECT_EQ(config.LoadConfiguration(kFile), -1);
  EXPECT_TRUE(log.Contains(vemtic::log::Severity::error, "LegacyApp config file could not be opened!"));
  config.WriteConfiguration(kFile);
  EXPECT_EQ(ReadFile(path), kDefaultsFile);
  // The written file reads back to the same settings.
  Configuration again;
  EXPECT_EQ(again.LoadConfiguration(kFile), 0);
  EXPECT_FALSE(std::filesystem::exists(path + "_invalid"));
  EXPECT_EQ(again.port, 5012u);
  EXPECT_EQ(again.ip.to_string(), "192.168.2.50");
  EXPECT_EQ(again.connection_timeout, 5000);
  EXPECT_EQ(again.GetRenderingEngine(), VemticApp::kEngineCairoClipped);
  EXPECT_EQ(again.own_address.to_string(), "0.0.0.0");
}

TEST_F(ConfigurationTest, ValuesConvertOrTheFileIsMovedAsideWithDefaults) {
  struct Case {
    const char* key;
    const char* value;  // JSON text of the member
    bool valid;
    std::function<void(const Configuration&)> check;
  };
  const std::vector<Case> cases = {
      {"port", "5012", true, [](auto& c) { EXPECT_EQ(c.port, 5012u); }},
      {"port", "\" 6001 \"", true, [](auto& c) { EXPECT_EQ(c.port, 6001u); }},
      {"port", "\"5012x\"", false, nullptr},
      {"port", "\"4294967296\"", false, nullptr},
      {"port", "\"\"", false, nullptr},
      {"port", "\"65535\"", true, [](auto& c) { EXPECT_EQ(c.port, 65535u); }},
      {"port", "\"65536\"", false, nullptr},
      {"port", "\"2147483647\"", false, nullptr},
      {"port", "\"0\"", false, nullptr},
      {"width", "\"-1\"", true, [](auto& c) { EXPECT_EQ(c.width, 4294967295u); }},
      {"height", "\"4294967295\"", true, [](auto& c) { EXPECT_EQ(c.height, 4294967295u); }},
      {"connection_timeout", "\"-1\"", true, [](auto& c) { EXPECT_EQ(c.connection_timeout, 4294967295); }},
      {"fullscreen", "\"1\"", true, [](auto& c) { EXPECT_TRUE(c.fullscreen); }},
      {"fullscreen", "false", true, [](auto& c) { EXPECT_FALSE(c.fullscreen); }},
      {"standalone", "true", true, [](auto& c) { EXPECT_TRUE(c.standalone); }},
      {"fullscreen", "\"yes\"", false, nullptr},
      {"display_role", "\"DEFAULT\"", true, [](auto& c) { EXPECT_EQ(c.display_role, "0"); }},
      {"display_role", "\"Camera\"", true, [](auto& c) { EXPECT_EQ(c.display_role, "camera"); }},
      {"orientation", "\"Portrait90\"", true, [](auto& c) { EXPECT_EQ(c.orientation, "portrait"); }},
      {"orientation", "\"PORTRAIT\"", true, [](auto& c) { EXPECT_TRUE(c.IsPortrait()); }},
      {"graphic_level", "\"korvalde\"", true,
       [](auto& c) { EXPECT_EQ(c.GetRenderingEngine(), VemticApp::kEngineLegacyFb); }},
      // panelcfg's own names keep the user's choice.
      {"graphic_level", "\"KorvaldeFb\"", true, [](auto& c) { EXPECT_EQ(c.graphic_level, "KorvaldeFb"); }},
      {"graphic_level", "\"CairoFbClipped\"", true, [](auto& c) { EXPECT_EQ(c.graphic_level, "CairoFbClipped"); }},
      {"graphic_level", "\"cairo_clipped\"", true,
       [](auto& c) {
         EXPECT_EQ(c.graphic_level, "CairoFbClipped");
         EXPECT_EQ(c.GetRenderingEngine(), VemticApp::kEngineCairoClipped);
       }},
      {"graphic_level", "\"CAIRO\"", true, [](auto& c) { EXPECT_EQ(c.graphic_level, "CairoFb"); }},
      {"ip", "\"::1\"", true, [](auto& c) { EXPECT_TRUE(c.ip.is_v6()); }},
      {"ip", "\"10.1.2.3\"", true, [](auto& c) { EXPECT_EQ(c.ip.to_string(), "10.1.2.3"); }},
      {"ip", "\"master\"", false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    std::filesystem::remove(path + "_invalid");
    ASSERT_TRUE(WriteFile(path, FileWith({{c.key, c.value}, {"log_level", "\"INFO\""}})));
    Configuration config;
    vemtic::log::Capture log;
    EXPECT_EQ(config.LoadConfiguration(kFile), 0);
    EXPECT_EQ(std::filesystem::exists(path + "_invalid"), !c.valid);
    if (c.valid) {
      c.check(config);
      EXPECT_EQ(config.log_level, "INFO");
    } else {
      EXPECT_FALSE(std::filesystem::exists(path));
      EXPECT_TRUE(log.Contains(vemtic::log::Severity::error, "Error while reading legacy app config file: "));
      EXPECT_TRUE(log.Contains(vemtic::log::Severity::error, "Using default values"));
      EXPECT_EQ(config.log_level, "ERROR");  // read before the fault, back to its default
      EXPECT_EQ(config.port, 5012u);
    }
  }
}

TEST_F(ConfigurationTest, MissingKeyOrNoJsonTakeTheInvalidPathAndTheNextStartWritesDefaults) {
  for (const std::string& content :
       {FileWith({}, "camera_compatibility_mode"), std::string("{ not json"), std::string("[1,2]")}) {
    SCOPED_TRACE(content);
    ASSERT_TRUE(WriteFile(path, content));
    Configuration config;
    EXPECT_EQ(config.LoadConfiguration(kFile), 0);
    EXPECT_EQ(ReadFile(path + "_invalid"), content);
    EXPECT_EQ(config.tree().size(), 17u);
    Configuration next;
    EXPECT_EQ(next.LoadConfiguration(kFile), -1);
    next.WriteConfiguration(kFile);
    EXPECT_EQ(ReadFile(path), kDefaultsFile);
    std::filesystem::remove(path);
  }
}

TEST_F(ConfigurationTest, SetDisplayRoleWritesOnceAndKeepsOtherMembers) {
  ASSERT_TRUE(WriteFile(path, FileWith({{"ip", "\"10.0.0.9\""}, {"width", "\"1280\""}}).insert(1, "\"extra\": \"kept\",")));
  Configuration config;
  ASSERT_EQ(config.LoadConfiguration(kFile), 0);
  config.SetDisplayRole(kFile, "0");
  const std::string written = ReadFile(path);
  EXPECT_NE(written.find("\"display_role\": \"default\""), std::string::npos) << written;
  EXPECT_NE(written.find("\"extra\": \"kept\""), std::string::npos);
  EXPECT_NE(written.find("\"width\": \"1280\""), std::string::npos);
  EXPECT_EQ(config.display_role, "0");

  std::filesystem::remove(path);
  vemtic::log::Capture log;
  config.SetDisplayRole(kFile, "0");  // unchanged: nothing written
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(log.Contains(vemtic::log::Severity::info, "Display Role configuration did not change."));
  config.SetDisplayRole(kFile, "WNX");  // stored as given
  EXPECT_EQ(config.display_role, "WNX");
  EXPECT_NE(ReadFile(path).find("\"display_role\": \"WNX\""), std::string::npos);
}

TEST_F(ConfigurationTest, FailedWriteIsLoggedAndTheSettingsStay) {
  // A directory where the file should be: the rename fails.
  std::filesystem::create_directories(path + "/blocker");
  Configuration config;
  vemtic::log::Capture log;
  config.SetDisplayRole(kFile, "office");
  EXPECT_EQ(config.display_role, "office");
  EXPECT_TRUE(log.Contains(vemtic::log::Severity::error, "Writing legacy app config file failed"));
}

TEST(ConfigurationAddress, OwnAddressFromTheLookupOrZero) {
  Configuration config;
  std::string asked;
  config.SetInterfaceLookup([&](const std::string& name) -> std::optional<in_addr> {
    asked = name;
    in_addr a{};
    inet_pton(AF_INET, "192.168.2.10", &a);
    return a;
  });
  EXPECT_EQ(config.GetOwnIpAddress().to_string(), "192.168.2.10");
  EXPECT_EQ(asked, "eth0");
  EXPECT_EQ(config.own_address.to_string(), "192.168.2.10");
  config.SetInterfaceLookup([](const std::string&) { return std::optional<in_addr>(); });
  EXPECT_EQ(config.GetOwnIpAddress().to_string(), "0.0.0.0");
  // The kernel's answer for the loopback interface.
  const auto lo = VemticApp::KernelInterfaceAddress("lo");
  ASSERT_TRUE(lo.has_value());
  EXPECT_EQ(ntohl(lo->s_addr), 0x7F000001u);
  EXPECT_FALSE(VemticApp::KernelInterfaceAddress("no_such_if0").has_value());
}

TEST(ConfigurationMonitor, SettingsHandedOverInOrderAndFailuresLogged) {
  struct Case {
    std::string log_path, data_file;
    std::string expected_data_file;  // empty: not configured
  };
  for (const Case& c : {Case{"/var/log/legacy_vemtic_app/", "", "/var/log/legacy_vemtic_app/"},
                        Case{"/var/log/x", "trace.txt", "/var/log/x/trace.txt"}, Case{"", "", ""}}) {
    Configuration config;
    config.log_path = c.log_path;
    config.data_file = c.data_file;
    config.reconnect_timeout = 7000;
    config.display_role = "wnx";
    std::vector<std::string> calls;
    VemticApp::MonitorEmulationSink sink;
    sink.configure = [&](const std::string& k, const std::string& v) {
      calls.push_back(k + "=" + v);
      return k == "reconnect_timeout" || k == "window_handle" ? 7u : 0u;
    };
    sink.set_deferred_rendering_timeout = [&](uint32_t ms) {
      calls.push_back("deferred=" + std::to_string(ms));
      return 0u;
    };
    sink.error_text = [](uint32_t code) { return "code " + std::to_string(code); };
    int window = 0;
    vemtic::log::Capture log;
    VemticApp::ConfigureMonitorEmulation(config, "/opt/postscript/font/droidsans.ttf", &window, sink);
    std::vector<std::string> expected = {"font_file=/opt/postscript/font/droidsans.ttf"};
    if (!c.expected_data_file.empty()) expected.push_back("data_file=" + c.expected_data_file);
    expected.insert(expected.end(), {"reconnect_timeout=7000", "deferred=50", "display_role=wnx",
                                     "window_handle=" + std::to_string(reinterpret_cast<intptr_t>(&window))});
    EXPECT_EQ(calls, expected);
    EXPECT_TRUE(log.Contains(vemtic::log::Severity::error, "reconnect_timeout=7000 failed\ncode 7\n"));
    EXPECT_TRUE(log.Contains(vemtic::log::Severity::error, "set window_handle failed\ncode 7\n"));
  }
}

std::pair<int, std::string> Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "legacy_vemtic_app");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  std::ostringstream out;
  auto* old = std::cout.rdbuf(out.rdbuf());
  int result = -1;
  try {
    result = VemticApp::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  } catch (...) {
    std::cout.rdbuf(old);
    throw;
  }
  std::cout.rdbuf(old);
  return {result, out.str()};
}

TEST(CommandLine, HelpVersionAndRefusals) {
  EXPECT_EQ(Parse({}).first, 0);
  auto [help, text] = Parse({"--help", "-v", "All"});
  EXPECT_EQ(help, 1);
  EXPECT_EQ(text.rfind("Allowed options:\n", 0), 0u) << text;
  EXPECT_NE(text.find("  --help                produce help message\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n\nMind: Program configuration must be set in /etc/korvalde/legacy_vemtic_app.json\n"
                      "Program options in legacy_vemtic_app.json:\n"),
            std::string::npos);
  EXPECT_NE(text.find("\"display_role\": \"0\", \"operator\", \"wnx\", \"camera\", \"office\", \"maintanance\"\n"),
            std::string::npos);
  const auto& info = vemtic::ProgramBuildInfo();
  EXPECT_EQ(Parse({"-v", "revision"}), std::make_pair(1, std::string(info.revision) + "\n"));
  EXPECT_EQ(Parse({"--version", "Version"}), std::make_pair(1, std::string(info.version) + "\n"));
  EXPECT_EQ(Parse({"-v", "nothing"}), std::make_pair(1, std::string("\n")));
  const std::string all = Parse({"-v", "All"}).second;
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 4) << all;
  EXPECT_THROW(Parse({"--version"}), std::invalid_argument);
  EXPECT_THROW(Parse({"--colour"}), std::invalid_argument);
}

}  // namespace

namespace {

// The file as panelcfg writes it, read back by this program: every choice a user makes in the
// configuration dialog arrives, the long engine names included.
TEST_F(ConfigurationTest, WhatPanelcfgWritesReadsBackUnchanged) {
  using namespace DisplayConfigInterface;
  struct Case {
    GraphicsEngine engine;
    const char* level;
    uint32_t code;
  };
  for (const Case& c : {Case{KORVALDE, "KorvaldeFb", VemticApp::kEngineLegacyFb},
                        Case{CAIRO_CLIPPED, "CairoFbClipped", VemticApp::kEngineCairoClipped},
                        Case{CAIRO, "CairoFb", VemticApp::kEngineCairoClipped}}) {
    SCOPED_TRACE(c.level);
    std::filesystem::remove(path);
    ::LegacyAppConfiguration written;
    ASSERT_TRUE(written.setGraphicsEngine(c.engine) || c.engine == CAIRO);
    ASSERT_TRUE(written.setMasterPort(6001));
    ASSERT_TRUE(written.setMasterIP("192.168.3.40"));
    written.setDisplayrole(DEFAULT);
    Configuration config;
    ASSERT_EQ(config.LoadConfiguration(kFile), 0);
    EXPECT_FALSE(std::filesystem::exists(path + "_invalid")) << ReadFile(path);
    EXPECT_EQ(config.graphic_level, c.level);
    EXPECT_EQ(config.GetRenderingEngine(), c.code);
    EXPECT_EQ(config.port, 6001u);
    EXPECT_EQ(config.ip.to_string(), "192.168.3.40");
    EXPECT_EQ(config.display_role, "0");
  }
}

}  // namespace
