/*
 * Runs the monitor emulation on a display: it opens the window, links the emulation to a master
 * over TCP and keeps both going until a stop is asked for. The constructor loads the settings and
 * makes the link, store, heartbeats and watchdog queue; Start then creates the emulation and its
 * terminal thread and runs the main loop. A pass of the loop takes one step of the state machine
 * in state_, under the mutex_ it shares with supervisor_. Bytes from the link reach the emulation
 * through targets_; its output comes back through the callback registries.
 */
#include "vemtic_app/application.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <zmq.h>

#include "audio/audio_service.h"
#include "camclient/camera_interface.h"
#include "display_osal/queue_fault.h"
#include "display_std_lib/command_runner.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "display_std_lib/stop_signal.h"
#include "heartbeat/heartbeat_client.h"
#include "shared_framebuffer/shared_framebuffer.h"
#include "syscheck/taskinfo.h"
#include "vemtic_source/monitor_emulation.h"
#include "vemtic_source/vemtic_interface.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace VemticApp {

namespace {

constexpr uint16_t kHeartbeatPort = 62100;
constexpr uint16_t kTouchPort = 62200;
constexpr int kMainloop = 0;
constexpr int kCopyPage = 1;

constexpr int kMainThreadCpu = 3;

std::string JoinPath(const std::string& a, const std::string& b) { return (fs::path(a) / b).string(); }

// A CPU set as taskset writes it ("0-2,5").
std::string CpuList(const cpu_set_t& set) {
  std::string out;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &set)) continue;
    int last = cpu;
    while (last + 1 < CPU_SETSIZE && CPU_ISSET(last + 1, &set)) ++last;
    if (!out.empty()) out += ',';
    out += std::to_string(cpu);
    if (last > cpu) out += "-" + std::to_string(last);
    // Skips the run just written; the loop's own ++cpu then looks at the CPU after it. For CPUs 0,
    // 1, 2 and 5 the first run writes "0-2" and sets cpu to 2, and 5 later adds ",5".
    cpu = last;
  }
  return out.empty() ? "none" : out;
}

}  // namespace

// Returns 0 or an error number, as pthread_setaffinity_np does, and not -1 with errno. EINVAL
// covers both a CPU the machine lacks and one outside the thread's present mask, so Start explains
// both with one text.
int SetThreadAffinity(int cpu) {
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  // CPU numbers start at 0: with four CPUs online, 3 is the highest one accepted. The CPU_SETSIZE
  // bound keeps CPU_ISSET and CPU_SET inside the set.
  if (cpu < 0 || cpu >= online || cpu >= CPU_SETSIZE) return EINVAL;
  // Only within the CPUs the thread was given (taskset, a cpuset): the pin must not move the
  // program onto a CPU its owner kept for something else.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  // Process id 0 means the calling thread, the same one that is pinned below.
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0 || !CPU_ISSET(cpu, &allowed)) return EINVAL;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return ::pthread_setaffinity_np(::pthread_self(), sizeof set, &set);
}

