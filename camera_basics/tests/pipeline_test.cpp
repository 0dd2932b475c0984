// The video pipeline with an appsink in place of the window's sink: frames from a real RTP/JPEG
// sender counted and read, stop and start, the overlay restarts, the overlays' pixels, broken
// datagrams on the video port, the statistics, and the lane and rectangle arithmetic.
#include <cairo.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <functional>
#include <utility>
#include <atomic>
#include <cmath>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "camera_basics/udp_pipeline.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "video_test_support.h"
#include "vemtic_test/temp_root.h"

namespace {

using vemtic::log::Capture;
using vemtic::log::Severity;

const char* kFont = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

// The frames that reach the sink: how many, and the last one's pixels (BGRx when the overlay
// element converted them).
struct Frames {
  std::mutex lock;
  std::atomic<int> count{0};
  int width = 0, height = 0, stride = 0;
  std::string format;
  std::vector<uint8_t> pixels;

  // The pixel at (x, y) as red, green, blue (BGRx frames).
  std::array<int, 3> Rgb(int x, int y) {
    std::lock_guard<std::mutex> g(lock);
    const uint8_t* p = pixels.data() + y * stride + x * 4;
    return {p[2], p[1], p[0]};
  }
  int BrightIn(int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const auto c = Rgb(x, y);
        n += c[0] > 200 && c[1] > 200 && c[2] > 200;
      }
    }
    return n;
  }
};

GstFlowReturn OnSample(GstAppSink* sink, gpointer data) {
  auto* frames = static_cast<Frames*>(data);
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (!sample) return GST_FLOW_OK;
  GstVideoInfo info;
  if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) {
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      std::lock_guard<std::mutex> g(frames->lock);
      frames->width = GST_VIDEO_INFO_WIDTH(&info);
      frames->height = GST_VIDEO_INFO_HEIGHT(&info);
      frames->stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
      frames->format = GST_VIDEO_INFO_NAME(&info);
      frames->pixels.assign(map.data, map.data + map.size);
      gst_buffer_unmap(buffer, &map);
    }
  }
  gst_sample_unref(sample);
  ++frames->count;
  return GST_FLOW_OK;
}

class PipelineTest : public ::testing::Test {
 protected:
  // The settings in force before the pipeline is made.
  bool Configure() {
    UDPPipeline::setSinkFactory("appsink", [this](GstElement* sink) {
      GstAppSinkCallbacks callbacks{};
      callbacks.new_sample = OnSample;
      gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, &frames_, nullptr);
      g_object_set(sink, "async", FALSE, nullptr);
    });
    UDPPipeline::setFontPath(kFont);
    return true;
  }
  void SetUp() override {
    ASSERT_TRUE(sender_.ok());
    sender_.Play();
  }
  void TearDown() override {
    pipeline_.exit();
    runner_.join();
    UDPPipeline::setSinkFactory("waylandsink");
    UDPPipeline::setFontPath("");
  }
  // Waits until n more frames have arrived.
  bool MoreFrames(int n) {
    const int target = frames_.count + n;
    return videotest::WaitFor([&] { return frames_.count >= target; }, 10000);
  }
  // No restart left and the pipeline playing.
  bool Settled() {
    return videotest::WaitFor([&] { return pipeline_.restartsPending() == 0 && pipeline_.isPlaying(); }, 10000);
  }
  void StartAndWait() {
    pipeline_.start();
    ASSERT_TRUE(MoreFrames(3));
  }

  Frames frames_;
  bool configured_ = Configure();
  uint16_t port_ = videotest::FreeUdpPort();
  // Black pictures, so that what the overlays draw stands out.
  videotest::Sender sender_{port_, 640, 480, "videotestsrc is-live=true pattern=black"};
  UDPPipeline pipeline_{port_, 640, 480, true, false};
  std::thread runner_{[this] { pipeline_.run(); }};
};

