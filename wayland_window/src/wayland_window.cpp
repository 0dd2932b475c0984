// Window life cycle in the order things happen: connection and globals, EGL display and
// context, window and surface, the textured quad, and the teardown that mirrors it.
#include "wayland_window/wayland_window.h"

#include <EGL/eglext.h>
#include <GLES2/gl2ext.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-egl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "display_std_lib/clock.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "wayland_window/touch_route.h"
#include "window_internal.h"

// WL_REQUIRE ends up here whether or not NDEBUG is set, unlike assert. The log is flushed by hand
// because abort runs no destructors, and the text goes to stderr as well, so the condition is
// named in both places.
void wl_require_failed_if(bool failed, const char* condition) {
  if (!failed) return;
  VLOG_FATAL << "wl_window: assertion failed: " << condition;
  vemtic::log::Flush();
  std::fprintf(stderr, "wl_window: assertion failed: %s\n", condition);
  std::abort();
}

namespace {

// libwayland keeps the pointer to this table rather than a copy, so it has to outlive the
// registry; being a namespace constant, it does.
const wl_registry_listener kRegistryListener = {
    registry_add_object,
    [](void*, wl_registry*, uint32_t) {},  // a removed global changes nothing here
};

// Shader text as the driver gets it: every line filled with blanks to 57 characters.
std::string shader_source(const std::vector<std::pair<int, const char*>>& lines) {
  // A line longer than 57 characters would be cut by resize without any warning. The longest one
  // now, the texture2D line, takes 8 + 47 = 55. The first vertex line takes 4 + 26 = 30 and gets
  // 27 blanks.
  std::string out;
  for (const auto& [indent, text] : lines) {
    std::string line = std::string(indent, ' ') + text;
    line.resize(57, ' ');
    out += line;
    out += '\n';
  }
  return out;
}

// Built on the first call and kept for the life of the process, so the c_str() handed to the
// shader compiler stays valid.
const std::string& vertex_shader_source() {
  static const std::string source = shader_source({
      {4, "attribute vec2 PositionIn;"},
      {4, "attribute vec4 ColorIn;"},
      {4, "attribute vec2 TexcoordIn;"},
      {4, "varying   vec4 ColorOut;"},
      {4, "varying   vec2 TexcoordOut;"},
      {4, "void main() {"},
      {8, "gl_Position = vec4(PositionIn, 0.0, 1.0);"},
      {8, "ColorOut = ColorIn;"},
      {8, "TexcoordOut = TexcoordIn;"},
      {4, "}"},
  });
  return source;
}

// The colour comes from the texture alone: ColorOut is declared to match the vertex shader but
// does not enter the result. The name Texture is looked up again in wl_opengl_init and must stay
// the same in both places.
const std::string& fragment_shader_source() {
  static const std::string source = shader_source({
      {4, "varying   vec4 ColorOut;"},
      {4, "varying   vec2 TexcoordOut;"},
      {4, "uniform   sampler2D Texture;"},
      {4, "void main() {"},
      {8, "gl_FragColor = texture2D(Texture, TexcoordOut);"},
      {4, "}"},
  });
  return source;
}

// The quad: x, y, u, v per vertex; texture row 0 at the top of the window.
const GLbyte kQuadVertices[16] = {-1, 1, 0, 0, 1, 1, 1, 0, 1, -1, 1, 1, -1, -1, 0, 1};
// Two triangles that share the diagonal from top left (vertex 0) to bottom right (vertex 2). The
// element type must match the GL_UNSIGNED_INT and the count the literal 6 in both glDrawElements
// calls.
const GLuint kQuadIndices[6] = {0, 1, 2, 2, 3, 0};

// EGL takes these sizes as minimums, not exact values, and reads pairs until EGL_NONE, so new
// pairs belong before it.
const EGLint kConfigAttributes[] = {EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 1,
                                    EGL_NONE};

// Fills the texture bound at the moment, so the caller binds it first. Pixels are four bytes each,
// blue first: a row of 800 takes 3200 bytes with no padding. The GL_RGB storage drops the fourth
// byte, so alpha in the frame has no effect. Storage is specified anew on each call, so the frame
// size may change between calls and need not equal the window size.
void upload_frame(const void* pixels, int width, int height) {
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, pixels);
}