// The settings come first because the log, the link's timeout and the installation's folder are
// all taken from them. supervisor_ works on the same mutex_ and state_ as the main loop, and asks
// for a restart through the lambda.
Application::Application(std::optional<RuntimeContainerServices> services)
    : container_services_(std::move(services)), supervisor_(mutex_, state_, [this] { Restart(); }) {
  // The error_code overloads do not throw, so a folder that cannot be made does not end the
  // constructor.
  std::error_code ec;
  fs::create_directories(vemtic::settings::SystemPath(configuration_directory_), ec);
  // Only a missing file gets the defaults written; one that cannot be read is kept.
  if (configuration_.LoadConfiguration(GetConfigurationFile()) == kSettingsMissing) {
    configuration_.WriteConfiguration(GetConfigurationFile());
  }

  vemtic::log::Config log;
  log.level = vemtic::log::SeverityFromFirstLetter(configuration_.log_level);
  // An empty log_path leaves log.file empty, which also skips the repeat of the load notes further
  // down.
  if (!configuration_.log_path.empty()) {
    fs::create_directories(configuration_.LogDirectory(), ec);
    log.file = JoinPath(configuration_.LogDirectory(), configuration_.log_filename);
    log.max_file_size = 10 * 1024 * 1024;
    log.max_files = 0;
  }
  vemtic::log::Init(log);
  // What the settings' load said went to the console, before the settings named the log file.
  if (!log.file.empty()) {
    for (const std::string& note : configuration_.load_notes()) VLOG_ERROR << note;
  }

  start_directory_ = fs::current_path(ec).string();
  link_ = std::make_unique<Network::MessageService>(std::chrono::milliseconds(configuration_.connection_timeout));

  installation_ = std::make_unique<Installation>(static_cast<InstallationHost&>(*this), configuration_.DataDirectory());
  // The store reaches the rest of the program through these calls. They look up their members when
  // they run, so installation_ has to exist by the time a key asks for a download.
  KeyValueActions actions;
  actions.camera_close = [] { camclient::camera_close(); };
  actions.suspend_heartbeats = [this] { SuspendHeartbeats(); };
  actions.shutdown = [this] { Shutdown(); };
  actions.download_install = [this](const std::string& package) { return installation_->DownloadInstall(package); };
  actions.set_display_role = [this](const std::string& role) {
    configuration_.SetDisplayRole(GetConfigurationFile(), role);
  };
  store_ = std::make_unique<KeyValueStore>(GetKeyValueStoreFile(), std::move(actions));

  const uint16_t port = vemtic::settings::Port(kHeartbeatPort);
  // Both heartbeat clients share this one context, so it must outlive them; the destructor ends it
  // last.
  zmq_context_ = zmq_ctx_new();
  mainloop_heartbeat_ =
      std::make_unique<HeartbeatClient>("Mainloop", SystemMonitor::LegacyVemticApp, 200ms, port, zmq_context_);
  copypage_heartbeat_ = std::make_unique<HeartbeatClient>("PostScript CopyPage", SystemMonitor::LegacyVemticApp,
                                                          200ms, port, zmq_context_);

  // mq_open uses these attributes only when it creates the queue. The size of 4 matches the buffer
  // in PollWatchdogQueue, since mq_receive fails when its buffer is smaller than the queue's
  // message size.
  mq_attr attr{};
  attr.mq_maxmsg = TASKINFO_WD_QUEUE_MSGS;
  attr.mq_msgsize = 4;
  watchdog_queue_name_ = vemtic::settings::QueueName(TASKINFO_WD_QUEUE);
  // O_NONBLOCK lets the main loop poll an empty queue without being held up.
  watchdog_queue_ = ::mq_open(watchdog_queue_name_.c_str(), O_RDONLY | O_CREAT | O_NONBLOCK, 0755, &attr);
  // The constructor keeps the text, and Start reports it and returns -1. errno is taken right
  // here, before a later call can replace it.
  if (watchdog_queue_ == static_cast<mqd_t>(-1)) {
    start_fault_ = osal::QueueFaultText(watchdog_queue_name_, attr.mq_maxmsg, attr.mq_msgsize, errno);
  }

  supervisor_.SetMaster(MasterEndpoint());
}

// The registries hold lambdas that capture this, so they are emptied before any member goes. That
// matters most for link_: targets_.send_data uses it without a null check, and it is gone before
// the emulation's handle is deleted.
Application::~Application() {
  ClearCallbackRegistries();
  // The terminal thread sends through the link: it ends before the link goes.
  StopMonitorEmulationAndJoin();
  link_.reset();
  if (handle_) {
    DeleteMonitorEmulationHandle(handle_);
    handle_ = nullptr;
  }
  if (window_open_) {
    // The GL objects belong to the window's context and are released while the window still
    // stands. gl_ready is tested because Initialize goes on even when OpenGL did not come up.
    if (window_.gl_ready) opengl_cleanup(&window_);
    wl_destroy_window(window_);
    wl_terminate(window_);
  }
  // Closing releases this process's descriptor, while unlinking removes the name, so a later start
  // creates the queue with its own attributes instead of opening this one.
  if (watchdog_queue_ != static_cast<mqd_t>(-1)) {
    ::mq_close(watchdog_queue_);
    ::mq_unlink(watchdog_queue_name_.c_str());
  }
  framebuffer_.reset();
  store_.reset();
  audio_.reset();
  mainloop_heartbeat_.reset();
  copypage_heartbeat_.reset();
  // zmq_ctx_term blocks until the sockets of the context are closed, which is why both heartbeat
  // clients are reset before it.
  if (zmq_context_) zmq_ctx_term(zmq_context_);
}