TEST_F(PipelineTest, FramesFlowAndStopStartPlaysTheSamePipeline) {
  StartAndWait();
  EXPECT_TRUE(pipeline_.isPlaying());
  EXPECT_EQ(pipeline_.builds(), 1);
  {
    std::lock_guard<std::mutex> g(frames_.lock);
    EXPECT_EQ(frames_.width, 640);
    EXPECT_EQ(frames_.height, 480);
  }
  Capture log;
  pipeline_.stop();
  ASSERT_TRUE(videotest::WaitFor([&] { return !pipeline_.isActive(); }, 5000));
  EXPECT_FALSE(pipeline_.isPlaying());
  StartAndWait();
  EXPECT_EQ(pipeline_.builds(), 1);
  EXPECT_TRUE(log.Contains(Severity::verbose, "Skip init() because pipline exists!"));
  EXPECT_TRUE(log.Contains(Severity::info, "gstreamer stopped"));
  EXPECT_FALSE(pipeline_.getError());
}

TEST_F(PipelineTest, OverlaysRestartOnlyForTheFirstOnAndTheLastOff) {
  StartAndWait();
  const auto restarted = [&](int builds) {
    return videotest::WaitFor([&] { return pipeline_.builds() == builds && pipeline_.isPlaying(); }, 10000) &&
           MoreFrames(2);
  };
  pipeline_.setTextOverlayEnable(true);
  ASSERT_TRUE(restarted(2));
  pipeline_.setLaneOverlayEnable(true);
  pipeline_.setTextOverlayEnable(false);
  ASSERT_TRUE(MoreFrames(5));
  EXPECT_EQ(pipeline_.builds(), 2);
  pipeline_.setLaneOverlayEnable(false);
  ASSERT_TRUE(restarted(3));
  {
    std::lock_guard<std::mutex> g(frames_.lock);
    EXPECT_EQ(frames_.format, "I420");  // no converter without overlays
  }
}

TEST_F(PipelineTest, LaneAndTextArePaintedAtTheirPoints) {
  LaneOverlay lane;
  lane.x0 = 60, lane.x3 = 20, lane.y0 = 5, lane.y1 = 30, lane.y2 = 50, lane.y3 = 80;
  lane.angle = 25;
  lane.col0[0] = 1;  // red
  lane.col1[1] = 1;  // green
  lane.col2[2] = 1;  // blue
  pipeline_.setLaneOverlay(lane);
  {
    std::lock_guard<std::mutex> g(pipeline_.overlayMutex());
    TextOverlay& text = pipeline_.getTextOverlay();
    text.posX = 20, text.posY = 20, text.size = 30;
    text.r = text.g = text.b = 1;
    text.text = "WWWWW";
  }
  pipeline_.setLaneOverlayEnable(true);
  pipeline_.setTextOverlayEnable(true);
  StartAndWait();
  ASSERT_TRUE(Settled());
  ASSERT_TRUE(MoreFrames(3));
  {
    std::lock_guard<std::mutex> g(frames_.lock);
    ASSERT_EQ(frames_.format, "BGRx");
  }
  const auto near = [&](int x, int y, int r, int g, int b) {
    const auto c = frames_.Rgb(x, y);
    return std::abs(c[0] - r) < 80 && std::abs(c[1] - g) < 80 && std::abs(c[2] - b) < 80;
  };
  EXPECT_TRUE(near(128, 455, 255, 0, 0));  // band 0 starts at (128, 456)
  EXPECT_TRUE(near(511, 455, 255, 0, 0));  // and at (512, 456)
  EXPECT_TRUE(near(320, 200, 0, 0, 0));    // inside the lane: the picture
  EXPECT_TRUE(near(384, 96, 0, 0, 255));   // band 2's far rung on row 96
  EXPECT_TRUE(near(300, 336, 255, 0, 0) || near(300, 336, 0, 255, 0));  // the rung at level 1
  // The text's baseline 20 rows above the bottom: white pixels just above it, none below.
  EXPECT_GT(frames_.BrightIn(20, 430, 200, 460), 100);
  EXPECT_EQ(frames_.BrightIn(20, 462, 200, 480), 0);

  // Degenerate levels draw no lane, and the text still shows.
  pipeline_.setLaneOverlay(LaneOverlay{});
  ASSERT_TRUE(MoreFrames(3));
  EXPECT_TRUE(near(128, 455, 0, 0, 0));
  EXPECT_GT(frames_.BrightIn(20, 430, 200, 460), 100);
}

