/*
 * Keeps the last known settings and readings of one camera, together with its name and number.
 * Each element joins a name and a starting value with an optional camera command and an
 * identifier, and four lists of pointers group the elements by kind so that they can be walked
 * together. One recursive mutex guards the name, the number and the cached flags, so a thread that
 * already holds it may call these methods. CameraNumberFromName derives the number from the digits
 * in the name and gives -1 when that fails.
 */
#include "camera_basics/qtx_camera2_cache.h"

#include <regex>
#include <stdexcept>

#include "display_std_lib/logging.h"
#include "instruction.pb.h"

namespace {
// Names longer than this are not camera names; they are kept away from std::regex, which
// recurses per character.
constexpr std::size_t kMaxNameLength = 256;
}  // namespace

// Delegation builds the elements and their lists first, so setName works on a complete object. A
// name without a usable number does not stop construction: a warning is logged and camera_number
// becomes -1.
QTXCamera2Cache::QTXCamera2Cache(const std::string& name_) : QTXCamera2Cache(NamedLater{}) { setName(name_); }

// Builds the cache under a placeholder name, without the warning that setName could log. Elements
// with an empty command, such as window_size_x, have no camera command to be sent with. Numbers
// start at -1, switches at false, and texts empty apart from the frame statistics, which start at
// 0. The lists store addresses of this object's own members, so they hold good only while it stays
// in place. A new element needs an entry in its list as well, or allCached and clearCached pass
// over it.
QTXCamera2Cache::QTXCamera2Cache(NamedLater)
    : name("TODO"),
      lane_overlay_enable("lane_overlay_enable", false, "", LANE_OVERLAY_ENABLE),
      text_overlay_enable("text_overlay_enable", false, "", TEXT_OVERLAY_ENABLE),
      stream("stream", false, "CAMERA_STREAMING", STREAM),
      pipe("pipe", false, "", PIPE),
      mirror("mirror", false, "PICTURE_MIRROR", MIRROR),
      flip("flip", false, "PICTURE_FLIP", FLIP),
      live("live", false, "LIVE_INDICATOR", LIVE),
      heat("heat", false, "HEATING", HEAT),
      qtp("qtp", false, "QTP_STATUS", QTP),
      roi("roi", false, "PICTURE_ROI_ENABLE", ROI),
      image_contrast_auto("image_contrast_auto", false, "CONTRAST_AUTOMATIC", IMAGE_CONTRAST_AUTO),
      image_brightness_auto("image_brightness_auto", false, "BRIGHTNESS_AUTOMATIC", IMAGE_BRIGHTNESS_AUTO),
      image_white_balance_auto("image_white_balance_auto", false, "WHITE_BALANCE_AUTOMATIC", IMAGE_WHITE_BALANCE_AUTO),
      bool_elements{&lane_overlay_enable, &text_overlay_enable, &stream, &pipe, &mirror, &flip, &live, &heat, &qtp,
                    &roi, &image_contrast_auto, &image_brightness_auto, &image_white_balance_auto},
      image_size_x("image_size_x", -1, "PICTURE_SIZE_X", IMAGE_SIZE_X),
      image_size_y("image_size_y", -1, "PICTURE_SIZE_Y", IMAGE_SIZE_Y),
      image_quality("image_quality", -1, "JPEG_QUALITY", IMAGE_QUALITY),
      image_contrast("image_contrast", -1, "CONTRAST", IMAGE_CONTRAST),
      image_brightness("image_brightness", -1, "BRIGHTNESS", IMAGE_BRIGHTNESS),
      image_white_balance("image_white_balance", -1, "WHITE_BALANCE", IMAGE_WHITE_BALANCE),
      image_saturation("image_saturation", -1, "SATURATION", IMAGE_SATURATION),
      image_bitrate("image_bitrate", -1, "BITRATE", IMAGE_BITRATE),
      image_pos_x("image_pos_x", -1, "", IMAGE_POS_X),
      image_pos_y("image_pos_y", -1, "", IMAGE_POS_Y),
      udp_port("udp_port", -1, "STREAMING_PORT", UDP_PORT),
      tcp_port("tcp_port", -1, "CONFIG_PORT", TCP_PORT),
      fps_divisor("fps_divisor", -1, "FRAME_RATE_DIVISOR", FPS_DIVISOR),
      roi_source_size_x("roi_source_size_x", -1, "", ROI_SOURCE_SIZE_X),
      roi_source_size_y("roi_source_size_y", -1, "", ROI_SOURCE_SIZE_Y),
      roi_size_x("roi_size_x", -1, "PICTURE_ROI_SIZE_X", ROI_SIZE_X),
      roi_size_y("roi_size_y", -1, "PICTURE_ROI_SIZE_Y", ROI_SIZE_Y),
      roi_scale_x("roi_scale_x", -1, "PICTURE_ROI_SCALE_X", ROI_SCALE_X),
      roi_scale_y("roi_scale_y", -1, "PICTURE_ROI_SCALE_Y", ROI_SCALE_Y),
      roi_start_x("roi_start_x", -1, "PICTURE_ROI_START_POS_X", ROI_START_X),
      roi_start_y("roi_start_y", -1, "PICTURE_ROI_START_POS_Y", ROI_START_Y),
      window_size_x("window_size_x", -1, "", WINDOW_SIZE_X),
      window_size_y("window_size_y", -1, "", WINDOW_SIZE_Y),
      lane_overlay_x0("lane_overlay_x0", -1, "", LANE_OVERLAY_X0),
      lane_overlay_x3("lane_overlay_x3", -1, "", LANE_OVERLAY_X3),
      lane_overlay_y0("lane_overlay_y0", -1, "", LANE_OVERLAY_Y0),
      lane_overlay_y1("lane_overlay_y1", -1, "", LANE_OVERLAY_Y1),
      lane_overlay_y2("lane_overlay_y2", -1, "", LANE_OVERLAY_Y2),
      lane_overlay_y3("lane_overlay_y3", -1, "", LANE_OVERLAY_Y3),
      text_overlay_pos_x("text_overlay_pos_x", -1, "", TEXT_OVERLAY_POS_X),
      text_overlay_pos_y("text_overlay_pos_y", -1, "", TEXT_OVERLAY_POS_Y),
      text_overlay_size("text_overlay_size", -1, "", TEXT_OVERLAY_SIZE),
      num_elements{&image_size_x,     &image_size_y,      &image_quality,      &image_contrast,   &image_brightness,
                   &image_white_balance, &image_saturation, &image_bitrate,    &image_pos_x,      &image_pos_y,
                   &udp_port,         &tcp_port,          &fps_divisor,        &roi_source_size_x, &roi_source_size_y,
                   &roi_size_x,       &roi_size_y,        &roi_scale_x,        &roi_scale_y,      &roi_start_x,
                   &roi_start_y,      &window_size_x,     &window_size_y,      &lane_overlay_x0,  &lane_overlay_x3,
                   &lane_overlay_y0,  &lane_overlay_y1,   &lane_overlay_y2,    &lane_overlay_y3,  &text_overlay_pos_x,
                   &text_overlay_pos_y, &text_overlay_size},
      mac_address("mac_address", "", "MAC_ADDRESS", MAC_ADDRESS),
      ip_address("ip_address", "", "CAMERA_IP", IP_ADDRESS),
      lane_overlay_angle("lane_overlay_angle", "", "", LANE_OVERLAY_ANGLE),
      lane_overlay_col0_R("lane_overlay_col0_R", "", "", LANE_OVERLAY_COL0R),
      lane_overlay_col0_G("lane_overlay_col0_G", "", "", LANE_OVERLAY_COL0G),
      lane_overlay_col0_B("lane_overlay_col0_B", "", "", LANE_OVERLAY_COL0B),
      lane_overlay_col1_R("lane_overlay_col1_R", "", "", LANE_OVERLAY_COL1R),
      lane_overlay_col1_G("lane_overlay_col1_G", "", "", LANE_OVERLAY_COL1G),
      lane_overlay_col1_B("lane_overlay_col1_B", "", "", LANE_OVERLAY_COL1B),
      lane_overlay_col2_R("lane_overlay_col2_R", "", "", LANE_OVERLAY_COL2R),
      lane_overlay_col2_G("lane_overlay_col2_G", "", "", LANE_OVERLAY_COL2G),
      lane_overlay_col2_B("lane_overlay_col2_B", "", "", LANE_OVERLAY_COL2B),
      text_overlay_text("text_overlay_text", "", "", TEXT_OVERLAY_TEXT),
      text_overlay_colR("text_overlay_colR", "", "", TEXT_OVERLAY_COLR),
      text_overlay_colG("text_overlay_colG", "", "", TEXT_OVERLAY_COLG),
      text_overlay_colB("text_overlay_colB", "", "", TEXT_OVERLAY_COLB),
      string_elements{&mac_address,         &ip_address,          &lane_overlay_angle,  &lane_overlay_col0_R,
                      &lane_overlay_col0_G, &lane_overlay_col0_B, &lane_overlay_col1_R, &lane_overlay_col1_G,
                      &lane_overlay_col1_B, &lane_overlay_col2_R, &lane_overlay_col2_G, &lane_overlay_col2_B,
                      &text_overlay_text,   &text_overlay_colR,   &text_overlay_colG,   &text_overlay_colB},
      temperature("temperature", "", "TEMPERATURE", TEMPERATURE),
      voltage("voltage", "", "SUPPLY_VOLTAGE", VOLTAGE),
      current("current", "", "HEATING_CURRENT", CURRENT),
      serialnumber("serialnumber", "", "SERIAL_NUMBER", SERIALNUMBER),
      article("article", "", "ARTICLE_CODE", ARTICLE),
      rav_identfication("rav_identfication", "", "RAV_IDENT_NUMBER", RAV_IDENTIFIAKTION),
      bootloader("bootloader", "", "BOOTLOADER_VERSION", BOOTLOADER),
      innercore("innercore", "", "INNER_CORE_VERSION", INNERCORE),
      outercore("outercore", "", "OUTER_CORE_VERSION", OUTERCORE),
      app_version("app_version", "", "APPLICATION_VERSION", APP_VERSION),
      fpga_version("fpga_version", "", "FPGA_VERSION", FPGA_VERSION),
      frame_count("frame_count", "0", "", FRAME_COUNT),
      frame_avgrate("frame_avgrate", "0", "", FRAME_AVGRATE),
      frame_currate("frame_currate", "0", "", FRAME_CURRATE),
      frame_curtime("frame_curtime", "0", "", FRAME_CURTIME),
      frame_mintime("frame_mintime", "0", "", FRAME_MINTIME),
      frame_maxtime("frame_maxtime", "0", "", FRAME_MAXTIME),
      flag_elements{&temperature, &voltage,   &current,     &serialnumber,  &article,       &rav_identfication,
                    &bootloader,  &innercore, &outercore,   &app_version,   &fpga_version,  &frame_count,
                    &frame_avgrate, &frame_currate, &frame_curtime, &frame_mintime, &frame_maxtime} {
  // A steady clock does not jump when the system time is set, so time spans measured from here
  // stay right.
  creation_time = std::chrono::steady_clock::now();
}