// An empty data_path means a project folder below the folder the program was started in.
// start_directory_ was taken in the constructor, so a later change of the working directory does
// not move the project.
std::string Application::GetProjectPath() const {
  return configuration_.data_path.empty() ? JoinPath(start_directory_, project_folder_name_)
                                          : configuration_.DataDirectory();
}
std::string Application::GetFontDirectory() const { return GetProjectPath() + "/font/"; }
std::string Application::GetDefaultFontFile() const { return GetFontDirectory() + "droidsans.ttf"; }
std::string Application::GetConfigurationFile() const {
  return JoinPath(configuration_directory_, "legacy_vemtic_app.json");
}
std::string Application::GetKeyValueStoreFile() const {
  return vemtic::settings::SystemPath(JoinPath(configuration_directory_, "legacy_vemtic_app_store.json"));
}

asio::ip::tcp::endpoint Application::MasterEndpoint() const {
  // The settings reader accepts ports from 1 to 65535, so the mask drops no bits from a loaded
  // value: 5012 stays 5012.
  return {configuration_.ip, static_cast<uint16_t>(configuration_.port & 0xFFFF)};
}

// The main loop and the emulation's frame callback both come through here, with one lock per
// client so that neither waits for the other's client. The index must be kMainloop or kCopyPage,
// as it also selects the lock. The call runs under a lock that is not recursive, so it must not
// use HeartbeatCall for the same client again.
void Application::HeartbeatCall(int which, const std::function<void(HeartbeatClient&)>& call) {
  // A heartbeat client takes one caller at a time.
  std::lock_guard<std::mutex> guard(heartbeat_lock_[which]);
  HeartbeatClient* client = which == kMainloop ? mainloop_heartbeat_.get() : copypage_heartbeat_.get();
  if (client) call(*client);
}

// Start falls back on this when the audio service, the project or the master's address does not
// let it go on, and then returns -1. Wayland clients look for the compositor's socket in
// XDG_RUNTIME_DIR, so env sets it for the new process.
void Application::StartConfigurationGui() {
  vemtic::Commands().Start({"env", "XDG_RUNTIME_DIR=/run/user/0",
                            vemtic::settings::SystemPath("/opt/korvalde/panelcfg_gui/panelcfg_gui")});
}

// Blocks for the whole run and returns 0 only after the stop sequence. A -1 after Initialize has
// succeeded leaves the terminal thread running; the destructor then stops and joins it.
int32_t Application::Start() {
  // Without its queues the program would hold the master's link without a terminal: it says
  // which queue and why, and ends.
  if (!start_fault_.empty()) {
    osal::ReportStartFault("legacy_vemtic_app", start_fault_);
    return -1;
  }
  for (int which : {kMainloop, kCopyPage}) {
    HeartbeatCall(which, [](HeartbeatClient& c) {
      // Registered and suspended in one go, because the regular updates begin only with the main
      // loop and the first rendered frame.
      c.RegisterTask();
      c.SuspendHeartbeat(0, "Waiting for Startup");
    });
  }
  try {
    audio_ = std::make_unique<AudioService>();
  } catch (const std::exception& e) {
    VLOG_ERROR << "Audio service creation failed: " << e.what();
    StartConfigurationGui();
    return -1;
  }
  if (Initialize(configuration_) != 0) {
    // start_fault_ was empty above, so a text here comes from Initialize: the emulation could not
    // get its queues.
    if (!start_fault_.empty()) osal::ReportStartFault("legacy_vemtic_app", start_fault_);
    VLOG_ERROR << "Initialise of legacy_vemtic_app failed";
    return -1;
  }
  // Only the main thread is pinned, and only once start-up has made its threads: a thread
  // inherits its creator's CPUs, and the terminal thread (with the PS task it starts), the
  // audio service's and the renderer's own workers pinned beside the main thread would draw
  // and rasterise on the one CPU that presents the frames.
  process_cpus_known_ = ::pthread_getaffinity_np(::pthread_self(), sizeof process_cpus_, &process_cpus_) == 0;
  // A failed pin is only a warning, and the thread keeps the CPUs it had. On a machine with two
  // CPUs there is no CPU 3, so the result is EINVAL and the warning lists the allowed CPUs, for
  // instance "0-1".
  if (const int pinned = SetThreadAffinity(kMainThreadCpu); pinned != 0) {
    VLOG_WARN << "Main thread not pinned to CPU " << kMainThreadCpu << ": "
              << (pinned == EINVAL ? "it is not among the CPUs this process may use (" +
                                         (process_cpus_known_ ? CpuList(process_cpus_) : std::string("unknown")) + ")"
                                   : std::string(std::strerror(pinned)));
  }
  state_ = ApplicationState::INIT;

  uint8_t master_subnet = 0;
  if (configuration_.standalone) {
    std::error_code ec;
    // An error while looking for the project counts as a missing project, hence the test of ec as
    // well.
    if (!fs::exists(JoinPath(configuration_.DataDirectory(), "vemprj.ps"), ec) || ec) {
      StartConfigurationGui();
      return -1;
    }
  } else {
    // The settings accept an IPv6 address too, and to_v4 throws on one, so the address is checked
    // before its byte is taken below.
    if (!CheckIfIpv4AndSameSubnet(configuration_.ip, asio::ip::address(configuration_.GetOwnIpAddress()))) {
      StartConfigurationGui();
      return -1;
    }
    master_subnet = Network::GetByteFromAddress(configuration_.ip.to_v4(), 2);
  }

  std::vector<FileListElement> installed;
  int update_count = 0;
  while (!stop_) {
    // A stop signal only raised the flag: the shutdown's work happens here, on the main thread.
    if (vemtic::StopRequested()) Shutdown();
    // Shutdown may just have set stop_; the second test avoids one more pass after it.
    if (!stop_) MainLoopPass(installed, update_count, master_subnet);
  }

  // The stop sequence, on the main thread whoever asked for it.
  StopMonitorEmulationAndJoin();
  // Unregistering follows the join because frames rendered on the emulation's side still update
  // the copy page heartbeat.
  for (int which : {kMainloop, kCopyPage}) HeartbeatCall(which, [](HeartbeatClient& c) { c.UnregisterTask(); });
  return 0;
}

