/*
 * Keeps the display's settings in memory beside the JSON documents they come from, and passes some
 * of them on to the system. A constructor reads its document or falls back to writing defaults;
 * after that a setter compares, checks, changes field and tree together, and writes the whole
 * tree, with Rollback taking both back if the write fails. Address, mask and gateway are the
 * exception: they live in the interfaces file and not in a tree. Nothing here locks, so callers
 * must keep calls on one object from overlapping.
 */
#include "panelcfg/config_holders.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <fstream>
#include <sstream>
#include <tuple>

#include <boost/property_tree/exceptions.hpp>

#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "panelcfg/system_commands.h"
#include "panelcfg_interface/graphics_engine_names.h"

namespace pt = boost::property_tree;
namespace dci = DisplayConfigInterface;

namespace {

// The lambda takes an unsigned char because std::toupper is undefined for negative values, which a
// plain char above 127 can have.
std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

// Reads a file through `read`; any property-tree error moves the file aside with "_invalid",
// clears the tree and gives false.
template <typename Read>
bool ReadGuarded(panelcfg::ConfigFile& file, const char* not_opened, const char* error_prefix, Read read) {
  try {
    // False covers a missing file and an unreadable one, and neither is moved. For the unreadable
    // one the fault stays set in the ConfigFile, which makes later writes fail until the file has
    // been moved aside or loaded again without a fault.
    if (!file.load()) {
      if (file.readFault().empty()) {
        VLOG_ERROR << not_opened;
      } else {
        VLOG_ERROR << not_opened << " (" << file.path() << ": " << file.readFault()
                   << "); the file is kept as it is and the defaults hold until it can be read";
      }
      return false;
    }
    // The readers throw on a missing key or a value of the wrong type, so one bad entry rejects
    // the whole document and ends in the handler below.
    read(file.tree());
    return true;
  } catch (const pt::ptree_error& e) {
    VLOG_ERROR << error_prefix << e.what();
    // The move frees the path, which the createDefault functions need because they refuse to
    // replace an existing document. Clearing the tree keeps entries of the rejected document out
    // of the defaults; SystemConfiguration relies on this, since it puts its defaults into the
    // tree without clearing it.
    file.moveAside("_invalid");
    file.tree().clear();
    return false;
  }
}

// Undoes a change that could not be written: the values in memory and the document's tree
// return to what they held before, so a refused Set changes nothing.
template <typename... Fields>
class Rollback {
 public:
  // Tree and fields are copied here, so the object must be created before the first change.
  // Leaving the scope without Keep(true), by an early return or an exception as well, restores
  // them.
  Rollback(pt::ptree& tree, Fields&... fields) : tree_(tree), saved_tree_(tree), fields_(fields...), saved_(fields...) {}
  ~Rollback() {
    if (kept_) return;
    tree_ = std::move(saved_tree_);
    // fields_ is a tuple of references, so this assignment writes the saved values through to the
    // holder's own members.
    fields_ = saved_;
  }
  Rollback(const Rollback&) = delete;
  Rollback& operator=(const Rollback&) = delete;
  // The write's result; only a written change stays.
  bool Keep(bool written) {
    kept_ = written;
    return written;
  }

