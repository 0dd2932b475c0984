#pragma once
// One Wayland window on a wl_shell compositor, an EGL surface on it and a textured quad that
// presents a whole frame per call; touches on the window are reported to a local callback
// and can travel to another program over TouchService (touch_route.h).
//
// Presenting program: wl_init, wl_get_window_handle, wl_bind_context, wl_opengl_init, then per
// frame opengl_draw_texture + wl_swap_buffer; at the end opengl_cleanup, wl_destroy_window,
// wl_terminate. Input-only program: wl_init, wl_get_window_handle (route client),
// wl_bind_context, wl_dispatch_blocking in a loop, wl_destroy_window, wl_terminate.
// All operations on one record run on the thread that made the context current.
#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include <cstdint>
#include <memory>
#include <string>

struct wl_display;
struct wl_registry;
struct wl_compositor;
struct wl_shell;
struct wl_seat;
struct wl_surface;
struct wl_shell_surface;
struct wl_egl_window;
struct wl_touch;

class TouchRouteClient;
class TouchRouteServer;

// Kind of a touch event; the same numbers travel as touch_type on the wire. The wire's type
// is open, so any 32-bit value a peer sends is a value of this type too (the fixed underlying
// type) and reaches the callback as it came.
enum wl_touch_enum : int32_t { WL_TOUCH_PRESSED = 0, WL_TOUCH_SLIDE = 1, WL_TOUCH_RELEASED = 2 };

// The largest window side in pixels. The panels of the display are far smaller; a window beyond
// it would need frame buffers whose sizes overflow the driver's 32-bit arithmetic.
constexpr uint32_t wl_window_side_max = 4096;

// Where a window's touches go besides the local callback.
enum wl_touch_route_enum { WL_TOUCH_ROUTE_CLIENT = 1, WL_TOUCH_ROUTE_SERVER = 2 };

// Local touch callback: pixel position and kind.
typedef void (*touch_function_type)(uint32_t x, uint32_t y, wl_touch_enum kind);

struct wayland_window_handles {
  wl_surface* surface;
  wl_shell_surface* shell_surface;
  wl_egl_window* egl_window;
  EGLSurface egl_surface;
};

// One window and its compositor connection. Create it value-initialised: wayland_objects w{};
struct wayland_objects {
  wl_display* display;
  wl_registry* registry;
  wl_compositor* compositor;
  wl_shell* shell;
  wl_seat* seat;
  EGLDisplay egl_display;
  EGLContext egl_context;
  EGLConfig egl_config;
  wayland_window_handles window;
  wl_touch* touch;
  // The touch route of the window: made by wl_get_window_handle, released by wl_destroy_window.
  // A copy of the record (a viewer keeps one) holds the route as well, so it never dangles.
  std::shared_ptr<TouchRouteClient> touch_client;
  std::shared_ptr<TouchRouteServer> touch_server;
  touch_function_type touch_callback;
  uint32_t last_x;
  uint32_t last_y;
  uint32_t width;
  uint32_t height;
  GLint position_location;
  GLint color_location;
  GLint texcoord_location;
  GLuint vertex_buffer;
  GLuint index_buffer;
  GLuint texture;
  GLuint fragment_shader;
  GLuint vertex_shader;
  GLuint program;
  bool gl_ready;
};

bool wl_init(wayland_objects& w);
void registry_add_object(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
// A window side outside 1 .. wl_window_side_max is refused (false, with an error record).
bool wl_get_window_handle(wayland_objects& w, uint32_t width, uint32_t height);
bool wl_get_window_handle(wayland_objects& w, uint32_t width, uint32_t height, wl_touch_route_enum route,
                          uint32_t grpc_port);
bool wl_bind_context(wayland_objects& w);
// Connection and window with the touch route, tried up to `tries` times `pause_ms` apart (the
// compositor may still be starting). A failed try is torn down completely before the next, so
// that each try really starts again. The context is bound afterwards by the presenting thread.
bool wl_open_window(wayland_objects& w, uint32_t width, uint32_t height, wl_touch_route_enum route,
                    uint32_t grpc_port, int tries = 5, int pause_ms = 100);
void wl_show(wayland_objects& w);
void wl_hide(wayland_objects& w);
bool wl_swap_buffer(wayland_objects& w);
bool wl_dispatch(wayland_objects& w);
bool wl_dispatch_blocking(wayland_objects& w);
// Like wl_dispatch_blocking, but also returns (true) as soon as wake_fd becomes readable, so
// that a program can leave its event loop on a signal while no events arrive.
bool wl_dispatch_blocking(wayland_objects& w, int wake_fd);
void wl_register_touch_callback(wayland_objects& w, touch_function_type callback);
// Why the window's route server does not serve ("127.0.0.1:62200: Address already in use");
// empty when it serves or when the window has no route server.
std::string wl_touch_route_fault(const wayland_objects& w);
bool wl_destroy_window(wayland_objects& w);
bool wl_terminate(wayland_objects& w);

bool wl_opengl_init(wayland_objects* w);
GLuint opengl_create_shader(wayland_objects* w, const char* source, GLenum type);
void opengl_draw_texture(wayland_objects* w, const void* pixels, int width, int height);
EGLBoolean opengl_draw_and_swap(wayland_objects* w, const void* pixels, int width, int height);
void opengl_cleanup(wayland_objects* w);
std::string egl_error_string();
// Name of an EGL error code ("UNKNOWN" outside EGL_SUCCESS .. EGL_CONTEXT_LOST).
std::string egl_error_name(EGLint code);

// The flag file that tells touchfeed the main program's window exists.
std::string wayland_ready_flag_path();
// Creates the (empty) flag file when it does not exist yet; false when it cannot be created.
bool wl_create_ready_flag();