void Application::Configure(const char* key, const std::string& value) {
  if (handle_) (void)::ConfigureMonitorEmulation(handle_, key, value.c_str());
}

// A new thread inherits the CPU mask of its creator, so a thread started from the pinned main
// thread would share its single CPU. The mask is widened to the one saved in Start, the work runs,
// and the pin is put back. If the saved mask is unknown or cannot be set, start still runs and
// there is nothing to undo.
void Application::WithProcessCpus(const std::function<void()>& start) {
  const bool widened =
      process_cpus_known_ && ::pthread_setaffinity_np(::pthread_self(), sizeof process_cpus_, &process_cpus_) == 0;
  start();
  if (widened) (void)SetThreadAffinity(kMainThreadCpu);
}

// The lock covers the state step, the heartbeat, the audio update and the presented frame, so
// Restart waits for a pass to end before it touches the emulation. The list and the count belong
// to Start, because one pass fills them and the next one reads them.
void Application::MainLoopPass(std::vector<FileListElement>& installed, int& update_count, uint8_t master_subnet) {
  {
    std::lock_guard<TurnLock> guard(mutex_);
    // The switch decides on this copy and state_ is written once, after it. If the connect
    // callback sets CONNECTED while the pass is still in CONNECT_SERVER, writing WAIT_CONNECTED
    // over it would leave the loop waiting for a connect that is already over.
    const ApplicationState state = state_;
    ApplicationState next = state;
    const std::string address = configuration_.ip.to_string();
    switch (state) {
      case ApplicationState::UNDEFINED:
        VLOG_WARN << "ApplicationState::UNDEFINED";
        break;
      // Reached after Start and again after each Restart, so a restarted emulation is given its
      // connection state and camera mode anew.
      case ApplicationState::INIT:
        Configure("connection_state", "SYSSTATE_INIT");
        if (configuration_.camera_compatibility_mode) Configure("camera_compatibility_mode", "1");
        VLOG_WARN << "ApplicationState::INIT";
        next = ApplicationState::CHECK_UPDATE;
        break;
      case ApplicationState::CHECK_UPDATE:
        // A count other than 0 leads to UPDATE_REBOOT, where the next pass checks the same list
        // and count.
        update_count = installation_->CheckUpdateOccured(installed);
        next = update_count != 0 ? ApplicationState::UPDATE_REBOOT : ApplicationState::SELECT_CONNECTION;
        break;
      case ApplicationState::UPDATE_REBOOT: {
        std::this_thread::sleep_for(100ms);
        const bool ok = installation_->CheckUpdateOk(installed, update_count);
        ::ScreenAddDownloadText("Install check success", ok ? "success - reboot target" : "failed - reboot target");
        // With the first sleep this state holds mutex_ for at least 600 ms (100 ms and five rounds
        // of 100 ms). No heartbeat update happens in that time, so the heartbeats are suspended in
        // each round.
        for (int i = 0; i < 5; ++i) {
          SuspendHeartbeats();
          // The result is presented while the device waits for its reboot.
          if (framebuffer_) framebuffer_->PresentFrame(true);
          std::this_thread::sleep_for(100ms);
        }
        // With -f the reboot does not go through the orderly shutdown of services. If the command
        // returns without effect, the next state lets the display connect as if there had been no
        // update.
        vemtic::Commands().Run({"reboot", "-f"});
        next = ApplicationState::SELECT_CONNECTION;
        break;
      }
      case ApplicationState::SELECT_CONNECTION:
        // Without a master there is nothing to ping or connect to, so a standalone display goes
        // straight to CONNECTED.
        if (configuration_.standalone) {
          Configure("connection_state", "SYSSTATE_CONNECTING_USER");
          next = ApplicationState::CONNECTED;
        } else {
          next = ApplicationState::PING_MASTER;
        }
        break;
      case ApplicationState::PING_MASTER: {
        Configure("connection_state", "SYSSTATE_CONNECTING");
        Configure("connection_state", "SYSSTATE_CONNECTING_IP" + std::to_string(master_subnet));
        const bool reply = PingHost(address.c_str(), 250) == 0;
        VLOG_WARN << "ping to " << address << ": " << (reply ? "Succeeded" : "Failed");
        // Without a reply the state stays PING_MASTER, and the next pass pings again.
        if (reply) next = ApplicationState::CONNECT_SERVER;
        break;
      }
      case ApplicationState::CONNECT_SERVER:
        Configure("connection_state", "SYSSTATE_CONNECTING_USER");
        VLOG_WARN << "Connecting to " << address;
        try {
          // The outcome arrives in supervisor_.ConnectionCallback, perhaps before this pass ends.
          // An error thrown right here is shown on the screen and sends the state back to the
          // ping.
          link_->ConnectToServer(MasterEndpoint(), [this](const std::error_code& e) { supervisor_.ConnectionCallback(e); });
          next = ApplicationState::WAIT_CONNECTED;
        } catch (const std::system_error& e) {
          ShowConnectionError(MasterEndpoint(), e.code().message());
          next = ApplicationState::PING_MASTER;
        }
        break;
      // Nothing in this switch leaves the state: the supervisor moves it on when the connect has
      // finished or failed.
      case ApplicationState::WAIT_CONNECTED:
        VLOG_INFO << "CONNECTING....";
        break;
      case ApplicationState::CONNECTED:
        VLOG_WARN << "Connected to " << address;
        if (configuration_.standalone) {
          Configure("connection_state", "SYSSTATE_CONNECTING");
          Configure("connection_state", "SYSSTATE_CONNECTING_USER");
          // The standalone start makes the thread that runs the project.
          WithProcessCpus([this] { Configure("standalone", "1"); });
        }
        Configure("connection_state", "SYSSTATE_CONNECTED");
        next = ApplicationState::IDLE;
        break;
      case ApplicationState::IDLE:
        break;
    }
    // Follows the switch, so a step that blocks also delays the heartbeat.
    HeartbeatCall(kMainloop, [](HeartbeatClient& c) { c.Update(); });
    if (audio_) audio_->Update();
    // A connect that completed during this pass has moved the state on already: keep it.
    if (state_ == state) state_ = next;
    if (framebuffer_) framebuffer_->PresentFrame(true);
    PollWatchdogQueue();
  }
  // Read again, since another thread may have moved the state on. Only the two states that wait
  // for another thread sleep, and they do so after the lock is released, so that thread can take
  // it.
  const ApplicationState now = state_;
  if (now == ApplicationState::WAIT_CONNECTED || now == ApplicationState::UNDEFINED) std::this_thread::sleep_for(10ms);
}

