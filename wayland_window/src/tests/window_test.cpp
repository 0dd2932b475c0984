// The window library against the test compositor: globals, window life cycle, input region,
// hide and show, failures and the GL presentation read back from the framebuffer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <wayland-client.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "display_std_lib/logging.h"
#include "vemtic_test/stepping_clock.h"
#include "vemtic_test/temp_root.h"
#include "wayland_test/frame_pattern.h"
#include "wayland_test/test_compositor.h"
#include "wayland_window/wayland_window.h"

namespace {

using vemtic::log::Capture;
using vemtic::log::Severity;
using vemtic::test::TestCompositor;

// The sides differ, so a mix-up of width and height shows in the size and pixel checks.
constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 48;

// A record brought up to the bound state on the test compositor.
struct Window {
  wayland_objects w{};
  bool Open(uint32_t width = kWidth, uint32_t height = kHeight) {
    // Stops at the first step that fails and leaves the record as far as it got; the destructor
    // copes with each of these states.
    return wl_init(w) && wl_get_window_handle(w, width, height) && wl_bind_context(w);
  }
  // Undoes the steps in reverse: GL objects while their context still exists, then the window,
  // then the connection. Each step looks at its own mark in the record, so a half-opened record
  // works, and so does one that the test has already torn down, because the library sets those
  // pointers back to null.
  ~Window() {
    if (w.gl_ready) opengl_cleanup(&w);
    if (w.window.surface) wl_destroy_window(w);
    if (w.display) wl_terminate(w);
  }
};

TEST(WaylandWindow, BindsTheThreeGlobalsAtVersionOneWhateverIsOffered) {
  TestCompositor compositor;  // offers wl_compositor 4, wl_seat 7 and a wl_output
  Capture log;
  wayland_objects w{};
  ASSERT_TRUE(wl_init(w));
  // The binds are requests that the compositor handles in its own time, so the return of wl_init
  // does not prove that they have arrived.
  ASSERT_TRUE(TestCompositor::WaitUntil([&] { return compositor.BoundVersions().size() >= 3; }, 2000));
  auto bound = compositor.BoundVersions();
  // Indexing the map gives 0 for a global that was never bound, so a missing one fails the
  // comparison. wl_output is looked up with count instead, because its absence is what is
  // expected.
  EXPECT_EQ(bound["wl_compositor"], 1u);
  EXPECT_EQ(bound["wl_shell"], 1u);
  EXPECT_EQ(bound["wl_seat"], 1u);
  EXPECT_EQ(bound.count("wl_output"), 0u);
  EXPECT_TRUE(log.Contains(Severity::verbose, "- registry_add_object: wl_output"));
  EXPECT_EQ(log.Count(Severity::info, "wl_window (add_object): Received the interface"), 3u);
  EXPECT_TRUE(log.Contains(Severity::info, "wl_window (init): Finished with initializing Wayland!"));
  EXPECT_TRUE(wl_terminate(w));
  EXPECT_EQ(w.display, nullptr);
  EXPECT_EQ(w.egl_context, nullptr);
}

TEST(WaylandWindow, InitOnAConnectedRecordDoesNothingElse) {
  Capture log;
  // A bare record and not the Window helper, whose destructor would call wl_terminate on the
  // made-up pointer.
  wayland_objects w{};
  // Not a real connection: any Wayland or EGL call on it would crash.
  w.display = reinterpret_cast<wl_display*>(0x10);
  EXPECT_TRUE(wl_init(w));
  auto records = log.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].message, "wl_window (init): Starting with initializing wayland stuff!");
}

TEST(WaylandWindow, InitAfterAFailureThatFollowedTheConnectReturnsTrueAtOnce) {
  TestCompositor compositor;
  wayland_objects w{};
  ASSERT_TRUE(wl_init(w));
  // A context that failed to come up: the connection stays, so a second call succeeds.
  eglDestroyContext(w.egl_display, w.egl_context);
  w.egl_context = nullptr;
  Capture log;
  // A set w.display is enough for wl_init to return true. The result therefore does not promise a
  // usable EGL context: egl_context is still null below.
  EXPECT_TRUE(wl_init(w));
  EXPECT_EQ(log.Records().size(), 1u);
  EXPECT_EQ(w.egl_context, nullptr);
  wl_terminate(w);
}

