// Video costs, each beside its reference:
// - the overlay drawing of one 640x480 frame (lane guide and text) beside the bare frame, with
//   the allocations our drawing code makes (goal: <= 1 ms per frame, no allocation), drawn into
//   the frame and blended in from the kept layer as the pipeline does;
// - glass to glass under headless Mir (WAYLAND_DISPLAY set; skipped otherwise): a sender process
//   stamps CLOCK_MONOTONIC into each 640x480 frame as a bar code that survives JPEG, a probe on
//   the sink's pad decodes it; the viewer's pipeline (overlays off, on) beside gst_parse_launch
//   of "udpsrc ! rtpjpegdepay ! jpegdec ! videoconvert ! waylandsink sync=false" (the converter:
//   this compositor takes no YUV buffers), 1000 frames each (the p99 rests on the ten worst, not on
//   three that a busy machine's preemptions pick): latency p50/p99 and CPU per frame of
//   the receiving process (goal with overlays off: <= 1.2x latency, <= 1.5x CPU); and the viewer's
//   pipeline beside the reference at the same time (GlassToGlassBesideReference), latency only.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gst/video/videooverlay.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "camera_basics/udp_pipeline.h"
#include "display_std_lib/logging.h"
#include "video_test_support.h"

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<long> g_allocations{0};

}  // namespace

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

const char* kFont = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

void FillOverlay(OverlayState& state, bool lane, bool text) {
  state.valid = true;
  state.width = 640;
  state.height = 480;
  state.lane_enable = lane;
  state.text_enable = text;
  state.lane.x0 = 60, state.lane.x3 = 20, state.lane.y0 = 5, state.lane.y1 = 30, state.lane.y2 = 50,
  state.lane.y3 = 80;
  state.lane.angle = 25;
  state.lane.col0[0] = 1, state.lane.col1[1] = 1, state.lane.col2[2] = 1;
  state.text.posX = 20, state.text.posY = 20, state.text.size = 20;
  state.text.r = state.text.g = state.text.b = 1;
  state.text.text = "Rear camera 1";
}

void DrawOverlaysOnAFrame(benchmark::State& bench) {
  UDPPipeline pipeline(50000, 640, 480, true, false);
  pipeline.initOverlayFont(kFont);
  OverlayState state;
  FillOverlay(state, bench.range(0) != 0, bench.range(0) != 0);
  state.text.font = pipeline.getTextOverlay().font;
  cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 640, 480);
  const bool layer = bench.range(0) == 2;
  if (layer) {
    // The layer is drawn on the first frame, as the pipeline's first frame with overlays does.
    cairo_t* cr = cairo_create(frame);
    state.layer.draw(cr, state);
    cairo_destroy(cr);
  }
  long allocations = 0;
  for (auto _ : bench) {
    cairo_t* cr = cairo_create(frame);
    const long before = g_allocations.load();
    if (layer) {
      state.layer.draw(cr, state);
    } else {
      drawOverlays(cr, state);
    }
    allocations += g_allocations.load() - before;
    cairo_destroy(cr);
  }
  state.text.font = nullptr;
  cairo_surface_destroy(frame);
  bench.counters["allocations_per_frame"] = static_cast<double>(allocations) / static_cast<double>(bench.iterations());
}
// overlays: 0 none, 1 drawn into the frame, 2 blended in from the pipeline's kept layer.
BENCHMARK(DrawOverlaysOnAFrame)->Arg(0)->Arg(1)->Arg(2)->ArgName("overlays")->Unit(benchmark::kMicrosecond);

// ---- glass to glass ----

constexpr int kWidth = 640, kHeight = 480, kFrames = 1000, kBits = 64, kCell = 10, kBarRows = 16;