// Takes at most one message per pass. An empty queue makes mq_receive return -1, which the length
// test treats like a message of the wrong size.
void Application::PollWatchdogQueue() {
  if (watchdog_queue_ == static_cast<mqd_t>(-1)) return;
  char message[4];
  if (::mq_receive(watchdog_queue_, message, sizeof message, nullptr) != 4) return;
  // The id comes with its low byte first: 2, 1, 0, 0 gives 2 + 256 = 258. Going through uint8_t
  // stops bytes above 0x7F from being sign-extended over the others, and the top byte is shifted
  // as unsigned to stay clear of the sign bit.
  int32_t id = static_cast<int32_t>(static_cast<uint8_t>(message[0]) | static_cast<uint8_t>(message[1]) << 8 |
                                    static_cast<uint8_t>(message[2]) << 16 |
                                    static_cast<uint32_t>(static_cast<uint8_t>(message[3])) << 24);
  VLOG_WARN << "taskinfo_reset_last_run received id is :" << id;
  // Other ids are logged and have no further effect.
  if (id == TASKINFO_ID_PS) {
    VLOG_WARN << "TASKINFO_ID_PS suspended by taskinfo_reset_last_run";
    HeartbeatCall(kCopyPage, [](HeartbeatClient& c) { c.SuspendHeartbeat(0, "suspended by taskinfo_reset_last_run"); });
  }
}

