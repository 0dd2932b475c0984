/*
 * Opens and reads files by path and turns away whatever is not a regular file, such as a folder,
 * FIFO or device. The type is checked on the opened descriptor, so it holds for the very object
 * that is read. ReadRegularFile builds on OpenRegularFile and reports an outcome plus an errno
 * value, which the last two functions turn into words.
 */
#include "display_std_lib/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vemtic {

int OpenRegularFile(const std::string& path, int flags, unsigned mode) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; it is cleared again once
  // the descriptor is known to belong to a regular file.
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, static_cast<mode_t>(mode));
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    // Set after close, which may change errno. ReadRegularFile takes EINVAL as the sign for "not a
    // regular file".
    errno = EINVAL;
    return -1;
  }
  // A caller that asked for O_NONBLOCK itself keeps it.
  if ((flags & O_NONBLOCK) == 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

FileRead ReadRegularFile(const std::string& path, std::size_t max_size, std::string& text, int* error) {
  int ignored = 0;
  int& reason = error ? *error : ignored;
  reason = 0;
  const int fd = OpenRegularFile(path, O_RDONLY);
  if (fd < 0) {
    reason = errno;
    if (reason == ENOENT) return FileRead::missing;
    if (reason != EINVAL) return FileRead::failed;
    // The name holds something else than a file: a folder is named as such.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) reason = EISDIR;
    return FileRead::not_regular;
  }
  std::string content;
  char buffer[65536];
  FileRead result = FileRead::ok;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = errno;
      result = FileRead::failed;
      break;
    }
    if (n == 0) break;
    // Checked before appending, so content stays within max_size: with a limit of 10, ten bytes
    // pass and eleven give too_large. The caller's text is then left as it was.
    if (content.size() + static_cast<std::size_t>(n) > max_size) {
      result = FileRead::too_large;
      break;
    }
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (result == FileRead::ok) text = std::move(content);
  return result;
}

const char* FileReadText(FileRead result) {
  switch (result) {
    case FileRead::ok: return "read";
    case FileRead::missing: return "missing";
    case FileRead::not_regular: return "no regular file";
    case FileRead::too_large: return "too large";
    case FileRead::failed: break;
  }
  return "unreadable";
}

std::string FileReadReason(FileRead result, int error) {
  if (result != FileRead::ok && result != FileRead::too_large && error != 0) return std::strerror(error);
  return FileReadText(result);
}

}  // namespace vemtic
