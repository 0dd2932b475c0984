#pragma once
// The viewer's video pipeline: the camera's RTP/JPEG stream from UDP through GStreamer into the
// viewer's Wayland window inside a render rectangle, optionally rotated for a portrait screen,
// with the lane and text overlays drawn into every decoded frame, and frame statistics taken
// from the sink. Structural changes (overlays on or off) rebuild the pipeline on a restart
// thread; stop and start play the same pipeline again.
//
// Threads: run loops on the viewer's pipeline thread; start, stop, exit, the rectangle and
// overlay setters and restart_pipe_async come from the command handlers and the monitor. A
// restart runs on a job thread the pipeline owns; release and the destructor wait for it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "display_std_lib/background_jobs.h"

#include "wayland_window/wayland_window.h"

struct _GstElement;
struct _GMainLoop;
struct _GstContext;
struct _GstVideoOverlay;
struct _GstCaps;
struct _GstMessage;
struct _GstBus;
struct _cairo;
struct _cairo_font_face;

struct FpsStatistics {
  int32_t rendered = 0;
  int32_t average = 0;
  int32_t current = 0;
  int32_t frame_time = 0;
  int32_t min_time = 2147483647;
  int32_t max_time = 0;
};

// Reads the sink's "last-message" ("rendered: %d, dropped: %d, current: %f, average: %f");
// false when the text does not hold those four values.
bool parseFpsMessage(const char* text, int32_t& rendered, float& current, float& average);
// Takes one parsed message into the statistics: rates truncated, frame time 1000 / current
// (2147483647 for a rate of 0 or a rate no frame time can come from), minimum and maximum.
void updateFpsStatistics(FpsStatistics& s, int32_t rendered, float current, float average);

struct LaneOverlay {
  int32_t x0 = 0, x3 = 0, y0 = 0, y1 = 0, y2 = 0, y3 = 0;
  float angle = 0;
  float col0[3] = {0, 0, 0};
  float col1[3] = {0, 0, 0};
  float col2[3] = {0, 0, 0};
};

struct TextOverlay {
  int32_t posX = 0, posY = 0, size = 0;
  float r = 0, g = 0, b = 0;
  std::string text;
  _cairo_font_face* font = nullptr;
};

// The caps filter's size and the sink's render rectangle for a stored rectangle: the size padded
// so the scaled width is a multiple of 8 and the height of 4; a portrait screen turns it.
struct RenderGeometry {
  int caps_width, caps_height;
  int x, y, width, height;
};
RenderGeometry renderGeometry(int x, int y, int width, int height, bool portrait, int windowWidth);

// The lane guide of one frame: the edge points of the four levels and the Bézier control
// points of the three pieces of each edge.
struct LaneGeometry {
  float left[4][2], right[4][2];
  float left_c1[3][2], left_c2[3][2], right_c1[3][2], right_c2[3][2];
  float line_width;
};
// False when the values give no lane (equal levels, non-finite points): nothing is drawn.
bool computeLane(const LaneOverlay& lane, int width, int height, LaneGeometry& out);
// The text size factor of a nominal text size.
float textSizeFactor(int size);

struct OverlayState;

// The overlays of a state drawn once into a transparent layer of the frame's size and kept as
// the runs of pixels they cover. A frame then gets only those pixels blended in, on the
// streaming thread, and the layer is drawn again only when what it shows has changed (the
// records, the switches, the font or the frame size). The picture is the one drawOverlays
// paints into the frame, within a step of rounding where two strokes overlap.
class OverlayLayer {
 public:
  OverlayLayer() = default;
  ~OverlayLayer();
  OverlayLayer(const OverlayLayer&) = delete;
  OverlayLayer& operator=(const OverlayLayer&) = delete;

  // Draws the state's enabled overlays into the frame of the cairo context: from the layer where
  // the frame is an RGB24 or ARGB32 image, by drawOverlays otherwise.
  void draw(_cairo* cr, OverlayState& state);
  // How many times the layer was drawn (tests).
  int redraws() const { return redraws_; }

 private:
  struct Run {
    int row, x, length;
  };
  struct Shown {
    int width = -1, height = -1;  // the frame's
    int state_width = 0, state_height = 0;
    bool lane_enable = false, text_enable = false;
    LaneOverlay lane;
    TextOverlay text;  // holds a reference on its font
  };
  // Whether the layer shows the state's overlays on a frame of this size.
  bool shows(const OverlayState& state, int width, int height) const;
  void redraw();
  void release();

  Shown shown_;
  std::vector<Run> runs_;
  std::vector<uint32_t> pixels_;  // premultiplied ARGB, the runs' pixels one after another
  int redraws_ = 0;
};

// What the overlay callbacks see: the negotiated frame size, the switches and the records,
// all under one lock that the command handlers share; and the streaming thread's own layer.
struct OverlayState {
  std::mutex lock;
  std::atomic<bool> valid{false};
  int width = 0, height = 0;
  bool lane_enable = false;
  bool text_enable = false;
  LaneOverlay lane;
  TextOverlay text;
  OverlayLayer layer;  // the drawing's, outside the lock
};
// Draws the enabled overlays of the state into a frame of the cairo context.
void drawOverlays(_cairo* cr, OverlayState& state);

