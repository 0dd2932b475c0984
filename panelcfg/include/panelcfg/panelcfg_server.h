#pragma once
// PanelcfgServer: panelcfg's DisplayConfigService. The Request handlers answer from the
// configuration objects that main owns; each call takes the locks of the objects it uses
// (shared with the start-up actions and the factory reset), and an object that throws turns
// into a refused call (CANCELLED, no body) while the service lives on.
#include <functional>
#include <memory>
#include <mutex>

#include <grpcpp/grpcpp.h>

#include "display_config_interface.grpc.pb.h"
#include "panelcfg/config_locks.h"
#include "panelcfg/display_setup.h"

class CameraConfiguration;
class LegacyAppConfiguration;
class SystemConfiguration;
class SystemHwInformation;
class TouchConfiguration;
class UserData;

class PanelcfgServer : public DisplayConfigInterface::DisplayConfigService::Service {
 public:
  // The objects stay main's; `locks` are the ones main's start-up actions take as well (a
  // server of its own when none is given).
  PanelcfgServer(CameraConfiguration& camera, SystemConfiguration& system, LegacyAppConfiguration& legacy,
                 SystemHwInformation& hw, TouchConfiguration& touch, UserData& user_data, SplashSelection splash,
                 ConfigLocks* locks = nullptr);
  ~PanelcfgServer() override;

  using Status = grpc::Status;
  using Context = grpc::ServerContext;
  Status RequestSystemHwInfo(Context*, const DisplayConfigInterface::EmptyMsg*,
                             DisplayConfigInterface::SystemHwInfo*) override;
  Status RequestUserConfig(Context*, const DisplayConfigInterface::EmptyMsg*,
                           DisplayConfigInterface::UserConfig*) override;
  Status RequestNetworkConfig(Context*, const DisplayConfigInterface::EmptyMsg*,
                              DisplayConfigInterface::NetworkConfig*) override;
  Status RequestCanConfig(Context*, const DisplayConfigInterface::EmptyMsg*,
                          DisplayConfigInterface::CanConfig*) override;
  Status RequestBluetoothConfig(Context*, const DisplayConfigInterface::EmptyMsg*,
                                DisplayConfigInterface::BluetoothConfig*) override;
  Status RequestActiveCameraNumbers(Context*, const DisplayConfigInterface::CameraRequest*,
                                    DisplayConfigInterface::ActiveCameraNumbers*) override;
  Status RequestCameraStandaloneConfig(Context*, const DisplayConfigInterface::CameraRequest*,
                                       DisplayConfigInterface::CameraStandaloneConfig*) override;
  Status RequestCameraAppConfig(Context*, const DisplayConfigInterface::CameraRequest*,
                                DisplayConfigInterface::CameraAppConfig*) override;
  Status RequestUserData(Context*, const DisplayConfigInterface::EmptyMsg*,
                         DisplayConfigInterface::UserData*) override;


  Status SetNetworkConfig(Context*, const DisplayConfigInterface::NetworkConfig*,
                          DisplayConfigInterface::OperationResult*) override;
  Status SetUserConfig(Context*, const DisplayConfigInterface::UserConfig*,
                       DisplayConfigInterface::OperationResult*) override;
  Status SetCanConfig(Context*, const DisplayConfigInterface::CanConfig*,
                      DisplayConfigInterface::OperationResult*) override;
  Status SetBluetoothConfig(Context*, const DisplayConfigInterface::BluetoothConfig*,
                            DisplayConfigInterface::OperationResult*) override;
  Status SetCameraStandaloneConfig(Context*, const DisplayConfigInterface::CameraStandaloneConfig*,
                                   DisplayConfigInterface::OperationResult*) override;
  Status SetCameraAppConfig(Context*, const DisplayConfigInterface::CameraAppConfig*,
                            DisplayConfigInterface::OperationResult*) override;
  Status SetRunLevelMode(Context*, const DisplayConfigInterface::RunLevelMode*,
                         DisplayConfigInterface::OperationResult*) override;
  Status SetFactoryDefault(Context*, const DisplayConfigInterface::EmptyMsg*,
                           DisplayConfigInterface::OperationResult*) override;
  Status SetUserData(Context*, const DisplayConfigInterface::UserData*,
                     DisplayConfigInterface::OperationResult*) override;

  // The fixed address of a display role ("192.168.2.130" for a role without one of its own).
  static const char* RoleAddress(DisplayConfigInterface::DisplayRole role);

  // A refused or failed call: CANCELLED with an empty message.
  static Status Refused() { return Status(grpc::StatusCode::CANCELLED, ""); }

 protected:
  // Runs one handler's work: its result as the call's status, an exception as a refusal.
  Status Guarded(const char* handler, const std::function<Status()>& work);
  // Runs a Set handler's steps: OPERATION_OK and OK when they succeed, otherwise the failure
  // message and OPERATION_ERROR with CANCELLED (an exception counts as a failure).
  Status SetGuarded(const char* handler, const std::string& failure, DisplayConfigInterface::OperationResult* reply,
                    const std::function<bool()> &steps);
  // The role's address on eth0; the caller holds the system and legacy locks.
  bool setIpAddressByDisplayRole();

  CameraConfiguration& camera_;
  SystemConfiguration& system_;
  LegacyAppConfiguration& legacy_;
  SystemHwInformation& hw_;
  TouchConfiguration& touch_;
  UserData& user_data_;
  SplashSelection splash_;
  std::unique_ptr<ConfigLocks> own_locks_;
  ConfigLocks& locks_;
};

// A running DisplayConfigService on <listen host>:<port> (default 127.0.0.1 and the service
// port setting); stops when destroyed, letting calls in flight end.
class PanelcfgServiceHost {
 public:
  PanelcfgServiceHost(grpc::Service& service, const std::string& address);
  ~PanelcfgServiceHost();
  PanelcfgServiceHost(const PanelcfgServiceHost&) = delete;
  PanelcfgServiceHost& operator=(const PanelcfgServiceHost&) = delete;
  bool running() const { return server_ != nullptr; }
  const std::string& address() const { return address_; }
  void Shutdown();

 private:
  std::string address_;
  std::unique_ptr<grpc::Server> server_;
};

// The address panelcfg listens on: its callers all run on the display, so the loopback
// interface and the service port ("127.0.0.1:62110" unless a setting says otherwise).
std::string PanelcfgListenAddress();