int64_t NowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The sender (a process of its own, so that its CPU is not counted): I420 frames whose top rows
// carry the send time as 64 black or white cells, 30 per second, as JPEG in RTP.
[[noreturn]] void RunSender(uint16_t port) {
  gst_init(nullptr, nullptr);
  const std::string line =
      "appsrc name=src is-live=true format=time caps=video/x-raw,format=I420,width=640,height=480,framerate=30/1 "
      "! jpegenc quality=85 ! rtpjpegpay ! udpsink host=127.0.0.1 port=" + std::to_string(port);
  GstElement* pipeline = gst_parse_launch(line.c_str(), nullptr);
  GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  const std::size_t y_size = kWidth * kHeight;
  for (int n = 0;; ++n) {
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, y_size * 3 / 2, nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    std::memset(map.data, 60, y_size);
    std::memset(map.data + y_size, 128, y_size / 2);
    const uint64_t stamp = static_cast<uint64_t>(NowNs());
    for (int bit = 0; bit < kBits; ++bit) {
      const uint8_t value = (stamp >> bit) & 1 ? 235 : 16;
      for (int y = 0; y < kBarRows; ++y) std::memset(map.data + y * kWidth + bit * kCell, value, kCell);
    }
    gst_buffer_unmap(buffer, &map);
    GST_BUFFER_PTS(buffer) = static_cast<GstClockTime>(n) * GST_SECOND / 30;
    gst_app_src_push_buffer(GST_APP_SRC(src), buffer);
    std::this_thread::sleep_for(std::chrono::microseconds(33333));
  }
}

// Latencies seen at the sink's pad.
struct Probe {
  std::mutex lock;
  std::vector<double> latency_ms;
  int64_t first_ns = 0;
};

GstPadProbeReturn OnSinkBuffer(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  const int64_t now = NowNs();
  auto* probe = static_cast<Probe*>(data);
  GstCaps* caps = gst_pad_get_current_caps(pad);
  GstVideoInfo vinfo;
  const bool known = caps && gst_video_info_from_caps(&vinfo, caps);
  if (caps) gst_caps_unref(caps);
  if (!known || GST_VIDEO_INFO_WIDTH(&vinfo) < kBits * kCell) return GST_PAD_PROBE_OK;
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return GST_PAD_PROBE_OK;
  const bool packed = GST_VIDEO_INFO_N_PLANES(&vinfo) == 1;  // BGRx: green channel; I420: Y plane
  const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&vinfo, 0);
  uint64_t stamp = 0;
  for (int bit = 0; bit < kBits; ++bit) {
    const int x = bit * kCell + kCell / 2, y = kBarRows / 2;
    const uint8_t v = packed ? map.data[y * stride + x * 4 + 1] : map.data[y * stride + x];
    if (v > 128) stamp |= uint64_t{1} << bit;
  }
  gst_buffer_unmap(buffer, &map);
  const double ms = static_cast<double>(now - static_cast<int64_t>(stamp)) / 1e6;
  if (ms > 0 && ms < 2000) {
    std::lock_guard<std::mutex> g(probe->lock);
    probe->latency_ms.push_back(ms);
  }
  return GST_PAD_PROBE_OK;
}

void AddProbe(GstElement* sink, Probe* probe) {
  GstPad* pad = gst_element_get_static_pad(sink, "sink");
  gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, OnSinkBuffer, probe, nullptr);
  gst_object_unref(pad);
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Waits until the probe holds the frames wanted; returns CPU seconds per frame over them.
double Collect(Probe& probe, int skip) {
  videotest::WaitFor([&] { std::lock_guard<std::mutex> g(probe.lock); return probe.latency_ms.size() >= std::size_t(skip); }, 20000);
  const double cpu0 = CpuSeconds();
  std::size_t start;
  {
    std::lock_guard<std::mutex> g(probe.lock);
    start = probe.latency_ms.size();
  }
  videotest::WaitFor([&] { std::lock_guard<std::mutex> g(probe.lock); return probe.latency_ms.size() >= start + kFrames; }, 90000);
  const double cpu = CpuSeconds() - cpu0;
  std::lock_guard<std::mutex> g(probe.lock);
  probe.latency_ms.erase(probe.latency_ms.begin(), probe.latency_ms.begin() + static_cast<long>(start));
  probe.latency_ms.resize(std::min<std::size_t>(probe.latency_ms.size(), kFrames));
  return probe.latency_ms.empty() ? 0 : cpu / static_cast<double>(probe.latency_ms.size());
}

