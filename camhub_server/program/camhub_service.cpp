// camhub's entry: the command line or the description, then the prompt or the service.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "camera_basics/camera_configuration.h"
#include "camhub_server/camhub_monitor.h"
#include "camhub_server/camhub_program.h"
#include "camhub_server/camhub_server.h"
#include "display_osal/queue_fault.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/stop_signal.h"
#include "message_component/msg_put.h"

namespace camhub {
namespace {

constexpr uint32_t kMessageGroup = 3;
constexpr uint32_t kMessageId = 19;

// The camera address of every client, looked up once in the configuration by the client's
// port: the monitors ask for it from their own threads while the start thread writes the
// configuration.
std::vector<std::optional<CameraAddress>> CameraAddresses(Camhub& camhub, CameraConfiguration& configuration) {
  std::vector<std::optional<CameraAddress>> addresses;
  for (const QTXCameraClient& client : camhub.clients()) {
    std::optional<CameraAddress> address;
    for (const CameraConfig& record : configuration.records()) {
      if (static_cast<uint32_t>(record.keep_alive_port) != client.port()) continue;
      if (CameraConfiguration::isValidIP(record.ip_address) && record.tcp_port > 0 && record.tcp_port <= 65535) {
        address = CameraAddress{record.ip_address, static_cast<uint16_t>(record.tcp_port)};
      }
      break;
    }
    addresses.push_back(address);
  }
  return addresses;
}

// Why nothing can listen on host:port, as the system tells it to a plain bind.
std::string ListenFault(const std::string& host, uint16_t port) {
  const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return std::strerror(errno);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  std::string reason = "the gRPC server could not be started";
  if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
    reason = "no IPv4 address to listen on";
  } else if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    reason = std::strerror(errno);
  }
  ::close(probe);
  return reason;
}

void ShowPrompt() {
  std::cout << std::endl << std::endl;
  std::cout << "###############################" << std::endl;
  std::cout << "###   Waiting for command   ###" << std::endl;
  std::cout << "###     (check 'help')      ###" << std::endl;
  std::cout << "###############################" << std::endl;
  std::cout << std::endl << "> " << std::flush;
}

}  // namespace

int RunService(Camhub& camhub, CameraConfiguration& configuration, unsigned int keep_alive_port) {
  if (keep_alive_port == 0 || keep_alive_port > 65535) {
    osal::ReportStartFault("camhub", "CamhubService cannot listen on port " + std::to_string(keep_alive_port) +
                                         ": no port number");
    return 1;
  }
  // Without its message queue no camera fault would reach the message store: camhub says why
  // and ends before it starts anything.
  if (msg_put_init(kMessageGroup, kMessageId) != 0) {
    osal::ReportStartFault("camhub", osal::LastQueueFault());
    return 1;
  }
  auto server = std::make_unique<CamhubServiceHost>(&camhub, static_cast<uint16_t>(keep_alive_port));
  if (!server->running()) {
    osal::ReportStartFault("camhub", "CamhubService cannot listen on " + CamhubListenHost() + ":" +
                                         std::to_string(keep_alive_port) + ": " +
                                         ListenFault(CamhubListenHost(), static_cast<uint16_t>(keep_alive_port)));
    return 1;
  }
  VLOG_INFO << "server is listening on " << CamhubListenHost() << ":" << keep_alive_port;

  const std::size_t count = camhub.clients().size();
  const std::vector<std::optional<CameraAddress>> addresses = CameraAddresses(camhub, configuration);
  camera_start_stop.store(false);
  std::thread start_thread(camera_start_thread, std::ref(configuration));

  std::mutex update_mutex;
  std::vector<std::unique_ptr<CamhubMonitor>> monitors;
  for (std::size_t i = 0; i < count; ++i) {
    monitors.push_back(std::make_unique<CamhubMonitor>(&camhub.getClient(static_cast<int>(i)), static_cast<int>(i),
                                                       &update_mutex));
    monitors.back()->setAddressLookup([&addresses](int index) -> std::optional<CameraAddress> {
      if (index < 0 || static_cast<std::size_t>(index) >= addresses.size()) return std::nullopt;
      return addresses[static_cast<std::size_t>(index)];
    });
  }
  std::vector<std::thread> monitor_threads;
  for (auto& monitor : monitors) monitor_threads.emplace_back(&CamhubMonitor::run, monitor.get());

  while (!vemtic::StopRequested()) {
    if (camhub.isUpdateAll()) {
      for (auto& monitor : monitors) monitor->setUpdateAll(true);
      camhub.setUpdateAll(false);
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }

  camera_start_stop.store(true);
  start_thread.join();
  for (auto& monitor : monitors) monitor->stop();
  for (auto& thread : monitor_threads) thread.join();
  server->Shutdown();
  server.reset();
  return 0;
}

int CamhubMain(int argc, char** argv) {
  // The prompt's reads go on after a signal; the loops see the stop flag.
  vemtic::InstallStopSignals(true);
  camhub_create_options();

  // Help, the version and a usage error of the command line end the program before it reads
  // its configuration or makes its log folder.
  std::string text;
  for (int i = 1; i < argc; ++i) text += std::string(argv[i]) + " ";
  if (argc > 1) {
    if (const std::optional<int> status = ProgramCommandLine(text, std::cout, std::cerr)) {
      std::cout.flush();
      return *status;
    }
  }

  Camhub camhub;
  CameraConfiguration configuration;
  if (!configuration.readFault().empty()) {
    // Without its camera list camhub would start no viewer and answer for no camera.
    osal::ReportStartFault("camhub", "cannot read the camera configuration " + configuration.path() + ": " +
                                         configuration.readFault() + "; it is left as it is");
    return kConfigurationUnreadable;
  }
  unsigned int keep_alive_port = 0;

  if (argc <= 1) {
    camhub_print_description();
  } else {
    camhub_execute_command(text, camhub, keep_alive_port, configuration);
  }

  while (true) {
    if (vemtic::StopRequested()) {
      VLOG_INFO << "** Interrupt received! Exiting... **";
      vemtic::log::Flush();
      return 0;
    }
    if (keep_alive_port == 0) {
      ShowPrompt();
      std::string line;
      // The end of the input ends the prompt: nobody can type another command.
      if (!std::getline(std::cin, line)) {
        std::cout << std::endl;
        VLOG_INFO << "** End of input! Exiting... **";
        vemtic::log::Flush();
        return 0;
      }
      std::cout << std::endl;
      if (!line.empty()) camhub_execute_command(line, camhub, keep_alive_port, configuration);
      continue;
    }
    if (RunService(camhub, configuration, keep_alive_port) != 0) {
      vemtic::log::Flush();
      return 1;
    }
  }
}

}  // namespace camhub
