#include "vemtic_source/ffs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "display_std_lib/logging.h"
#include "display_std_lib/regular_file.h"
#include "display_std_lib/settings.h"
#include "utilities/file_util.h"

namespace {

constexpr const char* kInfoFileName = "file_info.ini";
constexpr const char* kDefaultCacheDir = "/userdata/cache/";
constexpr const char* kPackageName = "Q-9-SWU";
// The compiled snapshot of a project; stale once one of its files is replaced.
constexpr const char* kSnapshotName = "vemprj.pst";

struct State {
  std::string download_dir;
  std::string info_file = kInfoFileName;
  std::string project;
  std::string cache_dir = kDefaultCacheDir;
  std::string cache_info_file = std::string(kDefaultCacheDir) + kInfoFileName;
};

// One lock for the module's state and its information files; recursive because the
// operations build on one another.
std::recursive_mutex& Lock() {
  static std::recursive_mutex lock;
  return lock;
}
State& S() {
  static State state;
  return state;
}

std::string Cut(const std::string& text, size_t max = kFfsMaxText) { return text.substr(0, std::min(text.size(), max)); }

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool EndsWith(const std::string& text, const char* tail) {
  size_t n = strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}
bool EndsWithNoCase(const std::string& text, const char* tail) { return EndsWith(Lower(text), tail); }
bool KeepsOwnEnding(const std::string& name) {
  return EndsWithNoCase(name, ".zip") || EndsWithNoCase(name, ".png") || EndsWithNoCase(name, ".ppm");
}

bool IsSep(char c) { return c == '/' || c == '\\'; }

bool ReadLines(const std::string& file, std::vector<std::string>* lines) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) lines->push_back(line);
  return true;
}

// The spare file of an information file: a hidden file beside it, so that listings leave it out.
std::string SpareOf(const std::string& file) {
  const size_t slash = file.find_last_of('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  return file.substr(0, base) + "." + file.substr(base) + ".spare";
}

int OpenSpare(const std::string& spare) {
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int fd = open(spare.c_str(), flags, 0666);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1)) {
    close(fd);
    fd = -1;
  }
  if (fd < 0) {
    // Whatever holds the name (a link, a pipe, a file of another owner) is no spare of ours.
    unlink(spare.c_str());
    fd = open(spare.c_str(), flags | O_EXCL, 0666);
  }
  return fd;
}

// The folder of a file ("dir/", or "." for a name without one).
std::string FolderOf(const std::string& file) {
  const size_t slash = file.find_last_of('/');
  return slash == std::string::npos ? "." : file.substr(0, slash + 1);
}

// Puts the folder of a file, and with it the file's name, on storage. False (errno set) when
// the folder cannot be opened or flushed.
bool SyncDirectoryOf(const std::string& file) {
  const int dir_fd = open(FolderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return false;
  const bool ok = fsync(dir_fd) == 0;
  const int error = errno;
  close(dir_fd);
  errno = error;
  return ok;
}

bool WriteWhole(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return ftruncate(fd, static_cast<off_t>(text.size())) == 0;
}

// Writes the text into the spare file beside the file, puts it on storage and swaps it with
// the file in one rename, so that a reader or a power cut sees the old or the new information
// file, never a half-written one. The swap keeps the old file as the next rewrite's spare: no
// rewrite creates or deletes a file, which would cost the file system its own writes on top of
// the two flushes a durable replacement needs (the new text before the swap, the directory
// after it).
bool ReplaceAtomically(const std::string& file, const std::string& text) {
  const std::string spare = SpareOf(file);
  const int fd = OpenSpare(spare);
  if (fd < 0) return false;
  // fdatasync: the text and the size that reads it back; the spare's times need not wait.
  bool ok = WriteWhole(fd, text) && fdatasync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok) return false;
  // With no information file yet, or on a file system that cannot swap, the spare becomes the
  // file.
  if (renameat2(AT_FDCWD, spare.c_str(), AT_FDCWD, file.c_str(), RENAME_EXCHANGE) != 0 &&
      rename(spare.c_str(), file.c_str()) != 0) {
    return false;
  }
  // The new name on storage too; a folder that cannot be flushed leaves the rewrite unsure.
  return SyncDirectoryOf(file);
}

