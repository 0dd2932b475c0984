// The main program's settings file: defaults, conversions, the "_invalid" path, the writer's
// format, display-role changes, eth0's address and the monitor emulation's hand-over.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <vector>

#include <boost/property_tree/json_parser.hpp>

#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "display_std_lib/version.h"
#include "panelcfg/config_holders.h"
#include "vemtic_app/configuration.h"
#include "vemtic_test/temp_root.h"

namespace {

using vemtic::test::ReadFile;
using vemtic::test::WriteFile;
using VemticApp::Configuration;

// The path as the program names it. LoadConfiguration and WriteConfiguration get this one, while
// the tests look at the same file on disk through `path`, which lies inside the temporary root.
constexpr const char* kFile = "/etc/korvalde/legacy_vemtic_app.json";

// Every member as panelcfg and this program write it; `overrides` replace single lines.
std::string FileWith(const std::vector<std::pair<std::string, std::string>>& overrides,
                     const std::string& drop = "") {
  // Each value is JSON text with its own quotes, so an override can change the type as well:
  // {"port", "5012"} puts a bare number in the file, {"port", "\"5012\""} a string.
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
    // Only keys of the list above can be overridden; another key is ignored without a word. A test
    // that needs an extra member has to insert it into the returned text.
    for (auto& [k, v] : overrides)
      if (k == key) value = v;
    // The comma goes in front of every member but the first one written. `first` changes only
    // after a member is written, so dropping the very first key still gives valid JSON.
    text += (first ? "\n  \"" : ",\n  \"") + key + "\": " + value;
    first = false;
  }
  return text + "\n}\n";
}

class ConfigurationTest : public ::testing::Test {
 protected:
  // Declared before `path`, whose initializer uses it; members are built in the order of their
  // declaration.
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
  // Compared byte for byte, so the key order, the indent of four spaces, the escaped slashes and
  // the last line break are all part of the format.
  EXPECT_EQ(ReadFile(path), kDefaultsFile);
  // The written file reads back to the same settings.
  Configuration again;
  EXPECT_EQ(again.LoadConfiguration(kFile), 0);
  EXPECT_FALSE(std::filesystem::exists(path + "_invalid"));
  EXPECT_EQ(again.port, 5012u);
  EXPECT_EQ(again.ip.to_string(), "192.168.2.50");
  EXPECT_EQ(again.connection_timeout, 5000);
  // The file says "CairoFb", yet the code is that of the clipped engine: the two Cairo names
  // differ in graphic_level only, not in the engine they select.
  EXPECT_EQ(again.GetRenderingEngine(), VemticApp::kEngineCairoClipped);
  // Loading alone does not fill in the own address; it stays zero until GetOwnIpAddress is called.
  EXPECT_EQ(again.own_address.to_string(), "0.0.0.0");
}