TEST_F(PipelineTest, BrokenDatagramsCostFramesNotTheStream) {
  StartAndWait();
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(port_);
  std::mt19937 random(7);
  for (int i = 0; i < 300; ++i) {
    std::vector<uint8_t> bytes(1 + random() % 1400);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    if (i % 2) {
      // An RTP/JPEG header with a marker, so that the depayloader hands on a broken picture.
      const uint8_t header[] = {0x80, 0x9a, 0x10, static_cast<uint8_t>(i), 0, 0, 0, 1, 0x12, 0x34, 0x56, 0x78,
                                0, 0, 0, 0, 1, 255, 80, 60};
      bytes.insert(bytes.begin(), header, header + sizeof header);
    }
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  close(fd);
  ASSERT_TRUE(MoreFrames(20));
  EXPECT_TRUE(pipeline_.isPlaying());
  EXPECT_FALSE(pipeline_.getError());
}

TEST_F(PipelineTest, StatisticsFromTheSinksLastMessage) {
  EXPECT_FALSE(pipeline_.getFpsStatistics());  // not playing
  StartAndWait();
  ASSERT_TRUE(videotest::WaitFor([&] { return pipeline_.getFpsStatistics(); }, 5000));
  const FpsStatistics s = pipeline_.getFpsRecord();
  EXPECT_GT(s.rendered, 0);
  EXPECT_GT(s.current, 0);
  EXPECT_LE(s.min_time, s.max_time);
  EXPECT_FALSE(pipeline_.getFpsStatistics());  // the same message again: no new frame
}

TEST_F(PipelineTest, RestartWhileStoppedWaitsForTheNextStart) {
  Capture log;
  pipeline_.setTextOverlayEnable(true);  // not built, not running: the restart waits
  // A second request while the first waits starts no thread of its own.
  pipeline_.restart_pipe_async();
  EXPECT_TRUE(log.Contains(Severity::info, "Restart of pipeline already in progress."));
  EXPECT_EQ(pipeline_.restartsPending(), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(pipeline_.builds(), 0);
  StartAndWait();
  ASSERT_TRUE(Settled());
  EXPECT_TRUE(log.Contains(Severity::info, "stopping pipe"));
  EXPECT_TRUE(log.Contains(Severity::info, "starting pipe again"));
}

// A portrait screen: the frames turn a quarter clockwise.
// A portrait screen turns the frames; a generation-2 camera sends each JPEG frame as one plain
// datagram, which the pipeline without RTP takes as it comes.
TEST(PipelineVariants, PortraitTurnsAndPlainJpegFlows) {
  struct Case {
    bool rtp;
    bool portrait;
    int width;
    int height;
  };
  for (const Case& c : {Case{true, true, 480, 640}, Case{false, false, 640, 480}}) {
    SCOPED_TRACE(std::string(c.rtp ? "rtp" : "plain") + (c.portrait ? " portrait" : ""));
    Frames frames;
    UDPPipeline::setSinkFactory("appsink", [&frames](GstElement* sink) {
      GstAppSinkCallbacks callbacks{};
      callbacks.new_sample = OnSample;
      gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, &frames, nullptr);
      g_object_set(sink, "async", FALSE, nullptr);
    });
    const uint16_t port = videotest::FreeUdpPort();
    videotest::Sender sender(port, 640, 480, "videotestsrc is-live=true", c.rtp);
    sender.Play();
    {
      UDPPipeline pipeline(port, 640, 480, c.rtp, c.portrait);
      std::thread runner([&] { pipeline.run(); });
      pipeline.start();
      EXPECT_TRUE(videotest::WaitFor([&] { return frames.count >= 3; }, 10000));
      pipeline.exit();
      runner.join();
    }
    UDPPipeline::setSinkFactory("waylandsink");
    std::lock_guard<std::mutex> g(frames.lock);
    EXPECT_EQ(frames.width, c.width);
    EXPECT_EQ(frames.height, c.height);
  }
}

TEST(PipelineConstruction, PortMessages) {
  struct Case {
    int port;
    Severity severity;
    const char* message;
    bool error;
  };
  const Case cases[] = {
      {0, Severity::error, "The UDP port is specified with 0. This will not work!", true},
      {999, Severity::warning, "Unusual UDP port is used (999) ", false},
      {-5, Severity::warning, "Unusual UDP port is used (-5) ", false},
      {1000, Severity::info, "Create new UDPPipeline with UDP port 1000", false},
  };
  for (const Case& c : cases) {
    Capture log;
    UDPPipeline p(c.port, 640, 480, true, false);
    EXPECT_TRUE(log.Contains(c.severity, c.message)) << c.port;
    EXPECT_EQ(p.getError(), c.error) << c.port;
  }
}

TEST(PipelineConstruction, RectangleKeepsAndStoresBeforeTheSinkAsks) {
  UDPPipeline p(50000, 640, 480, true, false);
  Capture log;
  EXPECT_FALSE(p.setRenderRectangle(5, 6, 320, 240));
  EXPECT_TRUE(log.Contains(Severity::verbose, "sRR: GST_VIDEO_OVERLAY is not initialized!"));
  EXPECT_TRUE(log.Contains(Severity::info, "sRR: Set rectangle at [5,6,320,240] (result = not initialized)"));
  EXPECT_FALSE(p.setRenderRectangle(UDPPipeline::kKeep, UDPPipeline::kKeep, UDPPipeline::kKeep, UDPPipeline::kKeep));
  EXPECT_FALSE(p.setRenderRectangle(UDPPipeline::kKeep, 7, 0, -3));
  EXPECT_EQ(p.getPositionX(), 5);
  EXPECT_EQ(p.getPositionY(), 7);
  EXPECT_EQ(p.getWidth(), 320);
  EXPECT_EQ(p.getHeight(), 240);
  // Not playing: the single setters report success.
  EXPECT_TRUE(p.setWidth(100));
  EXPECT_EQ(p.getWidth(), 100);
}

// Sizes and positions that no screen takes are refused, also while the pipeline does not play,
// and leave the stored rectangle as it was.
TEST(PipelineConstruction, RectangleBeyondTheRenderExtentIsRefused) {
  UDPPipeline p(50000, 640, 480, true, false);
  ASSERT_FALSE(p.setRenderRectangle(5, 6, 320, 240));
  Capture log;
  const int beyond = UDPPipeline::kMaxRenderExtent + 1;
  EXPECT_FALSE(p.setWidth(65536));
  EXPECT_FALSE(p.setHeight(2147483646));
  EXPECT_FALSE(p.setWidth(beyond));
  EXPECT_FALSE(p.setPositionX(-2147483647 - 1));
  EXPECT_FALSE(p.setPositionY(2147483646));
  EXPECT_FALSE(p.setRenderRectangle(0, 0, 640, beyond));
  EXPECT_EQ(log.Count(Severity::warning, "is beyond what the pipeline can render"), 6u);
  EXPECT_EQ(p.getPositionX(), 5);
  EXPECT_EQ(p.getPositionY(), 6);
  EXPECT_EQ(p.getWidth(), 320);
  EXPECT_EQ(p.getHeight(), 240);
  // The largest extent is still taken.
  EXPECT_TRUE(p.setWidth(UDPPipeline::kMaxRenderExtent));
  EXPECT_TRUE(p.setPositionX(-UDPPipeline::kMaxRenderExtent));
  EXPECT_EQ(p.getWidth(), UDPPipeline::kMaxRenderExtent);
}

TEST(PipelineArithmetic, RenderGeometry) {
  const RenderGeometry padded = renderGeometry(10, 20, 636, 478, false, 800);
  EXPECT_EQ(padded.caps_width, 640);
  EXPECT_EQ(padded.caps_height, 480);
  EXPECT_EQ(padded.y, 18);
  EXPECT_EQ(padded.x, 10);
  const RenderGeometry portrait = renderGeometry(10, 20, 320, 240, true, 800);
  EXPECT_EQ(portrait.caps_width, 240);
  EXPECT_EQ(portrait.caps_height, 320);
  EXPECT_EQ(portrait.x, 540);
  EXPECT_EQ(portrait.y, 10);
  EXPECT_EQ(portrait.width, 240);
  EXPECT_EQ(portrait.height, 320);
}

TEST(PipelineArithmetic, LaneOfTheKnownFrame) {
  LaneOverlay lane;
  lane.x0 = 60, lane.x3 = 20, lane.y0 = 5, lane.y1 = 30, lane.y2 = 50, lane.y3 = 80;
  lane.angle = 25;
  LaneGeometry g;
  ASSERT_TRUE(computeLane(lane, 640, 480, g));
  const auto at = [](const float (&p)[2], double x, double y) {
    return std::fabs(p[0] - x) < 0.01 && std::fabs(p[1] - y) < 0.01;
  };
  EXPECT_TRUE(at(g.left[0], 128, 456));
  EXPECT_TRUE(at(g.right[0], 512, 456));
  EXPECT_TRUE(at(g.left[1], 177.78, 336));
  EXPECT_TRUE(at(g.right[1], 476.44, 336));
  EXPECT_TRUE(at(g.left[3], 320, 96));
  EXPECT_TRUE(at(g.right[3], 448, 96));
  EXPECT_TRUE(at(g.left_c1[0], 138.67, 426)) << g.left_c1[0][0] << "," << g.left_c1[0][1];
  EXPECT_EQ(g.line_width, 2.0f);
  EXPECT_TRUE(computeLane(lane, 400, 300, g));
  EXPECT_EQ(g.line_width, 1.0f);
  EXPECT_TRUE(computeLane(lane, 401, 300, g));
  EXPECT_EQ(g.line_width, 2.0f);

  // Straight vertical sides without bend and with equal widths.
  LaneOverlay straight = lane;
  straight.angle = 0;
  straight.x3 = straight.x0;
  ASSERT_TRUE(computeLane(straight, 640, 480, g));
  for (int k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(g.left_c1[k][0], 128);
    EXPECT_FLOAT_EQ(g.left_c2[k][0], 128);
    EXPECT_FLOAT_EQ(g.right_c1[k][0], 512);
  }

  // Degenerate levels: no lane.
  EXPECT_FALSE(computeLane(LaneOverlay{}, 640, 480, g));
  LaneOverlay equal = lane;
  equal.y3 = equal.y0;
  EXPECT_FALSE(computeLane(equal, 640, 480, g));
}

TEST(PipelineArithmetic, TextSizeFactor) {
  EXPECT_FLOAT_EQ(20 * textSizeFactor(20), 23.6f);
  EXPECT_FLOAT_EQ(15 * textSizeFactor(15), 20.25f);
  EXPECT_FLOAT_EQ(textSizeFactor(10), 1.44f);
  EXPECT_FLOAT_EQ(textSizeFactor(30), 1.40f);
}

// The kept layer against drawing each frame: a picture with a pattern under the overlays, in
// both image formats the pipeline may hand over, through changes of what is shown.
class OverlayLayerTest : public ::testing::Test {
 protected:
  OverlayLayerTest() {
    font_owner_.initOverlayFont(kFont);
    state_.valid = true;
    state_.width = 640, state_.height = 480;
    state_.lane.x0 = 60, state_.lane.x3 = 20, state_.lane.y0 = 5, state_.lane.y1 = 30, state_.lane.y2 = 50;
    state_.lane.y3 = 80, state_.lane.angle = 25;
    state_.lane.col0[0] = 1, state_.lane.col1[1] = 1, state_.lane.col2[2] = 0.5f;
    state_.text.posX = 20, state_.text.posY = 20, state_.text.size = 30;
    state_.text.r = 1, state_.text.g = 0.5f, state_.text.b = 0.25f;
    state_.text.text = "Rear camera 1";
    state_.text.font = font_owner_.getTextOverlay().font;
  }
  ~OverlayLayerTest() override { state_.text.font = nullptr; }

  // A frame of the format with a pattern; the overlays painted by `paint`.
  static std::vector<uint8_t> Frame(cairo_format_t format, const std::function<void(cairo_t*)>& paint) {
    const int stride = cairo_format_stride_for_width(format, 640);
    std::vector<uint8_t> bytes(static_cast<std::size_t>(stride) * 480);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>((i * 7) % 251);
    if (format == CAIRO_FORMAT_ARGB32) {
      for (std::size_t i = 3; i < bytes.size(); i += 4) bytes[i] = 255;  // an opaque picture
    }
    cairo_surface_t* surface = cairo_image_surface_create_for_data(bytes.data(), format, 640, 480, stride);
    cairo_t* cr = cairo_create(surface);
    paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return bytes;
  }

  // The largest difference of one byte between drawing and layer, and how many bytes differ at all.
  std::pair<int, int> Compare(cairo_format_t format) {
    const auto drawn = Frame(format, [&](cairo_t* cr) { drawOverlays(cr, state_); });
    const auto blended = Frame(format, [&](cairo_t* cr) { state_.layer.draw(cr, state_); });
    int worst = 0, differ = 0, changed = 0;
    const auto bare = Frame(format, [](cairo_t*) {});
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      if (format == CAIRO_FORMAT_RGB24 && i % 4 == 3) continue;  // the unused byte
      const int d = std::abs(drawn[i] - blended[i]);
      worst = std::max(worst, d);
      differ += d != 0;
      changed += drawn[i] != bare[i];
    }
    last_changed_ = changed;
    return {worst, differ};
  }

  UDPPipeline font_owner_{50000, 640, 480, true, false};
  OverlayState state_;
  int last_changed_ = 0;
};

