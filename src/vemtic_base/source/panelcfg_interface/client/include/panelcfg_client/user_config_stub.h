#pragma once
// The main program's user-level settings: display and camera settings forwarded to the one
// PanelcfgClient of the process, four user values kept in memory and in user_data.json, and
// two kinds of camera flags that only the main program keeps.
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "panelcfg_client/panelcfg_client.h"

namespace panelcfg_client {

class UserConfigStub {
 public:
  // Installs the process's client on first use and starts reading (or creating) the user
  // data file on the stub's worker. A file that is there but cannot be read (or a name that
  // cannot be looked up) is kept as it is: the values hold 0 in memory and are not written.
  UserConfigStub();
  // Finishes the queued file work and joins the worker.
  virtual ~UserConfigStub();
  UserConfigStub(const UserConfigStub&) = delete;
  UserConfigStub& operator=(const UserConfigStub&) = delete;

  int32_t refreshData();
  int32_t getDisplayBrightness();
  int32_t getDisplayVolume();
  bool getInverseMode();
  bool getNightShiftMode();
  int32_t setDisplayBrightness(int32_t value);
  int32_t setDisplayVolume(int32_t value);
  int32_t setInverseMode(bool on);
  int32_t setNightShiftMode(bool on);
  std::string getHwId();
  std::string getHwSerialNo();
  std::string getSpfIdx();
  std::string getMacAddress();
  bool getCameraSAMirrorOn(int32_t camera);
  bool getCameraSAFlipOn(int32_t camera);
  bool getCameraSAOn(int32_t camera);
  int32_t getCameraSABrightness(int32_t camera);
  int32_t setCameraIpAddress(int32_t camera, const std::string& address);
  int32_t setCameraSAMirror(int32_t camera, bool on);
  int32_t setCameraSAFilp(int32_t camera, bool on);
  int32_t setCameraSAOn(int32_t camera, bool on);
  int32_t setCameraSABrightness(int32_t camera, int32_t value);

  int32_t GetUserValue(uint32_t index);
  bool SetUserValue(int32_t value, uint32_t index);
  bool GetCameraCompatibilityMode() const { return camera_compatibility_mode_; }
  void SetCameraCompatibilityMode(bool on) { camera_compatibility_mode_ = on; }
  bool GetCameraNewStart(uint16_t camera);
  bool SetCameraNewStart(uint16_t camera, bool on);

  // Waits until the queued file work is done (tests).
  void WaitForFile();

 private:
  enum class FileWork { kRead, kWrite, kWriteCleared };
  void WriteUserDataFile(bool clear);
  void ReadUserDataFile();
  // Records why the file could not be read, and says so: from then on it is never written.
  void KeepUnreadFile(const std::string& reason);
  void Queue(FileWork work);
  void Worker();
  template <typename R, typename F>
  R Forward(F call);

  bool camera_compatibility_mode_ = false;
  std::array<bool, 10> camera_new_start_{};
  std::array<int32_t, 4> user_values_{};
  const std::string user_data_file_;
  std::mutex file_mutex_;
  // Why the file that is there could not be read (empty when it was, or there was none): the
  // values then live in memory only and the file is never written over.
  std::string read_fault_;

  std::mutex queue_mutex_;
  std::condition_variable queue_changed_;
  std::deque<FileWork> queue_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread worker_;
};

// Replaces the process's client (tests point it at their own service); null removes it, and
// the next stub makes a new one on the configured port.
void InstallPanelcfgClient(std::unique_ptr<PanelcfgClient> client);

}  // namespace panelcfg_client