TEST_F(ConfigurationTest, ValuesConvertOrTheFileIsMovedAsideWithDefaults) {
  struct Case {
    const char* key;
    const char* value;  // JSON text of the member
    // False means that the whole file is given up: it moves to "_invalid" and every setting falls
    // back. `check` is null then and must not be called.
    bool valid;
    std::function<void(const Configuration&)> check;
  };
  // The port rows mark the limits: 65535 is taken, 0 and 65536 are not. 2147483647 fits a 32-bit
  // number and is still no port, and 4294967296 is one more than 32 bits can hold. Blanks around a
  // number are accepted, other trailing characters are not.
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
      {"width", "\"1280\"", true, [](auto& c) { EXPECT_EQ(c.width, 1280u); }},
      {"width", "\"12x\"", false, nullptr},
      {"connection_timeout", "\"2500\"", true, [](auto& c) { EXPECT_EQ(c.connection_timeout, 2500); }},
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
         // Short names are turned into panelcfg's spelling on load, so graphic_level holds the
         // long name whichever form the file had.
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
    // A refused row leaves this file behind, and the next valid row would then fail its check that
    // none exists.
    std::filesystem::remove(path + "_invalid");
    // "INFO" differs from the default "ERROR", so log_level tells afterwards whether the rest of
    // the file was kept or thrown away.
    ASSERT_TRUE(WriteFile(path, FileWith({{c.key, c.value}, {"log_level", "\"INFO\""}})));
    Configuration config;
    vemtic::log::Capture log;
    // The result is 0 for refused files too. A caller can't tell the two outcomes apart by it; the
    // "_invalid" file and the log can.
    EXPECT_EQ(config.LoadConfiguration(kFile), 0);
    EXPECT_EQ(std::filesystem::exists(path + "_invalid"), !c.valid);
    if (c.valid) {
      c.check(config);
      EXPECT_EQ(config.log_level, "INFO");
    } else {
      // The file is moved, not copied, which lets the next start find none and write the defaults.
      EXPECT_FALSE(std::filesystem::exists(path));
      EXPECT_TRUE(log.Contains(vemtic::log::Severity::error, "Error while reading legacy app config file: "));
      EXPECT_TRUE(log.Contains(vemtic::log::Severity::error, "Using default values"));
      EXPECT_EQ(config.log_level, "ERROR");  // read before the fault, back to its default
      EXPECT_EQ(config.port, 5012u);
    }
  }
}