TEST(WaylandWindow, InitWithoutCompositorFails) {
  vemtic::test::TempDir dir;
  ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  ::setenv("WAYLAND_DISPLAY", "no-compositor-here", 1);
  Capture log;
  wayland_objects w{};
  EXPECT_FALSE(wl_init(w));
  EXPECT_TRUE(log.Contains(Severity::error, "wl_window (init): wl_display_connect failed!"));
  EXPECT_EQ(w.display, nullptr);
}

TEST(WaylandWindow, OpenRetriesUntilTheCompositorIsThere) {
  TestCompositor compositor;
  vemtic::test::TempDir dir;
  // The socket appears only after the first tries have failed.
  const std::string late = dir / "late-socket";
  ::setenv("WAYLAND_DISPLAY", late.c_str(), 1);
  // With tries about 100 ms apart, those at 0 and 100 ms fail and the one at 200 ms finds the link
  // made at 150 ms. The checks pin only that the first try failed and the fifth was not a failure,
  // which leaves room for a slow machine.
  std::thread appear([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ASSERT_EQ(::symlink((compositor.runtime_dir() + "/" + compositor.socket_name()).c_str(), late.c_str()), 0);
  });
  Capture log;
  wayland_objects w{};
  const auto start = std::chrono::steady_clock::now();
  // EXPECT and not ASSERT: returning from the test before the join would destroy a joinable
  // std::thread, which terminates the process.
  EXPECT_TRUE(wl_open_window(w, kWidth, kHeight, static_cast<wl_touch_route_enum>(0), 0));
  appear.join();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_TRUE(log.Contains(Severity::warning, "wl_window (open): try 1 of 5 failed"));
  EXPECT_FALSE(log.Contains(Severity::warning, "try 5 of 5"));
  EXPECT_TRUE(wl_bind_context(w));
  EXPECT_TRUE(wl_destroy_window(w));
  EXPECT_TRUE(wl_terminate(w));
}

TEST(WaylandWindow, OpenGivesUpAfterFiveTriesAHundredMillisecondsApart) {
  vemtic::test::TempDir dir;
  ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  ::setenv("WAYLAND_DISPLAY", "never-there", 1);
  Capture log;
  wayland_objects w{};
  // This clock records the waits, so the test can check their number and length instead of
  // measuring time.
  vemtic::test::SteppingClock clock;
  vemtic::ScopedClock use(clock);
  EXPECT_FALSE(wl_open_window(w, kWidth, kHeight, WL_TOUCH_ROUTE_SERVER, vemtic::test::FreeTcpPort()));
  using Wait = vemtic::test::SteppingClock::Wait;
  // Five tries have four gaps: there is no wait after the last failure, when nothing is left to
  // try.
  EXPECT_EQ(clock.Waits(), std::vector<Wait>(4, Wait{100, false}));
  EXPECT_EQ(log.Count(Severity::error, "wl_display_connect failed!"), 5u);
  EXPECT_TRUE(log.Contains(Severity::warning, "try 5 of 5 failed"));
  EXPECT_EQ(w.display, nullptr);
}

TEST(WaylandWindow, PresentingWindowTakesNoTouchesAndTearsDownCleanly) {
  TestCompositor compositor;
  Window win;
  Capture log;
  ASSERT_TRUE(win.Open());
  EXPECT_EQ(win.w.width, kWidth);
  EXPECT_EQ(win.w.height, kHeight);
  // Must come before the touch below: a surface that is not mapped yet would also refuse it, and
  // the check would pass for the wrong reason.
  ASSERT_TRUE(TestCompositor::WaitUntil([&] { return compositor.MappedSurfaces() == 1; }, 2000));
  // Empty input region: a touch inside the window finds no surface.
  EXPECT_FALSE(compositor.TouchDown(0, 10, 10));

  EXPECT_TRUE(wl_destroy_window(win.w));
  EXPECT_EQ(win.w.window.surface, nullptr);
  EXPECT_EQ(win.w.window.egl_surface, nullptr);
  EXPECT_NE(win.w.egl_context, nullptr);  // kept for wl_terminate
  EXPECT_TRUE(log.Contains(Severity::info, "wl_window (destroy): Wayland EGL window has been destroyed!"));
  // The destroy requests may still sit in the client's buffer; without the flush the compositor
  // might not see them while the test waits.
  wl_display_flush(win.w.display);
  EXPECT_TRUE(TestCompositor::WaitUntil([&] { return compositor.MappedSurfaces() == 0; }, 2000));
  EXPECT_TRUE(wl_terminate(win.w));
  EXPECT_EQ(log.Count(Severity::error, ""), 0u);
}

