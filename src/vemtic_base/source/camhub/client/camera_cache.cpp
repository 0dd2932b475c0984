/*
 * Keeps the last known settings and readings of one camera, each in an element with a value and an
 * is_cached flag. The constructor creates the elements and enters their addresses in four lists:
 * bool, number, string and flag. dump, completelyCached and clearCached reach the elements through
 * these lists only, so one that is missing from its list is passed over by all three. No lock is
 * taken here.
 */
#include "camclient/camera_cache.h"

#include <iomanip>
#include <sstream>

#include "display_std_lib/logging.h"

namespace camclient {

// "cam2_front17" gives 217, as the digits of both runs are joined. A name without digits, an empty
// one, or a number above INT32_MAX gives -1 and a warning, so -1 cannot be mistaken for a parsed
// number.
int32_t CameraNumberFromName(const std::string& name) {
  // Each run of non-digits that digits follow is dropped and a trailing run is kept, so the
  // number is the digits of the name read as one decimal number. A plain scan: a regular
  // expression engine recurses per character and overflows the stack on long names.
  int64_t number = 0;
  // Tells "cam0", which is number 0, from "cam", which has no number.
  bool any = false;
  for (const char c : name) {
    // Compared as plain characters: this does not depend on the locale and also holds for bytes
    // that are negative as char.
    if (c < '0' || c > '9') continue;
    any = true;
    number = number * 10 + (c - '0');
    // Checked after each digit, so the value before a step is at most INT32_MAX and ten times that
    // plus 9 fits easily in 64 bits. 2147483647 passes, 2147483648 does not.
    if (number > INT32_MAX) {
      // Clearing the flag sends an overflow down the same path as a name without digits.
      any = false;
      break;
    }
  }
  if (!any) {
    VLOG_WARN << "Failed to convert camera name (" << name << ") to number!";
    return -1;
  }
  // Lossless, as the loop left a value from 0 to INT32_MAX.
  return static_cast<int32_t>(number);
}

// The lists hold addresses of this object's own members, so a memberwise copy would have lists
// that point into the source object. A new element has to be entered in the list of its type as
// well. The type decides, not the meaning: the overlay colour parts and the angle are kept as
// strings. The last argument (false, -1, "" or "0") is only a starting value, and is_cached tells
// whether a value counts. The number is taken from the parameter, not from camera_name, so it does
// not depend on the order of the members.
QTXCamera2Cache::QTXCamera2Cache(const std::string& name)
    : camera_name(name),
      camera_number(CameraNumberFromName(name)),
      lane_overlay_enable("lane_overlay_enable", "", LANE_OVERLAY_ENABLE, false),
      text_overlay_enable("text_overlay_enable", "", TEXT_OVERLAY_ENABLE, false),
      stream("stream", "CAMERA_STREAMING", STREAM, false),
      pipe("pipe", "", PIPE, false),
      mirror("mirror", "PICTURE_MIRROR", MIRROR, false),
      flip("flip", "PICTURE_FLIP", FLIP, false),
      live("live", "LIVE_INDICATOR", LIVE, false),
      heat("heat", "HEATING", HEAT, false),
      qtp("qtp", "QTP_STATUS", QTP, false),
      roi("roi", "PICTURE_ROI_ENABLE", ROI, false),
      image_contrast_auto("image_contrast_auto", "CONTRAST_AUTOMATIC", IMAGE_CONTRAST_AUTO, false),
      image_brightness_auto("image_brightness_auto", "BRIGHTNESS_AUTOMATIC", IMAGE_BRIGHTNESS_AUTO, false),
      image_white_balance_auto("image_white_balance_auto", "WHITE_BALANCE_AUTOMATIC", IMAGE_WHITE_BALANCE_AUTO,
                               false),
      bool_elements{&lane_overlay_enable, &text_overlay_enable, &stream, &pipe, &mirror, &flip, &live,
                    &heat, &qtp, &roi, &image_contrast_auto, &image_brightness_auto, &image_white_balance_auto},
      image_size_x("image_size_x", "PICTURE_SIZE_X", IMAGE_SIZE_X, -1),
      image_size_y("image_size_y", "PICTURE_SIZE_Y", IMAGE_SIZE_Y, -1),
      image_quality("image_quality", "JPEG_QUALITY", IMAGE_QUALITY, -1),
      image_contrast("image_contrast", "CONTRAST", IMAGE_CONTRAST, -1),
      image_brightness("image_brightness", "BRIGHTNESS", IMAGE_BRIGHTNESS, -1),
      image_white_balance("image_white_balance", "WHITE_BALANCE", IMAGE_WHITE_BALANCE, -1),
      image_saturation("image_saturation", "SATURATION", IMAGE_SATURATION, -1),
      image_bitrate("image_bitrate", "BITRATE", IMAGE_BITRATE, -1),
      image_pos_x("image_pos_x", "", IMAGE_POS_X, -1),
      image_pos_y("image_pos_y", "", IMAGE_POS_Y, -1),
      udp_port("udp_port", "STREAMING_PORT", UDP_PORT, -1),
      tcp_port("tcp_port", "CONFIG_PORT", TCP_PORT, -1),
      fps_divisor("fps_divisor", "FRAME_RATE_DIVISOR", FPS_DIVISOR, -1),
      roi_source_size_x("roi_source_size_x", "", ROI_SOURCE_SIZE_X, -1),
      roi_source_size_y("roi_source_size_y", "", ROI_SOURCE_SIZE_Y, -1),
      roi_size_x("roi_size_x", "PICTURE_ROI_SIZE_X", ROI_SIZE_X, -1),
      roi_size_y("roi_size_y", "PICTURE_ROI_SIZE_Y", ROI_SIZE_Y, -1),
      roi_scale_x("roi_scale_x", "PICTURE_ROI_SCALE_X", ROI_SCALE_X, -1),
      roi_scale_y("roi_scale_y", "PICTURE_ROI_SCALE_Y", ROI_SCALE_Y, -1),
      roi_start_x("roi_start_x", "PICTURE_ROI_START_POS_X", ROI_START_X, -1),
      roi_start_y("roi_start_y", "PICTURE_ROI_START_POS_Y", ROI_START_Y, -1),
      window_size_x("window_size_x", "", WINDOW_SIZE_X, -1),
      window_size_y("window_size_y", "", WINDOW_SIZE_Y, -1),
      lane_overlay_x0("lane_overlay_x0", "", LANE_OVERLAY_X0, -1),
      lane_overlay_x3("lane_overlay_x3", "", LANE_OVERLAY_X3, -1),
      lane_overlay_y0("lane_overlay_y0", "", LANE_OVERLAY_Y0, -1),
      lane_overlay_y1("lane_overlay_y1", "", LANE_OVERLAY_Y1, -1),
      lane_overlay_y2("lane_overlay_y2", "", LANE_OVERLAY_Y2, -1),
      lane_overlay_y3("lane_overlay_y3", "", LANE_OVERLAY_Y3, -1),
      text_overlay_pos_x("text_overlay_pos_x", "", TEXT_OVERLAY_POS_X, -1),
      text_overlay_pos_y("text_overlay_pos_y", "", TEXT_OVERLAY_POS_Y, -1),
      text_overlay_size("text_overlay_size", "", TEXT_OVERLAY_SIZE, -1),
      num_elements{&image_size_x,      &image_size_y,      &image_quality,     &image_contrast,
                   &image_brightness,  &image_white_balance, &image_saturation, &image_bitrate,
                   &image_pos_x,       &image_pos_y,       &udp_port,          &tcp_port,
                   &fps_divisor,       &roi_source_size_x, &roi_source_size_y, &roi_size_x,
                   &roi_size_y,        &roi_scale_x,       &roi_scale_y,       &roi_start_x,
                   &roi_start_y,       &window_size_x,     &window_size_y,     &lane_overlay_x0,
                   &lane_overlay_x3,   &lane_overlay_y0,   &lane_overlay_y1,   &lane_overlay_y2,
                   &lane_overlay_y3,   &text_overlay_pos_x, &text_overlay_pos_y, &text_overlay_size},
      mac_address("mac_address", "MAC_ADDRESS", MAC_ADDRESS, ""),
      ip_address("ip_address", "CAMERA_IP", IP_ADDRESS, ""),
      lane_overlay_angle("lane_overlay_angle", "", LANE_OVERLAY_ANGLE, ""),
      lane_overlay_col0_R("lane_overlay_col0_R", "", LANE_OVERLAY_COL0R, ""),
      lane_overlay_col0_G("lane_overlay_col0_G", "", LANE_OVERLAY_COL0G, ""),
      lane_overlay_col0_B("lane_overlay_col0_B", "", LANE_OVERLAY_COL0B, ""),
      lane_overlay_col1_R("lane_overlay_col1_R", "", LANE_OVERLAY_COL1R, ""),
      lane_overlay_col1_G("lane_overlay_col1_G", "", LANE_OVERLAY_COL1G, ""),
      lane_overlay_col1_B("lane_overlay_col1_B", "", LANE_OVERLAY_COL1B, ""),
      lane_overlay_col2_R("lane_overlay_col2_R", "", LANE_OVERLAY_COL2R, ""),
      lane_overlay_col2_G("lane_overlay_col2_G", "", LANE_OVERLAY_COL2G, ""),
      lane_overlay_col2_B("lane_overlay_col2_B", "", LANE_OVERLAY_COL2B, ""),
      text_overlay_text("text_overlay_text", "", TEXT_OVERLAY_TEXT, ""),
      text_overlay_colR("text_overlay_colR", "", TEXT_OVERLAY_COLR, ""),
      text_overlay_colG("text_overlay_colG", "", TEXT_OVERLAY_COLG, ""),
      text_overlay_colB("text_overlay_colB", "", TEXT_OVERLAY_COLB, ""),
      string_elements{&mac_address,         &ip_address,          &lane_overlay_angle,  &lane_overlay_col0_R,
                      &lane_overlay_col0_G, &lane_overlay_col0_B, &lane_overlay_col1_R, &lane_overlay_col1_G,
                      &lane_overlay_col1_B, &lane_overlay_col2_R, &lane_overlay_col2_G, &lane_overlay_col2_B,
                      &text_overlay_text,   &text_overlay_colR,   &text_overlay_colG,   &text_overlay_colB},
      temperature("temperature", "TEMPERATURE", TEMPERATURE, ""),
      voltage("voltage", "SUPPLY_VOLTAGE", VOLTAGE, ""),
      current("current", "HEATING_CURRENT", CURRENT, ""),
      serialnumber("serialnumber", "SERIAL_NUMBER", SERIALNUMBER, ""),
      article("article", "ARTICLE_CODE", ARTICLE, ""),
      rav_identfication("rav_identfication", "RAV_IDENT_NUMBER", RAV_IDENTIFIAKTION, ""),
      bootloader("bootloader", "BOOTLOADER_VERSION", BOOTLOADER, ""),
      innercore("innercore", "INNER_CORE_VERSION", INNERCORE, ""),
      outercore("outercore", "OUTER_CORE_VERSION", OUTERCORE, ""),
      app_version("app_version", "APPLICATION_VERSION", APP_VERSION, ""),
      fpga_version("fpga_version", "FPGA_VERSION", FPGA_VERSION, ""),
      frame_count("frame_count", "", FRAME_COUNT, "0"),
      frame_avgrate("frame_avgrate", "", FRAME_AVGRATE, "0"),
      frame_currate("frame_currate", "", FRAME_CURRATE, "0"),
      frame_curtime("frame_curtime", "", FRAME_CURTIME, "0"),
      frame_mintime("frame_mintime", "", FRAME_MINTIME, "0"),
      frame_maxtime("frame_maxtime", "", FRAME_MAXTIME, "0"),
      flag_elements{&temperature,  &voltage,       &current,       &serialnumber,  &article,       &rav_identfication,
                    &bootloader,   &innercore,     &outercore,     &app_version,   &fpga_version,  &frame_count,
                    &frame_avgrate, &frame_currate, &frame_curtime, &frame_mintime, &frame_maxtime} {}

namespace {

// A template because the four lists point to different element types; it needs just command_name,
// is_cached and cached_value. It writes one row per element, in list order.
template <typename List>
void DumpList(std::ostringstream& out, const List& list) {
  for (const auto* e : list) {
    // The width holds for the next output only, so it is set again in each row. A name longer than
    // 20 characters is not cut but pushes the bar to the right.
    out << std::left << std::setw(20) << e->command_name;
    // The value is left out here because it may be a starting value or one from before
    // clearCached.
    if (!e->is_cached) {
      out << "| not-cached\n";
    } else {
      // The stream is not set to boolalpha, so a bool value appears as 1 or 0, unlike the words in
      // the two head lines of dump.
      out << "| " << e->cached_value << "\n";
    }
  }
}

// Stops at the first element that is not cached; an empty list counts as fully cached.
template <typename List>
bool AllCached(const List& list) {
  for (const auto* e : list) {
    if (!e->is_cached) return false;
  }
  return true;
}

// Drops only the flag and leaves cached_value as it was, so readers have to look at is_cached
// first. The const covers the list and its pointers, not the elements they point to.
template <typename List>
void ClearList(const List& list) {
  for (auto* e : list) e->is_cached = false;
}

}  // namespace

// Gives a text snapshot: the two state lines, then the bool, number, string and flag lists with an
// empty line between them. It changes nothing.
std::string QTXCamera2Cache::dump() const {
  std::ostringstream out;
  out << "is_online = " << (is_online ? "true" : "false") << "\n";
  out << "is_synched = " << (is_beeing_synchronized ? "true" : "false") << "\n";
  DumpList(out, bool_elements);
  out << "\n";
  DumpList(out, num_elements);
  out << "\n";
  DumpList(out, string_elements);
  out << "\n";
  DumpList(out, flag_elements);
  return out.str();
}

// True only when every element of all four lists is cached. The readings count as much as the
// settings: if frame_maxtime alone is missing, the result is false. Whether the camera is online
// plays no part.
bool QTXCamera2Cache::completelyCached() const {
  return AllCached(bool_elements) && AllCached(num_elements) && AllCached(string_elements) &&
         AllCached(flag_elements);
}

// Afterwards completelyCached is false until each element has been cached again. The starting
// values do not come back: a udp_port of 5000 stays 5000 but is shown as not cached. The camera's
// name, its number and the online and synchronization states are left alone.
void QTXCamera2Cache::clearCached() {
  ClearList(bool_elements);
  ClearList(num_elements);
  ClearList(string_elements);
  ClearList(flag_elements);
}

}  // namespace camclient
