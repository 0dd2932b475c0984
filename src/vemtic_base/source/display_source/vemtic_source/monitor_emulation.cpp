/*
 * Runs the monitor emulation's terminal as a receive loop on a message queue, which other threads
 * reach by posting messages. Data and keys go from the loop to a replaceable sink, and a stop
 * message ends it. Sink and settings share one lock, while the running flag and the data handler
 * are atomics. Variable access and the download screen work on the program-wide runtime container
 * instead of the object's own, and all emulations share one redraw clock. The loop has to end
 * before the object is destroyed.
 */
#include "vemtic_source/monitor_emulation.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "PSVars.h"
#include "RuntimeContainer.h"
#include "display_osal/display_osal.h"
#include "display_source/GraphicController.h"
#include "display_std_lib/clock.h"
#include "display_std_lib/logging.h"
#include "vemtic_source/legacy_colors.h"
#include "vemtic_source/touch_input.h"
#include "vemtic_source/variable_access.h"
#include "syscheck/sysstate.h"

namespace {

constexpr const char* kTerminalQueue = "/qid_terminal";
// Queue memory counts against a per-user limit shared by every queue of the program.
constexpr int kQueueDepth = 8;
constexpr int kSendTimeoutMs = 200;
constexpr int kReceiveTimeoutMs = 5;
// Stop looks at the running flag 20 times, 50 ms apart, so it gives up after about one second; the
// settle time is added only on success.
constexpr int kStopChecks = 20;
constexpr int kStopCheckMs = 50;
constexpr int kStopSettleMs = 100;

// The byte array follows the two words without padding, so a message with n data bytes is 8 + n
// bytes long. Post computes its length that way and Start refuses anything under 8 bytes; a new
// header field would change both.
struct TerminalMessage {
  uint32_t type;
  uint32_t size;
  uint8_t data[kTerminalChunk];
};

// The keys Configure accepts. A key added here is stored and can be read with GetSetting; an
// effect on the container needs its own line in Configure.
const std::set<std::string>& KnownKeys() {
  static const std::set<std::string> keys = {
      "font_file",  "data_file",  "reconnect_timeout", "display_role", "connection_state", "standalone",
      "use_external_variable_interface", "window_handle", "camera_compatibility_mode"};
  return keys;
}

// The whole text has to be one number that fits a long: "250" passes, "250x" stops at the x, and
// an overflow sets errno, which strtol does not clear itself. Empty text is refused first, because
// its end pointer would also stand on the NUL.
bool IsDecimal(const std::string& text) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  std::strtol(text.c_str(), &end, 10);
  return errno == 0 && end && *end == '\0';
}

}  // namespace

// A queue that cannot be made is only logged and the object stays usable: Post then returns
// kApiBadArgument and Start returns at once.
MonitorEmulationPrivate::MonitorEmulationPrivate(const char* project_path, uint32_t login_mode, uint32_t width,
                                                 uint32_t height, uint32_t engine, uint32_t portrait)
    : project_path_(project_path ? project_path : ""), login_mode_(login_mode), engine_(engine) {
  container_ = std::make_unique<RuntimeContainer>(static_cast<int>(width), static_cast<int>(height),
                                                  static_cast<PostScript::RenderingEngineType::Enum>(engine),
                                                  portrait);
  queue_ = msgQCreate(kTerminalQueue, kQueueDepth, sizeof(TerminalMessage), 0);
  if (queue_ == static_cast<mqd_t>(0)) {
    VLOGF_ERROR("terminal queue %s could not be created: errno=%d", kTerminalQueue, errno);
  }
}

// Start must have returned before this runs, since its loop reads the queue closed here. The
// container goes last, after the handler pointer is cleared and the queue's name removed.
MonitorEmulationPrivate::~MonitorEmulationPrivate() {
  data_handler_.store(nullptr);
  if (queue_ != static_cast<mqd_t>(0)) {
    mq_close(queue_);
    msgQUnlink(kTerminalQueue);
  }
  container_.reset();
}

// Blocks the calling thread until a stop message arrives. The running flag is set for just this
// time, and Stop watches it from another thread.
void MonitorEmulationPrivate::Start() {
  running_.store(true);
  TerminalMessage message;
  for (;;) {
    if (queue_ == static_cast<mqd_t>(0)) break;
    const int n = msgQReceive(queue_, &message, sizeof message, kReceiveTimeoutMs);
    // Covers receives that brought nothing as well as messages too short to hold type and size,
    // whose fields must not be read.
    if (n < static_cast<int>(2 * sizeof(uint32_t))) continue;
    if (message.type == kTerminalStop) break;
    if (message.type == kTerminalRestart) continue;
    if (message.type == kTerminalData || message.type == kTerminalKey) {
      // The sink is copied under the lock and called after its release, so it may itself call
      // SetTerminalSink or Configure without a deadlock, and a slow sink holds up no other user of
      // the lock.
      TerminalSink sink;
      {
        std::lock_guard<std::mutex> hold(lock_);
        sink = sink_;
      }
      const uint32_t size = std::min<uint32_t>(message.size, kTerminalChunk);
      if (sink) sink(message.type, message.data, size);
    }
  }
  running_.store(false);
}

