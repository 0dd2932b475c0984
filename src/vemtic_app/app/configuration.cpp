/*
 * Holds the program's settings: it reads and checks them, writes them back, hands them to the
 * monitor emulation and answers the command line. One table, Settings(), gives each key its
 * default, reader, writer and help text. On a load, a value that is merely out of bounds is
 * replaced and noted, while text of the wrong type or a missing key drops the whole file in favour
 * of the defaults. tree_ keeps the file's content for the next write, and unreadable_ blocks that
 * write when the file could not be read.
 */
#include "vemtic_app/configuration.h"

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
#include "wayland_window/wayland_window.h"

namespace pt = boost::property_tree;
namespace po = boost::program_options;

namespace VemticApp {

namespace {

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\n\r\f\v");
  // Text made of white space alone has no first character to keep; without this return, substr
  // would throw on npos.
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\n\r\f\v");
  return text.substr(first, last - first + 1);
}

// The lambda takes unsigned char because tolower is undefined for negative values.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Thrown for a value that cannot be used at all. LoadConfiguration catches it and discards the
// whole file, unlike a note, which replaces one value.
struct ReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A value as a log line shows it: quoted, control characters as '?', long ones cut.
std::string Shown(const std::string& text) {
  std::string out = text.substr(0, 200);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return "\"" + out + (text.size() > 200 ? "...\"" : "\"");
}

// Turns an empty result into a ReadError that names the key and the text, so readers of numbers,
// flags and addresses share one way to fail.
template <typename T>
T Converted(const char* key, const std::string& text, std::optional<T> (*convert)(const std::string&)) {
  auto value = convert(text);
  if (!value) throw ReadError(std::string("conversion of data to type failed (") + key + ": \"" + text + "\")");
  return *value;
}

std::string BoolText(bool v) { return v ? "true" : "false"; }

// One key of the file. `read` converts the file's text into the configuration (throwing
// ReadError for text that is no value of the key's type) and returns a note when it refused or
// bounded the value; `text` gives the value as the file holds it.
struct Setting {
  const char* key;
  // SetDefaults passes this text through read, so it must be text that read accepts: a default
  // that throws would make the Configuration constructor throw.
  std::string default_text;
  std::string values;  // what the key takes, for --help
  // May change c before it throws; the caller restores the defaults in that case.
  std::string (*read)(Configuration& c, const std::string& text);
  std::string (*text)(const Configuration& c);
};

// Builds the note for a replaced value. A height of 0 gives: height "0" refused: a side is 1 to
// the limit in pixels; "480" is used.
std::string Refused(const char* key, const std::string& value, const std::string& why, const std::string& used) {
  return std::string(key) + " " + Shown(value) + " refused: " + why + "; " + Shown(used) + " is used";
}

// A window side: the monitor emulation, the shared frame buffer and the window all take it.
std::string ReadSide(const char* key, const std::string& text, uint32_t& side, uint32_t fallback) {
  // Text that is no number throws and costs the whole file; a number out of range costs only this
  // one value.
  const uint32_t value = Converted<uint32_t>(key, text, ConvertUnsigned);
  if (value >= 1 && value <= wl_window_side_max) {
    side = value;
    return {};
  }
  side = fallback;
  return Refused(key, text, "a side is 1 to " + std::to_string(wl_window_side_max) + " pixels",
                 std::to_string(fallback));
}

// A folder of the file; empty keeps its meaning (console log, project below the start folder).
std::string ReadFolder(const char* key, const std::string& text, std::string& folder, const char* fallback) {
  std::string why;
  if (text.empty()) {
    folder.clear();
    return {};
  }
  // The folder is stored in the form SettingsPath returns, not as typed. On a refusal, why carries
  // the reason into the note.
  if (auto normal = vemtic::settings::SettingsPath(text, &why)) {
    folder = *normal;
    return {};
  }
  folder = fallback;
  return Refused(key, text, why, fallback);
}

// A file name of the file; empty keeps its meaning (no trace file; a log file name missing).
std::string ReadFileName(const char* key, const std::string& text, std::string& name, const char* fallback) {
  std::string why;
  if (text.empty() || vemtic::settings::PlainFileName(text, &why)) {
    name = text;
    return {};
  }
  name = fallback;
  return Refused(key, text, why, fallback);
}

constexpr const char* kDefaultDataPath = "/opt/postscript";
constexpr const char* kDefaultLogPath = "/var/log/legacy_vemtic_app/";
constexpr const char* kDefaultLogFilename = "legacy_vemtic_app.log";
constexpr uint32_t kDefaultWidth = 800;
constexpr uint32_t kDefaultHeight = 480;

// The settings of the file in its key order (alphabetical): the defaults, the reader, the
// writer and the help are all made from this one table.
const std::vector<Setting>& Settings() {
  // Built once, on first use. A key added here becomes mandatory in the file: LoadConfiguration
  // treats its absence as an error, so an existing file without it would be dropped in favour of
  // the defaults.
  static const std::vector<Setting> table = {
      {"camera_compatibility_mode", "true", "true | false",
       [](Configuration& c, const std::string& t) {
         c.camera_compatibility_mode = Converted<bool>("camera_compatibility_mode", t, ConvertBool);
         return std::string();
       },
       [](const Configuration& c) { return BoolText(c.camera_compatibility_mode); }},
      {"connection_timeout", "5000",
       "milliseconds a connect or a send to the master may take, " + std::to_string(kConnectionTimeoutMinMs) +
           " to " + std::to_string(kConnectionTimeoutMaxMs) + " (values outside are bounded)",
       [](Configuration& c, const std::string& t) {
         const uint32_t ms = Converted<uint32_t>("connection_timeout", t, ConvertUnsigned);
         // clamp returns ms itself when it lies in range, so equality means there is nothing to
         // note. Otherwise ms below the result was raised to the minimum, and ms above it was cut
         // to the maximum.
         const uint32_t bounded = std::clamp(ms, kConnectionTimeoutMinMs, kConnectionTimeoutMaxMs);
         c.connection_timeout = bounded;
         if (bounded == ms) return std::string();
         return "connection_timeout " + std::to_string(ms) + " ms is " + (ms < bounded ? "below " : "above ") +
                std::to_string(bounded) + " ms: " + std::to_string(bounded) + " ms is used";
       },
       [](const Configuration& c) { return std::to_string(c.connection_timeout); }},
      {"data_file", "", "name of the trace file in log_path, no folder parts",
       [](Configuration& c, const std::string& t) { return ReadFileName("data_file", t, c.data_file, ""); },
       [](const Configuration& c) { return c.data_file; }},
      {"data_path", kDefaultDataPath,
       "absolute folder of the project and the downloads, no \"..\" parts (empty: vemprj in the start folder)",
       [](Configuration& c, const std::string& t) { return ReadFolder("data_path", t, c.data_path, kDefaultDataPath); },
       [](const Configuration& c) { return c.data_path; }},
      {"display_role", "operator",
       "role name, lower-cased: \"default\" (kept as \"0\"), \"operator\", \"wnx\", \"camera\", \"office\", "
       "\"maintenance\", \"morval\", ...",
       [](Configuration& c, const std::string& t) {
         // In memory the default role is "0"; SetDisplayRole turns it back into "default" for the
         // file.
         c.display_role = Lower(t);
         if (c.display_role == "default") c.display_role = "0";
         return std::string();
       },
       [](const Configuration& c) { return c.display_role; }},
      {"fullscreen", "true", "true | false",
       [](Configuration& c, const std::string& t) {
         c.fullscreen = Converted<bool>("fullscreen", t, ConvertBool);
         return std::string();
       },
       [](const Configuration& c) { return BoolText(c.fullscreen); }},
      {"graphic_level", "CairoFb", "\"KorvaldeFb\" (or \"korvalde\") | \"CairoFb\" | \"CairoFbClipped\" (or \"cairo_clipped\")",
       [](Configuration& c, const std::string& t) {
         // Text that is not recognised becomes "CairoFb" without a note.
         c.graphic_level = MapGraphicLevel(t);
         return std::string();
       },
       [](const Configuration& c) { return c.graphic_level; }},
      {"height", std::to_string(kDefaultHeight), "pixels, 1 to " + std::to_string(wl_window_side_max),
       [](Configuration& c, const std::string& t) { return ReadSide("height", t, c.height, kDefaultHeight); },
       [](const Configuration& c) { return std::to_string(c.height); }},
      {"ip", "192.168.2.50", "IPv4 address of the master, in the display's 192.168.x.x subnet",
       [](Configuration& c, const std::string& t) {
         c.ip = Converted<asio::ip::address>("ip", t, ConvertAddress);
         return std::string();
       },
       [](const Configuration& c) { return c.ip.to_string(); }},
      {"log_filename", kDefaultLogFilename, "name of the log file in log_path, no folder parts",
       [](Configuration& c, const std::string& t) {
         return ReadFileName("log_filename", t, c.log_filename, kDefaultLogFilename);
       },
       [](const Configuration& c) { return c.log_filename; }},
      {"log_level", "ERROR", "\"NONE\", \"FATAL\", \"ERROR\", \"WARN\", \"INFO\", \"DEBUG\", \"VERB\" (the first letter counts, in capitals)",
       [](Configuration& c, const std::string& t) {
         // Kept unchecked; the application derives the severity from it when it sets up the log.
         c.log_level = t;
         return std::string();
       },
       [](const Configuration& c) { return c.log_level; }},
      {"log_path", kDefaultLogPath, "absolute folder of the log, no \"..\" parts (empty: log to the console)",
       [](Configuration& c, const std::string& t) { return ReadFolder("log_path", t, c.log_path, kDefaultLogPath); },
       [](const Configuration& c) { return c.log_path; }},
      {"orientation", "landscape", "\"landscape\" | \"portrait\" (or \"portrait90\")",
       [](Configuration& c, const std::string& t) {
         // Only "portrait90" is rewritten. Other text is kept in lower case without a note.
         c.orientation = Lower(t);
         if (c.orientation == "portrait90") c.orientation = "portrait";
         return std::string();
       },
       [](const Configuration& c) { return c.orientation; }},
      {"port", "5012", "TCP port of the master, 1 to 65535",
       [](Configuration& c, const std::string& t) {
         // ConvertUnsigned wraps negative numbers, so "-1" arrives here as 4294967295 and is
         // caught by the range test.
         c.port = Converted<uint32_t>("port", t, ConvertUnsigned);
         // A TCP port is 1 to 65535: anything else would connect to a port the user never named.
         if (c.port == 0 || c.port > 0xFFFF) throw ReadError("port out of range (" + std::to_string(c.port) + ")");
         return std::string();
       },
       [](const Configuration& c) { return std::to_string(c.port); }},
      {"reconnect_timeout", "5000", "milliseconds of silence from the master before the display logs in again",
       [](Configuration& c, const std::string& t) {
         c.reconnect_timeout = Converted<uint32_t>("reconnect_timeout", t, ConvertUnsigned);
         return std::string();
       },
       [](const Configuration& c) { return std::to_string(c.reconnect_timeout); }},
      {"standalone", "false", "true | false (true: run the project without a master)",
       [](Configuration& c, const std::string& t) {
         c.standalone = Converted<bool>("standalone", t, ConvertBool);
         return std::string();
       },
       [](const Configuration& c) { return BoolText(c.standalone); }},
      {"width", std::to_string(kDefaultWidth), "pixels, 1 to " + std::to_string(wl_window_side_max),
       [](Configuration& c, const std::string& t) { return ReadSide("width", t, c.width, kDefaultWidth); },
       [](const Configuration& c) { return std::to_string(c.width); }},
  };
  return table;
}

}  // namespace

