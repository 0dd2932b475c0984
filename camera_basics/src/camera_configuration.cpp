/*
 * Loads the camera settings from a JSON file, checks and changes single values, and writes the
 * result back. The settings are held twice: as the property tree that gets written out and as
 * typed records and screen fields that the getters read, so a change has to reach both. The
 * constructor either reads the file or creates defaults. Setters validate first, then go through
 * setField or straight to commit, which changes both copies, writes the file and restores both if
 * the write fails. A non-empty read_fault_ marks a file that is present but could not be read, and
 * it blocks commit until a later read or a fresh set of defaults clears it.
 */
#include "camera_basics/camera_configuration.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "display_std_lib/file_replace.h"
#include "display_std_lib/json_depth.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/regular_file.h"
#include "display_std_lib/settings.h"

namespace pt = boost::property_tree;

// Wrapping the tree in a struct defined here keeps the property tree type inside this source file;
// other code reaches the settings through the typed accessors.
struct CameraConfiguration::Tree {
  pt::ptree root;
};

namespace {

constexpr int kCameras = 4;
// Deeper nesting than a few levels is no configuration; the bound keeps the recursive JSON
// reader's stack small whatever a rewritten file holds.
constexpr int kMaxDepth = 32;
// No camera file comes near this size; the bound keeps a huge file out of memory.
constexpr std::size_t kMaxFileSize = 1 << 20;

// Follows symbolic links and accepts any kind of entry, so a folder at the path counts as
// existing. Any stat error counts as absent, not just a missing name.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Why a file that is there cannot be read as one: the kind of thing that stands in its place,
// or the error of the open or read.
std::string UnreadableReason(const std::string& path, vemtic::FileRead read, int error) {
  // The second stat only refines the wording. The error value matters solely in the other branch,
  // so the caller has to pass the errno it saved right after the read.
  if (read == vemtic::FileRead::not_regular) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "a folder stands in its place";
    return "it is no regular file";
  }
  return std::strerror(error);
}

// The leaf of one record's member; record names come from the file, so they are looked up as
// keys, never as dotted paths.
void PutLeaf(pt::ptree& root, const std::string& name, const char* key, const std::string& value) {
  // Throws if the tree has no "camera_configs" node. Both ways of filling the tree, a successful
  // read and the defaults, leave one there.
  pt::ptree& configs = root.get_child("camera_configs");
  auto record = configs.find(name);
  pt::ptree& node = record != configs.not_found() ? record->second : configs.push_back({name, pt::ptree()})->second;
  // With '\0' as the separator the key is taken as one step. put overwrites an existing leaf and
  // adds a missing one.
  node.put(pt::ptree::path_type(key, '\0'), value);
}

// The tree stores leaves as strings, so the overloads fix one spelling per type. Booleans become
// "true" or "false", which get<bool> reads back.
std::string Text(int v) { return std::to_string(v); }
std::string Text(bool v) { return v ? "true" : "false"; }
std::string Text(const std::string& v) { return v; }

}  // namespace

// Only ENOENT leads straight to the defaults. Any other stat error, such as a denied folder, goes
// through readConfigFile, which records the fault so that nothing is written over a file that may
// be there.
CameraConfiguration::CameraConfiguration() : path_(defaultPath()), tree_(std::make_unique<Tree>()) {
  struct stat st {};
  if (::stat(path_.c_str(), &st) != 0 && errno == ENOENT) {
    createDefaultConfig();
  } else if (!readConfigFile() && read_fault_.empty()) {
    // Invalid: the file was moved aside, and the defaults take its place.
    createDefaultConfig();
  }
}

// Defaulted here rather than in the class because destroying tree_ needs the complete Tree type.
CameraConfiguration::~CameraConfiguration() = default;

std::string CameraConfiguration::defaultPath() {
  return vemtic::settings::SystemPath("/etc/korvalde/camera_config.json");
}

// The number is the camera's, not its generation: camera 2 logs to "/var/log/camhub/qtx_camera2"
// even when its type is "qtx_camera3". The path lies below logRoot, so it passes isAllowedLogfile.
std::string CameraConfiguration::defaultLogfile(int camera) {
  return "/var/log/camhub/qtx_camera" + std::to_string(camera);
}

std::string CameraConfiguration::logRoot() { return "/var/log/"; }

