// The camera client's reading back, cache refresh, address changes and teardown helpers.
#include <cinttypes>
#include <cstdio>
#include <iomanip>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "camera_basics/camera_protocol.h"
#include "camera_basics/qtx_camera3.h"
#include "display_std_lib/logging.h"

namespace {
// Given to checkConnection ahead of each ordinary exchange in these helpers, so a call that finds
// no connection gives up within a short wait.
constexpr size_t kConnectTimeoutMs = 1000;
// Ten times the ordinary limit, used only for the reconnect that follows a change of IP or MAC
// address.
constexpr size_t kAddressChangeTimeoutMs = 10000;
// Version texts come from the camera; a longer one is not a version and is kept away from
// std::regex, which recurses per character.
constexpr std::size_t kMaxVersionLength = 256;

// The static pattern is compiled on the first call and then shared. It checks only the shape, four
// groups of one to three digits, so 999 still matches and ipAddressToCamera has to check the range
// of each group.
const std::regex& IpPattern() {
  static const std::regex pattern("^([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})$");
  return pattern;
}
}  // namespace

// The bool, number and text getters end up here when they have to ask the camera. Without a
// connection nothing is sent, reply stays as it was and the result is false.
bool QTXCamera3::getStringFromCamera(const char* command, std::string& reply) {
  if (!checkConnection(kConnectTimeoutMs, false)) return false;
  return exchanged(network::sendTCPcommandGet(socket, socket_mutex, command, reply));
}

// Accepts exactly "1" or "0". Other text, such as "true" or "01", is logged and refused, and value
// is written only on success, so a caller's earlier value survives a failure.
bool QTXCamera3::getBooleanFromCamera(const char* command, bool& value) {
  std::string answer;
  if (!getStringFromCamera(command, answer)) return false;
  if (answer.empty()) {
    VLOG_ERROR << "No return value has been received!";
    return false;
  }
  if (answer == "1" || answer == "0") {
    value = answer == "1";
    return true;
  }
  VLOG_ERROR << "Cannot convert to bool!";
  return false;
}

// An empty answer needs no check of its own, because std::stoi throws invalid_argument for it. A
// throw happens before the assignment, so value keeps its old content on failure.
bool QTXCamera3::getIntegerFromCamera(const char* command, int& value) {
  std::string answer;
  if (!getStringFromCamera(command, answer)) return false;
  try {
    value = std::stoi(answer, nullptr, 10);
    return true;
  } catch (const std::invalid_argument& e) {
    VLOG_ERROR << "Cannot convert '" << answer << "' to integer (ia): " << e.what();
  } catch (const std::out_of_range& e) {
    VLOG_ERROR << "Cannot convert '" << answer << "' to integer (oor): " << e.what();
  }
  return false;
}

// Unless force is set, a cached value answers without traffic. Otherwise the camera is asked with
// the element's own command, and the answer goes into the cache as well as to the caller. The
// separate local keeps a failed read from touching either of them. getNumber and getText follow
// the same path.
bool QTXCamera3::getBool(CacheBoolElement& element, bool& value, bool force) {
  if (!force && cachedValue(element, value)) return true;
  bool read;
  if (!getBooleanFromCamera(element.command.c_str(), read)) return false;
  record(element, read);
  value = read;
  return true;
}

bool QTXCamera3::getNumber(CacheNumElement& element, int& value, bool force) {
  if (!force && cachedValue(element, value)) return true;
  int read;
  if (!getIntegerFromCamera(element.command.c_str(), read)) return false;
  record(element, read);
  value = read;
  return true;
}

// No conversion takes place here, so whatever text a successful exchange delivers is recorded,
// even an empty one.
bool QTXCamera3::getText(CacheStringElement& element, std::string& value, bool force) {
  if (!force && cachedValue(element, value)) return true;
  std::string read;
  if (!getStringFromCamera(element.command.c_str(), read)) return false;
  record(element, read);
  value = read;
  return true;
}

