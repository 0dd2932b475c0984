#include "panelcfg/panelcfg_program.h"

#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/program_options.hpp>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <thread>

#include "display_osal/queue_fault.h"
#include "display_std_lib/clock.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "display_std_lib/version.h"
#include "heartbeat/heartbeat_client.h"
#include "message_component/msg_put.h"
#include "panelcfg/display_setup.h"
#include "panelcfg/panelcfg_objects.h"
#include "panelcfg/panelcfg_server.h"
#include "panelcfg/stale_files.h"
#include "panelcfg_interface/panelcfg_endpoints.h"

namespace po = boost::program_options;

namespace {

constexpr std::size_t kLogFileSize = 10485760;
constexpr std::size_t kLogFiles = 10;
constexpr int kEepromWaitMs = 10;
constexpr int kLoopMs = 50;
constexpr uint32_t kMessageGroup = 3;
constexpr uint32_t kMessageId = 19;
constexpr uint32_t kMonitorPort = 62100;

std::string LogDirectory() { return vemtic::settings::SystemPath("/var/log/panelcfg/"); }

// The flag tells the other programs that the service runs and the display's identity is read.
// An existing flag (from an earlier run) is left as it is; nothing is followed through a link.
void CreateReadyFlag() {
  const std::string path = panelcfg::PanelcfgReadyFlagPath();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd >= 0) {
    ::close(fd);
  } else if (errno != EEXIST) {
    VLOG_ERROR << "Could not create " << path << ": " << std::strerror(errno);
  }
}

// Why the address cannot be listened on, as far as a plain socket tells (gRPC keeps its reason
// to its own dump): the error of a bind to it.
std::string ListenError(const std::string& address) {
  const std::size_t colon = address.rfind(':');
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
  addrinfo* found = nullptr;
  if (colon == std::string::npos ||
      ::getaddrinfo(address.substr(0, colon).c_str(), address.substr(colon + 1).c_str(), &hints, &found) != 0) {
    return "not an address and port";
  }
  std::string reason = "the gRPC library refused it";
  const int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, 0);
  if (fd >= 0) {
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);  // as gRPC does
    if (::bind(fd, found->ai_addr, found->ai_addrlen) != 0) reason = std::strerror(errno);
    ::close(fd);
  }
  ::freeaddrinfo(found);
  return reason;
}

}  // namespace

std::string logFilePath() { return LogDirectory() + "panelcfg.log"; }

void PanelcfgPauseMs(int ms) {
  if (auto* manual = dynamic_cast<vemtic::ManualClock*>(&vemtic::CurrentClock())) {
    manual->AdvanceMs(ms);
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));  // resumes after a signal
}

vemtic::log::Config PanelcfgLogConfig(bool log_console) {
  vemtic::log::Config log;
  log.level = vemtic::log::Severity::info;
  log.file = logFilePath();
  log.max_file_size = kLogFileSize;
  log.max_files = kLogFiles - 1;  // rolled files besides the current one
  log.console = log_console;
  return log;
}

bool parseCommandLine(int argc, char** argv, bool& log_console, int* exit_status) {
  int ignored = 0;
  int& status = exit_status ? *exit_status : ignored;
  status = 0;
  po::options_description options("Options");
  options.add_options()
      ("help,h", "Print help messages")
      ("version,v", po::value<std::string>(),
       "get a single version information; valid args: All, Version, Revision, BuildTime, BuildDate")
      ("log_console", "log to console");
  try {
    po::variables_map values;
    po::store(po::parse_command_line(argc, argv, options), values);
    if (values.count("help")) {
      std::cout << "Korvalde Panelcfg application. " << std::endl
                << options << std::endl
                << "The settings files it owns and their keys: docs/settings.md" << std::endl;
      return false;
    }
    if (values.count("version")) {
      std::cout << GetVersionInformation(values["version"].as<std::string>()) << "\n";
      return false;
    }
    po::notify(values);
    log_console = values.count("log_console") > 0;
    return true;
  } catch (const po::error& e) {
    std::cerr << "ERROR: " << e.what() << std::endl << std::endl << options << std::endl;
    // The service does not run: a start script must see that.
    status = kUsageError;
  }
  return false;
}

