#include "wayland_test/mir_session.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "display_std_lib/command_runner.h"
#include "gl_driver.h"

namespace vemtic::test {

MirSession::MirSession() {
  KeepGlDriverLoaded();
  char tmpl[] = "/tmp/mir-session-XXXXXX";
  if (!::mkdtemp(tmpl)) {
    error_ = "no state directory";
    return;
  }
  state_dir_ = tmpl;
  // Display number and socket name from the process id, so parallel test programs never meet.
  const std::string xnum = std::to_string(300 + ::getpid() % 3000);
  const std::string socket = "mir-test-" + std::to_string(::getpid());
  ProcessCommandRunner runner;
  // The script gives the compositor a minute to come up (a loaded two-core machine takes more than
  // ten seconds) and ends by itself when it does not.
  CommandResult r = runner.Run({"bash", VEMTIC_MIR_SCRIPT, "start", state_dir_, xnum, socket},
                               std::chrono::seconds(90));
  if (!r.ok()) {
    error_ = "mir-headless.sh start failed: " + r.output;
    return;
  }
  std::istringstream lines(r.output);
  std::string line;
  while (std::getline(lines, line)) {
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    if (key == "XDG_RUNTIME_DIR" || key == "WAYLAND_DISPLAY" || key == "DISPLAY") {
      ::setenv(key.c_str(), line.substr(eq + 1).c_str(), 1);
    }
  }
  ok_ = true;
}

MirSession::~MirSession() {
  if (state_dir_.empty()) return;
  ProcessCommandRunner runner;
  runner.Run({"bash", VEMTIC_MIR_SCRIPT, "stop", state_dir_}, std::chrono::milliseconds(20000));
  std::error_code ec;
  std::filesystem::remove_all(state_dir_, ec);
}

bool MirSession::Screenshot(const std::string& png_path) const {
  ProcessCommandRunner runner;
  return runner.Run({"grim", png_path}, std::chrono::milliseconds(10000)).ok();
}

}  // namespace vemtic::test
