#pragma once
// The main program's settings: one JSON file that panelcfg rewrites when a user changes a
// setting, read at start-up, written only when it is missing and after a display-role change.
#include <netinet/in.h>

#include <asio/ip/address.hpp>
#include <asio/ip/address_v4.hpp>
#include <boost/property_tree/ptree.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace VemticApp {

// Results of LoadConfiguration.
constexpr int32_t kSettingsRead = 0;         // read, or moved aside with the defaults in memory
constexpr int32_t kSettingsMissing = -1;     // no file: the program writes the defaults
constexpr int32_t kSettingsUnreadable = -2;  // a file that cannot be read: kept, defaults in memory only

// The connection time-out bounds a connect attempt and a send the master takes no byte of. Below
// a second a master busy for a moment loses its link (and 0 gives every connect up at once); above
// a minute a master that stopped reading holds the display that long.
constexpr uint32_t kConnectionTimeoutMinMs = 1000;
constexpr uint32_t kConnectionTimeoutMaxMs = 60000;

// Engine codes handed to the monitor emulation: legacy 8-bit frame buffer, cairo with clipping.
constexpr uint32_t kEngineLegacyFb = 1;
constexpr uint32_t kEngineCairoClipped = 102;

// The IPv4 address of a named interface, or nothing when it has none.
using InterfaceAddressLookup = std::function<std::optional<in_addr>(const std::string& interface_name)>;
// The kernel's answer (interface-address request on a datagram socket).
std::optional<in_addr> KernelInterfaceAddress(const std::string& interface_name);

class Configuration {
 public:
  Configuration();

  // kSettingsRead, kSettingsMissing or kSettingsUnreadable. A value that is no setting at all
  // makes the whole file invalid (moved aside); a value out of its range (a size, a path, the
  // connection time-out) is refused or bounded alone, and the note says which and why.
  int32_t LoadConfiguration(const std::string& file);
  // Writes the tree (filled from the settings when empty); a failure is logged only. A file
  // that the load could not read is never replaced.
  void WriteConfiguration(const std::string& file);
  void SetDisplayRole(const std::string& file, std::string role);

  uint32_t GetRenderingEngine() const;
  bool IsPortrait() const { return orientation == "portrait"; }
  std::string GetOrientation() const { return orientation; }
  // eth0's address, 0.0.0.0 when it has none (the subnet check then refuses it).
  asio::ip::address_v4 GetOwnIpAddress();
  void SetInterfaceLookup(InterfaceAddressLookup lookup) { lookup_ = std::move(lookup); }

  const boost::property_tree::ptree& tree() const { return tree_; }
  // What the last load logged at error level (the program writes it into its log once the log
  // exists: the settings decide where the log goes).
  const std::vector<std::string>& load_notes() const { return notes_; }

  // The log and project directories as the program uses them: below the settings' root, like
  // every other path of the system (the settings hold them as written).
  std::string LogDirectory() const;
  std::string DataDirectory() const;

  // The current settings (read by the rest of the program after start-up).
  bool fullscreen = true;
  asio::ip::address ip;
  asio::ip::address_v4 own_address;
  uint32_t port = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  std::string data_path;
  std::string log_level;
  std::string log_path;
  std::string log_filename;
  std::string data_file;
  uint32_t reconnect_timeout = 0;
  int64_t connection_timeout = 0;  // milliseconds
  std::string graphic_level;
  std::string display_role;
  bool standalone = false;
  std::string orientation;
  bool camera_compatibility_mode = true;

 private:
  void SetDefaults();
  void FillTreeFromSettings();
  void Note(const std::string& text);

  boost::property_tree::ptree tree_;
  std::vector<std::string> notes_;
  // Why the file on disk could not be read; it is then never replaced.
  std::string unreadable_;
  InterfaceAddressLookup lookup_;
};

// The value conversions of the file (exposed for tests and the fuzzer); nothing when the
// text does not convert.
std::optional<uint32_t> ConvertUnsigned(const std::string& text);
std::optional<bool> ConvertBool(const std::string& text);
std::optional<asio::ip::address> ConvertAddress(const std::string& text);
// "cairo_clipped"/"CairoFbClipped" -> "CairoFbClipped", "korvalde"/"KorvaldeFb" -> "KorvaldeFb",
// everything else "CairoFb".
std::string MapGraphicLevel(const std::string& text);

// What the monitor emulation is handed once after it is created.
struct MonitorEmulationSink {
  std::function<uint32_t(const std::string& key, const std::string& value)> configure;
  std::function<uint32_t(uint32_t timeout_ms)> set_deferred_rendering_timeout;
  std::function<std::string(uint32_t code)> error_text;
};
void ConfigureMonitorEmulation(const Configuration& config, const std::string& default_font_file,
                               const void* window_record, const MonitorEmulationSink& sink);

// The command line: non-zero when help or version text was printed (the program then ends
// with 0). Throws std::invalid_argument with the options library's message when it does not
// parse. The help lists every key of the settings file with its values and default.
int ParseCommandLine(int argc, char** argv);

}  // namespace VemticApp
