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
  const vemtic::FileRead read = vemtic::ReadRegularFile(path_, kMaxFileSize, content, error);
  if (read == vemtic::FileRead::too_large) throw pt::ptree_error("file too large");
  if (read != vemtic::FileRead::ok) {
    if (read == vemtic::FileRead::not_regular) VLOG_ERROR << path_ << " is no regular file";
    return false;
  }
  if (vemtic::JsonNestingDepth(content) > kMaxDepth) throw pt::ptree_error("nesting too deep");
  std::istringstream parse(content);
  tree_.clear();
  pt::read_json(parse, tree_);
  return true;
}

bool ConfigFile::write() {
  std::ostringstream out;
  pt::write_json(out, tree_, true);
  return ReplaceFile(path_, out.str());
}

void ConfigFile::moveAside(const char* suffix) { vemtic::MoveAside(path_, suffix); }

}  // namespace panelcfg