 private:
  pt::ptree& tree_;
  pt::ptree saved_tree_;
  std::tuple<Fields&...> fields_;
  std::tuple<Fields...> saved_;
  bool kept_ = false;
};

// The common form of a setter: an unchanged value is no change (nothing written); otherwise
// `apply` (the system side) must succeed before the value is stored and written. A failed
// write takes the value back in memory and gives the system its old value again.
template <typename T, typename Apply, typename Write>
bool StoreValue(T& field, T value, panelcfg::ConfigFile& file, const char* key, const std::string& text,
                const std::string& unchanged, Apply apply, Write write) {
  // Example with volume 50 stored and 70 requested: apply(70) runs, field and tree become 70, and
  // the document is written. If the write fails, field and tree go back to 50, apply(50) resets
  // the mixer and the call returns false. A request for 50 would have returned true here without
  // running a command.
  if (value == field) {
    VLOG_INFO << unchanged;
    return true;
  }
  // A file that could not be read takes no change (its write says why), and the system is
  // not given a value that could not be kept.
  if (!file.readFault().empty()) return write();
  // The system comes first: when its command fails, neither field nor tree has been touched, so
  // there is nothing to undo and a repeated request is not mistaken for an unchanged value.
  if (!apply(value)) return false;
  const T old = field;
  {
    // The inner block ends the Rollback before apply(old) runs, so memory already holds the old
    // value when the system gets it back. The result of that last apply is not looked at; the call
    // fails either way.
    Rollback<T> undo(file.tree(), field);
    field = value;
    file.tree().put(key, text);
    if (undo.Keep(write())) return true;
  }
  apply(old);
  return false;
}

// Stands in for the apply step where a setting is only stored; it succeeds for a value of any
// type, so StoreValue goes straight on to the write.
auto NoSystemSide = [](auto) { return true; };

// A file that could not be read at start left the tree without its document: the tree counts
// as empty, whatever keys a setter has put into it since, and the write refuses the file with
// its path and fault.
bool WriteTree(panelcfg::ConfigFile& file, const char* empty_message) {
  if (file.tree().empty() || !file.readFault().empty()) {
    VLOG_ERROR << empty_message;
    // With a read fault the code goes on to file.write(), which logs path and fault and returns
    // false. Only a tree that is empty without a fault ends here.
    if (file.readFault().empty()) return false;
  }
  return file.write();
}

// A decimal that fits the 32-bit fields; anything else is an error of the tree.
int ReadInt(const pt::ptree& tree, const char* key) {
  // Read as 64 bits so that a number just past the field, such as 2147483648, is still seen as a
  // number and refused by the range test. The ptree_bad_data thrown then is a ptree_error, so
  // ReadGuarded handles it like a broken document.
  const long long value = tree.get<long long>(key);
  if (value < INT_MIN || value > INT_MAX) throw pt::ptree_bad_data("value out of range", key);
  return static_cast<int>(value);
}

// An unknown name is not an error: the field keeps the value it had and the rest of the document
// still counts. The local is read only after a successful parse, as it has no value before.
template <typename Enum, typename Parse>
void ParseName(const std::string& text, Enum& field, Parse parse) {
  Enum value;
  if (parse(text, &value)) field = value;
}

}  // namespace

// ----- SystemConfiguration -----

SystemConfiguration::SystemConfiguration() : file_("/etc/korvalde/system_configuration.json") {
  // An empty file is treated like a missing one and filled in place with the defaults, without an
  // "_invalid" copy. createDefaultConfig makes the same exception, and the two tests must stay in
  // step.
  if (!file_.exists() || file_.emptyFile()) {
    createDefaultConfig();
  } else if (!readConfigFile()) {
    createDefaultConfig();
  }
  // The network values come from the interfaces file, whatever became of the JSON document. The
  // five calls after it bring the hardware in line with the fields, so they must follow the
  // reading; a failing one does not stop the others.
  readNetworkConfig();
  setSystemLCDBrightness(brightness_);
  setSystemVolume(volume_);
  setSystemCan1(can1_);
  setSystemCan2(can2_);
  setSystemBluetooth(bluetooth_);
}

namespace {

// The setters' ranges, also for the values read from the file: a stored value outside them is
// never applied. The default takes its place, in the tree as well, so the next write mends the
// file.
constexpr int kDefaultBrightness = 100;
constexpr int kDefaultVolume = 50;

void HoldToRange(int& value, int fallback, pt::ptree& tree, const char* key, const char* out_of_range) {
  if (value >= 0 && value <= 100) return;
  VLOG_ERROR << out_of_range << value << "; the stored value is replaced by " << fallback;
  value = fallback;
  tree.put(key, std::to_string(fallback));
}

}  // namespace

