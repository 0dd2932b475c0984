#include "configuration.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <boost/program_options.hpp>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "display_std_lib/version.h"
#include "panelcfg/config_file.h"

namespace pt = boost::property_tree;
namespace po = boost::program_options;

namespace VemticApp {

namespace {

constexpr const char* kDefaultIp = "192.168.2.50";
constexpr uint32_t kDefaultPort = 5012;
constexpr uint32_t kDefaultWidth = 800;
constexpr uint32_t kDefaultHeight = 480;
constexpr const char* kDefaultDataPath = "/opt/postscript";
constexpr const char* kDefaultLogLevel = "ERROR";
constexpr const char* kDefaultLogFilename = "legacy_vemtic_app.log";
constexpr const char* kDefaultLogPath = "/var/log/legacy_vemtic_app/";
constexpr uint32_t kDefaultReconnectTimeout = 5000;
constexpr const char* kDefaultGraphicLevel = "CairoFb";
constexpr const char* kDefaultDisplayRole = "operator";
constexpr const char* kDefaultOrientation = "landscape";
constexpr int64_t kDefaultConnectionTimeout = 5000;

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\n\r\f\v");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\n\r\f\v");
  return text.substr(first, last - first + 1);
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

struct ReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string Text(const pt::ptree& tree, const char* key) {
  const auto child = tree.get_child_optional(key);
  if (!child) throw ReadError(std::string("No such node (") + key + ")");
  return child->data();
}

template <typename T>
T Converted(const pt::ptree& tree, const char* key, std::optional<T> (*convert)(const std::string&)) {
  const std::string text = Text(tree, key);
  auto value = convert(text);
  if (!value) throw ReadError(std::string("conversion of data to type failed (") + key + ": \"" + text + "\")");
  return *value;
}

}  // namespace

std::optional<uint32_t> ConvertUnsigned(const std::string& text) {
  const std::string t = Trim(text);
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
  if (i == t.size()) return std::nullopt;
  uint64_t value = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(t[i] - '0');
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  // A minus sign wraps the value around 2^32, as the settings were always read.
  return negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(value)) : static_cast<uint32_t>(value);
}

std::optional<bool> ConvertBool(const std::string& text) {
  const std::string t = Trim(text);
  if (t == "1" || t == "true") return true;
  if (t == "0" || t == "false") return false;
  return std::nullopt;
}

std::optional<asio::ip::address> ConvertAddress(const std::string& text) {
  asio::error_code ec;
  const auto v6 = asio::ip::make_address_v6(text, ec);
  if (!ec) return asio::ip::address(v6);
  const auto v4 = asio::ip::make_address_v4(text, ec);
  if (!ec) return asio::ip::address(v4);
  return std::nullopt;
}

std::string MapGraphicLevel(const std::string& text) {
  // panelcfg writes the long names; both spellings keep the user's choice.
  if (text == "cairo_clipped" || text == "CairoFbClipped") return "CairoFbClipped";
  if (text == "korvalde" || text == "KorvaldeFb") return "KorvaldeFb";
  return "CairoFb";
}

std::optional<in_addr> KernelInterfaceAddress(const std::string& interface_name) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  ifreq request{};
  request.ifr_addr.sa_family = AF_INET;
  std::strncpy(request.ifr_name, interface_name.c_str(), IFNAMSIZ - 1);
  const int result = ::ioctl(fd, SIOCGIFADDR, &request);
  ::close(fd);
  if (result != 0) return std::nullopt;
  return reinterpret_cast<const sockaddr_in*>(&request.ifr_addr)->sin_addr;
}

Configuration::Configuration() : lookup_(KernelInterfaceAddress) { SetDefaults(); }

void Configuration::SetDefaults() {
  fullscreen = true;
  standalone = false;
  ip = *ConvertAddress(kDefaultIp);
  port = kDefaultPort;
  width = kDefaultWidth;
  height = kDefaultHeight;
  data_path = kDefaultDataPath;
  log_level = kDefaultLogLevel;
  log_path = kDefaultLogPath;
  log_filename = kDefaultLogFilename;
  data_file.clear();
  reconnect_timeout = kDefaultReconnectTimeout;
  connection_timeout = kDefaultConnectionTimeout;
  graphic_level = kDefaultGraphicLevel;
  display_role = kDefaultDisplayRole;
  orientation = kDefaultOrientation;
  camera_compatibility_mode = true;
}