// Brings up the window, the link's callbacks, the frame buffer, the emulation, the font and the
// terminal thread, in that order. It returns -1 only when Wayland does not open or the emulation
// cannot be made.
int32_t Application::Initialize(const Configuration& config) {
  bool opened = false;
  // Five tries with 100 ms between them cover a compositor that comes up about half a second late.
  // The record is reset for each try, so nothing of a failed one is carried over.
  for (int attempt = 0; attempt < 5 && !opened; ++attempt) {
    window_ = wayland_objects{};
    opened = wl_init(window_);
    if (!opened) {
      VLOG_ERROR << "Wayland window could not be initialized!";
      std::this_thread::sleep_for(100ms);
    }
  }
  if (!opened) {
    HeartbeatCall(kMainloop, [](HeartbeatClient& c) { c.Update(); });
    return -1;
  }
  // Tells the destructor that there is a Wayland connection to end, even if the steps below fail.
  window_open_ = true;
  // A window that does not come up is logged and the program goes on without a screen: the
  // link to the master and the monitor emulation still serve the machine. Each step runs only
  // on what the step before made.
  const bool have_window = wl_get_window_handle(window_, config.width, config.height, WL_TOUCH_ROUTE_SERVER,
                                                vemtic::settings::Port(kTouchPort));
  if (!have_window) {
    VLOG_ERROR << "Window handle can not be received!";
  } else if (const std::string fault = wl_touch_route_fault(window_); !fault.empty()) {
    // Touches reach the program only through this service (touchfeed forwards them); without it
    // the display still shows and serves the master, so the program says so and goes on.
    const std::string text = "the touch service cannot listen on " + fault +
                             ": touches do not reach the display; it goes on without touch input";
    std::fprintf(stderr, "legacy_vemtic_app: %s\n", text.c_str());
    VLOG_ERROR << text;
  }
  const bool bound = have_window && wl_bind_context(window_);
  if (!bound) {
    VLOG_ERROR << "Could not bind wayland EGL context!";
  }
  if (!bound || !wl_opengl_init(&window_)) {
    VLOG_ERROR << "Could not initialize OpenGL!";
  }

  // Both callbacks are in place before the main loop first connects. targets_ is still empty here,
  // and NetworkReceiveData accounts for that.
  link_->AddReceiveCallback([this](uint8_t* data, uint32_t size) { return targets_.NetworkReceiveData(data, size); });
  link_->AddErrorCallback([this](const std::error_code& e) { return supervisor_.NetworkReceiveError(e); });

  framebuffer_ = std::make_unique<SharedFramebuffer>(config.width, config.height, &window_);

  // On failure the handle is null, so the destructor finds no emulation to delete.
  auto [result, handle] = CreateMonitorEmulationAndRegisterCallbacks(config);
  handle_ = handle;
  if (result != 0) return -1;
  InstallDefaultFont();
  // Started last, because the thread uses the callbacks, the settings and the font file prepared
  // above. Start pins the main thread after this, so the new thread keeps all the CPUs of the
  // process.
  terminal_thread_ = std::thread([this] { StartMonitorEmulation(handle_); });
  return 0;
}

