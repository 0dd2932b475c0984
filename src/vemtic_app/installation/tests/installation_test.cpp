// Installation and update check in a temporary root: tar, unzip, find, cp, mkdir, rm, chmod
// and the "-v revision" probes run for real on fixtures there; rpm, boot-recovery, sync and
// the install script are recorded and answered from a script.
#include "installation/installation.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "camera_bundle_test/bundle_fixture.h"
#include "display_std_lib/command_runner.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "vemtic_test/temp_root.h"

namespace {

namespace fs = std::filesystem;
using Argv = std::vector<std::string>;
using VemticApp::FileListElement;
using VemticApp::Installation;
using camhub::test::MakeBundle;
using vemtic::log::Severity;
using vemtic::test::ReadFile;
using vemtic::test::WriteFile;
using namespace std::chrono_literals;

class RecordingHost : public VemticApp::InstallationHost {
 public:
  void ScreenAddDownloadText(const std::string& section, const std::string& text) override {
    events.push_back("text " + section + ": " + text);
  }
  void ScreenAddDownloadBar(int mode, const std::string& section, int value) override {
    events.push_back("bar" + std::to_string(mode) + " " + section + ": " + std::to_string(value));
  }
  void SuspendHeartbeats() override { events.push_back("heartbeats"); }
  void CameraUpdate() override { events.push_back("camera_update"); }
  std::vector<std::string> Without(const std::string& kind) const {
    std::vector<std::string> out;
    for (const auto& e : events)
      if (e != kind) out.push_back(e);
    return out;
  }
  std::vector<std::string> events;
};

vemtic::CommandResult Answer(int exit_code, std::string output = "", bool started = true, int signal = 0) {
  vemtic::CommandResult r;
  r.started = started;
  r.exit_code = exit_code;
  r.signal = signal;
  r.output = std::move(output);
  return r;
}

// Records every command; the file tools and the probes run for real (with the time-out asked
// for), everything else is answered by the responder.
class FixtureRunner : public vemtic::RecordingCommandRunner {
 public:
  vemtic::CommandResult Run(const Argv& argv, std::chrono::milliseconds timeout) override {
    vemtic::CommandResult answer = RecordingCommandRunner::Run(argv, timeout);
    static const std::set<std::string> real = {"tar", "unzip", "find", "cp", "mkdir", "rm", "chmod", "env"};
    return real.count(argv[0]) ? process_.Run(argv, timeout) : answer;
  }

 private:
  vemtic::ProcessCommandRunner process_;
};

// A temporary root with the data path, the rpm database and the program folder; the
// command runner runs the file tools for real and answers everything else from a script.
class InstallationTest : public ::testing::Test {
 protected:
  InstallationTest() {
    data_ = root_.path() + "/data";
    fs::create_directories(data_);
    rpm_db_ = root_.Prepare("/var/lib/rpm/x");
    rpm_db_ = fs::path(rpm_db_).parent_path().string();
    runner_.SetResponder([this](const Argv& argv) {
      auto it = script_.find(argv[0]);
      return it != script_.end() ? it->second : Answer(0);
    });
  }

  std::vector<Argv> Calls() const { return runner_.Calls(); }
  std::vector<std::string> Programs() const {
    std::vector<std::string> out;
    for (const auto& c : runner_.Calls()) out.push_back(c[0]);
    return out;
  }
  // Runs a fixture tool for real (outside the recorded commands).
  void Tool(const Argv& argv) {
    auto r = process_.Run(argv, 20000ms);
    ASSERT_TRUE(r.ok()) << r.output;
  }
  // The rpm archive as the download file store keeps it, with these files.
  void StoreArchive(const std::map<std::string, std::string>& files) {
    vemtic::test::TempDir staging;
    for (const auto& [name, content] : files) {
      fs::create_directories(fs::path(staging / name).parent_path());
      WriteFile(staging / name, content);
    }
    Tool({"tar", "-czf", data_ + "/q-9-sb.tar.gz", "-C", staging.path(), "."});
  }
  void StoreZip(const std::string& path, const std::vector<std::string>& names) {
    fs::create_directories(fs::path(path).parent_path());
    Argv argv = {"/usr/bin/python3", "-c",
                 "import sys, zipfile\n"
                 "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                 "    [z.writestr(n, 'content of ' + n) for n in sys.argv[2:]]\n",
                 path};
    argv.insert(argv.end(), names.begin(), names.end());
    Tool(argv);
  }
  // A component that answers "-v <revision>" with the text.
  void Probe(const std::string& dir, const std::string& id, const std::string& script_body) {
    const std::string path = root_.Prepare("/opt/korvalde/" + dir + "/" + id);
    WriteFile(path, "#!/bin/sh\n" + script_body + "\n");
    ::chmod(path.c_str(), 0755);
  }
  std::string D() const { return data_ + "/download_install"; }

