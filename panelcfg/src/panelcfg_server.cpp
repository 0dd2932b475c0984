/*
 * Implements the gRPC service that reads and changes the panel's configuration, and the host that
 * listens for it. A read handler passes its work to Guarded and a write handler to SetGuarded, so
 * a failure or exception inside becomes a logged refusal instead of leaving the handler. Inside
 * that wrapper the handler locks the mutex of each configuration document it uses, then copies
 * values between the protobuf message and the holder objects. Handlers that change several
 * documents lock them together, while the reads that need two documents lock them one after the
 * other. The host object starts the server on construction and stops it at the latest on
 * destruction.
 */
#include "panelcfg/panelcfg_server.h"

#include <exception>

#include "camera_basics/camera_configuration.h"
#include "display_std_lib/logging.h"
#include "panelcfg/config_holders.h"
#include "panelcfg/system_commands.h"
#include "panelcfg/system_hw_information.h"
#include "panelcfg_interface/panelcfg_endpoints.h"

namespace dci = DisplayConfigInterface;
using grpc::Status;

// The caller may pass a ConfigLocks to share the mutexes with other users of the same holders, and
// it must then outlive this object. With a null pointer the server creates its own set. The locks_
// initialiser dereferences own_locks_, and members are initialised in the order the class declares
// them, so own_locks_ has to stay declared before locks_.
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

// The status that the work returns passes through unchanged, be it OK or a refusal; only an
// exception is turned into Refused() here. Locks taken inside the work are released while the
// exception unwinds, before the message is logged. Callers pass __func__ from outside their
// lambda, because inside it the name would be that of the lambda's call operator.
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
    // The identification values come from the EEPROM, so the request is refused until the read has
    // finished and a client has to ask again later. The check stands before the first setter, so a
    // refused reply stays unfilled.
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
      // The inner block releases the system mutex before the legacy mutex is taken. This handler
      // never holds two at once, so it needs no lock order and cannot deadlock with the handlers
      // that lock both. Each half of the reply is consistent in itself, but a write may come
      // between the two.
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
      // The panel's own addresses are in the system document and the master's address and port are
      // in the legacy one, hence two locks, taken in turn as in RequestUserConfig.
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
  // Without the refresh flag the || stops early, the file is not read and the values already held
  // are used. All callers hold locks_.camera here, which keeps other handlers away from the holder
  // during a reload.
  return !request.force_file_refresh() || camera.reloadConfig();
}

}  // namespace

Status PanelcfgServer::RequestActiveCameraNumbers(Context*, const dci::CameraRequest* request,
                                                  dci::ActiveCameraNumbers* reply) {
  return Guarded(__func__, [&] {
    std::lock_guard<std::mutex> guard(locks_.camera);
    if (!Refresh(camera_, *request)) return Refused();
    // The reply's list grows by one entry for each configured camera. With none configured it
    // stays empty and the status is still OK.
    for (int number : camera_.getCameraNumbers()) reply->add_camera_num(number);
    return Status::OK;
  });
}

Status PanelcfgServer::RequestCameraStandaloneConfig(Context*, const dci::CameraRequest* request,
                                                     dci::CameraStandaloneConfig* reply) {
  return Guarded(__func__, [&] {
    std::lock_guard<std::mutex> guard(locks_.camera);
    if (!Refresh(camera_, *request)) return Refused();
    // The number goes to the getters as the client sent it, without a range check here. If a
    // getter throws for a number it does not know, Guarded turns that into a refusal.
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
    // The screen size is read without a camera number: it is one value for the whole camera
    // document, repeated in the reply for each camera asked about.
    reply->set_screen_width(camera_.getScreenWidth());
    reply->set_screen_height(camera_.getScreenHeight());
    return Status::OK;
  });
}

Status PanelcfgServer::RequestUserData(Context*, const dci::EmptyMsg*, dci::UserData* reply) {
  return Guarded(__func__, [&] {
    std::lock_guard<std::mutex> guard(locks_.user_data);
    // The reply carries one entry for every slot, so an entry's position in the list is its slot
    // index. SetUserData relies on the same numbering when it writes a list back.
    const unsigned int count = user_data_.getMaxUserData();
    for (unsigned int i = 0; i < count; ++i) reply->add_user_data(user_data_.getUserData(i));
    return Status::OK;
  });
}

// ----- Set handlers -----

