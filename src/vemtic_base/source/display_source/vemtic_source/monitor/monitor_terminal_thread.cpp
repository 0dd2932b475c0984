// The terminal thread of the monitor emulation and the producers that reach it through
// "/qid_terminal".
#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>

#include "display_osal/display_osal.h"
#include "display_source/GraphicController.h"
#include "display_std_lib/clock.h"
#include "display_std_lib/logging.h"
#include "graphic/graph_screen.h"
#include "syscheck/errorcode.h"
#include "syscheck/sysstate.h"
#include "vemtic_engine/engine.h"
#include "vemtic_engine/psd_sys_names.h"
#include "vemtic_source/monitor_emulation.h"
#include "vemtic_source/monitor_functions.h"
#include "vemtic_source/monitor_image.h"
#include "vemtic_source/project_preparation.h"
#include "vemtic_source/terminal_trace.h"
#include "vemtic_source/variable_access.h"

namespace {

constexpr int kSendTimeoutMs = 200;
// A producer waiting for room looks again at least this often (the thread also wakes it).
constexpr int kRoomWaitMs = 20;
constexpr uint64_t kLossLogIntervalMs = 1000;
// Internal result of PostData: the record belongs to a connection a restart has ended.
constexpr errorcode_t kTerminalDataStale = 1;
constexpr int kReceiveTimeoutMs = 5;
constexpr int kStopChecks = 20;
constexpr int kStopCheckMs = 50;
constexpr int kStopSettleMs = 100;
constexpr int32_t kPassesPerSleep = 20;
constexpr uint64_t kLoginTimeoutMs = 1000;
constexpr int32_t kMinRedrawMs = 250;
constexpr int32_t kTerminalColorIndex = 18;
constexpr const char* kPromptTemplate = "LAN# login: ";

// A master's data block that is exactly its login prompt: leading blanks and line ends are
// skipped, the digit stands for the master's LAN number.
bool IsLoginPrompt(const uint8_t* data, uint32_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const size_t length = strnlen(text, size);
  size_t start = 0;
  while (start < length && std::strchr(" \n\r\t", text[start]) != nullptr) ++start;
  const size_t prompt_length = std::strlen(kPromptTemplate);
  if (length - start != prompt_length) return false;
  for (size_t k = 0; k < prompt_length; ++k) {
    const char c = text[start + k];
    if ((c >= '0' && c <= '9' ? '#' : c) != kPromptTemplate[k]) return false;
  }
  return true;
}

void LogPosted(const TerminalQueueRecord& record) {
  if (!vemtic::log::Enabled(vemtic::log::Severity::verbose)) return;
  if (record.msg_data_size) {
    VLOGF_VERB("osal_mq_send: msgq_data.msg_type=%d; msgq_data.msg_data=%s; msgq_data.msg_data_size=%d",
               static_cast<int>(record.msg_type),
               TerminalLogPreview(reinterpret_cast<const char*>(record.msg_data), record.msg_data_size).c_str(),
               static_cast<int>(record.msg_data_size));
  } else {
    VLOGF_VERB("osal_mq_send: msgq_data.msg_type=%d", static_cast<int>(record.msg_type));
  }
}

}  // namespace

// ---- producers ----

errorcode_t MonitorEmulationPrivate::Post(uint32_t type, const uint8_t* data, uint32_t size, int timeout_ms) {
  if (terminal_queue_ == static_cast<mqd_t>(0)) return kApiBadArgument;
  TerminalQueueRecord record;
  record.msg_type = type;
  record.msg_data_size = std::min<uint32_t>(size, kTerminalChunk);
  std::memset(record.msg_data, 0, sizeof record.msg_data);
  if (data && record.msg_data_size) std::memcpy(record.msg_data, data, record.msg_data_size);
  LogPosted(record);
  return msgQSend(terminal_queue_, &record, sizeof record, timeout_ms, 0) == 0 ? 0 : static_cast<errorcode_t>(-1);
}