  vemtic::test::TempRoot root_;
  std::string data_;
  std::string rpm_db_;
  std::map<std::string, vemtic::CommandResult> script_;
  vemtic::ProcessCommandRunner process_;
  FixtureRunner runner_;
  vemtic::ScopedCommandRunner scope_{runner_};
  RecordingHost host_;
  vemtic::log::Capture log_;
  Installation installation_{host_, root_.path() + "/data/"};
};

const std::string kFiveRpms[] = {"app-a-1.0-r0.armv7.rpm", "app-b-1.0-r0.armv7.rpm", "base-2.1-r0.armv7.rpm",
                                 "qtx-camera2-1.0+git0+abc-r0.armv7.rpm", "zz-9-r0.armv7.rpm"};

std::map<std::string, std::string> FiveRpmArchive(const std::string& script = "#!/bin/sh\necho installing\n") {
  std::map<std::string, std::string> files = {{"install_display_rpms.sh", script}};
  for (const auto& rpm : kFiveRpms) files[rpm] = "rpm";
  return files;
}

TEST_F(InstallationTest, OnlyTheExactNamesArePackages) {
  const std::pair<const char*, const char*> cases[] = {
      {"q-9-sb.tar.gz", nullptr}, {"Q-9-SB.tar.gz.old", nullptr}, {"Q-9-SWU.SWU", nullptr},
      {"cam/cam_sb.zip", nullptr}, {"", nullptr}, {"vemprj.ps", nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(installation_.DownloadInstall(c.first), 0u) << c.first;
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(host_.events.empty());
}

TEST_F(InstallationTest, RpmArchiveIsUnpackedAndInstalledWhileTheBarFollows) {
  StoreArchive(FiveRpmArchive());
  WriteFile(data_ + "/download_install_old", "old");
  WriteFile(data_ + "/keep.txt", "kept");
  fs::create_directories(D());
  WriteFile(D() + "/leftover.rpm", "old");
  WriteFile(rpm_db_ + "/__db.001", "");
  WriteFile(rpm_db_ + "/__db.002", "");
  WriteFile(rpm_db_ + "/Packages", "db");
  script_["./install_display_rpms.sh"] = Answer(0,
      "Preparing...\n"
      "Updating / installing app-a-1.0 and app-b-1.0\n"  // two names: the first in listing order counts
      "app-a-1.0 again\n"                                 // a package counts once
      "\n"
      "installing app-b-1.0\n"
      "installing base-2.1\n"
      "installing qtx-camera2-1.0+git0+abc\n"
      "cleaning up\n"
      "installing zz-9");  // the last piece has no line feed

  EXPECT_EQ(installation_.DownloadInstall("Q-9-SB.tar.gz"), 0u);

  const std::vector<Argv> expected = {
      {"rm", "-rf", "--", data_ + "/download_install", data_ + "/download_install_old"},
      {"mkdir", "--", D()},
      {"cp", "-r", "--", data_ + "/q-9-sb.tar.gz", D() + "/."},
      {"tar", "-x", "-f", D() + "/q-9-sb.tar.gz", "-C", D()},
      {"chmod", "744", "--", D() + "/install_display_rpms.sh"},
      {"rm", "-f", "--", rpm_db_ + "/__db.001", rpm_db_ + "/__db.002"},
      {"rpm", "-vv", "--rebuilddb", "--dbpath", rpm_db_},
      {"./install_display_rpms.sh"},
  };
  EXPECT_EQ(Calls(), expected);
  EXPECT_EQ(runner_.Directories().back(), D());
  EXPECT_FALSE(fs::exists(data_ + "/download_install_old"));
  EXPECT_FALSE(fs::exists(D() + "/leftover.rpm"));
  EXPECT_EQ(ReadFile(data_ + "/keep.txt"), "kept");
  EXPECT_TRUE(fs::exists(D() + "/" + kFiveRpms[3]));
  EXPECT_EQ(fs::status(D() + "/install_display_rpms.sh").permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  EXPECT_FALSE(fs::exists(rpm_db_ + "/__db.001"));
  EXPECT_TRUE(fs::exists(rpm_db_ + "/Packages"));

  const std::vector<std::string> screen = {
      "text Installing: copy and unzip Q-9-SB.tar.gz", "heartbeats",
      "text Installing: start install process...", "heartbeats",
      "bar0 Installing: 3",
      "bar1 Installing: 1",
      "bar1 Installing: 2",
      "bar1 Installing: 3",
      "bar1 Installing: 4", "text Installing: Restarting...",
      "text Installing: Restarting...",  // every later line
      "bar1 Installing: 5", "text Installing: Restarting...",
  };
  EXPECT_EQ(host_.events, screen);
  EXPECT_TRUE(log_.Contains(Severity::info, "Install application 1 - app-a-1.0"));
  EXPECT_TRUE(log_.Contains(Severity::info, "Install application 2 - app-b-1.0"));
  EXPECT_TRUE(log_.Contains(Severity::info, "rpm file count:5"));
  EXPECT_TRUE(log_.Contains(Severity::info, "system(cp -r -- " + data_ + "/q-9-sb.tar.gz " + D() + "/.)"));
}

TEST_F(InstallationTest, InstallScriptMissingEmptyOrNoFile) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    std::vector<std::string> programs;  // clean, copy, unpack and the database ran; the script did not
    const char* error;
  };
  const Case cases[] = {
      {"missing", {{"a-1.rpm", "x"}}, {"rm", "mkdir", "cp", "tar", "rpm"},
       "Install skript does not exist - installation failed"},
      {"empty", {{"install_display_rpms.sh", ""}}, {"rm", "mkdir", "cp", "tar", "chmod", "rpm"},
       "File size of install skript is 0"},
      {"folder", {{"install_display_rpms.sh/inner", "x"}}, {"rm", "mkdir", "cp", "tar", "rpm"},
       "Install skript is no regular file"},
  };
  for (const auto& c : cases) {
    runner_.Clear();
    log_.Clear();
    StoreArchive(c.files);
    EXPECT_EQ(installation_.DownloadInstall("Q-9-SB.tar.gz"), kInstallScriptMissing) << c.name;
    EXPECT_EQ(Programs(), c.programs) << c.name;
    EXPECT_TRUE(log_.Contains(Severity::error, c.error)) << c.name;
  }
}

// A symbolic link is no regular file: it is neither made executable nor run.
TEST_F(InstallationTest, InstallScriptLinkIsRefused) {
  vemtic::test::TempDir staging;
  WriteFile(staging / "target.sh", "#!/bin/sh\n");
  fs::create_symlink("target.sh", staging / "install_display_rpms.sh");
  Tool({"tar", "-czf", data_ + "/q-9-sb.tar.gz", "-C", staging.path(), "."});
  EXPECT_EQ(installation_.DownloadInstall("Q-9-SB.tar.gz"), kInstallScriptMissing);
  EXPECT_EQ(Programs(), (std::vector<std::string>{"rm", "mkdir", "cp", "tar", "rpm"}));
}

TEST_F(InstallationTest, FailingStepsEndTheRpmInstallation) {
  struct Case {
    const char* name;
    std::map<std::string, vemtic::CommandResult> script;
    bool store;
    std::vector<std::string> programs;
    const char* error;
  };
  const Case cases[] = {
      {"package not stored", {}, false, {"rm", "mkdir", "cp"}, "download_install: copy file 'q-9-sb.tar.gz' - failed: exit code 1"},
      {"rpm fails", {{"rpm", Answer(3)}}, true, {"rm", "mkdir", "cp", "tar", "chmod", "rpm"}, "init rpm database - failed: exit code 3"},
      {"rpm killed", {{"rpm", Answer(137, "", true, 9)}}, true, {"rm", "mkdir", "cp", "tar", "chmod", "rpm"},
       "init rpm database - failed: ended by signal 9"},
      {"script cannot start", {{"./install_display_rpms.sh", Answer(-1, "", false)}}, true,
       {"rm", "mkdir", "cp", "tar", "chmod", "rpm", "./install_display_rpms.sh"}, "could not be started"},
  };
  for (const auto& c : cases) {
    runner_.Clear();
    log_.Clear();
    script_ = c.script;
    fs::remove(data_ + "/q-9-sb.tar.gz");
    if (c.store) StoreArchive(FiveRpmArchive());
    EXPECT_EQ(installation_.DownloadInstall("Q-9-SB.tar.gz"), kInstallStepFailed) << c.name;
    EXPECT_EQ(Programs(), c.programs) << c.name;
    EXPECT_TRUE(log_.Contains(Severity::error, c.error)) << c.name;
  }
}

TEST_F(InstallationTest, CorruptArchiveFailsTheUnpack) {
  WriteFile(data_ + "/q-9-sb.tar.gz", "not an archive");
  EXPECT_EQ(installation_.DownloadInstall("Q-9-SB.tar.gz"), kInstallStepFailed);
  EXPECT_EQ(Programs(), (std::vector<std::string>{"rm", "mkdir", "cp", "tar"}));
}

TEST_F(InstallationTest, ProgressBarOverScriptOutput) {
  struct Case {
    const char* name;
    std::vector<std::string> rpms;
    std::string output;
    std::vector<std::string> events;
  };
  const std::string overlong(5000, 'x');
  const Case cases[] = {
      {"no rpm files", {}, "a\nb\n", {"bar0 Installing: 1"}},
      {"one rpm file", {"one-1.rpm"}, "one\n", {"bar0 Installing: 1", "bar1 Installing: 1", "text Installing: Restarting..."}},
      {"unmatched and empty lines", {"a-1.rpm", "b-1.rpm", "c-1.rpm"}, "\n\nnothing\n", {"bar0 Installing: 1"}},
      {"name inside an overlong line", {"a-1.rpm", "b-1.rpm", "c-1.rpm"}, overlong + "b" + overlong + "\n",
       {"bar0 Installing: 1", "bar1 Installing: 1"}},
      {"file without dash", {"plain.rpm", "x-1.rpm", "y-1.rpm"}, "plain.rpm\n",
       {"bar0 Installing: 1", "bar1 Installing: 1"}},
  };
  for (const auto& c : cases) {
    vemtic::test::TempDir dir;
    for (const auto& rpm : c.rpms) WriteFile(dir / rpm, "");
    WriteFile(dir / ".hidden.rpm", "");
    host_.events.clear();
    script_["./install"] = Answer(0, c.output);
    EXPECT_EQ(installation_.SystemcallAndErrorHandlingProgressBar(dir.path(), {"./install"}, "d"), 0u) << c.name;
    EXPECT_EQ(host_.events, c.events) << c.name;
  }
  // The script's own status is no result.
  script_["./install"] = Answer(2, "");
  vemtic::test::TempDir dir;
  EXPECT_EQ(installation_.SystemcallAndErrorHandlingProgressBar(dir.path(), {"./install"}, "d"), 0u);
  script_["./install"] = Answer(-1, "", false);
  EXPECT_EQ(installation_.SystemcallAndErrorHandlingProgressBar(dir.path(), {"./install"}, "d"), 0xFFFFFFFFu);
}

TEST_F(InstallationTest, SystemImageIsCopiedAndTheRecoveryStarts) {
  const std::string cache = root_.path() + "/userdata/cache";
  const std::string local = root_.path() + "/userdata/localupdate";
  fs::create_directories(cache);
  fs::create_directories(local);
  WriteFile(cache + "/q-9-swu.swu", "image");
  EXPECT_EQ(installation_.DownloadInstall("Q-9-SWU.swu"), 0u);
  const std::vector<Argv> expected = {
      {"cp", "-rf", "--", cache + "/q-9-swu.swu", local + "/q9-update.swu"}, {"sync"}, {"boot-recovery"}};
  EXPECT_EQ(Calls(), expected);
  EXPECT_EQ(ReadFile(local + "/q9-update.swu"), "image");
  EXPECT_EQ(host_.events, (std::vector<std::string>{"text Installing: copy and install Q-9-SWU.swu", "heartbeats"}));
  EXPECT_TRUE(log_.Contains(Severity::info, "download_install: restart"));

  // Without the stored image nothing restarts.
  runner_.Clear();
  fs::remove(cache + "/q-9-swu.swu");
  EXPECT_EQ(installation_.DownloadInstall("Q-9-SWU.swu"), kInstallStepFailed);
  EXPECT_EQ(Programs(), (std::vector<std::string>{"cp"}));
}

TEST_F(InstallationTest, CameraBundleIsUnpackedWhereItWasStored) {
  const std::string cam = data_ + "/cam";
  StoreZip(cam + "/cam_sb.zip", {"camera_info.json", "fw/outer.bin"});
  WriteFile(cam + "/old.bin", "old");
  fs::create_directories(cam + "/fw");
  WriteFile(cam + "/fw/stale.bin", "old");
  WriteFile(data_ + "/vemprj.ps", "project");
  EXPECT_EQ(installation_.DownloadInstall("CAM/CAM_SB.ZIP"), 0u);
  // unzip unpacks into a private folder below the bundle's own; the files are moved from there.
  const std::vector<Argv> calls = Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], (Argv{"find", cam, "(", "-type", "f", "-o", "-type", "l", ")", "!", "-name", "cam_sb.zip",
                            "-delete"}));
  ASSERT_EQ(calls[1].size(), 5u);
  EXPECT_EQ(Argv(calls[1].begin(), calls[1].end() - 1), (Argv{"unzip", "-o", cam + "/cam_sb.zip", "-d"}));
  EXPECT_EQ(calls[1][4].rfind(cam + "/.cam_sb_unpack.", 0), 0u) << calls[1][4];
  EXPECT_FALSE(fs::exists(calls[1][4]));
  EXPECT_EQ(calls[2], Argv{"sync"});
  EXPECT_FALSE(fs::exists(cam + "/old.bin"));
  EXPECT_FALSE(fs::exists(cam + "/fw/stale.bin"));
  EXPECT_EQ(ReadFile(cam + "/camera_info.json"), "content of camera_info.json");
  EXPECT_EQ(ReadFile(cam + "/fw/outer.bin"), "content of fw/outer.bin");
  EXPECT_TRUE(fs::exists(cam + "/cam_sb.zip"));
  EXPECT_EQ(ReadFile(data_ + "/vemprj.ps"), "project");
  EXPECT_EQ(host_.events, (std::vector<std::string>{"text CAM/CAM_SB.ZIP: unzip " + cam + "/cam_sb.zip", "heartbeats",
                                                    "camera_update"}));
  EXPECT_TRUE(log_.Contains(Severity::info, "cam_sb.zip downloaded to " + cam));
}

