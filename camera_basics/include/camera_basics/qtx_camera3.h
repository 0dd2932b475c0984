#pragma once
// The viewer's client of one generation-3 camera: the TCP connection to the camera's
// configuration port and the viewer's copy of the camera's settings. A setter checks the range,
// skips a value that the cache already holds from the camera (unless forced), sends it and
// records what the camera acknowledged; a getter answers from the cache unless forced.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "camera_basics/qtx_camera2_cache.h"
#include "display_std_lib/logging.h"

class QTXCamera3 {
 public:
  QTXCamera3();
  QTXCamera3(const std::string& address, int port);
  virtual ~QTXCamera3();
  QTXCamera3(const QTXCamera3&) = delete;
  QTXCamera3& operator=(const QTXCamera3&) = delete;

  // The camera generation this client speaks to (2 or 3).
  virtual int generation() const { return 3; }
  // Names the camera in the settings cache ("cam" and its number); until then it has none.
  void setCameraName(const std::string& name);

  // Connection.
  bool checkConnection(size_t timeoutMs, bool reconnect);
  bool checkConnection(const std::string& address, int port, size_t timeoutMs, bool reconnect);
  bool openSocketServer(const std::string& address, size_t timeoutMs, bool reconnect);
  bool closeConnection();
  std::string getAddress() const;
  int getPort() const;

  // Send operations.
  bool setStringToCamera(const char* command, const std::string& value, bool expectReply);
  bool setBooleanToCamera(const char* command, bool value, bool expectReply);
  bool setIntegerToCamera(const char* command, int value, bool expectReply);

  // On/off settings.
  bool setStreaming(bool value, bool force);
  bool setMirror(bool value, bool force);
  bool setFlip(bool value, bool force);
  bool setLiveIndicator(bool value, bool force);
  bool setHeating(bool value, bool force);
  bool setQTPstatus(bool value, bool force);
  bool setContrastAuto(bool value, bool force);
  bool setBrightnessAuto(bool value, bool force);
  bool setWhiteBalanceAuto(bool value, bool force);
  bool setROIstatus(bool enable, bool force);

  // Numeric settings.
  virtual bool setImageWidth(int value, bool force);
  virtual bool setImageHeight(int value, bool force);
  virtual bool setImageQuality(int value, bool force);
  virtual bool setImageContrast(int value, bool force);
  bool setImageBrightness(int value, bool force);
  bool setImageWhiteBalance(int value, bool force);
  bool setImageSaturation(int value, bool force);
  bool setImageBitrate(int value, bool force);
  bool setUDPport(int value, bool force);
  bool setTCPport(int value, bool force);
  bool setFPSdivisor(int value, bool force);
  virtual bool setROIWidth(int value, bool force);
  virtual bool setROIHeight(int value, bool force);
  bool setROIWidthScale(int value, bool force);
  bool setROIHeightScale(int value, bool force);
  bool setROIxPos(int value, bool force);
  bool setROIyPos(int value, bool force);

  // Settings that live in the viewer only.
  bool setROISourceSizeX(int value, bool force);
  bool setROISourceSizeY(int value, bool force);
  bool setWindowSizeX(int value, bool force);
  bool setWindowSizeY(int value, bool force);
  void setImagePosX(int value);
  void setImagePosY(int value);
  bool setFrameCount(const std::string& value, bool force);
  bool setFrameAvgRate(const std::string& value, bool force);
  bool setFrameCurRate(const std::string& value, bool force);
  bool setFrameCurTime(const std::string& value, bool force);
  bool setFrameMinTime(const std::string& value, bool force);
  bool setFrameMaxTime(const std::string& value, bool force);

  bool setImageFormat(int format);
  bool setHeatingTemp(int low, int high);

  // Reading back.
  bool getStringFromCamera(const char* command, std::string& reply);
  bool getBooleanFromCamera(const char* command, bool& value);
  bool getIntegerFromCamera(const char* command, int& value);

  bool getStreaming(bool& value, bool force);
  bool getMirror(bool& value, bool force);
  bool getFlip(bool& value, bool force);
  bool getLiveIndicator(bool& value, bool force);
  bool getHeating(bool& value, bool force);
  bool getQTPstatus(bool& value, bool force);
  bool getROIstatus(bool& value, bool force);
  bool getContrastAuto(bool& value, bool force);
  bool getBrightnessAuto(bool& value, bool force);
  bool getWhiteBalanceAuto(bool& value, bool force);