int RunPanelcfg(int argc, char** argv, const std::atomic<int>& stop) {
  auto stopped = [&stop] { return stop.load() != 0; };
  bool log_console = false;
  int status = 0;
  // Help, version and a wrong command line touch nothing, the log folder included.
  if (!parseCommandLine(argc, argv, log_console, &status)) return status;
  // The folder with its parents (a fresh file system may have no /var/log yet). Without it the
  // service would run with no log of its own: it says why and does not start.
  const std::string log_dir = LogDirectory();
  std::error_code made;
  std::filesystem::create_directories(std::filesystem::path(log_dir).parent_path(), made);
  if (made || !std::filesystem::is_directory(log_dir)) {
    std::cerr << "panelcfg: cannot create the log folder " << log_dir << ": "
              << (made ? made.message() : std::string("something else stands in its place")) << std::endl;
    return 1;
  }
  vemtic::log::Init(PanelcfgLogConfig(log_console));

  // Before any document is read or written: what a killed run left half written goes.
  panelcfg::RemoveStaleTemporaryFiles();
  PanelcfgObjects objects;
  auto& [camera, system, legacy, hw, touch, user_data, locks] = objects;

  // Opened before the reading thread starts: that thread reports its failure as a message.
  // Without the queue no fault would reach the message store: the service says why and ends.
  if (msg_put_init(kMessageGroup, kMessageId) != 0) {
    osal::ReportStartFault("panelcfg", osal::LastQueueFault());
    return 1;
  }
  std::thread eeprom_reader(&SystemHwInformation::readEeprom, &hw);

  HeartbeatClient heartbeat("panelcfg", SystemMonitor::Panelcfg, std::chrono::milliseconds(100), kMonitorPort);
  heartbeat.RegisterTask();
  heartbeat.Update();

  PanelcfgServer service(camera, system, legacy, hw, touch, user_data, setSplashScreenAndIdentifyDisplay, &locks);
  PanelcfgServiceHost host(service, PanelcfgListenAddress());
  if (!host.running()) {
    // No flag and no start-up actions: the flag would announce a service nobody can reach.
    const std::string reason = ListenError(host.address());
    VLOG_ERROR << "GRPC Server cannot listen on " << host.address() << ": " << reason;
    std::cerr << "panelcfg: cannot listen on " << host.address() << ": " << reason << std::endl;
    heartbeat.UnregisterTask();
    eeprom_reader.join();
    vemtic::log::Flush();
    return 1;
  }
  VLOG_INFO << "GRPC Server listening on " << host.address();
  heartbeat.Update();

  while (!hw.isEepromReadFinished() && !stopped()) {
    heartbeat.Update();
    PanelcfgPauseMs(kEepromWaitMs);
  }
  if (!stopped()) {
    VLOG_DEBUG << "create temporary file to indicate that the grpc server is running and eeprom reading is finished!";
    CreateReadyFlag();
    {
      std::scoped_lock guard(locks.splash, locks.legacy);
      DisplayConfigInterface::StandaloneMode standalone = DisplayConfigInterface::OFF;
      DisplayConfigInterface::Distro distro = DisplayConfigInterface::QTX;
      setSplashScreenAndIdentifyDisplay(hw.getArticleCode(), standalone, distro, legacy.getScreenOrientation());
    }
    heartbeat.Update();
    {
      std::scoped_lock guard(locks.camera, locks.legacy, locks.touch);
      setResolutionAllConfigs(hw, camera, legacy, touch);
    }
    heartbeat.Update();
    while (!stopped()) {
      heartbeat.Update();
      PanelcfgPauseMs(kLoopMs);
    }
  }

  VLOG_WARN << "Interrupt received. Shutting down panelcfg!";
  heartbeat.UnregisterTask();
  host.Shutdown();
  VLOG_INFO << "server stopped. exiting.";
  eeprom_reader.join();
  vemtic::log::Flush();
  return 0;
}
