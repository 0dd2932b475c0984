#include "panelcfg/panelcfg_server.h"

#include <exception>

#include "camera_basics/camera_configuration.h"
#include "display_std_lib/logging.h"
#include "panelcfg/config_holders.h"
#include "panelcfg/system_hw_information.h"
#include "panelcfg_interface/panelcfg_endpoints.h"

namespace dci = DisplayConfigInterface;
using grpc::Status;

PanelcfgServer::PanelcfgServer(CameraConfiguration& camera, SystemConfiguration& system,
                               LegacyAppConfiguration& legacy, SystemHwInformation& hw, TouchConfiguration& touch,
                               UserData& user_data, SplashSelection splash, ConfigLocks* locks)
    : camera_(camera),
      system_(system),
      legacy_(legacy),
      hw_(hw),
      touch_(touch),
      user_data_(user_data),
      splash_(std::move(splash)),
      own_locks_(locks ? nullptr : std::make_unique<ConfigLocks>()),
      locks_(locks ? *locks : *own_locks_) {}

PanelcfgServer::~PanelcfgServer() = default;

Status PanelcfgServer::Guarded(const char* handler, const std::function<Status()>& work) {
  try {
    return work();
  } catch (const std::exception& e) {
    VLOG_ERROR << handler << " failed: " << e.what();
  } catch (...) {
    VLOG_ERROR << handler << " failed with an unknown error";
  }
  return Refused();
}

Status PanelcfgServer::RequestSystemHwInfo(Context*, const dci::EmptyMsg*, dci::SystemHwInfo* reply) {
  return Guarded(__func__, [&] {
    if (!hw_.isEepromReadFinished()) {
      VLOG_ERROR << "EEPROM reading is not finished yet!";
      return Refused();
    }
    reply->set_hw_id(hw_.getArticleCode());
    reply->set_hw_serial_no(hw_.getSerialNumber());
    reply->set_mac_address(hw_.getMacAddress());
    reply->set_spf_idx(hw_.getSpfIndex());
    reply->set_screen_res(hw_.getScreenResolution());
    reply->set_screen_type(hw_.getScreenType());
    return Status::OK;
  });
}

Status PanelcfgServer::RequestUserConfig(Context*, const dci::EmptyMsg*, dci::UserConfig* reply) {
  return Guarded(__func__, [&] {
    {
      std::lock_guard<std::mutex> guard(locks_.system);
      reply->set_brightness(system_.getBrightness());
      reply->set_volume(system_.getVolume());
      reply->set_inverse_mode(system_.getInverseMode());
      reply->set_night_shift(system_.getNightShift());
      reply->set_distro(system_.getDistro());
    }
    std::lock_guard<std::mutex> guard(locks_.legacy);
    reply->set_width(legacy_.getScreenWidth());
    reply->set_height(legacy_.getScreenHeight());
    reply->set_standalone_mode(legacy_.getStandaloneMode());
    reply->set_graphics_engine(legacy_.getGraphicsEngine());
    reply->set_screen_orientation(legacy_.getScreenOrientation());
    reply->set_display_role(legacy_.getDisplayrole());
    return Status::OK;
  });
}

Status PanelcfgServer::RequestNetworkConfig(Context*, const dci::EmptyMsg*, dci::NetworkConfig* reply) {
  return Guarded(__func__, [&] {
    {
      std::lock_guard<std::mutex> guard(locks_.system);
      reply->set_ip_address(system_.getIPAddress());
      reply->set_subnetmask(system_.getSubnetMask());
      reply->set_gateway(system_.getGateway());
    }
    std::lock_guard<std::mutex> guard(locks_.legacy);
    reply->set_master_ip(legacy_.getMasterIP());
    reply->set_master_port(legacy_.getMasterPort());
    return Status::OK;
  });
}

Status PanelcfgServer::RequestCanConfig(Context*, const dci::EmptyMsg*, dci::CanConfig* reply) {
  return Guarded(__func__, [&] {
    std::lock_guard<std::mutex> guard(locks_.system);
    reply->set_can1_on(system_.getCan1());
    reply->set_can2_on(system_.getCan2());
    return Status::OK;
  });
}

