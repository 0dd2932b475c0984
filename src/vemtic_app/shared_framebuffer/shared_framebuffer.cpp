#include "shared_framebuffer/shared_framebuffer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "display_std_lib/clock.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "wayland_window/wayland_window.h"

namespace VemticApp {
namespace {

// The longest a presenting pass waits for a frame.
constexpr int kFrameWaitMs = 133;
// Only this program opens the object: no access for anyone else.
constexpr mode_t kObjectMode = 0600;

}  // namespace

std::string SharedFramebuffer::ObjectName() { return vemtic::settings::QueueName("/sharedfb"); }

SharedFramebuffer::SharedFramebuffer(uint32_t width, uint32_t height, wayland_objects* window)
    : SharedFramebuffer(width, height, [window](const uint32_t* pixels, uint32_t w, uint32_t h) {
        // A window that did not come up (its start-up said why) has nothing to draw with.
        if (!window->gl_ready) return;
        opengl_draw_texture(window, pixels, static_cast<int>(w), static_cast<int>(h));
        wl_swap_buffer(*window);
      }) {}

SharedFramebuffer::SharedFramebuffer(uint32_t width, uint32_t height, Presenter presenter)
    : width_(width), height_(height), presenter_(std::move(presenter)), name_(ObjectName()) {
  const size_t size = static_cast<size_t>(width_) * height_ * bytes_per_pixel_;
  write_fd_ = ::shm_open(name_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kObjectMode);
  read_fd_ = ::shm_open(name_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kObjectMode);
  if (write_fd_ < 0 || read_fd_ < 0) {
    VLOG_ERROR << "shared frame buffer " << name_ << ": shm_open failed: " << std::strerror(errno);
    return;
  }
  // An object left by an earlier run may belong to its creator's mode; keep it private.
  ::fchmod(write_fd_, kObjectMode);
  if (size == 0 || ::ftruncate(write_fd_, static_cast<off_t>(size)) != 0 ||
      ::ftruncate(read_fd_, static_cast<off_t>(size)) != 0) {
    VLOG_ERROR << "shared frame buffer " << name_ << ": cannot size it to " << size << " bytes";
    return;
  }
  void* w = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, write_fd_, 0);
  void* r = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, read_fd_, 0);
  if (w == MAP_FAILED || r == MAP_FAILED) {
    VLOG_ERROR << "shared frame buffer " << name_ << ": mmap failed: " << std::strerror(errno);
    if (w != MAP_FAILED) ::munmap(w, size);
    if (r != MAP_FAILED) ::munmap(r, size);
    return;
  }
  write_view_ = w;
  read_view_ = r;
  std::memset(write_view_, 0, size);
}

SharedFramebuffer::~SharedFramebuffer() {
  const size_t size = static_cast<size_t>(width_) * height_ * bytes_per_pixel_;
  if (write_view_) ::munmap(write_view_, size);
  if (read_view_) ::munmap(const_cast<void*>(read_view_), size);
  if (write_fd_ >= 0) ::close(write_fd_);
  if (read_fd_ >= 0) ::close(read_fd_);
  if (write_fd_ >= 0 || read_fd_ >= 0) ::shm_unlink(name_.c_str());
}

bool SharedFramebuffer::PutFrame(const uint32_t* pixels, uint32_t width, uint32_t height) {
  if (pixels == nullptr || width != width_ || height != height_) {
    // Copying the buffer's size from a frame of another size would read past its end.
    VLOG_WARN << "shared frame buffer: frame of " << width << "x" << height << " refused, the buffer holds "
              << width_ << "x" << height_;
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Usable()) return false;
  std::memcpy(write_view_, pixels, static_cast<size_t>(width_) * height_ * bytes_per_pixel_);
  ready_ = true;
  frame_arrived_.notify_one();
  return true;
}

bool SharedFramebuffer::PresentFrame(bool present) {
  if (!present) return false;
  std::unique_lock<std::mutex> lock(mutex_);
  // On the clock in force, so that a test's clock lets the time-out pass without waiting.
  const bool arrived = vemtic::TimedWait(kFrameWaitMs, [&](int ms) {
    return frame_arrived_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return ready_; });
  });
  if (!arrived) return false;
  ready_ = false;
  presenter_(static_cast<const uint32_t*>(read_view_), width_, height_);
  return true;
}

}  // namespace VemticApp
