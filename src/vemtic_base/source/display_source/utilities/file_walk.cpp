// Directory walks with wild-card patterns: listing folders, deleting trees, summing sizes.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "utilities/file_util.h"
#include "utilities/string_util.h"

namespace {

// The folder of a folder path: the part up to its last separator, backslashes as '/'.
std::string FolderOf(const char* folder_path) {
  std::string folder = folder_path ? folder_path : "";
  for (char& c : folder) {
    if (c == '\\') c = '/';
  }
  size_t cut = folder.rfind('/');
  folder = cut == std::string::npos ? std::string() : folder.substr(0, cut);
  return folder;
}

// The result ends with a backslash, so the next level adds its name without a second one: "" and
// "a" give "\a\", then "b" gives "\a\b\".
std::string ExtendDisplay(const char* display_path, const char* name) {
  std::string display = display_path ? display_path : "";
  if (!display.empty() && display.back() == '\\') return display + name + "\\";
  return display + "\\" + name + "\\";
}

// Closes the directory on the many early returns of file_walk; the normal end closes it by hand to
// see the result.
struct DirCloser {
  DIR* dir;
  ~DirCloser() {
    if (dir) closedir(dir);
  }
};

}  // namespace

// Handles one directory and calls itself for sub-directories, passing on the same count and
// total_size. Both are only added to, so the caller sets their start values. With
// FILE_WALK_DESCEND, a directory is entered even when its own name does not match the pattern.
// Each level keeps its directory open while deeper ones are walked.
int file_walk(const char* folder_path, const char* pattern, const char* display_path, uint32_t* count,
              uint32_t flags, int depth, int64_t* total_size, void* user, file_walk_fn callback) {
  std::string folder = FolderOf(folder_path);
  // "/x" lists the root; a bare pattern lists the working directory.
  std::string open_path = folder.empty() ? (folder_path && (folder_path[0] == '/' || folder_path[0] == '\\') ? "/" : ".")
                                         : folder;
  DirCloser dir{opendir(open_path.c_str())};
  if (dir.dir == nullptr) return errno;
  const char* display = display_path ? display_path : "";
  // Callbacks get the folder with a trailing '/', ready for the entry's name.
  const std::string folder_with_slash = open_path == "/" ? open_path : open_path + "/";
  const char* folder_arg = folder_with_slash.c_str();
  for (;;) {
    // readdir returns null both at the end and on an error; only an errno cleared beforehand tells
    // the two apart.
    errno = 0;
    struct dirent* de = readdir(dir.dir);
    if (de == nullptr) {
      if (errno != 0) return errno;
      break;
    }
    if (strcmp(de->d_name, ".") == 0 || strcmp(de->d_name, "..") == 0) continue;
    std::string entry_path = open_path + "/" + de->d_name;
    struct stat st;
    // Links are examined themselves: a walk never leaves the tree through one, and a
    // tree holding a link to an ancestor cannot make it run forever.
    if (lstat(entry_path.c_str(), &st) != 0) return errno;
    file_walk_entry_t entry;
    strncpy(entry.name, de->d_name, sizeof entry.name - 1);
    // strncpy adds no NUL when the name fills the buffer.
    entry.name[sizeof entry.name - 1] = '\0';
    entry.mode = st.st_mode;
    entry.size = static_cast<int64_t>(st.st_size);
    entry.mtime = st.st_mtime;
    bool matches = string_match_wildcard_nocase(pattern, de->d_name, 0) != 0;

    if (!S_ISDIR(st.st_mode)) {
      if (!matches) continue;
      if (callback) {
        int rc = callback(folder_arg, &entry, display, user, depth);
        if (rc != 0) return rc;
      }
      // Counted after the callback, so an entry whose callback ended the walk is not included. A
      // null callback still counts and sums.
      if (count) ++*count;
      if (total_size) *total_size += entry.size;
      continue;
    }

    // The trailing '/' is required: FolderOf cuts at the last separator, and without it the nested
    // call would list this same folder again.
    std::string sub_folder = entry_path + "/";
    std::string sub_display = ExtendDisplay(display, de->d_name);
    bool descend = (flags & FILE_WALK_DESCEND) != 0;
    bool dirs_first = (flags & FILE_WALK_DIRS_FIRST) != 0;
    // Without descending, a directory is reported like a file, but its size is not added to the
    // total.
    if (!descend) {
      if (!matches) continue;
      if (callback) {
        int rc = callback(folder_arg, &entry, display, user, depth);
        if (rc != 0) return rc;
      }
      if (count) ++*count;
    } else if (dirs_first) {
      if (matches) {
        if (callback) {
          int rc = callback(folder_arg, &entry, display, user, depth);
          if (rc != 0) return rc;
        }
        if (count) ++*count;
      }
      file_walk(sub_folder.c_str(), pattern, sub_display.c_str(), count, flags, depth + 1, total_size, user, callback);
    } else {
      // Contents come before the directory itself, the order needed by a callback that removes
      // entries, since a directory must be empty to be removed.
      int rc = file_walk(sub_folder.c_str(), pattern, sub_display.c_str(), count, flags, depth + 1, total_size, user,
                         callback);
      if (rc != 0) return rc;
      if (matches) {
        if (callback) {
          rc = callback(folder_arg, &entry, display, user, depth);
          if (rc != 0) return rc;
        }
        if (count) ++*count;
      }
    }
  }
  DIR* d = dir.dir;
  // Cleared so that the destructor does not close the directory a second time.
  dir.dir = nullptr;
  return closedir(d) == 0 ? 0 : errno;
}

// For "logs\*.txt" the pattern is "*.txt". The path is passed on whole, because file_walk drops
// the part after the last separator itself. Unlike the count, total_size is not cleared here.
int file_find(const char* path, const char* display_path, uint32_t* count, uint32_t flags, int64_t* total_size,
              void* user, file_walk_fn callback) {
  std::string full = path ? path : "";
  size_t cut = full.find_last_of("/\\");
  std::string pattern = cut == std::string::npos ? full : full.substr(cut + 1);
  if (pattern.empty()) pattern = "*";
  if (count) *count = 0;
  return file_walk(full.c_str(), pattern.c_str(), display_path, count, flags, 0, total_size, user, callback);
}

errorcode_t file_dir_size(const char* folder, const char* sub_folder, int64_t* size) {
  std::string joined = folder ? folder : "";
  if (joined.empty() || (joined.back() != '\\' && joined.back() != '/')) joined += '\\';
  joined += sub_folder ? sub_folder : "";
  std::string fs_path = joined;
  file_path_to_slashes(&fs_path[0]);
  struct statfs fs;
  if (statfs(fs_path.c_str(), &fs) != 0) return FILE_ERR_SET_TIMES;
  int64_t total = 0;
  uint32_t count = 0;
  // Everything below the folder: walk its contents with the pattern "*".
  int rc = file_walk((joined + "\\").c_str(), "*", "", &count, FILE_WALK_DESCEND | FILE_WALK_DIRS_FIRST, 0, &total,
                     nullptr, nullptr);
  // Set even when the walk failed, then holding the sum reached so far; a failed statfs returns
  // earlier and leaves *size untouched.
  if (size) *size = total;
  return static_cast<errorcode_t>(rc);
}