  bool getImageWidth(int& value, bool force);
  bool getImageHeight(int& value, bool force);
  bool getImageQuality(int& value, bool force);
  bool getImageContrast(int& value, bool force);
  bool getImageBrightness(int& value, bool force);
  bool getImageWhiteBalance(int& value, bool force);
  bool getImageSaturation(int& value, bool force);
  bool getImageBitrate(int& value, bool force);
  bool getUDPport(int& value, bool force);
  bool getTCPport(int& value, bool force);
  bool getFPSdivisor(int& value, bool force);
  bool getROIWidth(int& value, bool force);
  bool getROIHeight(int& value, bool force);
  bool getROIWidthScale(int& value, bool force);
  bool getROIHeightScale(int& value, bool force);
  bool getROIxPos(int& value, bool force);
  bool getROIyPos(int& value, bool force);

  bool getMACaddress(std::string& value, bool force);
  bool getTemperature(std::string& value, bool force);
  bool getSupplyVoltage(std::string& value, bool force);
  bool getHeatingCurrent(std::string& value, bool force);
  bool getSerialNumber(std::string& value, bool force);
  bool getArticleCode(std::string& value, bool force);
  bool getRAVIdentNumber(std::string& value, bool force);
  bool getBootloaderVersion(std::string& value, bool force);
  bool getInnerCoreVersion(std::string& value, bool force);
  bool getOuterCoreVersion(std::string& value, bool force);
  bool getApplicationVersion(std::string& value, bool force);
  bool getFPGAversion(std::string& value, bool force);

  bool getROISourceSizeX(int& value, bool force);
  bool getROISourceSizeY(int& value, bool force);
  bool getWindowSizeX(int& value, bool force);
  bool getWindowSizeY(int& value, bool force);
  bool getFrameCount(std::string& value, bool force);
  bool getFrameAvgRate(std::string& value, bool force);
  bool getFrameCurRate(std::string& value, bool force);
  bool getFrameCurTime(std::string& value, bool force);
  bool getFrameMinTime(std::string& value, bool force);
  bool getFrameMaxTime(std::string& value, bool force);

  QTXCamera2Cache& getCache() { return camera_cache; }
  virtual bool cacheSettings(bool force);
  // Every setting of the camera that the settings refresh reads is cached (no traffic).
  bool refreshedSettingsCached();

  bool getIPaddress(std::string& address, bool force);
  bool setIPaddress(const std::string& address, bool force);
  bool setMACaddress(const std::string& mac, bool force);

  bool fireSingleShot();
  bool resetFPGA();

  std::string cacheToString();

  bool sendUpdateRequest(const char* operation, const char* argument, std::string& reply);
  bool sendUpdateBlock(const char* data, int length, std::string& reply);
  bool sendUpdateEnd(int first, int second, int third, std::string& reply);

  // Closes the camera connection with the socket mutex held (close errors are thrown).
  void closeSocketLocked();

  // Why the last setter that refused a value or was not acknowledged failed, in the words of
  // its log line; taken once ("" when no setter failed since it was last taken).
  std::string takeFailure();

 protected:
  // One read of a settings refresh: the key it reports, the cached flag of a setting that the
  // camera holds (none for a viewer-only value) and the read itself.
  struct CacheStep {
    const std::string& key;
    const bool* cached;
    std::function<bool(bool)> read;
  };
  // The reads of a settings refresh, in their order.
  virtual std::vector<CacheStep> refreshSteps();
  // Runs every read of a settings refresh. failFromFirst: once a read failed, every later key
  // is reported as failed too (the generation-2 rule); otherwise only the failed ones are.
  bool cacheAll(bool force, const std::vector<CacheStep>& steps, bool failFromFirst);
  void addSteps(std::vector<CacheStep>& steps, std::initializer_list<CacheBoolElement*> elements);
  void addSteps(std::vector<CacheStep>& steps, std::initializer_list<CacheNumElement*> elements);
  // The MAC address, the IP address and the eleven identity and state texts, in that order.
  void addAddressAndIdentitySteps(std::vector<CacheStep>& steps);