// Values of the right type that the program cannot use are refused (or bounded) alone: the rest
// of the file holds, the file stays as it is, and the log names the key and the value.
TEST_F(ConfigurationTest, OutOfRangeValuesAreRefusedAloneAndNamedInTheLog) {
  // A link below the root that leads out of it.
  vemtic::test::TempDir outside;
  std::filesystem::create_directories(root.path() + "/opt");
  // The link's own path has no ".." part, so a check of the text alone would let
  // "/opt/escape/project" pass; it has to be resolved to show where it ends.
  ASSERT_EQ(::symlink(outside.path().c_str(), (root.path() + "/opt/escape").c_str()), 0);
  struct Case {
    const char* key;
    const char* value;  // JSON text of the member
    std::function<void(const Configuration&)> check;
    const char* note;  // the error line, or null when the value is taken
  };
  // Sides and paths that are refused go back to their default, while a timeout is bounded to the
  // nearest limit. A timeout of "-1" is read as an unsigned 32-bit number, 4294967295, and so ends
  // at the upper limit 60000 rather than at 1000. A height of "-1" is refused under its own text.
  const std::vector<Case> cases = {
      {"width", "\"99999\"", [](auto& c) { EXPECT_EQ(c.width, 800u); },
       "width \"99999\" refused: a side is 1 to 4096 pixels; \"800\" is used"},
      {"height", "\"32768\"", [](auto& c) { EXPECT_EQ(c.height, 480u); }, "height \"32768\" refused"},
      {"width", "\"0\"", [](auto& c) { EXPECT_EQ(c.width, 800u); }, "width \"0\" refused"},
      {"height", "\"-1\"", [](auto& c) { EXPECT_EQ(c.height, 480u); }, "height \"-1\" refused"},
      {"width", "\"4096\"", [](auto& c) { EXPECT_EQ(c.width, 4096u); }, nullptr},
      {"height", "\"1\"", [](auto& c) { EXPECT_EQ(c.height, 1u); }, nullptr},
      {"connection_timeout", "\"4294967295\"", [](auto& c) { EXPECT_EQ(c.connection_timeout, 60000); },
       "connection_timeout 4294967295 ms is above 60000 ms: 60000 ms is used"},
      {"connection_timeout", "\"-1\"", [](auto& c) { EXPECT_EQ(c.connection_timeout, 60000); },
       "connection_timeout 4294967295 ms is above 60000 ms"},
      {"connection_timeout", "\"0\"", [](auto& c) { EXPECT_EQ(c.connection_timeout, 1000); },
       "connection_timeout 0 ms is below 1000 ms: 1000 ms is used"},
      {"connection_timeout", "\"1000\"", [](auto& c) { EXPECT_EQ(c.connection_timeout, 1000); }, nullptr},
      {"connection_timeout", "\"60000\"", [](auto& c) { EXPECT_EQ(c.connection_timeout, 60000); }, nullptr},
      {"log_path", "\"/../../../../../../outside/logdir\"",
       [](auto& c) { EXPECT_EQ(c.log_path, "/var/log/legacy_vemtic_app/"); },
       "log_path \"/../../../../../../outside/logdir\" refused: it has a \"..\" part; "
       "\"/var/log/legacy_vemtic_app/\" is used"},
      {"data_path", "\"/../../../../../../outside/logdir\"", [](auto& c) { EXPECT_EQ(c.data_path, "/opt/postscript"); },
       "data_path \"/../../../../../../outside/logdir\" refused: it has a \"..\" part; \"/opt/postscript\" is used"},
      {"data_path", "\"/opt/escape/project\"", [](auto& c) { EXPECT_EQ(c.data_path, "/opt/postscript"); },
       "data_path \"/opt/escape/project\" refused: it leads outside "},
      {"log_path", "\"var/log\"", [](auto& c) { EXPECT_EQ(c.log_path, "/var/log/legacy_vemtic_app/"); },
       "log_path \"var/log\" refused: it is no absolute path"},
      {"log_filename", "\"../../../../../../outside/fn.log\"",
       [](auto& c) { EXPECT_EQ(c.log_filename, "legacy_vemtic_app.log"); },
       "log_filename \"../../../../../../outside/fn.log\" refused: it is no plain file name (it has a '/'); "
       "\"legacy_vemtic_app.log\" is used"},
      {"log_filename", "\"..\"", [](auto& c) { EXPECT_EQ(c.log_filename, "legacy_vemtic_app.log"); },
       "log_filename \"..\" refused: it names a folder"},
      {"data_file", "\"../trace.txt\"", [](auto& c) { EXPECT_EQ(c.data_file, ""); }, "data_file \"../trace.txt\" refused"},
      {"data_file", "\"/tmp/trace.txt\"", [](auto& c) { EXPECT_EQ(c.data_file, ""); }, "data_file \"/tmp/trace.txt\" refused"},
      {"data_file", "\"trace.txt\"", [](auto& c) { EXPECT_EQ(c.data_file, "trace.txt"); }, nullptr},
      // Paths that only need tidying are taken tidied; empty ones keep their meaning.
      {"data_path", "\"/opt//postscript/./demo/\"", [](auto& c) { EXPECT_EQ(c.data_path, "/opt/postscript/demo/"); },
       nullptr},
      {"log_path", "\"\"", [](auto& c) { EXPECT_EQ(c.log_path, ""); }, nullptr},
      {"data_path", "\"\"", [](auto& c) { EXPECT_EQ(c.data_path, ""); }, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    const std::string text = FileWith({{c.key, c.value}, {"ip", "\"192.168.2.77\""}});
    ASSERT_TRUE(WriteFile(path, text));
    Configuration config;
    vemtic::log::Capture log;
    EXPECT_EQ(config.LoadConfiguration(kFile), VemticApp::kSettingsRead);
    c.check(config);
    EXPECT_EQ(config.ip.to_string(), "192.168.2.77");  // the rest of the file holds
    EXPECT_FALSE(std::filesystem::exists(path + "_invalid"));
    // Loading does not write the corrected value back; the file keeps the refused text until
    // something else writes it.
    EXPECT_EQ(ReadFile(path), text);
    if (c.note) {
      EXPECT_TRUE(log.Contains(vemtic::log::Severity::error, c.note));
      // One bad value makes exactly one note, with the same text as the log line. The table may
      // hold just a part of that text, hence the search instead of a comparison.
      ASSERT_EQ(config.load_notes().size(), 1u);
      EXPECT_NE(config.load_notes()[0].find(c.note), std::string::npos) << config.load_notes()[0];
    } else {
      EXPECT_EQ(log.Count(vemtic::log::Severity::error, ""), 0u);
      EXPECT_TRUE(config.load_notes().empty());
    }
  }
  // Checked once after all rows: neither the link nor the ".." paths made the load create anything
  // outside the root.
  EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
}

// A settings file that is there but cannot be read is never replaced: the log says the path and
// the error, the settings are the defaults in memory only, and neither the start (which writes
// only a missing file) nor a display-role change writes over it.
TEST_F(ConfigurationTest, AFileThatCannotBeReadIsKeptAndTheDefaultsHoldInMemory) {
  // A folder in its place.
  std::filesystem::create_directories(path + "/kept");
  {
    Configuration config;
    vemtic::log::Capture log;
    // A result of its own, apart from the one for a missing file, since the caller writes defaults
    // only in the missing case.
    EXPECT_EQ(config.LoadConfiguration(kFile), VemticApp::kSettingsUnreadable);
    EXPECT_TRUE(log.Contains(vemtic::log::Severity::error,
                             "LegacyApp config file could not be opened! (" + path + ": Is a directory); the file is kept"));
    EXPECT_EQ(config.port, 5012u);
    EXPECT_EQ(config.log_path, "/var/log/legacy_vemtic_app/");
    // The role changes in memory although the file is left alone, so the running program follows
    // the request and the log says why the disk does not.
    config.SetDisplayRole(kFile, "wnx");
    EXPECT_EQ(config.display_role, "wnx");
    EXPECT_TRUE(log.Contains(vemtic::log::Severity::error, "LegacyApp config file " + path + " is not replaced"));
    // The inner folder is the proof that the place was neither emptied nor renamed.
    EXPECT_TRUE(std::filesystem::is_directory(path + "/kept"));
  }
  // Frees the name, as WriteFile could not put a regular file where a folder stands.
  std::filesystem::remove_all(path);

  // A file of another owner with mode 000: what the technician set stays on disk.
  const std::string technician = FileWith({{"ip", "\"192.168.2.77\""}, {"standalone", "\"true\""},
                                           {"data_path", "\"/opt/site\""}});
  // The three values differ from the defaults, so defaults written over them would show in the
  // comparison at the end. The mode is taken away only after the text is in place.
  ASSERT_TRUE(WriteFile(path, technician));
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  // The child, as another user where this test is root, may write the folder, so that only the
  // program's own rule keeps the file.
  for (const std::string& folder : {root.path(), root.path() + "/etc"}) ::chmod(folder.c_str(), 0755);
  ::chmod((root.path() + "/etc/korvalde").c_str(), 0777);
  int pipe_fds[2];
  // Failed expectations in a forked child would not reach this process's test result. The child
  // therefore only reports through the pipe, and the parent does the checking.
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_fds[0]);
    // Root reads a file whatever its mode, so the child has to become another user for mode 000 to
    // matter. The group goes first: once the user id is given up, the process may no longer change
    // its group. Exit code 20 tells the parent that the switch was not possible.
    if (::geteuid() == 0 && (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)) _exit(20);
    Configuration config;
    vemtic::log::Capture log;
    const int32_t result = config.LoadConfiguration(kFile);
    // The unreadable result must not lead here; if it did, the folder's open mode would let the
    // write replace the file.
    if (result == VemticApp::kSettingsMissing) config.WriteConfiguration(kFile);  // as the program starts
    config.SetDisplayRole(kFile, "wnx");
    // The parent depends on this layout: the result on the first line, the address on the second,
    // then one line for each log message.
    std::string report = std::to_string(result) + "\n" + config.ip.to_string() + "\n";
    for (const auto& record : log.Records()) report += record.message + "\n";
    (void)!::write(pipe_fds[1], report.data(), report.size());
    // Ends the child at once, without the destructors of its copies of the fixture and the root,
    // and without running on into the remaining tests.
    _exit(0);
  }
  ::close(pipe_fds[1]);
  std::string report;
  char buffer[4096];
  // Reads until every write end is closed, which is why the parent closes its own copy first. It
  // also has to come before waitpid: a report larger than the pipe's buffer would block the child
  // while the parent waited for it.
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::chmod(path.c_str(), 0644);
  ASSERT_TRUE(WIFEXITED(status));
  // Comes before the check for 0, so that a machine where the user can't be switched counts as
  // skipped, not as failed.
  if (WEXITSTATUS(status) == 20) GTEST_SKIP() << "machine limit: cannot run as another user here";
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(report.rfind(std::to_string(VemticApp::kSettingsUnreadable) + "\n192.168.2.50\n", 0), 0u) << report;
  EXPECT_NE(report.find("LegacyApp config file could not be opened! (" + path + ": Permission denied)"), std::string::npos)
      << report;
  EXPECT_NE(report.find("is not replaced: it could not be read (Permission denied)"), std::string::npos) << report;
  // The mode is set back once the child has ended, so the text can be read here and must be what
  // was written at first.
  EXPECT_EQ(ReadFile(path), technician);
  // Moving aside is for files that were read and found wrong; one that could not be opened stays
  // where it is.
  EXPECT_FALSE(std::filesystem::exists(path + "_invalid"));
}

