#pragma once
// The camhub program: its command language (the same on the command line and at the prompt),
// the camera start thread and the program's two modes.
#include <atomic>
#include <csignal>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "camhub_server/qtx_camera_client.h"

class CameraConfiguration;

namespace camhub {

// ---- command language ----------------------------------------------------------------

// Fills the option tables (once; later calls change nothing).
void camhub_create_options();
void camhub_print_description(std::ostream& out);
void camhub_print_description();

// The words of a command line, the first one completed to an option ("l" -> "-l",
// "help" -> "--help"; two characters stay as they are).
std::vector<std::string> SplitCommand(const std::string& text);

// camhub's answer to the version option: a single value for "version", "revision",
// "buildtime" and "builddate" (any case), the four labelled lines for anything else.
std::string CamhubVersionInformation(const std::string& selector);

// camhub's exit statuses besides 0 (an interrupt, the end of its input, help, version) and 1
// (the service cannot start: it cannot listen, or its message queue cannot be made).
constexpr int kUsageError = 2;                // its command line is wrong
constexpr int kConfigurationUnreadable = 3;  // camera_config.json is there but cannot be read

// The command line of the process, before anything else runs: help and the version are
// printed on out and end the program (status 0), a usage error is named on err with the
// description and ends it (kUsageError); otherwise the logging is set up and nothing is
// returned.
std::optional<int> ProgramCommandLine(const std::string& text, std::ostream& out, std::ostream& err);

struct CommandOutcome {
  int result = 1;         // 0 after a parse error
  bool version = false;   // the version was printed: the process ends with status 0
};

// One command line: parse (a usage error named on err), version, logging set-up (first command
// only), keep-alive, the client list rebuilt, the listing, then the camera instructions to the
// selected clients.
CommandOutcome ExecuteCommand(const std::string& text, Camhub& camhub, unsigned int& keep_alive_port,
                              CameraConfiguration& configuration, std::ostream& out, std::ostream& err);
// The same on standard output; ends the process with status 0 after the version.
int camhub_execute_command(const std::string& text, Camhub& camhub, unsigned int& keep_alive_port,
                           CameraConfiguration& configuration);

// The logging set-up happens at the first command only; tests start over with false.
void SetLoggingInitialised(bool initialised);
bool LoggingInitialised();

// ---- camera start ----------------------------------------------------------------------

// The article code of a viewer's article read-out, taken from the line that starts with
// "Article code is" (from its 26th character to the line end); nothing without such a line.
std::optional<std::string> ParseArticleOutput(const std::string& output);

// "qtx_camera2" or "qtx_camera3" for a known article code, empty otherwise.
std::string ViewerForArticle(const std::string& article);

// Finds the configured cameras on the network and starts the matching viewer for each.
class CameraStarter {
 public:
  CameraStarter(CameraConfiguration& configuration, const std::atomic<bool>& stop);

  // Passes over the cameras, one second apart, until the stop flag is seen at the start of a
  // pass; then every viewer it started gets SIGTERM.
  void Run();
  // One pass: first the viewers it started are looked at (a viewer that died is reported and
  // its stale ready flag removed; one that quit on request stays ended), then the cameras
  // without a viewer are tried. A viewer that died after a long run is started again in this
  // pass; one that died soon after its start only after a pause that doubles with every such
  // death in a row (1, 2, 4 ... 60 s, on the clock in force), said at ERROR.
  void Pass();
  void StopViewers();

  // Camera number -> process id of the viewer started for it.
  const std::map<int, int>& started() const { return started_; }
  // How a started viewer is told to end (tests record instead).
  void setTerminate(std::function<void(int pid)> terminate) { terminate_ = std::move(terminate); }
  // How a started viewer is found still running (tests script it).
  void setAlive(std::function<bool(int pid)> alive) { alive_ = std::move(alive); }

 private:
  void WatchViewers();
  bool Reachable(const std::string& ip);
  std::optional<std::string> ReadArticle(int camera, const std::string& ip, int tcp_port);

  CameraConfiguration& configuration_;
  const std::atomic<bool>& stop_;
  std::vector<int> cameras_;
  std::map<int, int> started_;
  std::set<int> ready_seen_;  // cameras whose running viewer has shown its ready flag
  std::set<int> quit_;        // cameras whose viewer quit on request: not started again
  std::map<int, int64_t> started_at_;  // camera number -> monotonic time of its viewer's start (ns)
  struct Backoff {
    int deaths = 0;              // deaths soon after the start, in a row
    int64_t not_before_ns = 0;   // no new start before this monotonic time
  };
  std::map<int, Backoff> backoff_;
  std::function<void(int pid)> terminate_;
  std::function<bool(int pid)> alive_;
};

extern std::atomic<bool> camera_start_stop;
void camera_start_thread(CameraConfiguration& configuration);

// ---- program -----------------------------------------------------------------------------

// The service: CamhubService, camera start thread, monitors, update-all relay, until an
// interrupt. 0 after the interrupt, 1 when the command service cannot start.
int RunService(Camhub& camhub, CameraConfiguration& configuration, unsigned int keep_alive_port);

// The whole program after the option tables exist: arguments, prompt or service.
int CamhubMain(int argc, char** argv);

}  // namespace camhub