// The pointers are offsets into whatever buffer is bound to GL_ARRAY_BUFFER at the time of the
// call, so the vertex buffer must be bound before this.
void point_attributes(const wayland_objects* w) {
  glEnableVertexAttribArray(w->position_location);
  glEnableVertexAttribArray(w->texcoord_location);
  // Each vertex is 4 bytes, x y u v, hence stride 4 and offsets 0 and 2. Vertex 1 starts at byte 4
  // and reads position (1, 1), then texture coordinate (1, 0) from bytes 6 and 7. GL_FALSE keeps
  // the bytes as plain numbers, so -1 arrives as -1.0.
  glVertexAttribPointer(w->position_location, 2, GL_BYTE, GL_FALSE, 4, reinterpret_cast<const void*>(0));
  glVertexAttribPointer(w->texcoord_location, 2, GL_BYTE, GL_FALSE, 4, reinterpret_cast<const void*>(2));
}

// Reads the log of a program or of a shader, which GL keeps behind separate calls. Text beyond 999
// characters is cut, since the buffer also holds the terminating zero.
std::string gl_log(bool program, GLuint object) {
  char text[1000] = {0};
  GLsizei length = 0;
  if (program) {
    glGetProgramInfoLog(object, sizeof(text), &length, text);
  } else {
    glGetShaderInfoLog(object, sizeof(text), &length, text);
  }
  // The length is clamped to the buffer at both ends, so that a bad value from the driver cannot
  // make the string read outside it.
  if (length < 0) length = 0;
  if (length > static_cast<GLsizei>(sizeof(text))) length = sizeof(text);
  return std::string(text, static_cast<size_t>(length));
}

}  // namespace

// The EGL error codes are consecutive, so the distance from EGL_SUCCESS (0x3000) is the table
// index: EGL_BAD_SURFACE is 0x300D and gives entry 13. The table must keep the numeric order of
// the codes; anything outside it gives UNKNOWN.
std::string egl_error_name(EGLint code) {
  static const char* const kNames[] = {
      "EGL_SUCCESS",         "EGL_NOT_INITIALIZED",     "EGL_BAD_ACCESS",         "EGL_BAD_ALLOC",
      "EGL_BAD_ATTRIBUTE",   "EGL_BAD_CONFIG",          "EGL_BAD_CONTEXT",        "EGL_BAD_CURRENT_SURFACE",
      "EGL_BAD_DISPLAY",     "EGL_BAD_MATCH",           "EGL_BAD_NATIVE_PIXMAP",  "EGL_BAD_NATIVE_WINDOW",
      "EGL_BAD_PARAMETER",   "EGL_BAD_SURFACE",         "EGL_CONTEXT_LOST",
  };
  if (code < EGL_SUCCESS || code > EGL_CONTEXT_LOST) return "UNKNOWN";
  return kNames[code - EGL_SUCCESS];
}

// eglGetError also resets the calling thread's error to EGL_SUCCESS, so call this once, on the
// same thread, straight after the EGL call that failed.
std::string egl_error_string() { return egl_error_name(eglGetError()); }

