// The camera client's connection handling and setters.
#include "camera_basics/qtx_camera3.h"

#include <boost/system/error_code.hpp>

#include "camera_basics/camera_pause.h"
#include "camera_basics/camera_protocol.h"
#include "display_std_lib/logging.h"

namespace {
// The settle time the camera needs after its connection was closed.
constexpr int kReconnectPauseMs = 5000;
// Connect time-outs: every send and read, and after a change of the camera's address or port.
constexpr size_t kConnectTimeoutMs = 1000;
constexpr size_t kAddressChangeTimeoutMs = 10000;

bool InRange(int value, int low, int high) { return value >= low && value <= high; }
// The camera's sensor: the largest picture it sends.
constexpr int kSensorWidth = 1280;
constexpr int kSensorHeight = 960;
}  // namespace

// The camera is named once the program knows which one it serves (setCameraName).
QTXCamera3::QTXCamera3() : socket(io_service), camera_cache(QTXCamera2Cache::NamedLater{}) {}

QTXCamera3::QTXCamera3(const std::string& address_, int port_)
    : address(address_), port(port_), socket(io_service), camera_cache(QTXCamera2Cache::NamedLater{}) {}

void QTXCamera3::setCameraName(const std::string& name) { camera_cache.setName(name); }

// Waits for a running exchange to release the mutex before closing. The error goes into a variable
// because the throwing form of close must not let an exception leave a destructor.
QTXCamera3::~QTXCamera3() {
  std::lock_guard<std::mutex> lock(socket_mutex);
  boost::system::error_code ignored;
  if (socket.is_open()) socket.close(ignored);
}

// Copies address and port under one lock, so the pair belongs together even while another thread
// changes it. Callers then connect or log from the copy without holding address_mutex.
QTXCamera3::Target QTXCamera3::target() const {
  std::lock_guard<std::mutex> lock(address_mutex);
  return {address, port};
}

std::string QTXCamera3::getAddress() const { return target().address; }
int QTXCamera3::getPort() const { return target().port; }

// Reports the local socket state. A camera that has vanished still counts as open until an
// exchange fails and the socket is closed.
bool QTXCamera3::isOpen() {
  std::lock_guard<std::mutex> lock(socket_mutex);
  return socket.is_open();
}

// Takes socket_mutex itself, in spite of its name, so a caller must not hold it: the mutex is not
// recursive.
void QTXCamera3::closeSocketLocked() {
  std::lock_guard<std::mutex> lock(socket_mutex);
  boost::system::error_code ec;
  if (socket.is_open()) socket.close(ec);
  if (ec) {
    VLOG_WARN << "Closing the camera socket failed (" << ec.message() << ")";
  }
}

// Keeps just the latest reason and returns false, so that a failing setter can store the text and
// report failure in one statement.
bool QTXCamera3::noteFailure(const std::string& why) {
  std::lock_guard<std::mutex> lock(failure_mutex_);
  failure_ = why;
  return false;
}

// Swapping hands the text over and empties the store; a second call returns an empty string until
// another failure is noted.
std::string QTXCamera3::takeFailure() {
  std::lock_guard<std::mutex> lock(failure_mutex_);
  std::string why;
  why.swap(failure_);
  return why;
}

void QTXCamera3::setOnline(bool online) {
  std::lock_guard<std::recursive_mutex> lock(camera_cache.mutex);
  camera_cache.is_online = online;
}

// The pause comes after both locks are released, so other threads can still ask for the target or
// the socket state during the wait.
void QTXCamera3::closeAndPause() {
  const Target t = target();
  VLOG_VERB << "Close the open socket [" << t.address << " / " << t.port << "]!";
  closeSocketLocked();
  VLOG_VERB << "Pause " << kReconnectPauseMs / 1000 << " seconds!";
  camera::PauseMs(kReconnectPauseMs);
}

// Ends with true and the camera marked online, or with false and the camera marked offline.
// Without reconnect an open socket is accepted as it is, with no traffic to test it. With
// reconnect an open socket is closed and given its settle time first, whereas a closed one is
// connected at once.
bool QTXCamera3::checkConnection(size_t timeoutMs, bool reconnect) {
  if (reconnect) {
    if (isOpen()) closeAndPause();
  } else if (isOpen()) {
    setOnline(true);
    return true;
  }
  const Target t = target();
  if (network::connectSocket(socket, socket_mutex, t.address, std::to_string(t.port), timeoutMs)) {
    setOnline(true);
    return true;
  }
  VLOG_WARN << "connect to socket failed [" << t.address << " / " << t.port << "]!";
  setOnline(false);
  return false;
}