errorcode_t MonitorEmulationPrivate::PostData(const uint8_t* data, uint32_t size, uint64_t epoch) {
  if (terminal_queue_ == static_cast<mqd_t>(0)) return kTerminalDataLost;
  TerminalQueueRecord record;
  record.msg_type = kTerminalData;
  record.msg_data_size = std::min<uint32_t>(size, kTerminalChunk);
  std::memset(record.msg_data, 0, sizeof record.msg_data);
  if (record.msg_data_size) std::memcpy(record.msg_data, data, record.msg_data_size);
  LogPosted(record);
  std::unique_lock<std::mutex> hold(post_lock_);
  // Without a running thread (or with its stop pending) nobody drains the queue: the record gets
  // the old 200 ms and is then lost. While the thread runs the caller waits for room.
  const auto idle_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSendTimeoutMs);
  for (;;) {
    if (restart_epoch_ != epoch) return kTerminalDataStale;
    if (msgQSend(terminal_queue_, &record, sizeof record, 0, 0) == 0) {
      ++data_queued_;
      return 0;
    }
    const bool drained = running_.load() != 0 && (control_.load() & kControlStop) == 0;
    if (!drained && std::chrono::steady_clock::now() >= idle_deadline) return kTerminalDataLost;
    room_.wait_for(hold, std::chrono::milliseconds(kRoomWaitMs));
  }
}

errorcode_t MonitorEmulationPrivate::SendDataToMonitorEmulation(const uint8_t* data, uint32_t size) {
  if (!data) return 0;
  uint64_t epoch;
  {
    std::lock_guard<std::mutex> hold(post_lock_);
    epoch = restart_epoch_;
  }
  for (uint32_t offset = 0; offset < size; offset += kTerminalChunk) {
    const uint32_t chunk = std::min<uint32_t>(kTerminalChunk, size - offset);
    const errorcode_t rc = PostData(data + offset, chunk, epoch);
    if (rc == kTerminalDataStale) {
      // A restart came while this block waited: it belongs to the ended connection.
      VLOGF_INFO("%u bytes of an ended connection discarded", static_cast<unsigned>(size - offset));
      return 0;
    }
    if (rc != 0) {
      const uint32_t lost = size - offset;
      const uint64_t total = lost_bytes_.fetch_add(lost) + lost;
      // One line per second at most: a master that goes on sending must not flood the log.
      const uint64_t now = tickGet();
      const uint64_t last = last_loss_log_ms_.load();
      if (total == lost || now >= last + kLossLogIntervalMs) {
        last_loss_log_ms_.store(now);
        VLOGF_WARN("master data lost: %u bytes could not be queued for the terminal (%llu in all); rc=0x%.8x",
                   static_cast<unsigned>(lost), static_cast<unsigned long long>(total), kTerminalDataLost);
      }
      // The terminal logs in again, so that the master starts its output afresh.
      RequestControl(kControlResync, kTerminalRestart);
      return kTerminalDataLost;
    }
  }
  return 0;
}

void MonitorEmulationPrivate::RequestControl(uint32_t bit, uint32_t kind) {
  {
    std::lock_guard<std::mutex> hold(post_lock_);
    if (bit == kControlRestart) {
      // Everything queued so far answers the ended connection; a producer still waiting with
      // such bytes gives up.
      ++restart_epoch_;
      stale_until_.store(data_queued_);
    }
    control_.fetch_or(bit);
  }
  room_.notify_all();
  // Only wakes the thread: when the queue is full the flag is taken on the next pass anyway.
  Post(kind, nullptr, 0, 0);
}

void MonitorEmulationPrivate::WakeProducers() {
  // The lock orders the wake-up after a producer's failed try, so none is missed.
  { std::lock_guard<std::mutex> hold(post_lock_); }
  room_.notify_all();
}

uint32_t MonitorEmulationPrivate::TakeControl() { return control_.exchange(0); }