Status PanelcfgServer::RequestBluetoothConfig(Context*, const dci::EmptyMsg*, dci::BluetoothConfig* reply) {
  return Guarded(__func__, [&] {
    std::lock_guard<std::mutex> guard(locks_.system);
    reply->set_bluetooth_on(system_.getBluetooth());
    return Status::OK;
  });
}

namespace {

// The camera file read again when the caller asks for it; false when neither it nor the
// defaults could be had.
bool Refresh(CameraConfiguration& camera, const dci::CameraRequest& request) {
  return !request.force_file_refresh() || camera.reloadConfig();
}

}  // namespace

Status PanelcfgServer::RequestActiveCameraNumbers(Context*, const dci::CameraRequest* request,
                                                  dci::ActiveCameraNumbers* reply) {
  return Guarded(__func__, [&] {
    std::lock_guard<std::mutex> guard(locks_.camera);
    if (!Refresh(camera_, *request)) return Refused();
    for (int number : camera_.getCameraNumbers()) reply->add_camera_num(number);
    return Status::OK;
  });
}

Status PanelcfgServer::RequestCameraStandaloneConfig(Context*, const dci::CameraRequest* request,
                                                     dci::CameraStandaloneConfig* reply) {
  return Guarded(__func__, [&] {
    std::lock_guard<std::mutex> guard(locks_.camera);
    if (!Refresh(camera_, *request)) return Refused();
    const int n = request->camera_num();
    reply->set_camera_num(n);
    reply->set_sa_brightness(camera_.getSABrightness(n));
    reply->set_sa_camera_on(camera_.getSACamOn(n));
    reply->set_sa_flip(camera_.getSAFlip(n));
    reply->set_sa_mirror(camera_.getSAMirror(n));
    return Status::OK;
  });
}

Status PanelcfgServer::RequestCameraAppConfig(Context*, const dci::CameraRequest* request,
                                              dci::CameraAppConfig* reply) {
  return Guarded(__func__, [&] {
    std::lock_guard<std::mutex> guard(locks_.camera);
    if (!Refresh(camera_, *request)) return Refused();
    const int n = request->camera_num();
    reply->set_camera_num(n);
    reply->set_camera_type(camera_.getCameraType(n));
    reply->set_ip_address(camera_.getIP(n));
    reply->set_udp_port(camera_.getUDPPort(n));
    reply->set_tcp_port(camera_.getTCPPort(n));
    reply->set_keep_alive_port(camera_.getKeepAlivePort(n));
    reply->set_loglevel(camera_.getLoglevel(n));
    reply->set_logfile(camera_.getLogfile(n));
    reply->set_screen_width(camera_.getScreenWidth());
    reply->set_screen_height(camera_.getScreenHeight());
    return Status::OK;
  });
}

Status PanelcfgServer::RequestUserData(Context*, const dci::EmptyMsg*, dci::UserData* reply) {
  return Guarded(__func__, [&] {
    std::lock_guard<std::mutex> guard(locks_.user_data);
    const unsigned int count = user_data_.getMaxUserData();
    for (unsigned int i = 0; i < count; ++i) reply->add_user_data(user_data_.getUserData(i));
    return Status::OK;
  });
}

std::string PanelcfgListenAddress() {
  return "127.0.0.1:" + std::to_string(panelcfg::PanelcfgServicePort());
}

PanelcfgServiceHost::PanelcfgServiceHost(grpc::Service& service, const std::string& address) : address_(address) {
  grpc::ServerBuilder builder;
  builder.AddListeningPort(address, grpc::InsecureServerCredentials());
  // A port that another server holds must fail here rather than be shared with it.
  builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
  builder.RegisterService(&service);
  server_ = builder.BuildAndStart();
}

PanelcfgServiceHost::~PanelcfgServiceHost() { Shutdown(); }

void PanelcfgServiceHost::Shutdown() {
  if (server_) {
    server_->Shutdown();  // calls in flight complete
    server_.reset();
  }
}
