/*
 * Adapts the engine's camera calls to the program's one CameraInterface. EngineCameraClient keeps
 * no state of its own: each override passes its arguments on in the same order and hands back the
 * result as it came. CameraClientServices puts that adapter and the two lifecycle callbacks into a
 * services value, which has to reach the engine before its camera calls can arrive here. Selection
 * and settings therefore live behind GlobalCameraInterface(), shared with other code that uses it.
 */
#include "camclient_engine/camera_client_link.h"

#include "camclient/camera_interface.h"
#include "vemtic_engine/psd_sys_services.h"

namespace camclient {

namespace {

// The engine's view of the camera functions, all on the program's one client.
class EngineCameraClient : public PsCameraClient {
 public:
  // Returns an index, not an error code, so 0 here must not be read as "done".
  uint32_t camera_get_selected_index() override { return Api().camera_get_selected_index(); }
  errorcode_t camera_select(const char* name) override { return Api().camera_select(name); }
  errorcode_t camera_set_selected_to(const char* name) override { return Api().camera_set_selected_to(name); }
  errorcode_t camera_start() override { return Api().camera_start(); }
  errorcode_t camera_stop() override { return Api().camera_stop(); }
  errorcode_t camera_show(uint32_t on) override { return Api().camera_show(on); }
  errorcode_t camera_set_position(uint32_t x, uint32_t y, uint32_t system, uint32_t mode) override {
    return Api().camera_set_position(x, y, system, mode);
  }
  errorcode_t camera_set_size(uint32_t a, uint32_t b) override { return Api().camera_set_size(a, b); }
  errorcode_t camera_set_window_size(uint32_t a, uint32_t b) override { return Api().camera_set_window_size(a, b); }
  errorcode_t camera_set_roi_size(uint32_t a, uint32_t b) override { return Api().camera_set_roi_size(a, b); }
  errorcode_t camera_set_roi_scale(uint32_t a, uint32_t b) override { return Api().camera_set_roi_scale(a, b); }
  errorcode_t camera_set_roi_start_pos(uint32_t a, uint32_t b) override {
    return Api().camera_set_roi_start_pos(a, b);
  }
  errorcode_t camera_roi_source_size(uint32_t a, uint32_t b) override { return Api().camera_roi_source_size(a, b); }
  errorcode_t camera_set_brightness(uint32_t v) override { return Api().camera_set_brightness(v); }
  errorcode_t camera_set_contrast(uint32_t v) override { return Api().camera_set_contrast(v); }
  errorcode_t camera_set_quality(uint32_t v) override { return Api().camera_set_quality(v); }
  errorcode_t camera_set_mirror(uint32_t v) override { return Api().camera_set_mirror(v); }
  errorcode_t camera_set_flip(uint32_t v) override { return Api().camera_set_flip(v); }
  errorcode_t camera_set_liveind(uint32_t v) override { return Api().camera_set_liveind(v); }
  errorcode_t camera_set_priority(uint32_t v) override { return Api().camera_set_priority(v); }
  errorcode_t camera_roi_enable(uint32_t v) override { return Api().camera_roi_enable(v); }
  errorcode_t camera_set_rotation(uint32_t v) override { return Api().camera_set_rotation(v); }
  errorcode_t camera_set_sharp(uint32_t v) override { return Api().camera_set_sharp(v); }
  // The array types fix the counts at compile time: six numbers and ten texts, as many as the
  // cache has numeric lane elements (x0, x3, y0 to y3) and lane texts (the angle plus three
  // colours of three parts). The order inside the arrays is not checked here.
  errorcode_t camera_set_lane_overlay_data(const std::array<uint32_t, 6>& coordinates,
                                           const std::array<std::string, 10>& texts) override {
    return Api().camera_set_lane_overlay_data(coordinates, texts);
  }
  // The position is signed, unlike that of camera_set_position, so a negative x or y passes
  // through unchanged.
  errorcode_t camera_set_text_overlay_data(int32_t x, int32_t y, uint32_t size,
                                           const std::array<std::string, 4>& texts) override {
    return Api().camera_set_text_overlay_data(x, y, size, texts);
  }
  errorcode_t camera_set_lane_overlay_enable(uint32_t on) override { return Api().camera_set_lane_overlay_enable(on); }
  errorcode_t camera_set_text_overlay_enable(uint32_t on) override { return Api().camera_set_text_overlay_enable(on); }
  errorcode_t camera_check_available() override { return Api().camera_check_available(); }
  errorcode_t camera_get_information(uint32_t item, uint32_t* value) override {
    return Api().camera_get_information(item, value);
  }
  errorcode_t camera_stop_all() override { return Api().camera_stop_all(); }

 private:
  // The client is made on the first camera call, not during static initialisation.
  static CameraInterface& Api() { return GlobalCameraInterface(); }
};

}  // namespace

// Takes the services by value: fields other than the three set here keep what the caller filled
// in, and the caller must use the returned copy, since its own argument stays as it was.
RuntimeContainerServices CameraClientServices(RuntimeContainerServices services) {
  // Static because the returned services hold a bare pointer to it, which must outlive this call;
  // repeated calls hand out the same object.
  static EngineCameraClient client;
  services.camera_client = &client;
  // The qualified name picks the namespace's free function, and the cast turns its plain uint32_t
  // result into the engine's type without changing the number.
  services.camera_init = [] { return static_cast<errorcode_t>(camclient::camera_init()); };
  services.camera_close = [] { return static_cast<errorcode_t>(camclient::camera_close()); };
  return services;
}

}  // namespace camclient
