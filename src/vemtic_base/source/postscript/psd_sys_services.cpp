/*
 * Finds the service objects a container supplies and hands out a shared neutral object where it
 * supplies none, so callers can use the returned reference without a null test. The monitor link's
 * own methods are the answers given when nothing overrides them: cleared message state, a
 * remembered project name and file paths below the download directory. Its two message pool
 * methods work as a pair: the switch saves the container's pool name, the restore puts it back and
 * forgets it.
 */
#include "vemtic_engine/psd_sys_services.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "vemtic_engine/RuntimeContainer.h"

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The tail must be given in lower case, since only the end of the text is lowered: "A.ZIP" matches
// ".zip", but not ".ZIP".
bool EndsWithNoCase(const std::string& text, const char* tail) {
  const std::string t(tail);
  return text.size() >= t.size() && Lower(text.substr(text.size() - t.size())) == t;
}

std::string Cut255(const std::string& text) { return text.substr(0, std::min<size_t>(text.size(), 255)); }

}  // namespace

PsCameraClient& ps_camera_client(RuntimeContainer* container) {
  static PsCameraClient neutral;
  PsCameraClient* client = container ? container->GetServices().camera_client : nullptr;
  return client ? *client : neutral;
}

PsUserConfig& ps_user_config(RuntimeContainer* container) {
  static PsUserConfig neutral;
  if (container) {
    // The cast gives null for a missing configuration and for one of another class alike; both
    // lead to the neutral object.
    if (auto* own = dynamic_cast<PsUserConfig*>(container->GetUserConfig())) return *own;
  }
  return neutral;
}

PsMonitorLink& ps_monitor_link(RuntimeContainer* container) {
  static PsMonitorLink neutral;
  PsMonitorLink* link = container ? container->GetServices().monitor_link : nullptr;
  return link ? *link : neutral;
}

// ---- neutral answers of the monitor emulation ----

errorcode_t PsMonitorLink::psonline_getmessagestate(uint32_t state[5]) {
  std::fill(state, state + 5, 0u);
  return 0;
}

errorcode_t PsMonitorLink::psonline_getmessage(int32_t /*number*/, std::string* text, uint32_t flags[4],
                                               bool /*copy_text*/) {
  if (text) text->clear();
  std::fill(flags, flags + 4, 0u);
  return 0;
}

void PsMonitorLink::monitor_set_message_pool_morval(RuntimeContainer* container) {
  if (!container) return;
  // Saves the name on the first of several switches. A second one would otherwise save "morval"
  // itself, and the restore could not bring the former pool back.
  if (!pool_saved_) {
    saved_pool_ = container->GetMessagePoolName();
    pool_saved_ = true;
  }
  container->SetMessagePoolName("morval");
}

void PsMonitorLink::monitor_restore_message_pool_cache(RuntimeContainer* container) {
  // With no saved name there is nothing to undo, so a caller may restore without knowing whether a
  // switch came before.
  if (!container || !pool_saved_) return;
  container->SetMessagePoolName(saved_pool_.c_str());
  pool_saved_ = false;
}

errorcode_t PsMonitorLink::tuple_write(uint16_t id, const uint8_t* /*data*/, uint16_t /*length*/) {
  VLOGF_WARN("Warning tuple_id=0x%.4x not found: rc=0x%.8x", static_cast<unsigned>(id), kTupleNotFound);
  return 0;
}

std::string PsMonitorLink::ffs_set_project(const char* name) {
  project_ = Cut255(name ? name : "");
  return project_;
}

std::string PsMonitorLink::ffs_get_project() { return project_; }

std::string PsMonitorLink::ffs_get_download_dir() {
  return vemtic::settings::SystemPath(kDefaultDownloadDirectory);
}

// Project "Demo" with name "Page1" gives a path ending in "demo/page1.ps", and name "Logo.PNG" one
// ending in "demo/logo.png". An empty name gives the directory with its closing slash and no
// ending.
std::string PsMonitorLink::ffs_get_file_path(const std::string& project, const std::string& name) {
  std::string path = ffs_get_download_dir() + Lower(project);
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  path += Lower(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  if (!name.empty() && !EndsWithNoCase(name, ".zip") && !EndsWithNoCase(name, ".png") &&
      !EndsWithNoCase(name, ".ppm") && !(name.size() > 3 && name.compare(name.size() - 3, 3, ".ps") == 0)) {
    path += ".ps";
  }
  return path;
}

void PsMonitorLink::ffs_delete_tree(const std::string& path) {
  std::error_code ec;
  std::filesystem::path dir(path);
  // Empties the directory but keeps the directory itself; a path that is not a directory is left
  // alone.
  if (!std::filesystem::is_directory(dir, ec)) return;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    std::filesystem::remove_all(entry.path(), ec);
  }
}