TEST_F(ConfigurationTest, MissingKeyOrNoJsonTakeTheInvalidPathAndTheNextStartWritesDefaults) {
  // Three faults with one outcome: valid JSON with a single key missing, text that does not parse,
  // and valid JSON that has no named members. A missing key is not filled in from the defaults; it
  // rejects the whole file.
  for (const std::string& content :
       {FileWith({}, "camera_compatibility_mode"), std::string("{ not json"), std::string("[1,2]")}) {
    SCOPED_TRACE(content);
    ASSERT_TRUE(WriteFile(path, content));
    Configuration config;
    EXPECT_EQ(config.LoadConfiguration(kFile), 0);
    // The moved file keeps its text, so the settings in it can still be recovered. The "_invalid"
    // file of the round before is not removed, so from the second round on this also shows that an
    // older one is replaced.
    EXPECT_EQ(ReadFile(path + "_invalid"), content);
    // The number of default members: the tree holds the full set of defaults, not what could be
    // read of the faulty file.
    EXPECT_EQ(config.tree().size(), 17u);
    // A fresh object plays the next start. The load before moved the file away, so this one
    // reports it missing and the caller writes the defaults.
    Configuration next;
    EXPECT_EQ(next.LoadConfiguration(kFile), -1);
    next.WriteConfiguration(kFile);
    EXPECT_EQ(ReadFile(path), kDefaultsFile);
    std::filesystem::remove(path);
  }
}