// Reads a decimal number with an optional sign and white space around it. Empty text, a lone sign,
// any other character and values above 4294967295 give nullopt.
std::optional<uint32_t> ConvertUnsigned(const std::string& text) {
  const std::string t = Trim(text);
  std::size_t i = 0;
  bool negative = false;
  // Steps over one sign at most; a second one fails the digit test below.
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
  if (i == t.size()) return std::nullopt;
  uint64_t value = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(t[i] - '0');
    // Tested after each digit, so value is at most 4294967295 before the next multiplication and
    // the 64-bit sum cannot overflow. "4294967296" is refused at its last digit.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  // A minus sign wraps the value around 2^32, as the settings were always read.
  return negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(value)) : static_cast<uint32_t>(value);
}

// Case counts: "True" or "yes" gives nullopt. BoolText writes "true" and "false", which read back
// unchanged.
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

// Gives one of three names for any input, with "CairoFb" for everything unknown, so graphic_level
// holds no other value after a load.
std::string MapGraphicLevel(const std::string& text) {
  // panelcfg writes the long names; both spellings keep the user's choice.
  if (text == "cairo_clipped" || text == "CairoFbClipped") return "CairoFbClipped";
  if (text == "korvalde" || text == "KorvaldeFb") return "KorvaldeFb";
  return "CairoFb";
}

