#pragma once
// Glue between the window and the touch parts of the library (not for programs).
#include <wayland-client.h>

#include "wayland_window/wayland_window.h"

// Installs the seat listener that creates the touch device when the seat offers one.
void wl_attach_seat_listener(wayland_objects& w);
// Sets up the route of the five-argument wl_get_window_handle on an existing window.
void wl_setup_touch_route(wayland_objects& w, wl_touch_route_enum route, uint32_t grpc_port);
// A surface-local 24.8 position as a whole pixel: rounded half away from zero, negative
// values as 0, values beyond the unsigned range as its maximum.
uint32_t wl_fixed_to_pixel(wl_fixed_t value);
// Forgets the motion rate limiter's time point, as at the start of the process (tests).
void wl_touch_reset_rate_limiter();

// Stops the process on a broken precondition, naming the condition.
#define WL_REQUIRE(cond) ::wl_require_failed_if(!(cond), #cond)
void wl_require_failed_if(bool failed, const char* condition);