TEST_F(InstallationTest, CameraBundleOutsideTheDataPathOrWithPatternsIsRefused) {
  WriteFile(data_ + "/vemprj.ps", "project");
  for (const char* value : {"../CAM/CAM_SB.ZIP", "CAM/CAM_SB.ZIP/../../x.zip", "CAM/CAM_SB.ZIP/..",
                            "x/../../CAM/CAM_SB.ZIP", "CAM/CAM_SB.ZIP*", "CAM/CAM_SB.ZIP/../../../../etc/x"}) {
    EXPECT_EQ(installation_.DownloadInstall(value), kInstallStepFailed) << value;
  }
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(host_.events.empty());
  EXPECT_EQ(ReadFile(data_ + "/vemprj.ps"), "project");
  // A deeper folder of the data path is fine.
  StoreZip(data_ + "/sub/cam/cam_sb.zip", {"camera_info.json"});
  EXPECT_EQ(installation_.DownloadInstall("SUB/CAM/CAM_SB.ZIP"), 0u);
  EXPECT_EQ(ReadFile(data_ + "/sub/cam/camera_info.json"), "content of camera_info.json");
}

TEST_F(InstallationTest, CameraBundlesNeverWriteThroughALink) {
  const std::string cam = data_ + "/cam";
  vemtic::test::TempDir outside;  // beyond the data path and the settings root
  // The first bundle brings a link to the outside, the second a file below that link.
  fs::create_directories(cam);
  MakeBundle(cam + "/cam_sb.zip", {{"camera_info.json", "{}"}, {"evil", outside.path(), true}});
  EXPECT_EQ(installation_.DownloadInstall("CAM/CAM_SB.ZIP"), kInstallStepFailed);
  EXPECT_FALSE(fs::is_symlink(cam + "/evil"));
  EXPECT_TRUE(log_.Contains(Severity::error, "holds the link 'evil'"));
  EXPECT_EQ(host_.Without("heartbeats").back(), "text CAM/CAM_SB.ZIP: unzip " + cam + "/cam_sb.zip");
  fs::remove(cam + "/cam_sb.zip");
  StoreZip(cam + "/cam_sb.zip", {"evil/payload.bin"});
  EXPECT_EQ(installation_.DownloadInstall("CAM/CAM_SB.ZIP"), 0u);
  EXPECT_EQ(ReadFile(cam + "/evil/payload.bin"), "content of evil/payload.bin");
  EXPECT_TRUE(fs::is_empty(outside.path()));

  // A link left below the folder from before (as unzip made it) goes with the clean.
  fs::remove_all(cam + "/evil");
  fs::create_directory_symlink(outside.path(), cam + "/evil");
  EXPECT_EQ(installation_.DownloadInstall("CAM/CAM_SB.ZIP"), 0u);
  EXPECT_FALSE(fs::is_symlink(cam + "/evil"));
  EXPECT_EQ(ReadFile(cam + "/evil/payload.bin"), "content of evil/payload.bin");
  EXPECT_TRUE(fs::is_empty(outside.path()));

  // Neither the bundle nor its folder may be a link out of the data path.
  const std::size_t calls = Calls().size();
  StoreZip(outside / "cam_sb.zip", {"payload.bin"});
  fs::remove(cam + "/cam_sb.zip");
  fs::create_symlink(outside / "cam_sb.zip", cam + "/cam_sb.zip");
  EXPECT_EQ(installation_.DownloadInstall("CAM/CAM_SB.ZIP"), kInstallStepFailed);
  fs::remove_all(cam);
  fs::create_directory_symlink(outside.path(), cam);
  EXPECT_EQ(installation_.DownloadInstall("CAM/CAM_SB.ZIP"), kInstallStepFailed);
  EXPECT_EQ(Calls().size(), calls);
  EXPECT_FALSE(fs::exists(outside / "payload.bin"));
}