// A purely textual check that does not touch the file system. The root alone is refused, as is a
// name ending in '/', because neither names a file.
bool CameraConfiguration::isAllowedLogfile(const std::string& file) {
  const std::string root = logRoot();
  if (file.size() <= root.size() || file.compare(0, root.size(), root) != 0) return false;
  if (file.back() == '/') return false;
  // Compares whole path steps, so "/var/log/a..b" passes while "/var/log/camhub/../x" is refused.
  std::stringstream steps(file);
  for (std::string step; std::getline(steps, step, '/');) {
    if (step == "..") return false;
  }
  return file.find('\0') == std::string::npos;
}

// Accepts IPv4, or IPv6 with an optional scope. For "fe80::1%eth0" the part before '%' goes to
// inet_pton and "eth0" is checked by hand, since inet_pton takes no scope. An IPv4 address with a
// scope fails both attempts.
bool CameraConfiguration::isValidIP(const std::string& ip, std::string* error) {
  unsigned char buf[sizeof(in6_addr)];
  bool ok = false;
  if (::inet_pton(AF_INET, ip.c_str(), buf) == 1) {
    ok = true;
  } else {
    const std::size_t percent = ip.find('%');
    const std::string address = ip.substr(0, percent);
    ok = ::inet_pton(AF_INET6, address.c_str(), buf) == 1;
    if (ok && percent != std::string::npos) {
      const std::string scope = ip.substr(percent + 1);
      // A '%' must be followed by 1 to 15 characters, each a letter, digit, '_', '-' or '.'.
      ok = !scope.empty() && scope.size() < 16;
      for (char c : scope) ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.');
    }
  }
  // inet_pton stops at the first NUL, so text hidden behind a valid address would otherwise be
  // accepted and stored.
  if (ok && ip.find('\0') != std::string::npos) ok = false;
  if (!ok && error) *error = std::strerror(EINVAL);
  return ok;
}

// Returns false in three situations that callers tell apart by read_fault_: missing and invalid
// files leave it empty, so defaults may follow; an unreadable file sets it, and the defaults must
// stay away.
bool CameraConfiguration::readConfigFile() {
  // Never opened unless it is a regular file: a FIFO in its place would hold the start-up.
  std::string text;
  read_fault_.clear();
  const vemtic::FileRead read = vemtic::ReadRegularFile(path_, kMaxFileSize, text);
  // Saved at once, because the logging and stat calls below can overwrite errno.
  const int error = errno;
  // An oversized file is let through here so that it is treated as invalid content and moved
  // aside, not as a read fault.
  if (read != vemtic::FileRead::ok && read != vemtic::FileRead::too_large) {
    const std::string reason = UnreadableReason(path_, read, error);
    if (read == vemtic::FileRead::not_regular) VLOG_ERROR << path_ << " is no regular file";
    VLOG_ERROR << "Camera config file could not be opened! (" << path_ << ": " << reason << ")";
    // A file that is there is never replaced by the defaults because it could not be read.
    if (read != vemtic::FileRead::missing) {
      read_fault_ = reason;
      VLOG_ERROR << "Camera config file " << path_ << " is left as it is; no defaults are written over it";
    }
    return false;
  }
  // Cleared only once the read itself has come through. A reload that hits an unreadable file
  // therefore keeps the earlier settings in memory.
  tree_->root.clear();
  records_.clear();
  try {
    if (read == vemtic::FileRead::too_large) throw pt::ptree_error("file too large");
    // Has to run on the raw text before read_json, since the parser's recursion is what the bound
    // limits.
    if (vemtic::JsonNestingDepth(text) > kMaxDepth) throw pt::ptree_error("nesting deeper than " + std::to_string(kMaxDepth));
    std::istringstream parse(text);
    pt::read_json(parse, tree_->root);
    // get_child and get throw on a missing or unconvertible value, so one bad record makes the
    // whole file invalid rather than being skipped.
    const pt::ptree& configs = tree_->root.get_child("camera_configs");
    for (const auto& [key, node] : configs) {
      CameraConfig c;
      c.name = key;
      c.cam_num = node.get<int>("cam_num");
      c.cam_type = node.get<std::string>("cam_type");
      c.ip_address = node.get<std::string>("ip_address");
      c.udp_port = node.get<int>("udp_port");
      c.tcp_port = node.get<int>("tcp_port");
      c.keep_alive_port = node.get<int>("keep_alive_port");
      c.loglevel = node.get<std::string>("loglevel");
      c.logfile = node.get<std::string>("logfile");
      c.sa_brightness = node.get<int>("sa_brightness");
      c.sa_cam_on = node.get<bool>("sa_cam_on");
      c.sa_flip = node.get<bool>("sa_flip");
      c.sa_mirror = node.get<bool>("sa_mirror");
      records_.push_back(c);
    }
    screen_height_ = tree_->root.get<int>("screen_height");
    screen_width_ = tree_->root.get<int>("screen_width");
    portrait_ = tree_->root.get<bool>("is_portrait");
  } catch (const std::exception& e) {
    VLOG_ERROR << "Error while reading camera config file: " << e.what();
    // Frees the name, which createDefaultConfig needs because it refuses to run while the path
    // exists.
    vemtic::MoveAside(path_, "_invalid");
    // Drops whatever was parsed before the error, so no half-read set of cameras remains.
    tree_->root.clear();
    records_.clear();
    return false;
  }
  return true;
}