// Asks the kernel for the IPv4 address of an interface. The result is in network byte order, and
// nullopt means that the interface is missing, has no IPv4 address or could not be queried.
std::optional<in_addr> KernelInterfaceAddress(const std::string& interface_name) {
  // The socket sends nothing; ioctl merely needs a descriptor of the right family.
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  ifreq request{};
  request.ifr_addr.sa_family = AF_INET;
  // The record starts zeroed and at most IFNAMSIZ - 1 bytes are copied, so the name stays
  // terminated even when it is cut.
  std::strncpy(request.ifr_name, interface_name.c_str(), IFNAMSIZ - 1);
  const int result = ::ioctl(fd, SIOCGIFADDR, &request);
  ::close(fd);
  if (result != 0) return std::nullopt;
  return reinterpret_cast<const sockaddr_in*>(&request.ifr_addr)->sin_addr;
}

// The defaults are set at once, so the object holds a full set of values before any file is
// loaded.
Configuration::Configuration() : lookup_(KernelInterfaceAddress) { SetDefaults(); }

void Configuration::SetDefaults() {
  for (const Setting& setting : Settings()) (void)setting.read(*this, setting.default_text);
}

// Rebuilds the tree in the table's order, which becomes the key order of the written file.
void Configuration::FillTreeFromSettings() {
  tree_.clear();
  for (const Setting& setting : Settings()) tree_.push_back({setting.key, pt::ptree(setting.text(*this))});
}