// The link hides behind an end record that claims one entry: a reader that trusts the count
// sees no link, and unzip makes it. The second bundle's file would then go through it into a
// folder outside the root.
TEST_F(InstallationTest, CameraBundleWithAHiddenLinkIsRefused) {
  const std::string cam = data_ + "/cam";
  vemtic::test::TempDir outside;
  fs::create_directories(cam);
  WriteFile(cam + "/camera_info.json", "from the last good bundle");
  MakeBundle(cam + "/cam_sb.zip", {{"cam_out.bin", "O"}, {"sub", outside.path(), true}}, 1);
  EXPECT_EQ(installation_.DownloadInstall("CAM/CAM_SB.ZIP"), kInstallStepFailed);
  EXPECT_TRUE(log_.Contains(Severity::error, "camera bundle " + cam +
                                                 "/cam_sb.zip has a directory of 2 entries while its end record "
                                                 "claims 1 - installation failed"));
  EXPECT_FALSE(fs::exists(cam + "/sub"));
  // Refused before the clean: the folder keeps what the last good bundle left.
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(ReadFile(cam + "/camera_info.json"), "from the last good bundle");
  EXPECT_EQ(host_.Without("heartbeats").back(), "text CAM/CAM_SB.ZIP: unzip " + cam + "/cam_sb.zip");

  MakeBundle(cam + "/cam_sb.zip", {{"sub/evil.txt", "evil"}, {"camera_info.json", "{}"}});
  EXPECT_EQ(installation_.DownloadInstall("CAM/CAM_SB.ZIP"), 0u);
  EXPECT_TRUE(fs::is_empty(outside.path()));
  EXPECT_EQ(ReadFile(cam + "/sub/evil.txt"), "evil");
  EXPECT_EQ(host_.events.back(), "camera_update");
}

