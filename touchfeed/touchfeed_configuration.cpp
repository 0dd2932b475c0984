#include "touchfeed_configuration.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>

#include "display_std_lib/settings.h"

namespace {

namespace pt = boost::property_tree;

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

}  // namespace

std::string TouchfeedConfiguration::DefaultPath() {
  return vemtic::settings::SystemPath("/etc/korvalde/touch_config.json");
}

TouchfeedConfiguration::TouchfeedConfiguration() : TouchfeedConfiguration(DefaultPath()) {}

int TouchfeedConfiguration::routePort() const {
  if (grpcPort < 1 || grpcPort > 65535) return grpcPort;  // no port: the route reports it
  return vemtic::settings::Port(static_cast<uint16_t>(grpcPort));
}

TouchfeedConfiguration::TouchfeedConfiguration(std::string config_path) : path(std::move(config_path)) {
  std::error_code ec;
  bool ok;
  if (!std::filesystem::exists(path, ec) && !ec) {
    ok = createDefaultConfig();
  } else {
    ok = readConfigFile() || createDefaultConfig();
  }
  if (!ok) {
    // Neither the file nor a fresh default file can be used (no permission, a directory in
    // its place): run on the defaults without touching the file.
    std::cout << "using the default configuration" << std::endl;
    loglevel = kDefaultLogLevel;
    logfile = kDefaultLogFile;
    width = kDefaultWidth;
    height = kDefaultHeight;
    grpcPort = kDefaultGrpcPort;
    defaults_in_memory = true;
  }
}

bool TouchfeedConfiguration::readConfigFile() {
  std::ifstream in(path);
  if (!in.is_open()) return false;
  try {
    pt::ptree tree;
    pt::read_json(in, tree);
    loglevel = tree.get<std::string>(kLogLevelKey);
    logfile = tree.get<std::string>(kLogFileKey);
    width = tree.get<int>(kWidthKey);
    height = tree.get<int>(kHeightKey);
    grpcPort = tree.get<int>(kGrpcPortKey);
    return true;
  } catch (const std::exception& e) {
    std::cout << e.what() << std::endl;
    in.close();
    std::error_code ec;
    std::filesystem::rename(path, path + "_invalid", ec);
    if (ec) std::cout << "cannot move " << path << " aside: " << ec.message() << std::endl;
    return false;
  }
}

bool TouchfeedConfiguration::createDefaultConfig() {
  std::error_code ec;
  if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found) {
    std::cout << "config file already exists!" << std::endl;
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
    std::cout << e.what() << std::endl;
    return false;
  }
  out.flush();
  out.close();
  return readConfigFile();
}