TEST_F(ConfigurationTest, SetDisplayRoleWritesOnceAndKeepsOtherMembers) {
  // Position 1 is just behind the opening brace. The inserted text ends in a comma because
  // camera_compatibility_mode follows it. "extra" is a key that the program itself does not use.
  ASSERT_TRUE(WriteFile(path, FileWith({{"ip", "\"10.0.0.9\""}, {"width", "\"1280\""}}).insert(1, "\"extra\": \"kept\",")));
  Configuration config;
  ASSERT_EQ(config.LoadConfiguration(kFile), 0);
  // The file held "operator", so this is a change and gets written. The role has two forms: "0" in
  // memory and "default" in the file, which a load turns back into "0".
  config.SetDisplayRole(kFile, "0");
  const std::string written = ReadFile(path);
  EXPECT_NE(written.find("\"display_role\": \"default\""), std::string::npos) << written;
  EXPECT_NE(written.find("\"extra\": \"kept\""), std::string::npos);
  EXPECT_NE(written.find("\"width\": \"1280\""), std::string::npos);
  EXPECT_EQ(config.display_role, "0");

  // With the file gone, any write would show by making it again.
  std::filesystem::remove(path);
  vemtic::log::Capture log;
  config.SetDisplayRole(kFile, "0");  // unchanged: nothing written
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(log.Contains(vemtic::log::Severity::info, "Display Role configuration did not change."));
  // The file comes back although it was deleted, so the write works from the settings in memory.
  // The case is kept here, unlike on a load, where "Camera" becomes "camera".
  config.SetDisplayRole(kFile, "WNX");  // stored as given
  EXPECT_EQ(config.display_role, "WNX");
  EXPECT_NE(ReadFile(path).find("\"display_role\": \"WNX\""), std::string::npos);
}

