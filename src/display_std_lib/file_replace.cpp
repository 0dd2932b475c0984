/*
 * Replaces a file in one step: the text goes to a temporary file that is synced before the rename,
 * since the reverse order could leave a short file after a power loss. An optional hook, shared
 * between threads under hook_lock, runs just before the rename.
 */
#include "display_std_lib/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "display_std_lib/logging.h"

namespace vemtic {

namespace {

std::mutex hook_lock;
std::function<void()> before_replace;

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    // write may take only part: if 4 of 10 bytes go out, the next pass sends the remaining 6 from
    // offset 4.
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

bool ReplaceFile(const std::string& path, const std::string& text) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::error_code ec;
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  // mkstemp opens with O_EXCL: a link planted under the temporary name is never followed.
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    VLOG_ERROR << "Cannot create " << temp << ": " << std::strerror(errno);
    return false;
  }
  ::fchmod(fd, 0644);
  bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
  // Kept apart from the line above so that the descriptor is closed even when writing failed.
  if (::close(fd) != 0) ok = false;
  if (ok) {
    std::function<void()> hook;
    {
      std::lock_guard<std::mutex> guard(hook_lock);
      // Copied so that the hook runs without the lock and may itself call SetBeforeReplaceHook
      // without deadlock.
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
  // The rename changes the folder's entry, so the folder needs its own sync.
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

void MoveAside(const std::string& path, const char* suffix) {
  if (::rename(path.c_str(), (path + suffix).c_str()) != 0) {
    VLOG_ERROR << "Cannot move " << path << " to " << path << suffix << ": " << std::strerror(errno);
  }
}

}  // namespace vemtic