// A failure returns at once and leaves what was made so far in the record; wl_open_window shows
// the cleanup needed before another try. Globals that the compositor does not offer are no failure
// here, they are checked when the window is made.
bool wl_init(wayland_objects& w) {
  VLOG_INFO << "wl_window (init): Starting with initializing wayland stuff!";
  if (w.display != nullptr) return true;

  w.display = wl_display_connect(nullptr);
  if (w.display == nullptr) {
    VLOG_ERROR << "wl_window (init): wl_display_connect failed!";
    return false;
  }
  w.registry = wl_display_get_registry(w.display);
  if (w.registry == nullptr) {
    VLOG_ERROR << "wl_window (init): wl_display_get_registry failed!";
    return false;
  }
  // The record's address is handed over as listener data, so the record must not move while the
  // registry exists.
  wl_registry_add_listener(w.registry, &kRegistryListener, &w);
  // The globals are announced as events, and registry_add_object runs inside this round trip.
  // Before it returns, compositor, shell and seat are still unset.
  if (wl_display_roundtrip(w.display) == -1) {
    VLOG_ERROR << "wl_window (init): wl_display_roundtrip failed!";
    return false;
  }

  w.egl_display = eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(w.display));
  if (w.egl_display == EGL_NO_DISPLAY) {
    VLOG_ERROR << "wl_window (init): eglGetDisplay failed (no default display available)!";
    return false;
  }
  if (!eglInitialize(w.egl_display, nullptr, nullptr)) {
    VLOG_ERROR << "wl_window (init): eglInitialize failed!";
    return false;
  }
  // Has to come before eglCreateContext, which makes a context for the API bound on the calling
  // thread; without this call that would be OpenGL ES.
  if (!eglBindAPI(EGL_OPENGL_API)) {
    VLOG_ERROR << "wl_window (init): eglBindAPI failed!";
    return false;
  }
  EGLint matching = 0;
  if (!eglChooseConfig(w.egl_display, kConfigAttributes, &w.egl_config, 1, &matching)) {
    VLOG_ERROR << "wl_window (init): eglChooseConfig failed!";
    return false;
  }
  w.egl_context = eglCreateContext(w.egl_display, w.egl_config, EGL_NO_CONTEXT, nullptr);
  if (w.egl_context == EGL_NO_CONTEXT) {
    VLOG_ERROR << "wl_window (init): egl_context failed!";
    return false;
  }
  VLOG_INFO << "wl_window (init): Finished with initializing Wayland!";
  return true;
}

void registry_add_object(void* data, wl_registry* registry, uint32_t name, const char* interface,
                         uint32_t /*version*/) {
  auto& w = *static_cast<wayland_objects*>(data);
  VLOG_VERB << "- registry_add_object: " << interface;
  // Compared as a std::string because == on the raw pointer would compare addresses, not text.
  const std::string iface(interface);
  // Version 1 of each global is all the window needs, whatever the compositor offers.
  if (iface == "wl_compositor") {
    w.compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 1));
    VLOG_INFO << "wl_window (add_object): Received the interface 'wl_compositor'!";
  } else if (iface == "wl_shell") {
    w.shell = static_cast<wl_shell*>(wl_registry_bind(registry, name, &wl_shell_interface, 1));
    VLOG_INFO << "wl_window (add_object): Received the interface 'wl_shell'!";
  } else if (iface == "wl_seat") {
    w.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    // Attached right after the bind, before control returns to the event loop, so the seat's first
    // events already find a listener.
    wl_attach_seat_listener(w);
    VLOG_INFO << "wl_window (add_object): Received the interface 'wl_seat'!";
  }
}

