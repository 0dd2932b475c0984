/*
 * Brings one camera's FPGA and outer core software to the versions named in a camera_info.json, as
 * a state that the camera's monitor runs. Operate asks the camera for its versions and article
 * code, lets the project folder be repaired from its archive, chooses that folder before the
 * system one, and runs the updater program for images whose version differs. ReadConfig must come
 * before the comparisons, as it fills the target versions and the list of matching articles.
 * Success leads to CamStateOnline, a failed update to a new CamStateUpdate. The record of failed
 * repairs is shared by all cameras of the process.
 */
#include "camhub_server/cam_state_update.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>

#include "camhub/camera_bundle.h"

#include "display_std_lib/command_runner.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "message_component/msg_put.h"

namespace camhub {

namespace {

namespace fs = std::filesystem;

constexpr const char* kUpdaterProgram = "/opt/korvalde/camhub/qtx_camera_update";
// The updater takes a CRC and a time stamp with every image; neither is checked against the
// image, both are fixed.
constexpr const char* kUpdaterCrc = "0x00000000";
constexpr const char* kUpdaterTime = "1546214400";
constexpr uint32_t kPriorityInfo = 0x4000;
constexpr uint32_t kPriorityError = 0xA000;

// Sends a code with the camera's index and a version turned into a number. The "started" messages
// carry the version the camera had, the later ones the version being written.
void Message(uint32_t code, uint32_t priority, int index, const std::string& version) {
  msg_put_info(code, priority, 0, static_cast<uint32_t>(index), static_cast<uint32_t>(VersionToNumber(version)));
}

// With the error_code form nothing is thrown; a path that can't be examined counts as missing.
bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// One version of an archive: a new download replaces the file and so changes it.
struct ArchiveStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modified_ns = 0;
  // All four values must agree. A file replaced by one of equal size still differs in inode or
  // modification time.
  bool operator==(const ArchiveStamp& o) const {
    return device == o.device && inode == o.inode && size == o.size && modified_ns == o.modified_ns;
  }
};

// If the archive can't be examined, the stamp keeps its zeros.
ArchiveStamp StampOf(const std::string& archive) {
  struct stat st {};
  ArchiveStamp stamp;
  if (::stat(archive.c_str(), &st) != 0) return stamp;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  // Seconds and nanoseconds in one number: 2 s and 5 ns give 2000000005. Whole seconds alone would
  // miss a second change within the same second.
  stamp.modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return stamp;
}

// The archives that were unpacked and did not mend their bundle, for all cameras together:
// unpacking the same archive again would not mend it either. A changed archive is tried again.
class FailedRepairs {
 public:
  // True only if this very version of the archive failed before; a new stamp under the same path
  // gives false, and the archive gets another try.
  bool Holds(const std::string& archive, const ArchiveStamp& stamp) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = failed_.find(archive);
    return it != failed_.end() && it->second == stamp;
  }
  // Overwrites an older stamp, so there is one entry per path at most.
  void Record(const std::string& archive, const ArchiveStamp& stamp) {
    std::lock_guard<std::mutex> guard(lock_);
    failed_[archive] = stamp;
  }
  void Forget(const std::string& archive) {
    std::lock_guard<std::mutex> guard(lock_);
    failed_.erase(archive);
  }

 private:
  std::mutex lock_;
  std::map<std::string, ArchiveStamp> failed_;
};

// Created at the first call, which C++ makes safe for threads that arrive together, and kept until
// the program ends.
FailedRepairs& Repairs() {
  static FailedRepairs repairs;
  return repairs;
}

// The same test as FileSizeIsInvalid, turned round and without a log line, because the caller
// gathers the names into a single message.
bool SizeIsValid(const std::string& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  return !ec && size > 0;
}

}  // namespace