TEST_F(ConfigurationTest, FailedWriteIsLoggedAndTheSettingsStay) {
  // A directory where the file should be: the rename fails.
  std::filesystem::create_directories(path + "/blocker");
  // No load comes before the role change, so the write is really tried and fails. After a load
  // that found the file unreadable it would be held back, with another message.
  Configuration config;
  vemtic::log::Capture log;
  config.SetDisplayRole(kFile, "office");
  // The new role holds in memory even though it could not be saved.
  EXPECT_EQ(config.display_role, "office");
  EXPECT_TRUE(log.Contains(vemtic::log::Severity::error, "Writing legacy app config file failed"));
}

TEST(ConfigurationAddress, OwnAddressFromTheLookupOrZero) {
  Configuration config;
  std::string asked;
  // Stands in for the kernel's lookup, so the test does not depend on the machine's interfaces,
  // and records which name was asked for.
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
  // Without a data_file the log folder itself is handed over; with one, the two are joined and a
  // missing slash is added, as for "/var/log/x". When both are empty, the setting is left out
  // altogether.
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
      // Refuses one setting in the middle and the last one, to show that a failure is logged and
      // does not stop the settings after it.
      return k == "reconnect_timeout" || k == "window_handle" ? 7u : 0u;
    };
    sink.set_deferred_rendering_timeout = [&](uint32_t ms) {
      calls.push_back("deferred=" + std::to_string(ms));
      return 0u;
    };
    sink.error_text = [](uint32_t code) { return "code " + std::to_string(code); };
    // Only the address counts; it is handed over as a decimal number in text form.
    int window = 0;
    vemtic::log::Capture log;
    VemticApp::ConfigureMonitorEmulation(config, "/opt/postscript/font/droidsans.ttf", &window, sink);
    std::vector<std::string> expected = {"font_file=/opt/postscript/font/droidsans.ttf"};
    if (!c.expected_data_file.empty()) expected.push_back("data_file=" + c.expected_data_file);
    expected.insert(expected.end(), {"reconnect_timeout=7000", "deferred=50", "display_role=wnx",
                                     "window_handle=" + std::to_string(reinterpret_cast<intptr_t>(&window))});
    // Compares the whole list, so a change of order, a repeated setting or one left out after the
    // failed reconnect_timeout breaks the test.
    EXPECT_EQ(calls, expected);
    // The text after the line break comes from the sink's error_text for the code 7 that configure
    // returned.
    EXPECT_TRUE(log.Contains(vemtic::log::Severity::error, "reconnect_timeout=7000 failed\ncode 7\n"));
    EXPECT_TRUE(log.Contains(vemtic::log::Severity::error, "set window_handle failed\ncode 7\n"));
  }
}