bool QTXCamera3::checkConnection(const std::string& address_, int port_, size_t timeoutMs, bool reconnect) {
  const Target old = target();
  if (!reconnect && address_ == old.address && port_ == old.port) return checkConnection(timeoutMs, false);
  // Closing comes before the new target is stored, so the log names the address that is really
  // being closed.
  if (isOpen()) closeAndPause();
  {
    std::lock_guard<std::mutex> lock(address_mutex);
    address = address_;
    port = port_;
  }
  // The old socket is already closed, so reconnect is false and no second pause follows. If the
  // connect fails, the new target stays stored and later sends try it.
  return checkConnection(timeoutMs, false);
}

bool QTXCamera3::openSocketServer(const std::string& /*address*/, size_t timeoutMs, bool reconnect) {
  if (reconnect) {
    if (isOpen()) closeAndPause();
  } else if (isOpen()) {
    setOnline(true);
    return true;
  }
  const std::string stored = target().address;
  if (network::openSocketServer(socket, socket_mutex, stored, timeoutMs)) {
    setOnline(true);
    return true;
  }
  VLOG_ERROR << "connect to socket failed [" << stored << "]!";
  setOnline(false);
  return false;
}

// Closes without the settle pause of closeAndPause and leaves the online mark as it was; a socket
// already closed counts as success.
bool QTXCamera3::closeConnection() {
  if (!isOpen()) return true;
  const Target t = target();
  VLOG_VERB << "Close the open socket [" << t.address << " / " << t.port << "]!";
  closeSocketLocked();
  return true;
}

// The path of the setters to the camera: connect within one second if the socket is closed, send,
// and compare the echo when a reply is expected. True therefore means acknowledged only if
// expectReply is true.
bool QTXCamera3::setStringToCamera(const char* command, const std::string& value, bool expectReply) {
  if (!checkConnection(kConnectTimeoutMs, false)) return false;
  return exchanged(network::sendTCPcommandSet(socket, socket_mutex, command, value, expectReply));
}

bool QTXCamera3::exchanged(bool ok) {
  // An exchange that failed on the connection itself (no reply in time, the camera gone) has
  // closed it: the camera is not online any more, whatever the last connect said. A camera that
  // answered wrongly is still there.
  if (!ok && !isOpen()) setOnline(false);
  return ok;
}

bool QTXCamera3::setBooleanToCamera(const char* command, bool value, bool expectReply) {
  return setStringToCamera(command, value ? "1" : "0", expectReply);
}

bool QTXCamera3::setIntegerToCamera(const char* command, int value, bool expectReply) {
  return setStringToCamera(command, std::to_string(value), expectReply);
}

// Shared by the on/off setters. For setMirror(true) it sends PICTURE_MIRROR with 1 and updates the
// cache after the camera has echoed the command, so a failure leaves the cached value alone.
bool QTXCamera3::setOnOff(CacheBoolElement& element, bool value, bool force, const char* text) {
  if (skip(element, value, force, &element == &camera_cache.stream ? ", is cached= " : ", cam_is_cached = ")) {
    return true;
  }
  const char* verb = value ? "Activate" : "Deactivate";
  if (!setBooleanToCamera(element.command.c_str(), value, true)) {
    const std::string why = verb + std::string(text) + "...failed!";
    VLOG_ERROR << why;
    return noteFailure(why);
  }
  record(element, value);
  VLOG_INFO << verb << text << "...ok!";
  return true;
}