// Fills memory before writing. If the write fails the result is false, yet the getters already
// answer with the defaults.
bool CameraConfiguration::createDefaultConfig() {
  if (Exists(path_)) {
    VLOG_ERROR << "Camera config file already exists!";
    return false;
  }
  read_fault_.clear();  // the name is free: the defaults replace nothing
  tree_->root.clear();
  records_.clear();
  screen_width_ = 800;
  screen_height_ = 480;
  portrait_ = false;
  for (int n = 0; n < kCameras; ++n) {
    CameraConfig c;
    c.name = "cam" + std::to_string(n);
    c.cam_num = n;
    c.cam_type = "qtx_camera3";
    c.ip_address = "192.168.2.7" + std::to_string(n);
    // The UDP and keep-alive ports differ per camera, while the TCP port is shared: camera 2 gets
    // 53262 and 53162, and 53252 like the others.
    c.udp_port = 53260 + n;
    c.tcp_port = 53252;
    c.keep_alive_port = 53160 + n;
    c.loglevel = "ERROR";
    c.logfile = defaultLogfile(n);
    c.sa_brightness = 50;
    records_.push_back(c);
    // A dotted path works here because the generated names "cam0" to "cam3" contain no dot;
    // put_child also creates "camera_configs" on the first round.
    pt::ptree& r = tree_->root.put_child("camera_configs." + c.name, pt::ptree());
    r.put("cam_num", Text(c.cam_num));
    r.put("cam_type", c.cam_type);
    r.put("ip_address", c.ip_address);
    r.put("udp_port", Text(c.udp_port));
    r.put("tcp_port", Text(c.tcp_port));
    r.put("keep_alive_port", Text(c.keep_alive_port));
    r.put("loglevel", c.loglevel);
    r.put("logfile", c.logfile);
    r.put("sa_brightness", Text(c.sa_brightness));
    r.put("sa_cam_on", Text(c.sa_cam_on));
    r.put("sa_flip", Text(c.sa_flip));
    r.put("sa_mirror", Text(c.sa_mirror));
  }
  tree_->root.put("screen_width", Text(screen_width_));
  tree_->root.put("screen_height", Text(screen_height_));
  tree_->root.put("is_portrait", Text(portrait_));
  const bool ok = writeConfigFile();
  if (!ok) {
    VLOG_ERROR << "Writing config file failed!";
  }
  return ok;
}

bool CameraConfiguration::writeConfigFile() {
  // An empty tree would replace the file with one that holds no settings.
  if (tree_->root.empty()) {
    VLOG_ERROR << "Cannot write file, camera config tree is empty!";
    return false;
  }
  // Serialized in memory first, so an error in write_json leaves the file on disk untouched.
  std::ostringstream out;
  try {
    pt::write_json(out, tree_->root, true);
  } catch (const std::exception& e) {
    VLOG_ERROR << "Writing camera config file failed: " << e.what();
    return false;
  }
  return vemtic::ReplaceFile(path_, out.str());
}

bool CameraConfiguration::backupConfigFile() {
  // The result of the move is not needed: if the old file is still in place, createDefaultConfig
  // finds it and returns false.
  if (Exists(path_)) vemtic::MoveAside(path_, "_old");
  return createDefaultConfig();
}

// True also when the file was missing or invalid and the defaults were written in its place.
bool CameraConfiguration::reloadConfig() {
  if (readConfigFile()) return true;
  if (!read_fault_.empty()) return false;  // there but unreadable: left as it is
  return createDefaultConfig();
}