// Both folders keep their closing slash, since UpdateFPGA and UpdateOuter append the file name
// directly.
CamStateUpdate::CamStateUpdate(CamhubMonitor* monitor)
    : CameraState(monitor),
      project_info_file_(vemtic::settings::SystemPath("/opt/postscript/cam/camera_info.json")),
      system_info_file_(vemtic::settings::SystemPath("/opt/korvalde/camera_files/camera_info.json")),
      project_dir_(vemtic::settings::SystemPath("/opt/postscript/cam/")),
      system_dir_(vemtic::settings::SystemPath("/opt/korvalde/camera_files/")) {}

// A return without setState leaves this state in place, so the next run begins again with fresh
// queries. Those returns set the period to 250 in place of the 0 set at the start.
void CamStateUpdate::Operate() {
  CamhubMonitor* const monitor = monitor_;
  const int index = monitor->getIndex();
  QTXCameraClient* const client = monitor->getClient();
  VLOG_INFO << "Camera " << index << ": CAMERA STATE UPDATE";
  monitor->setPeriod(0);

  // Held until Operate returns, so through the queries, the repair and both updater runs; anyone
  // else who wants this mutex waits that long.
  std::lock_guard<std::mutex> one_update_at_a_time(*monitor->getUpdateMutex());

  std::string fpga_version;
  std::string app_version;
  std::string article;
  // Pairs each query with the string for its answer. The first query that fails ends the run, so
  // no decision rests on a partial set of answers.
  const std::pair<InstrFlagType, std::string*> queries[] = {
      {FPGA_VERSION, &fpga_version}, {APP_VERSION, &app_version}, {ARTICLE, &article}};
  for (const auto& [type, answer] : queries) {
    if (!client->FlagCommand(type, *answer, false, index, NewMagic())) {
      VLOG_WARN << "Camera " << index << ": Could not send FlagCommand "
                << InstrFlagType_Name(type) << "!";
      monitor->setPeriod(250);
      return;
    }
  }

  // Must come before the search for the info file: a missing camera_info.json counts as damaged,
  // and unpacking the archive can bring it back.
  CheckDownloadConfigAndRepair(project_info_file_);
  std::string dir;
  std::string info_file;
  if (Exists(project_info_file_)) {
    info_file = project_info_file_;
    dir = project_dir_;
  } else if (Exists(system_info_file_)) {
    info_file = system_info_file_;
    dir = system_dir_;
  } else {
    VLOG_ERROR << "Camera " << index << ": Could not find a camera software!";
    monitor->setPeriod(250);
    return;
  }
  if (!ReadConfig(info_file)) {
    VLOG_ERROR << "Camera " << index << ": Could not read camera software config!";
  }

  // The software has to be meant for this article code. If it isn't, the camera goes online with
  // the software it has.
  if (!LoadToNames(load_to_, article)) {
    VLOG_WARN << "Camera " << index << ": No matching camera connected, wrong article code! " << article;
    monitor->setPeriod(250);
    monitor->setState(std::make_unique<CamStateOnline>(monitor));
    return;
  }

  // From here on the command service refuses to relay to this camera; every way out clears it.
  client->setUpdating(true);
  // Holds its own copy of the client pointer, so its destructor doesn't depend on this state
  // object, which setState may already have replaced by then.
  struct UpdatingFlag {
    QTXCameraClient* client;
    ~UpdatingFlag() { client->setUpdating(false); }
  } updating{client};
  bool stream = false;
  client->BoolCommand(STREAM, stream, true, false, index, NewMagic(), false);

  // Used at two places below, before the FPGA step or after it, but at most once in a run.
  auto write_outer = [&] {
    VLOG_INFO << "Camera " << index << ": Updating Camera Outercore Software from: " << app_version
              << " to: " << cam_out_;
    Message(kMsgOuterUpdateStarted, kPriorityInfo, index, app_version);
    return UpdateOuter(dir);
  };
  // Called on the spot, so that each failure can leave the sequence with a return while Operate
  // still goes on to clear the flag and choose the next state.
  const bool updated = [&] {
    bool outer_written = false;
    if (app_version == "0.0") {
      // An application that does not run cannot take an FPGA image: the outer core goes first.
      if (!write_outer()) return false;
      outer_written = true;
    }
    if (!WaitForCamera()) return false;
    // Versions are compared for equality, not for order: with 2.1 in the camera and 2.0 in the
    // folder, 2.0 is written.
    if (fpga_version == cam_fpga_) {
      VLOG_INFO << "Camera " << index << ": Camera FPGA Software is up-to-date: " << cam_fpga_;
    } else {
      VLOG_INFO << "Camera " << index << ": Updating Camera FPGA Software from: " << fpga_version
                << " to: " << cam_fpga_;
      Message(kMsgFpgaUpdateStarted, kPriorityInfo, index, fpga_version);
      if (!UpdateFPGA(dir)) return false;
    }
    // The FPGA step may have just ended, and the camera must answer again before the outer core is
    // touched.
    if (!WaitForCamera()) return false;
    // app_version still holds the "0.0" read at the start, so without outer_written the outer core
    // would be written a second time.
    if (outer_written || app_version == cam_out_) {
      VLOG_INFO << "Camera " << index << ": Camera Outercore Software is up-to-date: " << cam_out_;
    } else if (!write_outer()) {
      return false;
    }
    return true;
  }();

  // Cleared before the next state is set; the guard above acts only when Operate returns.
  client->setUpdating(false);
  if (updated) {
    monitor->setState(std::make_unique<CamStateOnline>(monitor));
  } else {
    // A fresh state starts the whole check over with freshly read values.
    monitor->setPeriod(250);
    monitor->setState(std::make_unique<CamStateUpdate>(monitor));
  }
}