  bool isOpen();
  void setOnline(bool online);
  // Keeps the reason of a failing setter for takeFailure; always false.
  bool noteFailure(const std::string& why);
  // The result of an exchange, after the online flag has followed a connection it closed.
  bool exchanged(bool ok);
  bool setOnOff(CacheBoolElement& element, bool value, bool force, const char* text);
  using AutoSetter = bool (QTXCamera3::*)(bool, bool);
  bool setNumber(CacheNumElement& element, int value, bool force, bool inRange, const char* rangeText,
                 const char* setText, AutoSetter autoOff = nullptr);
  bool setViewerNumber(CacheNumElement& element, int value, bool force, bool inRange, const char* rangeText);
  bool setViewerText(CacheStringElement& element, const std::string& value, bool force);
  bool setSourceSize(CacheNumElement& element, int value, bool force, int only, const char* axis);
  // Stores a viewer-only value unless the cache holds it already (then false).
  template <typename T>
  bool setViewerValue(CacheElement<T>& element, const T& value, bool force) {
    {
      std::lock_guard<std::recursive_mutex> lock(camera_cache.mutex);
      if (force || !element.is_cached || !(element.camera_value == value)) {
        record(element, value);
        return true;
      }
    }
    VLOG_INFO << "No new value has been cached.";
    return false;
  }
  template <typename T>
  bool skip(CacheElement<T>& element, const T& value, bool force, const char* isCachedText = ", cam_is_cached = ");
  template <typename T>
  void record(CacheElement<T>& element, const T& value);
  bool getBool(CacheBoolElement& element, bool& value, bool force);
  bool getNumber(CacheNumElement& element, int& value, bool force);
  bool getText(CacheStringElement& element, std::string& value, bool force);
  template <typename T>
  bool cachedValue(CacheElement<T>& element, T& value);
  template <typename T>
  T cachedOrInitial(CacheElement<T>& element) {
    std::lock_guard<std::recursive_mutex> lock(camera_cache.mutex);
    return element.camera_value;
  }
  void closeAndPause();

  // The camera's address and port, under their own lock: an address change on a handler
  // thread meets the monitor thread's connection checks.
  struct Target {
    std::string address;
    int port;
  };
  Target target() const;

  mutable std::mutex address_mutex;
  std::string address;
  int port = 0;
  boost::asio::io_context io_service;
  boost::asio::ip::tcp::socket socket;
  std::mutex socket_mutex;
  QTXCamera2Cache camera_cache;

 private:
  std::mutex failure_mutex_;
  std::string failure_;
};

// Cache element access, under the cache's lock.
template <typename T>
inline bool QTXCamera3::skip(CacheElement<T>& element, const T& value, bool force, const char* isCachedText) {
  std::lock_guard<std::recursive_mutex> lock(camera_cache.mutex);
  if (force || !element.is_cached || !(element.camera_value == value)) return false;
  VLOG_VERB << "** Do not send the [" << element.key << "] command (" << element.key << " = " << value
            << ") because: force = " << force << isCachedText << element.is_cached << ", camera_cache."
            << element.key << " = " << element.camera_value;
  return true;
}

template <typename T>
inline void QTXCamera3::record(CacheElement<T>& element, const T& value) {
  std::lock_guard<std::recursive_mutex> lock(camera_cache.mutex);
  element.camera_value = value;
  element.is_cached = true;
  element.is_dirty = false;
}

template <typename T>
inline bool QTXCamera3::cachedValue(CacheElement<T>& element, T& value) {
  std::lock_guard<std::recursive_mutex> lock(camera_cache.mutex);
  if (!element.is_cached) return false;
  value = element.camera_value;
  return true;
}

// Whether a camera with this firmware version supports the adaptive JPEG control.
bool allowAdaptiveControl(const std::string& version);

// The camera's CAMERA_IP number as a dotted address; false with a reason when it is none.
bool ipAddressFromCamera(const std::string& answer, std::string& address, std::string& error);
// A dotted address as the camera's CAMERA_IP number; false when it is no IPv4 address.
bool ipAddressToCamera(const std::string& address, std::string& number);
