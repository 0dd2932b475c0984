/*
 * Loads the settings from a JSON file and falls back to built-in defaults step by step. The
 * constructor reads the file or has a default one written, and that default file goes through the
 * same reader, so both routes fill the members in one place. A failed read leaves problem set when
 * the file could not be read and empty when its content was rejected; only the second case lets a
 * new file be written.
 */
#include "touchfeed/touchfeed_configuration.h"

#include <sys/stat.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "display_std_lib/regular_file.h"
#include "display_std_lib/settings.h"

namespace {

namespace pt = boost::property_tree;

// The dot is the property tree's path separator: each key is a member of one "Touchfeed" object.
// Reader and writer share these names, so a written default file parses back.
const char* const kLogLevelKey = "Touchfeed.loglevel";
const char* const kLogFileKey = "Touchfeed.logfile";
const char* const kWidthKey = "Touchfeed.width";
const char* const kHeightKey = "Touchfeed.height";
const char* const kGrpcPortKey = "Touchfeed.grpcPort";

const char* const kDefaultLogLevel = "ERROR";
const char* const kDefaultLogFile = "/var/log/touchfeed.log";
constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 480;
constexpr int kDefaultGrpcPort = 62200;
// No configuration comes near this; a larger file is no configuration.
constexpr std::size_t kMaxFileSize = 1 << 20;

}  // namespace

std::string TouchfeedConfiguration::DefaultPath() {
  return vemtic::settings::SystemPath("/etc/korvalde/touch_config.json");
}

TouchfeedConfiguration::TouchfeedConfiguration() : TouchfeedConfiguration(DefaultPath()) {}

int TouchfeedConfiguration::routePort() const {
  // Checked before the cast, which would wrap: 127736 would become 62200 and pass for a real port.
  if (grpcPort < 1 || grpcPort > 65535) return grpcPort;  // no port: the route reports it
  return vemtic::settings::Port(static_cast<uint16_t>(grpcPort));
}

TouchfeedConfiguration::TouchfeedConfiguration(std::string config_path) : path(std::move(config_path)) {
  struct stat info {};
  bool ok;
  if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) {
    ok = createDefaultConfig();
  } else {
    // A file that cannot be read may hold what a technician set: it is never replaced.
    ok = readConfigFile() || (problem.empty() && createDefaultConfig());
  }
  if (!ok) {
    std::cerr << "using the default configuration" << (problem.empty() ? "" : " in memory; the file is left as it is")
              << std::endl;
    // All five are set again because a read that failed halfway may have filled some of them.
    loglevel = kDefaultLogLevel;
    logfile = kDefaultLogFile;
    width = kDefaultWidth;
    height = kDefaultHeight;
    grpcPort = kDefaultGrpcPort;
    defaults_in_memory = true;
  }
}

bool TouchfeedConfiguration::readConfigFile() {
  std::string text;
  const vemtic::FileRead read = vemtic::ReadRegularFile(path, kMaxFileSize, text);
  if (read != vemtic::FileRead::ok && read != vemtic::FileRead::too_large) {
    // Saved at once, since the stat call below may overwrite errno.
    const int error = errno;
    struct stat info {};
    std::string reason;
    if (read == vemtic::FileRead::not_regular) {
      reason = ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "no regular file";
    } else {
      reason = read == vemtic::FileRead::missing ? std::strerror(ENOENT) : std::strerror(error);
    }
    problem = "cannot read " + path + ": " + reason;
    std::cerr << problem << std::endl;
    return false;
  }
  try {
    // Thrown inside the try so that an oversized file is moved aside like malformed JSON.
    if (read == vemtic::FileRead::too_large) throw std::runtime_error("larger than any configuration");
    std::istringstream in(text);
    pt::ptree tree;
    pt::read_json(in, tree);
    // get throws on a missing key or a value that does not convert, so one bad entry rejects the
    // whole file.
    loglevel = tree.get<std::string>(kLogLevelKey);
    logfile = tree.get<std::string>(kLogFileKey);
    width = tree.get<int>(kWidthKey);
    height = tree.get<int>(kHeightKey);
    grpcPort = tree.get<int>(kGrpcPortKey);
    return true;
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    std::error_code ec;
    std::filesystem::rename(path, path + "_invalid", ec);
    if (ec) std::cerr << "cannot move " << path << " aside: " << ec.message() << std::endl;
    return false;
  }
}

bool TouchfeedConfiguration::createDefaultConfig() {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link counts as existing and is not written
  // through. It also stops the overwrite when the rename in readConfigFile failed.
  if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found) {
    std::cerr << "config file already exists!" << std::endl;
    return false;
  }
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  std::ofstream out(path);
  if (!out.is_open()) return false;
  pt::ptree tree;
  tree.put(kLogLevelKey, kDefaultLogLevel);
  tree.put(kLogFileKey, kDefaultLogFile);
  tree.put(kWidthKey, kDefaultWidth);
  tree.put(kHeightKey, kDefaultHeight);
  tree.put(kGrpcPortKey, kDefaultGrpcPort);
  try {
    pt::write_json(out, tree, true);
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return false;
  }
  // The text must leave the stream's buffer before the file is read back.
  out.flush();
  out.close();
  return readConfigFile();
}