// Asks up to 21 times with 20 pauses of 250 ms between, so it sleeps for at most 5 seconds, plus
// the time the queries take.
bool CamStateUpdate::WaitForCamera() {
  const int index = monitor_->getIndex();
  constexpr int kTries = 21;
  for (int attempt = 1; attempt <= kTries; ++attempt) {
    std::string answer;
    if (monitor_->getClient()->FlagCommand(IS_ONLINE, answer, true, index, NewMagic()) && answer == "yes") {
      return true;
    }
    // No pause after the last try, as nothing follows it but the failure.
    if (attempt < kTries) SleepMs(250);
  }
  return false;
}

bool CamStateUpdate::UpdateFPGA(std::string dir) { return RunUpdater(dir + "cam_fpga.bin", cam_fpga_, true); }

bool CamStateUpdate::UpdateOuter(std::string dir) { return RunUpdater(dir + "cam_out.bin", cam_out_, false); }

// Writes one image by running the updater program and reports the outcome to log and message
// system. A false result ends the sequence in Operate.
bool CamStateUpdate::RunUpdater(const std::string& image_path, const std::string& version, bool fpga) {
  const int index = monitor_->getIndex();
  const char* what = fpga ? "FPGA" : "Outercore";
  vemtic::CommandResult result;
  // The updater must reach the camera at the address configured for it; without one
  // there is no camera to write to.
  if (const std::optional<CameraAddress> address = monitor_->cameraAddress()) {
    result = vemtic::Commands().Run({vemtic::settings::SystemPath(kUpdaterProgram), "--ip", address->ip, "--port",
                                     std::to_string(address->port), "--index", std::to_string(index),
                                     "--updatefile", image_path, "--updatever", version, "--crc", kUpdaterCrc,
                                     "--time", kUpdaterTime});
  } else {
    VLOG_ERROR << "Camera " << index << ": No address configured for the camera!";
  }
  // The exit code counts only if the program started and ended in time. Both 0 and 3 are taken as
  // success.
  const bool ok = result.started && !result.timed_out && (result.exit_code == 0 || result.exit_code == 3);
  if (ok) {
    VLOG_INFO << "Camera " << index << ": Updated Camera " << what << " Software successful to: " << version;
    Message(fpga ? kMsgFpgaUpdated : kMsgOuterUpdated, kPriorityInfo, index, version);
  } else {
    VLOG_ERROR << "Camera " << index << ": Updating Camera " << what
               << " Software failed! Update Version: " << version << "; Update Status: " << result.exit_code;
    Message(fpga ? kMsgFpgaUpdateFailed : kMsgOuterUpdateFailed, kPriorityError, index, version);
  }
  return ok;
}

