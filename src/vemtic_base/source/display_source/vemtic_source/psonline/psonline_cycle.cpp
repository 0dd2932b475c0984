// The PS-online terminal's life: enter (project start, link start), the cycle that supervises
// the requests and keeps the list, the writes, the queries and the forwarded messages going,
// leave (project stop, logout), keys, the test-system login and the heartbeat.
#include <cinttypes>
#include <map>
#include <memory>
#include <mutex>
#include <cstring>
#include <thread>

#include "display_osal/display_osal.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "graphic/graphic.h"
#include "graphic/lcd.h"
#include "heartbeat/heartbeat_client.h"
#include "message_component/msg_put.h"
#include "ps_legacy/PS_Legacy.h"
#include "syscheck/errorcode.h"
#include "syscheck/sysstate.h"
#include "vemtic_engine/PS.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/TargetRuntime.h"
#include "vemtic_engine/engine.h"
#include "vemtic_engine/ps_runtime_host.h"
#include "vemtic_engine/psd_sys_services.h"
#include "vemtic_source/monitor_settings.h"
#include "vemtic_source/psonline.h"
#include "vemtic_source/psonline_messages.h"

namespace {

constexpr uint16_t kHeartbeatPort = 62100;
constexpr uint64_t kLoginRepeatMs = 4000, kListLimitMs = 8000, kShortLimitMs = 4000, kLinkModeLimitMs = 1500;
// Codes forwarded to the master whatever their priority.
constexpr errorcode_t kForwarded[] = {kPsoNoWrite,           kPsoHandlerResult,     kPsoSequence,
                                      kBootMessageForwarded, kMsgFpgaUpdated,       kMsgOuterUpdated,
                                      kMsgFpgaUpdateStarted, kMsgOuterUpdateStarted};

std::mutex g_project_lock;
PsOnlineProject g_project;
PsOnlineProject g_default_project;

PsOnlineProject Project() {
  std::lock_guard<std::mutex> hold(g_project_lock);
  PsOnlineProject project = g_project;
  if (!project.prepare) project.prepare = g_default_project.prepare;
  if (!project.stop) project.stop = g_default_project.stop;
  if (!project.stop_cameras) project.stop_cameras = g_default_project.stop_cameras;
  return project;
}

// Records left in a queue from before are not acted on.
void drain(mqd_t queue, size_t size) {
  if (queue == 0) return;
  std::vector<uint8_t> bytes(size + 4);
  while (msgQReceive(queue, bytes.data(), static_cast<uint32_t>(bytes.size()), 0) > 0) {
    psonline_value_record r;
    if (size == kPsOnlineRecordSize) psonline_record_decode(bytes.data(), size, &r);  // gives the handles back
  }
}

constexpr uint32_t kProjectRasterMode = 6;

PS_Legacy* legacy_of(PS& backend) {
  return backend.isLegacyGraphic() ? dynamic_cast<PS_Legacy*>(&backend) : nullptr;
}

// The page is emptied the way its back-end does it: the legacy screen is filled with 0.
void erase_page(PS& backend) {
  if (PS_Legacy* legacy = legacy_of(backend)) {
    legacy->clearscreen();
  } else {
    backend.erasepage();
  }
}

}  // namespace

PsDrawingColour ps_take_colour(PS& backend) {
  PsDrawingColour colour;
  if (PS_Legacy* legacy = legacy_of(backend)) {
    colour.legacy_index = true;
    colour.value = legacy->graphic()->currentcolor();
  } else {
    colour.value = backend.currentcolor(nullptr);
  }
  return colour;
}

void ps_give_colour(PS& backend, const PsDrawingColour& colour) {
  PS_Legacy* legacy = legacy_of(backend);
  if (colour.legacy_index && legacy) {
    legacy->setlegacycolor(static_cast<int32_t>(colour.value));
  } else if (!colour.legacy_index && !legacy) {
    backend.setcolor(colour.value);
  }
  // A colour of the other kind of back-end (the engine changed in between) is left alone.
}