// Each of these getters only ties a public name to one cache element, which brings its own
// command. The second argument is force: true asks the camera even if a value is cached.
bool QTXCamera3::getStreaming(bool& v, bool f) { return getBool(camera_cache.stream, v, f); }
bool QTXCamera3::getMirror(bool& v, bool f) { return getBool(camera_cache.mirror, v, f); }
bool QTXCamera3::getFlip(bool& v, bool f) { return getBool(camera_cache.flip, v, f); }
bool QTXCamera3::getLiveIndicator(bool& v, bool f) { return getBool(camera_cache.live, v, f); }
bool QTXCamera3::getHeating(bool& v, bool f) { return getBool(camera_cache.heat, v, f); }
bool QTXCamera3::getQTPstatus(bool& v, bool f) { return getBool(camera_cache.qtp, v, f); }
bool QTXCamera3::getROIstatus(bool& v, bool f) { return getBool(camera_cache.roi, v, f); }
bool QTXCamera3::getContrastAuto(bool& v, bool f) { return getBool(camera_cache.image_contrast_auto, v, f); }
bool QTXCamera3::getBrightnessAuto(bool& v, bool f) { return getBool(camera_cache.image_brightness_auto, v, f); }
bool QTXCamera3::getWhiteBalanceAuto(bool& v, bool f) {
  return getBool(camera_cache.image_white_balance_auto, v, f);
}

bool QTXCamera3::getImageWidth(int& v, bool f) { return getNumber(camera_cache.image_size_x, v, f); }
bool QTXCamera3::getImageHeight(int& v, bool f) { return getNumber(camera_cache.image_size_y, v, f); }
bool QTXCamera3::getImageQuality(int& v, bool f) { return getNumber(camera_cache.image_quality, v, f); }
bool QTXCamera3::getImageContrast(int& v, bool f) { return getNumber(camera_cache.image_contrast, v, f); }
bool QTXCamera3::getImageBrightness(int& v, bool f) { return getNumber(camera_cache.image_brightness, v, f); }
bool QTXCamera3::getImageWhiteBalance(int& v, bool f) { return getNumber(camera_cache.image_white_balance, v, f); }
bool QTXCamera3::getImageSaturation(int& v, bool f) { return getNumber(camera_cache.image_saturation, v, f); }
bool QTXCamera3::getImageBitrate(int& v, bool f) { return getNumber(camera_cache.image_bitrate, v, f); }
bool QTXCamera3::getUDPport(int& v, bool f) { return getNumber(camera_cache.udp_port, v, f); }
bool QTXCamera3::getTCPport(int& v, bool f) { return getNumber(camera_cache.tcp_port, v, f); }
bool QTXCamera3::getFPSdivisor(int& v, bool f) { return getNumber(camera_cache.fps_divisor, v, f); }
bool QTXCamera3::getROIWidth(int& v, bool f) { return getNumber(camera_cache.roi_size_x, v, f); }
bool QTXCamera3::getROIHeight(int& v, bool f) { return getNumber(camera_cache.roi_size_y, v, f); }
bool QTXCamera3::getROIWidthScale(int& v, bool f) { return getNumber(camera_cache.roi_scale_x, v, f); }
bool QTXCamera3::getROIHeightScale(int& v, bool f) { return getNumber(camera_cache.roi_scale_y, v, f); }
bool QTXCamera3::getROIxPos(int& v, bool f) { return getNumber(camera_cache.roi_start_x, v, f); }
bool QTXCamera3::getROIyPos(int& v, bool f) { return getNumber(camera_cache.roi_start_y, v, f); }

bool QTXCamera3::getMACaddress(std::string& v, bool f) { return getText(camera_cache.mac_address, v, f); }
bool QTXCamera3::getTemperature(std::string& v, bool f) { return getText(camera_cache.temperature, v, f); }
bool QTXCamera3::getSupplyVoltage(std::string& v, bool f) { return getText(camera_cache.voltage, v, f); }
bool QTXCamera3::getHeatingCurrent(std::string& v, bool f) { return getText(camera_cache.current, v, f); }
bool QTXCamera3::getSerialNumber(std::string& v, bool f) { return getText(camera_cache.serialnumber, v, f); }
bool QTXCamera3::getArticleCode(std::string& v, bool f) { return getText(camera_cache.article, v, f); }
bool QTXCamera3::getRAVIdentNumber(std::string& v, bool f) { return getText(camera_cache.rav_identfication, v, f); }
bool QTXCamera3::getBootloaderVersion(std::string& v, bool f) { return getText(camera_cache.bootloader, v, f); }
bool QTXCamera3::getInnerCoreVersion(std::string& v, bool f) { return getText(camera_cache.innercore, v, f); }
bool QTXCamera3::getOuterCoreVersion(std::string& v, bool f) { return getText(camera_cache.outercore, v, f); }
bool QTXCamera3::getApplicationVersion(std::string& v, bool f) { return getText(camera_cache.app_version, v, f); }
bool QTXCamera3::getFPGAversion(std::string& v, bool f) { return getText(camera_cache.fpga_version, v, f); }

