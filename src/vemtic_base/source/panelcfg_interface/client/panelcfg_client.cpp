/*
 * Keeps a local copy of the display's configuration and exchanges it with the panelcfg service
 * over gRPC. Request methods copy a reply into the cache once the call has succeeded, and the
 * getters here answer from the cache without a call. Setters compare the wanted value with the
 * cached one, store it and send the whole message, so a configuration has to be read before it can
 * be changed. Camera settings sit in two lists searched by camera number; RefreshWith builds their
 * entries, and single-camera requests and sends need such an entry.
 */
#include "panelcfg_client/panelcfg_client.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/asio/ip/address.hpp>
#include <grpcpp/grpcpp.h>

#include "display_std_lib/logging.h"

namespace panelcfg_client {

namespace {

// Looks the name up in the protobuf descriptor. A number without a name there, for instance from a
// service with a newer enum, gives null and so an empty string.
std::string EnumName(const google::protobuf::EnumDescriptor* descriptor, int number) {
  const google::protobuf::EnumValueDescriptor* value = descriptor->FindValueByNumber(number);
  return value ? value->name() : std::string();
}

const char kUnknownCamera[] = "' in stored cameras.";

}  // namespace

PanelcfgClient::PanelcfgClient(int32_t port, std::chrono::milliseconds deadline)
    : PanelcfgClient(grpc::CreateChannel("0.0.0.0:" + std::to_string(port), grpc::InsecureChannelCredentials()),
                     deadline) {}

PanelcfgClient::PanelcfgClient(std::shared_ptr<grpc::ChannelInterface> channel, std::chrono::milliseconds deadline)
    : stub_(dci::DisplayConfigService::NewStub(std::move(channel))), deadline_(deadline) {}

std::string PanelcfgClient::getStandaloneMode() const {
  return EnumName(dci::StandaloneMode_descriptor(), user_config_.standalone_mode());
}
std::string PanelcfgClient::getGraphicsEngine() const {
  return EnumName(dci::GraphicsEngine_descriptor(), user_config_.graphics_engine());
}
std::string PanelcfgClient::getScreenOrientation() const {
  return EnumName(dci::ScreenOrientation_descriptor(), user_config_.screen_orientation());
}
std::string PanelcfgClient::getDisplayRole() const {
  return EnumName(dci::DisplayRole_descriptor(), user_config_.display_role());
}
std::string PanelcfgClient::getDistro() const { return EnumName(dci::Distro_descriptor(), user_config_.distro()); }

// Linear search for the first entry whose message carries the number; null when there is none. The
// pointer points into the vector, so it holds only until the next refresh clears and refills the
// list.
template <typename Message>
PanelcfgClient::Loaded<Message>* PanelcfgClient::Find(std::vector<Loaded<Message>>& list, int camera) {
  for (auto& entry : list) {
    if (entry.message.camera_num() == camera) return &entry;
  }
  return nullptr;
}

template <typename Message>
const PanelcfgClient::Loaded<Message>* PanelcfgClient::Find(const std::vector<Loaded<Message>>& list, int camera) {
  for (const auto& entry : list) {
    if (entry.message.camera_num() == camera) return &entry;
  }
  return nullptr;
}

namespace {

// Shared body of the camera getters. The type of fallback fixes the return type, which is why the
// string getters pass std::string() and not a literal. The ending closes the quote as well: "Could
// not find camera number '7'. Returning false".
template <typename Entry, typename Get, typename T>
T CameraRead(const Entry* entry, int camera, Get get, T fallback, const char* ending) {
  if (!entry) {
    VLOG_ERROR << "Could not find camera number '" << camera << ending;
    return fallback;
  }
  return get(entry->message);
}

}  // namespace

// A camera whose entry exists but whose settings were not read, as after a refresh that stopped
// halfway, is found too. It gives the message's default with no error logged. The other camera
// getters behave alike.
bool PanelcfgClient::getCameraSAMirrorOn(int camera) const {
  return CameraRead(Find(camera_standalone_configs_, camera), camera,
                    [](const dci::CameraStandaloneConfig& m) { return m.sa_mirror(); }, false, "'. Returning false");
}
bool PanelcfgClient::getCameraSAFlipOn(int camera) const {
  return CameraRead(Find(camera_standalone_configs_, camera), camera,
                    [](const dci::CameraStandaloneConfig& m) { return m.sa_flip(); }, false, "'. Returning false");
}
bool PanelcfgClient::getCameraSAOn(int camera) const {
  return CameraRead(Find(camera_standalone_configs_, camera), camera,
                    [](const dci::CameraStandaloneConfig& m) { return m.sa_camera_on(); }, false,
                    "'. Returning false");
}
int32_t PanelcfgClient::getCameraSABrightness(int camera) const {
  return CameraRead(Find(camera_standalone_configs_, camera), camera,
                    [](const dci::CameraStandaloneConfig& m) { return m.sa_brightness(); }, 0, "'. Returning 0");
}
std::string PanelcfgClient::getCameraIpAddress(int camera) const {
  return CameraRead(Find(camera_app_configs_, camera), camera,
                    [](const dci::CameraAppConfig& m) { return m.ip_address(); }, std::string(),
                    "'. Returning empty string");
}
std::string PanelcfgClient::getCameraType(int camera) const {
  return CameraRead(Find(camera_app_configs_, camera), camera,
                    [](const dci::CameraAppConfig& m) { return m.camera_type(); }, std::string(),
                    "'. Returning empty string");
}

// ---- calls ----


bool PanelcfgClient::RequestSystemHwInfo() {
  dci::SystemHwInfo reply;
  if (!Call("RequestSystemHwInfo", &dci::DisplayConfigService::Stub::RequestSystemHwInfo, dci::EmptyMsg(), &reply)) {
    return false;
  }
  system_hw_info_ = reply;
  return true;
}

bool PanelcfgClient::RequestUserConfig() {
  dci::UserConfig reply;
  if (!Call("RequestUserConfig", &dci::DisplayConfigService::Stub::RequestUserConfig, dci::EmptyMsg(), &reply)) {
    return false;
  }
  user_config_ = reply;
  // SendUserConfig passes this flag to Send. A later failed request does not reset it: the older
  // configuration stays cached and can still be changed.
  user_config_filled_ = true;
  return true;
}

bool PanelcfgClient::RequestNetworkConfig() {
  dci::NetworkConfig reply;
  if (!Call("RequestNetworkConfig", &dci::DisplayConfigService::Stub::RequestNetworkConfig, dci::EmptyMsg(),
            &reply)) {
    return false;
  }
  network_config_ = reply;
  network_config_filled_ = true;
  return true;
}

namespace {

dci::CameraRequest CameraQuery(int camera, bool force) {
  dci::CameraRequest request;
  request.set_camera_num(camera);
  request.set_force_file_refresh(force);
  return request;
}

}  // namespace

// Common part of the two camera requests. The call comes before the lookup, so a number without an
// entry still costs a call and its reply is dropped. Entries are not created here but in
// RefreshWith.
template <typename Message, typename Method>
bool PanelcfgClient::RequestCamera(const char* rpc, Method method, std::vector<Loaded<Message>>& list, int camera,
                                   bool force_file_refresh) {
  Message reply;
  if (!Call(rpc, method, CameraQuery(camera, force_file_refresh), &reply)) return false;
  auto* entry = Find(list, camera);
  if (!entry) {
    VLOG_ERROR << "Could not find camera '" << camera
               << "' in stored camera configurations. Should refresh active camera numbers.";
    return false;
  }
  // The reply replaces the number in the entry too, and Find goes by that number, so the service
  // has to echo the camera it was asked for.
  entry->message = reply;
  entry->filled = true;
  return true;
}

bool PanelcfgClient::RequestCameraStandaloneConfig(int camera, bool force_file_refresh) {
  return RequestCamera("RequestCameraStandaloneConfig", &dci::DisplayConfigService::Stub::RequestCameraStandaloneConfig,
                       camera_standalone_configs_, camera, force_file_refresh);
}

bool PanelcfgClient::RequestCameraAppConfig(int camera, bool force_file_refresh) {
  return RequestCamera("RequestCameraAppConfig", &dci::DisplayConfigService::Stub::RequestCameraAppConfig,
                       camera_app_configs_, camera, force_file_refresh);
}

// Updates the list of numbers only; the camera lists wait for the next refresh. After {1, 2} was
// loaded and {5} is read here, camera 1 still answers and camera 5 is unknown.
bool PanelcfgClient::RequestActiveCameraNumbers(bool force_file_refresh) {
  dci::CameraRequest request;
  request.set_force_file_refresh(force_file_refresh);
  dci::ActiveCameraNumbers reply;
  if (!Call("RequestActiveCameraNumbers", &dci::DisplayConfigService::Stub::RequestActiveCameraNumbers, request,
            &reply)) {
    return false;
  }
  active_camera_numbers_.assign(reply.camera_num().begin(), reply.camera_num().end());
  return true;
}

bool PanelcfgClient::refreshData() { return RefreshWith([] { return true; }, "Faied to request Configurations."); }

// Loads in a fixed order: identity, user, network, the caller's extra step, camera numbers, then
// two calls per camera. With two cameras that is 4 + 2 * 2 = 8 requests besides the extra step. A
// failed identity read only makes the final result false, so false can also mean that all the rest
// was loaded.
bool PanelcfgClient::RefreshWith(const std::function<bool()>& extra, const char* failed) {
  VLOG_DEBUG << "Requesting new configurations.";
  // A display whose identity cannot be read still loads, and may change, its configuration.
  bool all = RequestSystemHwInfo();
  // The chain stops at the first failure, before the camera lists are touched, so these keep their
  // previous content. Messages read earlier in the chain have already replaced their cached
  // versions.
  if (!RequestUserConfig() || !RequestNetworkConfig() || !extra() || !RequestActiveCameraNumbers(true)) {
    VLOG_ERROR << failed;
    return false;
  }
  VLOG_DEBUG << "Clearing camera configurations.";
  camera_app_configs_.clear();
  camera_standalone_configs_.clear();
  VLOG_DEBUG << "Adding " << active_camera_numbers_.size() << " new camera configurations.";
  // Both lists get an entry holding just the number, because RequestCamera refuses numbers it
  // cannot find. Of two entries for a number reported twice, Find would reach the first.
  for (const int32_t number : active_camera_numbers_) {
    camera_app_configs_.emplace_back();
    camera_app_configs_.back().message.set_camera_num(number);
    camera_standalone_configs_.emplace_back();
    camera_standalone_configs_.back().message.set_camera_num(number);
  }
  VLOG_DEBUG << "Requesting configurations of the new cameras.";
  for (const int32_t number : active_camera_numbers_) {
    // A failure ends the refresh here: the cameras after this one keep entries with a number and
    // default settings. If the app request fails, the standalone request is skipped too.
    if (!RequestCameraAppConfig(number, false) || !RequestCameraStandaloneConfig(number, false)) {
      VLOG_ERROR << "Could not request camera configuration from camera " << number;
      return false;
    }
  }
  VLOG_DEBUG << "Finished refreshing configurations.";
  return all;
}

// ---- sends ----


bool PanelcfgClient::SendNetworkConfig() {
  // The whole cached message goes out, not just the field that changed. Sent before the first
  // read, it would overwrite panelcfg's other settings with defaults, so the flag makes Send
  // refuse.
  return Send("SetNetworkConfig", &dci::DisplayConfigService::Stub::SetNetworkConfig, network_config_,
              network_config_filled_);
}
bool PanelcfgClient::SendUserConfig() {
  return Send("SetUserConfig", &dci::DisplayConfigService::Stub::SetUserConfig, user_config_, user_config_filled_);
}
bool PanelcfgClient::SendRunLevelMode() {
  return Send("SetRunLevelMode", &dci::DisplayConfigService::Stub::SetRunLevelMode, run_level_mode_, true);
}
bool PanelcfgClient::setFactoryDefault() {
  return Send("SetFactoryDefault", &dci::DisplayConfigService::Stub::SetFactoryDefault, dci::EmptyMsg(), true);
}
// An unknown camera ends with an error before any call. A known one whose settings were never read
// reaches Send with filled false, so that a bare number with defaults does not replace the stored
// settings.
template <typename Message, typename Method>
bool PanelcfgClient::SendCamera(const char* rpc, Method method, const std::vector<Loaded<Message>>& list,
                                int camera) {
  const auto* entry = Find(list, camera);
  if (!entry) {
    VLOG_ERROR << "Could not find camera number '" << camera << kUnknownCamera;
    return false;
  }
  return Send(rpc, method, entry->message, entry->filled);
}

bool PanelcfgClient::SendCameraStandaloneConfig(int camera) {
  return SendCamera("SetCameraStandaloneConfig", &dci::DisplayConfigService::Stub::SetCameraStandaloneConfig,
                    camera_standalone_configs_, camera);
}
bool PanelcfgClient::SendCameraAppConfig(int camera) {
  return SendCamera("SetCameraAppConfig", &dci::DisplayConfigService::Stub::SetCameraAppConfig, camera_app_configs_,
                    camera);
}

// ---- setters ----


bool PanelcfgClient::setDisplayIpAddress(std::string text) {
  // The setters below follow this pattern. The store function takes a value because it serves
  // twice: the new value must be in the cache before the send reads it from there, and the old one
  // comes back if the send fails. An equal value is logged and counts as success without a call.
  return Change(network_config_.ip_address(), text, [this](const std::string& v) { network_config_.set_ip_address(v); },
                "Display IP address configuration did not change.", [this] { return SendNetworkConfig(); });
}
bool PanelcfgClient::setDisplaySubnetMask(std::string text) {
  return Change(network_config_.subnetmask(), text, [this](const std::string& v) { network_config_.set_subnetmask(v); },
                "Display subnet mask configuration did not change.", [this] { return SendNetworkConfig(); });
}
bool PanelcfgClient::setDisplayGatewayAddress(std::string text) {
  return Change(network_config_.gateway(), text, [this](const std::string& v) { network_config_.set_gateway(v); },
                "Display gateway configuration did not change.", [this] { return SendNetworkConfig(); });
}
bool PanelcfgClient::setMasterIpAddress(std::string text) {
  return Change(network_config_.master_ip(), text, [this](const std::string& v) { network_config_.set_master_ip(v); },
                "Master IP address configuration did not change.", [this] { return SendNetworkConfig(); });
}
bool PanelcfgClient::setMasterPort(int port) {
  return Change(network_config_.master_port(), port, [this](int v) { network_config_.set_master_port(v); },
                "Master port configuration did not change.", [this] { return SendNetworkConfig(); });
}
bool PanelcfgClient::setDisplayBrightness(int value) {
  return Change(user_config_.brightness(), value, [this](int v) { user_config_.set_brightness(v); },
                "Brightness configuration did not change.", [this] { return SendUserConfig(); });
}
bool PanelcfgClient::setDisplayVolume(int value) {
  return Change(user_config_.volume(), value, [this](int v) { user_config_.set_volume(v); },
                "Volume configuration did not change.", [this] { return SendUserConfig(); });
}
bool PanelcfgClient::setInverseMode(bool on) {
  return Change(user_config_.inverse_mode(), on, [this](bool v) { user_config_.set_inverse_mode(v); },
                "Inverse mode configuration did not change.", [this] { return SendUserConfig(); });
}
bool PanelcfgClient::setNightShiftMode(bool on) {
  return Change(user_config_.night_shift(), on, [this](bool v) { user_config_.set_night_shift(v); },
                "Night shift mode configuration did not change.", [this] { return SendUserConfig(); });
}

// Changes an enum field given by name. Working on plain ints lets one function serve several
// enums; the setters cast back when storing. An unknown name is refused before anything is stored.
bool PanelcfgClient::ChangeEnum(std::string name, const google::protobuf::EnumDescriptor* descriptor, int current,
                                const std::function<void(int)>& store, const char* refused, const char* unchanged,
                                const std::function<bool()>& send) {
  // FindValueByName matches case exactly and the accepted names are upper case, so "local" has to
  // become "LOCAL" first.
  boost::algorithm::to_upper(name);
  const google::protobuf::EnumValueDescriptor* value = descriptor->FindValueByName(name);
  if (!value) {
    VLOG_ERROR << refused;
    return false;
  }
  return Change(current, value->number(), store, unchanged, send);
}

bool PanelcfgClient::setStandaloneMode(std::string name) {
  return ChangeEnum(std::move(name), dci::StandaloneMode_descriptor(), user_config_.standalone_mode(),
                    [this](int v) { user_config_.set_standalone_mode(static_cast<dci::StandaloneMode>(v)); },
                    "Could not parse standalone mode string!", "Standalone mode configuration did not change.",
                    [this] { return SendUserConfig(); });
}
bool PanelcfgClient::setGraphicsEngine(std::string name) {
  return ChangeEnum(std::move(name), dci::GraphicsEngine_descriptor(), user_config_.graphics_engine(),
                    [this](int v) { user_config_.set_graphics_engine(static_cast<dci::GraphicsEngine>(v)); },
                    "Could not parse graphics engine string!", "Graphics engine configuration did not change.",
                    [this] { return SendUserConfig(); });
}
bool PanelcfgClient::setScreenOrientation(std::string name) {
  return ChangeEnum(std::move(name), dci::ScreenOrientation_descriptor(), user_config_.screen_orientation(),
                    [this](int v) { user_config_.set_screen_orientation(static_cast<dci::ScreenOrientation>(v)); },
                    "Could not parse screen orientation string!", "Screen orientation configuration did not change.",
                    [this] { return SendUserConfig(); });
}
bool PanelcfgClient::setDistro(std::string name) {
  return ChangeEnum(std::move(name), dci::Distro_descriptor(), user_config_.distro(),
                    [this](int v) { user_config_.set_distro(static_cast<dci::Distro>(v)); },
                    "Could not parse distro string!", "Distro configuration did not change.",
                    [this] { return SendUserConfig(); });
}
// The sent flag separates the two ways ChangeEnum returns true. An unchanged role gives true with
// no further call; a role that went out gives the result of the network read; a refused or failed
// one gives false without that read. If only the read fails, the result is false although panelcfg
// has the new role.
bool PanelcfgClient::setDisplayRole(std::string name) {
  bool sent = false;
  const bool ok = ChangeEnum(std::move(name), dci::DisplayRole_descriptor(), user_config_.display_role(),
                             [this](int v) { user_config_.set_display_role(static_cast<dci::DisplayRole>(v)); },
                             "Could not parse display role string!", "DisplayRole configuration did not change.",
                             [this, &sent] {
                               sent = true;
                               return SendUserConfig();
                             });
  // panelcfg may move the display's address with its role: the network settings are read again.
  return ok && (!sent || RequestNetworkConfig());
}

// Takes the name as it is, unlike the other enum setters: "RECOVERY" parses, "recovery" is
// refused. There is no comparison with an earlier level, so each accepted call is sent.
bool PanelcfgClient::setRunLevel(std::string name) {
  dci::RunLevel level;
  if (!dci::RunLevel_Parse(name, &level)) {
    VLOG_ERROR << "Could not parse run level string!";
    return false;
  }
  run_level_mode_.set_run_level(level);
  return SendRunLevelMode();
}

template <typename T, typename Get, typename Store>
bool PanelcfgClient::ChangeStandalone(int camera, const T& wanted, Get get, Store store, const char* unchanged) {
  auto* entry = Find(camera_standalone_configs_, camera);
  if (!entry) {
    VLOG_ERROR << "Could not find camera number '" << camera << kUnknownCamera;
    return false;
  }
  // The store function holds a pointer into the list, which stays valid because no entry is added
  // or removed during the change. The send finds the same entry again by number and so sends the
  // value just stored.
  return Change(get(entry->message), wanted, [entry, store](const T& v) { store(entry->message, v); }, unchanged,
                [this, camera] { return SendCameraStandaloneConfig(camera); });
}

bool PanelcfgClient::setCameraSAOn(int camera, bool on) {
  return ChangeStandalone(
      camera, on, [](const dci::CameraStandaloneConfig& m) { return m.sa_camera_on(); },
      [](dci::CameraStandaloneConfig& m, bool v) { m.set_sa_camera_on(v); },
      "Camera standalone on configuration did not change.");
}
bool PanelcfgClient::setCameraSAMirror(int camera, bool on) {
  return ChangeStandalone(
      camera, on, [](const dci::CameraStandaloneConfig& m) { return m.sa_mirror(); },
      [](dci::CameraStandaloneConfig& m, bool v) { m.set_sa_mirror(v); },
      "Camera standalone mirror configuration did not change.");
}
bool PanelcfgClient::setCameraSAFilp(int camera, bool on) {
  return ChangeStandalone(
      camera, on, [](const dci::CameraStandaloneConfig& m) { return m.sa_flip(); },
      [](dci::CameraStandaloneConfig& m, bool v) { m.set_sa_flip(v); },
      "Camera standalone flip configuration did not change.");
}
bool PanelcfgClient::setCameraSABrightness(int camera, int value) {
  // Both ends are allowed: 0 and 100 pass, -1 and 101 are refused. The lookup comes later, so a
  // bad value is reported even for an unknown camera.
  if (value < 0 || value > 100) {
    VLOG_ERROR << "Camera standalone brightness value is out of range [0|100]: " << value;
    return false;
  }
  return ChangeStandalone(
      camera, value, [](const dci::CameraStandaloneConfig& m) { return m.sa_brightness(); },
      [](dci::CameraStandaloneConfig& m, int v) { m.set_sa_brightness(v); },
      "Camera standalone brightness configuration did not change.");
}

bool PanelcfgClient::setCameraIpAddress(int camera, std::string text) {
  boost::system::error_code ec;
  boost::asio::ip::make_address(text, ec);
  if (ec) {
    VLOG_ERROR << "Invalid IP Address: " << ec.message() << " [" << text << "]";
    return false;
  }
  auto* entry = Find(camera_app_configs_, camera);
  if (!entry) {
    VLOG_ERROR << "Could not find camera number '" << camera << kUnknownCamera;
    return false;
  }
  return Change(entry->message.ip_address(), text,
                [entry](const std::string& v) { entry->message.set_ip_address(v); },
                "Camera IP address configuration did not change.",
                [this, camera] { return SendCameraAppConfig(camera); });
}

}  // namespace panelcfg_client
