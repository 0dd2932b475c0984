// The eight registries and their dispatchers, and the targets the application binds.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "display_std_lib/logging.h"
#include "vemtic_app/callback_registries.h"

namespace {

using namespace VemticApp;

// The registries are shared by the whole process, and the tests register lambdas that refer to
// their own locals. Clearing at both ends starts each test empty and leaves no callback behind
// that points to a variable already gone.
struct Cleared : ::testing::Test {
  Cleared() { ClearCallbackRegistries(); }
  ~Cleared() override { ClearCallbackRegistries(); }
};

// The second callback returns the width it was given, so 0x1 | 0x10 = 0x11 shows that both results
// count and that the width arrives. The configuration callback gives 4 just for "a" and "b" in
// that order; swapped texts would give 8.
TEST_F(Cleared, ResultsAreOredInRegistrationOrder) {
  std::vector<int> order;
  FrameCallbacks().Add([&](uint32_t*, uint32_t, uint32_t) { order.push_back(1); return 0x1u; });
  FrameCallbacks().Add([&](uint32_t*, uint32_t w, uint32_t) { order.push_back(2); return w; });
  EXPECT_EQ(DispatchFrameRendered(nullptr, 0x10, 1), 0x11u);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  ConfigurationSetCallbacks().Add([](const std::string& k, const std::string& v) { return k == "a" && v == "b" ? 4u : 8u; });
  EXPECT_EQ(DispatchConfigurationSet("a", "b"), 4u);
}

TEST_F(Cleared, ConfigurationReadCopiesLikeStrncpy) {
  std::string stored(300, 'x');
  ConfigurationReadCallbacks().Add([&](const std::string& key, std::string& value) {
    value = key == "long" ? stored : key == "short" ? "ab" : "";
    return 7u;  // not looked at
  });
  // Four bytes longer than the size passed below, so a write past the end lands on a '#' that can
  // be checked.
  char buffer[260];
  std::memset(buffer, '#', sizeof buffer);
  // The callback's 7 does not come through. Of the 300 characters 255 are copied, which leaves the
  // last of the 256 bytes for the terminator.
  EXPECT_EQ(DispatchConfigurationRead("long", buffer, 256), 0u);
  EXPECT_EQ(std::string(buffer), std::string(255, 'x'));
  EXPECT_EQ(buffer[256], '#');

  std::memset(buffer, '#', sizeof buffer);
  DispatchConfigurationRead("short", buffer, 8);
  // Nine bytes are compared: the two letters, six zeros that fill the size of 8, and the untouched
  // '#' behind them.
  EXPECT_EQ(std::memcmp(buffer, "ab\0\0\0\0\0\0#", 9), 0);
  std::memset(buffer, '#', sizeof buffer);
  // Size 1 has room for the terminator alone, and size 0 writes nothing at all.
  DispatchConfigurationRead("short", buffer, 1);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(buffer[1], '#');
  std::memset(buffer, '#', sizeof buffer);
  DispatchConfigurationRead("short", buffer, 0);
  EXPECT_EQ(buffer[0], '#');
}

// A press gives mouse action 1 followed by a beep, a slide gives 2 and a release 0, both without a
// beep. The unknown type 3 is logged but causes no call, so four calls are recorded in total.
TEST_F(Cleared, TouchesBecomeMouseActionsAndAPressClicks) {
  std::vector<std::string> calls;
  HostTargets targets;
  targets.mouse_action = [&](int32_t x, int32_t y, uint32_t a) {
    calls.push_back("mouse " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(a));
    return 0u;
  };
  targets.play_beep = [&](uint32_t d, uint32_t f, uint32_t v) {
    calls.push_back("beep " + std::to_string(d) + " " + std::to_string(f) + " " + std::to_string(v));
  };
  TouchCallbacks().Add([&](uint32_t x, uint32_t y, wl_touch_enum t) { return targets.HandleTouch(x, y, t); });
  vemtic::log::Capture log;
  DispatchTouch(100, 200, WL_TOUCH_PRESSED);
  DispatchTouch(110, 205, WL_TOUCH_SLIDE);
  DispatchTouch(100, 200, WL_TOUCH_RELEASED);
  DispatchTouch(1, 2, static_cast<wl_touch_enum>(3));
  EXPECT_EQ(calls, (std::vector<std::string>{"mouse 100,200 1", "beep 100 2400 100", "mouse 110,205 2",
                                             "mouse 100,200 0"}));
  EXPECT_TRUE(log.Contains(vemtic::log::Severity::info, "HandleTouch x=100 y=200touch_type=0"));
  EXPECT_TRUE(log.Contains(vemtic::log::Severity::info, "HandleTouch x=1 y=2touch_type=3"));

  // With the registry empty the press reaches no target, and the count stays at four.
  ClearCallbackRegistries();
  DispatchTouch(5, 5, WL_TOUCH_PRESSED);
  EXPECT_EQ(calls.size(), 4u);
}

TEST_F(Cleared, DataKeepsZeroBytesAndMasterBytesWaitForTheMonitor) {
  HostTargets targets;
  std::string sent;
  targets.send_data = [&](const std::string& s) { sent = s; };
  DataCallbacks().Add([&](const char* d, uint32_t n) { return targets.MonitorEmulationDataTransmit(d, n); });
  // The zeros in the middle and at the end show that the length decides how much is sent: treated
  // as a C string, the data would stop after "a".
  char data[] = {'a', '\0', 'b', '\0'};
  DispatchDataTransmit(data, 4);
  EXPECT_EQ(sent, std::string("a\0b\0", 4));
  EXPECT_EQ(targets.NetworkReceiveData(reinterpret_cast<const uint8_t*>("x"), 1), 0u);  // no monitor: dropped
  std::string to_monitor;
  // Setting the target is enough for the next call to reach it, and that call hands over its own
  // three bytes.
  targets.send_to_monitor = [&](const uint8_t* d, uint32_t n) {
    to_monitor.assign(reinterpret_cast<const char*>(d), n);
    return true;
  };
  targets.NetworkReceiveData(reinterpret_cast<const uint8_t*>("xyz"), 3);
  EXPECT_EQ(to_monitor, "xyz");
}

// The multibeep digits are joined in order, so "12345" also proves that no arguments were swapped.
// The stop dispatcher takes five arguments, but its callback gets none. One rendered frame makes
// two calls, the heartbeat first and then the frame with 2 * 3 = 6 pixels.
TEST_F(Cleared, BeepsFramesAndTheirOrderAfterClearing) {
  std::vector<std::string> calls;
  HostTargets targets;
  targets.play_beep = [&](uint32_t d, uint32_t f, uint32_t v) { calls.push_back("beep " + std::to_string(d + f + v)); };
  targets.start_multibeep = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) {
    calls.push_back("multi " + std::to_string(a) + std::to_string(b) + std::to_string(c) + std::to_string(d) +
                    std::to_string(e));
  };
  targets.stop_multibeep = [&] { calls.push_back("stop"); };
  targets.copypage_heartbeat = [&] { calls.push_back("heartbeat"); };
  targets.put_frame = [&](uint32_t*, uint32_t w, uint32_t h) { calls.push_back("frame " + std::to_string(w * h)); };
  BeepCallbacks().Add([&](uint32_t d, uint32_t f, uint32_t v) { return targets.HandleBeep(d, f, v); });
  MultibeepStartCallbacks().Add([&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) {
    return targets.HandleMultibeepStart(a, b, c, d, e);
  });
  MultibeepStopCallbacks().Add([&] { return targets.HandleMultibeepStop(); });
  FrameCallbacks().Add([&](uint32_t* p, uint32_t w, uint32_t h) { return targets.HandleFrameRendered(p, w, h); });
  DispatchBeep(1, 2, 3);
  DispatchMultibeepStart(1, 2, 3, 4, 5);
  DispatchMultibeepStop(0, 0, 0, 0, 0);
  uint32_t pixel = 0;
  DispatchFrameRendered(&pixel, 2, 3);
  EXPECT_EQ(calls, (std::vector<std::string>{"beep 6", "multi 12345", "stop", "heartbeat", "frame 6"}));
  ClearCallbackRegistries();
  DispatchBeep(1, 2, 3);
  // With no callback registered the combined result is 0, and the list keeps its five entries.
  EXPECT_EQ(DispatchFrameRendered(&pixel, 2, 3), 0u);
  EXPECT_EQ(calls.size(), 5u);
}

// The callback counts how many threads are inside it and takes no lock itself, so a highest count
// of 1 must come from the dispatcher running the calls one at a time.
TEST_F(Cleared, FramesFromTwoThreadsNeverOverlap) {
  std::atomic<int> inside{0}, most{0};
  FrameCallbacks().Add([&](uint32_t*, uint32_t, uint32_t) {
    const int now = ++inside;
    most = std::max(most.load(), now);
    // The pause holds each call open long enough for the other thread to run into it; without it
    // an overlap could easily go unseen.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    --inside;
    return 0u;
  });
  auto run = [] {
    for (int i = 0; i < 50; ++i) DispatchFrameRendered(nullptr, 1, 1);
  };
  std::thread a(run), b(run);
  a.join();
  b.join();
  EXPECT_EQ(most, 1);
}

}  // namespace