void psonline::take_project_state(PS& backend, bool with_colour) {
  backend.currentpoint(&project_state_.x, &project_state_.y);
  // Only the legacy graphic's font is a handle of its own; the other back-ends hand out a new
  // record each time and keep their font themselves.
  project_state_.font = legacy_of(backend) ? backend.currentfont() : nullptr;
  backend.currentmatrix(project_state_.matrix);
  if (with_colour) project_state_.colour = ps_take_colour(backend);
  project_state_.taken = true;
}

void psonline::give_project_state(PS& backend) {
  if (!project_state_.taken) return;
  ps_give_colour(backend, project_state_.colour);
  backend.setmatrix(project_state_.matrix);
  if (project_state_.font && legacy_of(backend)) backend.setfont(project_state_.font);
  backend.moveto(project_state_.x, project_state_.y);
}

void psonline::psonline_init() {
  if (RuntimeContainer* c = runtime()) {
    vemtic::engine::WithActiveBackend(*c, [this](PS* backend) {
      if (backend) take_project_state(*backend, true);
    });
  }
  if (message_queue_ == 0) {
    message_queue_ = msgQCreate(MSG_PUT_QUEUE, MSG_PUT_QUEUE_MSGS, MSG_RECORD_SIZE, 0);
    if (message_queue_ == 0) VLOGF_ERROR("could not open message put mq");
  }
  psonline_register_terminal(this);
  TargetRuntime::SetSelectSender(&psonline_select_sender);
  open_queues();
  heartbeat_active_ = true;
  if (!heartbeat_) {
    heartbeat_ = std::make_unique<HeartbeatClient>("PSOnline", SystemMonitor::LegacyVemticApp,
                                                   std::chrono::milliseconds(300),
                                                   vemtic::settings::Port(kHeartbeatPort));
  }
}

namespace {

std::mutex g_kept_lock;
std::map<RuntimeContainer*, std::unique_ptr<psonline>>& Kept() {
  static auto* kept = new std::map<RuntimeContainer*, std::unique_ptr<psonline>>();
  return *kept;
}

}  // namespace

void psonline_terminal_release(RuntimeContainer* container) {
  std::unique_ptr<psonline> gone;
  {
    std::lock_guard<std::mutex> hold(g_kept_lock);
    auto it = Kept().find(container);
    if (it == Kept().end()) return;
    gone = std::move(it->second);
    Kept().erase(it);
  }
  if (container && vemtic::engine::PsOnline(*container) == gone.get()) vemtic::engine::SetPsOnline(*container, nullptr);
}

base_terminal* make_psonline_terminal(std::istream* input, std::ostream* output, const MonitorImageRecord*,
                                      TermCtrl* controller) {
  RuntimeContainer* c = controller ? controller->container() : nullptr;
  if (!c) return nullptr;
  std::lock_guard<std::mutex> hold(g_kept_lock);
  std::unique_ptr<psonline>& terminal = Kept()[c];
  if (!terminal) {
    terminal = std::make_unique<psonline>(input, output, controller, c);
    terminal->psonline_init();
    vemtic::engine::SetPsOnline(*c, terminal.get());
  }
  return terminal.get();
}

void psonline_set_project(const PsOnlineProject& project) {
  std::lock_guard<std::mutex> hold(g_project_lock);
  g_project = project;
}

void psonline_set_default_project(const PsOnlineProject& project) {
  std::lock_guard<std::mutex> hold(g_project_lock);
  g_default_project = project;
}