bool SystemConfiguration::readConfigFile() {
  if (!readStoredValues()) return false;
  HoldToRange(brightness_, kDefaultBrightness, file_.tree(), "UserConfig.brightness", "Brightness value out of range: ");
  // A stored 0 passes the range check above and is raised to 1, as setBrightness does with a
  // requested 0. Only field and tree change here; the file keeps its 0 until the next write.
  if (brightness_ == 0) {
    VLOG_WARN << "Brightness value has to be a minimum of 1. Value set to 1.";
    brightness_ = 1;
    file_.tree().put("UserConfig.brightness", "1");
  }
  HoldToRange(volume_, kDefaultVolume, file_.tree(), "UserConfig.volume", "Volume value out of range: ");
  return true;
}

bool SystemConfiguration::readStoredValues() {
  return ReadGuarded(file_, "System config file could not be opened!", "Error while reading system config file: ",
                     [this](const pt::ptree& tree) {
                       brightness_ = ReadInt(tree, "UserConfig.brightness");
                       volume_ = ReadInt(tree, "UserConfig.volume");
                       inverse_mode_ = tree.get<bool>("UserConfig.inverse_mode");
                       night_shift_ = tree.get<bool>("UserConfig.night_shift");
                       // Fetched as text first and parsed last: distro_ changes only after the
                       // keys below have been read as well, and an unknown distro name leaves it
                       // alone.
                       const std::string distro = tree.get<std::string>("UserConfig.distro");
                       can1_ = tree.get<bool>("CanConfig.can1");
                       can2_ = tree.get<bool>("CanConfig.can2");
                       bluetooth_ = tree.get<bool>("BluetoothConfig.bluetooth");
                       ParseName(distro, distro_, [](const std::string& t, dci::Distro* v) {
                         return dci::Distro_Parse(t, v);
                       });
                     });
}

bool SystemConfiguration::createDefaultConfig() {
  // Stops the defaults from replacing a document that has content. To reset an existing one, go
  // through backupConfigFile, which moves it away first.
  if (file_.exists() && !file_.emptyFile()) {
    VLOG_ERROR << "System config file already exists!";
    return false;
  }
  brightness_ = kDefaultBrightness;
  volume_ = kDefaultVolume;
  inverse_mode_ = night_shift_ = can1_ = can2_ = bluetooth_ = false;
  distro_ = dci::QTX;
  // put() replaces or adds single entries, so on a reset, entries under other keys already in the
  // tree stay and are written along.
  pt::ptree& tree = file_.tree();
  tree.put("UserConfig.brightness", "100");
  tree.put("UserConfig.volume", "50");
  tree.put("UserConfig.inverse_mode", "false");
  tree.put("UserConfig.night_shift", "false");
  tree.put("UserConfig.distro", dci::Distro_Name(dci::QTX));
  tree.put("CanConfig.can1", "false");
  tree.put("CanConfig.can2", "false");
  tree.put("BluetoothConfig.bluetooth", "false");
  // There is no Rollback here: if the write fails, the defaults still hold in memory and the
  // result only tells that the document was not stored.
  if (!writeConfigFile()) {
    VLOG_ERROR << "Writing system config file failed!";
    return false;
  }
  return true;
}

// If the move fails, the old document is still in place, createDefaultConfig refuses it and the
// settings stay as they are. A successful move also ends a read fault, so the document can be
// written again. Only fields and document are reset; no system command runs here.
bool SystemConfiguration::backupConfigFile() {
  if (file_.exists()) file_.moveAside("_old");
  return createDefaultConfig();
}

bool SystemConfiguration::writeConfigFile() {
  return WriteTree(file_, "Cannot write file, system config tree is empty!");
}

bool SystemConfiguration::readNetworkConfig() {
  const std::string path = vemtic::settings::SystemPath("/etc/network/interfaces");
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    VLOG_ERROR << "interfaces file could not be opened!";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  const panelcfg::Eth0Values values = panelcfg::ReadEth0(text.str());
  // The flags tell a missing line from one without a usable value: without an "address" line the
  // field keeps its text, while an "address" line with no dotted quad makes it empty.
  if (values.has_address) ip_address_ = values.address;
  if (values.has_netmask) subnet_mask_ = values.netmask;
  if (values.has_gateway) gateway_ = values.gateway;
  return true;
}

