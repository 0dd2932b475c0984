// Touches from the test compositor through the window's listeners: pixel conversion, the
// local callback, the slide rate limit and the route client, and the seat's touch device.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wayland-client.h>

#include <limits>

#include "display_std_lib/clock.h"
#include "display_std_lib/logging.h"
#include "vemtic_test/temp_root.h"
#include "wayland_test/test_compositor.h"
#include "wayland_test/touch_recorder.h"
#include "wayland_window/touch_route.h"
#include "window_internal.h"

namespace {

using vemtic::test::TestCompositor;
using vemtic::test::TouchEvent;
using vemtic::test::TouchRecorder;

constexpr int kTimeoutMs = 3000;

// A window on the test compositor whose touch device exists.
class TouchWindow {
 public:
  TouchWindow(TestCompositor& compositor, bool route_client, uint32_t port = 0) : compositor_(compositor) {
    ok_ = wl_init(w);
    ok_ = ok_ && (route_client ? wl_get_window_handle(w, 200, 100, WL_TOUCH_ROUTE_CLIENT, port)
                               : wl_get_window_handle(w, 200, 100));
    ok_ = ok_ && wl_bind_context(w);
    wl_register_touch_callback(w, TouchRecorder::Callback);
    ok_ = ok_ && TestCompositor::WaitUntil(
                     [&] {
                       wl_display_roundtrip(w.display);
                       return w.touch != nullptr && compositor_.MappedSurfaces() >= 1;
                     },
                     kTimeoutMs);
  }
  ~TouchWindow() {
    wl_destroy_window(w);
    wl_terminate(w);
  }
  bool ok() const { return ok_; }
  // Handles everything the compositor has sent so far.
  void Pump() { wl_display_roundtrip(w.display); }

  wayland_objects w{};

