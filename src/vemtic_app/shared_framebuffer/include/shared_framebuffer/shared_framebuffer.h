#pragma once
// Hands rendered frames from the rendering threads to the thread that owns the window's GL
// context. It holds one frame: a newer frame replaces one that was not presented yet, and each
// frame is presented at most once. The pixels live in the POSIX shared-memory object "sharedfb"
// (a setting), mapped once for writing and once for reading.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

struct wayland_objects;

namespace VemticApp {

class SharedFramebuffer {
 public:
  // Draws one frame (width x height pixels, bytes blue, green, red, alpha, rows top first)
  // and shows it. Runs on the presenting thread with the buffer's lock held.
  using Presenter = std::function<void(const uint32_t* pixels, uint32_t width, uint32_t height)>;

  // Presents into the window (textured quad, then buffer swap).
  SharedFramebuffer(uint32_t width, uint32_t height, wayland_objects* window);
  SharedFramebuffer(uint32_t width, uint32_t height, Presenter presenter);
  ~SharedFramebuffer();
  SharedFramebuffer(const SharedFramebuffer&) = delete;
  SharedFramebuffer& operator=(const SharedFramebuffer&) = delete;

  // Stores a copy of the frame and wakes the presenting thread. A frame of another size than
  // the buffer's is refused (false), as is any frame while the buffer is unusable.
  bool PutFrame(const uint32_t* pixels, uint32_t width, uint32_t height);
  // present true: waits at most 133 ms for a frame and presents it (true when it did);
  // present false: returns at once and leaves a waiting frame for the next call.
  bool PresentFrame(bool present);

  // False when the shared memory could not be set up; the buffer then presents nothing.
  bool Usable() const { return write_view_ != nullptr && read_view_ != nullptr; }
  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  // The name of the shared-memory object (a setting, "/sharedfb" by default).
  static std::string ObjectName();

 private:
  std::mutex mutex_;
  std::condition_variable frame_arrived_;
  bool ready_ = false;
  uint32_t width_;
  uint32_t height_;
  uint32_t bytes_per_pixel_ = 4;
  Presenter presenter_;
  void* write_view_ = nullptr;
  const void* read_view_ = nullptr;
  int write_fd_ = -1;
  int read_fd_ = -1;
  std::string name_;
};

}  // namespace VemticApp