Status PanelcfgServer::SetGuarded(const char* handler, const std::string& failure, dci::OperationResult* reply,
                                  const std::function<bool()>& steps) {
  // Starts as false so that an exception, which skips the assignment below, counts as a failed
  // step. The steps return true only when every change that matters has succeeded.
  bool ok = false;
  try {
    ok = steps();
  } catch (const std::exception& e) {
    VLOG_ERROR << handler << " failed: " << e.what();
  } catch (...) {
    VLOG_ERROR << handler << " failed with an unknown error";
  }
  if (!ok) {
    // An empty failure text means that the steps log their own, more exact cause, as
    // SetRunLevelMode does.
    if (!failure.empty()) VLOG_ERROR << failure;
    reply->set_result(dci::OPERATION_ERROR);
    return Refused();
  }
  reply->set_result(dci::OPERATION_OK);
  return Status::OK;
}

// Each listed role has its own fixed host number, from 132 for WNX up to 146 for OPERATOR_VIEW,
// all in one subnet. Every other role shares 130, so two panels with such roles would get the same
// address. The returned pointer is to a string literal and stays valid. A new role needs a case
// here, or it falls into the shared default.
const char* PanelcfgServer::RoleAddress(dci::DisplayRole role) {
  switch (role) {
    case dci::WNX: return "192.168.2.132";
    case dci::CAMERA: return "192.168.2.133";
    case dci::OFFICE: return "192.168.2.134";
    case dci::MAINTENANCE: return "192.168.2.135";
    case dci::OPERATOR2: return "192.168.2.136";
    case dci::OPERATOR3: return "192.168.2.137";
    case dci::OFFICE2: return "192.168.2.138";
    case dci::AUX_OPERATOR: return "192.168.2.139";
    case dci::AUX_OPERATOR2: return "192.168.2.140";
    case dci::AUX_OPERATOR3: return "192.168.2.141";
    case dci::AUX_OPERATOR4: return "192.168.2.142";
    case dci::TABLEAU: return "192.168.2.143";
    case dci::SUPERVISION: return "192.168.2.144";
    case dci::WNX_VIEW: return "192.168.2.145";
    case dci::OPERATOR_VIEW: return "192.168.2.146";
    default: return "192.168.2.130";  // DEFAULT, OPERATOR, MORVAL, TELESERVICE and unknown numbers
  }
}

// Works from the role that the legacy document holds at this moment, so a new role must be stored
// before the call. It takes no lock itself: the caller must already hold the system and legacy
// mutexes, as both callers do.
bool PanelcfgServer::setIpAddressByDisplayRole() { return system_.setIPAddress(RoleAddress(legacy_.getDisplayrole())); }

Status PanelcfgServer::SetNetworkConfig(Context*, const dci::NetworkConfig* request, dci::OperationResult* reply) {
  return SetGuarded(__func__, "Could not set Network configuration!", reply, [&] {
    // std::scoped_lock takes several mutexes with a deadlock-avoiding algorithm, so the order of
    // its arguments need not match that of the other handlers.
    std::scoped_lock guard(locks_.system, locks_.legacy);
    // The && chain runs from left to right and stops at the first setter that returns false. Later
    // values are then not attempted, and earlier ones are not rolled back here.
    return system_.setIPAddress(request->ip_address()) && system_.setSubnetMask(request->subnetmask()) &&
           system_.setGateway(request->gateway()) && legacy_.setMasterIP(request->master_ip()) &&
           legacy_.setMasterPort(request->master_port());
  });
}