bool MonitorEmulationPrivate::IsStaleData() { return ++data_taken_ <= stale_until_.load(); }

errorcode_t MonitorEmulationPrivate::Keyboard(char key) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(key), 0};
  Post(kTerminalKey, bytes, 1, kSendTimeoutMs);
  return 0;
}

errorcode_t MonitorEmulationPrivate::MouseAction(int32_t x, int32_t y, uint32_t action) {
  if (!container_) return 0;
  const int event = action == 0 ? PS_MOUSE_DOWN : action == 2 ? PS_MOUSE_MOVE : PS_MOUSE_UP;
  vemtic::engine::PushPointerEvent(*container_, event, x, vemtic::engine::ScreenHeight(*container_) - y);
  return 0;
}

// Both stop the project at once, on the caller's thread, so that it no longer runs while the
// request waits in the queue behind the master's data.
errorcode_t MonitorEmulationPrivate::Restart() {
  StopPSTask(container_.get());
  RequestControl(kControlRestart, kTerminalRestart);
  return 0;
}

errorcode_t MonitorEmulationPrivate::Stop() {
  StopPSTask(container_.get());
  RequestControl(kControlStop, kTerminalStop);
  for (int k = 0; k < kStopChecks; ++k) {
    if (running_.load() == 0) {
      vemtic::Pause(kStopSettleMs);
      return 0;
    }
    vemtic::Pause(kStopCheckMs);
  }
  vemtic::Pause(kStopSettleMs);
  VLOGF_ERROR("Terminal task did not response to stop request: rc=0x%.8x", SYSCHECK_ERR_TERMINAL_STOP_TIMEOUT);
  return SYSCHECK_ERR_TERMINAL_STOP_TIMEOUT;
}

// ---- the thread ----

void MonitorEmulationPrivate::Start() {
  running_.store(1);
  uint64_t last_input_ms = tickGet();
  uint64_t last_color_switch_ms = last_input_ms;
  bool standalone = false;
  pass_counter_ = kPassesPerSleep;
  // The state changes of this thread concern this emulation's screen.
  const vemtic::engine::SystemStateScope state_scope(container_.get());
  (void)sysstate_set(SYSSTATE_INIT);  // refused only in the power states and ALERT, which stay
  if (!container_) {
    VLOGF_ERROR("CRITICAL: runtime instance is NULL - Thread is stopped");
  } else if (terminal_queue_ == static_cast<mqd_t>(0)) {
    // Without its queue the thread could never receive the stop request.
    VLOGF_ERROR("CRITICAL: terminal queue is missing - Thread is stopped");
  } else {
    VLOGF_INFO("TerminalThread Started");
    if (SetDefaults() == 0) {
      last_color_switch_ms = tickGet();
      while (Pass(&last_input_ms, &last_color_switch_ms, &standalone)) {
      }
    }
  }
  VLOGF_INFO("TerminalThread Stopped");
  running_.store(0);
  // Producers waiting for room stop waiting for a thread that is gone.
  WakeProducers();
}

void MonitorEmulationPrivate::CountPass(bool sleep) {
  if (--pass_counter_ <= 0) {
    pass_counter_ = kPassesPerSleep;
    if (sleep) taskDelay(1);
  }
}