errorcode_t psonline::enter() {
  RuntimeContainer* c = runtime();
  escape_state_ = 0;
  // The terminal outlives its sessions: the finish that ex or a failed enter asked for belongs to
  // the session before.
  request_ = 0;
  unapplied_reported_.clear();
  clear_request_times();
  clear_lists();
  set_fault_marker(0);
  clear_pending_writes();
  drain(send_queue_, kPsOnlineRecordSize);
  drain(external_queue_, kPsOnlineRecordSize);
  // The colour scheme is program-wide and decides what a legacy colour index looks like: the
  // terminal gets the one it had back at leave.
  terminal_scheme_ = graph_uses_palette256();
  if (c) {
    vemtic::engine::WithActiveBackend(*c, [this](PS* backend) {
      if (!backend) return;
      if (PS_Legacy* legacy = legacy_of(*backend)) legacy->setrastermode(kProjectRasterMode);
      terminal_colour_ = ps_take_colour(*backend);
      give_project_state(*backend);
    });
  }
  oversize_ = 0;
  mc_refusals_ = 0;
  txreq_login();
  const PsOnlineProject project = Project();
  const errorcode_t rc = project.prepare ? project.prepare(c) : ps_monitor_link(c).PreparePSMode(c, true, false);
  if (rc != 0) {
    request_ = 1;
    msg_put_info(rc, MSG_PRIORITY_ERROR, 0, 0, 0);
    return rc;
  }
  restart_lists(0);
  list_state_ = kListDefining;
  if (c && vemtic::engine::DrawingSetUp(*c)) vemtic::engine::DrawingSetUp(*c)->SetInverseColorScheme(1);
  if (c) {
    vemtic::engine::WithActiveBackend(*c, [](PS* backend) {
      if (backend) erase_page(*backend);
    });
  }
  // Steps the state table refuses keep the state; the session starts either way.
  (void)sysstate_set(SYSSTATE_DATA_WAITING);
  (void)sysstate_set(SYSSTATE_PS_PREPARE);
  received_characters_ = 0;
  update_count_ = 0;
  if (heartbeat_) heartbeat_->RegisterTask();
  VLOGF_INFO("PSOnline watchdog register");
  entered_ = true;
  return 0;
}

void psonline::leave() {
  // A second way out (the stop after a terminal switch, the dropped controller after ex) or a
  // leave after a failed enter finds nothing to end: no second deregistration or logout.
  if (!entered_.exchange(false)) return;
  if (heartbeat_) heartbeat_->UnregisterTask();
  VLOGF_INFO("PSOnline watchdog unregister");
  const PsOnlineProject project = Project();
  RuntimeContainer* c = runtime();
  if (project.stop) project.stop(c);
  set_fault_marker(0);
  // The project's colour is taken before the scheme switch: on the legacy graphic that switch
  // gives the shared graphic the base colour, which would come back as the project's.
  PsDrawingColour project_colour = project_state_.colour;
  if (c) {
    vemtic::engine::WithActiveBackend(*c, [&project_colour](PS* backend) {
      if (backend) project_colour = ps_take_colour(*backend);
    });
  }
  if (c && vemtic::engine::DrawingSetUp(*c)) vemtic::engine::DrawingSetUp(*c)->SetInverseColorScheme(terminal_scheme_);
  if (c) {
    vemtic::engine::WithActiveBackend(*c, [this, &project_colour](PS* backend) {
      if (!backend) return;
      erase_page(*backend);
      take_project_state(*backend, false);
      project_state_.colour = project_colour;
      backend->initmatrix(0, 1, 0);  // the terminal's coordinate system
    });
  }
  clear_lists();
  if (c) {
    vemtic::engine::WithActiveBackend(*c, [this](PS* backend) {
      if (backend) ps_give_colour(*backend, terminal_colour_);
    });
  }
  // A change the state table refuses keeps the state; the session ends either way.
  (void)sysstate_set(SYSSTATE_PS_EXIT);
  // After the master's ex the session is over on both sides: a logout would only draw the
  // master's answer on the terminal that follows.
  if (request_ != static_cast<int32_t>(kTermRequestFinished)) txreq_logout();
  sequence_mode_ = false;
  ls_outstanding_ = false;
  configured_ = false;
  // The camera hub may take its time: leave does not wait for it.
  void (*stop_cameras)() = project.stop_cameras;
  PsCameraClient* camera = &ps_camera_client(c);  // it outlives the container, and so the job
  const bool started = jobs_.Run([stop_cameras, camera] {
    if (stop_cameras) {
      stop_cameras();
    } else {
      camera->camera_stop_all();
    }
  });
  if (!started) VLOGF_ERROR("no thread to stop the cameras: they stay as they are");
}