void Configuration::FillTreeFromSettings() {
  auto b = [](bool v) { return std::string(v ? "true" : "false"); };
  tree_.clear();
  // The file's key order is alphabetical.
  tree_.push_back({"camera_compatibility_mode", pt::ptree(b(camera_compatibility_mode))});
  tree_.push_back({"connection_timeout", pt::ptree(std::to_string(connection_timeout))});
  tree_.push_back({"data_file", pt::ptree(data_file)});
  tree_.push_back({"data_path", pt::ptree(data_path)});
  tree_.push_back({"display_role", pt::ptree(display_role)});
  tree_.push_back({"fullscreen", pt::ptree(b(fullscreen))});
  tree_.push_back({"graphic_level", pt::ptree(graphic_level)});
  tree_.push_back({"height", pt::ptree(std::to_string(height))});
  tree_.push_back({"ip", pt::ptree(ip.to_string())});
  tree_.push_back({"log_filename", pt::ptree(log_filename)});
  tree_.push_back({"log_level", pt::ptree(log_level)});
  tree_.push_back({"log_path", pt::ptree(log_path)});
  tree_.push_back({"orientation", pt::ptree(orientation)});
  tree_.push_back({"port", pt::ptree(std::to_string(port))});
  tree_.push_back({"reconnect_timeout", pt::ptree(std::to_string(reconnect_timeout))});
  tree_.push_back({"standalone", pt::ptree(b(standalone))});
  tree_.push_back({"width", pt::ptree(std::to_string(width))});
}

int32_t Configuration::LoadConfiguration(const std::string& file) {
  panelcfg::ConfigFile config(file);
  try {
    if (!config.load()) {
      VLOG_ERROR << "LegacyApp config file could not be opened!";
      return -1;
    }
    const pt::ptree& t = config.tree();
    camera_compatibility_mode = Converted<bool>(t, "camera_compatibility_mode", ConvertBool);
    connection_timeout = Converted<uint32_t>(t, "connection_timeout", ConvertUnsigned);
    data_file = Text(t, "data_file");
    data_path = Text(t, "data_path");
    const std::string role = Text(t, "display_role");
    fullscreen = Converted<bool>(t, "fullscreen", ConvertBool);
    const std::string level = Text(t, "graphic_level");
    height = Converted<uint32_t>(t, "height", ConvertUnsigned);
    ip = Converted<asio::ip::address>(t, "ip", ConvertAddress);
    log_filename = Text(t, "log_filename");
    log_level = Text(t, "log_level");
    log_path = Text(t, "log_path");
    const std::string orient = Text(t, "orientation");
    port = Converted<uint32_t>(t, "port", ConvertUnsigned);
    // A TCP port is 1 to 65535: anything else would connect to a port the user never named.
    if (port == 0 || port > 0xFFFF) throw ReadError("port out of range (" + std::to_string(port) + ")");
    reconnect_timeout = Converted<uint32_t>(t, "reconnect_timeout", ConvertUnsigned);
    standalone = Converted<bool>(t, "standalone", ConvertBool);
    width = Converted<uint32_t>(t, "width", ConvertUnsigned);

    display_role = Lower(role);
    if (display_role == "default") display_role = "0";
    orientation = Lower(orient);
    if (orientation == "portrait90") orientation = "portrait";
    graphic_level = MapGraphicLevel(level);
    tree_ = t;
    return 0;
  } catch (const std::exception& e) {
    VLOG_ERROR << "Error while reading legacy app config file: " << e.what() << "Using default values";
    config.moveAside("_invalid");
    SetDefaults();
    FillTreeFromSettings();
    return 0;
  }
}