TEST_F(InstallationTest, CorruptCameraBundleAsksNoCameraUpdate) {
  fs::create_directories(data_ + "/cam");
  WriteFile(data_ + "/cam/cam_sb.zip", "not a zip");
  EXPECT_EQ(installation_.DownloadInstall("CAM/CAM_SB.ZIP"), kInstallStepFailed);
  EXPECT_EQ(host_.Without("heartbeats").back(), "text CAM/CAM_SB.ZIP: unzip " + data_ + "/cam/cam_sb.zip");
}

TEST_F(InstallationTest, FileListGivesTheInstalledComponents) {
  struct Case {
    const char* name;
    std::string text;
    int count;
    std::vector<FileListElement> list;
  };
  const std::string overlong(3000, 'y');
  const Case cases[] = {
      {"empty", "", 0, {}},
      {"components",
       "qtx-camera2-1.0+git0+0123456789-r0.armv7.rpm\n"
       "legacy-vemtic-app-1.0+git0+abc-r0.armv7.rpm extra\n",
       2, {{"qtx_camera2", "0123456789"}, {"legacy_vemtic_app", "abc"}}},
      {"unmatched lines count", "no marks here\n\nbase-1.0+git0+1\nx-r0.armv7-1.0+git0+2\n", 4, {}},
      {"last piece without line feed", "a-1.0+git0+1-r0.armv7\nb-1.0+git0+2-r0.armv7", 1, {{"a", "1"}}},
      {"empty revision", "a-1.0+git0+-r0.armv7\n", 1, {{"a", ""}}},
      {"overlong line", overlong + "-1.0+git0+" + overlong + "-r0.armv7\n", 1, {{overlong, overlong}}},
  };
  for (const auto& c : cases) {
    fs::create_directories(D());
    WriteFile(D() + "/filelist.txt", c.text);
    std::vector<FileListElement> list;
    EXPECT_EQ(installation_.CheckUpdateOccured(list), c.count) << c.name;
    EXPECT_EQ(list, c.list) << c.name;
    EXPECT_FALSE(fs::exists(D() + "/filelist.txt")) << c.name;
  }
  std::vector<FileListElement> none;
  EXPECT_EQ(installation_.CheckUpdateOccured(none), 0);
}