// Logs the text and keeps it too, because the load runs before the log file is known; the
// application repeats the notes there afterwards.
void Configuration::Note(const std::string& text) {
  VLOG_ERROR << text;
  notes_.push_back(text);
}

// The result tells the caller whether to write a file: only kSettingsMissing asks for that. A file
// with bad content returns kSettingsRead, with the defaults in memory and in tree_.
int32_t Configuration::LoadConfiguration(const std::string& file) {
  panelcfg::ConfigFile config(file);
  notes_.clear();
  // Cleared on each load, so a failure seen earlier does not block writing after a load that
  // works.
  unreadable_.clear();
  try {
    int error = 0;
    if (!config.load(&error)) {
      // EINVAL: a FIFO, device or socket under the name, which is never opened for reading.
      const std::string reason = error == EINVAL ? "no regular file" : error ? std::strerror(error) : "not readable";
      if (error == ENOENT) {
        Note("LegacyApp config file could not be opened! (" + config.path() + ": " + reason + ")");
        return kSettingsMissing;
      }
      // What the technician or panelcfg left there is kept: no default replaces a file that
      // could not even be read.
      unreadable_ = reason;
      SetDefaults();
      Note("LegacyApp config file could not be opened! (" + config.path() + ": " + reason +
           "); the file is kept as it is and the defaults hold until it can be read");
      return kSettingsUnreadable;
    }
    const pt::ptree& t = config.tree();
    std::vector<std::string> refused;
    for (const Setting& setting : Settings()) {
      // A property tree path is normally split at dots. With the zero character as separator, the
      // key is taken as one name whatever it contains.
      const auto child = t.get_child_optional(pt::ptree::path_type(setting.key, '\0'));
      if (!child) throw ReadError(std::string("No such node (") + setting.key + ")");
      // The value goes straight into this object, so an exception at a later key leaves the
      // earlier ones changed; the handler below resets them all.
      std::string note = setting.read(*this, child->data());
      if (!note.empty()) refused.push_back(std::move(note));
    }
    // The notes wait until all the keys have been read. If a later key threw, they would announce
    // replacement values that the defaults have overwritten.
    for (const std::string& note : refused) Note(note);
    // The file's own tree is kept instead of one rebuilt from the values, so keys the table does
    // not know and texts that were replaced survive the next write.
    tree_ = t;
    return kSettingsRead;
  } catch (const std::exception& e) {
    Note(std::string("Error while reading legacy app config file: ") + e.what() + "Using default values");
    config.moveAside("_invalid");
    SetDefaults();
    FillTreeFromSettings();
    return kSettingsRead;
  }
}