TEST(WaylandWindow, CompositorWithoutShellGivesNoWindow) {
  TestCompositor::Options options;
  options.offer_shell = false;
  TestCompositor compositor(options);
  Capture log;
  Window win;
  // A missing wl_shell does not fail wl_init. It leaves w.shell null, and the refusal comes from
  // the step that needs it.
  ASSERT_TRUE(wl_init(win.w));
  EXPECT_EQ(win.w.shell, nullptr);
  EXPECT_FALSE(wl_get_window_handle(win.w, kWidth, kHeight));
  EXPECT_TRUE(log.Contains(Severity::error, "wl_window (get)"));
}

// A size no window can have (0, or beyond what the driver's arithmetic holds) is refused with
// an error record; the steps after it report that there is nothing to bind or draw with
// instead of stopping the process, and the record tears down cleanly.
TEST(WaylandWindow, SizesNoWindowCanHaveAreRefusedAndTheLaterStepsSaySo) {
  TestCompositor compositor;
  struct Case {
    uint32_t width, height;
  };
  // 32768 x 32768 pixels of 4 bytes make 2^32 bytes, which wraps to 0 in 32 bits; for 99999 x
  // 99999 even the pixel count does not fit. 4097 x 1 is tiny in area, which shows that the limit
  // holds for each side and not for the product.
  for (const Case& c : {Case{99999, 99999}, Case{32768, 32768}, Case{0, 480}, Case{800, 0}, Case{4097, 1}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    Capture log;
    Window win;
    ASSERT_TRUE(wl_init(win.w));
    EXPECT_FALSE(wl_get_window_handle(win.w, c.width, c.height));
    EXPECT_TRUE(log.Contains(Severity::error, "wl_window (get): window size " + std::to_string(c.width) + "x" +
                                                  std::to_string(c.height) + " refused (each side 1 to 4096 pixels)"));
    // wl_init has set egl_display, so the precondition that stops the process in the death test
    // holds here. A missing surface is an ordinary failure and returns false.
    EXPECT_FALSE(wl_bind_context(win.w));
    EXPECT_TRUE(log.Contains(Severity::error, "wl_window (bind): no window surface to bind"));
    // Binding is what makes the context current, so after the refused bind there is none to create
    // GL objects in.
    EXPECT_FALSE(wl_opengl_init(&win.w));
    EXPECT_TRUE(log.Contains(Severity::error, "opengl_init: no EGL context is current on this thread"));
    EXPECT_FALSE(win.w.gl_ready);
  }
  // The largest side is a window like any other.
  Window wide;
  ASSERT_TRUE(wide.Open(wl_window_side_max, 1));
  // The refused sizes never gave a surface, so the one counted here belongs to the wide window.
  ASSERT_TRUE(TestCompositor::WaitUntil([&] { return compositor.MappedSurfaces() == 1; }, 2000));
  int width = 0;
  int height = 0;
  compositor.LastFrame(&width, &height);
  EXPECT_EQ(width, 4096);
  EXPECT_EQ(height, 1);
}

TEST(WaylandWindow, HideThenShowReturnsToBoundWithANewContext) {
  TestCompositor compositor;
  Window win;
  ASSERT_TRUE(win.Open());
  ASSERT_TRUE(wl_opengl_init(&win.w));
  const GLuint program = win.w.program;
  ASSERT_TRUE(TestCompositor::WaitUntil([&] { return compositor.MappedSurfaces() == 1; }, 2000));

  Capture log;
  // Hiding gives up the EGL context, the EGL surface and the wl_egl_window but keeps the
  // wl_surface. The compositor unmaps it, and wl_show can build on the same surface again.
  wl_hide(win.w);
  EXPECT_EQ(win.w.egl_context, nullptr);
  EXPECT_EQ(win.w.window.egl_surface, nullptr);
  EXPECT_EQ(win.w.window.egl_window, nullptr);
  EXPECT_NE(win.w.window.surface, nullptr);
  EXPECT_TRUE(TestCompositor::WaitUntil([&] { return compositor.MappedSurfaces() == 0; }, 2000));

  // Without a surface the swap fails and says why.
  EXPECT_FALSE(wl_swap_buffer(win.w));
  EXPECT_TRUE(log.Contains(Severity::error, "wl_window (swap): eglSwapBuffers failed (EGL_BAD_SURFACE)"));

  // Drops the error that the failed swap left on purpose, so that the next count covers wl_show
  // alone.
  log.Clear();
  wl_show(win.w);
  EXPECT_EQ(log.Count(Severity::error, ""), 0u);
  EXPECT_NE(win.w.egl_context, nullptr);
  EXPECT_NE(win.w.window.egl_surface, nullptr);
  EXPECT_TRUE(TestCompositor::WaitUntil([&] { return compositor.MappedSurfaces() == 1; }, 2000));
  // The GL objects belonged to the old context; show does not rebuild them.
  EXPECT_TRUE(win.w.gl_ready);
  EXPECT_EQ(win.w.program, program);
  EXPECT_TRUE(wl_swap_buffer(win.w));
  // The Window destructor takes gl_ready as its cue for opengl_cleanup, which would pass names
  // from the old context to the new one.
  win.w.gl_ready = false;  // nothing left to clean up in this context
}

TEST(WaylandWindow, BrokenPreconditionsStopTheProcessNamingTheCondition) {
  // The threadsafe style runs the test binary afresh for each death check instead of carrying on
  // in a plain fork, where locks held by other threads could stay locked.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  wayland_objects empty{};
  // The text is matched as a regular expression against what the dying process prints, so
  // rewording the condition in the library breaks this test.
  EXPECT_DEATH(wl_bind_context(empty), "w.egl_display != nullptr");
  wayland_objects with_surface{};
  // The pointer is made up, so the check has to fire before anything uses the surface.
  with_surface.window.surface = reinterpret_cast<wl_surface*>(0x10);
  EXPECT_DEATH(wl_get_window_handle(with_surface, 10, 10), "w.window.surface == nullptr");
  // In spite of its name this record still has a context, as a shown window does. wl_show accepts
  // only the state that wl_hide leaves, with egl_context null.
  wayland_objects hidden{};
  hidden.display = reinterpret_cast<wl_display*>(0x10);
  hidden.egl_display = reinterpret_cast<EGLDisplay>(0x10);
  hidden.egl_context = reinterpret_cast<EGLContext>(0x10);
  EXPECT_DEATH(wl_show(hidden), "w.egl_context == nullptr");
}

TEST(WaylandWindow, EglErrorNames) {
  struct Case {
    EGLint code;
    const char* name;
  };
  // Includes the codes just outside the known range on both sides, 0x2FFF and 0x300F, as well as
  // zero and a negative value, which must all get the fallback name.
  const Case cases[] = {
      {0x3000, "EGL_SUCCESS"},       {0x3001, "EGL_NOT_INITIALIZED"}, {0x3005, "EGL_BAD_CONFIG"},
      {0x300D, "EGL_BAD_SURFACE"},   {0x300E, "EGL_CONTEXT_LOST"},    {0x2FFF, "UNKNOWN"},
      {0x300F, "UNKNOWN"},           {0, "UNKNOWN"},                  {-1, "UNKNOWN"},
  };
  for (const Case& c : cases) EXPECT_EQ(egl_error_name(c.code), c.name) << std::hex << c.code;
  // Reading the error also resets it, so this call removes what earlier tests on this thread may
  // have left behind.
  eglGetError();
  EXPECT_EQ(egl_error_string(), "EGL_SUCCESS");
}

TEST(WaylandWindow, ShaderSourcesArePaddedLines) {
  TestCompositor compositor;
  Window win;
  ASSERT_TRUE(win.Open());
  ASSERT_TRUE(wl_opengl_init(&win.w));
  GLint length = 0;
  glGetShaderiv(win.w.vertex_shader, GL_SHADER_SOURCE_LENGTH, &length);
  EXPECT_EQ(length, 581);  // 10 lines of 58 characters and the terminating NUL
  glGetShaderiv(win.w.fragment_shader, GL_SHADER_SOURCE_LENGTH, &length);
  // Fits the same layout: 6 lines of 58 characters make 348, and the NUL makes 349.
  EXPECT_EQ(length, 349);
  EXPECT_EQ(win.w.color_location, 1);
  // GL reports -1 for an attribute the linked program does not have, so zero and above means
  // found.
  EXPECT_GE(win.w.position_location, 0);
  EXPECT_GE(win.w.texcoord_location, 0);
}

TEST(WaylandWindow, ShaderThatDoesNotCompileIsReportedWithTheDriverLog) {
  TestCompositor compositor;
  Window win;
  ASSERT_TRUE(win.Open());
  Capture log;
  // Needs the current context from Open. GL never uses 0 as a shader name, so 0 can stand for
  // failure.
  EXPECT_EQ(opengl_create_shader(&win.w, "void main() { this is not GLSL }", GL_FRAGMENT_SHADER), 0u);
  EXPECT_TRUE(log.Contains(Severity::error, "opengl_create_shader: glGetShaderiv compiling failed! ("));
}

TEST(WaylandWindow, PresentedFrameMatchesTheFramePut) {
  TestCompositor compositor;
  Window win;
  ASSERT_TRUE(win.Open());
  ASSERT_TRUE(wl_opengl_init(&win.w));
  // Alpha is dropped on upload: a transparent frame shows opaque.
  const auto frame = vemtic::test::QuadrantFrame(kWidth, kHeight, 0x00);
  opengl_draw_texture(&win.w, frame.data(), kWidth, kHeight);
  // Read before the swap, because EGL does not promise the contents of the back buffer afterwards.
  EXPECT_EQ(vemtic::test::ReadBack(kWidth, kHeight), vemtic::test::Opaque(frame));
  // Nothing stays bound after the draw.
  GLint bound = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &bound);
  EXPECT_EQ(bound, 0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(bound, 0);
  EXPECT_TRUE(wl_swap_buffer(win.w));
}

TEST(WaylandWindow, DrawAndSwapWorksOnTheBindingsOfInit) {
  TestCompositor compositor;
  Window win;
  ASSERT_TRUE(win.Open());
  ASSERT_TRUE(wl_opengl_init(&win.w));
  const auto frame = vemtic::test::QuadrantFrame(kWidth, kHeight);
  const int commits = compositor.Commits();
  // This path draws with the program and texture that wl_opengl_init left bound.
  // opengl_draw_texture unbinds both, as the test above checks, so it must not be called before
  // this.
  EXPECT_EQ(opengl_draw_and_swap(&win.w, frame.data(), kWidth, kHeight), EGL_TRUE);
  EXPECT_TRUE(TestCompositor::WaitUntil([&] { return compositor.Commits() > commits; }, 2000));
}

TEST(WaylandWindow, SmallerFrameIsStretchedOverTheWholeWindow) {
  TestCompositor compositor;
  Window win;
  ASSERT_TRUE(win.Open());
  ASSERT_TRUE(wl_opengl_init(&win.w));
  using vemtic::test::Bgra;
  const uint32_t frame[4] = {Bgra(255, 0, 0), Bgra(0, 255, 0), Bgra(0, 0, 255), Bgra(255, 255, 255)};
  opengl_draw_texture(&win.w, frame, 2, 2);
  const auto shown = vemtic::test::ReadBack(kWidth, kHeight);
  // The centre of the corner pixel falls at 0.5 / 64 * 2 = 0.016 texels, before the first texel's
  // centre at 0.5. Linear filtering then gives the pure corner colour only if the texture is
  // clamped at its edges; a wrapping one would mix in the opposite side.
  EXPECT_EQ(shown[0], frame[0]);                                  // top left
  EXPECT_EQ(shown[kWidth - 1], frame[1]);                         // top right
  EXPECT_EQ(shown[(kHeight - 1) * kWidth], frame[2]);             // bottom left
  EXPECT_EQ(shown[(kHeight - 1) * kWidth + kWidth - 1], frame[3]);  // bottom right
  // Linear filtering blends in the middle of the top row.
  const uint32_t middle = shown[kWidth / 2];
  EXPECT_NE(middle, frame[0]);
  EXPECT_NE(middle, frame[1]);
}

TEST(WaylandWindow, ReadyFlagIsASetting) {
  vemtic::test::TempRoot root;
  // The path carries the temporary root as a prefix, so the test leaves the real flag of the
  // machine alone.
  EXPECT_EQ(wayland_ready_flag_path(), root.path() + "/tmp/wayland_is_ready");
  root.Prepare("/tmp/wayland_is_ready");
  EXPECT_TRUE(wl_create_ready_flag());
  EXPECT_TRUE(wl_create_ready_flag());  // already there: still fine
  EXPECT_EQ(vemtic::test::ReadFile(wayland_ready_flag_path()), "");
}

}  // namespace