// Data beyond kTerminalChunk is cut off, so longer blocks must be split by the caller, as
// SendDataToMonitorEmulation does. A full queue is waited for up to kSendTimeoutMs, after which
// the result is -1.
errorcode_t MonitorEmulationPrivate::Post(uint32_t type, const uint8_t* data, uint32_t size) {
  if (queue_ == static_cast<mqd_t>(0)) return kApiBadArgument;
  TerminalMessage message;
  message.type = type;
  message.size = std::min<uint32_t>(size, kTerminalChunk);
  if (data && message.size) std::memcpy(message.data, data, message.size);
  // Just the used part of the message is sent, not the whole structure.
  const uint32_t length = static_cast<uint32_t>(2 * sizeof(uint32_t) + message.size);
  return msgQSend(queue_, &message, length, kSendTimeoutMs, 0) == 0 ? 0 : static_cast<errorcode_t>(-1);
}

errorcode_t MonitorEmulationPrivate::Restart() { return Post(kTerminalRestart, nullptr, 0); }

errorcode_t MonitorEmulationPrivate::Stop() {
  Post(kTerminalStop, nullptr, 0);
  for (int k = 0; k < kStopChecks; ++k) {
    if (!running_.load()) {
      // The flag falls shortly before Start returns; this delay gives its thread time to leave the
      // function.
      taskDelay(kStopSettleMs);
      return 0;
    }
    taskDelay(kStopCheckMs);
  }
  VLOGF_ERROR("Terminal task did not response to stop request: rc=0x%.8x", kTerminalStopTimeout);
  return kTerminalStopTimeout;
}

errorcode_t MonitorEmulationPrivate::Keyboard(char key) {
  const uint8_t byte = static_cast<uint8_t>(key);
  Post(kTerminalKey, &byte, 1);
  return 0;
}

// Splits the block into queue messages: kTerminalChunk + 10 bytes become one full message and one
// of 10. Null data or size 0 posts nothing.
errorcode_t MonitorEmulationPrivate::SendDataToMonitorEmulation(const uint8_t* data, uint32_t size) {
  if (!data) return 0;
  for (uint32_t offset = 0; offset < size; offset += kTerminalChunk) {
    Post(kTerminalData, data + offset, std::min<uint32_t>(kTerminalChunk, size - offset));
  }
  return 0;
}

// Both checks come before any effect, so a refused call changes neither the container nor the
// stored settings. The container is called without the lock, which guards only the map here.
errorcode_t MonitorEmulationPrivate::Configure(const std::string& key, const std::string& value) {
  if (KnownKeys().count(key) == 0) return kApiBadArgument;
  if (key == "reconnect_timeout" && !IsDecimal(value)) return kApiBadArgument;
  if (key == "font_file") container_->SetFontFile(value);
  if (key == "display_role") container_->SetDisplayRole(value.c_str());
  if (key == "use_external_variable_interface") {
    // Only the exact texts "true" and "1" switch it on; anything else, "TRUE" included, gives 0.
    container_->SetExternalVariableInterface(value == "true" || value == "1" ? 1 : 0);
  }
  std::lock_guard<std::mutex> hold(lock_);
  settings_[key] = value;
  return 0;
}

// Returns a copy made under the lock. A key never set and a key set to empty text both give an
// empty string.
std::string MonitorEmulationPrivate::GetSetting(const std::string& key) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = settings_.find(key);
  return it == settings_.end() ? std::string() : it->second;
}

std::string MonitorEmulationPrivate::GetTraceFile() const { return GetSetting("data_file"); }

void MonitorEmulationPrivate::SetTerminalSink(TerminalSink sink) {
  std::lock_guard<std::mutex> hold(lock_);
  sink_ = std::move(sink);
}

// One object may implement several handler interfaces, so the data handler and the container are
// both tried, and one acceptance is enough for 0. The data handler is kept as a plain pointer: the
// object must live until Release or the destructor clears it.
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
  if (for_container && container_->SetCallbackHandler(handler) == 0) matched = true;
  return matched ? 0 : kApiBadArgument;
}

// Clears the data handler alone; handlers passed on to the container stay registered there.
errorcode_t MonitorEmulationPrivate::Release(uint32_t guard) {
  if (guard != kMonitorReleaseGuard) return kApiBadArgument;
  data_handler_.store(nullptr);
  return 0;
}

errorcode_t MonitorEmulationPrivate::MouseAction(int32_t x, int32_t y, uint32_t action) {
  PushTouchAction(*container_, x, y, action);
  return 0;
}

errorcode_t MonitorEmulationPrivate::SetDeferredRenderingTimeout(int32_t ms) {
  deferred_timeout_ms_.store(ms);
  container_->SetDeferredRenderingTimeout(ms);
  return 0;
}

errorcode_t MonitorEmulationPrivate::GetLegacyColorTable(uint32_t** table) { return ReadLegacyColorTable(table); }