namespace {

// Network values: checked as IPv4 text, applied to the interfaces file, and kept only once the
// commands succeeded.
bool SetNetworkValue(std::string& field, const std::string& text, const char* unchanged, const char* invalid,
                     bool (*parse)(const std::string&, std::string&), bool (*apply)(const std::string&)) {
  // No tree or Rollback is involved, because apply itself edits the interfaces file. The field is
  // set last, so after a failed command the same text is tried again and does not pass as
  // unchanged.
  if (text == field) {
    VLOG_INFO << unchanged;
    return true;
  }
  std::string reason;
  if (!parse(text, reason)) {
    VLOG_ERROR << invalid << reason << " [" << panelcfg::Printable(text) << "]";
    return false;
  }
  if (!apply(text)) return false;
  field = text;
  return true;
}

}  // namespace

bool SystemConfiguration::setIPAddress(const std::string& address) {
  return SetNetworkValue(ip_address_, address, "IP address configuration did not change.", "Invalid IP Address: ",
                         panelcfg::ParseUnicastIPv4, setSystemIpAddress);
}

// The mask gets the plain IPv4 test. The unicast test used for address and gateway refuses a first
// number of 240 to 255 and so would reject 255.255.255.0.
bool SystemConfiguration::setSubnetMask(const std::string& mask) {
  return SetNetworkValue(subnet_mask_, mask, "Subnet mask configuration did not change.", "Invalid Subnet Mask: ",
                         panelcfg::ParseIPv4, setSystemSubnetMask);
}

bool SystemConfiguration::setGateway(const std::string& gateway) {
  return SetNetworkValue(gateway_, gateway, "Gateway address configuration did not change.",
                         "Invalid Gateway address: ", panelcfg::ParseUnicastIPv4, setSystemGatewayAddress);
}

// The raise from 0 to 1 comes before the comparison in StoreValue: with 1 stored, a request for 0
// counts as unchanged and returns true without running a command or writing.
bool SystemConfiguration::setBrightness(int percent) {
  if (percent < 0 || percent > 100) {
    VLOG_ERROR << "Brightness value out of range: " << percent;
    return false;
  }
  if (percent == 0) {
    VLOG_WARN << "Brightness value has to be a minimum of 1. Value set to 1.";
    percent = 1;
  }
  return StoreValue(brightness_, percent, file_, "UserConfig.brightness", std::to_string(percent),
                    "Brightness did not change. " + std::to_string(percent),
                    setSystemLCDBrightness, [this] { return writeConfigFile(); });
}

// Unlike brightness, 0 is kept as it is, so both ends of 0 to 100 can be stored.
bool SystemConfiguration::setVolume(int percent) {
  if (percent < 0 || percent > 100) {
    VLOG_ERROR << "Volume value out of range: " << percent;
    return false;
  }
  return StoreValue(volume_, percent, file_, "UserConfig.volume", std::to_string(percent),
                    "Volume did not change. " + std::to_string(percent),
                    setSystemVolume, [this] { return writeConfigFile(); });
}

// Distro, inverse mode and night shift are only stored: these setters run no system command, so
// the write alone decides their result.
bool SystemConfiguration::setDistro(dci::Distro distro) {
  return StoreValue(distro_, distro, file_, "UserConfig.distro", dci::Distro_Name(distro),
                    "Distro configuration did not change.", NoSystemSide, [this] { return writeConfigFile(); });
}

bool SystemConfiguration::setInverseMode(bool on) {
  return StoreValue(inverse_mode_, on, file_, "UserConfig.inverse_mode", panelcfg::BoolText(on),
                    "Inverse mode configuration did not change.", NoSystemSide, [this] { return writeConfigFile(); });
}

bool SystemConfiguration::setNightShift(bool on) {
  return StoreValue(night_shift_, on, file_, "UserConfig.night_shift", panelcfg::BoolText(on),
                    "Night shift configuration did not change.", NoSystemSide, [this] { return writeConfigFile(); });
}