// Needs a successful wl_init and a record without a window; a second call without
// wl_destroy_window in between stops the process. On failure the handles made so far stay in
// w.window for wl_destroy_window to free.
bool wl_get_window_handle(wayland_objects& w, uint32_t width, uint32_t height) {
  WL_REQUIRE(w.window.surface == nullptr);
  WL_REQUIRE(w.window.shell_surface == nullptr);
  WL_REQUIRE(w.window.egl_window == nullptr);
  WL_REQUIRE(w.window.egl_surface == nullptr);
  VLOG_INFO << "wl_window (get): Requesting new window handle!";

  // Checked before anything is created, so a refused size leaves nothing to clean up. Both limits
  // are inclusive, and the unsigned sizes are cast to int further down.
  if (width == 0 || height == 0 || width > wl_window_side_max || height > wl_window_side_max) {
    VLOG_ERROR << "wl_window (get): window size " << width << "x" << height << " refused (each side 1 to "
               << wl_window_side_max << " pixels)";
    return false;
  }
  // A compositor without these globals cannot give the window a surface at all.
  if (w.compositor == nullptr) {
    VLOG_ERROR << "wl_window (get): wl_compositor_create_surface failed!";
    return false;
  }
  if (w.shell == nullptr) {
    VLOG_ERROR << "wl_window (get): the compositor offers no wl_shell!";
    return false;
  }
  w.window.surface = wl_compositor_create_surface(w.compositor);
  if (w.window.surface == nullptr) {
    VLOG_ERROR << "wl_window (get): wl_compositor_create_surface failed!";
    return false;
  }
  w.window.shell_surface = wl_shell_get_shell_surface(w.shell, w.window.surface);
  // A Wayland surface is not displayed until it has a role; this makes it an ordinary top-level
  // window.
  wl_shell_surface_set_toplevel(w.window.shell_surface);

  // An empty input region: touches fall through to whatever lies below this window.
  wl_region* region = wl_compositor_create_region(w.compositor);
  wl_surface_set_input_region(w.window.surface, region);
  // The compositor has taken over the region's content with the request before, so the client's
  // object can go at once.
  wl_region_destroy(region);

  w.window.egl_window = wl_egl_window_create(w.window.surface, static_cast<int>(width), static_cast<int>(height));
  if (w.window.egl_window == nullptr) {
    VLOG_ERROR << "wl_window (get): wl_egl_window_create failed!";
    return false;
  }
  w.window.egl_surface = eglCreateWindowSurface(w.egl_display, w.egl_config,
                                                reinterpret_cast<EGLNativeWindowType>(w.window.egl_window), nullptr);
  if (w.window.egl_surface == EGL_NO_SURFACE) {
    VLOG_ERROR << "wl_window (get): eglCreateWindowSurface failed";
    return false;
  }
  // Surface state is double-buffered: the empty input region takes effect only with a commit.
  wl_surface_commit(w.window.surface);
  // Leaves no context current on this thread. wl_bind_context makes it current later on the thread
  // that draws, and a context can be current on only one thread at a time.
  eglMakeCurrent(w.egl_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  // Stored only on success; wl_show rebuilds the window from this size and wl_opengl_init takes
  // the viewport from it.
  w.width = width;
  w.height = height;
  VLOG_INFO << "wl_window (get): Finished with init the window!";
  return true;
}

bool wl_get_window_handle(wayland_objects& w, uint32_t width, uint32_t height, wl_touch_route_enum route,
                          uint32_t grpc_port) {
  // The route is set up only once the window exists, so a failed window starts no touch route.
  if (!wl_get_window_handle(w, width, height)) return false;
  wl_setup_touch_route(w, route, grpc_port);
  VLOG_INFO << "wl_window (get_touch): Finished with init the touch!";
  return true;
}

// Each try runs the whole sequence from the connection on. The pause lies between tries only: 3
// tries with 500 ms wait 1000 ms in all before giving up. With tries at 0 or below nothing is
// attempted and the result is false.
bool wl_open_window(wayland_objects& w, uint32_t width, uint32_t height, wl_touch_route_enum route,
                    uint32_t grpc_port, int tries, int pause_ms) {
  for (int attempt = 1; attempt <= tries; ++attempt) {
    if (wl_init(w) && wl_get_window_handle(w, width, height, route, grpc_port)) return true;
    // wl_init returns true at once on a record that is still connected: drop everything the
    // failed try made, or the next try would not try at all.
    if (w.window.surface != nullptr || w.window.egl_surface != nullptr) wl_destroy_window(w);
    // After the window, because its proxies and EGL surface need the connection that this closes.
    if (w.display != nullptr) wl_terminate(w);
    // wl_terminate leaves fields such as the window size as they were; a fresh record clears those
    // too. Anything the caller had put into the record beforehand is therefore lost after a failed
    // try.
    w = wayland_objects{};
    VLOG_WARN << "wl_window (open): try " << attempt << " of " << tries << " failed";
    if (attempt < tries) vemtic::Pause(pause_ms);
  }
  return false;
}

// Makes the context current on the calling thread, and the GL functions below must then be called
// from that same thread.
bool wl_bind_context(wayland_objects& w) {
  WL_REQUIRE(w.egl_display != nullptr);
  WL_REQUIRE(w.egl_context);
  // A window handle that could not be made leaves no surface: a state the program reaches from
  // its settings or its compositor, so it is reported, not a broken precondition.
  if (w.window.egl_surface == nullptr) {
    VLOG_ERROR << "wl_window (bind): no window surface to bind (the window handle was not made)";
    return false;
  }
  if (!eglMakeCurrent(w.egl_display, w.window.egl_surface, w.window.egl_surface, w.egl_context)) {
    VLOG_ERROR << "wl_window (bind): eglMakeCurrent failed (" << egl_error_string() << ")";
    return false;
  }
  // A Wayland surface appears only once it has a buffer, and this swap attaches the first one.
  // Nothing has been drawn by this function, so the content is whatever the buffer holds.
  if (!eglSwapBuffers(w.egl_display, w.window.egl_surface)) {
    VLOG_ERROR << "wl_window (bind): eglSwapBuffers failed (" << egl_error_string() << ")";
    return false;
  }
  return true;
}

// Undoes wl_hide: the surface and its shell role were kept, while context, EGL window and EGL
// surface are made anew. Calling it on a window that is already shown stops the process. Failures
// are only logged, since there is no result to return.
void wl_show(wayland_objects& w) {
  WL_REQUIRE(w.display != nullptr);
  WL_REQUIRE(w.egl_display != nullptr);
  WL_REQUIRE(w.egl_context == nullptr);
  WL_REQUIRE(w.window.egl_window == nullptr);
  WL_REQUIRE(w.window.egl_surface == nullptr);

  // The new context shares nothing with the one wl_hide destroyed, so textures, buffers and
  // programs from before are gone and wl_opengl_init must run again before drawing.
  w.egl_context = eglCreateContext(w.egl_display, w.egl_config, EGL_NO_CONTEXT, nullptr);
  if (w.egl_context == EGL_NO_CONTEXT) {
    VLOG_ERROR << "wl_window (show): egl_context failed!";
  }
  w.window.egl_window =
      wl_egl_window_create(w.window.surface, static_cast<int>(w.width), static_cast<int>(w.height));
  if (w.window.egl_window == nullptr) {
    VLOG_ERROR << "wl_window (show): wl_egl_window_create failed!";
  }
  w.window.egl_surface = eglCreateWindowSurface(w.egl_display, w.egl_config,
                                                reinterpret_cast<EGLNativeWindowType>(w.window.egl_window), nullptr);
  if (w.window.egl_surface == EGL_NO_SURFACE) {
    VLOG_ERROR << "wl_window (show): eglCreateWindowSurface failed";
  }
  wl_surface_commit(w.window.surface);
  if (!wl_bind_context(w)) {
    VLOG_ERROR << "wl_window (show): Unable to bind this thread to the wayland context!";
  }
  // Requests are only queued on the client side; the flush sends them without waiting for a later
  // dispatch.
  if (wl_display_flush(w.display) == -1) {
    VLOG_ERROR << "wl_window (show): wl_display_flush error!";
  }
}

// Takes the window off the screen but keeps the connection, the surface and its role, so that
// wl_show can bring it back. It destroys the GL context, so opengl_cleanup belongs before it, and
// it has to run on the thread that holds the context.
void wl_hide(wayland_objects& w) {
  WL_REQUIRE(w.display != nullptr);
  WL_REQUIRE(w.window.surface != nullptr);
  WL_REQUIRE(w.egl_display != nullptr);
  WL_REQUIRE(w.window.egl_surface != nullptr);
  WL_REQUIRE(w.window.egl_window != nullptr);

  // Committing a null buffer is how Wayland unmaps a surface.
  wl_surface_attach(w.window.surface, nullptr, 0, 0);
  wl_surface_commit(w.window.surface);
  if (wl_display_flush(w.display) == -1) {
    VLOG_ERROR << "wl_window (hide): wl_display_flush error!";
  }
  // EGL puts off destroying a surface or context while it is current, so both are released first.
  if (!eglMakeCurrent(w.egl_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT)) {
    VLOG_ERROR << "wl_window (hide): eglMakeCurrent failed (" << egl_error_string() << ")";
  }
  if (w.egl_display != nullptr && w.window.egl_surface != nullptr &&
      !eglDestroySurface(w.egl_display, w.window.egl_surface)) {
    VLOG_ERROR << "wl_window (hide): eglDestroySurface failed (" << egl_error_string() << ")";
  }
  // The EGL surface draws into this window object, so it is destroyed before it.
  if (w.window.egl_window != nullptr) wl_egl_window_destroy(w.window.egl_window);
  if (!eglDestroyContext(w.egl_display, w.egl_context)) {
    VLOG_ERROR << "wl_window (hid): eglDestroyContext failed (" << egl_error_string() << ")";
  }
  // wl_show requires exactly these three to be null, and cleared handles cannot be destroyed a
  // second time.
  w.window.egl_surface = nullptr;
  w.window.egl_window = nullptr;
  w.egl_context = nullptr;
}

// Handles waiting events once per frame, then presents what was drawn. A failed dispatch is logged
// but does not stop the swap; the result speaks for the swap alone.
bool wl_swap_buffer(wayland_objects& w) {
  wl_dispatch(w);
  if (!eglSwapBuffers(w.egl_display, w.window.egl_surface)) {
    VLOG_ERROR << "wl_window (swap): eglSwapBuffers failed (" << egl_error_string() << ")";
    return false;
  }
  return true;
}

// Handles only events that were already read from the socket, so it never waits for new ones.
// Listeners run on the calling thread.
bool wl_dispatch(wayland_objects& w) {
  if (w.display == nullptr || wl_display_dispatch_pending(w.display) < 0) {
    VLOG_ERROR << "wl_window (dispatch): wl_display_dispatch_pending failed";
    return false;
  }
  return true;
}

// Waits without a time limit until there is at least one event to handle; use the overload with a
// wake descriptor when another thread must be able to end the wait.
bool wl_dispatch_blocking(wayland_objects& w) {
  if (w.display == nullptr || wl_display_dispatch(w.display) < 0) {
    VLOG_ERROR << "wl_window (dispatch): wl_display_dispatch failed";
    return false;
  }
  return true;
}

// Waits for events or for wake_fd to become readable; a negative wake_fd leaves only the
// connection to wait for. True means that the connection still works, not that an event was
// handled. The wake descriptor is not read here, so the caller must drain it or the next wait ends
// at once.
bool wl_dispatch_blocking(wayland_objects& w, int wake_fd) {
  wl_display* d = w.display;
  auto failed = [] {
    VLOG_ERROR << "wl_window (dispatch): wl_display_dispatch failed";
    return false;
  };
  if (d == nullptr) return failed();
  // Events already read but not yet handled come first; otherwise wait for the socket or
  // for the wake descriptor, whichever comes first.
  if (wl_display_prepare_read(d) != 0) {
    return wl_display_dispatch_pending(d) < 0 ? failed() : true;
  }
  // From the successful prepare_read on, every way out must either read or cancel the read, or
  // other threads reading this display would hang. EAGAIN means that the socket is full: the rest
  // stays queued and the wait may go on.
  if (wl_display_flush(d) < 0 && errno != EAGAIN) {
    wl_display_cancel_read(d);
    return failed();
  }
  pollfd fds[2] = {{wl_display_get_fd(d), POLLIN, 0}, {wake_fd, POLLIN, 0}};
  int ready = poll(fds, wake_fd >= 0 ? 2 : 1, -1);
  if (ready < 0) {
    wl_display_cancel_read(d);
    return errno == EINTR ? true : failed();
  }
  // Any flag counts, not only POLLIN: a hang-up or error also goes to the read, which then reports
  // the lost connection.
  if (fds[0].revents != 0) {
    if (wl_display_read_events(d) < 0) return failed();
  } else {
    wl_display_cancel_read(d);
  }
  // Reading only puts events into their queues; the listeners run here.
  return wl_display_dispatch_pending(d) < 0 ? failed() : true;
}

// Frees the window and the touch route but keeps the connection and the GL context, which are left
// to wl_terminate. An EGL failure makes the result false without stopping the teardown.
bool wl_destroy_window(wayland_objects& w) {
  bool result = true;
  VLOG_INFO << "wl_window (destroy): Destroy wayland EGL window!";
  if (!eglMakeCurrent(w.egl_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT)) {
    VLOG_ERROR << "wl_window (destroy): eglMakeCurrent failed (" << egl_error_string() << ")";
    result = false;
  }
  if (w.egl_display != nullptr && w.window.egl_surface != nullptr &&
      !eglDestroySurface(w.egl_display, w.window.egl_surface)) {
    VLOG_ERROR << "wl_window (destroy): eglDestroySurface failed (" << egl_error_string() << ")";
    result = false;
  }
  if (w.window.egl_window != nullptr) wl_egl_window_destroy(w.window.egl_window);
  // The shell surface is a role of the surface, and the protocol wants it destroyed before the
  // surface itself.
  if (w.window.shell_surface != nullptr) wl_shell_surface_destroy(w.window.shell_surface);
  if (w.window.surface != nullptr) wl_surface_destroy(w.window.surface);
  // Null handles are what wl_get_window_handle requires, so a new window can be opened on the same
  // connection.
  w.window = wayland_window_handles{};
  if (w.touch != nullptr) {
    wl_touch_destroy(w.touch);
    w.touch = nullptr;
  }
  w.touch_client.reset();
  // The TouchRouteServer destructor shuts gRPC down, which waits for calls in progress. A touch
  // callback that ended up here would wait for itself.
  w.touch_server.reset();
  VLOG_INFO << "wl_window (destroy): Wayland EGL window has been destroyed!";
  return result;
}

// Call it after wl_destroy_window, as it does not touch the handles in w.window. Failures are
// collected in the result while the rest is still freed.
bool wl_terminate(wayland_objects& w) {
  bool result = true;
  VLOG_INFO << "wl_window (terminate): Terminate the connection, free all resources!";
  if (w.display != nullptr && w.egl_context != nullptr && !eglDestroyContext(w.egl_display, w.egl_context)) {
    VLOG_ERROR << "wl_window (terminate): eglDestroyContext failed (" << egl_error_string() << ")";
    result = false;
  }
  // The touch device belongs to the seat; without a window teardown it is still here.
  if (w.touch != nullptr) wl_touch_destroy(w.touch);
  w.touch = nullptr;
  // Proxies send their last requests over the connection, so all of them go before the disconnect
  // below.
  if (w.shell != nullptr) wl_shell_destroy(w.shell);
  if (w.compositor != nullptr) wl_compositor_destroy(w.compositor);
  if (w.seat != nullptr) wl_seat_destroy(w.seat);
  if (w.registry != nullptr) wl_registry_destroy(w.registry);
  // EGL was opened on this Wayland connection and may still use it while terminating, so it ends
  // before the connection does.
  if (w.egl_display != nullptr) {
    if (!eglMakeCurrent(w.egl_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT)) {
      VLOG_ERROR << "wl_window (terminate): eglMakeCurrent failed (" << egl_error_string() << ")";
      result = false;
    }
    if (!eglTerminate(w.egl_display)) {
      VLOG_ERROR << "wl_window (terminate): eglTerminate failed (" << egl_error_string() << ")";
      result = false;
    }
  }
  if (w.display != nullptr) {
    wl_display_flush(w.display);
    wl_display_disconnect(w.display);
  }
  if (!eglReleaseThread()) {
    VLOG_ERROR << "wl_window (terminate): eglReleaseThread failed (" << egl_error_string() << ")";
    result = false;
  }
  // A null display is what makes the next wl_init connect again instead of returning at once.
  w.display = nullptr;
  w.registry = nullptr;
  w.compositor = nullptr;
  w.shell = nullptr;
  w.seat = nullptr;
  w.egl_display = nullptr;
  w.egl_context = nullptr;
  w.egl_config = nullptr;
  VLOG_INFO << "wl_window (terminate): Connection is terminated, resources are freed!";
  return result;
}

// Returns 0 on failure, with the shader object already deleted, so the caller has nothing to free.
// The null length argument means that the source must end with a zero byte.
GLuint opengl_create_shader(wayland_objects* /*w*/, const char* source, GLenum type) {
  GLuint shader = glCreateShader(type);
  if (shader == 0) {
    VLOG_ERROR << "opengl_create_shader: glCreateShader failed! (" << egl_error_string() << ")";
    return 0;
  }
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint compiled = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (!compiled) {
    VLOG_ERROR << "opengl_create_shader: glGetShaderiv compiling failed! (" << gl_log(false, shader) << ")";
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Needs wl_bind_context on the same thread first. It leaves program, buffers, texture and
// attributes bound, and opengl_draw_and_swap relies on that.
bool wl_opengl_init(wayland_objects* w) {
  if (eglGetCurrentContext() == EGL_NO_CONTEXT) {
    VLOG_ERROR << "opengl_init: no EGL context is current on this thread (the window was not bound)";
    return false;
  }
  w->fragment_shader = opengl_create_shader(w, fragment_shader_source().c_str(), GL_FRAGMENT_SHADER);
  w->position_location = 0;
  w->color_location = 1;
  w->texcoord_location = 2;
  w->vertex_shader = opengl_create_shader(w, vertex_shader_source().c_str(), GL_VERTEX_SHADER);

  w->program = glCreateProgram();
  glAttachShader(w->program, w->fragment_shader);
  glAttachShader(w->program, w->vertex_shader);
  glLinkProgram(w->program);
  GLint linked = GL_FALSE;
  glGetProgramiv(w->program, GL_LINK_STATUS, &linked);
  if (!linked) {
    VLOG_ERROR << "opengl_init: glGetProgramiv linking failed! (" << gl_log(true, w->program) << ")";
    return false;
  }
  glUseProgram(w->program);
  // The linker chooses the attribute locations, so the values set above are replaced by the real
  // ones after the link.
  w->position_location = glGetAttribLocation(w->program, "PositionIn");
  w->texcoord_location = glGetAttribLocation(w->program, "TexcoordIn");
  glEnableVertexAttribArray(w->position_location);
  glEnableVertexAttribArray(w->texcoord_location);
  // Sets the sampler to unit 0, the unit opengl_draw_texture activates. glUniform1i acts on the
  // program in use, hence glUseProgram before it.
  glUniform1i(glGetUniformLocation(w->program, "Texture"), 0);
  glViewport(0, 0, static_cast<GLsizei>(w->width), static_cast<GLsizei>(w->height));

  glGenBuffers(1, &w->vertex_buffer);
  glBindBuffer(GL_ARRAY_BUFFER, w->vertex_buffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof(kQuadVertices), kQuadVertices, GL_STATIC_DRAW);
  glGenBuffers(1, &w->index_buffer);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, w->index_buffer);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(kQuadIndices), kQuadIndices, GL_STATIC_DRAW);

  glGenTextures(1, &w->texture);
  glBindTexture(GL_TEXTURE_2D, w->texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Only level 0 is ever uploaded. The default minifying filter expects mipmaps, and without them
  // the texture would count as incomplete and not show the frame.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

  point_attributes(w);
  // Set last, so the flag is never true after a failed link.
  w->gl_ready = true;
  return true;
}

// Binds everything it needs and unbinds it afterwards, so it can share the context with other
// drawing code. It does not present the frame; a swap must follow.
void opengl_draw_texture(wayland_objects* w, const void* pixels, int width, int height) {
  glUseProgram(w->program);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, w->texture);
  upload_frame(pixels, width, height);
  glBindBuffer(GL_ARRAY_BUFFER, w->vertex_buffer);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, w->index_buffer);
  point_attributes(w);
  // With an index buffer bound, the last argument is a byte offset into it, not a pointer.
  glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, reinterpret_cast<const void*>(0));
  glUseProgram(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
}

