#pragma once
// A small Wayland compositor for tests, on libwayland-server in a thread of the test process:
// wl_compositor, wl_shm, wl_shell and wl_seat with touch, and controls that put a finger down,
// move it and lift it. Surfaces lie at 0,0, the newest on top; a touch goes to the topmost
// surface that has a buffer and whose input region holds the point.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vemtic::test {

class TestCompositor {
 public:
  struct Options {
    bool offer_shell = true;
    bool touch_capability = true;
    uint32_t compositor_version = 4;
    uint32_t seat_version = 7;
    bool offer_output = true;  // one more global the window does not use
  };

  TestCompositor();
  explicit TestCompositor(Options options);
  ~TestCompositor();
  TestCompositor(const TestCompositor&) = delete;
  TestCompositor& operator=(const TestCompositor&) = delete;

  // Runtime directory and socket name; XDG_RUNTIME_DIR and WAYLAND_DISPLAY of this process
  // point at them while the compositor lives.
  const std::string& runtime_dir() const { return runtime_dir_; }
  const std::string& socket_name() const { return socket_; }

  // Touch controls, in output coordinates. TouchDown answers whether a surface took the touch.
  bool TouchDown(int32_t id, double x, double y);
  void TouchMotion(int32_t id, double x, double y);
  void TouchUp(int32_t id);  // an id that is not down goes to every touch device
  // Announces (or withdraws) the touch capability to every bound seat.
  void SetTouchCapability(bool touch);

  // What clients did so far.
  int TouchDevices();       // live wl_touch objects
  int MappedSurfaces();     // live surfaces with a committed buffer
  int Commits();            // surface commits since the start
  int Clients();            // connected clients
  // The pixels of the last committed buffer (32-bit words, rows top first).
  std::vector<uint32_t> LastFrame(int* width = nullptr, int* height = nullptr);
  std::map<std::string, uint32_t> BoundVersions();
  // Called on the compositor's thread with the pixels of every committed buffer, at the
  // moment the output would show them; an empty function ends the calls.
  using CommitObserver = std::function<void(const uint32_t* pixels, int32_t width, int32_t height)>;
  void SetCommitObserver(CommitObserver observer);  // interface -> version of the last bind

  // Polls the condition every 2 ms until it holds or the time-out passes.
  static bool WaitUntil(const std::function<bool()>& condition, int timeout_ms);

  struct State;

 private:
  std::string runtime_dir_;
  std::string socket_;
  std::unique_ptr<State> state_;
};

}  // namespace vemtic::test