Status PanelcfgServer::SetUserConfig(Context*, const dci::UserConfig* request, dci::OperationResult* reply) {
  return SetGuarded(__func__, "Could not set User configuration!", reply, [&] {
    // All four are held from the size check to the last setter, so the stored size and orientation
    // that are compared below cannot change in between. The splash mutex covers the image
    // selection and the camera mutex the portrait flag.
    std::scoped_lock guard(locks_.splash, locks_.system, locks_.legacy, locks_.camera);
    // Checked before any step: the main program cannot start at a size no panel has, and a
    // refused request changes nothing. A request that leaves the stored size is no change.
    const int width = request->width();
    const int height = request->height();
    // With 1280x800 stored, a request for 1280x800 skips the panel check even if no panel has that
    // size, so brightness or volume can still be changed. A request for 1281x800 differs in width
    // and has to pass IsPanelSize.
    if ((width != legacy_.getScreenWidth() || height != legacy_.getScreenHeight()) &&
        !IsPanelSize(hw_, width, height)) {
      VLOG_ERROR << "Screen size " << width << "x" << height << " is no panel's size (" << PanelSizesText(hw_)
                 << ")!";
      return false;
    }
    const dci::ScreenOrientation orientation = request->screen_orientation();
    // Before the orientation is stored: only a change re-selects the splash image.
    if (legacy_.getScreenOrientation() != orientation && splash_) {
      // Both start at the enum's zero value and are not read after the call. The values that the
      // client sent for these two settings are stored further down from the request itself.
      dci::StandaloneMode standalone{};
      dci::Distro distro{};
      // This runs before any setter, so an exception thrown here ends the request with no
      // configuration value stored. The callable may also be empty, which the condition above
      // tests, and then the orientation changes without a new image.
      splash_(hw_.getArticleCode(), standalone, distro, orientation);
    }
    // The first setter that fails ends the chain, and the camera flag and the role's address below
    // are then left alone. The role has to be stored in this chain because the address step at the
    // end reads it back.
    if (!(system_.setBrightness(request->brightness()) && system_.setVolume(request->volume()) &&
          system_.setInverseMode(request->inverse_mode()) && system_.setNightShift(request->night_shift()) &&
          system_.setDistro(request->distro()) && legacy_.setScreenWidth(width) &&
          legacy_.setScreenHeight(height) && legacy_.setStandaloneMode(request->standalone_mode()) &&
          legacy_.setGraphicsEngine(request->graphics_engine()) && legacy_.setScreenOrientation(orientation) &&
          legacy_.setDisplayrole(request->display_role()))) {
      return false;
    }
    // Only these two orientations change the camera document: LANDSCAPE stores false and
    // PORTRAIT90 stores true. For any other orientation the first half of the condition is false,
    // so the flag keeps its value and the request goes on.
    if ((orientation == dci::LANDSCAPE || orientation == dci::PORTRAIT90) &&
        !camera_.setIsPortrait(orientation == dci::PORTRAIT90)) {
      return false;
    }
    setIpAddressByDisplayRole();  // the role's address is a convenience: its failure fails nothing
    return true;
  });
}

Status PanelcfgServer::SetCanConfig(Context*, const dci::CanConfig* request, dci::OperationResult* reply) {
  return SetGuarded(__func__, "Could not set Can/Bluetooth configuration!", reply, [&] {
    std::lock_guard<std::mutex> guard(locks_.system);
    return system_.setCan1(request->can1_on()) && system_.setCan2(request->can2_on());
  });
}

Status PanelcfgServer::SetBluetoothConfig(Context*, const dci::BluetoothConfig* request,
                                          dci::OperationResult* reply) {
  return SetGuarded(__func__, "Could not set Can/Bluetooth configuration!", reply, [&] {
    std::lock_guard<std::mutex> guard(locks_.system);
    return system_.setBluetooth(request->bluetooth_on());
  });
}

Status PanelcfgServer::SetCameraStandaloneConfig(Context*, const dci::CameraStandaloneConfig* request,
                                                 dci::OperationResult* reply) {
  return SetGuarded(__func__, "Could not set Camera Standalone configuration!", reply, [&] {
    std::lock_guard<std::mutex> guard(locks_.camera);
    const int n = request->camera_num();
    // Stops at the first setting that is refused. The camera number is passed on unchecked, so the
    // setters decide whether it is valid.
    return camera_.setSABrightness(n, request->sa_brightness()) && camera_.setSACamOn(n, request->sa_camera_on()) &&
           camera_.setSAFlip(n, request->sa_flip()) && camera_.setSAMirror(n, request->sa_mirror());
  });
}

Status PanelcfgServer::SetCameraAppConfig(Context*, const dci::CameraAppConfig* request, dci::OperationResult* reply) {
  return SetGuarded(__func__, "Could not set Camera information!", reply, [&] {
    std::lock_guard<std::mutex> guard(locks_.camera);
    const int n = request->camera_num();
    // The last step stores the screen size for the whole camera document, not for camera n. It is
    // reached only when all the values of this camera were accepted.
    return camera_.setCameraType(n, request->camera_type()) && camera_.setIP(n, request->ip_address()) &&
           camera_.setUDPPort(n, request->udp_port()) && camera_.setTCPPort(n, request->tcp_port()) &&
           camera_.setKeepAlivePort(n, request->keep_alive_port()) && camera_.setLoglevel(n, request->loglevel()) &&
           camera_.setLogfile(n, request->logfile()) &&
           camera_.setScreenResolution(request->screen_width(), request->screen_height());
  });
}