std::string InfoLine(const std::string& name, const char* key, const std::string& value) {
  return "ffs:" + name + "_" + key + "=" + value + "\n";
}

// Writes the entries of one name into the information file in one rewrite: each entry
// replaces the lines of the same name and key in place, or is appended.
// False when the information file could not be rewritten (it then stays as it was) or its
// folder could not be flushed after the swap.
bool PutInfoLines(const std::string& name, const std::vector<std::pair<const char*, std::string>>& entries,
                  const std::string& info_file) {
  std::vector<std::string> lines;
  ReadLines(info_file, &lines);
  std::vector<bool> placed(entries.size(), false);
  std::string text;
  for (const std::string& line : lines) {
    std::string line_name, key, value;
    bool replaced = false;
    if (ffs_parse_info_line(line, &line_name, &key, &value) && line_name == name) {
      for (size_t i = 0; i < entries.size(); ++i) {
        if (key == entries[i].first) {
          text += InfoLine(name, entries[i].first, entries[i].second);
          placed[i] = replaced = true;
          break;
        }
      }
    }
    if (!replaced) text += line + "\n";
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!placed[i]) text += InfoLine(name, entries[i].first, entries[i].second);
  }
  if (ReplaceAtomically(info_file, text)) return true;
  const int error = errno;  // the caller reports the system's reason
  VLOGF_ERROR("ffs: %s cannot be rewritten", info_file.c_str());
  errno = error;
  return false;
}

bool GetInfoValue(const std::string& name, const char* key, std::string* value) {
  std::vector<std::string> lines;
  if (!ReadLines(S().info_file, &lines)) return false;
  for (const std::string& line : lines) {
    std::string line_name, line_key, line_value;
    if (ffs_parse_info_line(line, &line_name, &line_key, &line_value) && line_name == name && line_key == key) {
      *value = line_value;
      return true;
    }
  }
  return false;
}

// The path of a name of the current project, or empty when the name is refused.
std::string SafeProjectPath(const char* name) {
  if (!ffs_name_is_safe(name)) return {};
  std::string path = ffs_file_path(S().project, name);
  if (path.size() > kFfsMaxText) return {};
  return path;
}

// The information file that records a name.
const std::string& InfoFileOf(const char* name) {
  return strcmp(name, kPackageName) == 0 ? S().cache_info_file : S().info_file;
}

void MarkNotCompiled(const std::string& directory) {
  std::string snapshot = directory.empty() ? kSnapshotName : directory + "/" + kSnapshotName;
  unlink(snapshot.c_str());
}

}  // namespace

bool ffs_parse_info_line(const std::string& line, std::string* name, std::string* key, std::string* value) {
  if (line.compare(0, 4, "ffs:") != 0) return false;
  size_t eq = line.find('=', 4);
  if (eq == std::string::npos) return false;
  size_t us = line.rfind('_', eq);
  if (us == std::string::npos || us < 4) return false;
  *name = line.substr(4, us - 4);
  *key = line.substr(us + 1, eq - us - 1);
  *value = line.substr(eq + 1);
  if (!value->empty() && value->back() == '\r') value->pop_back();
  return true;
}

bool ffs_name_is_safe(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  std::string text(name);
  if (text.size() > kFfsMaxText || IsSep(text[0])) return false;
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '=') return false;
  }
  size_t start = 0;
  for (;;) {
    size_t end = start;
    while (end < text.size() && !IsSep(text[end])) ++end;
    std::string segment = text.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    if (end == text.size()) return true;
    start = end + 1;
  }
}

