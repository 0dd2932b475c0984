// Latencies of the display's two hot paths, median and 99th percentile over 1,000 events each:
//  - touch: from the compositor's touch event to the main program's touch handler (window
//    with route client, TouchService over loopback, route server);
//  - frame: from a put into the shared frame buffer to the end of the presented buffer swap
//    (the first frame, which also sets the renderer up, reported on its own).
// Both run against the project's test compositor with Mesa's software renderer.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "display_std_lib/logging.h"
#include "shared_framebuffer/shared_framebuffer.h"
#include "vemtic_test/temp_root.h"
#include "wayland_test/test_compositor.h"
#include "wayland_window/touch_route.h"
#include "wayland_window/wayland_window.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kEvents = 1000;

void Report(benchmark::State& state, std::vector<double> micros) {
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[(micros.size() * 99) / 100];
  state.counters["max_us"] = micros.back();
}

std::mutex g_lock;
std::condition_variable g_arrived;
int g_touches = 0;
Clock::time_point g_touch_time;

void OnTouch(uint32_t, uint32_t, wl_touch_enum) {
  const auto now = Clock::now();
  std::lock_guard<std::mutex> g(g_lock);
  g_touch_time = now;
  ++g_touches;
  g_arrived.notify_all();
}

void BM_TouchLatency(benchmark::State& state) {
  vemtic::log::SetLevel(vemtic::log::Severity::warning);
  vemtic::test::TestCompositor compositor;
  const uint16_t port = vemtic::test::FreeTcpPort();
  TouchRouteServer server(port);
  server.SetCallback(OnTouch);
  wayland_objects w{};
  if (!wl_init(w) || !wl_get_window_handle(w, 800, 480, WL_TOUCH_ROUTE_CLIENT, port) || !wl_bind_context(w)) {
    state.SkipWithError("no window");
    return;
  }
  while (w.touch == nullptr) wl_display_roundtrip(w.display);
  w.touch_client->WaitUntilConnected(std::chrono::seconds(5));
  int wake[2];
  if (::pipe(wake) != 0) return;
  std::atomic<bool> stop{false};
  std::thread dispatcher([&] {
    while (!stop) wl_dispatch_blocking(w, wake[0]);
  });

  std::vector<double> micros;
  for (auto _ : state) {
    micros.clear();
    for (int i = 0; i < kEvents; ++i) {
      int before;
      {
        std::lock_guard<std::mutex> g(g_lock);
        before = g_touches;
      }
      const auto sent = Clock::now();
      if (i % 2 == 0) {
        compositor.TouchDown(0, 10 + i % 300, 20);
      } else {
        compositor.TouchUp(0);
      }
      std::unique_lock<std::mutex> g(g_lock);
      if (!g_arrived.wait_for(g, std::chrono::seconds(1), [&] { return g_touches > before; })) continue;  // dropped
      micros.push_back(std::chrono::duration<double, std::micro>(g_touch_time - sent).count());
    }
  }
  stop = true;
  const char byte = 1;
  if (::write(wake[1], &byte, 1) != 1) return;
  dispatcher.join();
  ::close(wake[0]);
  ::close(wake[1]);
  state.counters["delivered"] = static_cast<double>(micros.size());
  if (!micros.empty()) Report(state, micros);
  wl_destroy_window(w);
  wl_terminate(w);
}

void BM_FrameLatency(benchmark::State& state) {
  vemtic::log::SetLevel(vemtic::log::Severity::warning);
  vemtic::test::TempRoot root;  // a private shared-memory name
  vemtic::test::TestCompositor compositor;
  constexpr uint32_t kWidth = 800, kHeight = 480;
  wayland_objects w{};
  if (!wl_init(w) || !wl_get_window_handle(w, kWidth, kHeight) || !wl_bind_context(w) || !wl_opengl_init(&w)) {
    state.SkipWithError("no window");
    return;
  }
  std::vector<double> micros;
  {
    VemticApp::SharedFramebuffer fb(kWidth, kHeight, &w);
    std::vector<uint32_t> frame(kWidth * kHeight, 0xFF336699u);
    // The first frame also sets the renderer up (the software renderer compiles its shaders
    // when it first draws): it is reported on its own, not as a frame's latency.
    const Clock::time_point first = Clock::now();
    fb.PutFrame(frame.data(), kWidth, kHeight);
    if (fb.PresentFrame(true)) {
      state.counters["first_frame_us"] = std::chrono::duration<double, std::micro>(Clock::now() - first).count();
    }
    for (auto _ : state) {
      micros.clear();
      for (int i = 0; i < kEvents; ++i) {
        frame[static_cast<size_t>(i) % frame.size()] ^= 0x00FFFFFFu;
        Clock::time_point put;
        std::thread renderer([&] {
          put = Clock::now();
          fb.PutFrame(frame.data(), kWidth, kHeight);
        });
        renderer.join();
        if (!fb.PresentFrame(true)) continue;
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - put).count());
      }
    }
  }
  state.counters["presented"] = static_cast<double>(micros.size());
  if (!micros.empty()) Report(state, micros);
  opengl_cleanup(&w);
  wl_destroy_window(w);
  wl_terminate(w);
}

BENCHMARK(BM_TouchLatency)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameLatency)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