bool CamStateUpdate::ReadConfig(std::string file) {
  std::ifstream in(file, std::ios::binary);
  if (!in.is_open()) return false;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  // Starts from the present values, so a field the parser doesn't touch keeps what it had. The
  // copies back are made even if parsing fails.
  CameraInfo info{version_, cam_out_, cam_fpga_, load_to_};
  const bool ok = ParseCameraInfo(text, info);
  version_ = info.version;
  cam_out_ = info.cam_out;
  cam_fpga_ = info.cam_fpga;
  load_to_ = info.load_to;
  if (!ok) {
    VLOG_ERROR << "camera json config file missing or invalid!";
    // The file becomes camera_info.json_invalid, so the next run no longer finds it and turns to
    // the repair or the system folder.
    std::rename(file.c_str(), (file + "_invalid").c_str());  // a failed rename leaves it in place
  }
  return ok;
}

// Unpacks the archive beside the info file if that file or one of the two images is missing or
// empty. Without the folder or the archive there is nothing to do.
void CamStateUpdate::CheckDownloadConfigAndRepair(std::string info_file) {
  // Everything up to and including the last slash is the folder: /a/b.json gives /a/, and a bare
  // file name gives ./ instead.
  const std::size_t slash = info_file.rfind('/');
  const std::string dir = slash == std::string::npos ? "./" : info_file.substr(0, slash + 1);
  const std::string archive = dir + "cam_sb.zip";
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    VLOG_INFO << "camera download path does not exist - no configuration check necessary";
    return;
  }
  if (!Exists(archive)) {
    VLOG_INFO << "camera download bundle does not exist - no configuration check necessary";
    return;
  }
  // All three are looked at, so that every empty file is named in the log.
  const std::string files[] = {info_file, dir + "cam_out.bin", dir + "cam_fpga.bin"};
  bool damaged = false;
  // The call stands to the left of the "or"; on the right it would be skipped once one file was
  // found damaged.
  for (const std::string& file : files) damaged = FileSizeIsInvalid(file) || damaged;
  if (!damaged) return;
  // Taken before unpacking. If a download replaces the archive meanwhile, the recorded stamp is
  // that of the old one and the new archive is still tried.
  const ArchiveStamp stamp = StampOf(archive);
  if (Repairs().Holds(archive, stamp)) {
    VLOG_DEBUG << "camera download bundle '" << archive << "' did not repair the camera software before"
               << " - not unpacked again";
    return;
  }
  VLOG_WARN << "unpack '" << archive << "'";
  const BundleUnpack unpack = UnpackCameraBundle(archive, dir);
  ::sync();
  // An error here doesn't decide the outcome: the file sizes checked next do.
  if (!unpack.ok) VLOG_ERROR << "unpack of '" << archive << "' failed: " << unpack.error;
  std::string still_damaged;
  for (const std::string& file : files) {
    if (!SizeIsValid(file)) still_damaged += (still_damaged.empty() ? "" : ", ") + file;
  }
  if (still_damaged.empty()) {
    Repairs().Forget(archive);
    return;
  }
  Repairs().Record(archive, stamp);
  VLOG_ERROR << "camera download bundle '" << archive << "' does not repair the camera software (still missing or "
             << "empty: " << still_damaged << "); it is not unpacked again until it changes";
}

// A missing or unreadable file counts as invalid too, since file_size then sets the error code.
bool CamStateUpdate::FileSizeIsInvalid(std::string file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (!ec && size > 0) return false;
  VLOG_WARN << "file is empty: " << file;
  return true;
}

}  // namespace camhub