// The line is switched before the value is stored. If the document cannot be written afterwards,
// the line is switched back, so that hardware and file agree after a refused call; setCan2 and
// setBluetooth work the same way.
bool SystemConfiguration::setCan1(bool on) {
  return StoreValue(can1_, on, file_, "CanConfig.can1", panelcfg::BoolText(on),
                    "Can line 1 configuration did not change.", setSystemCan1,
                    [this] { return writeConfigFile(); });
}

bool SystemConfiguration::setCan2(bool on) {
  return StoreValue(can2_, on, file_, "CanConfig.can2", panelcfg::BoolText(on),
                    "Can line 2 configuration did not change.", setSystemCan2,
                    [this] { return writeConfigFile(); });
}

bool SystemConfiguration::setBluetooth(bool on) {
  return StoreValue(bluetooth_, on, file_, "BluetoothConfig.bluetooth", panelcfg::BoolText(on),
                    "Bluetooth configuration did not change.", setSystemBluetooth,
                    [this] { return writeConfigFile(); });
}

// ----- LegacyAppConfiguration -----

namespace {

struct StandalonePath {
  dci::StandaloneMode mode;
  const char* path;
};
// OFF and LOCAL share a path, so the path alone does not identify the mode; the document's
// "standalone" flag tells them apart. readConfigFile and setStandaloneMode both use this table,
// one from path to mode and the other from mode to path.
constexpr StandalonePath kStandalonePaths[] = {
    {dci::OFF, "/opt/postscript"},
    {dci::LOCAL, "/opt/postscript"},
    {dci::CAMERA_STANDALONE, "/opt/standalone/vemprj_general"},
    {dci::CAMERA_ZUM, "/opt/standalone/vemprj_cm"},
};

}  // namespace

LegacyAppConfiguration::LegacyAppConfiguration() : file_("/etc/korvalde/legacy_vemtic_app.json") {
  // When the document exists but cannot be read, createDefaultConfig finds it still in place and
  // returns without changing anything.
  if (!file_.exists() || !readConfigFile()) createDefaultConfig();
}

bool LegacyAppConfiguration::readConfigFile() {
  return ReadGuarded(
      file_, "LegacyApp config file could not be opened!", "Error while reading legacy app config file: ",
      [this](const pt::ptree& tree) {
        master_ip_ = tree.get<std::string>("ip");
        master_port_ = ReadInt(tree, "port");
        postscript_path_ = tree.get<std::string>("data_path");
        width_ = ReadInt(tree, "width");
        height_ = ReadInt(tree, "height");
        const std::string role = tree.get<std::string>("display_role");
        const std::string engine = tree.get<std::string>("graphic_level");
        const std::string orientation = tree.get<std::string>("orientation");
        const bool standalone = tree.get<bool>("standalone");
        // Role and orientation are matched in upper case, so "landscape" in the document gives
        // LANDSCAPE.
        ParseName(Upper(role), display_role_,
                  [](const std::string& t, dci::DisplayRole* v) { return dci::DisplayRole_Parse(t, v); });
        ParseName(Upper(orientation), orientation_,
                  [](const std::string& t, dci::ScreenOrientation* v) { return dci::ScreenOrientation_Parse(t, v); });
        engine_ = panelcfg::GraphicsEngineFromText(engine);
        // The mode is rebuilt from flag and path: true with "/opt/postscript" gives LOCAL, true
        // with "/opt/standalone/vemprj_cm" gives CAMERA_ZUM. With the flag false, or with a path
        // that is not in the table, it stays OFF. The loop skips the OFF row, which would
        // otherwise match before LOCAL.
        standalone_ = dci::OFF;
        if (standalone) {
          for (const StandalonePath& s : kStandalonePaths) {
            if (s.mode != dci::OFF && postscript_path_ == s.path) {
              standalone_ = s.mode;
              break;
            }
          }
        }
      });
}

