/*
 * Keeps local copies of the CAN, Bluetooth and user data settings in step with the panelcfg
 * service. Requests fill the copies, getters answer from them without a call, and setters change a
 * copy and send its message back. Construction runs one refresh, so the getters have data from the
 * start if the service answered. The filled flags given to the CAN and Bluetooth requests are
 * given again to the matching sends.
 */
#include "panelcfg_gui/gui_client.h"

#include "display_std_lib/logging.h"

namespace panelcfg {

PanelcfgClient::PanelcfgClient(std::shared_ptr<grpc::ChannelInterface> channel, std::chrono::milliseconds deadline)
    : panelcfg_client::PanelcfgClient(std::move(channel), deadline) {
  refreshData();
}

bool PanelcfgClient::getIsCanOn(int line) const {
  if (line == 1) return can_config_.can1_on();
  if (line == 2) return can_config_.can2_on();
  VLOG_ERROR << "Could not find can line '" << line << "'. Returning false";
  return false;
}

// The index is unsigned, so a negative number is caught by the same upper check: -1 arrives as
// 4294967295. Before any delivery the count is 0 and each index gives 0.
int32_t PanelcfgClient::getUserData(unsigned int index) const {
  if (index >= static_cast<unsigned int>(user_data_values_.user_data_size())) {
    VLOG_ERROR << "User data index out of range! " << index;
    return 0;
  }
  return user_data_values_.user_data(static_cast<int>(index));
}

bool PanelcfgClient::RequestCanConfig() {
  return Fetch("RequestCanConfig", &dci::DisplayConfigService::Stub::RequestCanConfig, can_config_,
               can_config_filled_);
}

bool PanelcfgClient::RequestBluetoothConfig() {
  return Fetch("BluetoothConfig", &dci::DisplayConfigService::Stub::RequestBluetoothConfig, bluetooth_config_,
               bluetooth_config_filled_);
}

bool PanelcfgClient::RequestUserData() {
  bool delivered = false;  // the count itself says what panelcfg delivered
  return Fetch("RequestUserData", &dci::DisplayConfigService::Stub::RequestUserData, user_data_values_, delivered);
}

bool PanelcfgClient::refreshData() {
  // The requests stop at the first failure: when Bluetooth fails, the user data is not asked for.
  return RefreshWith([this] { return RequestCanConfig() && RequestBluetoothConfig() && RequestUserData(); },
                     "Failed to request Configurations.");
}

bool PanelcfgClient::SendCanConfig() {
  return Send("SetCanConfig", &dci::DisplayConfigService::Stub::SetCanConfig, can_config_, can_config_filled_);
}

bool PanelcfgClient::SendBluetoothConfig() {
  return Send("SetBluetoothConfig", &dci::DisplayConfigService::Stub::SetBluetoothConfig, bluetooth_config_,
              bluetooth_config_filled_);
}

bool PanelcfgClient::SendUserData() {
  // Values exist only after panelcfg delivered them: an empty message would change nothing.
  return Send("SetUserData", &dci::DisplayConfigService::Stub::SetUserData, user_data_values_, true);
}

bool PanelcfgClient::setCan(int line, bool on) {
  if (line != 1 && line != 2) {
    VLOG_ERROR << "Can line '" << line << "' is not available.";
    return false;
  }
  const bool current = line == 1 ? can_config_.can1_on() : can_config_.can2_on();
  return Change(
      current, on,
      [this, line](bool v) { line == 1 ? can_config_.set_can1_on(v) : can_config_.set_can2_on(v); },
      "Can line configuration did not change.", [this] { return SendCanConfig(); });
}

bool PanelcfgClient::setBluetooth(bool on) {
  return Change(bluetooth_config_.bluetooth_on(), on, [this](bool v) { bluetooth_config_.set_bluetooth_on(v); },
                "Bluetooth configuration did not change.", [this] { return SendBluetoothConfig(); });
}

bool PanelcfgClient::setUserData(int value, unsigned int index) {
  if (index >= static_cast<unsigned int>(user_data_values_.user_data_size())) {
    VLOG_ERROR << "User data index out of range! " << index;
    return false;
  }
  const int slot = static_cast<int>(index);
  // Kept for the failure path: if 5 is changed to 9 and the send fails, the copy reads 5 again.
  const int32_t previous = user_data_values_.user_data(slot);
  // Always sent, even unchanged: the user may want panelcfg to store it again.
  user_data_values_.set_user_data(slot, value);
  if (SendUserData()) return true;
  user_data_values_.set_user_data(slot, previous);
  return false;
}

}  // namespace panelcfg