errorcode_t ffs_init() {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  S().project.clear();
  S().cache_dir = vemtic::settings::SystemPath(kDefaultCacheDir);
  S().cache_info_file = S().cache_dir + kInfoFileName;
  // An empty download directory is always taken (paths then stay relative).
  (void)ffs_set_download_dir("");
  // A cache folder whose path is too long for the store is refused here, not at the first write.
  return ffs_mkdir_path(S().cache_dir.c_str());
}

errorcode_t ffs_set_download_dir(const char* directory) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  std::string dir = Cut(directory ? directory : "", kFfsMaxText - 1);
  if (!dir.empty() && !IsSep(dir.back())) dir += '/';
  S().download_dir = dir;
  S().info_file = Cut(dir + kInfoFileName);
  // Without a download directory the store is not yet set up: no copy lands in the working
  // directory.
  if (!dir.empty() && access(S().info_file.c_str(), R_OK) != 0 && access(S().cache_info_file.c_str(), R_OK) == 0) {
    return file_copy(S().cache_info_file.c_str(), S().info_file.c_str());
  }
  return 0;
}

void ffs_get_download_dir(char* buffer) {
  std::string dir = ffs_download_dir();
  snprintf(buffer, kFfsMaxText + 1, "%s", dir.c_str());
}

void ffs_set_project(const char* project) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  S().project = Cut(project ? project : "");
}

void ffs_get_project(char* buffer) {
  std::string project = ffs_project();
  snprintf(buffer, kFfsMaxText + 1, "%s", project.c_str());
}

std::string ffs_download_dir() {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  return S().download_dir;
}
std::string ffs_project() {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  return S().project;
}
std::string ffs_cache_dir() {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  return S().cache_dir;
}
std::string ffs_info_file() {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  return S().info_file;
}

std::string ffs_file_path(const std::string& project, const std::string& name) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  std::string lower_project = Lower(Cut(project, 254));
  std::string extension;
  if (name.size() > 2) {
    if (!EndsWith(name, ".ps")) extension = ".ps";
  } else if (!name.empty()) {
    extension = ".ps";
  }
  std::string base = S().download_dir;
  if (name == "VEMTICAPPSETUP") {
    extension = ".msi";
  } else if (name == "Q-9-SB") {
    extension = ".tar.gz";
  } else if (name == kPackageName) {
    extension = ".swu";
    base = S().cache_dir;
  }
  if (KeepsOwnEnding(name)) extension.clear();
  std::string path = base + lower_project;
  if (!path.empty() && !IsSep(path.back())) path += '/';
  path += Lower(name);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path + extension;
}

errorcode_t ffs_get_file_path(const char* project, const char* name, char* output) {
  std::string path = ffs_file_path(project ? project : "", name ? name : "");
  snprintf(output, kFfsMaxText + 1, "%s", path.c_str());
  return 0;
}

FILE* ffs_fopen(const char* name, const char* mode) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  std::string path = SafeProjectPath(name);
  if (path.empty()) return nullptr;
  return fopen(path.c_str(), mode);
}

long ffs_file_size(const char* name) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  std::string path = SafeProjectPath(name);
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<long>(st.st_size);
}

errorcode_t ffs_set_file_info_entry(const char* name, crc16_t crc, time_t date) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  if (!ffs_name_is_safe(name)) return kBadStructure;
  const std::string& info_file = InfoFileOf(name);
  VLOGF_INFO("ffs_set_file_info_entry: %s, crc=0x%.4x, date=%d, ffs_info_file=%s", name, static_cast<unsigned>(crc),
             static_cast<int>(date), info_file.c_str());
  const bool recorded = PutInfoLines(name,
                                     {{"crc", std::to_string(static_cast<long>(crc))},
                                      {"date", std::to_string(static_cast<long>(date))},
                                      {"download", "1"}},
                                     info_file);
  return recorded ? 0 : MSG_ERR_APPEND_FILE;
}

