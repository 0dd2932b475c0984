// The camera start thread: pings each configured camera, reads its article code with the
// generation-2 viewer's article read-out, records the camera type and starts the viewer.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "camera_basics/camera_configuration.h"
#include "camhub_server/camhub_monitor.h"
#include "camhub_server/camhub_program.h"
#include "display_std_lib/clock.h"
#include "display_std_lib/command_runner.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"

namespace camhub {
namespace {

constexpr const char* kViewerDir = "/opt/korvalde/camhub/";
constexpr const char* kArticleLabel = "Article code is";
constexpr std::size_t kLabelWidth = 25;
constexpr const char* kUnreadable = "not readable";
// The article read connects to the camera with a time-out of its own; a read that hangs
// beyond this would otherwise hold the start thread, and with it camhub's shutdown, forever.
constexpr std::chrono::milliseconds kArticleReadLimit{15000};
constexpr std::chrono::milliseconds kPingLimit{5000};
// A viewer that dies sooner than this after its start is started again only after a pause that
// doubles with every such death in a row (1, 2, 4 ... s), up to the longest pause; one that ran
// longer is started again at once.
constexpr int64_t kSteadyRunNs = 60'000'000'000;
constexpr int64_t kFirstPauseNs = 1'000'000'000;
constexpr int64_t kLongestPauseNs = 60'000'000'000;

const char* const kGeneration2Codes[] = {"90000011", "90000012", "90000013", "90000014", "90000015"};
const char* const kGeneration3Codes[] = {"90000021", "-NA-"};

std::string ViewerPath(const std::string& program) { return vemtic::settings::SystemPath(kViewerDir + program); }

void Terminate(int pid) {
  // Only a viewer this process started; never a process group or init.
  if (pid > 1) ::kill(pid, SIGTERM);
}

// Whether a viewer started by this process still runs. The viewer is not our child (it was
// started detached), so its end shows as a process id that is gone or a zombie that its new
// parent has not reaped yet.
bool Alive(int pid) {
  if (pid <= 1) return false;
  if (::kill(pid, 0) != 0 && errno != EPERM) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // The state follows the command name in brackets, which may itself hold blanks.
  const std::size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

}  // namespace

std::atomic<bool> camera_start_stop{false};

std::optional<std::string> ParseArticleOutput(const std::string& output) {
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.compare(0, std::char_traits<char>::length(kArticleLabel), kArticleLabel) != 0) continue;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line.size() > kLabelWidth ? line.substr(kLabelWidth) : std::string();
  }
  return std::nullopt;
}

std::string ViewerForArticle(const std::string& article) {
  for (const char* code : kGeneration2Codes) {
    if (article == code) return "qtx_camera2";
  }
  for (const char* code : kGeneration3Codes) {
    if (article == code) return "qtx_camera3";
  }
  return {};
}

CameraStarter::CameraStarter(CameraConfiguration& configuration, const std::atomic<bool>& stop)
    : configuration_(configuration),
      stop_(stop),
      cameras_(configuration.getCameraNumbers()),
      terminate_(Terminate),
      alive_(Alive) {}

bool CameraStarter::Reachable(const std::string& ip) {
  if (!CameraConfiguration::isValidIP(ip)) return false;
  return vemtic::Commands().Run({"ping", "-c", "1", "-W", "1", ip}, kPingLimit).ok();
}

std::optional<std::string> CameraStarter::ReadArticle(int camera, const std::string& ip, int tcp_port) {
  const vemtic::CommandResult result = vemtic::Commands().Run(
      {ViewerPath("qtx_camera2"), ip, std::to_string(tcp_port), "-n" + std::to_string(camera), "--article"},
      kArticleReadLimit);
  if (!result.started) return std::string(kUnreadable);
  // No read-out line at all: the camera is tried again in the next pass without a record.
  return ParseArticleOutput(result.output);
}

void CameraStarter::WatchViewers() {
  for (auto it = started_.begin(); it != started_.end();) {
    const int camera = it->first;
    const int pid = it->second;
    const bool flag = ReadyFlagExists(camera);
    if (alive_(pid)) {
      if (flag) ready_seen_.insert(camera);
      ++it;
      continue;
    }
    if (ready_seen_.count(camera) && !flag) {
      // The quit path removes the flag: the viewer ended because it was told to.
      VLOG_WARN << "Camera " << camera << ": its viewer (process " << pid << ") has quit";
      quit_.insert(camera);
    } else {
      // Ended without its quit path (a crash, a signal, a failed start): the flag it may have
      // left says nothing any more, and the camera gets a viewer again.
      const int64_t now = vemtic::MonotonicNs();
      const int64_t lived = now - started_at_[camera];
      Backoff& backoff = backoff_[camera];
      if (lived >= kSteadyRunNs) {
        backoff = Backoff{};
        VLOG_ERROR << "Camera " << camera << ": its viewer (process " << pid << ") has died; starting it again";
      } else {
        // A viewer that cannot run would otherwise be started once a second without end.
        ++backoff.deaths;
        int64_t pause = kFirstPauseNs;
        for (int i = 1; i < backoff.deaths && pause < kLongestPauseNs; ++i) pause *= 2;
        pause = std::min(pause, kLongestPauseNs);
        backoff.not_before_ns = now + pause;
        VLOG_ERROR << "Camera " << camera << ": its viewer (process " << pid << ") has died " << lived / 1000000
                   << " ms after its start, " << backoff.deaths << (backoff.deaths == 1 ? " time" : " times")
                   << " in a row; starting it again in " << pause / 1000000000 << " s";
      }
      if (flag && std::remove(ReadyFlagPath(camera).c_str()) != 0) {
        VLOG_ERROR << "Camera " << camera << ": cannot remove the ready flag of its dead viewer!";
      }
    }
    ready_seen_.erase(camera);
    it = started_.erase(it);
  }
}

void CameraStarter::Pass() {
  WatchViewers();
  for (int camera : cameras_) {
    if (started_.count(camera) || quit_.count(camera)) continue;
    if (const auto backoff = backoff_.find(camera);
        backoff != backoff_.end() && vemtic::MonotonicNs() < backoff->second.not_before_ns) {
      continue;
    }
    const std::string ip = configuration_.getIP(camera);
    if (!Reachable(ip)) continue;
    const std::optional<std::string> article = ReadArticle(camera, ip, configuration_.getTCPPort(camera));
    if (!article) continue;
    const std::string viewer = ViewerForArticle(*article);
    if (viewer.empty()) {
      VLOG_ERROR << "no matching camera article code found: " << *article;
      continue;
    }
    configuration_.setCameraType(camera, viewer);
    const int pid = vemtic::Commands().Start({ViewerPath(viewer), "-c", "-n" + std::to_string(camera)});
    VLOG_INFO << "Camera " << camera << ": started " << viewer << " (process " << pid << ")";
    started_[camera] = pid;
    started_at_[camera] = vemtic::MonotonicNs();
  }
}

void CameraStarter::StopViewers() {
  for (const auto& [camera, pid] : started_) {
    VLOG_INFO << "Camera " << camera << ": stopping its viewer (process " << pid << ")";
    terminate_(pid);
  }
}

void CameraStarter::Run() {
  while (!stop_.load()) {
    Pass();
    SleepMs(1000);
  }
  StopViewers();
}

void camera_start_thread(CameraConfiguration& configuration) {
  CameraStarter starter(configuration, camera_start_stop);
  starter.Run();
}

}  // namespace camhub