// Runs ParseCommandLine as a shell would start it and returns its result with everything it
// printed. The arguments are taken by value because argv needs writable characters.
std::pair<int, std::string> Parse(std::vector<std::string> args) {
  // The program's name has to be in place before the pointers are gathered, since inserting into
  // the vector afterwards could move the strings and leave argv pointing at old memory.
  args.insert(args.begin(), "legacy_vemtic_app");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  std::ostringstream out;
  // Standard output goes to `out` for the call. The old buffer has to be back before `out` is
  // destroyed, or later output would go to a dead object; hence the restore on both ways out.
  auto* old = std::cout.rdbuf(out.rdbuf());
  int result = -1;
  try {
    result = VemticApp::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  } catch (...) {
    std::cout.rdbuf(old);
    // Passed on unchanged, so that EXPECT_THROW in the tests sees the real exception type.
    throw;
  }
  std::cout.rdbuf(old);
  return {result, out.str()};
}

// The file as the program writes it when none is there: every key with its default.
boost::property_tree::ptree WrittenDefaults() {
  // These tests have no fixture, so the function brings a root of its own. It ends with the
  // function, and the file is therefore read into the tree before the return.
  vemtic::test::TempRoot root;
  Configuration defaults;
  EXPECT_EQ(defaults.LoadConfiguration(kFile), VemticApp::kSettingsMissing);
  defaults.WriteConfiguration(kFile);
  boost::property_tree::ptree written;
  boost::property_tree::read_json(vemtic::settings::SystemPath(kFile), written);
  return written;
}

TEST(CommandLine, HelpVersionAndRefusals) {
  // 0 lets the start go on; 1, as in the cases below, means that the answer has been printed and
  // the program is done.
  EXPECT_EQ(Parse({}).first, 0);
  // Help wins when a version is asked for in the same call.
  auto [help, text] = Parse({"--help", "-v", "All"});
  EXPECT_EQ(help, 1);
  EXPECT_EQ(text.rfind("Allowed options:\n", 0), 0u) << text;
  EXPECT_NE(text.find("  --help                produce help message\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n\nMind: Program configuration must be set in /etc/korvalde/legacy_vemtic_app.json\n"
                      "Program options in legacy_vemtic_app.json:\n"),
            std::string::npos);
  // Every key the program reads, with its default as the program writes it and what it takes.
  const boost::property_tree::ptree written = WrittenDefaults();
  // Guards the loop below, which would pass without checking anything if the tree were empty.
  ASSERT_EQ(written.size(), 17u);
  for (const auto& [key, value] : written) {
    // The line break in the search text makes sure that the key starts a row and is not just
    // mentioned in another one.
    const size_t line = text.find("\n\"" + key + "\": ");
    ASSERT_NE(line, std::string::npos) << key << "\n" << text;
    // `line` is the line break in front of the row. With breaks at 10 and 50, the row starts at 11
    // and has 50 - 10 - 1 = 39 characters.
    const std::string row = text.substr(line + 1, text.find('\n', line + 1) - line - 1);
    // Takes the last "; default " up to the end of the row, so nothing may follow the default. A
    // row without one makes substr throw, which fails the test as well.
    EXPECT_EQ(row.substr(row.rfind("; default ")), "; default \"" + value.data() + "\"") << row;
  }
  for (const char* row : {"\"graphic_level\": \"KorvaldeFb\" (or \"korvalde\") | \"CairoFb\" | \"CairoFbClipped\"",
                          "\"connection_timeout\": milliseconds a connect or a send to the master may take, 1000 to 60000",
                          "\"width\": pixels, 1 to 4096; default \"800\"", "\"maintenance\"", "\"ip\": IPv4 address"}) {
    EXPECT_NE(text.find(row), std::string::npos) << row << "\n" << text;
  }
  EXPECT_EQ(text.find("maintanance"), std::string::npos);
  const auto& info = vemtic::ProgramBuildInfo();
  EXPECT_EQ(Parse({"-v", "revision"}), std::make_pair(1, std::string(info.revision) + "\n"));
  EXPECT_EQ(Parse({"--version", "Version"}), std::make_pair(1, std::string(info.version) + "\n"));
  // An unknown name is no error: it prints an empty line and returns 1 like a known one. Only a
  // missing value or an unknown option throws.
  EXPECT_EQ(Parse({"-v", "nothing"}), std::make_pair(1, std::string("\n")));
  const std::string all = Parse({"-v", "All"}).second;
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 4) << all;
  EXPECT_THROW(Parse({"--version"}), std::invalid_argument);
  EXPECT_THROW(Parse({"--colour"}), std::invalid_argument);
}