bool QTXCamera3::setStreaming(bool v, bool f) { return setOnOff(camera_cache.stream, v, f, " streaming mode"); }
bool QTXCamera3::setMirror(bool v, bool f) { return setOnOff(camera_cache.mirror, v, f, " mirror mode"); }
bool QTXCamera3::setFlip(bool v, bool f) { return setOnOff(camera_cache.flip, v, f, " flip mode"); }
bool QTXCamera3::setLiveIndicator(bool v, bool f) { return setOnOff(camera_cache.live, v, f, " live indicator"); }
bool QTXCamera3::setHeating(bool v, bool f) { return setOnOff(camera_cache.heat, v, f, " heating"); }
bool QTXCamera3::setQTPstatus(bool v, bool f) { return setOnOff(camera_cache.qtp, v, f, " QTP mode"); }
bool QTXCamera3::setContrastAuto(bool v, bool f) {
  return setOnOff(camera_cache.image_contrast_auto, v, f, " image_contrast_auto");
}
bool QTXCamera3::setBrightnessAuto(bool v, bool f) {
  return setOnOff(camera_cache.image_brightness_auto, v, f, " image_brightness_auto");
}
bool QTXCamera3::setWhiteBalanceAuto(bool v, bool f) {
  return setOnOff(camera_cache.image_white_balance_auto, v, f, " image_white_balance_auto");
}

bool QTXCamera3::setROIstatus(bool enable, bool force) {
  QTXCamera2Cache& c = camera_cache;
  if (skip(c.roi, enable, force)) return true;
  // This single command is all that switching off needs; for switching on it prepares the camera
  // to take the geometry.
  bool ok = setBooleanToCamera("PICTURE_ROI_ENABLE", false, true);
  if (!enable) {
    if (!ok) return noteFailure("The camera did not acknowledge the ROI setting");
    record(c.roi, false);
    return true;
  }
  // The camera takes the region's geometry only while the region is off; the sequence
  // therefore loads the geometry, switches the region on and back off again.
  CacheNumElement* geometry[] = {&c.roi_start_x, &c.roi_start_y, &c.roi_size_x,
                                 &c.roi_size_y,  &c.roi_scale_x, &c.roi_scale_y};
  // The values come from the cache, not from arguments, so position, size and scale must be set
  // before the region is enabled.
  for (CacheNumElement* e : geometry) {
    int value;
    {
      std::lock_guard<std::recursive_mutex> lock(c.mutex);
      value = e->camera_value;
    }
    // The send stands to the left of &&, so the remaining commands still go out after one has
    // failed, while ok remembers the failure.
    ok = setIntegerToCamera(e->command.c_str(), value, true) && ok;
  }
  ok = setBooleanToCamera("PICTURE_ROI_ENABLE", true, true) && ok;
  ok = setBooleanToCamera("PICTURE_ROI_ENABLE", false, true) && ok;
  // Zero is a size the width and height setters refuse, so no later valid size can equal the
  // cached one. This happens before the check of ok because a sequence that failed halfway may
  // have changed the picture too.
  record(c.image_size_x, 0);
  record(c.image_size_y, 0);
  if (!ok) return noteFailure("The camera did not acknowledge every command of the ROI setting");
  record(c.roi, true);
  return true;
}

// Common path of the numeric setters: check the range, leave early if skip says so, switch off the
// automatic mode if one is handed in, send, and record after the echo. The caller works out
// inRange; a refused value causes no traffic and leaves the cache as it was.
bool QTXCamera3::setNumber(CacheNumElement& element, int value, bool force, bool inRange, const char* rangeText,
                           const char* setText, AutoSetter autoOff) {
  if (!inRange) {
    const std::string why = "The value " + std::to_string(value) + " is not supported for the " + rangeText;
    VLOG_WARN << why;
    return noteFailure(why);
  }
  if (skip(element, value, force)) return true;
  // Runs after skip, so a call that sends no value leaves the automatic mode alone too. Its result
  // does not stop the value from being sent.
  if (autoOff) (this->*autoOff)(false, false);
  if (!setIntegerToCamera(element.command.c_str(), value, true)) {
    const std::string why = setText + std::to_string(value) + "...failed!";
    VLOG_ERROR << why;
    return noteFailure(why);
  }
  record(element, value);
  VLOG_INFO << setText << value << "...ok!";
  return true;
}