void Configuration::WriteConfiguration(const std::string& file) {
  if (tree_.empty()) FillTreeFromSettings();
  panelcfg::ConfigFile config(file);
  config.tree() = tree_;
  // The writer replaces the file atomically and syncs it; a failure is logged and the
  // program goes on with the settings in memory.
  if (!config.write()) {
    VLOG_ERROR << "Writing legacy app config file failed";
  }
}

void Configuration::SetDisplayRole(const std::string& file, std::string role) {
  if (role == display_role) {
    VLOG_INFO << "Display Role configuration did not change.";
    return;
  }
  display_role = role;
  if (tree_.empty()) FillTreeFromSettings();
  tree_.put_child(pt::ptree::path_type("display_role", '\0'), pt::ptree(role == "0" ? "default" : role));
  WriteConfiguration(file);
}

uint32_t Configuration::GetRenderingEngine() const {
  return graphic_level == "KorvaldeFb" ? kEngineLegacyFb : kEngineCairoClipped;
}

asio::ip::address_v4 Configuration::GetOwnIpAddress() {
  const auto address = lookup_ ? lookup_("eth0") : std::nullopt;
  own_address = address ? asio::ip::address_v4(ntohl(address->s_addr)) : asio::ip::address_v4::any();
  if (!address) {
    VLOG_ERROR << "eth0 has no IPv4 address";
  }
  return own_address;
}

std::string Configuration::LogDirectory() const { return vemtic::settings::SystemPath(log_path); }
std::string Configuration::DataDirectory() const { return vemtic::settings::SystemPath(data_path); }

void ConfigureMonitorEmulation(const Configuration& config, const std::string& default_font_file,
                               const void* window_record, const MonitorEmulationSink& sink) {
  auto configure = [&](const std::string& key, const std::string& value) {
    const uint32_t result = sink.configure(key, value);
    if (result != 0) {
      VLOG_ERROR << key << "=" << value << " failed\n" << sink.error_text(result) << "\n";
    }
  };
  configure("font_file", default_font_file);
  const std::string data_file = (std::filesystem::path(config.LogDirectory()) / config.data_file).string();
  if (!data_file.empty()) configure("data_file", data_file);
  configure("reconnect_timeout", std::to_string(config.reconnect_timeout));
  sink.set_deferred_rendering_timeout(50);
  configure("display_role", config.display_role);
  const auto handle = static_cast<int64_t>(reinterpret_cast<intptr_t>(window_record));
  const uint32_t result = sink.configure("window_handle", std::to_string(handle));
  if (result != 0) {
    VLOG_ERROR << "set window_handle failed\n" << sink.error_text(result) << "\n";
  }
}

int ParseCommandLine(int argc, char** argv) {
  po::options_description options("Allowed options");
  options.add_options()("help", "produce help message")(
      "version,v", po::value<std::string>(),
      "get a single version information; valid args: All, Version, Revision, BuildTime, BuildDate");
  po::variables_map vm;
  try {
    po::store(po::parse_command_line(argc, argv, options), vm);
    po::notify(vm);
  } catch (const po::error& e) {
    throw std::invalid_argument(e.what());
  }
  if (vm.count("help")) {
    std::cout << options << "\n"
              << "Mind: Program configuration must be set in /etc/korvalde/legacy_vemtic_app.json\n"
              << "Program options in legacy_vemtic_app.json:\n"
              << "\"fullscreen\": true | false\n"
              << "\"graphic_level\": \"KorvaldeFb\" | \"CairoFb\"\n"
              << "\"log_level\": \"NONE\", \"FATAL\", \"ERROR\", \"WARN\", \"INFO\", \"DEBUG\", \"VERB\",\n"
              << "\"log_path\": contains the path to the logfile\n"
              << "\"log_filename\": contains the name of the logfile (if empty log is done to the console)\n"
              << "\"display_role\": \"0\", \"operator\", \"wnx\", \"camera\", \"office\", \"maintanance\"\n";
    return 1;
  }
  if (vm.count("version")) {
    std::cout << GetVersionInformation(vm["version"].as<std::string>()) << "\n";
    return 1;
  }
  return 0;
}

}  // namespace VemticApp