TermPass psonline::handle_key(uint8_t key) {
  if (RuntimeContainer* c = runtime()) vemtic::engine::PushKey(*c, key);
  switch (key) {
    case 'D': case 'E': case 'F': case 'L': case 'T':
    case 'd': case 'e': case 'f': case 'l': case 't':
      return TermPass::kNext;
    default:
      return TermPass::kConsumed;
  }
}

void psonline::testsys_login() {
  const std::string code = monitor_load_login_words().testsys;
  if (code.empty()) {
    VLOGF_ERROR("test-system login refused: no access code configured");
    return;
  }
  psonline_value_record record;
  psonline_record_set_name(&record, "client.0.login");
  record.type = kPsOnlineString;
  record.has_text = true;
  record.text = code;
  psonline_queue_record("/qid_psonline_send", monitor_queue_depths().psonline_send, record);
}

void psonline::resume_watchdog_trigger() {
  heartbeat_active_ = true;
  if (heartbeat_) heartbeat_->Update();
  VLOGF_INFO("PSOnline watchdog update");
}

void psonline::suspend_watchdog_trigger() {
  heartbeat_active_ = false;
  if (heartbeat_) heartbeat_->SuspendHeartbeat(0, "PSOnline watchdog suspend");
  VLOGF_INFO("PSOnline watchdog suspend");
}

void psonline::check_timeouts(bool busy[3]) {
  const uint64_t now = tickGet();
  const auto over = [&](int row, uint64_t limit) {
    return request_time_[row] != 0 && now - request_time_[row] > limit;
  };
  const auto report = [](const char* letters) {
    msg_put_info(kPsoTimeout, MSG_PRIORITY_ERROR, 0, static_cast<uint8_t>(letters[0]), static_cast<uint8_t>(letters[1]));
  };
  if (over(kRowLP, kLoginRepeatMs)) {
    report("LP");
    txreq_login();
  }
  const struct {
    int row;
    uint64_t limit;
    int busy_slot;
  } list_requests[] = {{kRowMC, kListLimitMs, 0}, {kRowMA, kShortLimitMs, 1}, {kRowMR, kListLimitMs, 2}};
  for (const auto& r : list_requests) {
    busy[r.busy_slot] = request_time_[r.row] != 0;
    if (!over(r.row, r.limit)) continue;
    report(psonline_command(r.row).transmitted);
    if (r.row == kRowMA) set_fault_marker(1);
    list_state_ = kListBroken;
    request_time_[r.row] = 0;
    busy[r.busy_slot] = false;
  }
  if (over(kRowMV, kShortLimitMs)) {
    report("MV");
    msg_put_info(kPsoMvTimeoutTime, MSG_PRIORITY_ERROR, 0, static_cast<uint32_t>(now - request_time_[kRowMV]),
                 sequence_sent_[kRowMV]);
    msg_put_info(kPsoMvTimeoutCounts, MSG_PRIORITY_ERROR, 0, received_characters_, update_count_);
    list_state_ = kListBroken;
    request_time_[kRowMV] = 0;
    set_fault_marker(1);
  }
  if (over(kRowMF, kShortLimitMs)) {
    report("MF");
    list_state_ = kListBroken;
    request_time_[kRowMF] = 0;
    set_fault_marker(1);
  }
  if (over(kRowLS, kLinkModeLimitMs)) linkmode_timeout();
  if (over(kRowCF, kShortLimitMs)) {
    configured_ = false;
    txreq_config();
  }
}