bool LegacyAppConfiguration::createDefaultConfig() {
  if (file_.exists()) {
    VLOG_ERROR << "Legacy app config file already exists!";
    return false;
  }
  pt::ptree& tree = file_.tree();
  // A reset starts from an empty tree, so entries of the old document do not carry over.
  tree.clear();
  // Some entries, such as this one, the timeouts and the log settings, have no field in this class
  // and live only in the tree. Setters write the whole tree, so values loaded for them survive a
  // change to another setting.
  tree.put("camera_compatibility_mode", true);
  tree.put("connection_timeout", 5000);
  tree.put("data_file", "");
  tree.put("data_path", "/opt/postscript");
  tree.put("display_role", "DEFAULT");
  tree.put("fullscreen", true);
  tree.put("graphic_level", "CairoFb");
  tree.put("height", 480);
  tree.put("ip", "192.168.2.50");
  tree.put("log_filename", "legacy_vemtic_app.log");
  tree.put("log_level", "ERROR");
  tree.put("log_path", "/var/log/legacy_vemtic_app/");
  tree.put("orientation", "LANDSCAPE");
  tree.put("port", 5012);
  tree.put("reconnect_timeout", 5000);
  tree.put("standalone", false);
  tree.put("width", 800);
  display_role_ = dci::DEFAULT;
  orientation_ = dci::LANDSCAPE;
  engine_ = dci::CAIRO;
  standalone_ = dci::OFF;
  master_ip_ = "192.168.2.50";
  master_port_ = 5012;
  postscript_path_ = "/opt/postscript";
  width_ = 800;
  height_ = 480;
  const bool written = writeConfigFile();
  if (!written) VLOG_ERROR << "Writing config file failed!";
  return written;
}

bool LegacyAppConfiguration::writeConfigFile() {
  return WriteTree(file_, "Cannot write file, legacy app config tree is empty!");
}

bool LegacyAppConfiguration::backupConfigFile() {
  if (file_.exists()) file_.moveAside("_old");
  return createDefaultConfig();
}

// Shared by port, width and height, with 1 as the lower limit: for the port, 0 and 65536 are
// refused. With no system side to bring back, a Rollback around the write is enough, and a
// document with a read fault is refused by that write.
bool LegacyAppConfiguration::setSize(int& field, int value, int maximum, const char* key, const char* unchanged,
                                     const char* refused) {
  if (value == field) {
    VLOG_INFO << unchanged << "'" << value << "'";
    return true;
  }
  if (value < 1 || value > maximum) {
    VLOG_ERROR << refused;
    return false;
  }
  Rollback<int> undo(file_.tree(), field);
  field = value;
  file_.tree().put(key, value);
  return undo.Keep(writeConfigFile());
}

bool LegacyAppConfiguration::setMasterPort(int port) {
  return setSize(master_port_, port, panelcfg::kMaxPort, "port", "Master port configuration did not change. ", "Invalid Master port!");
}

// INT_MAX lets every positive int through; whether a panel of that width exists is not checked
// here, nor for the height.
bool LegacyAppConfiguration::setScreenWidth(int width) {
  return setSize(width_, width, INT_MAX, "width", "Screen width configuration did not change. ", "Invalid screen width!");
}

bool LegacyAppConfiguration::setScreenHeight(int height) {
  return setSize(height_, height, INT_MAX, "height", "Screen height configuration did not change. ", "Invalid screen height!");
}

bool LegacyAppConfiguration::setDisplayrole(dci::DisplayRole role) {
  return StoreValue(display_role_, role, file_, "display_role", dci::DisplayRole_Name(role),
                    "Display Role configuration did not change.", NoSystemSide, [this] { return writeConfigFile(); });
}

bool LegacyAppConfiguration::setScreenOrientation(dci::ScreenOrientation orientation) {
  return StoreValue(orientation_, orientation, file_, "orientation", dci::ScreenOrientation_Name(orientation),
                    "Screen Orientation configuration did not change.", NoSystemSide,
                    [this] { return writeConfigFile(); });
}