Status PanelcfgServer::SetRunLevelMode(Context*, const dci::RunLevelMode* request, dci::OperationResult* reply) {
  // The failure text is empty because both failing branches log a precise reason. No configuration
  // mutex is taken, since the run level is handed to an external command and none of the holders
  // is used.
  return SetGuarded(__func__, "", reply, [&] {
    const dci::RunLevel level = request->run_level();
    if (level != dci::ACTIVE && level != dci::BACKUP && level != dci::RECOVERY) {
      VLOG_ERROR << "RunLevel '" << dci::RunLevel_Name(level) << "' is not a valid option!";
      return false;
    }
    // Only one of the three names reaches the boot loader's tool, never the client's number.
    int code = 0;
    if (!panelcfg::RunCommand({"fw_setenv", "BOOT_FROM", dci::RunLevel_Name(level)}, &code)) {
      // The code is the command's exit status, or -1 when the tool could not be started at all.
      VLOG_ERROR << "Could not set RunLevel! EC: " << code;
      return false;
    }
    return true;
  });
}

Status PanelcfgServer::SetFactoryDefault(Context*, const dci::EmptyMsg*, dci::OperationResult* reply) {
  return SetGuarded(__func__, "Could not set factory default configurations!", reply, [&] {
    std::scoped_lock guard(locks_.system, locks_.camera, locks_.legacy, locks_.touch);
    // These three settings are meant to survive the reset. They have to be read before the
    // backupConfigFile calls and are written back after them.
    const dci::Distro distro = system_.getDistro();
    const dci::StandaloneMode standalone = legacy_.getStandaloneMode();
    const dci::ScreenOrientation orientation = legacy_.getScreenOrientation();
    // The address step comes after the legacy document's turn, so it uses the role that stands
    // then, not the one from before. Unlike in SetUserConfig, its failure fails the request, and
    // the three kept settings are then not written back. User data is not part of the reset, so
    // its mutex is not taken.
    return system_.backupConfigFile() && camera_.backupConfigFile() && legacy_.backupConfigFile() &&
           touch_.backupConfigFile() && setIpAddressByDisplayRole() && system_.setDistro(distro) &&
           legacy_.setStandaloneMode(standalone) && legacy_.setScreenOrientation(orientation);
  });
}

Status PanelcfgServer::SetUserData(Context*, const dci::UserData* request, dci::OperationResult* reply) {
  return SetGuarded(__func__, "Could not set user data!", reply, [&] {
    std::lock_guard<std::mutex> guard(locks_.user_data);
    for (int i = 0; i < request->user_data_size(); ++i) {
      // Entry i of the request goes to slot i, and the first refused entry ends the loop with the
      // earlier ones already set. Slots beyond the end of a short list are not touched, and an
      // empty list succeeds without a change.
      if (!user_data_.setUserData(request->user_data(i), static_cast<unsigned int>(i))) return false;
    }
    return true;
  });
}

std::string PanelcfgListenAddress() {
  // Bound to the loopback address, so only clients on the panel itself can connect. The port comes
  // from the shared interface header, which keeps both sides on the same number.
  return "127.0.0.1:" + std::to_string(panelcfg::PanelcfgServicePort());
}

// The builder only registers the service and does not take ownership, so the service object must
// outlive this host. All options have to be set before BuildAndStart, which opens the port and
// starts serving.
PanelcfgServiceHost::PanelcfgServiceHost(grpc::Service& service, const std::string& address) : address_(address) {
  grpc::ServerBuilder builder;
  builder.AddListeningPort(address, grpc::InsecureServerCredentials());
  // A port that another server holds must fail here rather than be shared with it.
  builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
  builder.RegisterService(&service);
  // Null when the server could not start, for example because the port is taken. Nothing is thrown
  // in that case, and Shutdown then has nothing to do.
  server_ = builder.BuildAndStart();
}

PanelcfgServiceHost::~PanelcfgServiceHost() { Shutdown(); }

// May be called more than once: the reset leaves server_ empty, so a later call, such as the one
// from the destructor, does nothing.
void PanelcfgServiceHost::Shutdown() {
  if (server_) {
    server_->Shutdown();  // calls in flight complete
    server_.reset();
  }
}
