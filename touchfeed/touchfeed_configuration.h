#pragma once
// touchfeed's settings in /etc/korvalde/touch_config.json (the panel configuration service
// writes the same file): log level and file, window size and the main program's touch port.
#include <string>

class TouchfeedConfiguration {
 public:
  // Reads the file; a missing one is written with the defaults, an unreadable one is moved
  // aside (name + "_invalid") and replaced by the defaults.
  TouchfeedConfiguration();
  explicit TouchfeedConfiguration(std::string config_path);

  bool readConfigFile();
  bool createDefaultConfig();

  std::string path;
  std::string loglevel;
  std::string logfile;
  int width = 0;
  int height = 0;
  int grpcPort = 0;

  // True when neither the file nor a fresh default file could be read; the members then hold
  // the defaults in memory only.
  bool defaults_in_memory = false;

  static std::string DefaultPath();

  // The port the touches go to: grpcPort, moved by a port setting that names it, so that a
  // moved main program's TouchService (62200 by default) still gets them.
  int routePort() const;
};
