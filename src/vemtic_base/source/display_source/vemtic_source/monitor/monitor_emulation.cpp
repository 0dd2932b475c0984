// The monitor emulation object: construction, configuration, callback registration, terminal
// re-initialisation, default settings and destruction.
#include "vemtic_source/monitor_emulation.h"

#include "vemtic_source/dnldmode.h"
#include "vemtic_source/project_preparation.h"
#include "vemtic_source/psonline.h"
#include "vemtic_source/ffs.h"
#include "vemtic_source/monitor_image.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zmq.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <utility>

#include "datetime/time_sender.h"
#include "display_osal/display_osal.h"
#include "display_osal/queue_fault.h"
#include "display_source/GraphicController.h"
#include "display_std_lib/clock.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "graphic/graph_screen.h"
#include "graphic/lcd.h"
#include "message_component/msg_put.h"
#include "panelcfg_interface/panelcfg_endpoints.h"
#include "syscheck/sysstate.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_engine/psd_sys_services.h"
#include "vemtic_source/legacy_colors.h"
#include "vemtic_source/monitor_functions.h"
#include "vemtic_source/monitor_links.h"
#include "vemtic_source/terminals.h"
#include "vemtic_source/variable_access.h"

namespace {

constexpr const char* kPsOnlineSendQueue = "/qid_psonline_send";
constexpr const char* kExternalQueue = "/qid_psonline_add_variables_external";
constexpr int kPanelTries = 20;
constexpr int kPanelRetryMs = 250;
constexpr uint32_t kMessageError = 0xA000;
constexpr size_t kRoleLength = 32;

std::atomic<RuntimeContainer*> g_current_ps_container{nullptr};

void PutError(errorcode_t code, uint32_t value = 0) { msg_put_info(code, kMessageError, 0, value, 0); }

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool IsDecimal(const std::string& text) {
  if (text.empty()) return false;
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

bool FileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// A fixed wait of the start-up: with a manual clock installed it passes on that clock, so a
// test that never creates the flag file does not wait in real time.
void FixedWait(int ms) {
  if (auto* manual = dynamic_cast<vemtic::ManualClock*>(&vemtic::CurrentClock())) {
    manual->AdvanceMs(ms);
  } else {
    taskDelay(ms);
  }
}

}  // namespace

RuntimeContainer* monitor_current_ps_container() { return g_current_ps_container.load(); }

MonitorEmulationPrivate::MonitorEmulationPrivate(const char* project_path, uint32_t login_mode, uint32_t width,
                                                 uint32_t height, uint32_t engine, uint32_t portrait,
                                                 MonitorQueueNames queue_names, MonitorTerminalFactory terminals,
                                                 const RuntimeContainerServices* services)
    : project_path_(project_path ? project_path : ""),
      queue_names_(std::move(queue_names)),
      terminals_(std::move(terminals)),
      width_(width),
      height_(height),
      engine_(engine),
      login_mode_(login_mode),
      login_words_(monitor_load_login_words()) {
  VLOGF_INFO("project_path=%s; width=%d; height=%d; ps_rendering_engine_type=%d", project_path_.c_str(),
             static_cast<int>(width), static_cast<int>(height), static_cast<int>(engine));
  // The message queue is the first the emulation needs; with no row of its own it answers with
  // the row of a queue that cannot be made.
  if (msg_put_init(3, 19) != 0) NoteStartFault(kPsoQueueCreate, osal::LastQueueFault());
  // The flash file store keeps the project's files below the project path. A store without its
  // cache folder still serves the project's own files, so construction goes on.
  if (const errorcode_t rc = ffs_init(); rc != 0) {
    VLOGF_ERROR("ffs initialisation failed: rc=0x%.8x", rc);
    PutError(kMonitorFfsInitFailed, rc);
  }
  // A cache information file that cannot be copied in leaves the project without one; queries
  // then answer no CRC and no date, as for a new store.
  (void)ffs_set_download_dir(project_path_.c_str());
  monitor_register_links();
  // The terminal screens and the project draw through the display's graphic controller: a host
  // of the flat interface that registered none gets it here, beside the services it did register.
  if (!services) {
    if (const RuntimeContainerServices registered = ps_container_services(); !registered.graphic_controller) {
      vemtic::display::RegisterGraphicController(registered);
    }
  }
  RuntimeContainerServices built_with = services ? *services : ps_container_services();
  // The project's system functions reach this emulation unless its owner gave another.
  if (!built_with.monitor_link) built_with.monitor_link = monitor_ps_link();
  container_.reset(new (std::nothrow) RuntimeContainer(static_cast<int>(width), static_cast<int>(height),
                                                       static_cast<PostScript::RenderingEngineType::Enum>(engine),
                                                       portrait, built_with));
  if (!container_) {
    VLOGF_ERROR("runtime initialisation failed");
    PutError(kMonitorRuntimeInitFailed);
  }
  const MonitorQueueDepths depths = monitor_queue_depths();
  if (container_) {
    if (auto* controller = vemtic::display::GraphicController::Of(*container_)) {
      controller->SetInverseColorScheme(0);
      controller->SelectPage(0);
    }
    if (PS* backend = container_->GetActiveBackend()) backend->erasepage();
    container_->SetDeferredRenderingTimeout(100);

    variable_adapter_.reset(new (std::nothrow)
                                MonitorEmulationVariableCallbackHandler(container_.get(), depths.psonline_send));
    if (variable_adapter_) {
      container_->SetCallbackHandler(variable_adapter_.get());
    } else {
      VLOGF_ERROR("variable callback initialisation failed");
    }
    error_adapter_.reset(new (std::nothrow)
                             MonitorEmulationInterpretErrorCallbackHandler(container_.get(), &runtime_error_));
    if (error_adapter_) {
      container_->SetCallbackHandler(error_adapter_.get());
    } else {
      VLOGF_ERROR("postscript runtime error callback initialisation failed");
    }
  }

  // Each failure is logged with its reason; the first one is the object's start fault.
  const auto made = [this](mqd_t queue, const char* what, errorcode_t code) {
    if (queue != static_cast<mqd_t>(0)) return;
    const std::string fault = osal::LastQueueFault();
    VLOGF_ERROR("msgQCreate for %s failed: %s", what, fault.c_str());
    PutError(code);
    NoteStartFault(code, fault);
  };
  psonline_queue_ = msgQCreate(kPsOnlineSendQueue, depths.psonline_send, 96, 0);
  made(psonline_queue_, "qid_psonline_send", kPsoQueueCreate);
  terminal_queue_ = msgQCreate(queue_names_.terminal.c_str(), depths.terminal, sizeof(TerminalQueueRecord), 0);
  made(terminal_queue_, queue_names_.terminal.c_str() + 1, kMonitorTerminalQueueFailed);
  keyboard_queue_ = msgQCreate(queue_names_.keyboard.c_str(), depths.keyboard, sizeof(TerminalQueueRecord), 0);
  made(keyboard_queue_, queue_names_.keyboard.c_str() + 1, kMonitorKeyboardQueueFailed);
  // The PS-online terminal makes its deepest queue only when the master starts PS online: it is
  // made once here, so that a limit too low for it stops the program at start and not mid-session.
  const mqd_t external = msgQCreate(kExternalQueue, depths.psonline_external, kPsOnlineRecordSize, 0);
  made(external, "qid_psonline_add_variables_external", kPsoQueueCreate);
  if (external != static_cast<mqd_t>(0)) mq_close(external);

  output_.reset(new (std::nothrow) std::stringstream(std::ios::in | std::ios::out | std::ios::binary));
  if (!output_) {
    VLOGF_ERROR("output stream initialisation failed");
    PutError(kMonitorOutputStreamFailed);
  }

  if (const errorcode_t rc = ReinitTerminal()) {
    VLOGF_ERROR("Terminal initialisation failed: rc=0x%.8x", rc);
    PutError(kMonitorTerminalInitFailed, rc);
  }

  VLOGF_INFO("Init Keyboard");
  touch_register_mask(nullptr);

  if (container_) {
    zmq_context_ = zmq_ctx_new();
    if (zmq_context_) container_->SetTimeSender(std::make_unique<TimeSender>(zmq_context_));
  }

  if (auto camera_init = container_ ? container_->GetServices().camera_init : nullptr) {
    if (const errorcode_t rc = camera_init()) VLOGF_ERROR("camera_init failed: rc=0x%.8x", rc);
  }

  bool panel_ready = false;
  const std::string flag = panelcfg::PanelcfgReadyFlagPath();
  for (int attempt = 0; attempt < kPanelTries && !panel_ready; ++attempt) {
    MonitorUserConfig* config = monitor_user_config(container_.get());
    panel_ready = FileExists(flag) && (!config || config->refreshData() == 0);
    if (!panel_ready) FixedWait(kPanelRetryMs);
  }
  if (!panel_ready) {
    VLOGF_ERROR("system information read process failed - continuing with default values");
    PutError(kMonitorSystemInfoFailed);
  }
  if (container_) g_current_ps_container.store(container_.get());
}

void MonitorEmulationPrivate::NoteStartFault(errorcode_t code, const std::string& text) {
  if (!start_status_.ok()) return;
  start_status_ = vemtic::Status(code);
  start_fault_ = text;
}

MonitorEmulationPrivate::~MonitorEmulationPrivate() {
  VLOGF_INFO("MonitorEmulationPrivate deleted");
  JoinStandalone();
  // The project's thread ends before its container does.
  prepare_forget(container_.get());
  data_handler_.store(nullptr);
  // Every user of these queues lives in this program (the terminal thread, the keyboard, the
  // variable adapter and the PS-online terminal): they go with the object instead of staying
  // behind in the user's queue memory.
  for (auto [queue, name] : {std::pair{terminal_queue_, queue_names_.terminal.c_str()},
                             std::pair{keyboard_queue_, queue_names_.keyboard.c_str()},
                             std::pair{psonline_queue_, kPsOnlineSendQueue}}) {
    if (queue == static_cast<mqd_t>(0)) continue;
    mq_close(queue);
    msgQUnlink(name);
  }
  msgQUnlink(kExternalQueue);
  output_.reset();
  monitor_image_release(image_.get());
  image_.reset();
  controller_.reset();
  psonline_terminal_release(container_.get());
  if (container_ && variable_adapter_) {
    container_->RemoveCallbackHandler(PostScript::CallbackHandlerKind::Variable);
  }
  variable_adapter_.reset();
  if (container_ && error_adapter_) {
    container_->RemoveCallbackHandler(PostScript::CallbackHandlerKind::InterpretError);
  }
  error_adapter_.reset();
  if (container_) container_->SetTimeSender(nullptr);
  if (zmq_context_) zmq_ctx_term(zmq_context_);
  // A container that is gone must not stay reachable as the current one.
  RuntimeContainer* mine = container_.get();
  g_current_ps_container.compare_exchange_strong(mine, nullptr);
  container_.reset();
}

errorcode_t MonitorEmulationPrivate::ReinitTerminal() {
  VLOGF_INFO("ReinitTerminal");
  std::unique_ptr<MonitorImageRecord> fresh(new (std::nothrow) MonitorImageRecord());
  if (!fresh) return kTerminalNoMemory;
  std::memset(fresh->bytes, 0, sizeof fresh->bytes);
  const MonitorTerminalFactory& factory = terminals_;
  // An image that does not build (a broken HEX file among the project's files) is reported,
  // but the terminals still come up, with every part of the image absent: otherwise one bad
  // download would leave the display without any terminal from then on.
  const errorcode_t image_rc = factory.init_image ? factory.init_image(project_path_, fresh.get())
                                                  : monitor_image_init(container_.get(), project_path_, fresh.get());
  if (!controller_) {
    if (factory.make_controller) {
      controller_ = factory.make_controller(output_.get(), fresh.get());
    } else {
      // The vector, download, screen-dump and PS-online terminals, and the image's parts for
      // the character terminals.
      TermCtrlTerminalFactory terminals;
      terminals.make = make_download_terminal;
      terminals.ps_online = make_psonline_terminal;
      terminals.image_parts = monitor_image_parts;
      controller_ = make_terminal_controller(output_.get(), fresh.get(), container_.get(), terminals);
    }
    if (!controller_) {
      monitor_image_release(fresh.get());
      return kTerminalNoMemory;
    }
  }
  const errorcode_t option_rc = controller_->set_option_all(fresh.get());
  // The terminals hold the new record now: the old one and its image may go.
  monitor_image_release(image_.get());
  image_ = std::move(fresh);
  if (option_rc != 0) return option_rc;
  controller_->clear_request();
  return image_rc;
}

uint32_t MonitorEmulationPrivate::SetDefaults() {
  bool failed = false;
  lcd_color_record_t* record = lcd_get_color_table();
  const uint32_t* entries = record ? lcd_color_table_entries(record) : nullptr;
  auto* controller = container_ ? vemtic::display::GraphicController::Of(*container_) : nullptr;
  if (controller) controller->SetColorTable(entries);
  if (!entries) {
    VLOGF_ERROR("CRITICAL: legacy color table is NULL - Thread is stopped");
    failed = true;
  }
  if (container_) {
    if (graph_screen_t* screen = container_->GetLegacyScreen()) graph_reset_color_set(screen);
    MonitorUserConfig* config = monitor_user_config(container_.get());
    container_->SetInverseMode(config && config->getInverseMode() != 0 ? 1 : 0);
  }
  return failed ? 1 : 0;
}

errorcode_t MonitorEmulationPrivate::Configure(const std::string& key_text, const std::string& value) {
  const std::string key = Lower(key_text);
  if (key == "data_file") {
    // The file is created when missing; a path that cannot be opened changes nothing.
    std::FILE* file = std::fopen(value.c_str(), "ab");
    if (file) {
      std::fclose(file);
      std::lock_guard<std::mutex> hold(data_file_lock_);
      data_file_ = value;
    }
    return 0;
  }
  if (key == "reconnect_timeout") {
    if (IsDecimal(value) && value.size() <= 9) {
      reconnect_timeout_ms_.store(static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10)));
    } else {
      VLOGF_WARN("reconnect_timeout is no number - kept %u: %s", reconnect_timeout_ms_.load(), value.c_str());
    }
    return 0;
  }
  if (key == "font_file") {
    if (value.find(".ttf") == std::string::npos) return kApiBadArgument;
    if (container_) container_->SetFontFile(value);
    return 0;
  }
  if (key == "display_role") {
    const std::string role = value.substr(0, kRoleLength);
    if (container_) {
      container_->SetDisplayRole(role.c_str());
      container_->SetMessagePoolName(role.c_str());
    }
    return 0;
  }
  if (key == "connection_state") {
    static const char* const kStates[] = {"SYSSTATE_INIT",           "SYSSTATE_CONNECTING",
                                          "SYSSTATE_CONNECTING_IP1", "SYSSTATE_CONNECTING_IP2",
                                          "SYSSTATE_CONNECTING_IP3", "SYSSTATE_CONNECTING_USER",
                                          "SYSSTATE_CONNECTED"};
    for (int k = 0; k < 7; ++k) {
      // A change the state table refuses keeps the state; the key is taken all the same.
      if (value == kStates[k]) (void)sysstate_set(static_cast<sysstate_t>(k));
    }
    return 0;
  }
  if (key == "standalone" || key == "use_external_variable_interface") {
    SetDefaults();
    RequestControl(kControlStandalone, kTerminalStandalone);
    StartStandalone(key == "use_external_variable_interface");
    return 0;
  }
  if (key == "window_handle") return 0;
  if (key == "camera_compatibility_mode") {
    if (value != "1") return kApiBadArgument;
    if (MonitorUserConfig* config = monitor_user_config(container_.get())) config->SetCameraCompatibilityMode(1);
    return 0;
  }
  return kApiBadArgument;
}