TEST_F(OverlayLayerTest, BlendsWhatTheDrawingPaintsAndRedrawsOnlyOnAChange) {
  struct Step {
    const char* what;
    std::function<void(OverlayState&)> change;
    bool redraws;
    bool paints;
  };
  const Step steps[] = {
      {"lane and text", [](OverlayState& s) { s.lane_enable = s.text_enable = true; }, true, true},
      {"nothing changed", [](OverlayState&) {}, false, true},
      {"text off", [](OverlayState& s) { s.text_enable = false; }, true, true},
      {"text changed while off", [](OverlayState& s) { s.text.text = "Front"; }, false, true},
      {"text on again", [](OverlayState& s) { s.text_enable = true; }, true, true},
      {"a lane colour", [](OverlayState& s) { s.lane.col2[0] = 1; }, true, true},
      {"a level", [](OverlayState& s) { s.lane.y2 = 60; }, true, true},
      {"the text's place", [](OverlayState& s) { s.text.posY = 200; }, true, true},
      {"degenerate levels, text off", [](OverlayState& s) { s.lane = LaneOverlay{}, s.text_enable = false; }, true,
       false},
      {"the frame size of the caps", [](OverlayState& s) { s.lane_enable = false, s.text_enable = true, s.width = 320; },
       true, true},
  };
  int redraws = 0;
  for (const Step& step : steps) {
    step.change(state_);
    for (cairo_format_t format : {CAIRO_FORMAT_RGB24, CAIRO_FORMAT_ARGB32}) {
      const auto [worst, differ] = Compare(format);
      // Rounding where strokes overlap, in a few of the painted bytes.
      EXPECT_LE(worst, 2) << step.what;
      EXPECT_LE(differ, last_changed_ / 20 + 1) << step.what;
      EXPECT_EQ(last_changed_ > 0, step.paints) << step.what;
    }
    redraws += step.redraws;
    EXPECT_EQ(state_.layer.redraws(), redraws) << step.what;  // the second format is the same frame size
  }
}

