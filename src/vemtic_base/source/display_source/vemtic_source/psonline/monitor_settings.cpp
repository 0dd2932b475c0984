// The queue depths in force and the login words read from their file.
#include "vemtic_source/monitor_settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <mutex>

#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"

namespace {

constexpr const char* kLoginWordsFile = "/etc/korvalde/legacy_vemtic_app_login.conf";
std::mutex g_depth_lock;
MonitorQueueDepths g_depths;

}  // namespace

void monitor_set_queue_depths(const MonitorQueueDepths& depths) {
  std::lock_guard<std::mutex> hold(g_depth_lock);
  g_depths = depths;
}

MonitorQueueDepths monitor_queue_depths() {
  std::lock_guard<std::mutex> hold(g_depth_lock);
  return g_depths;
}

MonitorLoginWords monitor_load_login_words() {
  MonitorLoginWords words;
  const std::string path = vemtic::settings::SystemPath(kLoginWordsFile);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return words;
  // The words are secrets: a file that others may read or that belongs to someone else is
  // not used.
  if ((info.st_mode & 077) != 0 || (info.st_uid != 0 && info.st_uid != ::geteuid())) {
    VLOGF_WARN("login word file ignored (must be owned by root and mode 0600): %s", path.c_str());
    return words;
  }
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const std::string value = line.substr(eq + 1);
    if (value.empty() || value.size() > 64) continue;
    if (key == "login_word_0") words.mode0 = value;
    if (key == "login_word_1") words.mode1 = value;
    if (key == "testsys_access_code") words.testsys = value;
  }
  return words;
}