// Viewer-only values: answered from memory whatever they hold.
bool QTXCamera3::getROISourceSizeX(int& v, bool) {
  // The force argument is unnamed because it has no effect here: no command is sent and the result
  // is true in every case, so a refresh step built on such a getter cannot fail.
  v = cachedOrInitial(camera_cache.roi_source_size_x);
  return true;
}
bool QTXCamera3::getROISourceSizeY(int& v, bool) {
  v = cachedOrInitial(camera_cache.roi_source_size_y);
  return true;
}
bool QTXCamera3::getWindowSizeX(int& v, bool) {
  v = cachedOrInitial(camera_cache.window_size_x);
  return true;
}
bool QTXCamera3::getWindowSizeY(int& v, bool) {
  v = cachedOrInitial(camera_cache.window_size_y);
  return true;
}
bool QTXCamera3::getFrameCount(std::string& v, bool) {
  v = cachedOrInitial(camera_cache.frame_count);
  return true;
}
bool QTXCamera3::getFrameAvgRate(std::string& v, bool) {
  v = cachedOrInitial(camera_cache.frame_avgrate);
  return true;
}
bool QTXCamera3::getFrameCurRate(std::string& v, bool) {
  v = cachedOrInitial(camera_cache.frame_currate);
  return true;
}
bool QTXCamera3::getFrameCurTime(std::string& v, bool) {
  v = cachedOrInitial(camera_cache.frame_curtime);
  return true;
}
bool QTXCamera3::getFrameMinTime(std::string& v, bool) {
  v = cachedOrInitial(camera_cache.frame_mintime);
  return true;
}
bool QTXCamera3::getFrameMaxTime(std::string& v, bool) {
  v = cachedOrInitial(camera_cache.frame_maxtime);
  return true;
}

// Without force, a full cache ends the call at once. Otherwise all steps run, even after one has
// failed, so a single unreadable setting does not keep the rest from being cached. The steps
// receive the same force flag, so an unforced run asks the camera only for elements that are not
// cached yet.
bool QTXCamera3::cacheAll(bool force, const std::vector<CacheStep>& steps, bool failFromFirst) {
  if (!force && camera_cache.allCached()) return true;
  if (!checkConnection(kConnectTimeoutMs, false)) {
    VLOG_WARN << "Cannot cache values because camera isn't connected!";
    return false;
  }
  bool all = true;
  for (const CacheStep& step : steps) {
    // Read first and combined afterwards: writing all && step.read(force) would short-circuit and
    // skip the remaining steps after the first failure.
    const bool ok = step.read(force);
    all = all && ok;
    // Chooses which steps are named in the log. For results ok, failed, ok, a false failFromFirst
    // names only the second step, while true names the second and the third, because all stays
    // false from the first failure on.
    if (!(failFromFirst ? all : ok)) {
      VLOG_WARN << "Failed to cache " << step.key;
    }
  }
  if (all) {
    VLOG_INFO << "Caching all values...ok!";
  } else {
    VLOG_WARN << "Caching all values...failed!";
  }
  return all;
}

// The lambda captures this and the element pointer, so a step must not outlive the camera object.
// The value it reads is dropped; what matters is that getBool records it in the cache. The
// is_cached pointer lets refreshedSettingsCached test the element without running the step.
void QTXCamera3::addSteps(std::vector<CacheStep>& steps, std::initializer_list<CacheBoolElement*> elements) {
  for (CacheBoolElement* e : elements) {
    steps.push_back({e->key, &e->is_cached, [this, e](bool f) { bool b; return getBool(*e, b, f); }});
  }
}

void QTXCamera3::addSteps(std::vector<CacheStep>& steps, std::initializer_list<CacheNumElement*> elements) {
  for (CacheNumElement* e : elements) {
    steps.push_back({e->key, &e->is_cached, [this, e](bool f) { int n; return getNumber(*e, n, f); }});
  }
}