TEST_F(OverlayLayerTest, AFrameOfAnotherSizeOrAnInvalidStateIsHandled) {
  state_.lane_enable = state_.text_enable = true;
  Compare(CAIRO_FORMAT_RGB24);
  EXPECT_EQ(state_.layer.redraws(), 1);
  // A frame of another size than the last one gets a layer of its own size.
  cairo_surface_t* small = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 100, 50);
  cairo_t* cr = cairo_create(small);
  state_.layer.draw(cr, state_);
  cairo_destroy(cr);
  cairo_surface_destroy(small);
  EXPECT_EQ(state_.layer.redraws(), 2);
  // Before the caps gave a size nothing is drawn.
  state_.valid = false;
  const auto bare = Frame(CAIRO_FORMAT_RGB24, [](cairo_t*) {});
  EXPECT_EQ(Frame(CAIRO_FORMAT_RGB24, [&](cairo_t* c) { state_.layer.draw(c, state_); }), bare);
  // A format the layer does not blend is drawn directly.
  state_.valid = true;
  cairo_surface_t* a8 = cairo_image_surface_create(CAIRO_FORMAT_A8, 640, 480);
  cr = cairo_create(a8);
  state_.layer.draw(cr, state_);
  cairo_destroy(cr);
  cairo_surface_flush(a8);
  const unsigned char* data = cairo_image_surface_get_data(a8);
  int covered = 0;
  for (int i = 0; i < cairo_image_surface_get_stride(a8) * 480; ++i) covered += data[i] != 0;
  cairo_surface_destroy(a8);
  EXPECT_GT(covered, 1000);
  EXPECT_EQ(state_.layer.redraws(), 2);
}

