#pragma once
// panelcfg_gui's client of DisplayConfigService: the main program's client with the two CAN
// lines, Bluetooth and the user data values cached and sent in the same way.
#include <chrono>
#include <cstdint>
#include <memory>

#include "panelcfg_client/panelcfg_client.h"

namespace panelcfg {

namespace dci = DisplayConfigInterface;

class PanelcfgClient : public panelcfg_client::PanelcfgClient {
 public:
  // Loads the configuration once; a failed load still gives a usable client.
  explicit PanelcfgClient(std::shared_ptr<grpc::ChannelInterface> channel,
                          std::chrono::milliseconds deadline = std::chrono::milliseconds(1000));

  bool getIsCanOn(int line) const;
  bool getIsBluetoothOn() const { return bluetooth_config_.bluetooth_on(); }
  int32_t getUserData(unsigned int index) const;
  int32_t getUserDataCount() const { return user_data_values_.user_data_size(); }

  bool RequestCanConfig();
  bool RequestBluetoothConfig();
  bool RequestUserData();
  bool refreshData();

  bool SendCanConfig();
  bool SendBluetoothConfig();
  bool SendUserData();

  bool setCan(int line, bool on);
  bool setBluetooth(bool on);
  bool setUserData(int value, unsigned int index);

 private:
  dci::CanConfig can_config_;
  dci::BluetoothConfig bluetooth_config_;
  dci::UserData user_data_values_;
  bool can_config_filled_ = false;
  bool bluetooth_config_filled_ = false;
};

}  // namespace panelcfg