// Makes the emulation, gives it its settings, loads the store, fills targets_ and only then
// registers the callbacks, so a callback finds its target already set.
std::tuple<int, VemticDll::MonitorEmulation*> Application::CreateMonitorEmulationAndRegisterCallbacks(
    const Configuration& config) {
  const std::string project = GetProjectPath();
  MonitorEmulationMade made =
      CreateMonitorEmulation(project.c_str(), 0, static_cast<sint32_t>(config.width),
                             static_cast<sint32_t>(config.height), config.GetRenderingEngine(), config.IsPortrait(),
                             MonitorTerminalFactory{}, container_services_ ? &*container_services_ : nullptr);
  if (!made.emulation.ok()) {
    // An emulation without its queues is not kept: Start reports why and the program ends.
    if (!made.fault.empty()) {
      start_fault_ = made.fault;
    } else {
      VLOG_ERROR << "CreateMonitorEmulationHandle creation failed\nsee: "
                 << JoinPath(config.LogDirectory(), config.log_filename);
    }
    return {-1, nullptr};
  }
  // release() ends the ownership held by the result; from here handle_ is the owner, and the
  // destructor deletes it with DeleteMonitorEmulationHandle.
  VemticDll::MonitorEmulation* handle = made.emulation.value().release();
  handle_ = handle;
  ConfigureMonitorEmulations(handle, project);
  store_->Load();

  // The targets look at their members when they are called, not now. A null handle_, audio_ or
  // framebuffer_ turns the call into a no-op; send_data has no such test and relies on link_ being
  // there while the registries are filled.
  targets_.mouse_action = [this](int32_t x, int32_t y, uint32_t action) {
    return handle_ ? MonitorEmulationMouseAction(handle_, x, y, action) : 0u;
  };
  targets_.play_beep = [this](uint32_t d, uint32_t f, uint32_t v) {
    if (audio_) audio_->PlayBeep(d, f, v);
  };
  targets_.start_multibeep = [this](uint32_t d1, uint32_t d2, uint32_t f1, uint32_t f2, uint32_t v) {
    if (audio_) audio_->StartMultibeep(d1, d2, f1, f2, v);
  };
  targets_.stop_multibeep = [this] {
    if (audio_) audio_->StopMultibeep();
  };
  // The copy page heartbeat is tied to rendered frames, so it pauses when the emulation stops
  // drawing.
  targets_.copypage_heartbeat = [this] { HeartbeatCall(kCopyPage, [](HeartbeatClient& c) { c.Update(); }); };
  targets_.put_frame = [this](uint32_t* pixels, uint32_t width, uint32_t height) {
    if (framebuffer_) framebuffer_->PutFrame(pixels, width, height);
  };
  targets_.send_data = [this](const std::string& bytes) { link_->SendData(bytes); };
  targets_.send_to_monitor = [this](const uint8_t* data, uint32_t size) {
    // The emulation waits while its terminal thread catches up; bytes it could not take are
    // logged there and reported here.
    return !handle_ || SendDataToMonitorEmulation(handle_, const_cast<uint8_t*>(data), size) == 0;
  };

  // The emulation takes plain functions with no context argument. The Dispatch functions find this
  // object through the process-wide registries, so each one set here is paired with a lambda added
  // to its registry.
  SetMonitorEmulationFrameRenderedCallback(handle, DispatchFrameRendered);
  FrameCallbacks().Add([this](uint32_t* p, uint32_t w, uint32_t h) { return targets_.HandleFrameRendered(p, w, h); });
  SetMonitorEmulationAudioCallbacks(handle, DispatchBeep, DispatchMultibeepStart, DispatchMultibeepStop);
  BeepCallbacks().Add([this](uint32_t d, uint32_t f, uint32_t v) { return targets_.HandleBeep(d, f, v); });
  // The five values are the two durations, the two frequencies and the volume, in that order.
  MultibeepStartCallbacks().Add([this](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) {
    return targets_.HandleMultibeepStart(a, b, c, d, e);
  });
  MultibeepStopCallbacks().Add([this] { return targets_.HandleMultibeepStop(); });
  SetMonitorEmulationDataReceiveCallback(handle, DispatchDataTransmit);
  DataCallbacks().Add([this](const char* d, uint32_t n) { return targets_.MonitorEmulationDataTransmit(d, n); });
  SetMonitorEmulationConfigurationCallback(handle, DispatchConfigurationRead, DispatchConfigurationSet);
  ConfigurationSetCallbacks().Add([this](const std::string& k, const std::string& v) { return SetKeyValue(k, v); });
  ConfigurationReadCallbacks().Add([this](const std::string& k, std::string& v) { return ReadKeyValue(k, v); });
  wl_register_touch_callback(window_, DispatchTouch);
  TouchCallbacks().Add([this](uint32_t x, uint32_t y, wl_touch_enum t) { return targets_.HandleTouch(x, y, t); });
  return {0, handle};
}