bool MonitorEmulationPrivate::Pass(uint64_t* last_input_ms, uint64_t* last_color_switch_ms, bool* standalone) {
  uint32_t kind = 0;
  if (InputAndControl(&kind, standalone) != 0) {
    VLOGF_ERROR("terminal_loop_inputdata_and_control returned error - Thread is stopped");
    kind = kTerminalStop;
  }
  if (CheckOutputData() != 0) {
    VLOGF_ERROR("terminal_loop_check_outputdata returned error - Thread is stopped");
    kind = kTerminalStop;
  }

  bool login_requested = false;
  bool exit = false;
  bool check_timeout = true;
  uint64_t now = tickGet();
  switch (kind) {
    case kTerminalData:
      *last_input_ms = now;
      if (sysstate_get() <= SYSSTATE_CONNECTING_USER) {
        // Steps the state table refuses keep the state; the data is handled either way.
        (void)sysstate_set(SYSSTATE_INIT);
        (void)sysstate_set(SYSSTATE_CONNECTING);
        (void)sysstate_set(SYSSTATE_CONNECTING_IP1);
        (void)sysstate_set(SYSSTATE_CONNECTED);
      }
      break;
    case kTerminalClosed:
    case kTerminalRestart:
      *last_input_ms = now;
      login_requested = true;
      break;
    case kTerminalStop:
      LeavePsOnline();
      exit = true;
      break;
    case kTerminalStandalone:
      *standalone = true;
      check_timeout = false;
      break;
    default:
      break;
  }

  bool login_sent = false;
  const int32_t mode = controller_ ? controller_->get_mode() : 0;
  if (check_timeout && !*standalone &&
      vemtic::display::TerminalVisualMode(sysstate_get(), mode) != vemtic::display::kVisualWnxTerm) {
    const uint64_t timeout = sysstate_get() > SYSSTATE_CONNECTED ? reconnect_timeout_ms_.load() : kLoginTimeoutMs;
    if (now > *last_input_ms + timeout) {
      VLOGF_WARN("data in timeout (%d) occured: timestamp_lastinput=%d; currenttime=%d", static_cast<int>(timeout),
                 static_cast<int>(*last_input_ms), static_cast<int>(now));
      *last_input_ms = now;
      SendLogin();
      login_sent = true;
      login_requested = true;
    }
  }
  if (login_requested && !login_sent) SendLogin();

  int32_t deferred = deferred_timeout_ms_.load();
  if (sysstate_get() != SYSSTATE_PS_RUN) {
    ForwardPendingMouse();
    deferred = std::max(deferred, kMinRedrawMs);
  }
  if (deferred != vemtic::engine::DeferredRenderingTimeout(*container_)) {
    vemtic::engine::SetDeferredRenderingTimeout(*container_, deferred);
  }

  if (runtime_error_.Code() != 0) ShowRuntimeError(*container_, runtime_error_.Get());

  if (sysstate_get() != SYSSTATE_PS_RUN && !exit && !login_requested &&
      monitor_redraw_due(static_cast<uint32_t>(vemtic::engine::DeferredRenderingTimeout(*container_)))) {
    now = tickGet();
    if (graph_screen_t* screen = vemtic::engine::LegacyScreen(*container_)) {
      if (now - *last_color_switch_ms > graph_get_color_set(screen)) {
        graph_next_color_set(screen);
        *last_color_switch_ms = now;
      }
    }
    if (auto* graphic = vemtic::display::GraphicController::Of(*container_)) {
      const char key = graphic->DrawDisplayPostscriptProject(controller_ ? controller_->get_mode() : 0);
      if (key != 0) Keyboard(key);
    }
  }
  CountPass(false);
  return !exit;
}

void MonitorEmulationPrivate::SendLogin() {
  if (!output_) return;
  VLOGF_DEBUG("restart terminal send exit");
  output_->put('s');
  output_->flush();
  output_->put('x');
  output_->flush();
  const std::string* word = login_mode_ == 0 ? &login_words_.mode0 : login_mode_ == 1 ? &login_words_.mode1 : nullptr;
  if (!word) return;
  // The word is a secret: the log shows only that it went out.
  VLOGF_DEBUG("restart terminal send login %s", std::string(word->size(), '*').c_str());
  output_->put('\r');
  output_->flush();
  output_->write(word->data(), static_cast<std::streamsize>(word->size()));
  output_->put('\r');
  output_->flush();
  login_in_output_ = true;
}

