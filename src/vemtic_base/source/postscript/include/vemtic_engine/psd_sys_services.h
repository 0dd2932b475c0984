#pragma once
// What the system functions of a running project reach outside the engine: the camera client,
// the user configuration of the panel configuration client, and the monitor emulation (project
// preparation, the master's messages, system tuples, message pools and the project files).
// Each is an interface that its own module implements; a container reaches the ones it was
// built with (RuntimeContainerServices, the user configuration as the container's own part).
// Without one the engine uses the interface's own answers, which are neutral: no camera is
// selected, every configuration value reads 0 and writes nothing, no project can be prepared,
// the master has no messages and no tuple can be read.
#include <array>
#include <cstdint>
#include <string>

#include "display_osal/base_types.h"
#include "syscheck/errorcode.h"

class RuntimeContainer;

// The camera client: selects a camera and writes its cached settings, which the client's own
// threads send to the camera hub. Results: 0 done, 2 camera offline, 3 no camera selected.
class PsCameraClient {
 public:
  static constexpr errorcode_t kNoCamera = 3;
  static constexpr uint32_t kNoSelection = 0xFFFFFFFFu;

  virtual ~PsCameraClient() = default;
  virtual uint32_t camera_get_selected_index() { return kNoSelection; }
  virtual errorcode_t camera_select(const char* /*name*/) { return kNoCamera; }
  virtual errorcode_t camera_set_selected_to(const char* /*name*/) { return 0; }
  virtual errorcode_t camera_start() { return kNoCamera; }
  virtual errorcode_t camera_stop() { return kNoCamera; }
  virtual errorcode_t camera_show(uint32_t /*on*/) { return kNoCamera; }
  // Coordinate system 1 and position mode 0 are what the engine passes.
  virtual errorcode_t camera_set_position(uint32_t /*x*/, uint32_t /*y*/, uint32_t /*system*/, uint32_t /*mode*/) {
    return kNoCamera;
  }
  virtual errorcode_t camera_set_size(uint32_t /*a*/, uint32_t /*b*/) { return kNoCamera; }
  virtual errorcode_t camera_set_window_size(uint32_t /*a*/, uint32_t /*b*/) { return kNoCamera; }
  virtual errorcode_t camera_set_roi_size(uint32_t /*a*/, uint32_t /*b*/) { return kNoCamera; }
  virtual errorcode_t camera_set_roi_scale(uint32_t /*a*/, uint32_t /*b*/) { return kNoCamera; }
  virtual errorcode_t camera_set_roi_start_pos(uint32_t /*a*/, uint32_t /*b*/) { return kNoCamera; }
  virtual errorcode_t camera_roi_source_size(uint32_t /*a*/, uint32_t /*b*/) { return kNoCamera; }
  virtual errorcode_t camera_set_brightness(uint32_t /*v*/) { return kNoCamera; }
  virtual errorcode_t camera_set_contrast(uint32_t /*v*/) { return kNoCamera; }
  virtual errorcode_t camera_set_quality(uint32_t /*v*/) { return kNoCamera; }
  virtual errorcode_t camera_set_mirror(uint32_t /*v*/) { return kNoCamera; }
  virtual errorcode_t camera_set_flip(uint32_t /*v*/) { return kNoCamera; }
  virtual errorcode_t camera_set_liveind(uint32_t /*v*/) { return kNoCamera; }
  virtual errorcode_t camera_set_priority(uint32_t /*v*/) { return kNoCamera; }
  virtual errorcode_t camera_roi_enable(uint32_t /*v*/) { return kNoCamera; }
  virtual errorcode_t camera_set_rotation(uint32_t /*v*/) { return 0; }
  virtual errorcode_t camera_set_sharp(uint32_t /*v*/) { return 0; }
  // Lane coordinates, then the angle and three R/G/B triples as texts.
  virtual errorcode_t camera_set_lane_overlay_data(const std::array<uint32_t, 6>& /*coordinates*/,
                                                   const std::array<std::string, 10>& /*texts*/) {
    return kNoCamera;
  }
  // The text and its R, G and B values as texts.
  virtual errorcode_t camera_set_text_overlay_data(int32_t /*x*/, int32_t /*y*/, uint32_t /*size*/,
                                                   const std::array<std::string, 4>& /*texts*/) {
    return kNoCamera;
  }
  virtual errorcode_t camera_set_lane_overlay_enable(uint32_t /*on*/) { return kNoCamera; }
  virtual errorcode_t camera_set_text_overlay_enable(uint32_t /*on*/) { return kNoCamera; }
  virtual errorcode_t camera_check_available() { return kNoCamera; }
  // Leaves the value unchanged for an item the client does not provide.
  virtual errorcode_t camera_get_information(uint32_t /*item*/, uint32_t* /*value*/) { return kNoCamera; }
  virtual errorcode_t camera_stop_all() { return 0; }
};