// The reference page that --help points at lists every key of the file with the default the
// program writes, and nothing else.
TEST(CommandLine, SettingsReferenceHoldsEveryKeyWithItsDefault) {
  const std::string help = Parse({"--help"}).second;
  EXPECT_NE(help.find("\nEvery settings file of the display and its keys: docs/settings.md\n"), std::string::npos)
      << help;

  std::ifstream page(SETTINGS_REFERENCE);
  ASSERT_TRUE(page.is_open()) << SETTINGS_REFERENCE;
  std::map<std::string, std::string> listed;  // key -> default column
  bool in_section = false;
  for (std::string line; std::getline(page, line);) {
    // Each "## " heading switches the section on or off, so tables of other settings files on the
    // page are passed over. Deeper headings such as "### " don't match and change nothing.
    if (line.rfind("## ", 0) == 0) in_section = line == "## `legacy_vemtic_app.json`";
    // Rows for keys start with a backtick in the first cell, which leaves out the table's heading
    // and its separator line.
    if (!in_section || line.rfind("| `", 0) != 0) continue;
    std::vector<std::string> cells;
    // Without its first bar the row splits into key, description and default: "| `port` | text |
    // \"5012\" |" gives three cells, with the key at 0 and the default at 2.
    std::stringstream row(line.substr(1));
    for (std::string cell; std::getline(row, cell, '|');) cells.push_back(cell);
    ASSERT_GE(cells.size(), 3u) << line;
    auto trimmed = [](std::string text) {
      // A cell of blanks only becomes empty here; the next line then finds nothing, and npos + 1
      // wraps to 0, which is harmless on an empty text.
      text.erase(0, text.find_first_not_of(' '));
      text.erase(text.find_last_not_of(' ') + 1);
      return text;
    };
    const std::string key = trimmed(cells[0]);
    // Cuts off the backticks: `port` has 6 characters, and the 4 from position 1 are the key.
    listed[key.substr(1, key.size() - 2)] = trimmed(cells[2]);
  }

  const boost::property_tree::ptree written = WrittenDefaults();
  std::map<std::string, std::string> expected;
  // The page shows defaults in quotes as the file does, so an empty default has to appear there as
  // "".
  for (const auto& [key, value] : written) expected[key] = "\"" + value.data() + "\"";
  // Equal maps mean that no key is missing, none is left over and no default differs.
  EXPECT_EQ(listed, expected);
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
  // CAIRO keeps its name in the file and in graphic_level, but it selects the same engine code as
  // CAIRO_CLIPPED.
  for (const Case& c : {Case{KORVALDE, "KorvaldeFb", VemticApp::kEngineLegacyFb},
                        Case{CAIRO_CLIPPED, "CairoFbClipped", VemticApp::kEngineCairoClipped},
                        Case{CAIRO, "CairoFb", VemticApp::kEngineCairoClipped}}) {
    SCOPED_TRACE(c.level);
    // Each round starts without a file, so no choice of the round before can pass for this one's.
    std::filesystem::remove(path);
    ::LegacyAppConfiguration written;
    // The setter may report false for CAIRO without failing the test; whether the choice arrived
    // is decided by graphic_level below.
    ASSERT_TRUE(written.setGraphicsEngine(c.engine) || c.engine == CAIRO);
    ASSERT_TRUE(written.setMasterPort(6001));
    ASSERT_TRUE(written.setMasterIP("192.168.3.40"));
    // There is no separate save step: after the setters, the load below has to find the values on
    // disk.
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