// The short path for a program that draws nothing else: it binds nothing and uses the state
// wl_opengl_init left behind. opengl_draw_texture clears that state, so the two cannot simply be
// mixed. Unlike wl_swap_buffer it handles no Wayland events, which the caller must do separately.
EGLBoolean opengl_draw_and_swap(wayland_objects* w, const void* pixels, int width, int height) {
  upload_frame(pixels, width, height);
  glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, reinterpret_cast<const void*>(0));
  return eglSwapBuffers(w->egl_display, w->window.egl_surface);
}

// Needs the context still current, so it comes before wl_hide, wl_destroy_window or wl_terminate.
void opengl_cleanup(wayland_objects* w) {
  glDeleteTextures(1, &w->texture);
  glDeleteBuffers(1, &w->vertex_buffer);
  glDeleteBuffers(1, &w->index_buffer);
  glDisableVertexAttribArray(w->position_location);
  glDisableVertexAttribArray(w->texcoord_location);
  glDetachShader(w->program, w->fragment_shader);
  glDetachShader(w->program, w->vertex_shader);
  glDeleteShader(w->fragment_shader);
  glDeleteShader(w->vertex_shader);
  glDeleteProgram(w->program);
  w->gl_ready = false;
}

std::string wayland_ready_flag_path() { return vemtic::settings::SystemPath("/tmp/wayland_is_ready"); }

// Only the file's existence counts: nothing is written, and a flag that already exists is success
// as well. False means that it could neither be opened nor created.
bool wl_create_ready_flag() {
  int fd = ::open(wayland_ready_flag_path().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}