namespace {

// The resolved form of a path, or "" when it cannot be resolved.
std::string Resolved(const std::string& path) {
  char* real = realpath(path.empty() ? "." : path.c_str(), nullptr);
  if (real == nullptr) return std::string();
  std::string text = real;
  free(real);
  return text;
}

// True when the folder, or the deepest part of it that exists, resolves to the base or below.
bool StaysBelow(const std::string& base, std::string folder) {
  const std::string real_base = Resolved(base);
  if (real_base.empty()) return false;
  std::string real = Resolved(folder);
  while (real.empty() && !folder.empty()) {
    const size_t cut = folder.find_last_of("/\\");
    folder = cut == std::string::npos || cut == 0 ? std::string(cut == 0 ? "/" : "") : folder.substr(0, cut);
    real = Resolved(folder);
  }
  if (real.empty()) return false;
  const std::string inside = real_base == "/" ? real_base : real_base + "/";
  return real == real_base || real.compare(0, inside.size(), inside) == 0;
}

// A file being written: its bytes go to a hidden file beside the path and take the path's name
// only once they are on storage, so that a file cut short (a full store, a failed write, a
// power cut) never stands under the name, and never beside a record that claims it whole.
struct PendingFile {
  std::string temporary;
  std::string path;
  bool recorded = false;  // the name's CRC and date are recorded once the file is in place
  std::string name;
  crc16_t crc = 0;
  time_t date = 0;
};

std::map<FILE*, PendingFile>& Pending() {
  static std::map<FILE*, PendingFile> pending;
  return pending;
}

// The hidden name beside a path ("dir/.name.part"), cut to what a folder entry may hold.
std::string TemporaryOf(const std::string& path) {
  constexpr size_t kEntryMax = NAME_MAX;
  constexpr const char* kEnding = ".part";
  const size_t slash = path.find_last_of('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  std::string entry = "." + path.substr(base);
  entry.resize(std::min(entry.size(), kEntryMax - strlen(kEnding)));
  return path.substr(0, base) + entry + kEnding;
}

// Creates the hidden file of a path for reading and writing ("w+b"), anew (a leftover of an
// earlier attempt goes first), never through a link and never waiting on a FIFO. Refused when
// something other than a regular file stands under the path itself.
FILE* CreatePending(const std::string& path, PendingFile pending) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    VLOGF_ERROR("ffs_fcreate: cannot create %s: no regular file", path.c_str());
    return nullptr;
  }
  pending.path = path;
  pending.temporary = TemporaryOf(path);
  unlink(pending.temporary.c_str());
  const int fd = vemtic::OpenRegularFile(pending.temporary, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW);
  if (fd < 0) {
    VLOGF_ERROR("ffs_fcreate: cannot create %s: %s", pending.temporary.c_str(),
                errno == EINVAL ? "no regular file" : strerror(errno));
    return nullptr;
  }
  FILE* file = fdopen(fd, "w+b");
  if (file == nullptr) {
    close(fd);
    unlink(pending.temporary.c_str());
    return nullptr;
  }
  Pending()[file] = std::move(pending);
  return file;
}

bool TakePending(FILE* file, PendingFile* pending) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  auto it = Pending().find(file);
  if (it == Pending().end()) return false;
  *pending = std::move(it->second);
  Pending().erase(it);
  return true;
}

// The file's bytes on storage: 0, or the system error number.
int FlushToStorage(FILE* file) {
  if (ferror(file)) return EIO;  // a write failed before; its reason went with it
  if (fflush(file) != 0) return errno ? errno : EIO;
  if (fsync(fileno(file)) != 0) return errno ? errno : EIO;
  return 0;
}