void QTXCamera2Cache::setName(const std::string& name_) {
  // Parsing runs before the lock is taken, so the regular expression does not hold up other users
  // of the cache.
  const int number = CameraNumberFromName(name_);
  {
    // Name and number change under one lock: a reader holding the mutex cannot see the new name
    // beside the old number.
    std::lock_guard<std::recursive_mutex> lock(mutex);
    name = name_;
    camera_number = number;
  }
  if (number == -1) {
    VLOG_WARN << "Failed to convert camera name (" << name_ << ") to number!";
  }
}

// One uncached element is enough for false. That includes elements without a camera command, such
// as frame_count, so these must be marked as cached too before the answer can be true.
bool QTXCamera2Cache::allCached() const {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  for (auto* e : bool_elements) if (!e->is_cached) return false;
  for (auto* e : num_elements) if (!e->is_cached) return false;
  for (auto* e : string_elements) if (!e->is_cached) return false;
  for (auto* e : flag_elements) if (!e->is_cached) return false;
  return true;
}

// Drops the flags and leaves the values in place. The lock spans the four loops, so another thread
// in allCached sees the flags before or after the change, not halfway.
void QTXCamera2Cache::clearCached() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  for (auto* e : bool_elements) e->is_cached = false;
  for (auto* e : num_elements) e->is_cached = false;
  for (auto* e : string_elements) e->is_cached = false;
  for (auto* e : flag_elements) e->is_cached = false;
}

// A minus sign before the digits counts as text, so cam-5 gives 5 and -1 stays free as the failure
// value.
int CameraNumberFromName(const std::string& name) {
  if (name.size() > kMaxNameLength) return -1;
  static const std::regex kNumberAfterText("[^0-9]+([0-9]+)", std::regex::ECMAScript);
  // Each run of text followed by digits shrinks to the digits, and what does not match is copied:
  // cam12 gives 12, cam1_2 also gives 12, and a bare 12 stays as it is. Text behind the last
  // digits survives too, so cam3x becomes 3x.
  const std::string digits = std::regex_replace(name, kNumberAfterText, "$1");
  // Only an empty name leaves nothing here, since each match keeps at least one digit.
  if (digits.empty()) return -1;
  try {
    // stoi reads the leading digits, so 3x gives 3 and 007 gives 7. It throws for cam, which has
    // no digits, and for a number too large for an int; both end as -1.
    return std::stoi(digits, nullptr, 10);
  } catch (const std::exception&) {
    return -1;
  }
}
