// The outside text of the firmware check: any bytes as "camera_info.json", its version texts
// through VersionToNumber and its article list against an article.
#include <cstddef>
#include <cstdint>
#include <string>

#include "camhub_server/cam_state_update.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  camhub::CameraInfo info;
  camhub::ParseCameraInfo(text, info);
  camhub::VersionToNumber(text);
  camhub::VersionToNumber(info.cam_out);
  camhub::VersionToNumber(info.cam_fpga);
  camhub::LoadToNames(info.load_to, info.version);
  // The input cut at its first line end: an article list and an article.
  const std::size_t cut = text.find('\n');
  if (cut != std::string::npos) camhub::LoadToNames(text.substr(0, cut), text.substr(cut + 1));
  return 0;
}
