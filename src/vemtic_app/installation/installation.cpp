/*
 * Picks one of three install paths by a package's name and, in a later call, compares the programs
 * on disk with a file list of revisions. The install paths work on the lower-case form of the name
 * and give up at a failing step; the rpm path ends in the install script, the image path in
 * boot-recovery, the bundle path in the host's CameraUpdate. The check shares no variables with
 * the install, only files in download_dir_. CheckUpdateOccured has to run before CheckUpdateOk: it
 * supplies the list and the count, and clears the old markers before a new one is written.
 */
#include "installation/installation.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "camhub/camera_bundle.h"
#include "display_std_lib/command_runner.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"

namespace VemticApp {
namespace {

namespace fs = std::filesystem;

// DownloadInstall compares the first two names with the whole value, case included, and looks for
// the third anywhere inside the value.
const char* const kRpmArchive = "Q-9-SB.tar.gz";
const char* const kSystemImage = "Q-9-SWU.swu";
const char* const kCameraBundle = "CAM/CAM_SB.ZIP";
const char* const kInstallScript = "install_display_rpms.sh";
const char* const kDownloadDir = "download_install";
const char* const kFileList = "filelist.txt";
const char* const kSuccessMarker = "install_success";
const char* const kFailureMarker = "install_failed";
const char* const kInstalling = "Installing";
const char* const kCheckSection = "Install check success";
// The two marks enclose the revision: "zum-voltwatch-1.0+git0+abc123-r0.armv7" gives the component
// "zum_voltwatch" and the revision "abc123".
const char* const kComponentMark = "-1.0+git0+";
const char* const kArchitectureMark = "-r0.armv7";

// For the log only. Words are joined by blanks without quoting, so a word that holds a blank looks
// like two here, although the command receives it as one.
std::string CommandText(const Installation::Command& command) {
  std::string text;
  for (const auto& word : command) {
    if (!text.empty()) text += ' ';
    text += word;
  }
  return text;
}

// The lambda takes an unsigned char because tolower is undefined for negative values, which a
// plain char can hold for bytes above 127.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The line-feed-terminated lines of a text; a last piece without one is no line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // An empty line counts as a line: "a\n\nb\n" gives "a", "" and "b". This matters for the number
  // that CheckUpdateOccured returns.
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// Names of the entries of dir that pass the test, sorted as ls sorts them in the C locale.
template <typename Test>
std::vector<std::string> EntryNames(const std::string& dir, Test test) {
  std::vector<std::string> names;
  // Errors do not reach the caller: a folder that is missing or cannot be read gives an empty
  // result, just like one without matching entries.
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (test(name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Searching backwards from position 0 can match at the very start only, so the rest of the text is
// not scanned.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Component names become paths of programs: only letters, digits and '_'.
bool PlainComponentName(const std::string& name) {
  // all_of is true for an empty range, hence the separate test for an empty name. With '/' and '.'
  // excluded, a name such as "../x" cannot lead out of the programs folder.
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

// The order of the tests decides which cause is named: a command that ran out of time is reported
// as timed out even if a signal is set as well. The step may be empty, so its first word is read
// only after a check.
std::string FailureText(const vemtic::CommandResult& result, const Installation::Command& step) {
  if (!result.started) return "could not be started (" + (step.empty() ? std::string() : step[0]) + ")";
  if (result.timed_out) return "timed out";
  if (result.signal != 0) return "ended by signal " + std::to_string(result.signal);
  return "exit code " + std::to_string(result.exit_code);
}

// The resolved form of a path, or "" when it cannot be resolved.
std::string Resolved(const std::string& path) {
  // canonical follows every link and needs the path to exist. The error_code form keeps a missing
  // path from throwing.
  std::error_code ec;
  const fs::path real = fs::canonical(path, ec);
  return ec ? std::string() : real.string();
}

// Compares whole path parts: "/data/cam" is below "/data", while "/database" and "/data" itself
// are not. The folder must come without a trailing slash, or the character tested after it would
// be the wrong one.
bool Below(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

}  // namespace

// download_dir_ is built from data_path_, so data_path_ must stay declared before it in the class.
// A relative path is resolved against the working directory at construction. Trailing slashes are
// cut because later code appends "/" and a name itself; a lone "/" is kept.
Installation::Installation(InstallationHost& host, const std::string& data_path)
    : host_(host),
      // Absolute, so that no path handed to a command can be read as one of its options.
      data_path_(fs::absolute(data_path).lexically_normal().string()),
      download_dir_((fs::path(data_path_) / kDownloadDir).string()) {
  while (data_path_.size() > 1 && data_path_.back() == '/') data_path_.pop_back();
}

uint32_t Installation::SystemcallAndErrorHandling(const std::vector<Command>& steps, const std::string& description) {
  VLOG_INFO << description;
  for (const auto& step : steps) {
    VLOG_INFO << "system(" << CommandText(step) << ")";
    const vemtic::CommandResult result = vemtic::Commands().Run(step);
    if (result.ok()) continue;
    VLOG_ERROR << description << " - failed: " << FailureText(result, step);
    // 0 is kept for success: a step that failed without a positive exit code is returned as 1.
    if (!result.started) return 127;
    return result.exit_code > 0 ? static_cast<uint32_t>(result.exit_code) : 1u;
  }
  return 0;
}

std::string Installation::SystemcallAndErrorHandlingPiped(const Command& command, const std::string& description,
                                                          std::chrono::milliseconds timeout) {
  VLOG_INFO << description;
  VLOG_INFO << "system(" << CommandText(command) << ")";
  // The output is returned whatever the exit status, and a nonzero exit code is not logged.
  // CheckUpdateOk judges a component by this text alone. The default timeout of -1 is handed on to
  // the runner unchanged.
  const vemtic::CommandResult result = vemtic::Commands().Run(command, timeout);
  if (!result.started || result.timed_out) {
    VLOG_ERROR << description << " - " << FailureText(result, command);
  }
  return result.output;
}

// Progress is estimated by looking for package names in the lines the command prints, so it needs
// the rpm files to lie unpacked in path before the start.
uint32_t Installation::SystemcallAndErrorHandlingProgressBar(const std::string& path, const Command& command,
                                                             const std::string& description) {
  VLOG_INFO << description;
  VLOG_INFO << "count number of rpm files '" << path << "'";
  const auto rpm_files = EntryNames(path, [](const std::string& name) { return name[0] != '.' && EndsWith(name, ".rpm"); });
  std::vector<std::string> expected;
  for (const auto& file : rpm_files) {
    // Cuts the file name at its last dash, so "tool-1.0-r0.armv7.rpm" is looked for as "tool-1.0".
    // A name without a dash is looked for as a whole.
    const size_t dash = file.rfind('-');
    expected.push_back(dash == std::string::npos ? file : file.substr(0, dash));
    VLOG_INFO << expected.back();
  }
  const uint32_t count = static_cast<uint32_t>(rpm_files.size());
  VLOG_INFO << "rpm file count:" << count;
  // Two of the archive's packages print no line; a bar needs a full scale of at least 1.
  host_.ScreenAddDownloadBar(0, kInstalling, std::max<int>(static_cast<int>(count) - 2, 1));

  VLOG_INFO << "system(" << CommandText(command) << ")";
  uint32_t installed = 0;
  vemtic::RunOptions options;
  options.directory = path;
  // The callback holds references to local variables of this method, so it must not be called once
  // RunLines has returned.
  options.on_line = [&](const std::string& line) {
    VLOG_DEBUG << line;
    const auto match = std::find_if(expected.begin(), expected.end(),
                                    [&line](const std::string& package) { return line.find(package) != std::string::npos; });
    if (match != expected.end()) {
      ++installed;
      host_.ScreenAddDownloadBar(1, kInstalling, static_cast<int>(installed));
      VLOG_INFO << "Install application " << installed << " - " << *match;
      // A found package leaves the list, so further lines that name it do not move the bar again.
      expected.erase(match);
    }
    // count is unsigned: without any rpm files, count - 1 wraps round to 4294967295 and the text
    // is not shown.
    if (installed >= count - 1u) {
      host_.ScreenAddDownloadText(kInstalling, "Restarting...");
      VLOG_INFO << "Restarting...";
    }
  };
  const vemtic::CommandResult result = vemtic::Commands().RunLines(command, options);
  // Only a command that could not be started counts as a failure here; InstallRpmArchive turns
  // this value into kInstallStepFailed.
  if (!result.started) {
    VLOG_ERROR << description << " - failed: " << FailureText(result, command);
    return 0xFFFFFFFFu;
  }
  // The script's own status decides nothing: the check at the next start does.
  if (!result.ok()) {
    VLOG_WARN << description << " - " << FailureText(result, command);
  }
  return 0;
}

uint32_t Installation::DownloadInstall(const std::string& value) {
  // The lower-case form names the file on disk, while the choice of the path uses the value as
  // received: "CAM/CAM_SB.ZIP" is matched as it stands and read from "cam/cam_sb.zip" below the
  // data path.
  const std::string name = Lower(value);
  if (value == kRpmArchive) return InstallRpmArchive(value, name);
  if (value == kSystemImage) return InstallSystemImage(value, name);
  if (value.find(kCameraBundle) != std::string::npos) return InstallCameraBundle(value, name);
  return 0;
}

// The order is fixed: clean, copy, unpack, rebuild the rpm database, run the script. The clean
// also removes a file list or marker left in the working directory by an earlier installation.
uint32_t Installation::InstallRpmArchive(const std::string& value, const std::string& name) {
  const std::string& dir = download_dir_;
  const std::string script = (fs::path(dir) / kInstallScript).string();
  VLOG_INFO << "download_install: copy, unzip and start installation";
  host_.ScreenAddDownloadText(kInstalling, "copy and unzip " + value);
  host_.SuspendHeartbeats();

  // The working directory and every sibling whose name begins with it go, then it is new.
  Command clean = {"rm", "-rf", "--"};
  for (const auto& entry : EntryNames(data_path_, [](const std::string& n) { return StartsWith(n, kDownloadDir); }))
    clean.push_back((fs::path(data_path_) / entry).string());
  // A size of 3 means that only "rm", "-rf" and "--" are there and no entry matched; the working
  // directory is then named so that rm has an operand.
  if (clean.size() == 3) clean.push_back(dir);
  // mkdir runs without -p and fails if the directory still exists, so it depends on the rm before
  // it.
  if (SystemcallAndErrorHandling({clean, {"mkdir", "--", dir}}, "download_install: clean and create path '" + dir + "'") != 0)
    return kInstallStepFailed;

  if (SystemcallAndErrorHandling({{"cp", "-r", "--", data_path_ + "/" + name, dir + "/."}},
                                 "download_install: copy file '" + name + "'") != 0)
    return kInstallStepFailed;

  // A missing script is reported below, after the database step, as its own result.
  std::vector<Command> unpack = {{"tar", "-x", "-f", dir + "/" + name, "-C", dir}};
  if (SystemcallAndErrorHandling(unpack, "download_install: unpack '" + name + "'") != 0) return kInstallStepFailed;
  struct stat script_stat {};
  // lstat does not follow links, so a link in place of the script is no regular file and chmod
  // does not touch its target.
  const bool script_is_file = ::lstat(script.c_str(), &script_stat) == 0 && S_ISREG(script_stat.st_mode);
  if (script_is_file &&
      SystemcallAndErrorHandling({{"chmod", "744", "--", script}}, "download_install: unpack '" + name + "'") != 0)
    return kInstallStepFailed;

  // Stale environment files of the rpm database go before it is rebuilt.
  const std::string rpm_db = vemtic::settings::SystemPath("/var/lib/rpm");
  std::vector<Command> database;
  Command stale = {"rm", "-f", "--"};
  for (const auto& entry : EntryNames(rpm_db, [](const std::string& n) { return StartsWith(n, "__db.00"); }))
    stale.push_back((fs::path(rpm_db) / entry).string());
  // The rm is left out when no stale file was found, that is, when the command still has just its
  // three fixed words.
  if (stale.size() > 3) database.push_back(stale);
  database.push_back({"rpm", "-vv", "--rebuilddb", "--dbpath", rpm_db});
  if (SystemcallAndErrorHandling(database, "init rpm database") != 0) return kInstallStepFailed;

  host_.ScreenAddDownloadText(kInstalling, "start install process...");
  host_.SuspendHeartbeats();
  // The script is looked at again just before it is run. Missing, not a regular file and empty
  // share one result and differ only in the log.
  if (::lstat(script.c_str(), &script_stat) != 0) {
    VLOG_ERROR << "Install skript does not exist - installation failed";
    return kInstallScriptMissing;
  }
  if (!S_ISREG(script_stat.st_mode)) {
    VLOG_ERROR << "Install skript is no regular file - installation failed";
    return kInstallScriptMissing;
  }
  if (script_stat.st_size == 0) {
    VLOG_ERROR << "File size of install skript is 0 - install skript is corrupt - installation failed";
    return kInstallScriptMissing;
  }
  // The script is named relative to dir, which the method passes to the runner as the directory of
  // the command.
  const uint32_t rc = SystemcallAndErrorHandlingProgressBar(
      dir, {std::string("./") + kInstallScript},
      std::string("download_install: start install script '") + kInstallScript + "'");
  return rc != 0 ? kInstallStepFailed : 0;
}

uint32_t Installation::InstallSystemImage(const std::string& value, const std::string& name) {
  VLOG_INFO << "download_install: copy, unzip and start installation";
  host_.ScreenAddDownloadText(kInstalling, "copy and install " + value);
  host_.SuspendHeartbeats();
  // Unlike the other two packages, the image is taken from /userdata/cache and not from the data
  // path.
  const std::string stored = vemtic::settings::SystemPath("/userdata/cache") + "/" + name;
  const std::string image = vemtic::settings::SystemPath("/userdata/localupdate") + "/q9-update.swu";
  // sync has to come before boot-recovery, so that the copied image is on the disk when the
  // restart begins. If either step fails, no restart is requested.
  if (SystemcallAndErrorHandling({{"cp", "-rf", "--", stored, image}, {"sync"}},
                                 "download_install: copy file '" + name + "'") != 0)
    return kInstallStepFailed;
  if (SystemcallAndErrorHandling({{"boot-recovery"}}, "download_install: restart") != 0) return kInstallStepFailed;
  return 0;
}

uint32_t Installation::InstallCameraBundle(const std::string& value, const std::string& name) {
  // With the data path "/data" and the name "cam/cam_sb.zip", dir is "/data/cam" and file is
  // "cam_sb.zip". Normalising first resolves any ".." in the name, so the checks below see the
  // real target.
  const fs::path bundle = (fs::path(data_path_) / name).lexically_normal();
  const std::string dir = bundle.parent_path().string();
  const std::string file = bundle.filename().string();
  // The clean deletes every other file below the bundle's directory: that directory must be
  // one of the data path's own, and no name may carry a pattern for find or unzip.
  const fs::path below = fs::path(dir).lexically_relative(data_path_);
  // For "/data/cam" the relative path is "cam" and passes. A bundle directly in the data path
  // gives ".", one beside it begins with "..", and both are refused, since the clean would
  // otherwise empty a folder that holds other data.
  const bool inside = !below.empty() && *below.begin() != ".." && below != ".";
  const bool plain = name.find_first_of("*?[]\\") == std::string::npos && !file.empty() && file != "." && file != "..";
  if (!inside || !plain) {
    VLOG_ERROR << "camera bundle '" << value << "' does not lie in a folder of " << data_path_ << " - installation failed";
    return kInstallStepFailed;
  }
  // Nothing is written through a link: the bundle's folder resolves below the data path, the
  // bundle is a file of its own, and the guarded unpack refuses a bundle that holds a link and
  // never writes through one that stands below the folder.
  const std::string real_data = Resolved(data_path_);
  const std::string real_dir = Resolved(dir);
  struct stat bundle_stat {};
  // An empty real_data must be caught first, because Below would accept any absolute path under an
  // empty folder. An empty real_dir needs no test of its own: it is never longer than the folder.
  if (real_data.empty() || !Below(real_dir, real_data) || ::lstat(bundle.c_str(), &bundle_stat) != 0 ||
      !S_ISREG(bundle_stat.st_mode)) {
    VLOG_ERROR << "camera bundle " << bundle.string() << " is no file in a folder of " << data_path_
               << " (a link leads elsewhere) - installation failed";
    return kInstallStepFailed;
  }
  VLOG_INFO << file << " downloaded to " << dir;
  VLOG_INFO << file << " unzip";
  host_.ScreenAddDownloadText(value, "unzip " + bundle.string());
  host_.SuspendHeartbeats();
  // A bundle that would be refused is refused before the clean, so that the folder keeps what
  // the last good bundle left.
  std::string error;
  if (!camhub::CheckCameraBundle(bundle.string(), error)) {
    VLOG_ERROR << "camera bundle " << bundle.string() << " " << error << " - installation failed";
    return kInstallStepFailed;
  }
  // Links go with the files: one left from an earlier bundle would stand in the unpack's way.
  if (SystemcallAndErrorHandling(
          {{"find", dir, "(", "-type", "f", "-o", "-type", "l", ")", "!", "-name", file, "-delete"}},
          file + ": clean path '" + dir + "'") != 0)
    return kInstallStepFailed;
  const std::string unpack_description = file + " unpack '" + name + "'";
  VLOG_INFO << unpack_description;
  const camhub::BundleUnpack unpack = camhub::UnpackCameraBundle(bundle.string(), dir);
  if (!unpack.ok) {
    VLOG_ERROR << unpack_description << " - failed: " << unpack.error;
    return kInstallStepFailed;
  }
  // The unpacked files are flushed before the cameras are updated from them; if sync fails,
  // CameraUpdate is not called.
  if (SystemcallAndErrorHandling({{"sync"}}, unpack_description) != 0) return kInstallStepFailed;
  host_.CameraUpdate();
  return 0;
}

// The result is dropped, so a failed sync does not change what the callers return. They call it
// after creating or deleting files, so that a power cut does not undo the change.
void Installation::Flush() { vemtic::Commands().Run({"sync"}); }

// Found elements are appended to the list without clearing it. Without a file list the result is
// 0, whether or not a marker was found.
int Installation::CheckUpdateOccured(std::vector<FileListElement>& list) {
  const fs::path dir(download_dir_);
  std::error_code ec;
  if (fs::exists(dir / kSuccessMarker, ec)) {
    host_.SuspendHeartbeats();
    VLOG_INFO << "last update was successful";
    fs::remove(dir / kSuccessMarker, ec);
    Flush();
  }
  if (fs::exists(dir / kFailureMarker, ec)) {
    host_.SuspendHeartbeats();
    VLOG_INFO << "last update failed";
    fs::remove(dir / kFailureMarker, ec);
    Flush();
  }
  const fs::path file_list = dir / kFileList;
  if (!fs::exists(file_list, ec)) return 0;

  host_.ScreenAddDownloadText("Install done during last start", "...");
  host_.SuspendHeartbeats();
  VLOG_INFO << "update was done since last startup - check if all components are up to date";
  std::ifstream in(file_list, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto lines = Lines(text);
  for (const auto& line : lines) {
    const size_t a = line.find(kComponentMark);
    const size_t b = line.find(kArchitectureMark);
    // Lines that lack a mark or have them in the wrong order are skipped but still counted in the
    // result, so the count can be larger than the number of elements added.
    if (a == std::string::npos || b == std::string::npos || a >= b) continue;
    FileListElement element;
    element.component = line.substr(0, a);
    std::replace(element.component.begin(), element.component.end(), '-', '_');
    const size_t from = a + std::char_traits<char>::length(kComponentMark);
    // When the marks directly follow each other there is nothing between them and the revision is
    // empty.
    element.revision = b > from ? line.substr(from, b - from) : std::string();
    list.push_back(std::move(element));
  }
  VLOG_INFO << "remove download install file list '" << file_list.string() << "'";
  // The list is deleted once read, so the same installation is not reported again at the following
  // start.
  fs::remove(file_list, ec);
  Flush();
  return static_cast<int>(lines.size());
}

// One bad component makes the result false, but the loop goes on so that each one is shown on the
// screen. With a count of 0 nothing is checked, the result is true and the success marker is
// written.
bool Installation::CheckUpdateOk(std::vector<FileListElement>& list, int count) {
  bool ok = true;
  int done = 0;
  if (count > 0) {
    host_.ScreenAddDownloadBar(0, kCheckSection, count);
    const std::string programs = vemtic::settings::SystemPath("/opt/korvalde");
    for (const auto& element : list) {
      std::string id = element.component;
      std::string dir = id;
      // The program's folder and its name can differ: "touchfeed" is looked for as
      // camhub/touchfeed, whereas "zum_voltwatch" changes both and becomes voltwatch/voltwatch.
      if (dir == "qtx_camera2" || dir == "touchfeed" || dir == "qtx_camera2_update") dir = "camhub";
      if (dir == "zum_voltwatch") dir = id = "voltwatch";
      VLOG_INFO << "check component: " << id << " " << element.revision;
      const std::string program = programs + "/" + dir + "/" + id;
      std::error_code ec;
      // The name is tested before the path is used, so a component with other characters is
      // neither looked up nor run. It is reported as missing.
      if (!PlainComponentName(id) || !fs::exists(program, ec)) {
        VLOG_ERROR << "application update failed :'" << id << "' does not exist";
        host_.ScreenAddDownloadText(id, "missing after installation");
        ok = false;
      } else {
        // No shell is involved that could set a variable, so env puts XDG_RUNTIME_DIR into the
        // program's environment.
        std::string output = SystemcallAndErrorHandlingPiped(
            {"env", "XDG_RUNTIME_DIR=/run/user/0", program, "-v", element.revision},
            "check application id '" + id + "'", probe_timeout_);
        // The revision may stand anywhere in the output. An empty revision is found in any text,
        // so such a component passes once its program exists.
        if (output.find(element.revision) == std::string::npos) {
          if (!element.revision.empty() && output.size() > element.revision.size())
            output.resize(element.revision.size());
          VLOG_ERROR << "application update failed :'" << id << "' (id is):" << output << " != " << element.revision
                     << " (should be)";
          host_.ScreenAddDownloadText(id, "wrong version after installation");
          ok = false;
        }
      }
      ++done;
      host_.ScreenAddDownloadBar(1, kCheckSection, done);
      // One probe may take up to probe_timeout_, 30 seconds by default; the host is therefore
      // asked again after each component.
      host_.SuspendHeartbeats();
    }
  }
  std::error_code ec;
  // The directory may not exist yet, and opening the marker would not create it.
  fs::create_directories(download_dir_, ec);
  const fs::path marker = fs::path(download_dir_) / (ok ? kSuccessMarker : kFailureMarker);
  // The marker stays empty because only its existence counts; the next CheckUpdateOccured logs and
  // deletes it.
  std::ofstream(marker, std::ios::trunc).close();
  Flush();
  return ok;
}

}  // namespace VemticApp
