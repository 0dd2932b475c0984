#pragma once
// What the viewer knows about one camera's settings: per setting its key, the camera command
// name of the frames, the instruction type of the camera command schema, the value last read
// from or acknowledged by the camera, and whether that value is known. The elements are fixed
// members named by their keys; the four lists walk them in table order.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

template <typename T>
struct CacheElement {
  CacheElement(const std::string& key_, const T& initial, const std::string& command_, uint32_t type_)
      : key(key_), requested_value(initial), camera_value(initial), command(command_), type(type_) {}

  bool is_cached = false;
  bool is_dirty = false;
  bool is_set = false;
  std::string key;
  T requested_value;
  T camera_value;
  std::string command;  // empty: the setting lives in the viewer only
  uint32_t type;
};

using CacheBoolElement = CacheElement<bool>;
using CacheNumElement = CacheElement<int32_t>;
using CacheStringElement = CacheElement<std::string>;

class QTXCamera2Cache {
 public:
  // A cache whose camera is named at once; a name without a number is logged as a warning.
  explicit QTXCamera2Cache(const std::string& name);
  // A cache whose camera gets its name later (setName), when the program knows it: the
  // placeholder name "TODO", camera number -1 and no warning.
  struct NamedLater {};
  explicit QTXCamera2Cache(NamedLater);
  QTXCamera2Cache(const QTXCamera2Cache&) = delete;
  QTXCamera2Cache& operator=(const QTXCamera2Cache&) = delete;

  // The camera's name and the number taken from it; a name without a number is logged as a
  // warning, with that name.
  void setName(const std::string& name);

  // Every element of the four lists has a camera value.
  bool allCached() const;
  // Marks every element of the four lists unknown.
  void clearCached();

  // Serialises every reader and writer of the elements and flags (handler threads, the
  // monitor thread and the main thread share the cache).
  mutable std::recursive_mutex mutex;

  std::string name;
  int camera_number = -1;
  bool is_online = false;
  bool is_synched = false;
  bool is_valid = true;
  std::chrono::steady_clock::time_point creation_time{};

  CacheBoolElement lane_overlay_enable, text_overlay_enable, stream, pipe, mirror, flip, live, heat, qtp, roi,
      image_contrast_auto, image_brightness_auto, image_white_balance_auto;
  std::vector<CacheBoolElement*> bool_elements;

  CacheNumElement image_size_x, image_size_y, image_quality, image_contrast, image_brightness, image_white_balance,
      image_saturation, image_bitrate, image_pos_x, image_pos_y, udp_port, tcp_port, fps_divisor, roi_source_size_x,
      roi_source_size_y, roi_size_x, roi_size_y, roi_scale_x, roi_scale_y, roi_start_x, roi_start_y, window_size_x,
      window_size_y, lane_overlay_x0, lane_overlay_x3, lane_overlay_y0, lane_overlay_y1, lane_overlay_y2,
      lane_overlay_y3, text_overlay_pos_x, text_overlay_pos_y, text_overlay_size;
  std::vector<CacheNumElement*> num_elements;

  CacheStringElement mac_address, ip_address, lane_overlay_angle, lane_overlay_col0_R, lane_overlay_col0_G,
      lane_overlay_col0_B, lane_overlay_col1_R, lane_overlay_col1_G, lane_overlay_col1_B, lane_overlay_col2_R,
      lane_overlay_col2_G, lane_overlay_col2_B, text_overlay_text, text_overlay_colR, text_overlay_colG,
      text_overlay_colB;
  std::vector<CacheStringElement*> string_elements;

  CacheStringElement temperature, voltage, current, serialnumber, article, rav_identfication, bootloader, innercore,
      outercore, app_version, fpga_version, frame_count, frame_avgrate, frame_currate, frame_curtime, frame_mintime,
      frame_maxtime;
  std::vector<CacheStringElement*> flag_elements;
};

// The number in a camera name ("camera3" -> 3, "cam1_cam2" -> 12); -1 when there is none.
int CameraNumberFromName(const std::string& name);