// The program-wide instance can be null, which is why each caller tests it before use.
RuntimeContainer* MonitorEmulationPrivate::VariableContainer() const { return RuntimeContainer::GetInstance(); }

errorcode_t MonitorEmulationPrivate::ExtVarInterfaceGetVariable(const char* name, PostScript::GenericValue& value) {
  if (const errorcode_t rc = CheckVariableName(name)) return rc;
  RuntimeContainer* container = VariableContainer();
  if (!container) return kApiBadArgument;
  return ReadVariable(*container, name, value);
}

errorcode_t MonitorEmulationPrivate::GetVariableType(const char* name, uint32_t* scope) {
  // Cleared before the first check, so a refused name leaves 0 and not an old value.
  if (scope) *scope = 0;
  if (const errorcode_t rc = CheckVariableName(name)) return rc;
  RuntimeContainer* container = VariableContainer();
  if (!container) return kApiBadArgument;
  return ReadVariableScope(*container, name, scope);
}

errorcode_t MonitorEmulationPrivate::ExtVarInterfaceSetVariable(const char* name, const char* value) {
  if (const errorcode_t rc = CheckVariableName(name)) return rc;
  RuntimeContainer* container = VariableContainer();
  if (!container || !value) return kApiBadArgument;
  // One lock object spans Find and SetFromText, so the index found is used while that lock still
  // exists.
  VariableTableLock table(*container);
  int index = -1;
  if (const errorcode_t rc = table.Find(name, &index)) return rc;
  return table.vars()->SetFromText(index, value);
}

// ---- download screen ----

namespace {
constexpr uint64_t kRedrawIntervalMs = 250;
constexpr uint64_t kDownloadRedrawIntervalMs = 500;
std::mutex g_redraw_lock;
// A flag of its own marks that no redraw has happened yet; a last time of 0 alone would hold back
// a first redraw that comes soon after the clock's start.
bool g_redrawn = false;
uint64_t g_last_redraw_ms = 0;

vemtic::display::GraphicController* DownloadController() {
  RuntimeContainer* container = RuntimeContainer::GetInstance();
  return container ? vemtic::display::GraphicController::Of(*container) : nullptr;
}

void RedrawDownloadScreen(vemtic::display::GraphicController& controller) {
  if (MonitorEmulationPrivate::TakeRedrawTurn()) controller.DrawDisplayPostscriptProject(vemtic::display::kTerminalModeDownload);
}
}  // namespace

// Grants a redraw and starts the next interval in one step under the lock. During a data download,
// with the last redraw at 1000 ms, a call at 1400 is refused and one at 1500 granted; in other
// states 1250 would do.
bool MonitorEmulationPrivate::TakeRedrawTurn() {
  const uint64_t interval = sysstate_get() == SYSSTATE_DATA_DOWNLOAD ? kDownloadRedrawIntervalMs : kRedrawIntervalMs;
  const uint64_t now = vemtic::MonotonicMs();
  std::lock_guard<std::mutex> hold(g_redraw_lock);
  if (g_redrawn && now - g_last_redraw_ms < interval) return false;
  g_redrawn = true;
  g_last_redraw_ms = now;
  return true;
}

// Makes the next TakeRedrawTurn succeed however recent the last redraw was.
void MonitorEmulationPrivate::ResetRedrawTurn() {
  std::lock_guard<std::mutex> hold(g_redraw_lock);
  g_redrawn = false;
}

// The text is handed to the controller even when the redraw is refused, so it does not depend on
// getting a turn. Without a container or controller the call does nothing and still returns 0.
errorcode_t MonitorEmulationPrivate::ScreenAddDownloadText(const char* section, const char* text) {
  vemtic::display::GraphicController* controller = DownloadController();
  if (!controller) return 0;
  controller->AddDownloadScreenText(vemtic::display::kDownloadText, section ? section : "", text ? text : "", true,
                                    false);
  RedrawDownloadScreen(*controller);
  return 0;
}

errorcode_t MonitorEmulationPrivate::ScreenAddDownloadBar(uint32_t mode, const char* section, int32_t value) {
  vemtic::display::GraphicController* controller = DownloadController();
  if (!controller) return 0;
  // Mode 1 is passed on as 1 and every other mode as 0.
  controller->AddDownloadScreenValue(mode == 1 ? 1 : 0, section ? section : "", value);
  RedrawDownloadScreen(*controller);
  return 0;
}

namespace VemticDll {

MonitorEmulation::MonitorEmulation(const char* project_path, uint32_t login_mode, int32_t width, int32_t height,
                                   uint32_t engine, uint32_t portrait)
    : private_(std::make_unique<MonitorEmulationPrivate>(project_path, login_mode, static_cast<uint32_t>(width),
                                                         static_cast<uint32_t>(height), engine, portrait)) {}

// The handlers are freed after the runtime that may call them (members go in reverse order).
MonitorEmulation::~MonitorEmulation() = default;

}  // namespace VemticDll