void Report(benchmark::State& bench, Probe& probe, double cpu_per_frame) {
  std::vector<double> l;
  {
    std::lock_guard<std::mutex> g(probe.lock);
    l = probe.latency_ms;
  }
  if (l.size() < kFrames / 2) {
    bench.SkipWithError("too few frames reached the sink");
    return;
  }
  std::sort(l.begin(), l.end());
  bench.counters["frames"] = static_cast<double>(l.size());
  bench.counters["latency_p50_ms"] = l[l.size() / 2];
  bench.counters["latency_p99_ms"] = l[l.size() * 99 / 100];
  bench.counters["cpu_ms_per_frame"] = cpu_per_frame * 1e3;
}

// The sender runs as this program with "--sender <port>" (a fresh process: no GStreamer
// threads of the receiver are carried into it).
pid_t StartSender(uint16_t port) {
  const pid_t pid = fork();
  if (pid == 0) {
    const std::string text = std::to_string(port);
    execl("/proc/self/exe", "video_bench", "--sender", text.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

void StopSender(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

bool HaveCompositor() { return std::getenv("WAYLAND_DISPLAY") != nullptr; }

// The overlays of the runs with overlays: the lane guide and a text line.
void ShowOverlays(UDPPipeline& pipeline) {
  {
    std::lock_guard<std::mutex> g(pipeline.overlayMutex());
    LaneOverlay& lane = pipeline.getLaneOverlay();
    lane.x0 = 60, lane.x3 = 20, lane.y0 = 5, lane.y1 = 30, lane.y2 = 50, lane.y3 = 80, lane.angle = 25;
    lane.col0[0] = 1;
    pipeline.getTextOverlay().size = 20;
    pipeline.getTextOverlay().text = "Rear camera 1";
    pipeline.getTextOverlay().g = 1;
  }
  pipeline.setLaneOverlayEnable(true);
  pipeline.setTextOverlayEnable(true);
}

void GlassToGlassViewerPipeline(benchmark::State& bench) {
  if (!HaveCompositor()) {
    bench.SkipWithError("no Wayland compositor (run under scripts/mir-headless.sh)");
    return;
  }
  vemtic::log::SetLevel(vemtic::log::Severity::error);
  for (auto _ : bench) {
    const uint16_t port = videotest::FreeUdpPort();
    const pid_t sender = StartSender(port);
    Probe probe;
    UDPPipeline::setSinkFactory("waylandsink", [&probe](GstElement* sink) { AddProbe(sink, &probe); });
    UDPPipeline::setFontPath(kFont);
    wayland_objects window{};
    if (!wl_init(window) || !wl_get_window_handle(window, kWidth, kHeight)) {
      bench.SkipWithError("no window");
      StopSender(sender);
      return;
    }
    double cpu = 0;
    {
      UDPPipeline pipeline(port, kWidth, kHeight, true, false);
      if (bench.range(0)) ShowOverlays(pipeline);
      pipeline.setWaylandObjects(window);
      std::thread runner([&] { pipeline.run(); });
      pipeline.start();
      cpu = Collect(probe, 30);
      pipeline.exit();
      runner.join();
      pipeline.release();
      window.egl_context = pipeline.getWaylandObjects()->egl_context;
      window.window = pipeline.getWaylandObjects()->window;
    }
    wl_destroy_window(window);
    wl_terminate(window);
    StopSender(sender);
    Report(bench, probe, cpu);
  }
  UDPPipeline::setSinkFactory("waylandsink");
}
BENCHMARK(GlassToGlassViewerPipeline)->Arg(0)->Arg(1)->ArgName("overlays")->Iterations(1)->Unit(benchmark::kMillisecond);

// The reference: the plainest pipeline that shows the stream, given the same window.
GstBusSyncReply ReferenceWindow(GstBus*, GstMessage* message, gpointer data) {
  auto* window = static_cast<wayland_objects*>(data);
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_NEED_CONTEXT) {
    const gchar* type = nullptr;
    if (gst_message_parse_context_type(message, &type) && g_strcmp0(type, "GstWlDisplayHandleContextType") == 0) {
      GstContext* context = gst_context_new(type, TRUE);
      gst_structure_set(gst_context_writable_structure(context), "display", G_TYPE_POINTER, window->display, nullptr);
      gst_element_set_context(GST_ELEMENT(GST_MESSAGE_SRC(message)), context);
      gst_context_unref(context);
      gst_message_unref(message);
      return GST_BUS_DROP;
    }
  }
  if (gst_is_video_overlay_prepare_window_handle_message(message)) {
    GstVideoOverlay* overlay = GST_VIDEO_OVERLAY(GST_MESSAGE_SRC(message));
    gst_video_overlay_set_window_handle(overlay, reinterpret_cast<guintptr>(window->window.surface));
    gst_video_overlay_set_render_rectangle(overlay, 0, 0, kWidth, kHeight);
    gst_message_unref(message);
    return GST_BUS_DROP;
  }
  return GST_BUS_PASS;
}

// The reference pipeline on the port, shown in the window, with the probe on its sink (not
// started).
GstElement* ReferencePipeline(uint16_t port, wayland_objects& window, Probe& probe) {
  const std::string line = "udpsrc port=" + std::to_string(port) +
                           " caps=\"application/x-rtp,media=(string)video,clock-rate=(int)90000,encoding-name=JPEG\""
                           " ! rtpjpegdepay ! jpegdec ! videoconvert ! waylandsink name=sink sync=false";
  GstElement* pipeline = gst_parse_launch(line.c_str(), nullptr);
  GstBus* bus = gst_element_get_bus(pipeline);
  gst_bus_set_sync_handler(bus, ReferenceWindow, &window, nullptr);
  gst_object_unref(bus);
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  AddProbe(sink, &probe);
  gst_object_unref(sink);
  return pipeline;
}

void GlassToGlassReference(benchmark::State& bench) {
  if (!HaveCompositor()) {
    bench.SkipWithError("no Wayland compositor (run under scripts/mir-headless.sh)");
    return;
  }
  for (auto _ : bench) {
    const uint16_t port = videotest::FreeUdpPort();
    const pid_t sender = StartSender(port);
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    wayland_objects window{};
    if (!wl_init(window) || !wl_get_window_handle(window, kWidth, kHeight)) {
      bench.SkipWithError("no window");
      StopSender(sender);
      return;
    }
    Probe probe;
    GstElement* pipeline = ReferencePipeline(port, window, probe);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    const double cpu = Collect(probe, 30);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    wl_destroy_window(window);
    wl_terminate(window);
    StopSender(sender);
    Report(bench, probe, cpu);
  }
}
BENCHMARK(GlassToGlassReference)->Iterations(1)->Unit(benchmark::kMillisecond);

// The viewer's pipeline and the reference at the same time, each with its own sender and window,
// so that the machine's other work weighs on both alike: separate runs of half a minute each
// catch a change of the machine's load in one and not in the other. Latency only (the CPU of
// the two cannot be told apart in one process).
void GlassToGlassBesideReference(benchmark::State& bench) {
  if (!HaveCompositor()) {
    bench.SkipWithError("no Wayland compositor (run under scripts/mir-headless.sh)");
    return;
  }
  vemtic::log::SetLevel(vemtic::log::Severity::error);
  if (!gst_is_initialized()) gst_init(nullptr, nullptr);
  for (auto _ : bench) {
    const uint16_t viewer_port = videotest::FreeUdpPort();
    const pid_t viewer_sender = StartSender(viewer_port);
    const uint16_t reference_port = videotest::FreeUdpPort();
    const pid_t reference_sender = StartSender(reference_port);
    Probe viewer_probe;
    Probe reference_probe;
    UDPPipeline::setSinkFactory("waylandsink", [&viewer_probe](GstElement* sink) { AddProbe(sink, &viewer_probe); });
    UDPPipeline::setFontPath(kFont);
    wayland_objects viewer_window{};
    wayland_objects reference_window{};
    if (!wl_init(viewer_window) || !wl_get_window_handle(viewer_window, kWidth, kHeight) ||
        !wl_init(reference_window) || !wl_get_window_handle(reference_window, kWidth, kHeight)) {
      bench.SkipWithError("no window");
      StopSender(viewer_sender);
      StopSender(reference_sender);
      return;
    }
    GstElement* reference = ReferencePipeline(reference_port, reference_window, reference_probe);
    {
      UDPPipeline pipeline(viewer_port, kWidth, kHeight, true, false);
      if (bench.range(0)) ShowOverlays(pipeline);
      pipeline.setWaylandObjects(viewer_window);
      std::thread runner([&] { pipeline.run(); });
      pipeline.start();
      gst_element_set_state(reference, GST_STATE_PLAYING);
      const auto count = [](Probe& probe) {
        std::lock_guard<std::mutex> g(probe.lock);
        return probe.latency_ms.size();
      };
      // Both from their 30th frame on, over the same stretch of time.
      videotest::WaitFor([&] { return count(viewer_probe) >= 30 && count(reference_probe) >= 30; }, 20000);
      const std::size_t viewer_start = count(viewer_probe);
      const std::size_t reference_start = count(reference_probe);
      videotest::WaitFor([&] {
        return count(viewer_probe) >= viewer_start + kFrames && count(reference_probe) >= reference_start + kFrames;
      }, 90000);
      gst_element_set_state(reference, GST_STATE_NULL);
      pipeline.exit();
      runner.join();
      pipeline.release();
      for (auto [probe, start] : {std::pair{&viewer_probe, viewer_start}, std::pair{&reference_probe, reference_start}}) {
        std::lock_guard<std::mutex> g(probe->lock);
        auto& l = probe->latency_ms;
        l.erase(l.begin(), l.begin() + static_cast<long>(std::min(start, l.size())));
        l.resize(std::min<std::size_t>(l.size(), kFrames));
      }
      viewer_window.egl_context = pipeline.getWaylandObjects()->egl_context;
      viewer_window.window = pipeline.getWaylandObjects()->window;
    }
    gst_object_unref(reference);
    wl_destroy_window(viewer_window);
    wl_terminate(viewer_window);
    wl_destroy_window(reference_window);
    wl_terminate(reference_window);
    StopSender(viewer_sender);
    StopSender(reference_sender);
    std::vector<double> v = viewer_probe.latency_ms, r = reference_probe.latency_ms;
    if (v.size() < kFrames / 2 || r.size() < kFrames / 2) {
      bench.SkipWithError("too few frames reached a sink");
      return;
    }
    std::sort(v.begin(), v.end());
    std::sort(r.begin(), r.end());
    const auto p = [](const std::vector<double>& l, int percent) { return l[l.size() * percent / 100]; };
    bench.counters["viewer_p50_ms"] = p(v, 50);
    bench.counters["viewer_p99_ms"] = p(v, 99);
    bench.counters["reference_p50_ms"] = p(r, 50);
    bench.counters["reference_p99_ms"] = p(r, 99);
    bench.counters["p50_ratio"] = p(v, 50) / p(r, 50);
    bench.counters["p99_ratio"] = p(v, 99) / p(r, 99);
  }
  UDPPipeline::setSinkFactory("waylandsink");
}
BENCHMARK(GlassToGlassBesideReference)->Arg(0)->Arg(1)->ArgName("overlays")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--sender") == 0) RunSender(static_cast<uint16_t>(std::atoi(argv[2])));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