// The camera sends no picture larger than its sensor (1280 x 960, the ROI source size); a size
// beyond that would only reach the video pipeline as a frame size no screen can take.
bool QTXCamera3::setImageWidth(int v, bool f) {
  return setNumber(camera_cache.image_size_x, v, f, InRange(v, 1, kSensorWidth), "image width!",
                   "Set image width to ");
}
bool QTXCamera3::setImageHeight(int v, bool f) {
  return setNumber(camera_cache.image_size_y, v, f, InRange(v, 1, kSensorHeight), "image height!",
                   "Set image height to ");
}
bool QTXCamera3::setImageQuality(int v, bool f) {
  return setNumber(camera_cache.image_quality, v, f, InRange(v, 0, 100), "image quality!", "Set image quality to ");
}
bool QTXCamera3::setImageContrast(int v, bool f) {
  return setNumber(camera_cache.image_contrast, v, f, InRange(v, 0, 100), "image contrast!",
                   "Set image contrast to ", &QTXCamera3::setContrastAuto);
}
bool QTXCamera3::setImageBrightness(int v, bool f) {
  return setNumber(camera_cache.image_brightness, v, f, InRange(v, 0, 100), "image brightness!",
                   "Set image brightness to ", &QTXCamera3::setBrightnessAuto);
}
bool QTXCamera3::setImageWhiteBalance(int v, bool f) {
  return setNumber(camera_cache.image_white_balance, v, f, InRange(v, 0, 100), "image white balance!",
                   "Set image white balance to ", &QTXCamera3::setWhiteBalanceAuto);
}
bool QTXCamera3::setImageSaturation(int v, bool f) {
  return setNumber(camera_cache.image_saturation, v, f, InRange(v, 0, 100), "image saturation!",
                   "Set image saturation to ");
}
bool QTXCamera3::setImageBitrate(int v, bool f) {
  return setNumber(camera_cache.image_bitrate, v, f, InRange(v, 0, 100), "image bitrate!", "Set image bitrate to ");
}
bool QTXCamera3::setUDPport(int v, bool f) {
  return setNumber(camera_cache.udp_port, v, f, v >= 1, "UDP port!", "Set UDP port to ");
}
bool QTXCamera3::setFPSdivisor(int v, bool f) {
  return setNumber(camera_cache.fps_divisor, v, f, v >= 1, "FPS divisor!", "Set FPS divisor to ");
}
// Widths run from 320 to 1280 in steps of 16: 336 passes, while 328 lies in the range but is
// refused.
bool QTXCamera3::setROIWidth(int v, bool f) {
  return setNumber(camera_cache.roi_size_x, v, f, InRange(v, 320, kSensorWidth) && v % 16 == 0, "ROI width!",
                   "Set ROI width to ");
}
bool QTXCamera3::setROIHeight(int v, bool f) {
  return setNumber(camera_cache.roi_size_y, v, f, InRange(v, 176, kSensorHeight) && v % 16 == 0, "ROI height!",
                   "Set ROI height to ");
}
bool QTXCamera3::setROIWidthScale(int v, bool f) {
  return setNumber(camera_cache.roi_scale_x, v, f, InRange(v, 0, 400), "ROI width scale!",
                   "Set ROI width scale factor to ");
}
bool QTXCamera3::setROIHeightScale(int v, bool f) {
  return setNumber(camera_cache.roi_scale_y, v, f, InRange(v, 0, 400), "ROI height scale!",
                   "Set ROI height scale factor to ");
}
bool QTXCamera3::setROIxPos(int v, bool f) {
  return setNumber(camera_cache.roi_start_x, v, f, InRange(v, 0, 640), "ROI x start position!",
                   "Set ROI x start position to ");
}
bool QTXCamera3::setROIyPos(int v, bool f) {
  return setNumber(camera_cache.roi_start_y, v, f, InRange(v, 0, 480), "ROI y start position!",
                   "Set ROI y start position to ");
}

// Does not go through setNumber, because the connection must move with the port: the command
// travels over the old connection, then the socket is closed, the camera gets its settle time, and
// the new port is connected with a limit of ten seconds.
bool QTXCamera3::setTCPport(int value, bool force) {
  if (value < 1) {
    const std::string why = "The value " + std::to_string(value) + " is not supported for the TCP port!";
    VLOG_WARN << why;
    return noteFailure(why);
  }
  if (skip(camera_cache.tcp_port, value, force)) return true;
  if (!setIntegerToCamera("CONFIG_PORT", value, true)) {
    const std::string why = "Set TCP port to " + std::to_string(value) + "...failed!";
    VLOG_ERROR << why;
    return noteFailure(why);
  }
  // The port is cached only once the new connection stands. If it does not, the method still
  // returns true, since the camera acknowledged the command, and the new port stays stored as the
  // target for later connects.
  if (checkConnection(target().address, value, kAddressChangeTimeoutMs, true)) {
    record(camera_cache.tcp_port, value);
    VLOG_INFO << "Connect socket to new TCP port " << value << "...ok!";
  } else {
    VLOG_WARN << "Connect socket to new TCP port " << value << "...failed!";
  }
  return true;
}