// Returns the first record with this number. The pointer goes into records_, so it must not be
// kept across a reload, a reset to defaults or a rolled-back commit.
CameraConfig* CameraConfiguration::find(int camera) {
  for (CameraConfig& c : records_) {
    if (c.cam_num == camera) return &c;
  }
  VLOG_ERROR << "Camera number '" << camera << "' not found in configuration!";
  return nullptr;
}

// In the order of the file, repeated numbers included; empty when no records are loaded.
std::vector<int> CameraConfiguration::getCameraNumbers() const {
  std::vector<int> numbers;
  for (const CameraConfig& c : records_) numbers.push_back(c.cam_num);
  return numbers;
}

// For an unknown camera the getters return an empty string, 0 or false. A stored value can look
// the same, so getCameraNumbers is the way to tell whether a camera exists.
#define CAMERA_GETTER(name, type, field)       \
  type CameraConfiguration::name(int camera) { \
    const CameraConfig* c = find(camera);      \
    return c ? c->field : type{};              \
  }
CAMERA_GETTER(getIP, std::string, ip_address)
CAMERA_GETTER(getCameraType, std::string, cam_type)
CAMERA_GETTER(getUDPPort, int, udp_port)
CAMERA_GETTER(getTCPPort, int, tcp_port)
CAMERA_GETTER(getKeepAlivePort, int, keep_alive_port)
CAMERA_GETTER(getLoglevel, std::string, loglevel)
CAMERA_GETTER(getLogfile, std::string, logfile)
CAMERA_GETTER(getSACamOn, bool, sa_cam_on)
CAMERA_GETTER(getSAFlip, bool, sa_flip)
CAMERA_GETTER(getSAMirror, bool, sa_mirror)
CAMERA_GETTER(getSABrightness, int, sa_brightness)
#undef CAMERA_GETTER

template <typename T, typename V>
bool CameraConfiguration::setField(int camera, T CameraConfig::*field, const char* key, const V& value,
                                   const char* unchanged) {
  CameraConfig* c = find(camera);
  if (!c) return false;
  // An equal value counts as success and returns before commit, which saves the file write.
  if (c->*field == value) {
    VLOG_INFO << unchanged;
    return true;
  }
  // The lambda may use c because commit copies records_ without altering it before the change
  // runs; only a rollback afterwards reassigns the vector.
  return commit([&] {
    c->*field = value;
    PutLeaf(tree_->root, c->name, key, Text(value));
    return true;
  });
}

bool CameraConfiguration::commit(const std::function<bool()>& change) {
  // The tree holds nothing of a file that could not be read: a write would replace it with the
  // changed keys alone.
  if (!read_fault_.empty()) {
    VLOG_ERROR << "Camera config file " << path_ << " is not written: it could not be read at start ("
               << read_fault_ << ") and is kept as it is";
    return false;
  }
  // Full copies of everything a change may touch. A new setting kept in a field of its own has to
  // be saved and restored here as well.
  const pt::ptree saved_tree = tree_->root;
  const std::vector<CameraConfig> saved_records = records_;
  const int width = screen_width_, height = screen_height_;
  const bool portrait = portrait_;
  // A change that returns false has stored nothing, so the write is skipped and the call still
  // succeeds. Only a failed write reaches the rollback below.
  if (!change() || writeConfigFile()) return true;
  tree_->root = saved_tree;
  records_ = saved_records;
  screen_width_ = width;
  screen_height_ = height;
  portrait_ = portrait;
  return false;
}

bool CameraConfiguration::setIP(int camera, const std::string& ip) {
  std::string error;
  if (!isValidIP(ip, &error)) {
    VLOG_ERROR << "Invalid IP Address: " << error << " [" << ip << "]";
    return false;
  }
  return setField(camera, &CameraConfig::ip_address, "ip_address", ip, "IP Address did not change");
}

bool CameraConfiguration::setCameraType(int camera, const std::string& type) {
  // Matched exactly; these are the program names of the two camera generations.
  if (type != "qtx_camera2" && type != "qtx_camera3") {
    VLOG_ERROR << "Invalid camera type name: " << type;
    return false;
  }
  return setField(camera, &CameraConfig::cam_type, "cam_type", type, "Camera type did not change");
}

