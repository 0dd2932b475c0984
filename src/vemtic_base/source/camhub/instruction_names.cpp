/*
 * Turns camera instruction numbers into log text by table lookup. Each stream operator hands its
 * value, its own name table and its own fallback text to one shared template, which does the range
 * check. The tables are positional, so their order must follow the enum numbering.
 */
#include "camhub/instruction_names.h"

#include <iterator>

namespace {

// names[k] is the name of member k + 1; the zero member and numbers outside the enum get
// the fallback.
template <std::size_t N>
std::ostream& Print(std::ostream& out, int type, const char* const (&names)[N], const char* fallback) {
  // The lower bound is tested first, so the cast never sees a negative number. With the three
  // control names, 1 prints "stop_all" and 3 prints "update_all", while 0 and 4 print the
  // fallback.
  if (type >= 1 && static_cast<std::size_t>(type) <= N) return out << names[type - 1];
  return out << fallback;
}

constexpr const char* kControlNames[] = {"stop_all", "quit_all", "update_all"};

constexpr const char* kBoolNames[] = {
    "stream", "pipe", "mirror", "flip", "live", "heat", "qtp", "roi", "image_contrast_auto",
    "image_brightness_auto", "image_white_balance_auto", "image_saturation_auto", "lane_overlay_enable",
    "text_overlay_enable"};

// A name inserted in the middle shifts every later one: image_quality is third and so belongs to
// number 3, image_contrast to 4.
constexpr const char* kNumNames[] = {
    "image_size_x",      "image_size_y",      "image_quality",    "image_contrast",      "udp_port",
    "tcp_port",          "fps_divisor",       "roi_size_x",       "roi_size_y",          "roi_scale_x",
    "roi_scale_y",       "roi_start_x",       "roi_start_y",      "shift_x",             "shift_y",
    "image_pos_x",       "image_pos_y",       "roi_source_size_x", "roi_source_size_y",  "window_size_x",
    "window_size_y",     "image_brightness",  "image_white_balance", "image_saturation", "image_bitrate",
    "lane_overlay_x0",   "lane_overlay_x3",   "lane_overlay_y0",  "lane_overlay_y1",     "lane_overlay_y2",
    "lane_overlay_y3",   "text_overlay_pos_x", "text_overlay_pos_y", "text_overlay_size"};

constexpr const char* kStrNames[] = {
    "mac_address",         "ip_address",          "debug_level",         "lane_overlay_angle",
    "lane_overlay_col0_R", "lane_overlay_col0_G", "lane_overlay_col0_B", "lane_overlay_col1_R",
    "lane_overlay_col1_G", "lane_overlay_col1_B", "lane_overlay_col2_R", "lane_overlay_col2_G",
    "lane_overlay_col2_B", "text_overlay_text",   "text_overlay_colR",   "text_overlay_colG",
    "text_overlay_colB"};

// Counting from 1, is_online is number 15, read from index 14.
constexpr const char* kFlagNames[] = {
    "single_shot",   "fpga_reset",    "save_sensor_shift", "temperature",   "voltage",       "current",
    "serialnumber",  "article",       "rav_identfication", "bootloader",    "innercore",     "outercore",
    "app_version",   "fpga_version",  "is_online",         "revision_number", "quit",        "frame_count",
    "frame_avgrate", "frame_currate", "frame_curtime",     "frame_mintime", "frame_maxtime"};

// These catch a dropped name, or a lost comma that would fuse two literals into one. They can't
// catch swapped names, and the counts are written by hand: a member added to an enum prints the
// fallback until its table and count grow too.
static_assert(std::size(kControlNames) == 3);
static_assert(std::size(kBoolNames) == 14);
static_assert(std::size(kNumNames) == 34);
static_assert(std::size(kStrNames) == 17);
static_assert(std::size(kFlagNames) == 23);

}  // namespace

// The operators stand at global scope beside the enums, so argument-dependent lookup finds them
// from inside other namespaces.
std::ostream& operator<<(std::ostream& out, InstrControlType type) {
  return Print(out, type, kControlNames, "Unknown control command");
}
std::ostream& operator<<(std::ostream& out, InstrBoolType type) {
  return Print(out, type, kBoolNames, "Unknown bool command");
}
std::ostream& operator<<(std::ostream& out, InstrNumType type) {
  return Print(out, type, kNumNames, "Unknown num command");
}
std::ostream& operator<<(std::ostream& out, InstrStrType type) {
  return Print(out, type, kStrNames, "Unknown string command");
}
std::ostream& operator<<(std::ostream& out, InstrFlagType type) {
  return Print(out, type, kFlagNames, "Unknown flag command");
}