// The user configuration that the panel configuration client caches and sends to the display
// configuration service when a value changed.
class PsUserConfig {
 public:
  virtual ~PsUserConfig() = default;
  virtual int32_t getDisplayBrightness() { return 0; }
  virtual int32_t getDisplayVolume() { return 0; }
  virtual int32_t getNightShiftMode() { return 0; }
  virtual void setDisplayBrightness(int32_t /*value*/) {}
  virtual void setDisplayVolume(int32_t /*value*/) {}
  virtual void setInverseMode(bool /*on*/) {}
  virtual void setNightShiftMode(int32_t /*mode*/) {}
  // User values 0 to 3.
  virtual uint32_t GetUserValue(uint32_t /*index*/) { return 0; }
  virtual bool SetUserValue(uint32_t /*value*/, uint32_t /*index*/) { return false; }
  virtual bool GetCameraCompatibilityMode() { return false; }
  // Cameras 0 to 9.
  virtual bool GetCameraNewStart(uint16_t /*camera*/) { return false; }
  virtual bool SetCameraNewStart(uint16_t /*camera*/, bool /*on*/) { return false; }
  virtual bool getCameraSAOn(int /*camera*/) { return false; }
  virtual bool getCameraSAMirrorOn(int /*camera*/) { return false; }
  virtual bool getCameraSAFlipOn(int /*camera*/) { return false; }
  virtual int32_t getCameraSABrightness(int /*camera*/) { return 0; }
  virtual void setCameraSAOn(int /*camera*/, bool /*on*/) {}
  virtual void setCameraSAMirror(int /*camera*/, bool /*on*/) {}
  virtual void setCameraSAFilp(int /*camera*/, bool /*on*/) {}
  virtual void setCameraSABrightness(int /*camera*/, int32_t /*value*/) {}
};

// The monitor emulation as the system functions use it.
class PsMonitorLink {
 public:
  // Where project files live until the flash-file layer registers its own forming: a
  // setting below the root in force.
  static constexpr const char* kDefaultDownloadDirectory = "/opt/postscript/";

  virtual ~PsMonitorLink() = default;

  // Compiles or loads the project of the current project name for the container and installs
  // its table there; non-zero when the project cannot be prepared.
  virtual errorcode_t PreparePSMode(RuntimeContainer* /*container*/, bool /*compile*/, bool /*standalone*/) {
    return kProjectMissing;
  }
  // The five message-state values of the master.
  virtual errorcode_t psonline_getmessagestate(uint32_t state[5]);
  // Text (copied when copy_text) and four flags of one master message.
  virtual errorcode_t psonline_getmessage(int32_t number, std::string* text, uint32_t flags[4], bool copy_text);
  virtual errorcode_t psonline_setmessageack(int32_t /*number*/) { return 0; }
  // Asks the host to start the display's own test system.
  virtual errorcode_t monitor_internal_testsystem() { return 0; }
  virtual void monitor_set_message_pool_morval(RuntimeContainer* container);
  virtual void monitor_restore_message_pool_cache(RuntimeContainer* container);
  // A system tuple as text; non-zero when it cannot be read.
  virtual errorcode_t tuple_read(uint16_t /*id*/, std::string* /*text*/) { return kTupleNotFound; }
  virtual errorcode_t tuple_write(uint16_t id, const uint8_t* data, uint16_t length);

  // The flash-file layer: the current project sub-directory (empty for the home project) and
  // the Linux path of a project file (an empty name gives the project directory).
  virtual std::string ffs_set_project(const char* name);
  virtual std::string ffs_get_project();
  virtual std::string ffs_get_file_path(const std::string& project, const std::string& name);
  // The directory below which every project directory lies.
  virtual std::string ffs_get_download_dir();
  // Removes every file and sub-directory below the directory; failures are not reported.
  virtual void ffs_delete_tree(const std::string& path);

 private:
  std::string project_;
  std::string saved_pool_;
  bool pool_saved_ = false;
};

// What the system functions of the container reach: the ones it was built with (a container of
// the flat interface, which names no owner, takes the set registered for it), else the neutral
// answers, which a null container gets too.
PsCameraClient& ps_camera_client(RuntimeContainer* container);
// The container's own user configuration when it embeds one that speaks this interface.
PsUserConfig& ps_user_config(RuntimeContainer* container);
PsMonitorLink& ps_monitor_link(RuntimeContainer* container);