// Gives a written file its name and records it: 0, or the system error number. On any failure
// neither the file nor a record of it stays; the previous file of the name and its record do.
int PutInPlace(const PendingFile& pending, int error) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  if (error != 0) {
    unlink(pending.temporary.c_str());
    return error;
  }
  // A record written into the same folder puts the new name on storage with its own: the
  // folder's flush after the record's rename covers the file's rename before it.
  const bool record_flushes_folder =
      pending.recorded && FolderOf(pending.path) == FolderOf(InfoFileOf(pending.name.c_str()));
  if (rename(pending.temporary.c_str(), pending.path.c_str()) != 0) {
    error = errno ? errno : EIO;
    unlink(pending.temporary.c_str());
  } else if (!record_flushes_folder && !SyncDirectoryOf(pending.path)) {
    error = errno ? errno : EIO;
  } else if (pending.recorded && ffs_set_file_info_entry(pending.name.c_str(), pending.crc, pending.date) != 0) {
    error = errno ? errno : EIO;
  }
  // A file whose name or record did not reach storage goes: the master would be told the record
  // of the file before it.
  if (error != 0) unlink(pending.path.c_str());
  return error;
}

// Whether a rewrite of the information file could start: its spare can be made. Tried before
// a file is written, so that a file is not written whole only to be dropped for want of its
// record.
bool InfoFileTakesEntries(const std::string& info_file) {
  const int fd = OpenSpare(SpareOf(info_file));
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace

FILE* ffs_fcreate(const char* name, crc16_t crc, time_t date) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  if (!ffs_name_is_safe(name)) return nullptr;
  std::string path = ffs_file_path("", name);
  if (path.size() > kFfsMaxText) return nullptr;
  // A file whose CRC and date cannot be recorded is not made: the master would later be told the
  // record of the file before it.
  if (!InfoFileTakesEntries(InfoFileOf(name))) {
    VLOGF_ERROR("ffs_fcreate: the record of %s cannot be written: rc=0x%.8x", name, MSG_ERR_APPEND_FILE);
    return nullptr;
  }
  std::string directory = path;
  while (!directory.empty() && IsSep(directory.back())) directory.pop_back();
  size_t cut = directory.find_last_of("/\\");
  directory = cut == std::string::npos ? std::string() : directory.substr(0, cut);
  // A link below the store (a camera bundle may have brought one) must not carry the file,
  // or the folders made for it, anywhere else.
  const std::string base = std::string(name) == kPackageName ? S().cache_dir : S().download_dir;
  const bool in_folder = strpbrk(name, "/\\") != nullptr;
  // A base that cannot be made fails the checks below; the path's length was checked above.
  if (in_folder && !base.empty() && !ffs_dir_exists(base.c_str())) (void)ffs_mkdir_path(base.c_str());
  if (!StaysBelow(base, directory)) {
    VLOGF_ERROR("ffs_fcreate: %s leads out of %s through a link", path.c_str(), base.empty() ? "." : base.c_str());
    return nullptr;
  }
  if (in_folder && !ffs_dir_exists(directory.c_str())) {
    (void)ffs_mkdir_path(directory.c_str());  // whether the folders are there is checked next
    if (!ffs_dir_exists(directory.c_str()) || !StaysBelow(base, directory)) return nullptr;
  }
  MarkNotCompiled(directory);
  PendingFile pending;
  pending.recorded = true;
  pending.name = name;
  pending.crc = crc;
  pending.date = date;
  return CreatePending(path, std::move(pending));
}

FILE* ffs_fcreate_path(const char* path) {
  if (path == nullptr || path[0] == '\0') return nullptr;
  std::lock_guard<std::recursive_mutex> guard(Lock());
  return CreatePending(path, PendingFile{});
}

int ffs_fclose(FILE* file) {
  if (file == nullptr) {
    errno = EBADF;
    return EOF;
  }
  PendingFile pending;
  const bool is_pending = TakePending(file, &pending);
  // A stream only read from has nothing to put on storage.
  const int mode = fcntl(fileno(file), F_GETFL);
  const bool written = is_pending || mode < 0 || (mode & O_ACCMODE) != O_RDONLY;
  int error = written ? FlushToStorage(file) : 0;
  // The folder of a file the store made is flushed with its new name (PutInPlace); for another
  // written file the folder is not known here, and its whole file system is flushed instead.
  if (written && !is_pending && error == 0) (void)syncfs(fileno(file));
  if (fclose(file) != 0 && error == 0) error = errno ? errno : EIO;
  if (is_pending) error = PutInPlace(pending, error);
  if (error == 0) return 0;
  errno = error;
  return EOF;
}