void MonitorEmulationPrivate::JoinStandalone() {
  std::lock_guard<std::mutex> hold(standalone_lock_);
  if (standalone_thread_.joinable()) standalone_thread_.join();
}

void MonitorEmulationPrivate::StartStandalone(bool external_variables) {
  if (!container_) return;
  // A second request never assigns over a thread that still runs: the earlier one is waited for.
  std::lock_guard<std::mutex> hold(standalone_lock_);
  if (standalone_thread_.joinable()) standalone_thread_.join();
  if (external_variables) container_->SetExternalVariableInterface(1);
  RuntimeContainer* container = container_.get();
  standalone_thread_ = std::thread([container] {
    const vemtic::engine::SystemStateScope state_scope(container);
    const errorcode_t rc = ps_monitor_link(container).PreparePSMode(container, true, true);
    if (rc != 0) VLOGF_ERROR("standalone project preparation failed: rc=0x%.8x", rc);
    // Also after a failed preparation: the states only move where the state table lets them, and
    // a refused step keeps the state the project runs in.
    (void)sysstate_set(SYSSTATE_DATA_RECEIVED);
    (void)sysstate_set(SYSSTATE_PS_PREPARE);
    (void)sysstate_set(SYSSTATE_PS_RUN);
  });
}

std::string MonitorEmulationPrivate::GetTraceFile() const {
  std::lock_guard<std::mutex> hold(data_file_lock_);
  return data_file_;
}

