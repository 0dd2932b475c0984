/*
 * Builds the surroundings a monitor emulation needs in a test and drives it through its handle.
 * Environment puts process-wide state back to known values and supplies the services and terminal
 * options that Emulation passes on, so it has to be built first. Emulation creates the handle and
 * can run the terminal loop on a thread of its own, while MasterLink joins that handle to a
 * loopback TCP socket in both directions. The stub's answers and the controller pointer are shared
 * by the whole program, so two environments at once would overwrite each other's settings.
 */
#include "monitor_test/monitor_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "display_source/GraphicController.h"
#include "syscheck/sysstate.h"
#include "vemtic_engine/psd_sys_names.h"

namespace monitor_test {
namespace {

// A borrowed pointer to the controller made last; its unique_ptr goes to the emulation, so use it
// only while that emulation lives.
std::atomic<RecordingTermCtrl*> g_controller{nullptr};
// Environment does not reset this count, so a test compares it with an earlier reading.
std::atomic<int> g_controllers_made{0};

// Keeps no state itself: the calls read or write the shared Answers(), so a test can change an
// answer after the stub was made.
class StubUserConfig : public ContainerPart, public MonitorUserConfig {
 public:
  int32_t refreshData() override {
    // Counted before the result is read, so failed refreshes count too.
    Answers().refresh_calls.fetch_add(1);
    return Answers().refresh_result.load();
  }
  int32_t getInverseMode() override { return Answers().inverse.load(); }
  void SetCameraCompatibilityMode(int32_t mode) override { Answers().camera_mode.store(mode); }
  std::string getHwSerialNo() override { return Answers().serial; }
  std::string getHwId() override { return Answers().hw_id; }
  std::string getSpfIdx() override { return Answers().spf; }
  std::string getMacAddress() override { return Answers().mac; }
};

ContainerPart* MakeStub() { return new StubUserConfig(); }

}  // namespace

UserConfigAnswers& Answers() {
  static UserConfigAnswers answers;
  return answers;
}

RecordingTermCtrl* Controller() { return g_controller.load(); }

int ControllersMade() { return g_controllers_made.load(); }

void DataSink::OnDataTransmit(char* data, uint32_t size) {
  std::lock_guard<std::mutex> hold(lock);
  text.append(data, size);
}

std::string DataSink::Text() {
  std::lock_guard<std::mutex> hold(lock);
  return text;
}

// Counts bytes since the sink was made, not since this call.
bool DataSink::WaitFor(size_t count, int timeout_ms) {
  return Emulation::WaitUntil([&] { return Text().size() >= count; }, timeout_ms);
}

Environment::Environment(bool panel_ready) {
  sysstate_reset();
  psd_set_project_name("", nullptr);
  monitor_redraw_reset();
  Answers().refresh_result.store(0);
  Answers().refresh_calls.store(0);
  Answers().inverse.store(0);
  // Differs from the modes 0 and 1 used in tests, so a stored mode can be told from none.
  Answers().camera_mode.store(-1);
  MonitorQueueDepths depths;
  depths.terminal = 10;
  depths.keyboard = 2;
  depths.psonline_send = 4;
  depths.psonline_external = 8;
  // Has to happen before an emulation is built, because its constructor opens the queues.
  monitor_set_queue_depths(depths);
  RuntimeContainerServices own;
  own.user_config = &MakeStub;
  services = vemtic::display::GraphicControllerServices(own);
  terminals.make_controller = [](std::ostream* output,
                                 const MonitorImageRecord*) -> std::unique_ptr<TerminalControl> {
    auto controller = std::make_unique<RecordingTermCtrl>(output);
    g_controller.store(controller.get());
    g_controllers_made.fetch_add(1);
    return controller;
  };
  // The file is empty, so its existence is the whole signal; without it construction goes through
  // the panel wait.
  if (panel_ready) vemtic::test::WriteFile(root.Prepare("/tmp/panelcfg_is_ready"), "");
  messages = std::make_unique<vemtic::test::MessageStore>();
}

Environment::~Environment() {
  messages.reset();
  // The controller went with its emulation; a later test must not find the stale pointer.
  g_controller.store(nullptr);
  sysstate_reset();
}

// The terminal's replies to the master's socket; kept by the handle, so that the terminal thread
// never calls into a link that is gone (it sends nothing once the link closed).
struct MasterLink::ToMaster : VemticDll::MonitorEmulationDataCallbackHandler {
  void OnDataTransmit(char* data, uint32_t size) override {
    const int fd = socket.load();
    // MSG_NOSIGNAL turns a send to a closed peer into an error; otherwise SIGPIPE could end the
    // test program.
    if (fd >= 0) ::send(fd, data, size, MSG_NOSIGNAL);
  }
  std::atomic<int> socket{-1};
};

// The socket is stored in the handler before the handler is registered, so no early reply is
// dropped, and the reader starts last. A failed connect shows in connected_; the reader's first
// recv then fails and takes the closing path.
MasterLink::MasterLink(MonitorEmulationHandle handle, uint16_t port) : handle_(handle) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  auto to_master = std::make_unique<ToMaster>();
  to_master_ = to_master.get();
  handle_->Adopt(std::move(to_master));
  to_master_->socket.store(fd_);
  handle_->Private().SetCallbackHandler(to_master_);
  reader_ = std::thread([this] {
    char buffer[4096];
    for (;;) {
      // Zero is an orderly close and a negative value an error; both end the loop. TCP keeps no
      // message borders, so a piece may hold part of a message or several.
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      SendDataToMonitorEmulation(handle_, reinterpret_cast<uint8_t*>(buffer), static_cast<uint32_t>(n));
    }
    // The master went away: the emulation starts over, as after every lost connection.
    closed_.store(true);
    // Comes after closed_ is set, so a test that saw the close cannot take the restart as
    // finished.
    RestartMonitorEmulation(handle_);
  });
}

