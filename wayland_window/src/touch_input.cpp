// Touches of the compositor on a window: pixel positions for the local callback, and the
// route that carries them to another program.
#include <wayland-client.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

#include "display_std_lib/clock.h"
#include "display_std_lib/logging.h"
#include "wayland_window/touch_route.h"
#include "window_internal.h"

namespace {

// Slides go out at most once per 10 ms for the whole process; presses and releases always.
constexpr int64_t kSlideIntervalNs = 10'000'000;
// The first motion only starts the interval and is normally held back. Motions at 0, 5, 10, 12,
// 20, 25 and 31 ms send those at 10, 20 and 31. Windows and fingers all share this state.
bool g_motion_seen = false;
// Time of the last slide sent or, until there is one, of the first motion.
int64_t g_last_slide_ns = 0;

void touch_handle_down(void* data, wl_touch*, uint32_t /*serial*/, uint32_t /*time*/, wl_surface*, int32_t /*id*/,
                       wl_fixed_t fx, wl_fixed_t fy) {
  auto& w = *static_cast<wayland_objects*>(data);
  // Kept in the record because a release event carries no position; touch_handle_up reports
  // whatever was stored last, by whichever finger.
  w.last_x = wl_fixed_to_pixel(fx);
  w.last_y = wl_fixed_to_pixel(fy);
  if (w.touch_callback) w.touch_callback(w.last_x, w.last_y, WL_TOUCH_PRESSED);
  if (w.touch_client) {
    // Comes after the local callback, since the send can hold this thread until the reply or its
    // deadline. A touch that fails is not sent again.
    w.touch_client->TouchSend(static_cast<int>(w.last_x), static_cast<int>(w.last_y), WL_TOUCH_PRESSED);
  }
}

void touch_handle_up(void* data, wl_touch*, uint32_t /*serial*/, uint32_t /*time*/, int32_t /*id*/) {
  auto& w = *static_cast<wayland_objects*>(data);
  if (w.touch_callback) w.touch_callback(w.last_x, w.last_y, WL_TOUCH_RELEASED);
  if (w.touch_client) {
    w.touch_client->TouchSend(static_cast<int>(w.last_x), static_cast<int>(w.last_y), WL_TOUCH_RELEASED);
  }
}

void touch_handle_motion(void* data, wl_touch*, uint32_t /*time*/, int32_t /*id*/, wl_fixed_t fx, wl_fixed_t fy) {
  auto& w = *static_cast<wayland_objects*>(data);
  if (!g_motion_seen) {
    g_motion_seen = true;
    g_last_slide_ns = vemtic::MonotonicNs();
  }
  // Stored before the rate check, so a release carries the newest position even when the slide
  // that led there was held back.
  w.last_x = wl_fixed_to_pixel(fx);
  w.last_y = wl_fixed_to_pixel(fy);
  if (w.touch_callback) w.touch_callback(w.last_x, w.last_y, WL_TOUCH_SLIDE);
  const int64_t now = vemtic::MonotonicNs();
  if (now - g_last_slide_ns < kSlideIntervalNs) return;
  // Tested before the time is stored, so a window without a client does not use up the interval of
  // one that has it.
  if (!w.touch_client) return;
  g_last_slide_ns = now;
  w.touch_client->TouchSend(static_cast<int>(w.last_x), static_cast<int>(w.last_y), WL_TOUCH_SLIDE);
}

// These stay as empty functions because libwayland aborts when an event arrives for a null
// listener entry.
void touch_ignore_frame(void*, wl_touch*) {}
void touch_ignore_cancel(void*, wl_touch*) {}
void touch_ignore_shape(void*, wl_touch*, int32_t, wl_fixed_t, wl_fixed_t) {}
void touch_ignore_orientation(void*, wl_touch*, int32_t, wl_fixed_t) {}

const wl_touch_listener kTouchListener = {
    touch_handle_down,  touch_handle_up,    touch_handle_motion,      touch_ignore_frame,
    touch_ignore_cancel, touch_ignore_shape, touch_ignore_orientation,
};

void seat_handle_capabilities(void* data, wl_seat* seat, uint32_t caps) {
  auto& w = *static_cast<wayland_objects*>(data);
  if (caps & WL_SEAT_CAPABILITY_TOUCH) {
    // The seat may announce touch again; a second device would deliver each touch twice.
    if (w.touch == nullptr) {
      w.touch = wl_seat_get_touch(seat);
      wl_touch_set_user_data(w.touch, &w);
      wl_touch_add_listener(w.touch, &kTouchListener, &w);
    }
  } else if (w.touch != nullptr) {
    wl_touch_destroy(w.touch);
    w.touch = nullptr;
  }
}

void seat_ignore_name(void*, wl_seat*, const char*) {}

const wl_seat_listener kSeatListener = {seat_handle_capabilities, seat_ignore_name};

}  // namespace

// wl_fixed_t counts 1/256 pixel: 10.5 arrives as 2688 and gives 11. Negative positions, from a
// finger that slid off the surface, become 0 before the cast, which is undefined for them.
uint32_t wl_fixed_to_pixel(wl_fixed_t value) {
  const double rounded = std::round(static_cast<double>(value) / 256.0);
  if (rounded <= 0.0) return 0;
  if (rounded >= static_cast<double>(std::numeric_limits<uint32_t>::max())) {
    return std::numeric_limits<uint32_t>::max();
  }
  return static_cast<uint32_t>(rounded);
}

void wl_touch_reset_rate_limiter() {
  g_motion_seen = false;
  g_last_slide_ns = 0;
}

void wl_attach_seat_listener(wayland_objects& w) { wl_seat_add_listener(w.seat, &kSeatListener, &w); }

void wl_setup_touch_route(wayland_objects& w, wl_touch_route_enum route, uint32_t grpc_port) {
  if (route == WL_TOUCH_ROUTE_CLIENT) {
    // The whole surface takes input again: this window exists to catch touches.
    wl_surface_set_input_region(w.window.surface, nullptr);
    // The input region is pending state and takes effect only with this commit.
    wl_surface_commit(w.window.surface);
    w.touch_client.reset(new (std::nothrow) TouchRouteClient(grpc_port));
  } else if (route == WL_TOUCH_ROUTE_SERVER) {
    // The server starts without a callback, even if the record has one, so
    // wl_register_touch_callback has to be called after this. If the allocation fails the pointer
    // stays null, which the users of it check.
    w.touch_server.reset(new (std::nothrow) TouchRouteServer(grpc_port));
  }
}

std::string wl_touch_route_fault(const wayland_objects& w) {
  // An empty result means either that the server runs or that the window has none.
  return w.touch_server && !w.touch_server->Running() ? w.touch_server->Fault() : std::string();
}

void wl_register_touch_callback(wayland_objects& w, touch_function_type callback) {
  VLOG_INFO << "wl_register_touch_callback: register touch callback";
  w.touch_callback = callback;
  if (w.touch_server) w.touch_server->SetCallback(callback);
}