TEST_F(InstallationTest, MarkersAreLoggedAndDeleted) {
  fs::create_directories(D());
  WriteFile(D() + "/install_success", "");
  WriteFile(D() + "/install_failed", "");
  std::vector<FileListElement> list;
  EXPECT_EQ(installation_.CheckUpdateOccured(list), 0);
  EXPECT_TRUE(log_.Contains(Severity::info, "last update was successful"));
  EXPECT_TRUE(log_.Contains(Severity::info, "last update failed"));
  EXPECT_FALSE(fs::exists(D() + "/install_success"));
  EXPECT_FALSE(fs::exists(D() + "/install_failed"));
  EXPECT_EQ(host_.events, (std::vector<std::string>{"heartbeats", "heartbeats"}));
}

TEST_F(InstallationTest, CheckFindsEveryComponentWithItsRevision) {
  const std::string full = "0123456789abcdef0123456789abcdef01234567";
  Probe("camhub", "qtx_camera2", "echo \"revision " + full + "\"");
  Probe("voltwatch", "voltwatch", "echo \"$2\"");
  Probe("camhub", "qtx_camera2_update", "echo \"$2\"");
  Probe("legacy_vemtic_app", "legacy_vemtic_app", "[ \"$1\" = -v ] && [ \"$XDG_RUNTIME_DIR\" = /run/user/0 ] && echo \"$2\"");
  std::vector<FileListElement> list = {
      {"qtx_camera2", full.substr(0, 10)}, {"zum_voltwatch", "42"}, {"legacy_vemtic_app", "abc"},
      {"qtx_camera2_update", "9"}};
  EXPECT_TRUE(installation_.CheckUpdateOk(list, 3));
  EXPECT_TRUE(fs::exists(D() + "/install_success"));
  EXPECT_FALSE(fs::exists(D() + "/install_failed"));
  EXPECT_EQ(host_.Without("heartbeats"),
            (std::vector<std::string>{"bar0 Install check success: 3", "bar1 Install check success: 1",
                                      "bar1 Install check success: 2", "bar1 Install check success: 3",
                                      "bar1 Install check success: 4"}));
  EXPECT_EQ(Calls()[0], (Argv{"env", "XDG_RUNTIME_DIR=/run/user/0",
                              root_.path() + "/opt/korvalde/camhub/qtx_camera2", "-v", full.substr(0, 10)}));
  EXPECT_EQ(Calls().back(), Argv{"sync"});
}

