#pragma once
// The main program's cache of one camera's settings: what the application wants (value),
// what the camera last reported (cached_value), and the flags that tell the synchroniser
// what to read and what to send. The camera viewer keeps a cache of the same name with other
// fields, so this one lives in its own namespace.
#include <cstdint>
#include <string>
#include <vector>

#include "instruction.pb.h"

namespace camclient {

template <typename V, typename E>
struct CacheElement {
  CacheElement(const char* name, const char* setting_key, E type, V initial)
      : command_name(name), value(initial), cached_value(initial), key(setting_key), instr_type(type) {}
  CacheElement(const CacheElement&) = delete;
  CacheElement& operator=(const CacheElement&) = delete;

  bool is_cached = false;
  bool force_sync = false;
  bool is_set = false;
  const std::string command_name;
  V value;
  V cached_value;
  const std::string key;
  const E instr_type;
  // Counts the application's writes, so that a reply that arrives after a newer write does
  // not overwrite the newer value.
  uint32_t writes = 0;

  // What the application writes: the value, marked as given.
  void Write(const V& v) {
    value = v;
    is_set = true;
    ++writes;
  }
  // Sent even when equal, or given and different from what the camera holds.
  bool Dirty() const { return force_sync || (is_cached && is_set && !(value == cached_value)); }
  // Stores the text and reports whether the element now needs sending.
  bool set(const V& v) {
    Write(v);
    return Dirty();
  }
};

using BoolElement = CacheElement<bool, InstrBoolType>;
using NumElement = CacheElement<int32_t, InstrNumType>;
using StrElement = CacheElement<std::string, InstrStrType>;
using FlagElement = CacheElement<std::string, InstrFlagType>;

// The camera number in a name: every run of non-digits before digits is dropped, then the
// leading decimal number is read; -1 when there is none or it does not fit 32 bits.
int32_t CameraNumberFromName(const std::string& name);

class QTXCamera2Cache {
 public:
  explicit QTXCamera2Cache(const std::string& name);
  QTXCamera2Cache(const QTXCamera2Cache&) = delete;
  QTXCamera2Cache& operator=(const QTXCamera2Cache&) = delete;

  std::string dump() const;
  bool completelyCached() const;
  void clearCached();

  const std::string camera_name;
  const int32_t camera_number;
  bool is_online = false;
  bool is_beeing_synchronized = false;

  BoolElement lane_overlay_enable, text_overlay_enable, stream, pipe, mirror, flip, live, heat, qtp, roi,
      image_contrast_auto, image_brightness_auto, image_white_balance_auto;
  const std::vector<BoolElement*> bool_elements;

  NumElement image_size_x, image_size_y, image_quality, image_contrast, image_brightness, image_white_balance,
      image_saturation, image_bitrate, image_pos_x, image_pos_y, udp_port, tcp_port, fps_divisor,
      roi_source_size_x, roi_source_size_y, roi_size_x, roi_size_y, roi_scale_x, roi_scale_y, roi_start_x,
      roi_start_y, window_size_x, window_size_y, lane_overlay_x0, lane_overlay_x3, lane_overlay_y0,
      lane_overlay_y1, lane_overlay_y2, lane_overlay_y3, text_overlay_pos_x, text_overlay_pos_y, text_overlay_size;
  const std::vector<NumElement*> num_elements;

  StrElement mac_address, ip_address, lane_overlay_angle, lane_overlay_col0_R, lane_overlay_col0_G,
      lane_overlay_col0_B, lane_overlay_col1_R, lane_overlay_col1_G, lane_overlay_col1_B, lane_overlay_col2_R,
      lane_overlay_col2_G, lane_overlay_col2_B, text_overlay_text, text_overlay_colR, text_overlay_colG,
      text_overlay_colB;
  const std::vector<StrElement*> string_elements;

  FlagElement temperature, voltage, current, serialnumber, article, rav_identfication, bootloader, innercore,
      outercore, app_version, fpga_version, frame_count, frame_avgrate, frame_currate, frame_curtime,
      frame_mintime, frame_maxtime;
  const std::vector<FlagElement*> flag_elements;
};

// The six numeric types of the ROI geometry (size, scale and start, x and y).
inline bool IsRoiGeometry(InstrNumType type) { return type >= ROI_SIZE_X && type <= ROI_START_Y; }

}  // namespace camclient