// For values without a camera command, such as the window size: a refusal is handled as in
// setNumber, but an accepted value goes to setViewerValue instead of setIntegerToCamera.
bool QTXCamera3::setViewerNumber(CacheNumElement& element, int value, bool force, bool inRange,
                                 const char* rangeText) {
  if (!inRange) {
    const std::string why = "The value " + std::to_string(value) + " is not supported for the " + rangeText;
    VLOG_WARN << why;
    return noteFailure(why);
  }
  return setViewerValue(element, value, force);
}

bool QTXCamera3::setViewerText(CacheStringElement& element, const std::string& value, bool force) {
  return setViewerValue(element, value, force);
}

// Accepts the single value given in only, which is 1280 for x and 960 for y, the size of the
// sensor. No command is sent; accepting the value just fills the cache element.
bool QTXCamera3::setSourceSize(CacheNumElement& element, int value, bool force, int only, const char* axis) {
  if (value != only) {
    const std::string why =
        "The value " + std::to_string(value) + " is not supported for the ROI source size " + axis + "!";
    VLOG_WARN << why;
    return noteFailure(why);
  }
  if (skip(element, value, force)) return true;
  record(element, value);
  VLOG_INFO << "Set ROI source size " << axis << " to " << value << "...ok!";
  return true;
}

bool QTXCamera3::setROISourceSizeX(int v, bool f) { return setSourceSize(camera_cache.roi_source_size_x, v, f, kSensorWidth, "x"); }
bool QTXCamera3::setROISourceSizeY(int v, bool f) { return setSourceSize(camera_cache.roi_source_size_y, v, f, kSensorHeight, "y"); }

bool QTXCamera3::setWindowSizeX(int v, bool f) {
  return setViewerNumber(camera_cache.window_size_x, v, f, InRange(v, 1, 1280), "window size x!");
}
bool QTXCamera3::setWindowSizeY(int v, bool f) {
  return setViewerNumber(camera_cache.window_size_y, v, f, InRange(v, 1, 800), "window size y!");
}
// Written straight to the cache, without a range check or a force flag, so negative positions are
// accepted too.
void QTXCamera3::setImagePosX(int value) { record(camera_cache.image_pos_x, value); }
void QTXCamera3::setImagePosY(int value) { record(camera_cache.image_pos_y, value); }

bool QTXCamera3::setFrameCount(const std::string& v, bool f) { return setViewerText(camera_cache.frame_count, v, f); }
bool QTXCamera3::setFrameAvgRate(const std::string& v, bool f) {
  return setViewerText(camera_cache.frame_avgrate, v, f);
}
bool QTXCamera3::setFrameCurRate(const std::string& v, bool f) {
  return setViewerText(camera_cache.frame_currate, v, f);
}
bool QTXCamera3::setFrameCurTime(const std::string& v, bool f) {
  return setViewerText(camera_cache.frame_curtime, v, f);
}
bool QTXCamera3::setFrameMinTime(const std::string& v, bool f) {
  return setViewerText(camera_cache.frame_mintime, v, f);
}
bool QTXCamera3::setFrameMaxTime(const std::string& v, bool f) {
  return setViewerText(camera_cache.frame_maxtime, v, f);
}

// The format is not kept in the cache, so each accepted call (0, 1 or 2) sends the command again.
// A refusal is logged but not stored for takeFailure.
bool QTXCamera3::setImageFormat(int format) {
  if (!InRange(format, 0, 2)) {
    VLOG_WARN << "The format " << format << " is not supported for image format!";
    return false;
  }
  return setIntegerToCamera("SELECT_IMAGE_FORMAT", format, true);
}

bool QTXCamera3::setHeatingTemp(int low, int high) {
  if (!InRange(low, 0, 100) || !InRange(high, 0, 100)) {
    VLOG_WARN << "Heating temperature is out of range! low:" << low << " high:" << high;
    return false;
  }
  // The two temperatures share one value, parted by a tab: 5 and 20 give HEATING_TEMP, tab, 5,
  // tab, 20. The expected echo carries the command without them.
  return setStringToCamera("HEATING_TEMP", std::to_string(low) + "\t" + std::to_string(high), true);
}