int ffs_fpush(FILE* file) {
  if (file == nullptr) {
    errno = EBADF;
    return EOF;
  }
  if (fflush(file) != 0) return EOF;
  // Only a start: a file system that cannot start writing early writes at the close instead.
  (void)sync_file_range(fileno(file), 0, 0, SYNC_FILE_RANGE_WRITE);
  return 0;
}

void ffs_fdiscard(FILE* file) {
  if (file == nullptr) return;
  PendingFile pending;
  const bool is_pending = TakePending(file, &pending);
  fclose(file);
  if (is_pending) unlink(pending.temporary.c_str());
}

errorcode_t ffs_finfo(const char* name, crc16_t* crc, time_t* date) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  std::string cut = Cut(name ? name : "");
  if (!KeepsOwnEnding(cut)) cut = cut.substr(0, cut.find('.'));
  crc16_t crc_value = 0xFFFF;
  time_t date_value = static_cast<time_t>(0xFFFFFFFF);
  if (ffs_file_size(cut.c_str()) != 0) {
    std::string value;
    if (GetInfoValue(cut, "crc", &value)) crc_value = static_cast<crc16_t>(strtol(value.c_str(), nullptr, 10));
    if (GetInfoValue(cut, "date", &value)) date_value = static_cast<time_t>(strtol(value.c_str(), nullptr, 10));
  }
  if (crc) *crc = crc_value;
  if (date) *date = date_value;
  VLOGF_INFO("ffs_finfo: %s, crc=0x%.4x, date=%d, ffs_info_file=%s", cut.c_str(), static_cast<unsigned>(crc_value),
             static_cast<int>(date_value), S().info_file.c_str());
  return 0;
}

void ffs_get_project_checksum(crc16_t* crc, uint32_t* date_sum) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  crc16_t value = crc16_init();
  uint32_t sum = 0;
  std::vector<std::string> lines;
  if (!ReadLines(S().info_file, &lines)) {
    *crc = value;
    *date_sum = 0;
    return;
  }
  const std::string project = Lower(S().project);
  for (const std::string& line : lines) {
    std::string name, key, text;
    if (!ffs_parse_info_line(line, &name, &key, &text)) continue;
    size_t backslash = name.find('\\');
    // An entry belongs to a project by the first segment of its name; root entries have none.
    bool used = project.empty() ? backslash == std::string::npos
                                : backslash != std::string::npos && Lower(name.substr(0, backslash)) == project;
    if (!used) continue;
    if (key == "crc") {
      unsigned long number = strtoul(text.c_str(), nullptr, 10);
      value = crc16_update(value, static_cast<uint8_t>(number >> 8));
      value = crc16_update(value, static_cast<uint8_t>(number));
    } else if (key == "date") {
      sum += static_cast<uint32_t>(strtoul(text.c_str(), nullptr, 10));
    }
  }
  *crc = crc16_close(value);
  *date_sum = sum;
}

int ffs_dir_exists(const char* path) {
  std::string text = path ? path : "";
  while (text.size() > 1 && IsSep(text.back())) text.pop_back();
  struct stat st;
  return !text.empty() && stat(text.c_str(), &st) == 0;
}

errorcode_t ffs_mkdir_path(const char* path) {
  std::string text = path ? path : "";
  if (text.empty() || text.size() > kFfsMaxText) return kFfsBadPath;
  if (!IsSep(text.back())) text += '/';
  std::replace(text.begin(), text.end(), '\\', '/');
  // Prefixes are built from the path itself, so the working directory is never changed.
  for (size_t pos = text.find('/', 1); pos != std::string::npos; pos = text.find('/', pos + 1)) {
    std::string prefix = text.substr(0, pos);
    struct stat st;
    if (stat(prefix.c_str(), &st) != 0) mkdir(prefix.c_str(), 0755);
  }
  return 0;
}

