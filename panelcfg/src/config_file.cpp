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

bool ConfigFile::write() {
  std::ostringstream out;
  pt::write_json(out, tree_, true);
  return ReplaceFile(path_, out.str());
}

void ConfigFile::moveAside(const char* suffix) { vemtic::MoveAside(path_, suffix); }

}  // namespace panelcfg