errorcode_t MonitorEmulationPrivate::SetCallbackHandler(PostScript::CallbackHandler* handler) {
  if (!handler) return kApiBadArgument;
  bool matched = false;
  if (auto* data = dynamic_cast<VemticDll::MonitorEmulationDataCallbackHandler*>(handler)) {
    data_handler_.store(data);
    matched = true;
  }
  const bool for_container = dynamic_cast<PostScript::FrameRenderedCallbackHandler*>(handler) ||
                             dynamic_cast<PostScript::AudioCallbackHandler*>(handler) ||
                             dynamic_cast<PostScript::VariableCallbackHandler*>(handler) ||
                             dynamic_cast<PostScript::VariableAccessCallbackHandler*>(handler) ||
                             dynamic_cast<PostScript::ConfigurationCallbackHandler*>(handler);
  if (for_container && container_ && container_->SetCallbackHandler(handler) == 0) matched = true;
  return matched ? 0 : kApiBadArgument;
}

errorcode_t MonitorEmulationPrivate::Release(uint32_t key) {
  if (key != kMonitorReleaseGuard) return kApiBadArgument;
  data_handler_.store(nullptr);
  return 0;
}

errorcode_t MonitorEmulationPrivate::GetLegacyColorTable(uint32_t** table) { return ReadLegacyColorTable(table); }

errorcode_t MonitorEmulationPrivate::SetDeferredRenderingTimeout(int32_t ms) {
  deferred_timeout_ms_.store(ms);
  if (container_) container_->SetDeferredRenderingTimeout(ms);
  return 0;
}

namespace VemticDll {

MonitorEmulation::MonitorEmulation(const char* project_path, uint32_t login_mode, int32_t width, int32_t height,
                                   uint32_t engine, uint32_t portrait, MonitorQueueNames queue_names,
                                   MonitorTerminalFactory terminals, const RuntimeContainerServices* services)
    : private_(std::make_unique<MonitorEmulationPrivate>(project_path, login_mode, static_cast<uint32_t>(width),
                                                         static_cast<uint32_t>(height), engine, portrait,
                                                         std::move(queue_names), std::move(terminals), services)) {}

// The handlers are freed after the runtime that may call them (members go in reverse order).
MonitorEmulation::~MonitorEmulation() = default;

}  // namespace VemticDll
