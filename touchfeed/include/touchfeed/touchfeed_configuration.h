#pragma once
// touchfeed's settings in /etc/korvalde/touch_config.json (the panel configuration service
// writes the same file): log level and file, window size and the main program's touch port.
#include <string>

class TouchfeedConfiguration {
 public:
  // Reads the file; a missing one is written with the defaults, one whose content is no
  // configuration is moved aside (name + "_invalid") and replaced by the defaults. A file that
  // cannot be read at all (no permission, a read error, a folder in its place) is left exactly
  // as it is: the defaults are used in memory only and `problem` says the path and the error.
  // Messages go to standard error (the log does not exist yet).
  TouchfeedConfiguration();
  explicit TouchfeedConfiguration(std::string config_path);

  // False when the file cannot be read (`problem` then says why) or holds no configuration
  // (then moved aside).
  bool readConfigFile();
  bool createDefaultConfig();

  std::string path;
  std::string loglevel;
  std::string logfile;
  int width = 0;
  int height = 0;
  int grpcPort = 0;

  // True when the members hold the defaults in memory only: the file could not be read, or
  // neither it nor a fresh default file could be used.
  bool defaults_in_memory = false;
  // Why the file could not be read ("cannot read <path>: Permission denied"), empty when it could.
  std::string problem;

  static std::string DefaultPath();

  // The port the touches go to: grpcPort, moved by a port setting that names it, so that a
  // moved main program's TouchService (62200 by default) still gets them.
  int routePort() const;
};