void psonline::maintain_list(const bool busy_slots[3]) {
  const bool busy = busy_slots[0] || busy_slots[1] || busy_slots[2];
  const int32_t state = list_state_;
  RuntimeContainer* c = runtime();
  if (!configured_) {
    if (state == kListBroken && !busy) {
      deferred_read_ = false;
      list_state_ = kListDefining;
      txreq_defcompllist();
    }
    return;
  }
  if (!c || vemtic::engine::VariableHost(c)->TakeVariableTableLock(100) != 0) return;
  // The list lock keeps a restart of the lists from another thread out of the upkeep.
  std::lock_guard<std::recursive_timed_mutex> hold(list_lock_);
  if (state == kListFrozen) {
    vemtic::engine::VariableHost(c)->GiveVariableTableLock();
    return;
  }
  if (defined_ == 0 || state == kListBroken) {
    clear_lists();
    const errorcode_t rc = newCPSVars();
    vemtic::engine::VariableHost(c)->GiveVariableTableLock();
    if (rc != 0) {
      msg_put_info(rc, MSG_PRIORITY_ERROR, 0, 0, 0);
      return;
    }
    if (!busy) {
      deferred_read_ = false;
      list_state_ = kListDefining;
      txreq_defcompllist();
    }
    return;
  }
  if (!busy && CheckIfNewVariableAvail()) {
    const errorcode_t rc = appendCPSVars();
    vemtic::engine::VariableHost(c)->GiveVariableTableLock();
    if (rc != 0) {
      msg_put_info(rc, MSG_PRIORITY_ERROR, 0, 0, 0);
      return;
    }
    list_state_ = kListDefining;
    txreq_appendlist();
    return;
  }
  if (!busy && !append_refused_ && defined_ < count_) {
    list_state_ = kListDefining;
    txreq_appendlist();
  }
  vemtic::engine::VariableHost(c)->GiveVariableTableLock();
}

void psonline::forward_message() {
  if (message_queue_ == 0) return;
  uint8_t bytes[MSG_RECORD_SIZE];
  const int n = msgQReceive(message_queue_, bytes, sizeof bytes, 0);
  if (n <= 0) return;
  msg_record_t record;
  // The data length is checked against the bytes received before any item is read.
  if (msg_record_decode(bytes, static_cast<uint32_t>(n), &record) != 1) return;
  uint32_t info[2] = {0, 0};
  uint16_t position = 0;
  for (uint32_t& word : info) {
    if (msg_data_get_u32(record.data, &position, &word) != 1) break;
  }
  VLOGF_ERROR("message received: code 0x%x add info1: 0x%x add info2: 0x%x", record.code, info[0], info[1]);
  const uint32_t priority = record.flags & 0xF000u;
  bool forward = priority >= MSG_PRIORITY_ERROR;
  for (errorcode_t code : kForwarded) forward = forward || record.code == code;
  if (!forward) return;
  txreq_error(record.code, (record.flags >> 24) & 0xF, priority, record.flags & 0xFF, info[0], info[1]);
}

errorcode_t psonline::update() {
  RuntimeContainer* c = runtime();
  ++update_count_;
  if (!c || !vemtic::engine::Table(*c)) return 0;
  bool busy[3] = {false, false, false};
  check_timeouts(busy);
  CheckandAddExternal();
  if (!ls_outstanding_) {
    maintain_list(busy);
    if (deferred_read_ && erasepage_count() > saved_erasepage()) {
      txreq_readlist();
      deferred_read_ = false;
    }
    txreq_query();
    txreq_writeonce();
    if (mf_requests_ != 0) {
      mf_requests_ = 0;
      txreq_getforcelist();
    }
    forward_message();
    if (list_state_ == kListExchanging && request_time_[kRowMV] == 0) txreq_updatelist();
  }
  if (heartbeat_active_ && heartbeat_) heartbeat_->Update();
  return 0;
}