TEST_F(InstallationTest, CheckReportsMissingAndWrongComponents) {
  Probe("camhub", "touchfeed", "echo 1.999-old-revision");
  Probe("slow", "slow", "sleep 20");
  WriteFile(root_.path() + "/outside", "#!/bin/sh\necho 1\n");
  std::vector<FileListElement> list = {
      {"touchfeed", "2.000"}, {"panelcfg", "1"}, {"slow", "1"}, {"__", "1"}, {"..", "1"}};
  installation_.SetProbeTimeout(300ms);
  const auto start = std::chrono::steady_clock::now();
  // A name that is no plain component name never becomes a path.
  list.push_back({"../../outside", "1"});
  EXPECT_FALSE(installation_.CheckUpdateOk(list, 6));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);  // the slow probe was stopped
  EXPECT_TRUE(fs::exists(D() + "/install_failed"));
  EXPECT_FALSE(fs::exists(D() + "/install_success"));
  EXPECT_TRUE(log_.Contains(Severity::error, "application update failed :'touchfeed' (id is):1.999 != 2.000 (should be)"));
  EXPECT_TRUE(log_.Contains(Severity::error, "application update failed :'panelcfg' does not exist"));
  EXPECT_TRUE(log_.Contains(Severity::error, "application update failed :'slow' (id is): != 1 (should be)"));
  EXPECT_TRUE(log_.Contains(Severity::error, "application update failed :'../../outside' does not exist"));
  const auto screen = host_.Without("heartbeats");
  EXPECT_NE(std::find(screen.begin(), screen.end(), "text touchfeed: wrong version after installation"), screen.end());
  EXPECT_NE(std::find(screen.begin(), screen.end(), "text panelcfg: missing after installation"), screen.end());
  EXPECT_EQ(screen.back(), "bar1 Install check success: 6");
  for (const auto& call : Calls()) {
    for (const auto& word : call) EXPECT_EQ(word.find("outside"), std::string::npos);
  }
}