// Replies are cut off first, then shutdown wakes the blocked recv so that join returns, and the
// descriptor is closed last, when the reader no longer uses it. The reader still restarts the
// emulation on its way out, so the handle must outlive the link.
MasterLink::~MasterLink() {
  to_master_->socket.store(-1);
  ::shutdown(fd_, SHUT_RDWR);
  reader_.join();
  ::close(fd_);
}

Emulation::Emulation(Environment& env, uint32_t login_mode, uint32_t engine) {
  handle = CreateMonitorEmulationHandle(env.project().c_str(), login_mode, 320, 240, engine, 0, env.terminals,
                                        env.services ? &*env.services : nullptr);
  if (handle) Private().SetCallbackHandler(&sink);
}

// The name is added to the terminal and keyboard queues and to the project folder, so emulations
// with different names do not share them: "b" works in project_b.
Emulation::Emulation(Environment& env, const std::string& name) {
  MonitorQueueNames queues;
  queues.terminal += "_" + name;
  queues.keyboard += "_" + name;
  const std::string project = env.root.path() + "/project_" + name;
  ::mkdir(project.c_str(), 0700);
  handle = new VemticDll::MonitorEmulation(project.c_str(), 0, 320, 240, 1, 0, queues, env.terminals,
                                           env.services ? &*env.services : nullptr);
  Private().SetCallbackHandler(&sink);
}

Emulation::~Emulation() {
  // The thread runs inside the handle, so it has to end before the handle is deleted.
  StopThread();
  DeleteMonitorEmulationHandle(handle);
}

void Emulation::StartThread() {
  thread_ = std::thread([this] { StartMonitorEmulation(handle); });
  WaitUntil([this] { return Private().IsRunning(); });
}

void Emulation::StopThread() {
  // Makes a second call harmless, as when a test stops the thread and the destructor stops it
  // again.
  if (!thread_.joinable()) return;
  StopMonitorEmulation(handle);
  thread_.join();
}

// The condition is tested before the deadline, so it runs at least once even with a timeout of 0.
// It runs on the caller's thread, about every 2 ms.
bool Emulation::WaitUntil(const std::function<bool()>& condition, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace monitor_test
