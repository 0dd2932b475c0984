#pragma once
// The main program's client of DisplayConfigService: a local copy of the display's
// configuration in the service's own messages, refreshed by the Request calls, read without a
// call, and changed by sending the whole message that owns a changed value. Callers serialise
// their calls; no operation throws.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <grpcpp/grpcpp.h>

#include "display_config_interface.grpc.pb.h"
#include "display_std_lib/logging.h"

namespace panelcfg_client {

namespace dci = DisplayConfigInterface;

class PanelcfgClient {
 public:
  explicit PanelcfgClient(int32_t port, std::chrono::milliseconds deadline = std::chrono::milliseconds(1000));
  // On a channel the caller made (panelcfg_gui shares this design and adds its own messages).
  explicit PanelcfgClient(std::shared_ptr<grpc::ChannelInterface> channel,
                          std::chrono::milliseconds deadline = std::chrono::milliseconds(1000));

  // Cache reads.
  std::string getDisplayIpAddress() const { return network_config_.ip_address(); }
  std::string getDisplaySubnetMask() const { return network_config_.subnetmask(); }
  std::string getDisplayGatewayAddress() const { return network_config_.gateway(); }
  std::string getMasterIpAddress() const { return network_config_.master_ip(); }
  int32_t getMasterPort() const { return network_config_.master_port(); }
  int32_t getDisplayBrightness() const { return user_config_.brightness(); }
  int32_t getDisplayVolume() const { return user_config_.volume(); }
  bool getInverseMode() const { return user_config_.inverse_mode(); }
  bool getNightShiftMode() const { return user_config_.night_shift(); }
  int32_t getDisplayWidth() const { return user_config_.width(); }
  int32_t getDisplayHeight() const { return user_config_.height(); }
  std::string getStandaloneMode() const;
  std::string getGraphicsEngine() const;
  std::string getScreenOrientation() const;
  std::string getDisplayRole() const;
  std::string getDistro() const;
  std::string getHwId() const { return system_hw_info_.hw_id(); }
  std::string getHwSerialNo() const { return system_hw_info_.hw_serial_no(); }
  std::string getMacAddress() const { return system_hw_info_.mac_address(); }
  std::string getSpfIdx() const { return system_hw_info_.spf_idx(); }
  std::string getScreenType() const { return system_hw_info_.screen_type(); }
  int32_t getActiveCameraCount() const { return static_cast<int32_t>(active_camera_numbers_.size()); }

  bool getCameraSAMirrorOn(int camera) const;
  bool getCameraSAFlipOn(int camera) const;
  bool getCameraSAOn(int camera) const;
  int32_t getCameraSABrightness(int camera) const;
  std::string getCameraIpAddress(int camera) const;
  std::string getCameraType(int camera) const;

  bool RequestSystemHwInfo();
  bool RequestUserConfig();
  bool RequestNetworkConfig();
  bool RequestCameraStandaloneConfig(int camera, bool force_file_refresh);
  bool RequestCameraAppConfig(int camera, bool force_file_refresh);
  bool RequestActiveCameraNumbers(bool force_file_refresh);
  bool refreshData();

  bool SendNetworkConfig();
  bool SendUserConfig();
  bool SendCameraStandaloneConfig(int camera);
  bool SendCameraAppConfig(int camera);
  bool SendRunLevelMode();
  bool setFactoryDefault();

  bool setDisplayIpAddress(std::string text);
  bool setDisplaySubnetMask(std::string text);
  bool setDisplayGatewayAddress(std::string text);
  bool setMasterIpAddress(std::string text);
  bool setMasterPort(int port);
  bool setDisplayBrightness(int value);
  bool setDisplayVolume(int value);
  bool setInverseMode(bool on);
  bool setNightShiftMode(bool on);
  bool setStandaloneMode(std::string name);
  bool setGraphicsEngine(std::string name);
  bool setScreenOrientation(std::string name);
  bool setDisplayRole(std::string name);
  bool setDistro(std::string name);
  bool setRunLevel(std::string name);
  bool setCameraSAOn(int camera, bool on);
  bool setCameraSAMirror(int camera, bool on);
  bool setCameraSAFilp(int camera, bool on);
  bool setCameraSABrightness(int camera, int value);
  bool setCameraIpAddress(int camera, std::string text);