void Application::ConfigureMonitorEmulations(VemticDll::MonitorEmulation* handle, const std::string&) {
  MonitorEmulationSink sink;
  // The leading :: selects the emulation's own function; the unqualified call below is the one in
  // this namespace that takes a Configuration.
  sink.configure = [handle](const std::string& key, const std::string& value) {
    return ::ConfigureMonitorEmulation(handle, key.c_str(), value.c_str());
  };
  sink.set_deferred_rendering_timeout = [handle](uint32_t ms) {
    return SetMonitorEmulationDeferredRenderingTimeout(handle, ms);
  };
  sink.error_text = [](uint32_t code) { return std::string(ResolveErrorCode(code)); };
  ConfigureMonitorEmulation(configuration_, GetDefaultFontFile(), &window_.window, sink);
}

// Returns 0 in every case: a font that is missing or cannot be copied does not stop the start.
uint32_t Application::InstallDefaultFont() {
  std::error_code ec;
  const std::string directory = GetFontDirectory();
  fs::create_directories(directory, ec);
  const std::string system_font = vemtic::settings::SystemPath(default_font_file_);
  // A failed copy (read-only or full file system) is logged; the engine falls back to its fonts.
  if (fs::exists(system_font, ec)) {
    fs::copy_file(system_font, GetDefaultFontFile(), fs::copy_options::overwrite_existing, ec);
    if (ec) {
      VLOG_ERROR << "Copying " << system_font << " failed: " << ec.message();
    }
  }
  // Copied after the system font, so a project's own droidsans.ps wins. It lands under the name
  // droidsans.ttf, the path the emulation was given as font_file.
  const std::string project_font = directory + "droidsans.ps";
  if (fs::exists(project_font, ec)) {
    fs::copy_file(project_font, GetDefaultFontFile(), fs::copy_options::overwrite_existing, ec);
    if (ec) {
      VLOG_ERROR << "Copying " << project_font << " failed: " << ec.message();
    }
  }
  return 0;
}

// Holds the lock throughout, so no main loop pass runs beside the restart. Ending in INIT sends
// the main loop through the update check and the connect again. A second request that arrives
// before the next pass finds INIT and returns at once.
int32_t Application::Restart() {
  std::lock_guard<TurnLock> guard(mutex_);
  VLOG_ERROR << "Restarting monitor emulation";
  if (state_ == ApplicationState::INIT) return 0;
  state_ = ApplicationState::UNDEFINED;
  if (handle_) RestartMonitorEmulation(handle_);
  state_ = ApplicationState::INIT;
  VLOG_ERROR << "Finished restarting monitor emulation succesfully";
  return 0;
}

// Raises the flag and cuts the output, but joins nothing: the store can call this from one of the
// emulation's callbacks, where waiting for the emulation could block. Start does the rest after
// its loop.
void Application::Shutdown() {
  stop_ = true;
  // No more bytes go to the master from here on.
  if (handle_) SetMonitorEmulationDataReceiveCallback(handle_, nullptr);
}

// Called at the end of Start and again from the destructor, where the thread is then no longer
// joinable. A call from the terminal thread itself only asks for the stop, since a thread cannot
// join itself.
void Application::StopMonitorEmulationAndJoin() {
  if (handle_) StopMonitorEmulation(handle_);
  if (!terminal_thread_.joinable() || terminal_thread_.get_id() == std::this_thread::get_id()) return;
  // A send to the master is all the thread may still wait for after the stop: closing the
  // link wakes it, and nothing goes to the master from here on.
  if (link_) link_->Close();
  terminal_thread_.join();
}

void Application::SuspendHeartbeats() {
  VLOG_INFO << "Watchdog suspended";
  for (int which : {kMainloop, kCopyPage}) {
    HeartbeatCall(which, [](HeartbeatClient& c) { c.SuspendHeartbeat(0, "Waiting for Startup"); });
  }
}

uint32_t Application::ReadKeyValue(const std::string& key, std::string& value) { return store_->ReadKeyValue(key, value); }

uint32_t Application::SetKeyValue(const std::string& key, const std::string& value) {
  return store_->SetKeyValue(key, value);
}

// Without the leading :: the call would find this method again, turn the C strings back into
// std::string and recurse without end.
void Application::ScreenAddDownloadText(const std::string& section, const std::string& text) {
  ::ScreenAddDownloadText(section.c_str(), text.c_str());
}

// The mode is cast unchecked, so the caller must pass a value of enum_screen_bar_mode.
void Application::ScreenAddDownloadBar(int mode, const std::string& section, int value) {
  ::ScreenAddDownloadBar(static_cast<enum_screen_bar_mode>(mode), section.c_str(), value);
}

void Application::CameraUpdate() {
  camclient::camera_update();
}

}  // namespace VemticApp