void QTXCamera3::addAddressAndIdentitySteps(std::vector<CacheStep>& steps) {
  QTXCamera2Cache& c = camera_cache;
  steps.push_back({c.mac_address.key, &c.mac_address.is_cached,
                   [this](bool f) { std::string s; return getMACaddress(s, f); }});
  // The IP address goes through getIPaddress and not getText, because the camera answers with a
  // number that must become dotted text before it is cached.
  steps.push_back({c.ip_address.key, &c.ip_address.is_cached,
                   [this](bool f) { std::string s; return getIPaddress(s, f); }});
  for (CacheStringElement* e : {&c.temperature, &c.voltage, &c.current, &c.serialnumber, &c.article,
                                &c.rav_identfication, &c.bootloader, &c.innercore, &c.outercore, &c.app_version,
                                &c.fpga_version}) {
    steps.push_back({e->key, &e->is_cached, [this, e](bool f) { std::string s; return getText(*e, s, f); }});
  }
}

// The false makes cacheAll name just the steps that failed themselves.
bool QTXCamera3::cacheSettings(bool force) { return cacheAll(force, refreshSteps(), false); }

// Tells whether each step with a cache flag has its value, without asking the camera. The lock is
// held over the whole loop because the flags live in camera_cache. Steps with a null flag are
// passed over.
bool QTXCamera3::refreshedSettingsCached() {
  const std::vector<CacheStep> steps = refreshSteps();
  std::lock_guard<std::recursive_mutex> lock(camera_cache.mutex);
  for (const CacheStep& step : steps) {
    if (step.cached && !*step.cached) return false;
  }
  return true;
}

// This one list decides both what cacheSettings reads and what refreshedSettingsCached waits for,
// so the two cannot drift apart. Its order is the order of the queries. An element that is not
// listed, such as image_white_balance, is covered by neither.
std::vector<QTXCamera3::CacheStep> QTXCamera3::refreshSteps() {
  QTXCamera2Cache& c = camera_cache;
  std::vector<CacheStep> steps;
  addSteps(steps, {&c.stream, &c.mirror, &c.flip, &c.live, &c.heat, &c.qtp, &c.roi, &c.image_contrast_auto,
                   &c.image_brightness_auto});
  addSteps(steps, {&c.image_size_x, &c.image_size_y, &c.image_quality, &c.image_contrast, &c.image_brightness,
                   &c.image_saturation, &c.image_bitrate, &c.udp_port, &c.tcp_port, &c.fps_divisor, &c.roi_size_x,
                   &c.roi_size_y, &c.roi_scale_x, &c.roi_scale_y, &c.roi_start_x, &c.roi_start_y});
  // Viewer-only values: read as the refresh reads them, never waited for.
  steps.push_back({c.roi_source_size_x.key, nullptr, [this](bool f) { int n; return getROISourceSizeX(n, f); }});
  steps.push_back({c.roi_source_size_y.key, nullptr, [this](bool f) { int n; return getROISourceSizeY(n, f); }});
  addAddressAndIdentitySteps(steps);
  return steps;
}

// The camera gives its address as one decimal number with the first group in the highest byte. For
// example, 16909060 becomes the hex text 01020304 and so the groups 1, 2, 3 and 4. On failure,
// error says why.
bool ipAddressFromCamera(const std::string& answer, std::string& address, std::string& error) {
  long long number;
  try {
    number = std::stoll(answer, nullptr, 10);
  } catch (const std::invalid_argument&) {
    error = "The received IP address ('" + answer + "') can not be converted!";
    return false;
  } catch (const std::out_of_range&) {
    error = "The received IP address ('" + answer + "') is out of range!";
    return false;
  }
  char hex[32];
  // Padding to eight digits keeps the leading zero of a small first group, on which the fixed
  // cutting below relies. More than eight digits means the number does not fit 32 bits; a negative
  // one ends here too, since -1 prints as sixteen f digits.
  std::snprintf(hex, sizeof hex, "%08llx", static_cast<unsigned long long>(number));
  const std::string digits = hex;
  if (digits.size() != 8) {
    error = "The received IP address ('" + digits + "') has an unknown format!";
    // Only this failure also fills address: 4294967296 yields "0x100000000" together with false.
    // The two conversion failures above leave address alone.
    address = "0x" + digits;
    return false;
  }
  std::string dotted;
  for (int i = 0; i < 4; ++i) {
    if (i) dotted += ".";
    dotted += std::to_string(std::stoi(digits.substr(static_cast<std::size_t>(i) * 2, 2), nullptr, 16));
  }
  address = dotted;
  return true;
}

