#include "camera_basics/udp_pipeline.h"

#include <chrono>
#include <thread>

#include "display_std_lib/logging.h"

UDPPipeline::UDPPipeline(int port, int width, int height, bool rtp, bool portrait)
    : port_(port), rtp_(rtp), portrait_(portrait), width_(width), height_(height) {
  if (port_ <= 0 || port_ > 65535) {
    VLOG_ERROR << "The UDP port " << port_ << " is not valid!";
  }
}

bool UDPPipeline::init() {
  if (port_ <= 0 || port_ > 65535) return false;
  built_ = true;
  return true;
}

void UDPPipeline::run() {
  while (!shutdown_) {
    playing_ = built_ && run_;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  playing_ = false;
}

void UDPPipeline::start() {
  run_ = true;
  shutdown_ = false;
  playing_ = built_.load();
}

void UDPPipeline::stop() {
  run_ = false;
  playing_ = false;
}

void UDPPipeline::exit() {
  run_ = false;
  shutdown_ = true;
}

bool UDPPipeline::setRenderRectangle(int x, int y, int width, int height) {
  std::lock_guard<std::mutex> lock(rect_mutex_);
  if (x != kKeep) x_ = x;
  if (y != kKeep) y_ = y;
  if (width != kKeep && width != 0) width_ = width;
  if (height != kKeep && height != 0) height_ = height;
  return true;
}

int UDPPipeline::getPositionX() {
  std::lock_guard<std::mutex> lock(rect_mutex_);
  return x_;
}
int UDPPipeline::getPositionY() {
  std::lock_guard<std::mutex> lock(rect_mutex_);
  return y_;
}
int UDPPipeline::getWidth() {
  std::lock_guard<std::mutex> lock(rect_mutex_);
  return width_;
}
int UDPPipeline::getHeight() {
  std::lock_guard<std::mutex> lock(rect_mutex_);
  return height_;
}

bool UDPPipeline::getFpsStatistics() {
  std::lock_guard<std::mutex> lock(stats_mutex_);
  if (frames_ == stats_.rendered) return false;
  stats_.rendered = frames_;
  return true;
}

FpsStatistics UDPPipeline::getFpsRecord() {
  std::lock_guard<std::mutex> lock(stats_mutex_);
  return stats_;
}

void UDPPipeline::addFrame(int average, int current) {
  std::lock_guard<std::mutex> lock(stats_mutex_);
  ++frames_;
  stats_.average = average;
  stats_.current = current;
  stats_.frame_time = current > 0 ? 1000 / current : 0;
  if (stats_.frame_time < stats_.min_time) stats_.min_time = stats_.frame_time;
  if (stats_.frame_time > stats_.max_time) stats_.max_time = stats_.frame_time;
}

void UDPPipeline::setWaylandObjects(const wayland_objects& objects) { window_ = objects; }