bool CameraConfiguration::setLoglevel(int camera, const std::string& level) {
  static const char* const kLevels[] = {"NONE", "FATAL", "ERROR", "WARN", "INFO", "DEBUG", "VERB"};
  bool known = false;
  // The comparison is case-sensitive, so "error" is refused where "ERROR" is taken.
  for (const char* l : kLevels) known = known || level == l;
  if (!known) {
    VLOG_ERROR << "Invalid loglevel: " << level << "Use one of the following:\n\tNONE, FATAL, ERROR, WARN, INFO, DEBUG, VERB";
    return false;
  }
  return setField(camera, &CameraConfig::loglevel, "loglevel", level, "Camera loglevel did not change");
}

bool CameraConfiguration::setLogfile(int camera, const std::string& file) {
  // An empty name skips the path check and is stored as it is.
  if (!file.empty() && !isAllowedLogfile(file)) {
    VLOG_ERROR << "Invalid logfile (an absolute path below " << logRoot() << " without '..' is required): " << file;
    return false;
  }
  return setField(camera, &CameraConfig::logfile, "logfile", file, "Camera logfile did not change");
}

namespace {
bool PortInRange(int port, const char* what) {
  // The dynamic port range, both ends included. The default ports lie inside it, and a refused
  // port never reaches setField because of the && in the callers.
  if (port >= 49152 && port <= 65535) return true;
  VLOG_ERROR << what << " out of range [49152|65535]: " << port;
  return false;
}
}  // namespace

bool CameraConfiguration::setUDPPort(int camera, int port) {
  return PortInRange(port, "UDP Port") &&
         setField(camera, &CameraConfig::udp_port, "udp_port", port, "Camera UDP port did not change");
}

bool CameraConfiguration::setTCPPort(int camera, int port) {
  return PortInRange(port, "TCP Port") &&
         setField(camera, &CameraConfig::tcp_port, "tcp_port", port, "Camera TCP port did not change");
}

bool CameraConfiguration::setKeepAlivePort(int camera, int port) {
  return PortInRange(port, "Keep alive Port") &&
         setField(camera, &CameraConfig::keep_alive_port, "keep_alive_port", port,
                  "Camera keep alive port did not change");
}

bool CameraConfiguration::setSABrightness(int camera, int brightness) {
  // Both limits are valid values; a value outside is refused, not clamped.
  if (brightness < 0 || brightness > 100) {
    VLOG_ERROR << "Brightness value out of range [0|100]: " << brightness;
    return false;
  }
  return setField(camera, &CameraConfig::sa_brightness, "sa_brightness", brightness,
                  "SA camera brightness did not change");
}

bool CameraConfiguration::setSACamOn(int camera, bool on) {
  return setField(camera, &CameraConfig::sa_cam_on, "sa_cam_on", on, "SA camera On did not change");
}

bool CameraConfiguration::setSAFlip(int camera, bool flip) {
  return setField(camera, &CameraConfig::sa_flip, "sa_flip", flip, "SA camera flip did not change");
}

bool CameraConfiguration::setSAMirror(int camera, bool mirror) {
  return setField(camera, &CameraConfig::sa_mirror, "sa_mirror", mirror, "SA camera mirror did not change");
}

bool CameraConfiguration::setIsPortrait(bool portrait) {
  if (portrait_ == portrait) {
    VLOG_INFO << "Is Portrait did not change.";
    return true;
  }
  // The orientation belongs to the whole screen, so it is written at the root of the tree instead
  // of through setField, which works on one camera's record.
  return commit([&] {
    portrait_ = portrait;
    tree_->root.put("is_portrait", Text(portrait));
    return true;
  });
}

bool CameraConfiguration::setScreenResolution(int width, int height) {
  // Width and height are handled independently inside one commit, so both end up in a single
  // write. For example, 0 by 600 logs an error for the width, keeps the stored one and still
  // stores 600 as the height.
  return commit([&] {
    bool stored = false;
    if (width != screen_width_) {
      if (width < 1) {
        VLOG_ERROR << "Width has to be > 0!";
      } else {
        screen_width_ = width;
        tree_->root.put("screen_width", Text(width));
        stored = true;
      }
    } else {
      VLOG_INFO << "Screen width configuration did not change. " << width;
    }
    if (height != screen_height_) {
      if (height < 1) {
        VLOG_ERROR << "Height has to be > 0!";
      } else {
        screen_height_ = height;
        tree_->root.put("screen_height", Text(height));
        stored = true;
      }
    } else {
      VLOG_INFO << "Screen height configuration did not change. " << height;
    }
    // False when neither value was stored, which lets commit skip the write.
    return stored;
  });
}