// The reverse of ipAddressFromCamera. Fifteen characters are four groups of three digits plus
// three dots, so longer text is turned away before the regex sees it. number is written only on
// success.
bool ipAddressToCamera(const std::string& address, std::string& number) {
  std::smatch match;
  if (address.size() > 15 || !std::regex_match(address, match, IpPattern())) return false;
  unsigned long long value = 0;
  for (int i = 1; i <= 4; ++i) {
    // The pattern allows one to three digits per group, so std::stoi cannot throw here.
    int group = std::stoi(match[i].str());
    // A group above 255 would spill into its neighbour and name another address.
    if (group > 255) return false;
    // Moves the earlier groups up one byte and puts the new one below. Groups 1, 2, 3 and 4 give
    // 1, 258, 66051 and finally 16909060.
    value = (value << 8) | static_cast<unsigned>(group);
  }
  number = std::to_string(static_cast<long long>(value));
  return true;
}

// Does the work of getText with a conversion in between, so the cache holds dotted text and never
// the camera's raw number.
bool QTXCamera3::getIPaddress(std::string& out, bool force) {
  if (!force && cachedValue(camera_cache.ip_address, out)) return true;
  std::string answer;
  if (!getStringFromCamera("CAMERA_IP", answer)) return false;
  // Starts from the caller's text, so a failure that produces no address hands the same text back.
  // For a number of unknown format, out receives the hex text although the result is false.
  std::string dotted = out;
  std::string error;
  if (!ipAddressFromCamera(answer, dotted, error)) {
    VLOG_ERROR << error;
    out = dotted;
    return false;
  }
  record(camera_cache.ip_address, dotted);
  out = dotted;
  return true;
}

// Checks the text before anything is sent, then changes the address, reconnects and records it.
// The result tells whether the camera was given the address; a failed reconnect is only logged and
// still returns true.
bool QTXCamera3::setIPaddress(const std::string& newAddress, bool force) {
  std::string number;
  if (!ipAddressToCamera(newAddress, number)) {
    const std::string why = "The value " + newAddress + " is not a valid IP address!";
    VLOG_WARN << why;
    return noteFailure(why);
  }
  if (skip(camera_cache.ip_address, newAddress, force)) return true;
  if (!setStringToCamera("CAMERA_IP", number, true)) {
    const std::string why = "Set IP address to " + newAddress + "...failed!";
    VLOG_ERROR << why;
    return noteFailure(why);
  }
  VLOG_INFO << "Set IP address to " << newAddress << "...ok!";
  // Only the address changes, so the reconnect keeps the port of the current target.
  const int tcp = target().port;
  if (checkConnection(newAddress, tcp, kAddressChangeTimeoutMs, true)) {
    VLOG_INFO << "Connect socket to *new* IP " << newAddress << " and TCP port " << tcp << "...ok!";
  } else {
    VLOG_ERROR << "Connect socket to *new* IP " << newAddress << " and TCP port " << tcp << "...failed!";
  }
  record(camera_cache.ip_address, newAddress);
  return true;
}

// Takes six pairs of hex digits separated by colons, which makes 5 * 3 + 2 = 17 characters; dashes
// are refused. As in setIPaddress, a failed reconnect is logged but does not turn the result into
// false.
bool QTXCamera3::setMACaddress(const std::string& mac, bool force) {
  static const std::regex pattern("^([0-9a-fA-F]{2}[:]){5}([0-9a-fA-F]{2})$");
  if (mac.size() != 17 || !std::regex_match(mac, pattern)) {
    const std::string why = "The value " + mac + " is not a valid MAC address!";
    VLOG_WARN << why;
    return noteFailure(why);
  }
  if (skip(camera_cache.mac_address, mac, force)) return true;
  if (!setStringToCamera("MAC_ADDRESS", mac, true)) {
    const std::string why = "Set MAC address to [" + mac + "]...failed!";
    VLOG_ERROR << why;
    return noteFailure(why);
  }
  VLOG_INFO << "Set MAC address to [" << mac << "]...ok!";
  const Target t = target();
  // Refers into the local copy t, which therefore has to stay in scope until the logging below is
  // done.
  const std::string& ip = t.address;
  const int tcp = t.port;
  if (checkConnection(ip, tcp, kAddressChangeTimeoutMs, true)) {
    VLOG_INFO << "Connect socket to (*new MAC*) IP " << ip << " and TCP port " << tcp << "...ok!";
  } else {
    VLOG_WARN << "Connect socket to (*new MAC*) IP " << ip << " and TCP port " << tcp << "...failed!";
  }
  record(camera_cache.mac_address, mac);
  return true;
}

