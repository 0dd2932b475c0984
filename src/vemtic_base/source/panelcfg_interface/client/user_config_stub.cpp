/*
 * Gives a container its user settings from two sources: calls forwarded to panelcfg through one
 * client shared by the process, and four user values kept in a JSON file. Forwarded calls run on
 * the caller's thread, one at a time under g_client_mutex. The user values are answered from
 * memory, while a worker thread per stub reads and writes the file from a queue that the
 * constructor starts with a read or a cleared write. queue_mutex_ guards the queue and its flags,
 * file_mutex_ the values and the file work. A file that cannot be read sets read_fault_, which
 * blocks later writes by that stub.
 */
#include "panelcfg_client/user_config_stub.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <boost/property_tree/ptree.hpp>

#include "display_std_lib/logging.h"
#include "panelcfg/config_file.h"
#include "panelcfg_interface/panelcfg_endpoints.h"

namespace panelcfg_client {

namespace {

// One client for the process: the stubs of every container forward through it, and callers
// on several threads take turns.
std::mutex g_client_mutex;
// Guarded by g_client_mutex. It stays null until InstallPanelcfgClient sets it or the first stub's
// constructor fills it.
std::unique_ptr<PanelcfgClient> g_panelcfg_client;

// The file panelcfg shares with the main program (a setting below the root in force).
constexpr const char kUserDataFile[] = "/etc/korvalde/user_data.json";

}  // namespace

// Replaces the shared client for existing stubs too. After a null is installed, a new stub has to
// be constructed before anything is forwarded, because Forward uses the pointer unchecked and only
// the constructor refills it.
void InstallPanelcfgClient(std::unique_ptr<PanelcfgClient> client) {
  std::lock_guard<std::mutex> guard(g_client_mutex);
  g_panelcfg_client = std::move(client);
}

// Picks the first file job from a lookup of the name: a read if something is there, a cleared
// write if nothing is, and neither if the lookup itself fails. The worker starts last, so the
// queue and read_fault_ are settled before a second thread can see them.
UserConfigStub::UserConfigStub() : user_data_file_(vemtic::settings::SystemPath(kUserDataFile)) {
  {
    std::lock_guard<std::mutex> guard(g_client_mutex);
    if (!g_panelcfg_client) g_panelcfg_client = std::make_unique<PanelcfgClient>(panelcfg::PanelcfgServicePort());
  }
  struct stat st {};
  if (::stat(user_data_file_.c_str(), &st) == 0) {
    Queue(FileWork::kRead);
  } else if (errno == ENOENT) {
    Queue(FileWork::kWriteCleared);
  } else {
    // The name cannot even be looked up (a folder on the way that is none or may not be
    // searched, a loop of links): whatever stands there is kept, and the container starts with
    // the values at 0.
    KeepUnreadFile(std::strerror(errno));
  }
  worker_ = std::thread([this] { Worker(); });
}

// Blocks until the worker has finished the jobs still queued, so a value set just before
// destruction still reaches the write step.
UserConfigStub::~UserConfigStub() {
  {
    std::lock_guard<std::mutex> guard(queue_mutex_);
    // Set under the mutex, so that it cannot slip in between the worker's check of its condition
    // and its going to sleep, which would lose the wakeup and hang the join.
    stopping_ = true;
  }
  queue_changed_.notify_all();
  if (worker_.joinable()) worker_.join();
}

// Runs the call with the client locked for its whole length, so a slow or timed-out call holds up
// the callers of other stubs as well. The call must not come back into Forward, since the mutex is
// not recursive.
template <typename R, typename F>
R UserConfigStub::Forward(F call) {
  std::lock_guard<std::mutex> guard(g_client_mutex);
  return call(*g_panelcfg_client);
}

namespace {
// Turns the client's success flag into the status code of the stub's interface: 0 for done, -1 for
// failed.
int32_t Result(bool ok) { return ok ? 0 : -1; }
}  // namespace

int32_t UserConfigStub::refreshData() {
  return Forward<int32_t>([](PanelcfgClient& c) { return Result(c.refreshData()); });
}
int32_t UserConfigStub::getDisplayBrightness() {
  return Forward<int32_t>([](PanelcfgClient& c) { return c.getDisplayBrightness(); });
}
int32_t UserConfigStub::getDisplayVolume() {
  return Forward<int32_t>([](PanelcfgClient& c) { return c.getDisplayVolume(); });
}
bool UserConfigStub::getInverseMode() {
  return Forward<bool>([](PanelcfgClient& c) { return c.getInverseMode(); });
}
bool UserConfigStub::getNightShiftMode() {
  return Forward<bool>([](PanelcfgClient& c) { return c.getNightShiftMode(); });
}
int32_t UserConfigStub::setDisplayBrightness(int32_t value) {
  return Forward<int32_t>([value](PanelcfgClient& c) { return Result(c.setDisplayBrightness(value)); });
}
int32_t UserConfigStub::setDisplayVolume(int32_t value) {
  return Forward<int32_t>([value](PanelcfgClient& c) { return Result(c.setDisplayVolume(value)); });
}
int32_t UserConfigStub::setInverseMode(bool on) {
  return Forward<int32_t>([on](PanelcfgClient& c) { return Result(c.setInverseMode(on)); });
}
int32_t UserConfigStub::setNightShiftMode(bool on) {
  return Forward<int32_t>([on](PanelcfgClient& c) { return Result(c.setNightShiftMode(on)); });
}
std::string UserConfigStub::getHwId() {
  return Forward<std::string>([](PanelcfgClient& c) { return c.getHwId(); });
}
std::string UserConfigStub::getHwSerialNo() {
  return Forward<std::string>([](PanelcfgClient& c) { return c.getHwSerialNo(); });
}
std::string UserConfigStub::getSpfIdx() {
  return Forward<std::string>([](PanelcfgClient& c) { return c.getSpfIdx(); });
}
std::string UserConfigStub::getMacAddress() {
  return Forward<std::string>([](PanelcfgClient& c) { return c.getMacAddress(); });
}
bool UserConfigStub::getCameraSAMirrorOn(int32_t camera) {
  return Forward<bool>([camera](PanelcfgClient& c) { return c.getCameraSAMirrorOn(camera); });
}
bool UserConfigStub::getCameraSAFlipOn(int32_t camera) {
  return Forward<bool>([camera](PanelcfgClient& c) { return c.getCameraSAFlipOn(camera); });
}
bool UserConfigStub::getCameraSAOn(int32_t camera) {
  return Forward<bool>([camera](PanelcfgClient& c) { return c.getCameraSAOn(camera); });
}
int32_t UserConfigStub::getCameraSABrightness(int32_t camera) {
  return Forward<int32_t>([camera](PanelcfgClient& c) { return c.getCameraSABrightness(camera); });
}
int32_t UserConfigStub::setCameraIpAddress(int32_t camera, const std::string& address) {
  // Capturing address by reference is fine because Forward runs the lambda before it returns.
  return Forward<int32_t>([&](PanelcfgClient& c) { return Result(c.setCameraIpAddress(camera, address)); });
}
int32_t UserConfigStub::setCameraSAMirror(int32_t camera, bool on) {
  return Forward<int32_t>([=](PanelcfgClient& c) { return Result(c.setCameraSAMirror(camera, on)); });
}
int32_t UserConfigStub::setCameraSAFilp(int32_t camera, bool on) {
  return Forward<int32_t>([=](PanelcfgClient& c) { return Result(c.setCameraSAFilp(camera, on)); });
}
int32_t UserConfigStub::setCameraSAOn(int32_t camera, bool on) {
  return Forward<int32_t>([=](PanelcfgClient& c) { return Result(c.setCameraSAOn(camera, on)); });
}
int32_t UserConfigStub::setCameraSABrightness(int32_t camera, int32_t value) {
  return Forward<int32_t>([=](PanelcfgClient& c) { return Result(c.setCameraSABrightness(camera, value)); });
}

// An index above 3 gives 0, just like a slot holding 0. The lock makes the caller wait while the
// worker is busy with the file; to be sure of the values from the file, call WaitForFile first.
int32_t UserConfigStub::GetUserValue(uint32_t index) {
  if (index > 3) return 0;
  std::lock_guard<std::mutex> guard(file_mutex_);
  return user_values_[index];
}

// True means that the value is held in memory, not that it is on disk: the write follows on the
// worker, and its failure is only logged. False means an index above 3.
bool UserConfigStub::SetUserValue(int32_t value, uint32_t index) {
  if (index > 3) return false;
  {
    std::lock_guard<std::mutex> guard(file_mutex_);
    // Setting the value already held queues nothing, which spares the file a needless rewrite.
    if (user_values_[index] == value) return true;
    user_values_[index] = value;
  }
  // Queued after file_mutex_ is released. The job carries no value: the worker writes all four as
  // they stand when it gets there, so a later change may already go out with an earlier job.
  Queue(FileWork::kWrite);
  return true;
}

bool UserConfigStub::GetCameraNewStart(uint16_t camera) {
  // Numbers 0 to 9 have a flag. The type is unsigned, so a -1 passed in arrives as 65535 and is
  // refused as well.
  if (camera > 9) {
    VLOG_ERROR << "Camera number out of range!";
    return false;
  }
  return camera_new_start_[camera];
}

bool UserConfigStub::SetCameraNewStart(uint16_t camera, bool on) {
  if (camera > 9) {
    VLOG_ERROR << "Camera number out of range!";
    return false;
  }
  camera_new_start_[camera] = on;
  return true;
}

// ---- the user data file, on the stub's worker ----

void UserConfigStub::Queue(FileWork work) {
  {
    std::lock_guard<std::mutex> guard(queue_mutex_);
    queue_.push_back(work);
  }
  // The worker and the callers of WaitForFile sleep on the same condition variable, so waking just
  // one could wake the wrong one.
  queue_changed_.notify_all();
}

// Returns once no job is queued or running, whether or not the jobs succeeded. It must not be
// called on the worker, whose own job keeps busy_ set.
void UserConfigStub::WaitForFile() {
  std::unique_lock<std::mutex> lock(queue_mutex_);
  queue_changed_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void UserConfigStub::Worker() {
  std::unique_lock<std::mutex> lock(queue_mutex_);
  while (true) {
    queue_changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    // The empty queue is tested rather than stopping_, so jobs left at shutdown are still carried
    // out.
    if (queue_.empty()) return;  // stopping, and everything queued is written
    const FileWork work = queue_.front();
    queue_.pop_front();
    // Set in the same locked stretch as the pop; otherwise WaitForFile could see an empty queue
    // and return while the job is still under way.
    busy_ = true;
    // File work runs unlocked, so that Queue does not block on the disk.
    lock.unlock();
    if (work == FileWork::kRead) {
      ReadUserDataFile();
    } else {
      WriteUserDataFile(work == FileWork::kWriteCleared);
    }
    lock.lock();
    busy_ = false;
    queue_changed_.notify_all();
  }
}

// Records why the file is off limits; the reason must not be empty, since WriteUserDataFile tests
// for that. The worker calls this with file_mutex_ held, the constructor without it because no
// worker runs yet.
void UserConfigStub::KeepUnreadFile(const std::string& reason) {
  read_fault_ = reason;
  VLOG_ERROR << "User data file could not be opened! (" << user_data_file_ << ": " << reason
             << "); the file is kept as it is and the user values hold 0 in memory";
}

void UserConfigStub::WriteUserDataFile(bool clear) {
  std::lock_guard<std::mutex> guard(file_mutex_);
  // Checked before clearing, so a refused write leaves the values in memory untouched.
  if (!read_fault_.empty()) {
    VLOG_ERROR << "User data file " << user_data_file_ << " is not written: it could not be read ("
               << read_fault_ << "); the user values stay in memory only";
    return;
  }
  if (clear) {
    VLOG_WARN << "Creating a new User data file, clearing values!";
    user_values_.fill(0);
  }
  panelcfg::ConfigFile file(kUserDataFile);
  boost::property_tree::ptree& tree = file.tree();
  tree.put("max_user_data", 4);
  for (int i = 0; i < 4; ++i) tree.put("user_data_" + std::to_string(i), user_values_[i]);
  // Written beside the file and renamed over it: a power cut leaves the old or the new values.
  if (!file.write()) {
    VLOG_ERROR << "Writing the user data file failed; the values stay in memory.";
  }
}

// Tells three outcomes apart: four good values are kept, an unreadable file is left alone, and a
// missing or malformed one is moved aside and replaced with zeros.
void UserConfigStub::ReadUserDataFile() {
  bool valid = false;
  {
    std::lock_guard<std::mutex> guard(file_mutex_);
    panelcfg::ConfigFile file(kUserDataFile);
    try {
      if (file.load()) {
        // get throws if a key is missing or its text is no int32, as with "x" or "99999999999".
        // Slots before the bad one are already overwritten by then; the cleared write below sets
        // them back to 0.
        for (int i = 0; i < 4; ++i) user_values_[i] = file.tree().get<int32_t>("user_data_" + std::to_string(i));
        valid = true;
      }
    } catch (const std::exception&) {
    }
    if (!file.readFault().empty()) {
      // There but not readable (a folder or FIFO in its place, no right to read it, a read
      // error): kept as the other programs keep their files, never moved aside or replaced.
      KeepUnreadFile(file.readFault());
      return;
    }
    if (!valid) {
      VLOG_ERROR << "user data file missing or invalid, creating a new one!";
      // The file may have vanished since the constructor looked, and then there is nothing to
      // move.
      if (file.exists()) file.moveAside("_invalid");
    }
  }
  // Outside the block above, because WriteUserDataFile locks file_mutex_ itself and would deadlock
  // if it were still held.
  if (!valid) WriteUserDataFile(true);
}

}  // namespace panelcfg_client
