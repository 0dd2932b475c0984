#pragma once
// The one reader and writer of the camera configuration file "camera_config.json": one record
// per camera (number, viewer type, address and ports, logging, standalone-mode settings) and
// the screen the camera windows use. The viewers, camhub and panelcfg build it in; no other
// code reads or writes the file. Every leaf is written as a JSON string; members this class
// does not know stay in the document and are written back. No lock: one thread per instance.
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct CameraConfig {
  std::string name;  // the record's key under "camera_configs"
  int cam_num = 0;
  std::string cam_type;
  std::string ip_address;
  int udp_port = 0;
  int tcp_port = 0;
  int keep_alive_port = 0;
  std::string loglevel;
  std::string logfile;
  bool sa_cam_on = false;
  bool sa_flip = false;
  bool sa_mirror = false;
  int sa_brightness = 0;
};

class CameraConfiguration {
 public:
  // Reads the file, or writes the defaults when it is missing or invalid. A file that is there
  // but cannot be read (no permission, an I/O error, a folder in its place) is left as it is:
  // no defaults are written over it, and readFault() says why.
  CameraConfiguration();
  virtual ~CameraConfiguration();
  CameraConfiguration(const CameraConfiguration&) = delete;
  CameraConfiguration& operator=(const CameraConfiguration&) = delete;

  // The file's place ("/etc/korvalde/camera_config.json" under the system root in force).
  static std::string defaultPath();
  const std::string& path() const { return path_; }

  bool readConfigFile();
  // Why the file, though there, could not be read at the last read ("" after a read that
  // succeeded, or when the file was missing or invalid and the defaults took its place).
  const std::string& readFault() const { return read_fault_; }
  bool createDefaultConfig();
  bool writeConfigFile();
  bool backupConfigFile();
  bool reloadConfig();

  std::string getIP(int camera);
  std::string getCameraType(int camera);
  int getUDPPort(int camera);
  int getTCPPort(int camera);
  int getKeepAlivePort(int camera);
  std::string getLoglevel(int camera);
  std::string getLogfile(int camera);
  bool getSACamOn(int camera);
  bool getSAFlip(int camera);
  bool getSAMirror(int camera);
  int getSABrightness(int camera);

  int getScreenWidth() const { return screen_width_; }
  int getScreenHeight() const { return screen_height_; }
  bool getIsPortrait() const { return portrait_; }
  std::vector<int> getCameraNumbers() const;
  const std::vector<CameraConfig>& records() const { return records_; }

  bool setIP(int camera, const std::string& ip);
  bool setCameraType(int camera, const std::string& type);
  bool setLoglevel(int camera, const std::string& level);
  // Only an absolute path below the log root without ".." (or empty: console); a log file is
  // opened by the viewer with the rights of the system, so a remote request must not aim it
  // at any other file.
  bool setLogfile(int camera, const std::string& file);
  bool setUDPPort(int camera, int port);
  bool setTCPPort(int camera, int port);
  bool setKeepAlivePort(int camera, int port);
  bool setSABrightness(int camera, int brightness);
  bool setSACamOn(int camera, bool on);
  bool setSAFlip(int camera, bool flip);
  bool setSAMirror(int camera, bool mirror);
  bool setIsPortrait(bool portrait);
  bool setScreenResolution(int width, int height);

  // The log file of camera n when the file names none that may be used.
  static std::string defaultLogfile(int camera);
  // The folder every configured log file lies below ("/var/log/").
  static std::string logRoot();
  // An absolute path below the log root without a ".." step.
  static bool isAllowedLogfile(const std::string& file);
  // An IPv4 or IPv6 address in text form (IPv6 with an optional "%" scope); the error text
  // of a refused one in `error`.
  static bool isValidIP(const std::string& ip, std::string* error = nullptr);

 private:
  struct Tree;
  CameraConfig* find(int camera);
  template <typename T, typename V>
  bool setField(int camera, T CameraConfig::*field, const char* key, const V& value, const char* unchanged);
  // Makes the change (which tells whether it stored anything) and writes the file; when the
  // write fails, records, screen values and tree return to what they held, so a refused set
  // changes nothing.
  bool commit(const std::function<bool()>& change);

  std::string path_;
  std::string read_fault_;
  std::unique_ptr<Tree> tree_;
  std::vector<CameraConfig> records_;
  int screen_width_ = 800;
  int screen_height_ = 480;
  bool portrait_ = false;
};
