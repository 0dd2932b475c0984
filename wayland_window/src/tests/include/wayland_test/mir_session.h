#pragma once
// A headless Mir compositor on its own virtual X server for one test program, started and
// stopped with scripts/mir-headless.sh. While it runs, XDG_RUNTIME_DIR, WAYLAND_DISPLAY and
// DISPLAY of this process point at it; each session gets its own socket and X display.
#include <string>

namespace vemtic::test {

class MirSession {
 public:
  MirSession();
  ~MirSession();  // stops Mir, then the X server
  MirSession(const MirSession&) = delete;
  MirSession& operator=(const MirSession&) = delete;

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  const std::string& state_dir() const { return state_dir_; }
  // Takes a screenshot of the compositor's output (PNG) with grim; false on failure.
  bool Screenshot(const std::string& png_path) const;

 private:
  std::string state_dir_;
  bool ok_ = false;
  std::string error_;
};

}  // namespace vemtic::test
