// The generation-2 camera's own rules beside the shared client.
#include "camera_basics/qtx_camera2.h"

#include "display_std_lib/logging.h"

namespace {
// The camera compares as unsigned: a negative value fails every range with an upper bound.
bool InRange(int value, unsigned low, unsigned high) {
  // With 32-bit integers, -1 turns into 4294967295 and fails v <= high, so no separate check for
  // negatives is needed.
  const auto v = static_cast<unsigned>(value);
  return v >= low && v <= high;
}
}  // namespace

bool QTXCamera2::setImageWidth(int v, bool f) {
  return setNumber(camera_cache.image_size_x, v, f, v == 320 || v == 640, "image width!", "Set image width to ");
}

bool QTXCamera2::setImageHeight(int v, bool f) {
  return setNumber(camera_cache.image_size_y, v, f, v == 240 || v == 480, "image height!", "Set image height to ");
}

// Unlike the generation-3 setter, this one hands over no automatic contrast switch, so the
// contrast command is sent alone.
bool QTXCamera2::setImageContrast(int v, bool f) {
  return setNumber(camera_cache.image_contrast, v, f, InRange(v, 0, 100), "image contrast!",
                   "Set image contrast to ");
}

bool QTXCamera2::setROIWidth(int v, bool f) {
  return setNumber(camera_cache.roi_size_x, v, f, InRange(v, 0, 640) && v % 16 == 0, "ROI width!",
                   "Set ROI width to ");
}

// Heights go in steps of 8, not 16 as widths do: 472 is accepted here but would be refused as a
// width.
bool QTXCamera2::setROIHeight(int v, bool f) {
  return setNumber(camera_cache.roi_size_y, v, f, InRange(v, 0, 480) && v % 8 == 0, "ROI height!",
                   "Set ROI height to ");
}

bool QTXCamera2::setImageQuality(int quality, bool force) {
  if (!InRange(quality, 0, 100)) {
    const std::string why = "The value " + std::to_string(quality) + " is not supported for the image quality!";
    VLOG_WARN << why;
    return noteFailure(why);
  }
  std::string version;
  // When the version cannot be read, the camera counts as not adaptive and gets a plain
  // JPEG_QUALITY command, even for 100.
  const bool adaptive = getApplicationVersion(version, false) && allowAdaptiveControl(version);
  if (skip(camera_cache.image_quality, quality, force)) return true;
  bool ok;
  if (adaptive && quality == 100) {
    ok = setBooleanToCamera("ACT_JPEG_CTRL", true, true);
  } else if (adaptive) {
    // Both commands are sent even if the first fails, and both must succeed. A quality of 80 gives
    // ACT_JPEG_CTRL 0, then JPEG_QUALITY 80; 100 needs ACT_JPEG_CTRL 1 alone.
    ok = setBooleanToCamera("ACT_JPEG_CTRL", false, true);
    ok = setIntegerToCamera("JPEG_QUALITY", quality, true) && ok;
  } else {
    ok = setIntegerToCamera("JPEG_QUALITY", quality, true);
  }
  const char* suffix = quality == 100 ? " Use adaptive control!" : "";
  if (!ok) {
    const std::string why = "Set image quality to " + std::to_string(quality) + "...failed!" + suffix;
    VLOG_ERROR << why;
    return noteFailure(why);
  }
  record(camera_cache.image_quality, quality);
  VLOG_INFO << "Set image quality to " << quality << "...ok!" << suffix;
  return true;
}

bool QTXCamera2::cacheSettings(bool force) { return cacheAll(force, refreshSteps(), true); }

// Chooses the settings that belong to a refresh for this generation. Brightness, white balance,
// saturation, bitrate and the automatic switches are left out, though the cache has elements for
// them. The elements named here all have a camera command in the cache.
std::vector<QTXCamera3::CacheStep> QTXCamera2::refreshSteps() {
  QTXCamera2Cache& c = camera_cache;
  std::vector<CacheStep> steps;
  addSteps(steps, {&c.stream, &c.mirror, &c.flip, &c.live, &c.heat, &c.qtp, &c.roi});
  addSteps(steps, {&c.image_size_x, &c.image_size_y, &c.image_quality, &c.image_contrast, &c.udp_port, &c.tcp_port,
                   &c.fps_divisor, &c.roi_size_x, &c.roi_size_y, &c.roi_scale_x, &c.roi_scale_y, &c.roi_start_x,
                   &c.roi_start_y});
  addAddressAndIdentitySteps(steps);
  return steps;
}
