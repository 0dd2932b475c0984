/*
 * Loads one JSON document into a property tree and writes the tree back as a whole. A load keeps
 * apart a missing file, a file that cannot be read and a document that is too large, too deep or
 * malformed: the first two return false, the last throws a ptree_error. Only the unreadable one
 * leaves a read fault behind, and while that stands write() refuses, so content nobody could read
 * is not replaced.
 */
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

#include "display_std_lib/file_replace.h"
#include "display_std_lib/json_depth.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/regular_file.h"
#include "display_std_lib/settings.h"

namespace pt = boost::property_tree;

namespace panelcfg {

namespace {

// No configuration nests deeper or grows larger; the bounds keep the recursive JSON reader's
// stack and memory small whatever a file holds.
constexpr int kMaxDepth = 32;
constexpr std::uintmax_t kMaxFileSize = 1 << 20;

}  // namespace

ConfigFile::ConfigFile(const std::string& system_path) : path_(vemtic::settings::SystemPath(system_path)) {}

bool ConfigFile::exists() const {
  struct stat st {};
  return ::stat(path_.c_str(), &st) == 0;
}

bool ConfigFile::emptyFile() const {
  struct stat st {};
  return ::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

bool ConfigFile::load(int* error) {
  std::string content;
  int reason = 0;
  const vemtic::FileRead read = vemtic::ReadRegularFile(path_, kMaxFileSize, content, &reason);
  if (error) *error = reason;
  read_fault_.clear();
  // Thrown with the read fault already cleared: an oversized file counts as bad content like a
  // parse error, so the caller may move it aside and write a new one.
  if (read == vemtic::FileRead::too_large) throw pt::ptree_error("file too large");
  if (read != vemtic::FileRead::ok) {
    if (read == vemtic::FileRead::not_regular) VLOG_ERROR << path_ << " is no regular file";
    // A FIFO, device or socket (EINVAL) is named by its kind, a folder by its error.
    const bool other_kind = read == vemtic::FileRead::not_regular && reason == EINVAL;
    if (read != vemtic::FileRead::missing) read_fault_ = vemtic::FileReadReason(read, other_kind ? 0 : reason);
    return false;
  }
  if (vemtic::JsonNestingDepth(content) > kMaxDepth) throw pt::ptree_error("nesting too deep");
  std::istringstream parse(content);
  tree_.clear();
  pt::read_json(parse, tree_);
  return true;
}

bool ConfigFile::write() {
  if (!read_fault_.empty()) {
    VLOG_ERROR << path_ << " is not written: it could not be read at start (" << read_fault_
               << ") and is kept as it is";
    return false;
  }
  std::ostringstream out;
  pt::write_json(out, tree_, true);
  return ReplaceFile(path_, out.str());
}

void ConfigFile::moveAside(const char* suffix) {
  vemtic::MoveAside(path_, suffix);
  // The fault goes only once the path is free. If the move failed, the unreadable file is still
  // there and write() must go on refusing it.
  if (!exists()) read_fault_.clear();
}

}  // namespace panelcfg
