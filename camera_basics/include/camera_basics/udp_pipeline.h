#pragma once
// The viewer's video pipeline as the command service, the camera monitor and the program's
// lifecycle see it: run, shutdown and error flags, the render rectangle, the two overlay
// records with their lock, and the frame statistics. This build keeps the state only and shows
// no video: it plays as soon as it is started, and frames are counted when they are reported
// through addFrame; the GStreamer pipeline takes its place behind the same operations.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "wayland_window/wayland_window.h"

struct FpsStatistics {
  int32_t rendered = 0;
  int32_t average = 0;
  int32_t current = 0;
  int32_t frame_time = 0;
  int32_t min_time = 2147483647;
  int32_t max_time = 0;
};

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
  void* font = nullptr;
};

class UDPPipeline {
 public:
  // The keep marker of the render-rectangle operations.
  static constexpr int kKeep = 2147483647;

  UDPPipeline(int port, int width, int height, bool rtp, bool portrait);
  UDPPipeline(const UDPPipeline&) = delete;
  UDPPipeline& operator=(const UDPPipeline&) = delete;

  bool init();
  void run();
  void start();
  void stop();
  void exit();

  bool setRenderRectangle(int x, int y, int width, int height);
  bool setPositionX(int x) { return setRenderRectangle(x, kKeep, kKeep, kKeep); }
  bool setPositionY(int y) { return setRenderRectangle(kKeep, y, kKeep, kKeep); }
  bool setWidth(int width) { return setRenderRectangle(kKeep, kKeep, width, kKeep); }
  bool setHeight(int height) { return setRenderRectangle(kKeep, kKeep, kKeep, height); }
  int getPositionX();
  int getPositionY();
  int getWidth();
  int getHeight();

  void setLaneOverlayEnable(bool enable) { lane_enable_ = enable; }
  void setTextOverlayEnable(bool enable) { text_enable_ = enable; }
  bool getLaneOverlayEnable() const { return lane_enable_; }
  bool getTextOverlayEnable() const { return text_enable_; }
  // Writers of single fields hold overlayMutex() while they write; the drawing reads under it.
  LaneOverlay& getLaneOverlay() { return lane_; }
  TextOverlay& getTextOverlay() { return text_; }
  std::mutex& overlayMutex() { return overlay_mutex_; }

  bool isPlaying() const { return playing_; }
  bool getFpsStatistics();
  FpsStatistics getFpsRecord();
  // One rendered frame with the sink's rates (the statistics of the frame source).
  void addFrame(int average, int current);

  void setWaylandObjects(const wayland_objects& objects);
  wayland_objects* getWaylandObjects() { return &window_; }

  void setShutdown(bool value) { shutdown_ = value; }
  bool getShutdown() const { return shutdown_; }
  void setError(bool value) { if (value) error_ = true; }
  bool getError() const { return error_; }
  int getPort() const { return port_; }
  bool isRtp() const { return rtp_; }
  bool isPortrait() const { return portrait_; }
  bool getRunFlag() const { return run_; }

 private:
  int port_;
  bool rtp_;
  bool portrait_;
  std::mutex rect_mutex_;
  int x_ = 0, y_ = 0, width_, height_;
  std::mutex overlay_mutex_;
  LaneOverlay lane_;
  TextOverlay text_;
  std::atomic<bool> lane_enable_{false}, text_enable_{false};
  std::atomic<bool> built_{false}, playing_{false}, shutdown_{false}, run_{false}, error_{false};
  std::mutex stats_mutex_;
  FpsStatistics stats_;
  int32_t frames_ = 0;
  wayland_objects window_{};
};