class UDPPipeline {
 public:
  // The keep marker of the render-rectangle operations.
  static constexpr int kKeep = 2147483647;
  // The largest render size and the farthest position the rectangle operations take: beyond
  // every screen of the display, and far from where the padding and the portrait arithmetic
  // would leave the int range. A value beyond is refused and changes nothing.
  static constexpr int kMaxRenderExtent = 8192;
  // Whether the rectangle operations take these values (keep markers, and sizes below 1,
  // which keep the stored size, are taken).
  static bool renderRectangleAccepted(int x, int y, int width, int height);

  UDPPipeline(int port, int width, int height, bool rtp, bool portrait);
  ~UDPPipeline();
  UDPPipeline(const UDPPipeline&) = delete;
  UDPPipeline& operator=(const UDPPipeline&) = delete;

  // Settings of every pipeline built afterwards: the sink inside "fps-sink" ("waylandsink";
  // another factory, such as "appsink" in tests, runs without the window) with a hook that
  // sees each new sink, and the overlay font (a path used as given; empty: the system's font
  // "/usr/default/font/droidsans.ttf" below the settings' root).
  static void setSinkFactory(const std::string& factory, std::function<void(_GstElement*)> configure = nullptr);
  static std::string sinkFactory();
  static void setFontPath(const std::string& path);
  static std::string fontPath();

  bool init();
  void run();
  void start();
  void stop();
  void exit();
  // Releases the built pipeline (after the run thread has ended): the Wayland sink must let go
  // of the window before the window's display connection closes.
  void release();
  // Waits until the streaming threads of every released pipeline have ended (they wind down
  // in GStreamer's thread pool a moment after the release). For the end of a program with no
  // other pipeline: a pipeline that still plays would be waited for.
  static void endStreamingThreads();
  void restart_pipe_async();
  void restart_pipe();

  bool setRenderRectangle(int x, int y, int width, int height);
  bool setPositionX(int x);
  bool setPositionY(int y);
  bool setWidth(int width);
  bool setHeight(int height);
  int getPositionX();
  int getPositionY();
  int getWidth();
  int getHeight();

  void setLaneOverlayEnable(bool enable);
  void setTextOverlayEnable(bool enable);
  bool getLaneOverlayEnable();
  bool getTextOverlayEnable();
  // Writers of single fields hold overlayMutex() while they write; the drawing reads under it.
  LaneOverlay& getLaneOverlay() { return overlay_.lane; }
  TextOverlay& getTextOverlay() { return overlay_.text; }
  std::mutex& overlayMutex() { return overlay_.lock; }
  void setLaneOverlay(const LaneOverlay& lane);
  void setTextOverlay(const TextOverlay& text);
  bool initOverlayFont(const char* path);

  bool isPlaying();
  bool getFpsStatistics();
  FpsStatistics getFpsRecord();

  void setWaylandObjects(const wayland_objects& objects);
  wayland_objects* getWaylandObjects() { return &window_; }

  void setShutdown(bool value) { shutdown_ = value; }
  bool getShutdown() const { return shutdown_; }
  bool getError() const { return error_; }
  int getPort() const { return port_; }
  bool isRtp() const { return rtp_; }
  bool isPortrait() const { return portrait_; }
  bool getRunFlag() const { return run_; }
  bool isActive() const { return active_; }
  bool isRestarting() const { return restarting_; }
  // Restart threads that have not ended yet.
  int restartsPending() const { return restart_threads_; }
  // How many times a pipeline was built (tests: stop and start play the same one).
  int builds() const { return builds_; }

 private:
  friend int create_window_sync(_GstBus*, _GstMessage*, void*);
  int handleSyncMessage(_GstMessage* message);
  bool applyRectangle();
  // One value of the rectangle, the others kept (setPositionX .. setHeight).
  bool setOne(int x, int y, int width, int height);
  void teardown();
  void setOverlayEnable(bool lane, bool enable);
  _GstElement* takeRef(_GstElement* const& element);

  int port_;
  bool rtp_;
  bool portrait_;
  bool uses_window_;
  // Element handles, taken and cleared under handle_mutex_ (a restart releases them on its
  // own thread while the monitor and the command handlers read them).
  std::mutex handle_mutex_;
  _GstElement* pipeline_ = nullptr;
  _GstElement* sink_ = nullptr;
  _GstElement* fps_sink_ = nullptr;
  _GstElement* filter_ = nullptr;
  _GMainLoop* main_loop_ = nullptr;
  _GstVideoOverlay* video_overlay_ = nullptr;
  _GstContext* display_context_ = nullptr;
  std::mutex rect_mutex_;
  int x_ = 0, y_ = 0, width_, height_;
  std::atomic<bool> swap_needed_{false};
  std::atomic<bool> overlay_elements_{false};
  OverlayState overlay_;
  std::string font_path_loaded_;
  void* ft_library_ = nullptr;
  void* ft_face_ = nullptr;
  wayland_objects window_{};
  std::atomic<bool> shutdown_{false}, run_{false}, error_{false}, active_{false}, restarting_{false};
  std::atomic<int> builds_{0};
  std::atomic<int> restart_threads_{0};
  std::atomic<bool> restart_pending_{false};
  std::mutex stats_mutex_;
  FpsStatistics stats_;
  // Last: a restart ends before anything it uses goes.
  vemtic::BackgroundJobs restart_jobs_;
};