TEST(PipelineArithmetic, FpsMessages) {
  struct Case {
    const char* text;
    bool ok;
    int32_t rendered;
    int32_t current;
    int32_t frame_time;
  };
  const Case cases[] = {
      {"rendered: 48, dropped: 0, current: 30.00, average: 31.29", true, 48, 30, 33},
      {"rendered: 17, dropped: 2, current: 33.96, average: 33.96", true, 17, 33, 29},
      {"rendered: 5, dropped: 0, current: 0.00, average: 0.00", true, 5, 0, 2147483647},
      {"rendered: 5, dropped: 0, current: 1e-30, average: 0", true, 5, 0, 2147483647},
      {"rendered: 5, dropped: 0, current: nan, average: inf", true, 5, 2147483647, 2147483647},
      {"rendered: 99999999999, dropped: 0, current: 1, average: 1", false, 0, 0, 0},
      {"rendered: 48, current: 30.00, average: 31.29", false, 0, 0, 0},
      {"", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t rendered = 0;
    float current = 0, average = 0;
    ASSERT_EQ(parseFpsMessage(c.text, rendered, current, average), c.ok) << c.text;
    if (!c.ok) continue;
    FpsStatistics s;
    updateFpsStatistics(s, rendered, current, average);
    EXPECT_EQ(s.rendered, c.rendered) << c.text;
    EXPECT_EQ(s.current, c.current) << c.text;
    EXPECT_EQ(s.frame_time, c.frame_time) << c.text;
    EXPECT_EQ(s.min_time, c.frame_time);
  }
  int32_t rendered = 0;
  float current = 0, average = 0;
  EXPECT_FALSE(parseFpsMessage(nullptr, rendered, current, average));
}

// Without a font given, the overlay reads the system's font file below the root in force.
TEST(PipelineFont, SystemFontLiesBelowTheSettingsRoot) {
  vemtic::settings::SetRoot("");
  EXPECT_EQ(UDPPipeline::fontPath(), "/usr/default/font/droidsans.ttf");
  vemtic::test::TempRoot root;
  EXPECT_EQ(UDPPipeline::fontPath(), root.path() + "/usr/default/font/droidsans.ttf");
  UDPPipeline::setFontPath(kFont);
  EXPECT_EQ(UDPPipeline::fontPath(), kFont);
  UDPPipeline::setFontPath("");
  EXPECT_EQ(UDPPipeline::fontPath(), root.path() + "/usr/default/font/droidsans.ttf");
}

TEST(PipelineFont, LoadedOnceAndMissingFontFallsBack) {
  UDPPipeline p(50000, 640, 480, true, false);
  ASSERT_TRUE(p.initOverlayFont(kFont));
  void* face = p.getTextOverlay().font;
  ASSERT_NE(face, nullptr);
  EXPECT_TRUE(p.initOverlayFont(kFont));
  EXPECT_EQ(p.getTextOverlay().font, face);
  Capture log;
  UDPPipeline q(50000, 640, 480, true, false);
  EXPECT_FALSE(q.initOverlayFont("/nonexistent/droidsans.ttf"));
  EXPECT_TRUE(log.Contains(Severity::error, "Could not open droidsans font!"));
  EXPECT_EQ(q.getTextOverlay().font, nullptr);
}

}  // namespace
