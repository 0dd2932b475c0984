#pragma once
// Software installation and update check of the main program. The download file store raises
// "download_install" with a package's name; the application hands the name to
// DownloadInstall. At the next start the main loop calls CheckUpdateOccured and, after an
// rpm installation, CheckUpdateOk. Every command runs as an argument vector through the
// command runner; progress and results go to the download screen through the host.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "syscheck/errorcode.h"

namespace VemticApp {

// One installed component named by the file list.
struct FileListElement {
  std::string component;  // the name before "-1.0+git0+", every '-' replaced by '_'
  std::string revision;   // the text between "-1.0+git0+" and "-r0.armv7"
  bool operator==(const FileListElement& o) const { return component == o.component && revision == o.revision; }
};

// Results of DownloadInstall besides 0: kInstallStepFailed, kInstallScriptMissing.

// What the installation needs of the application around it.
class InstallationHost {
 public:
  virtual ~InstallationHost() = default;
  virtual void ScreenAddDownloadText(const std::string& section, const std::string& text) = 0;
  // mode 0 sets the full scale of the section's bar, mode 1 its position.
  virtual void ScreenAddDownloadBar(int mode, const std::string& section, int value) = 0;
  virtual void SuspendHeartbeats() = 0;
  // Asks the camera hub to update every camera.
  virtual void CameraUpdate() = 0;
};

class Installation {
 public:
  using Command = std::vector<std::string>;

  // data_path: the configuration's data path, where the download file store puts packages.
  Installation(InstallationHost& host, const std::string& data_path);

  // The value of "download_install": installs an rpm archive, a system image or the camera
  // bundle; 0 also when the name is no package.
  uint32_t DownloadInstall(const std::string& value);
  // Logs and deletes the markers, reads and deletes the file list; its number of lines.
  int CheckUpdateOccured(std::vector<FileListElement>& list);
  // Asks every listed component for its revision and writes the success or failure marker.
  bool CheckUpdateOk(std::vector<FileListElement>& list, int count);

  // Runs the steps in order up to the first failure; its status (exit code, 128 + signal,
  // 127 when it could not be started), 0 when all succeeded.
  uint32_t SystemcallAndErrorHandling(const std::vector<Command>& steps, const std::string& description);
  // Runs the command and returns its output ("" when it could not be started).
  std::string SystemcallAndErrorHandlingPiped(const Command& command, const std::string& description,
                                              std::chrono::milliseconds timeout = std::chrono::milliseconds(-1));
  // Runs the install command in path while the bar follows the rpm files it installs; 0, or
  // 0xFFFFFFFF when it could not be started.
  uint32_t SystemcallAndErrorHandlingProgressBar(const std::string& path, const Command& command,
                                                 const std::string& description);

  // The working directory of the rpm installation (data path joined with "download_install").
  const std::string& DownloadDirectory() const { return download_dir_; }
  // How long a component may take to answer "-v revision".
  void SetProbeTimeout(std::chrono::milliseconds timeout) { probe_timeout_ = timeout; }

 private:
  uint32_t InstallRpmArchive(const std::string& value, const std::string& name);
  uint32_t InstallSystemImage(const std::string& value, const std::string& name);
  uint32_t InstallCameraBundle(const std::string& value, const std::string& name);
  void Flush();

  InstallationHost& host_;
  std::string data_path_;
  std::string download_dir_;
  std::chrono::milliseconds probe_timeout_{30000};
};

}  // namespace VemticApp
