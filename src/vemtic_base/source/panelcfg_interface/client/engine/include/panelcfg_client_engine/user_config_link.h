#pragma once
// Attaches the user configuration stub to the engine: every container gets its own stub,
// which the system functions and the monitor emulation find through the container.
#include "panelcfg_client/user_config_stub.h"
#include "vemtic_engine/psd_sys_services.h"
#include "vemtic_engine/engine.h"
#include "vemtic_source/monitor_functions.h"

namespace panelcfg_client {

// A container's stub as the engine's system functions and the monitor emulation see it.
class ContainerUserConfig : public ContainerPart, public PsUserConfig, public MonitorUserConfig {
 public:
  UserConfigStub& stub() { return stub_; }

  // The system functions.
  int32_t getDisplayBrightness() override { return stub_.getDisplayBrightness(); }
  int32_t getDisplayVolume() override { return stub_.getDisplayVolume(); }
  int32_t getNightShiftMode() override { return stub_.getNightShiftMode() ? 1 : 0; }
  void setDisplayBrightness(int32_t value) override { stub_.setDisplayBrightness(value); }
  void setDisplayVolume(int32_t value) override { stub_.setDisplayVolume(value); }
  void setInverseMode(bool on) override { stub_.setInverseMode(on); }
  void setNightShiftMode(int32_t mode) override { stub_.setNightShiftMode(mode != 0); }
  uint32_t GetUserValue(uint32_t index) override { return static_cast<uint32_t>(stub_.GetUserValue(index)); }
  bool SetUserValue(uint32_t value, uint32_t index) override {
    return stub_.SetUserValue(static_cast<int32_t>(value), index);
  }
  bool GetCameraCompatibilityMode() override { return stub_.GetCameraCompatibilityMode(); }
  bool GetCameraNewStart(uint16_t camera) override { return stub_.GetCameraNewStart(camera); }
  bool SetCameraNewStart(uint16_t camera, bool on) override { return stub_.SetCameraNewStart(camera, on); }
  bool getCameraSAOn(int camera) override { return stub_.getCameraSAOn(camera); }
  bool getCameraSAMirrorOn(int camera) override { return stub_.getCameraSAMirrorOn(camera); }
  bool getCameraSAFlipOn(int camera) override { return stub_.getCameraSAFlipOn(camera); }
  int32_t getCameraSABrightness(int camera) override { return stub_.getCameraSABrightness(camera); }
  void setCameraSAOn(int camera, bool on) override { stub_.setCameraSAOn(camera, on); }
  void setCameraSAMirror(int camera, bool on) override { stub_.setCameraSAMirror(camera, on); }
  void setCameraSAFilp(int camera, bool on) override { stub_.setCameraSAFilp(camera, on); }
  void setCameraSABrightness(int camera, int32_t value) override { stub_.setCameraSABrightness(camera, value); }

  // The monitor emulation.
  int32_t refreshData() override { return stub_.refreshData(); }
  int32_t getInverseMode() override { return stub_.getInverseMode() ? 1 : 0; }
  void SetCameraCompatibilityMode(int32_t mode) override { stub_.SetCameraCompatibilityMode(mode != 0); }
  std::string getHwSerialNo() override { return stub_.getHwSerialNo(); }
  std::string getHwId() override { return stub_.getHwId(); }
  std::string getSpfIdx() override { return stub_.getSpfIdx(); }
  std::string getMacAddress() override { return stub_.getMacAddress(); }

 private:
  UserConfigStub stub_;
};

// `services` with a ContainerUserConfig for every container built with them.
RuntimeContainerServices UserConfigServices(RuntimeContainerServices services);

}  // namespace panelcfg_client