bool LegacyAppConfiguration::setGraphicsEngine(dci::GraphicsEngine engine) {
  return StoreValue(engine_, engine, file_, "graphic_level", panelcfg::GraphicsEngineText(engine),
                    "Graphics Engine configuration did not change.", NoSystemSide,
                    [this] { return writeConfigFile(); });
}

// Takes IPv6 and loopback texts too, which setIPAddress does not, and changes only this document.
// A rejected text is logged through Printable, so control characters in it cannot break up the log
// line.
bool LegacyAppConfiguration::setMasterIP(const std::string& ip) {
  if (ip == master_ip_) {
    VLOG_INFO << "Master ip address configuration did not change. '" << ip << "'";
    return true;
  }
  std::string reason;
  if (!panelcfg::ParseUnicastAddress(ip, reason)) {
    VLOG_ERROR << "Invalid IP Address: " << reason << " [" << panelcfg::Printable(ip) << "]";
    return false;
  }
  Rollback<std::string> undo(file_.tree(), master_ip_);
  master_ip_ = ip;
  file_.tree().put("ip", ip);
  return undo.Keep(writeConfigFile());
}

// "data_path" is also set by setStandaloneMode, so of the two calls the later one decides the
// path.
bool LegacyAppConfiguration::setPostscriptPath(const std::string& path) {
  return StoreValue(postscript_path_, path, file_, "data_path", path,
                    "Postscript path is already set the same. '" + path + "'", NoSystemSide,
                    [this] { return writeConfigFile(); });
}

bool LegacyAppConfiguration::setStandaloneMode(dci::StandaloneMode mode) {
  if (mode == standalone_) {
    VLOG_INFO << "Standalone Mode configuration did not change.";
    return true;
  }
  // Mode and path are saved together because they describe one choice: if the write fails, both
  // return, and the mode never stays with the other mode's path.
  Rollback<dci::StandaloneMode, std::string> undo(file_.tree(), standalone_, postscript_path_);
  standalone_ = mode;
  for (const StandalonePath& s : kStandalonePaths) {
    if (s.mode == mode) {
      // CAMERA_ZUM stores "true" and "/opt/standalone/vemprj_cm"; OFF stores "false" and
      // "/opt/postscript". A path set earlier through setPostscriptPath is replaced in either
      // case.
      file_.tree().put("standalone", panelcfg::BoolText(mode != dci::OFF));
      postscript_path_ = s.path;
      file_.tree().put("data_path", s.path);
      break;
    }
  }
  return undo.Keep(writeConfigFile());
}

// ----- TouchConfiguration -----

TouchConfiguration::TouchConfiguration() : file_("/etc/korvalde/touch_config.json") {
  if (!file_.exists() || !readConfigFile()) createDefaultConfig();
}

bool TouchConfiguration::readConfigFile() {
  return ReadGuarded(file_, "Touch config file could not be opened!", "Error while reading touch config file: ",
                     [this](const pt::ptree& tree) {
                       width_ = ReadInt(tree, "Touchfeed.width");
                       height_ = ReadInt(tree, "Touchfeed.height");
                       grpc_port_ = ReadInt(tree, "Touchfeed.grpcPort");
                     });
}

bool TouchConfiguration::createDefaultConfig() {
  if (file_.exists()) {
    VLOG_ERROR << "Touch config file already exists!";
    return false;
  }
  pt::ptree& tree = file_.tree();
  // Starts from a fresh tree, so that a reset drops whatever the previous document held, its log
  // entries included.
  tree = pt::ptree();
  tree.put("Touchfeed.loglevel", "ERROR");
  tree.put("Touchfeed.logfile", "/var/log/touchfeed.log");
  tree.put("Touchfeed.width", 800);
  tree.put("Touchfeed.height", 480);
  tree.put("Touchfeed.grpcPort", 62200);
  grpc_port_ = 62200;
  width_ = 800;
  height_ = 480;
  const bool written = writeConfigFile();
  if (!written) VLOG_ERROR << "Writing config file failed!";
  return written;
}

