#pragma once
// The holders of panelcfg's configuration files that the request handlers read and the
// start-up actions write: system_configuration.json with the network values, the main
// program's legacy_vemtic_app.json, touchfeed's touch_config.json and user_data.json.
// Here they hold their defaults in memory; reading and writing their files, the checks of
// every setter and the system commands join them later, behind the same getters.
#include <string>
#include <vector>

#include "display_config_interface.pb.h"

class SystemConfiguration {
 public:
  virtual ~SystemConfiguration() = default;
  std::string getIPAddress() const { return ip_address_; }
  std::string getSubnetMask() const { return subnet_mask_; }
  std::string getGateway() const { return gateway_; }
  int getBrightness() const { return brightness_; }
  int getVolume() const { return volume_; }
  bool getInverseMode() const { return inverse_mode_; }
  bool getNightShift() const { return night_shift_; }
  bool getCan1() const { return can1_; }
  bool getCan2() const { return can2_; }
  bool getBluetooth() const { return bluetooth_; }
  DisplayConfigInterface::Distro getDistro() const { return distro_; }

 protected:
  std::string ip_address_, subnet_mask_, gateway_;
  int brightness_ = 100;
  int volume_ = 50;
  bool inverse_mode_ = false, night_shift_ = false, can1_ = false, can2_ = false, bluetooth_ = false;
  DisplayConfigInterface::Distro distro_ = DisplayConfigInterface::QTX;
};

class LegacyAppConfiguration {
 public:
  virtual ~LegacyAppConfiguration() = default;
  DisplayConfigInterface::DisplayRole getDisplayrole() const { return display_role_; }
  DisplayConfigInterface::ScreenOrientation getScreenOrientation() const { return orientation_; }
  DisplayConfigInterface::GraphicsEngine getGraphicsEngine() const { return engine_; }
  DisplayConfigInterface::StandaloneMode getStandaloneMode() const { return standalone_; }
  std::string getMasterIP() const { return master_ip_; }
  int getMasterPort() const { return master_port_; }
  int getScreenWidth() const { return width_; }
  int getScreenHeight() const { return height_; }
  // A width or height below 0 is refused.
  virtual bool setScreenWidth(int width);
  virtual bool setScreenHeight(int height);

 protected:
  DisplayConfigInterface::DisplayRole display_role_ = DisplayConfigInterface::DEFAULT;
  DisplayConfigInterface::ScreenOrientation orientation_ = DisplayConfigInterface::LANDSCAPE;
  DisplayConfigInterface::GraphicsEngine engine_ = DisplayConfigInterface::CAIRO;
  DisplayConfigInterface::StandaloneMode standalone_ = DisplayConfigInterface::OFF;
  std::string master_ip_ = "192.168.2.50";
  int master_port_ = 5012;
  int width_ = 800;
  int height_ = 480;
};

class TouchConfiguration {
 public:
  virtual ~TouchConfiguration() = default;
  int getTouchWidth() const { return width_; }
  int getTouchHeight() const { return height_; }
  // A width or height below 1 is refused.
  virtual bool setTouchWidth(int width);
  virtual bool setTouchHeight(int height);

 protected:
  int width_ = 800;
  int height_ = 480;
};

class UserData {
 public:
  virtual ~UserData() = default;
  unsigned int getMaxUserData() const { return static_cast<unsigned int>(values_.size()); }
  // 0 for an index not below the count.
  int getUserData(unsigned int index) const { return index < values_.size() ? values_[index] : 0; }

 protected:
  std::vector<int> values_ = std::vector<int>(4, 0);
};
