#include "camhub/camera_bundle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "display_std_lib/command_runner.h"
#include "display_std_lib/logging.h"

namespace camhub {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kEntrySignature = 0x02014b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kEntrySize = 46;
constexpr std::size_t kMaxComment = 65535;
// No camera bundle holds more; the bound keeps a forged directory size out of memory.
constexpr uint32_t kMaxDirectory = 16u << 20;

uint32_t Le(const std::string& b, std::size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

// Closes a descriptor at the end of its scope.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// The folder below root that relative names a file (its parent steps), opened without following
// a link at any step; missing folders are made. -1 with the reason when a link, a file or
// anything else but a folder stands at a step.
int OpenFolderBelow(int root, const fs::path& relative, std::string& error) {
  int fd = ::dup(root);
  fs::path walked;
  for (const fs::path& step : relative) {
    walked /= step;
    int next = ::openat(fd, step.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT) {
      if (::mkdirat(fd, step.c_str(), 0755) != 0 && errno != EEXIST) {
        error = "cannot make the folder " + walked.string() + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
      }
      next = ::openat(fd, step.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (next < 0) {
      const int reason = errno;
      struct stat st {};
      const bool link = ::fstatat(fd, step.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
      error = link ? walked.string() + " is a link: nothing is written through it"
                   : walked.string() + " is no folder (" + std::strerror(reason) + ")";
      ::close(fd);
      return -1;
    }
    ::close(fd);
    fd = next;
  }
  return fd;
}

}  // namespace

bool ListZipEntries(const std::string& zip, std::vector<ZipEntry>& entries, std::string& error) {
  entries.clear();
  const Fd in(::open(zip.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat info {};
  if (in.fd < 0 || ::fstat(in.fd, &info) != 0) {
    error = "cannot be opened (" + std::string(std::strerror(errno)) + ")";
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    error = "is no regular file";
    return false;
  }
  const off_t size = info.st_size;
  const auto read_at = [&in](off_t offset, std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::pread(in.fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  };
  if (size < static_cast<off_t>(kEndSize)) {
    error = "is no zip archive (too short)";
    return false;
  }
  // The end record closes the archive; a comment of up to 65535 bytes may stand in it. unzip
  // takes the last end record it finds, searching from the end, and so does this.
  const off_t tail = std::min<off_t>(size, static_cast<off_t>(kEndSize + kMaxComment));
  std::string end(static_cast<std::size_t>(tail), '\0');
  if (!read_at(size - tail, end)) {
    error = "cannot be read";
    return false;
  }
  std::size_t at = std::string::npos;
  for (std::size_t i = end.size() - kEndSize + 1; i-- > 0;) {
    if (Le(end, i, 4) == kEndSignature) {
      at = i;
      break;
    }
  }
  if (at == std::string::npos) {
    error = "is no zip archive (no end record)";
    return false;
  }
  const off_t end_offset = size - tail + static_cast<off_t>(at);
  const uint32_t disk = Le(end, at + 4, 2);
  const uint32_t directory_disk = Le(end, at + 6, 2);
  const uint32_t disk_entries = Le(end, at + 8, 2);
  const uint32_t claimed = Le(end, at + 10, 2);
  const uint32_t directory_size = Le(end, at + 12, 4);
  const uint32_t directory_offset = Le(end, at + 16, 4);
  const uint32_t comment = Le(end, at + 20, 2);
  if (end_offset + static_cast<off_t>(kEndSize + comment) != size) {
    error = "has bytes after its end record";
    return false;
  }
  if (disk != 0 || directory_disk != 0 || disk_entries != claimed) {
    error = "spans several disks";
    return false;
  }
  // ZIP64 bundles (beyond 4 GiB or 65535 entries) are no camera bundles.
  const bool zip64_locator = at >= 20 && Le(end, at - 20, 4) == kZip64LocatorSignature;
  if (claimed == 0xFFFF || directory_size == 0xFFFFFFFF || directory_offset == 0xFFFFFFFF || zip64_locator) {
    error = "needs ZIP64";
    return false;
  }
  // The directory stands right before the end record. unzip finds it there whatever the
  // recorded offset says, so an archive in which the two differ is not read at all.
  if (static_cast<off_t>(directory_offset) + directory_size != end_offset) {
    error = "has a directory that disagrees with its end record (directory of " + std::to_string(directory_size) +
            " bytes at " + std::to_string(directory_offset) + ", end record at " + std::to_string(end_offset) + ")";
    return false;
  }
  if (directory_size > kMaxDirectory) {
    error = "has a directory of " + std::to_string(directory_size) + " bytes";
    return false;
  }
  std::string directory(directory_size, '\0');
  if (!read_at(directory_offset, directory)) {
    error = "cannot be read";
    return false;
  }
  // Every entry up to the end record, as unzip walks them: not only as many as the end record
  // claims.
  std::size_t p = 0;
  while (p < directory.size()) {
    if (p + kEntrySize > directory.size() || Le(directory, p, 4) != kEntrySignature) {
      error = "has a damaged directory (entry " + std::to_string(entries.size() + 1) + ")";
      return false;
    }
    const uint32_t name_length = Le(directory, p + 28, 2);
    const uint32_t extra_length = Le(directory, p + 30, 2);
    const uint32_t comment_length = Le(directory, p + 32, 2);
    const std::size_t next = p + kEntrySize + name_length + extra_length + comment_length;
    if (next > directory.size()) {
      error = "has a damaged directory (entry " + std::to_string(entries.size() + 1) + ")";
      return false;
    }
    ZipEntry entry;
    entry.name = directory.substr(p + kEntrySize, name_length);
    // The Unix mode in the high half of the external attributes; unzip makes a link of an entry
    // whose mode says so.
    entry.mode = Le(directory, p + 38, 4) >> 16;
    entry.link = (entry.mode & S_IFMT) == S_IFLNK;
    entries.push_back(std::move(entry));
    p = next;
  }
  if (entries.size() != claimed) {
    error = "has a directory of " + std::to_string(entries.size()) + " entries while its end record claims " +
            std::to_string(claimed);
    return false;
  }
  return true;
}

bool CheckCameraBundle(const std::string& zip, std::string& error) {
  std::vector<ZipEntry> entries;
  if (!ListZipEntries(zip, entries, error)) return false;
  for (const ZipEntry& entry : entries) {
    if (entry.link) {
      error = "holds the link '" + entry.name + "'";
      return false;
    }
  }
  return true;
}

BundleUnpack UnpackCameraBundle(const std::string& zip, const std::string& dir) {
  BundleUnpack result;
  std::string error;
  if (!CheckCameraBundle(zip, error)) {
    result.refused = true;
    result.error = "the bundle " + zip + " " + error;
    return result;
  }
  const Fd root(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root.fd < 0) {
    result.error = "the folder " + dir + " cannot be opened (" + std::strerror(errno) + ")";
    return result;
  }
  // A fresh folder only this process writes into, on the bundle's file system so that its
  // files can be renamed into place.
  std::string private_dir = (fs::path(dir) / ".cam_sb_unpack.XXXXXX").string();
  if (!::mkdtemp(private_dir.data())) {
    result.error = "no folder to unpack into below " + dir + " (" + std::strerror(errno) + ")";
    return result;
  }
  struct RemoveAtEnd {
    std::string path;
    ~RemoveAtEnd() {
      std::error_code ec;
      fs::remove_all(path, ec);  // removes links themselves, never what they point at
    }
  } remove_at_end{private_dir};

  const vemtic::CommandResult unzip = vemtic::Commands().Run({"unzip", "-o", zip, "-d", private_dir});
  if (!unzip.started || unzip.timed_out || unzip.exit_code > 1) {
    result.error = !unzip.started ? "unzip could not be started"
                                  : "unzip of " + zip + " failed with status " + std::to_string(unzip.exit_code);
    return result;
  }
  if (unzip.exit_code != 0) {
    VLOG_WARN << "unzip of " << zip << " ended with warnings (status 1)";
    result.error = "unzip of " + zip + " ended with status 1";
  }

  // The walk is done before anything moves, so that it never meets a folder that changes.
  std::error_code ec;
  std::vector<std::string> refused;
  std::vector<fs::path> files;
  const fs::path base(private_dir);
  for (fs::recursive_directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::file_status status = it->symlink_status(ec);
    if (ec) break;
    if (fs::is_directory(status)) continue;
    const fs::path relative = it->path().lexically_relative(base);
    if (fs::is_regular_file(status)) {
      files.push_back(relative);
    } else {
      refused.push_back(relative.string() + " is no regular file");
    }
  }
  for (const fs::path& relative : files) {
    std::string why;
    const Fd folder(OpenFolderBelow(root.fd, relative.parent_path(), why));
    if (folder.fd < 0) {
      refused.push_back(relative.string() + " not placed: " + why);
      continue;
    }
    // The name in the folder is replaced as a name: a link standing there is replaced, not
    // followed.
    if (::renameat(AT_FDCWD, (base / relative).c_str(), folder.fd, relative.filename().c_str()) != 0) {
      refused.push_back(relative.string() + " not placed: " + std::strerror(errno));
      continue;
    }
    result.files.push_back(relative.string());
  }
  if (ec) refused.push_back(std::string("the unpacked files cannot be walked: ") + ec.message());
  for (const std::string& why : refused) VLOG_ERROR << "camera bundle " << zip << ": " << why;
  if (!refused.empty()) {
    result.error = refused.front();
    return result;
  }
  result.ok = unzip.exit_code == 0;
  return result;
}

}  // namespace camhub