 protected:
  // refreshData with `extra` requested after the network configuration and before the cameras;
  // `failed` is the ERROR line of a refresh that a Request ended.
  bool RefreshWith(const std::function<bool()>& extra, const char* failed);
  template <typename Request, typename Reply, typename Method>
  bool Call(const char* rpc, Method method, const Request& request, Reply* reply);
  template <typename Message, typename Method>
  bool Send(const char* rpc, Method method, const Message& message, bool filled);
  // A Request without arguments whose reply replaces `cache` whole and marks it filled.
  template <typename Message, typename Method>
  bool Fetch(const char* rpc, Method method, Message& cache, bool& filled);
  template <typename T, typename Store>
  bool Change(T current, const T& wanted, Store store, const char* unchanged, const std::function<bool()>& send);

  std::unique_ptr<dci::DisplayConfigService::Stub> stub_;

 private:
  // One camera's two configurations, with whether panelcfg has filled each.
  template <typename Message>
  struct Loaded {
    Message message;
    bool filled = false;
  };
  template <typename Message, typename Method>
  bool RequestCamera(const char* rpc, Method method, std::vector<Loaded<Message>>& list, int camera, bool force);
  template <typename Message, typename Method>
  bool SendCamera(const char* rpc, Method method, const std::vector<Loaded<Message>>& list, int camera);
  // An enum value of the user configuration by its upper-cased name; false for a name the enum lacks.
  bool ChangeEnum(std::string name, const google::protobuf::EnumDescriptor* descriptor, int current,
                  const std::function<void(int)>& store, const char* refused, const char* unchanged,
                  const std::function<bool()>& send);
  // A camera's standalone setting, the camera looked up first.
  template <typename T, typename Get, typename Store>
  bool ChangeStandalone(int camera, const T& wanted, Get get, Store store, const char* unchanged);
  template <typename Message>
  static Loaded<Message>* Find(std::vector<Loaded<Message>>& list, int camera);
  template <typename Message>
  static const Loaded<Message>* Find(const std::vector<Loaded<Message>>& list, int camera);

  const std::chrono::milliseconds deadline_;
  dci::UserConfig user_config_;
  dci::SystemHwInfo system_hw_info_;
  dci::NetworkConfig network_config_;
  std::vector<int32_t> active_camera_numbers_;
  std::vector<Loaded<dci::CameraStandaloneConfig>> camera_standalone_configs_;
  std::vector<Loaded<dci::CameraAppConfig>> camera_app_configs_;
  dci::RunLevelMode run_level_mode_;
  bool user_config_filled_ = false;
  bool network_config_filled_ = false;
};

template <typename Request, typename Reply, typename Method>
inline bool PanelcfgClient::Call(const char* rpc, Method method, const Request& request, Reply* reply) {
  grpc::ClientContext context;
  context.set_deadline(std::chrono::system_clock::now() + deadline_);
  const grpc::Status status = ((*stub_).*method)(&context, request, reply);
  if (!status.ok()) {
    VLOG_ERROR << "GRPC rpc " << rpc << " failed: " << static_cast<int>(status.error_code()) << ": "
               << status.error_message();
  }
  return status.ok();
}

template <typename Message, typename Method>
inline bool PanelcfgClient::Send(const char* rpc, Method method, const Message& message, bool filled) {
  // A message panelcfg never gave us holds defaults, not the display's settings: sending it
  // would overwrite them all (the default role even moves the display's address).
  if (!filled) {
    VLOG_ERROR << "Not sending " << rpc << ": the configuration was never read from panelcfg.";
    return false;
  }
  dci::OperationResult reply;
  if (!Call(rpc, method, message, &reply)) return false;
  if (reply.result() == dci::OPERATION_ERROR) {
    VLOG_ERROR << "Panelcfg replied with ERROR";
    return false;
  }
  return true;
}

template <typename Message, typename Method>
inline bool PanelcfgClient::Fetch(const char* rpc, Method method, Message& cache, bool& filled) {
  Message reply;
  if (!Call(rpc, method, dci::EmptyMsg(), &reply)) return false;
  cache = reply;
  filled = true;
  return true;
}

template <typename T, typename Store>
inline bool PanelcfgClient::Change(T current, const T& wanted, Store store, const char* unchanged,
                            const std::function<bool()>& send) {
  if (current == wanted) {
    VLOG_INFO << unchanged;
    return true;
  }
  store(wanted);
  if (send()) return true;
  // panelcfg did not take the value: keep what it has, so that setting it again is tried again.
  store(current);
  return false;
}

}  // namespace panelcfg_client