 private:
  TestCompositor& compositor_;
  bool ok_ = false;
};

class TouchInput : public ::testing::Test {
 protected:
  void SetUp() override {
    TouchRecorder::Clear();
    wl_touch_reset_rate_limiter();
  }
  TestCompositor compositor_;
};

TEST(TouchPixels, FixedPointPositionsRoundHalfAwayFromZeroAndClamp) {
  struct Case {
    double value;
    uint32_t pixel;
  };
  const Case cases[] = {
      {0.0, 0},  {0.49609375, 0}, {0.5, 1}, {1.5, 2}, {10.25, 10}, {199.75, 200}, {-0.5, 0}, {-3.7, 0}, {-1000, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(wl_fixed_to_pixel(wl_fixed_from_double(c.value)), c.pixel) << c.value;
  EXPECT_EQ(wl_fixed_to_pixel(std::numeric_limits<wl_fixed_t>::max()), 8388608u);
  EXPECT_EQ(wl_fixed_to_pixel(std::numeric_limits<wl_fixed_t>::min()), 0u);
}

TEST_F(TouchInput, PressSlideReleaseReachTheLocalCallbackInPixels) {
  TouchWindow win(compositor_, /*route_client=*/true, vemtic::test::FreeTcpPort());
  ASSERT_TRUE(win.ok());
  ASSERT_TRUE(compositor_.TouchDown(0, 10.5, 20.25));
  compositor_.TouchMotion(0, 30.75, 40.5);
  compositor_.TouchMotion(0, -5.0, -3.7);  // slid off the surface
  compositor_.TouchUp(0);
  win.Pump();
  const std::vector<TouchEvent> expected = {
      {11, 20, WL_TOUCH_PRESSED, 0},
      {31, 41, WL_TOUCH_SLIDE, 0},
      {0, 0, WL_TOUCH_SLIDE, 0},
      {0, 0, WL_TOUCH_RELEASED, 0},
  };
  EXPECT_EQ(TouchRecorder::Events(), expected);
  EXPECT_EQ(win.w.last_x, 0u);
  EXPECT_EQ(win.w.last_y, 0u);
}

TEST_F(TouchInput, ReleaseWithoutPressCarriesTheOrigin) {
  TouchWindow win(compositor_, true, vemtic::test::FreeTcpPort());
  ASSERT_TRUE(win.ok());
  compositor_.TouchUp(3);
  win.Pump();
  const std::vector<TouchEvent> expected = {{0, 0, WL_TOUCH_RELEASED, 0}};
  EXPECT_EQ(TouchRecorder::Events(), expected);
}

TEST_F(TouchInput, TwoFingersShareTheLastPosition) {
  TouchWindow win(compositor_, true, vemtic::test::FreeTcpPort());
  ASSERT_TRUE(win.ok());
  ASSERT_TRUE(compositor_.TouchDown(0, 10, 10));
  ASSERT_TRUE(compositor_.TouchDown(1, 150, 80));
  compositor_.TouchMotion(0, 12, 14);
  compositor_.TouchUp(1);  // the other finger lifts, but finger 0 moved last
  win.Pump();
  const auto events = TouchRecorder::Events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[3], (TouchEvent{12, 14, WL_TOUCH_RELEASED, 0}));
}

TEST_F(TouchInput, OnlyTheRouteClientWindowTakesTouches) {
  {
    TouchWindow presenting(compositor_, false);
    ASSERT_TRUE(presenting.ok());
    EXPECT_FALSE(compositor_.TouchDown(0, 10, 10));
    EXPECT_EQ(presenting.w.touch_client, nullptr);
  }
  TouchWindow input(compositor_, true, vemtic::test::FreeTcpPort());
  ASSERT_TRUE(input.ok());
  ASSERT_NE(input.w.touch_client, nullptr);
  EXPECT_EQ(input.w.touch_client->TimeoutMs(), 50u);
  EXPECT_TRUE(compositor_.TouchDown(0, 10, 10));
  // Outside the window's 200 x 100 pixels nothing is hit.
  EXPECT_FALSE(compositor_.TouchDown(1, 250, 10));
}

TEST_F(TouchInput, SeatWithdrawingTouchDestroysTheDevice) {
  TouchWindow win(compositor_, true, vemtic::test::FreeTcpPort());
  ASSERT_TRUE(win.ok());
  compositor_.SetTouchCapability(false);
  win.Pump();
  EXPECT_EQ(win.w.touch, nullptr);
  compositor_.SetTouchCapability(true);
  win.Pump();
  ASSERT_NE(win.w.touch, nullptr);
  // A capabilities event that repeats touch keeps the device it has.
  wl_touch* current = win.w.touch;
  compositor_.SetTouchCapability(true);
  win.Pump();
  EXPECT_EQ(win.w.touch, current);
  win.Pump();
  ASSERT_TRUE(compositor_.TouchDown(0, 5, 6));
  win.Pump();
  EXPECT_EQ(TouchRecorder::Events().size(), 1u);
}

// The route client sends presses and releases always, slides at most once per 10 ms; the
// server on the other end hands them to its callback.
TEST_F(TouchInput, SlidesAreSentAtMostOncePer10Ms) {
  vemtic::ManualClock clock(1'000'000'000);
  vemtic::ScopedClock use_clock(clock);
  const uint16_t port = vemtic::test::FreeTcpPort();
  TouchRouteServer server(port);
  ASSERT_TRUE(server.Running());
  server.SetCallback(TouchRecorder::Callback);  // the server's records come from gRPC threads

  TouchWindow win(compositor_, true, port);
  ASSERT_TRUE(win.ok());
  ASSERT_TRUE(win.w.touch_client->WaitUntilConnected(std::chrono::milliseconds(kTimeoutMs)));
  win.w.touch_client->SetTimeoutMs(kTimeoutMs);  // a loaded machine must not drop a touch here
  // The window's local callback would record too; keep only what travelled.
  win.w.touch_callback = nullptr;

  ASSERT_TRUE(compositor_.TouchDown(0, 1, 1));
  win.Pump();
  const int offsets_ms[] = {0, 5, 10, 12, 20, 25, 31};  // the first motion starts the clock
  int64_t start = clock.MonotonicNs();
  for (int i = 0; i < 7; ++i) {
    clock.SetMonotonicNs(start + offsets_ms[i] * 1'000'000LL);
    compositor_.TouchMotion(0, 100 + offsets_ms[i], 50);
    win.Pump();
  }
  compositor_.TouchUp(0);
  win.Pump();
  const std::vector<TouchEvent> expected = {
      {1, 1, WL_TOUCH_PRESSED, 0},    {110, 50, WL_TOUCH_SLIDE, 0},    {120, 50, WL_TOUCH_SLIDE, 0},
      {131, 50, WL_TOUCH_SLIDE, 0},   {131, 50, WL_TOUCH_RELEASED, 0},
  };
  ASSERT_TRUE(TouchRecorder::WaitForCount(expected.size(), kTimeoutMs));
  EXPECT_EQ(TouchRecorder::Events(), expected);
}

TEST_F(TouchInput, LocalCallbackSeesEveryMotionTheRouteHoldsBack) {
  vemtic::ManualClock clock(5'000'000'000);
  vemtic::ScopedClock use_clock(clock);
  TouchWindow win(compositor_, true, vemtic::test::FreeTcpPort());  // nobody listens there
  ASSERT_TRUE(win.ok());
  ASSERT_TRUE(compositor_.TouchDown(0, 1, 1));
  for (int i = 0; i < 5; ++i) {
    clock.AdvanceMs(2);
    compositor_.TouchMotion(0, 10 + i, 10);
  }
  win.Pump();
  EXPECT_EQ(TouchRecorder::Events().size(), 6u);
}

TEST_F(TouchInput, ServerWindowHandsRoutedTouchesToItsCallback) {
  const uint16_t port = vemtic::test::FreeTcpPort();
  wayland_objects w{};
  ASSERT_TRUE(wl_init(w));
  // Registered before the route exists: the server starts without it.
  wl_register_touch_callback(w, TouchRecorder::Callback);
  ASSERT_TRUE(wl_get_window_handle(w, 200, 100, WL_TOUCH_ROUTE_SERVER, port));
  ASSERT_NE(w.touch_server, nullptr);
  EXPECT_EQ(w.touch_server->Callback(), nullptr);
  ASSERT_TRUE(wl_bind_context(w));
  // The main program's own window takes no touches: they come through the route only.
  ASSERT_TRUE(TestCompositor::WaitUntil([&] { return compositor_.MappedSurfaces() == 1; }, kTimeoutMs));
  EXPECT_FALSE(compositor_.TouchDown(0, 10, 10));

  TouchRouteClient client(port);
  client.SetTimeoutMs(kTimeoutMs);
  ASSERT_TRUE(client.WaitUntilConnected(std::chrono::milliseconds(kTimeoutMs)));
  EXPECT_TRUE(client.TouchSend(5, 6, WL_TOUCH_PRESSED));  // answered, but goes nowhere
  EXPECT_TRUE(TouchRecorder::Events().empty());

  wl_register_touch_callback(w, TouchRecorder::Callback);
  EXPECT_TRUE(client.TouchSend(7, 8, WL_TOUCH_SLIDE));
  EXPECT_TRUE(client.TouchSend(7, 8, WL_TOUCH_RELEASED));
  const std::vector<TouchEvent> expected = {{7, 8, WL_TOUCH_SLIDE, 0}, {7, 8, WL_TOUCH_RELEASED, 0}};
  EXPECT_EQ(TouchRecorder::Events(), expected);

  // Destroying the window shuts the server down and frees its port.
  EXPECT_TRUE(wl_destroy_window(w));
  EXPECT_EQ(w.touch_server, nullptr);
  EXPECT_FALSE(client.TouchSend(1, 1, WL_TOUCH_PRESSED));
  TouchRouteServer again(port);
  EXPECT_TRUE(again.Running());
  EXPECT_TRUE(wl_terminate(w));
}

}  // namespace
