// touchfeed: catches the panel's touches on an input-only window of its own and forwards them
// to the main program over TouchService, once the main program's window exists.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cxxopts.hpp>
#include <filesystem>
#include <iostream>
#include <optional>
#include <thread>
#include <vector>

#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "display_std_lib/stop_signal.h"
#include "display_std_lib/version.h"
#include "touchfeed/touchfeed_configuration.h"
#include "wayland_window/wayland_window.h"

namespace {

// Sleeps the whole time even when a signal cuts the sleep short.
void sleep_ms(long ms) {
  timespec rest{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

void start_logger(const TouchfeedConfiguration& config) {
  // The configured file is a path of the system, like every other fixed path of the program.
  const std::string file = vemtic::settings::SystemPath(config.logfile);
  const std::filesystem::path parent = std::filesystem::path(file).parent_path();
  std::error_code ec;
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  if (ec) std::cerr << "cannot create " << parent.string() << ": " << ec.message() << std::endl;
  vemtic::log::Config log;
  log.level = vemtic::log::SeverityFromFirstLetter(config.loglevel);
  log.file = file;
  log.max_file_size = 1048576;
  log.max_files = 0;  // one file, no rolled copies
  vemtic::log::Init(log);
}

cxxopts::Options make_options() {
  cxxopts::Options options("touchfeed",
                           "Receives Touch input from a fullscreen wayland surface and sends it through grpc to a "
                           "local server");
  options.add_options()("v,version",
                        "Gets the version of this build can be called with [all|version|revision|buildtime|builddate]",
                        cxxopts::value<std::string>())("h,help", "Print help messages");
  return options;
}

constexpr int kUsageError = 2;

// What the command line asks for before the program runs: help or version (printed here), or
// a rejected command line (said on standard error). Nothing when the program is to run.
std::optional<int> command_line_outcome(int argc, char** argv) {
  cxxopts::Options options = make_options();
  try {
    const auto result = options.parse(argc, argv);
    if (result.count("help") != 0) {
      std::cout << options.help() << "\nIts settings file, touch_config.json, and its keys: docs/settings.md" << std::endl;
      return 0;
    }
    if (result.count("version") != 0) {
      std::cout << GetVersionInformation(result["version"].as<std::string>()) << std::endl;
      return 0;
    }
    return std::nullopt;
  } catch (const cxxopts::exceptions::exception& e) {
    // The program does not run: the start script and the technician must see why.
    std::cerr << "touchfeed: " << e.what() << "\n" << options.help() << std::endl;
    return kUsageError;
  }
}

int finish(int status) {
  vemtic::log::Flush();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  vemtic::InstallStopSignals(true);
  // Help, version and a rejected command line touch no file: the configuration and the log
  // folder are made only for a run.
  if (const auto outcome = command_line_outcome(argc, argv)) return *outcome;
  TouchfeedConfiguration config;
  start_logger(config);
  if (!config.problem.empty()) VLOG_ERROR << config.problem << "; running on the defaults, the file is left as it is";

  if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
    VLOG_INFO << "Set XDG_RUNTIME_DIR to default (/run/usr/0)!";
    ::setenv("XDG_RUNTIME_DIR", "/run/user/0", 0);
  }

  VLOG_INFO << "Wait for the legacy_vemtic_app!";
  const std::string flag = wayland_ready_flag_path();
  for (;;) {
    std::error_code ec;
    if (std::filesystem::exists(flag, ec)) break;
    sleep_ms(100);
    if (vemtic::StopRequested()) return finish(0);
  }

  wayland_objects w{};
  if (!wl_init(w)) {
    VLOG_ERROR << "wl_init failed!";
    return finish(-1);
  }
  if (!wl_get_window_handle(w, static_cast<uint32_t>(config.width), static_cast<uint32_t>(config.height),
                            WL_TOUCH_ROUTE_CLIENT, static_cast<uint32_t>(config.routePort()))) {
    VLOG_ERROR << "wl_get_window_handle failed!";
    return finish(-1);
  }
  if (!wl_bind_context(w)) {
    VLOG_ERROR << "wl_bind_context failed!";
    return finish(-1);
  }

  VLOG_INFO << "Starting to catch touch events!";
  while (!vemtic::StopRequested()) {
    if (!wl_dispatch_blocking(w, vemtic::StopWakeDescriptor())) {
      // A broken connection fails every call at once: wait a little (or for the stop signal)
      // instead of spinning through the error.
      pollfd wake{vemtic::StopWakeDescriptor(), POLLIN, 0};
      ::poll(&wake, vemtic::StopWakeDescriptor() >= 0 ? 1 : 0, 100);
    }
  }
  wl_destroy_window(w);
  wl_terminate(w);
  VLOG_INFO << "Exit program!";
  return finish(0);
}
