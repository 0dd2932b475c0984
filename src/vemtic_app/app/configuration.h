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

namespace VemticApp {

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

  // 0 when the file was opened (read or not), -1 when it cannot be opened.
  int32_t LoadConfiguration(const std::string& file);
  // Writes the tree (filled from the settings when empty); a failure is logged only.
  void WriteConfiguration(const std::string& file);
  void SetDisplayRole(const std::string& file, std::string role);

  uint32_t GetRenderingEngine() const;
  bool IsPortrait() const { return orientation == "portrait"; }
  std::string GetOrientation() const { return orientation; }
  // eth0's address, 0.0.0.0 when it has none (the subnet check then refuses it).
  asio::ip::address_v4 GetOwnIpAddress();
  void SetInterfaceLookup(InterfaceAddressLookup lookup) { lookup_ = std::move(lookup); }

  const boost::property_tree::ptree& tree() const { return tree_; }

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

  boost::property_tree::ptree tree_;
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
// parse.
int ParseCommandLine(int argc, char** argv);

}  // namespace VemticApp
