#include "panelcfg/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/property_tree/json_parser.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "display_std_lib/json_depth.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"

namespace pt = boost::property_tree;

namespace panelcfg {

namespace {

// No configuration nests deeper or grows larger; the bounds keep the recursive JSON reader's
// stack and memory small whatever a file holds.
constexpr int kMaxDepth = 32;
constexpr std::uintmax_t kMaxFileSize = 1 << 20;

std::mutex hook_lock;
std::function<void()> before_replace;

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

void SetBeforeReplaceHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> guard(hook_lock);
  before_replace = std::move(hook);
}

ConfigFile::ConfigFile(const std::string& system_path) : path_(vemtic::settings::SystemPath(system_path)) {}

bool ConfigFile::exists() const {
  struct stat st {};
  return ::stat(path_.c_str(), &st) == 0;
}

bool ConfigFile::emptyFile() const {
  struct stat st {};
  return ::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

bool ConfigFile::load() {
  std::error_code ec;
  std::ifstream in(path_, std::ios::binary);
  if (!in || !std::filesystem::is_regular_file(path_, ec)) return false;
  const std::uintmax_t size = std::filesystem::file_size(path_, ec);
  if (ec || size > kMaxFileSize) throw pt::ptree_error("file too large");
  std::ostringstream text;
  text << in.rdbuf();
  const std::string content = text.str();
  if (vemtic::JsonNestingDepth(content) > kMaxDepth) throw pt::ptree_error("nesting too deep");
  std::istringstream parse(content);
  tree_.clear();
  pt::read_json(parse, tree_);
  return true;
}

bool ReplaceFile(const std::string& path, const std::string& text) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    VLOG_ERROR << "Cannot create " << temp << ": " << std::strerror(errno);
    return false;
  }
  ::fchmod(fd, 0644);
  bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok) {
    std::function<void()> hook;
    {
      std::lock_guard<std::mutex> guard(hook_lock);
      hook = before_replace;
    }
    if (hook) hook();
    ok = ::rename(temp.c_str(), path.c_str()) == 0;
  }
  if (!ok) {
    VLOG_ERROR << "Writing " << path << " failed: " << std::strerror(errno);
    ::unlink(temp.c_str());
    return false;
  }
  const int dir = ::open(std::filesystem::path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

bool ConfigFile::write() {
  std::ostringstream out;
  pt::write_json(out, tree_, true);
  return ReplaceFile(path_, out.str());
}

void ConfigFile::moveAside(const char* suffix) {
  if (::rename(path_.c_str(), (path_ + suffix).c_str()) != 0) {
    VLOG_ERROR << "Cannot move " << path_ << " to " << path_ << suffix << ": " << std::strerror(errno);
  }
}

}  // namespace panelcfg