bool TouchConfiguration::writeConfigFile() {
  return WriteTree(file_, "Cannot write file, touch config tree is empty!");
}

bool TouchConfiguration::backupConfigFile() {
  if (file_.exists()) file_.moveAside("_old");
  return createDefaultConfig();
}

// Works like the legacy setSize but takes the lower limit from the caller, since the port's range
// starts far above 1. The limits are inclusive.
bool TouchConfiguration::setValue(int& field, int value, int minimum, int maximum, const char* key,
                                  const char* unchanged, const char* refused) {
  if (value == field) {
    VLOG_INFO << unchanged << value;
    return true;
  }
  if (value < minimum || value > maximum) {
    VLOG_ERROR << refused;
    return false;
  }
  Rollback<int> undo(file_.tree(), field);
  field = value;
  file_.tree().put(key, value);
  return undo.Keep(writeConfigFile());
}

bool TouchConfiguration::setTouchWidth(int width) {
  return setValue(width_, width, 1, INT_MAX, "Touchfeed.width", "Touch width did not change. ",
                  "Touch width has to be > 0!");
}

bool TouchConfiguration::setTouchHeight(int height) {
  return setValue(height_, height, 1, INT_MAX, "Touchfeed.height", "Touch height did not change. ",
                  "Touch height has to be > 0!");
}

// 49151 is refused and 49152 accepted; the default of 62200 lies inside the range.
bool TouchConfiguration::setTouchGRPCPort(int port) {
  return setValue(grpc_port_, port, 49152, 65535, "Touchfeed.grpcPort", "Touch GRPC port did not change. ",
                  "Touch GRPC port has to be between 49152 and 65535!");
}

// ----- UserData -----

UserData::UserData() : file_("/etc/korvalde/user_data.json") {
  if (!file_.exists() || !readUserDataFile()) createDefaultUserDataFile();
}

bool UserData::readUserDataFile() {
  return ReadGuarded(file_, "User data file could not be opened!", "Error while reading user data file: ",
                     [this](const pt::ptree& tree) {
                       const long long count = tree.get<long long>("max_user_data");
                       // The count decides which keys must exist: 2 asks for user_data_0 and
                       // user_data_1. A count larger than the document's entries ends at the first
                       // missing key, where ReadInt throws, so the list grows no further than the
                       // entries present.
                       if (count < 0 || count > UINT_MAX) throw pt::ptree_bad_data("count out of range", count);
                       std::vector<int> values;
                       for (long long i = 0; i < count; ++i) {
                         values.push_back(ReadInt(tree, ("user_data_" + std::to_string(i)).c_str()));
                       }
                       // The list is built aside and taken over only when complete, so an error
                       // halfway leaves values_ as it was.
                       values_ = std::move(values);
                     });
}

bool UserData::createDefaultUserDataFile() {
  if (file_.exists()) {
    VLOG_ERROR << "User data file already exists!";
    return false;
  }
  pt::ptree& tree = file_.tree();
  tree.clear();
  values_.assign(4, 0);
  // This number has to match the entries written below, because the next start rejects the
  // document if one of them is missing.
  tree.put("max_user_data", 4);
  for (int i = 0; i < 4; ++i) tree.put("user_data_" + std::to_string(i), 0);
  const bool written = writeUserDataFile();
  if (!written) VLOG_ERROR << "Writing user data file failed!";
  return written;
}

bool UserData::writeUserDataFile() {
  return WriteTree(file_, "Cannot write file, user data tree is empty!");
}

// The list keeps its length here: with the four default values, indexes 0 to 3 are accepted and 4
// is refused.
bool UserData::setUserData(int value, unsigned int index) {
  if (index >= values_.size()) {
    VLOG_ERROR << "User data index out of range: " << index;
    return false;
  }
  if (values_[index] == value) return true;
  // The whole list is saved rather than one slot, as Rollback works on complete fields.
  Rollback<std::vector<int>> undo(file_.tree(), values_);
  values_[index] = value;
  file_.tree().put("user_data_" + std::to_string(index), value);
  return undo.Keep(writeUserDataFile());
}