// Writes tree_, not the individual members, so a member changed in code reaches the file only if
// its node is updated too, as SetDisplayRole does.
void Configuration::WriteConfiguration(const std::string& file) {
  panelcfg::ConfigFile config(file);
  if (!unreadable_.empty()) {
    VLOG_ERROR << "LegacyApp config file " << config.path() << " is not replaced: it could not be read ("
               << unreadable_ << "); the settings stay in memory only";
    return;
  }
  // The tree is still empty after a missing file; it is then filled from the present values, which
  // are the defaults.
  if (tree_.empty()) FillTreeFromSettings();
  config.tree() = tree_;
  // The writer replaces the file atomically and syncs it; a failure is logged and the
  // program goes on with the settings in memory.
  if (!config.write()) {
    VLOG_ERROR << "Writing legacy app config file failed";
  }
}

// The comparison uses the form held in memory, where the default role is "0". An unchanged role
// causes no write.
void Configuration::SetDisplayRole(const std::string& file, std::string role) {
  if (role == display_role) {
    VLOG_INFO << "Display Role configuration did not change.";
    return;
  }
  display_role = role;
  if (tree_.empty()) FillTreeFromSettings();
  // Replaces this one node and leaves the rest of the tree alone. Role "0" goes out as "default",
  // which the next load turns into "0" again; "operator" is written as it is.
  tree_.put_child(pt::ptree::path_type("display_role", '\0'), pt::ptree(role == "0" ? "default" : role));
  WriteConfiguration(file);
}

// Only "KorvaldeFb" selects the legacy engine; "CairoFb" and "CairoFbClipped" both end up with the
// clipped Cairo engine.
uint32_t Configuration::GetRenderingEngine() const {
  return graphic_level == "KorvaldeFb" ? kEngineLegacyFb : kEngineCairoClipped;
}

// Looks the address up on each call and also stores it in own_address. Without an address on eth0
// the result is 0.0.0.0.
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

// Passes the settings on through the sink, so this function needs no emulation handle itself. A
// setting that fails is logged and the remaining ones are still applied.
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
  // The emulation gets the record's address as a decimal number, not a copy, so the record must
  // stay where it is for as long as the emulation runs.
  const auto handle = static_cast<int64_t>(reinterpret_cast<intptr_t>(window_record));
  const uint32_t result = sink.configure("window_handle", std::to_string(handle));
  if (result != 0) {
    VLOG_ERROR << "set window_handle failed\n" << sink.error_text(result) << "\n";
  }
}

// Returns 1 when it has printed the help or a version and 0 when neither was asked for. Help wins
// if both are given. A bad option becomes std::invalid_argument, so the caller does not depend on
// Boost's exception types.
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
              << "Program options in legacy_vemtic_app.json:\n";
    // Reads the table directly, so a new setting shows up in the help without further work.
    for (const Setting& setting : Settings()) {
      std::cout << "\"" << setting.key << "\": " << setting.values << "; default \"" << setting.default_text
                << "\"\n";
    }
    std::cout << "Every settings file of the display and its keys: docs/settings.md\n";
    return 1;
  }
  if (vm.count("version")) {
    // An unknown selector gives an empty string, so a blank line is printed and the result is
    // still 1.
    std::cout << GetVersionInformation(vm["version"].as<std::string>()) << "\n";
    return 1;
  }
  return 0;
}

}  // namespace VemticApp