TEST_F(InstallationTest, CheckWithoutListedComponents) {
  std::vector<FileListElement> list;
  // Lines were read but none named a component: success.
  EXPECT_TRUE(installation_.CheckUpdateOk(list, 2));
  EXPECT_EQ(host_.events, (std::vector<std::string>{"bar0 Install check success: 2"}));
  EXPECT_TRUE(fs::exists(D() + "/install_success"));
  // Nothing was read: no bar, no probe.
  fs::remove(D() + "/install_success");
  host_.events.clear();
  list = {{"x", "1"}};
  EXPECT_TRUE(installation_.CheckUpdateOk(list, 0));
  EXPECT_TRUE(host_.events.empty());
  EXPECT_EQ(Programs(), (std::vector<std::string>{"sync", "sync"}));
}

// The whole cycle across starts: install, check at the next start, marker at the one after.
TEST_F(InstallationTest, UpdateCycleAcrossStarts) {
  Probe("legacy_vemtic_app", "legacy_vemtic_app", "echo 7");
  fs::create_directories(D());
  WriteFile(D() + "/filelist.txt", "legacy-vemtic-app-1.0+git0+7-r0.armv7.rpm\n");
  std::vector<FileListElement> list;
  const int count = installation_.CheckUpdateOccured(list);
  ASSERT_EQ(count, 1);
  EXPECT_TRUE(installation_.CheckUpdateOk(list, count));
  std::vector<FileListElement> next;
  EXPECT_EQ(installation_.CheckUpdateOccured(next), 0);
  EXPECT_TRUE(log_.Contains(Severity::info, "last update was successful"));
  EXPECT_FALSE(fs::exists(D() + "/install_success"));
}

}  // namespace