void MonitorEmulationPrivate::ForwardPendingMouse() {
  bool_t valid = 0;
  int x = 0;
  int y = 0;
  if (sysstate_get() != SYSSTATE_PS_PREPARE) vemtic::engine::TakeMouseUp(*container_, &valid, &x, &y);
  valid = 0;
  vemtic::engine::TakeMouseDown(*container_, &valid, &x, &y);
  if (valid) vemtic::engine::PushPointerEvent(*container_, PS_MOUSE_DOWN, x, y);
}

void MonitorEmulationPrivate::LeavePsOnline() {
  if (PsOnlineTerminal* online = container_ ? vemtic::engine::PsOnline(*container_) : nullptr) online->leave();
}

void MonitorEmulationPrivate::DropController() {
  // The master's ex ends PS online mode as a terminal switch would: the controller that goes
  // does not leave its current terminal, and the PS-online terminal outlives it. Its logout
  // goes out once the next pass has made a new controller.
  LeavePsOnline();
  controller_.reset();
  // The image kept for the terminals goes with their record: the next controller gets a new one.
  monitor_image_release(image_.get());
  image_.reset();
  // A project that ran in PS online mode ends with the terminal that ran it.
  StopPSTask(container_.get());
  if (PS* backend = container_ ? vemtic::engine::ActiveBackend(*container_) : nullptr) {
    backend->initmatrix(0, 1, 0);
    backend->erasepage();
  }
  if (auto* graphic = container_ ? vemtic::display::GraphicController::Of(*container_) : nullptr) {
    graphic->SelectPage(0);
  }
}

errorcode_t MonitorEmulationPrivate::InputAndControl(uint32_t* kind, bool* standalone) {
  *kind = 0;
  if (!controller_) {
    VLOGF_DEBUG("new terminal controller");
    if (auto* graphic = vemtic::display::GraphicController::Of(*container_)) graphic->SelectPage(0);
    if (PS* backend = vemtic::engine::ActiveBackend(*container_)) backend->setcolorindex(kTerminalColorIndex);
    if (const errorcode_t rc = ReinitTerminal()) {
      VLOGF_ERROR("Terminal reinitialisation failed: rc=0x%.8x", rc);
      return rc;
    }
    return 0;
  }

  TerminalQueueRecord record;
  if (keyboard_queue_ != static_cast<mqd_t>(0)) {
    const int n = msgQReceive(keyboard_queue_, &record, sizeof record, 0);
    if (n > 0) {
      const uint8_t key = reinterpret_cast<const uint8_t*>(&record)[0];
      VLOGF_VERB("osal_mq_receive: qid_keyboard; key=%s",
                 TerminalLogPreview(reinterpret_cast<const char*>(&key), 1).c_str());
      controller_->keyboard_input(key);
    }
  }

  const int n = msgQReceive(terminal_queue_, &record, sizeof record, kReceiveTimeoutMs);
  const bool received = n >= static_cast<int>(sizeof record.msg_type);
  if (received) WakeProducers();
  // Control requests first: a record that arrived after a restart belongs to the new connection
  // and is handled after it.
  const uint32_t control = TakeControl();
  if (control & kControlStandalone) {
    *standalone = true;
    *kind = kTerminalStandalone;
  }
  if ((control & kControlRestart) && output_) {
    // What the terminals answered the ended connection is not sent on the next one.
    output_->str(std::string());
    output_->clear();
    login_in_output_ = false;
  }
  if (control & (kControlRestart | kControlResync)) {
    controller_->select_terminal(kTermModeVt52);
    if (vemtic::engine::HasInterpreter(*container_)) psd_set_project_name("", container_.get());
    *kind = kTerminalRestart;
  }
  if (control & kControlStop) {
    controller_->select_terminal(kTermModeVt52);
    *kind = kTerminalStop;
  }
  const uint32_t type = received ? record.msg_type : kTerminalIdle;
  const bool stale = type == kTerminalData && IsStaleData();
  if (!received || stale) {
    if (stale) VLOGF_DEBUG("input of an ended connection discarded");
    if (*kind == 0) *kind = kTerminalIdle;
    controller_->update();
    CountPass(true);
  } else {
    const uint32_t size = TerminalRecordPayload(record, n);
    VLOGF_VERB("osal_mq_receive: msgq_data.msg_type=%d; msgq_data.msg_data=%s; msgq_data.msg_data_size=%d",
               static_cast<int>(record.msg_type),
               TerminalLogPreview(reinterpret_cast<const char*>(record.msg_data), size).c_str(),
               static_cast<int>(size));
    // Restart, stop and standalone records only wake the thread: their flags were taken above.
    const bool wake_up =
        type == kTerminalRestart || type == kTerminalStop || type == kTerminalStandalone;
    if (*kind == 0 && !wake_up) *kind = type;
    if (*kind == 0) *kind = kTerminalIdle;
    switch (type) {
      case kTerminalData:
        controller_->put_block(record.msg_data, size);
        if (size != 0 && IsLoginPrompt(record.msg_data, size) && *kind != kTerminalStop) *kind = kTerminalRestart;
        controller_->update();
        CountPass(true);
        break;
      case kTerminalKey:
        for (uint32_t k = 0; k < size; ++k) controller_->keyboard_input(record.msg_data[k]);
        CountPass(true);
        break;
      case kTerminalClosed:
        controller_->secondary_closed(1);
        controller_->primary_closed(1);
        break;
      default:
        break;
    }
  }

  switch (controller_->get_request()) {
    case kTermRequestReinit:
      if (const errorcode_t rc = ReinitTerminal()) {
        VLOGF_ERROR("Terminal reinitialisation failed: rc=0x%.8x", rc);
        return rc;
      }
      break;
    case kTermRequestFinished:
      DropController();
      break;
    case kTermRequestPrevious:
      controller_->clear_request();
      controller_->select_terminal(kTermModePrevious);
      break;
    case kTermRequestSecondary:
      controller_->clear_request();
      controller_->switch_port(1);
      break;
    case kTermRequestPrimary:
      controller_->clear_request();
      controller_->switch_port(2);
      break;
    default:
      break;
  }
  return 0;
}