namespace {

int DeleteOne(const char* folder, const file_walk_entry_t* entry, const char*, void*, int) {
  std::string path = std::string(folder) + entry->name;
  if (S_ISDIR(entry->mode)) {
    rmdir(path.c_str());
  } else if (entry->name[0] != '.') {
    unlink(path.c_str());
  }
  return 0;
}

int ListOne(const char* folder, const file_walk_entry_t* entry, const char*, void* user, int depth) {
  auto* listing = static_cast<ffs_listing*>(user);
  if (entry->name[0] == '.') return 0;
  bool is_dir = S_ISDIR(entry->mode);
  if (!is_dir) listing->total_size += static_cast<uint32_t>(entry->size);
  if (listing->entries.size() >= kFfsMaxListEntries) return 0;
  ffs_list_entry item;
  item.name = std::string(static_cast<size_t>(depth), ' ') + entry->name;
  item.path = std::string(folder) + entry->name;
  std::string info_name = entry->name;
  size_t ps = info_name.find(".ps");
  if (ps != std::string::npos && info_name.size() >= 3) info_name.resize(info_name.size() - 3);
  // A file without a record lists with the defaults (CRC 0xFFFF, date 0xFFFFFFFF).
  (void)ffs_finfo(info_name.c_str(), &item.crc, &item.date);
  item.size = static_cast<uint32_t>(entry->size);
  item.is_directory = is_dir;
  item.level = depth;
  listing->entries.push_back(item);
  return 0;
}

}  // namespace

errorcode_t ffs_delete_tree(const char* path) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  uint32_t count = 0;
  int64_t total = 0;
  return static_cast<errorcode_t>(file_find(path, "", &count, FILE_WALK_DESCEND, &total, nullptr, DeleteOne));
}

errorcode_t ffs_list_dir(const char* path, ffs_listing* listing) {
  std::lock_guard<std::recursive_mutex> guard(Lock());
  *listing = ffs_listing{};
  uint32_t count = 0;
  int64_t total = 0;
  return static_cast<errorcode_t>(
      file_find(path, "", &count, FILE_WALK_DESCEND | FILE_WALK_DIRS_FIRST, &total, listing, ListOne));
}

uint32_t ffs_sources_size(const char* directory) {
  std::string pattern = std::string(directory ? directory : "") + "/*.ps";
  uint32_t count = 0;
  int64_t total = 0;
  if (file_find(pattern.c_str(), "", &count, 0, &total, nullptr, nullptr) != 0) return 0;
  return static_cast<uint32_t>(total);
}

errorcode_t ffs_write_verified(const char* path, const uint8_t* data, uint32_t length,
                               void (*failure)(errorcode_t)) {
  auto fail = [&](errorcode_t code) {
    if (failure) failure(code);
    return code;
  };
  FILE* out = fopen(path, "w+b");
  if (!out) return fail(MSG_ERR_APPEND_FILE);
  // Written byte by byte through the stream's own buffer.
  bool ok = true;
  for (uint32_t i = 0; i < length && ok; ++i) ok = fputc(data[i], out) != EOF;
  if (ffs_fclose(out) != 0 || !ok) return fail(MSG_ERR_APPEND_FILE);
  FILE* in = fopen(path, "r+b");
  if (!in) return fail(MSG_ERR_APPEND_FILE);
  std::vector<uint8_t> back(length);
  size_t got = length ? fread(back.data(), 1, length, in) : 0;
  fclose(in);
  if (got != length) return fail(MSG_ERR_APPEND_FILE);
  if (length && memcmp(back.data(), data, length) != 0) return fail(kFfsVerifyFailed);
  return 0;
}
