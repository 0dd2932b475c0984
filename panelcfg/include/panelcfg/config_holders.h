#pragma once
// The holders of panelcfg's configuration files: system_configuration.json with the display's
// own settings (and eth0's values from the interfaces file), the main program's
// legacy_vemtic_app.json, touchfeed's touch_config.json and user_data.json. Each reads its file
// once at construction (a missing one is written with defaults, an unusable one moved aside
// with "_invalid" first), and every setter checks its value, applies it where the system has a
// side, and rewrites the whole document. A setter whose document cannot be written answers
// false and leaves value, tree and system side as they were. None takes a lock: ConfigLocks
// serialises their users.
#include <string>
#include <vector>

#include "display_config_interface.pb.h"
#include "panelcfg/config_file.h"

class SystemConfiguration {
 public:
  SystemConfiguration();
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

  // Dotted-decimal IPv4 texts; the address and the gateway must be unicast addresses.
  bool setIPAddress(const std::string& address);
  bool setSubnetMask(const std::string& mask);
  bool setGateway(const std::string& gateway);
  // 0 to 100 (a brightness of 0 is stored as 1); the file reader holds stored values to the
  // same range and takes the default for anything else.
  bool setBrightness(int percent);
  bool setVolume(int percent);
  bool setDistro(DisplayConfigInterface::Distro distro);
  bool setInverseMode(bool on);
  bool setNightShift(bool on);
  bool setCan1(bool on);
  bool setCan2(bool on);
  bool setBluetooth(bool on);

  // Factory reset: the file moved to "_old" and the defaults written (not applied).
  bool backupConfigFile();

 protected:
  bool readConfigFile();
  bool readStoredValues();
  bool createDefaultConfig();
  bool writeConfigFile();
  bool readNetworkConfig();

  panelcfg::ConfigFile file_;
  int brightness_ = 100;
  int volume_ = 50;
  bool inverse_mode_ = false, night_shift_ = false, can1_ = false, can2_ = false, bluetooth_ = false;
  std::string ip_address_, subnet_mask_, gateway_;
  DisplayConfigInterface::Distro distro_ = DisplayConfigInterface::QTX;
};

class LegacyAppConfiguration {
 public:
  LegacyAppConfiguration();
  virtual ~LegacyAppConfiguration() = default;
  DisplayConfigInterface::DisplayRole getDisplayrole() const { return display_role_; }
  DisplayConfigInterface::ScreenOrientation getScreenOrientation() const { return orientation_; }
  DisplayConfigInterface::GraphicsEngine getGraphicsEngine() const { return engine_; }
  DisplayConfigInterface::StandaloneMode getStandaloneMode() const { return standalone_; }
  std::string getMasterIP() const { return master_ip_; }
  int getMasterPort() const { return master_port_; }
  std::string getPostscriptPath() const { return postscript_path_; }
  int getScreenWidth() const { return width_; }
  int getScreenHeight() const { return height_; }

  // 1 to 65535.
  bool setMasterPort(int port);
  // A width or height below 1 is refused.
  virtual bool setScreenWidth(int width);
  virtual bool setScreenHeight(int height);
  bool setDisplayrole(DisplayConfigInterface::DisplayRole role);
  bool setScreenOrientation(DisplayConfigInterface::ScreenOrientation orientation);
  bool setGraphicsEngine(DisplayConfigInterface::GraphicsEngine engine);
  // A unicast IPv6 or IPv4 address text (loopback included), without an embedded NUL.
  bool setMasterIP(const std::string& ip);
  bool setPostscriptPath(const std::string& path);
  bool setStandaloneMode(DisplayConfigInterface::StandaloneMode mode);

  bool backupConfigFile();

 protected:
  bool readConfigFile();
  bool createDefaultConfig();
  bool writeConfigFile();
  bool setSize(int& field, int value, int maximum, const char* key, const char* unchanged, const char* refused);

  panelcfg::ConfigFile file_;
  DisplayConfigInterface::DisplayRole display_role_ = DisplayConfigInterface::DEFAULT;
  DisplayConfigInterface::ScreenOrientation orientation_ = DisplayConfigInterface::LANDSCAPE;
  DisplayConfigInterface::GraphicsEngine engine_ = DisplayConfigInterface::CAIRO;
  DisplayConfigInterface::StandaloneMode standalone_ = DisplayConfigInterface::OFF;
  std::string master_ip_ = "192.168.2.50";
  int master_port_ = 5012;
  std::string postscript_path_ = "/opt/postscript";
  int width_ = 800;
  int height_ = 480;
};

class TouchConfiguration {
 public:
  TouchConfiguration();
  virtual ~TouchConfiguration() = default;
  int getTouchWidth() const { return width_; }
  int getTouchHeight() const { return height_; }
  int getTouchGRPCPort() const { return grpc_port_; }
  // A width or height below 1 is refused.
  virtual bool setTouchWidth(int width);
  virtual bool setTouchHeight(int height);
  // 49152 to 65535.
  bool setTouchGRPCPort(int port);

  bool backupConfigFile();

 protected:
  bool readConfigFile();
  bool createDefaultConfig();
  bool writeConfigFile();
  bool setValue(int& field, int value, int minimum, int maximum, const char* key, const char* unchanged,
                const char* refused);

  panelcfg::ConfigFile file_;
  int grpc_port_ = 62200;
  int width_ = 800;
  int height_ = 480;
};

class UserData {
 public:
  UserData();
  virtual ~UserData() = default;
  unsigned int getMaxUserData() const { return static_cast<unsigned int>(values_.size()); }
  // 0 for an index not below the count.
  int getUserData(unsigned int index) const { return index < values_.size() ? values_[index] : 0; }
  bool setUserData(int value, unsigned int index);

 protected:
  bool readUserDataFile();
  bool createDefaultUserDataFile();
  bool writeUserDataFile();

  panelcfg::ConfigFile file_;
  std::vector<int> values_ = std::vector<int>(4, 0);
};