// This and resetFPGA send true to set something off, so no cache element is named and there is no
// value to read back.
bool QTXCamera3::fireSingleShot() { return setBooleanToCamera("CAMERA_SINGLE_SHOT", true, true); }
bool QTXCamera3::resetFPGA() { return setBooleanToCamera("FPGA_RESET", true, true); }

std::string QTXCamera3::cacheToString() {
  // Held until the text is complete, because the flags and all four element lists are read from
  // the shared cache.
  std::lock_guard<std::recursive_mutex> lock(camera_cache.mutex);
  std::ostringstream out;
  out << "is_online = " << (camera_cache.is_online ? "true" : "false") << "\n";
  out << "is_synched = " << (camera_cache.is_synched ? "true" : "false") << "\n";
  // Generic because the four lists hold different element types; it relies only on key, is_cached
  // and camera_value.
  auto line = [&out](const auto* e) {
    // The width applies to the next output only, so it has to be set again for each key. A key
    // longer than 20 characters is not cut and pushes the bar to the right.
    out << std::left << std::setw(20) << e->key << "| ";
    if (e->is_cached) {
      out << e->camera_value;
    } else {
      out << "not-cached";
    }
    out << "\n";
  };
  for (auto* e : camera_cache.bool_elements) line(e);
  out << "\n";
  for (auto* e : camera_cache.num_elements) line(e);
  out << "\n";
  for (auto* e : camera_cache.string_elements) line(e);
  out << "\n";
  for (auto* e : camera_cache.flag_elements) line(e);
  return out.str();
}

// Like the two update calls below, it checks the connection itself and sends nothing without one.
// None of the three keeps track of progress here, so the caller is responsible for their order.
bool QTXCamera3::sendUpdateRequest(const char* operation, const char* argument, std::string& reply) {
  if (!checkConnection(kConnectTimeoutMs, false)) return false;
  Target t = target();
  return exchanged(network::sendUpdateRequest(socket, socket_mutex, operation, argument, t.address, t.port, reply));
}

bool QTXCamera3::sendUpdateBlock(const char* data, int length, std::string& reply) {
  if (!checkConnection(kConnectTimeoutMs, false)) return false;
  return exchanged(network::sendUpdateBlock(socket, socket_mutex, data, length, reply));
}

bool QTXCamera3::sendUpdateEnd(int first, int second, int third, std::string& reply) {
  if (!checkConnection(kConnectTimeoutMs, false)) return false;
  return exchanged(network::sendUpdateEnd(socket, socket_mutex, first, second, third, reply));
}

// Parts are compared as numbers, not as text: "1.9" is refused and "1.10" allowed. A major number
// other than 1 is allowed whatever its minor number. Text that does not look like a version gives
// false.
bool allowAdaptiveControl(const std::string& version) {
  // Letters and blanks may come before the number and anything on the same line may follow it, so
  // "V 1.12b" yields 1 and 12.
  static const std::regex pattern("^[a-zA-Z\\s]*([0-9]+)\\.([0-9]+).*$");
  std::smatch match;
  if (version.size() > kMaxVersionLength || !std::regex_match(version, match, pattern)) return false;
  // Both groups consist of digits only, so the one thing std::stoi can throw is out_of_range, for
  // a number too large for an int. That counts as not allowed.
  try {
    if (std::stoi(match[1].str()) != 1) return true;
    return std::stoi(match[2].str()) >= 10;
  } catch (const std::out_of_range& e) {
    VLOG_ERROR << "Parsing version number (" << version << ") failed (oor): " << e.what();
    return false;
  }
}