errorcode_t MonitorEmulationPrivate::CheckOutputData() {
  if (!controller_ || !output_) return 0;
  // Most passes have nothing to send.
  if (output_->good() && output_->rdbuf()->in_avail() <= 0) return 0;
  char buffer[kTerminalChunk];
  output_->read(buffer, sizeof buffer);
  const uint32_t count = static_cast<uint32_t>(output_->gcount());
  errorcode_t rc = 0;
  if (output_->bad()) {
    output_->clear();
    output_->peek();
    if (output_->bad()) {
      VLOGF_ERROR("Terminal output data stream is corrupt: rc=0x%.8x", kTerminalStreamCorrupt);
      rc = kTerminalStreamCorrupt;
    }
  }
  const bool drained = count < sizeof buffer;
  if (drained) {
    // Everything written so far was read: start the stream afresh so it never grows.
    output_->str(std::string());
    output_->clear();
  }
  if (count > 0) {
    const std::string word = login_mode_ == 0 ? login_words_.mode0 : login_mode_ == 1 ? login_words_.mode1 : "";
    // While the login is in the output, every record this thread writes masks the word: the
    // lines here, the data handler's and the host's on their way to the master.
    std::optional<vemtic::log::ScopedSecret> secret;
    if (login_in_output_) secret.emplace(word);
    const std::string shown = vemtic::log::MaskSecrets(std::string(buffer, count));
    if (drained) login_in_output_ = false;
    VLOGF_VERB("outputdata=%s; size=%d", TerminalLogPreview(shown.data(), count).c_str(), static_cast<int>(count));
    const std::string file = GetTraceFile();
    if (!file.empty()) TerminalDataToFile(file.c_str(), kTraceToMaster, shown.data(), count);
    if (auto* handler = data_handler_.load()) handler->OnDataTransmit(buffer, count);
  }
  return rc;
}
