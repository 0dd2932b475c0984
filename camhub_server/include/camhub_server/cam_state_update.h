#pragma once
// The firmware check and update of one camera: compares the camera's FPGA and application
// versions with the camera software bundle on the display ("camera_info.json" beside
// "cam_fpga.bin", "cam_out.bin" and the archive "cam_sb.zip"; the project's bundle first,
// then the system's) and writes the images through the updater program, one camera at a time.
#include <cstdint>
#include <string>

#include "camhub_server/camhub_monitor.h"
#include "syscheck/errorcode.h"

namespace camhub {

// "1.5" -> 1 << 16 | 5. Anything but exactly two pieces between dots, or a piece that is no
// (32-bit) number, gives 0.
int32_t VersionToNumber(const std::string& version);

// True when one of the blank-separated pieces of load_to (empty pieces count) is the article.
bool LoadToNames(const std::string& load_to, const std::string& article);

// The members of "camera_info.json", each taken as text.
struct CameraInfo {
  std::string version;
  std::string cam_out;
  std::string cam_fpga;
  std::string load_to;
};
// Parses the text into info, member by member in that order; false when the text is no JSON
// object or a member is missing (the members taken before it keep their new values).
bool ParseCameraInfo(const std::string& text, CameraInfo& info);

// The update puts its messages (kMsgFpgaUpdateStarted ... kMsgOuterUpdateFailed) on
// "/msg_put_queue": first info word the camera index, second the version named.

class CamStateUpdate : public CameraState {
 public:
  explicit CamStateUpdate(CamhubMonitor* monitor);
  void Operate() override;

  bool ReadConfig(std::string file);
  void CheckDownloadConfigAndRepair(std::string info_file);
  bool FileSizeIsInvalid(std::string file);
  bool UpdateFPGA(std::string dir);
  bool UpdateOuter(std::string dir);

  const std::string& version() const { return version_; }
  const std::string& camOut() const { return cam_out_; }
  const std::string& camFpga() const { return cam_fpga_; }
  const std::string& loadTo() const { return load_to_; }

 private:
  bool RunUpdater(const std::string& image_path, const std::string& version, bool fpga);
  bool WaitForCamera();

  std::string project_info_file_;
  std::string system_info_file_;
  std::string project_dir_;
  std::string system_dir_;
  std::string version_;
  std::string cam_out_;
  std::string cam_fpga_;
  std::string load_to_;
};

}  // namespace camhub
