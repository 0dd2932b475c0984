#pragma once
// The camera functions of the main program: setters that only write the selected camera's
// cache, queries that read it, and the three control operations that call camhub directly.
// Results: 0 done, 1 empty camera name, 2 camera offline, 3 no camera selected (or, for
// camera_set_position, an unsupported coordinate system; for camera_stop_all, not confirmed).
#include <array>
#include <cstdint>
#include <string>

#include "camclient/camhub_client.h"

namespace camclient {

using errorcode = uint32_t;

class CameraInterface {
 public:
  explicit CameraInterface(CamhubClient& client) : client_(client) {}

  errorcode camera_select(const char* name);
  errorcode camera_start();
  errorcode camera_stop();
  errorcode camera_show(uint32_t show);
  errorcode camera_set_position(uint32_t x, uint32_t y, uint32_t coordsys, uint32_t mode);
  errorcode camera_get_position(uint32_t* x, uint32_t* y);
  errorcode camera_set_size(uint32_t x, uint32_t y);
  errorcode camera_set_brightness(uint32_t v);
  errorcode camera_set_contrast(uint32_t v);
  errorcode camera_set_white_balance(uint32_t v);
  errorcode camera_set_saturation(uint32_t v);
  errorcode camera_set_bitrate(uint32_t v);
  errorcode camera_set_quality(uint32_t v);
  errorcode camera_set_priority(uint32_t v);
  errorcode camera_set_mirror(uint32_t v);
  errorcode camera_set_flip(uint32_t v);
  errorcode camera_set_liveind(uint32_t v);
  errorcode camera_roi_enable(uint32_t v);
  errorcode camera_set_lane_overlay_enable(uint32_t v);
  errorcode camera_set_text_overlay_enable(uint32_t v);
  errorcode camera_set_brightness_auto();
  errorcode camera_set_contrast_auto();
  errorcode camera_set_white_balance_auto();
  errorcode camera_set_roi_size(uint32_t x, uint32_t y);
  errorcode camera_set_roi_scale(uint32_t x, uint32_t y);
  errorcode camera_set_roi_start_pos(uint32_t x, uint32_t y);
  errorcode camera_roi_source_size(uint32_t x, uint32_t y);
  errorcode camera_set_window_size(uint32_t x, uint32_t y);
  errorcode camera_set_text_overlay_data(int32_t x, int32_t y, uint32_t size, const std::array<std::string, 4>& texts);
  errorcode camera_set_lane_overlay_data(const std::array<uint32_t, 6>& numbers,
                                         const std::array<std::string, 10>& texts);
  errorcode camera_check_available();
  errorcode camera_get_information(uint32_t item, uint32_t* answer);
  errorcode camera_close();
  errorcode camera_update();
  errorcode camera_stop_all();
  errorcode camera_set_selected_to(const char* name);
  errorcode camera_set_rotation(uint32_t v);
  errorcode camera_set_sharp(uint32_t v);
  errorcode camera_delete_image();
  errorcode camera_use_internal_settings();
  errorcode camera_set_tuple_value(uint32_t feature, uint32_t value);
  errorcode camera_get_tuple_value(uint32_t feature, uint32_t* value);
  uint32_t camera_get_selected_index();
  std::string camera_selected_name();
  // Prints the dump of camera n's cache on standard output (and returns it).
  std::string dump_camera_cache(int32_t n);

 private:
  template <typename... A>
  CacheContainer* Enter(const char* op, const char* prefix, const A&... args);
  template <typename Element, typename V, typename... A>
  errorcode Set(const char* op, const char* prefix, Element QTXCamera2Cache::*element, V value, const A&... args);
  errorcode RoiPair(const char* op, NumElement QTXCamera2Cache::*xe, NumElement QTXCamera2Cache::*ye,
                    bool withdraws_size, uint32_t x, uint32_t y);
  errorcode NotImplemented(const char* op);

  CamhubClient& client_;
};

// The leading decimal number of a text (white space and a sign allowed); 0 when there is
// none or it does not fit 32 bits.
int32_t LeadingInteger(const std::string& text);
// Piece i of a dotted version text as a number; 0 when there is no such piece.
int32_t VersionNumber(const std::string& text, std::size_t i);

// Creates the window-ready flag that the touch feed and the camera viewers wait for.
errorcode camera_init();

// The program's camera functions on the one client.
CameraInterface& GlobalCameraInterface();

// What the application shell and the engine's camera module call directly.
errorcode camera_close();
errorcode camera_update();
errorcode camera_stop_all();
void dump_camera_cache(int32_t n);

}  // namespace camclient
