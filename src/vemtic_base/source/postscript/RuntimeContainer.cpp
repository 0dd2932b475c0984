/*
 * Builds, wires up and tears down the runtime around one PostScript display: interpreter, variable
 * table, drawing back-end, graphic controller and handler slots. The first container built becomes
 * the registered one, which the process-wide hooks fall back on; a SystemStateScope overrides it
 * for one thread. A constructor or InitializeFrom creates the parts, and SetPSTab then brings in a
 * program table with a private copy of its variables. Those variables are swapped under
 * variable_lock_, the back-end under backend_lock_ and the texts under settings_lock_, while flags
 * such as the flash phase are atomics.
 */
#include "vemtic_engine/RuntimeContainer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "datetime/time_sender.h"
#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "syscheck/errorcode.h"
#include "syscheck/sysstate.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/PSVars.h"
#include "vemtic_engine/TargetRuntime.h"
#include "vemtic_engine/engine.h"
#include "vemtic_engine/project_runner.h"
#include "vemtic_engine/ps_errors.h"
#include "vemtic_engine/ps_legacy_services.h"
#include "vemtic_engine/psd.h"

namespace {

// Longest wait of SetPSTab and RebuildVariables for the variable table before they give up.
constexpr int kVariableLockMs = 100;
constexpr uint64_t kFlashPeriodMs = 580;

// Only counts up, so a destroyed container's number is not handed out again.
std::atomic<uint32_t> g_instance_counter{0};
std::atomic<RuntimeContainer*> g_registered{nullptr};
// The container the calling thread's system-state changes concern (null: the registered one).
thread_local RuntimeContainer* t_state_container = nullptr;

std::mutex g_services_lock;
RuntimeContainerServices g_services;

// Hands out a copy made under the lock, so callers use a consistent set without holding the lock
// while they call into it.
RuntimeContainerServices Services() {
  std::lock_guard<std::mutex> hold(g_services_lock);
  return g_services;
}

// Cuts text that is too long and always terminates the result; null becomes an empty name. The
// text goes through "%s", so percent signs in it are harmless.
void CopyName(char* dest, size_t size, const char* text) {
  std::snprintf(dest, size, "%s", text ? text : "");
}

}  // namespace

// Reaches only containers constructed afterwards, since each keeps the copy it took in its
// constructor.
void ps_register_container_services(const RuntimeContainerServices& services) {
  std::lock_guard<std::mutex> hold(g_services_lock);
  g_services = services;
}

RuntimeContainerServices ps_container_services() { return Services(); }

// ---- construction ----

RuntimeContainer::RuntimeContainer() : services_(Services()) { ConstructCommon(); }

void RuntimeContainer::ConstructCommon() {
  instance_number_ = g_instance_counter.fetch_add(1);
  base_colors_[0].store(16);
  base_colors_[1].store(17);
  // The names are copied in directly because the setters need settings_lock_, which is created
  // further down.
  CopyName(display_role_, sizeof display_role_, "operator");
  CopyName(message_pool_, sizeof message_pool_, "0");
  // The number in the name is one higher than instance_number_: the first container has number 0
  // and is called RuntimeContainer_1.
  std::snprintf(name_, sizeof name_, "%s%i", "RuntimeContainer_", static_cast<int>(instance_number_ + 1));
  if (auto make = services_.user_config) user_config_.reset(make());
  records_ = std::make_unique<PsProjectRecordList>();
  project_runner_ = std::make_unique<ProjectRunner>(*this);
  // The second argument creates the semaphore available, so the first semTake succeeds at once.
  mouse_lock_ = semBCreate(0, 1);
  key_lock_ = semBCreate(0, 1);
  settings_lock_ = semBCreate(0, 1);
  last_flash_toggle_ms_.store(tickGet());
  target_runtime_ = std::make_unique<TargetRuntime>();
  default_handler_ = std::make_unique<TargetRuntime::TargetDatabaseCallbackHandler>();
  // Fills the slots whose interfaces the default handler implements, so selects have somewhere to
  // go until the host registers a database handler of its own.
  if (SetCallbackHandler(default_handler_.get()) != 0) VLOGF_ERROR("rc=0x%.8x", kRegistrationFailed);
  // From here on GetInstance can return this container while its controller and interpreter are
  // still null, which is why NotifySystemState tests for the controller.
  Register();
  // Only a container whose own open succeeded closes the tables again in its destructor.
  if (ps_tables_open() == 0) owns_database_ = true;
}

RuntimeContainer::RuntimeContainer(int width, int height, PostScript::RenderingEngineType::Enum engine,
                                   bool_t portrait)
    : RuntimeContainer(width, height, engine, portrait, Services()) {}

RuntimeContainer::RuntimeContainer(int width, int height, PostScript::RenderingEngineType::Enum engine,
                                   bool_t portrait, const RuntimeContainerServices& services)
    : services_(services) {
  ConstructCommon();
  ps_task_lock_ = semBCreate(0, 1);
  engine_ = engine;
  width_ = width;
  height_ = height;
  portrait_ = portrait;
  VLOGF_INFO("width=%d, height=%d; graphicEngine=%d", width, height, static_cast<int>(engine));

  const LegacyGraphicServices legacy = ps_legacy_services();
  if (!legacy.lcd_is_initialized()) legacy.lcd_init();
  if (auto load = services_.load_message_pool) load();

  CreateGraphicsAndInterpreter(engine);
  if (PS* terminal = GetTerminalBackend()) legacy.set_raster_mode(terminal, 6);
  if (graphic_controller_) graphic_controller_->SetInverseColorScheme(1);

  // Besides emptying the queue this sets the flick distance and window to their defaults and
  // switches flick detection off.
  ClearMouseQueue();
}

// Needs width_ and height_ set beforehand, because the controller is made with them. Earlier parts
// are replaced. A failure is only logged and leaves the member null, so other methods test both
// pointers before use.
void RuntimeContainer::CreateGraphicsAndInterpreter(PostScript::RenderingEngineType::Enum engine) {
  if (auto make = services_.graphic_controller) {
    graphic_controller_.reset(make(*this, width_, height_, engine));
    if (!graphic_controller_) VLOGF_ERROR("rc=0x%.8x", kNoGraphicController);
  }
  // The nothrow form yields null when memory runs out, which leads to the logged error below
  // instead of an exception leaving a constructor.
  interpreter_.reset(new (std::nothrow) PsByteCodeInterpreter(this));
  if (interpreter_) {
    interpreter_->Init();
  } else {
    VLOGF_ERROR("rc=0x%.8x", PS_ERR_OUT_OF_MEMORY);
  }
}

// The exchange succeeds only while nobody is registered, so with two containers alive the second
// returns here and leaves the hooks of the first untouched.
void RuntimeContainer::Register() {
  RuntimeContainer* none = nullptr;
  if (!g_registered.compare_exchange_strong(none, this)) return;
  PsRuntimeHost::SetRegistered(this);
  sysstate_set_notify_hook(&RuntimeContainer::NotifySystemState);
  if (time_sender_) time_sender_install(time_sender_.get());
}

RuntimeContainer::~RuntimeContainer() {
  // The project's thread ends while the container is whole.
  project_runner_->Close();
  // The back-end draws on the legacy screen and reports to the handlers: it goes first.
  ReplaceActiveBackend(nullptr);
  // The handlers belong to whoever registered them, so their pointers are forgotten and not
  // deleted.
  frame_rendered_.store(nullptr);
  document_rendered_.store(nullptr);
  log_message_.store(nullptr);
  interpret_error_.store(nullptr);
  interpret_pause_.store(nullptr);
  variable_.store(nullptr);
  database_.store(nullptr);
  configuration_.store(nullptr);

  // The interpreter was built with a pointer to this container, so it goes before the tables and
  // the controller it can reach through it.
  interpreter_.reset();
  // A recorded project's table goes with the records.
  table_.store(nullptr);
  records_.reset();
  variables_.reset();
  graphic_controller_.reset();
  target_runtime_.reset();
  default_handler_.reset();
  graphics_object_.reset();

  // The locks go after the parts above, which could still call locking methods of the container
  // while being destroyed.
  semDelete(mouse_lock_);
  semDelete(key_lock_);
  semDelete(ps_task_lock_);
  semDelete(settings_lock_);

  // Whichever container goes, nobody is registered afterwards.
  g_registered.store(nullptr);
  PsRuntimeHost::SetRegistered(nullptr);
  sysstate_set_notify_hook(nullptr);
  // A sender that some other container installed stays in place.
  if (time_sender_installed() == time_sender_.get()) time_sender_install(nullptr);
  if (owns_database_) ps_tables_close();
}

// Takes ownership of the new back-end, which may be null. The old one is destroyed after
// backend_lock_ is released, because that mutex is not recursive and a destructor calling back
// into the container would block on it.
void RuntimeContainer::ReplaceActiveBackend(std::unique_ptr<PS> fresh) {
  std::unique_ptr<PS> old;
  {
    std::lock_guard<std::mutex> hold(backend_lock_);
    old = std::move(owned_backend_);
    owned_backend_ = std::move(fresh);
    active_backend_.store(owned_backend_.get());
  }
  // No other thread holds the old one any more: WithActiveBackend ended before the swap.
  old.reset();
}

// The lent back-end is not owned: the lender must keep it alive until another one is set. An owned
// back-end stays allocated meanwhile, and ReplaceActiveBackend still frees it later.
void RuntimeContainer::SetActiveBackend(PS* lent) {
  std::lock_guard<std::mutex> hold(backend_lock_);
  active_backend_.store(lent);
}

int32_t RuntimeContainer::GetTypesettingMode() const {
  return interpreter_ ? interpreter_->GetTypesettingMode() : 0;
}

RuntimeContainer* RuntimeContainer::GetInstance() { return g_registered.load(); }

RuntimeContainer* vemtic::engine::RegisteredContainer() { return g_registered.load(); }

// Scopes nest: each remembers the container that was set before and restores it on exit. They must
// end on the thread that opened them and in reverse order, because the setting is thread-local.
vemtic::engine::SystemStateScope::SystemStateScope(RuntimeContainer* container) : previous_(t_state_container) {
  t_state_container = container;
}

vemtic::engine::SystemStateScope::~SystemStateScope() { t_state_container = previous_; }

// The system-state machine tells the graphic controller of the calling thread's container, or
// else of the registered one.
int RuntimeContainer::NotifySystemState(sysstate_t state) {
  RuntimeContainer* container = t_state_container ? t_state_container : g_registered.load();
  if (!container) return 0;
  // State 19 is still passed on and state 20 is not, yet both return 1; 0 means that no container
  // was found.
  if (container->graphic_controller_ && static_cast<int>(state) <= 19) {
    container->graphic_controller_->OnSystemStateChanged(state);
  }
  return 1;
}

void RuntimeContainer::SetTimeSender(std::unique_ptr<TimeSender> sender) {
  const bool registered = g_registered.load() == this;
  // The old sender is uninstalled first, because the assignment below destroys it and the
  // installed pointer would dangle.
  if (registered && time_sender_installed() == time_sender_.get()) time_sender_install(nullptr);
  time_sender_ = std::move(sender);
  if (registered && time_sender_) time_sender_install(time_sender_.get());
}

// Takes ownership of the object and deletes the one held before.
void RuntimeContainer::SetGraphicsObject(ContainerPart* object) { graphics_object_.reset(object); }

void RuntimeContainer::InitializeForLegacyDisplay(PostScript::RenderingEngineType::Enum engine) {
  const uint32_t resolution = ps_legacy_services().lcd_get_resolution();
  // The resolution packs the width in the low and the height in the high 16 bits: 0x01E00280 gives
  // 640 by 480.
  width_ = static_cast<int32_t>(resolution & 0xFFFF);
  height_ = static_cast<int32_t>(resolution >> 16);
  CreateGraphicsAndInterpreter(engine);
}

// ---- tables ----

void RuntimeContainer::ReplaceVariables(std::unique_ptr<CPSVars> variables) { variables_ = std::move(variables); }

// Makes the table current and gives the container its own copy of the table's variables. The
// caller keeps ownership of the table, which must live as long as it is set.
errorcode_t RuntimeContainer::SetPSTab(CPSTab* table) {
  table_.store(table);
  if (interpreter_) interpreter_->DropCodeWindow();
  // The copy takes the variable-table lock itself (for the force list), so it is built
  // before the lock is held and only swapped in under it.
  std::unique_ptr<CPSVars> fresh;
  if (table && table->GetVars()) fresh = std::make_unique<CPSVars>(*table->GetVars(), this);
  if (TakeVariableTableLock(kVariableLockMs) != 0) return kApiTableBusy;
  // Without a table, or with one that has no variables, the present variables stay. After the swap
  // the old set is in fresh and is destroyed once the lock is free.
  if (fresh) variables_.swap(fresh);
  GiveVariableTableLock();
  fresh.reset();
  if (!interpreter_) {
    interpreter_.reset(new (std::nothrow) PsByteCodeInterpreter(this));
    if (interpreter_) interpreter_->Init();
  }
  return 0;
}

// Copies the current table's variables afresh, which discards values changed since the last copy;
// the interpreter is left alone. A timeout returns the -1 of the lock call, not kApiTableBusy as
// SetPSTab does.
errorcode_t RuntimeContainer::RebuildVariables() {
  CPSTab* table = table_.load();
  std::unique_ptr<CPSVars> fresh;
  if (table && table->GetVars()) fresh = std::make_unique<CPSVars>(*table->GetVars(), this);
  const int rc = TakeVariableTableLock(kVariableLockMs);
  if (rc != 0) return static_cast<errorcode_t>(rc);
  if (fresh) variables_.swap(fresh);
  GiveVariableTableLock();
  return 0;
}

// A timeout of -1 waits without limit, 0 or another negative value tries once, and a positive one
// polls until the deadline. The mutex is recursive, so a thread may take it again, but each
// success needs its own GiveVariableTableLock from that thread.
int RuntimeContainer::TakeVariableTableLock(int timeout_ms) {
  if (timeout_ms == -1) {
    variable_lock_.lock();
    return 0;
  }
  if (variable_lock_.try_lock()) return 0;
  if (timeout_ms <= 0) return -1;
  // Holders keep the table for a few operators at a time, so a waiter looks again shortly.
  // (A plain mutex rather than a timed one: the race checker follows its every lock.)
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // The test stands at the end, so even a very short timeout gets one more try after the first
  // sleep.
  do {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
    if (variable_lock_.try_lock()) return 0;
  } while (std::chrono::steady_clock::now() < deadline);
  return -1;
}
void RuntimeContainer::GiveVariableTableLock() { variable_lock_.unlock(); }

std::string RuntimeContainer::GetCurrentProjectName() const {
  return interpreter_ ? std::string(interpreter_->GetCurrentProjectName()) : std::string("HOME");
}

// The list is emptied first, so without variables the caller gets an empty list and 0. The names
// are copied as strings and stay valid after the lock is released.
errorcode_t RuntimeContainer::GetVariableIdentifiers(std::vector<std::string>& names, bool_t only_scope_3) {
  names.clear();
  std::lock_guard<std::recursive_mutex> hold(variable_lock_);
  CPSVars* vars = variables_.get();
  if (!vars) return 0;
  for (int k = 0; k < vars->GetCount(); ++k) {
    if (only_scope_3 && vars->GetScope(k) != PSVAR_SCOPE_GLOBAL) continue;
    names.emplace_back(vars->GetName(k));
  }
  return 0;
}

errorcode_t RuntimeContainer::InitializeFrom(const RuntimeContainer& source,
                                             PostScript::RenderingEngineType::Enum engine, CPSTab* table,
                                             CPSVars* variables) {
  // A size that is already set wins; only a value below 1 is taken from the source.
  if (width_ < 1) width_ = source.width_;
  if (height_ < 1) height_ = source.height_;
  if (!table) table = source.table_.load();
  table_.store(table);
  portrait_ = source.portrait_;
  external_variable_interface_.store(source.external_variable_interface_.load());
  *records_ = *source.records_;

  {
    // Holding the source's lock keeps its variables from being swapped out while they are copied.
    std::lock_guard<std::recursive_mutex> hold(source.variable_lock_);
    // Variables passed by the caller take precedence over those of the table.
    const CPSVars* from = variables ? variables : (table ? table->GetVars() : nullptr);
    if (from) variables_ = std::make_unique<CPSVars>(*from, this);
  }

  engine_ = engine;
  // Comes after size and engine are settled and before the interpreter state is copied below,
  // which needs the new interpreter.
  CreateGraphicsAndInterpreter(engine);

  frame_rendered_.store(source.frame_rendered_.load());
  document_rendered_.store(source.document_rendered_.load());
  log_message_.store(source.log_message_.load());
  interpret_error_.store(source.interpret_error_.load());
  interpret_pause_.store(source.interpret_pause_.load());
  variable_.store(source.variable_.load());
  database_.store(source.database_.load());
  configuration_.store(source.configuration_.load());
  audio_.store(source.audio_.load());
  variable_access_.store(source.variable_access_.load());
  performance_.store(source.performance_.load());

  // The getter returns a copy and releases the source's lock before the setter takes this
  // container's lock, so the two are not held together.
  SetFontFile(source.GetFontFile());
  SetPdfFile(source.GetPdfFile());
  page_width_.store(source.page_width_.load());
  page_height_.store(source.page_height_.load());
  flash_phase_.store(source.flash_phase_.load());
  flashing_enabled_.store(source.flashing_enabled_.load());
  // Goes through the setter, not a plain store, so that base colours, colour map and palette
  // follow the mode.
  SetInverseMode(source.GetInverseMode());
  strict_mode_.store(source.strict_mode_.load());
  scope_restriction_.store(source.scope_restriction_.load());
  ignore_stack_breakpoints_.store(source.ignore_stack_breakpoints_.load());
  deferred_timeout_ms_.store(source.deferred_timeout_ms_.load());
  SetDisplayRole(source.display_role_);
  SetMessagePoolName(source.message_pool_);

  PS* mine = GetActiveBackend();
  PS* theirs = source.GetActiveBackend();
  if (mine && theirs) {
    mine->setlinecap(theirs->currentlinecap());
    mine->setlinejoin(theirs->currentlinejoin());
  }
  if (interpreter_ && source.interpreter_) interpreter_->CopyStateFrom(*source.interpreter_);
  if (mine && mine->getType() == PS_TYPE_LEGACY) ps_legacy_services().set_raster_mode(mine, 6);
  if (graphic_controller_) graphic_controller_->SetInverseColorScheme(1);
  return 0;
}

// Without a handler the code goes back unchanged; otherwise the handler's answer replaces it. The
// file name is empty here, and the raw position is passed where the override below passes a source
// line.
uint32_t RuntimeContainer::ReportInterpretError(uint32_t code, int32_t position, const std::string& message) {
  PostScript::InterpretErrorCallbackHandler* handler = interpret_error_.load();
  if (!handler) return code;
  return handler->OnInterpretError(code, message, std::string(), position);
}

// ---- settings ----

void RuntimeContainer::SetDeferredRenderingTimeout(int32_t ms) {
  // A negative value is ignored and keeps the former timeout; 0 is accepted.
  if (ms >= 0) deferred_timeout_ms_.store(ms);
}

void RuntimeContainer::SetInverseMode(bool_t on) {
  // Any non-zero value becomes 1, so that a call with 5 after one with 1 counts as no change in
  // the comparison below.
  on = on ? 1 : 0;
  // The exchange sets the mode and reads the old one in one step, so repeating the current mode
  // does not reload colours.
  if (inverse_.exchange(on) == on) return;
  base_colors_[0].store(on ? 17 : 16);
  base_colors_[1].store(on ? 16 : 17);
  const LegacyGraphicServices legacy = ps_legacy_services();
  if (graph_screen_t* screen = GetLegacyScreen()) legacy.apply_color_map(on, screen);
  WithActiveBackend([this](PS* active) {
    if (active) active->setcolorindex(static_cast<int32_t>(GetBaseColor(0)));
  });
  if (PS* terminal = GetTerminalBackend()) {
    int32_t colour = static_cast<int32_t>(GetBaseColor(0));
    // Without the 256-colour palette the inversion is done by loading another palette, so the
    // index stays 16; otherwise inverse mode selects index 17 directly.
    if (!legacy.uses_palette256()) {
      legacy.lcd_load_palette(on);
      colour = 16;
    }
    terminal->setcolorindex(colour);
  }
}

void RuntimeContainer::UpdateFlashState() {
  if (!flashing_enabled_.load()) return;
  const uint64_t now = tickGet();
  uint64_t last = last_flash_toggle_ms_.load();
  // At 580 ms nothing happens, at 581 the phase flips. If several threads get here with the same
  // old time, the exchange lets one of them through, so the phase is not flipped twice.
  if (now - last > kFlashPeriodMs && last_flash_toggle_ms_.compare_exchange_strong(last, now)) {
    flash_phase_.fetch_xor(1);
  }
}

void RuntimeContainer::SetPageSize(int32_t width, int32_t height) {
  page_width_.store(width);
  page_height_.store(height);
}

void RuntimeContainer::SetDisplayRole(const char* role) {
  SemHolder hold(settings_lock_);
  CopyName(display_role_, sizeof display_role_, role);
}

void RuntimeContainer::SetMessagePoolName(const char* name) {
  SemHolder hold(settings_lock_);
  CopyName(message_pool_, sizeof message_pool_, name);
}

// Returns a copy, since a reference would be read after the lock is released.
std::string RuntimeContainer::GetFontFile() const {
  SemHolder hold(settings_lock_);
  return font_file_;
}

void RuntimeContainer::SetFontFile(const std::string& file) {
  SemHolder hold(settings_lock_);
  font_file_ = file;
}

std::string RuntimeContainer::GetPdfFile() const {
  SemHolder hold(settings_lock_);
  return pdf_file_;
}

void RuntimeContainer::SetPdfFile(const std::string& file) {
  SemHolder hold(settings_lock_);
  pdf_file_ = file;
}

std::string RuntimeContainer::GetErrorText() const {
  SemHolder hold(settings_lock_);
  return error_text_;
}

void RuntimeContainer::SetErrorText(const std::string& text) {
  SemHolder hold(settings_lock_);
  error_text_ = text;
}

// Width, zoom and the four colour components change under one lock, so that a reader holding it
// does not see a mixture.
void RuntimeContainer::SetSelection(int32_t line_width, int32_t zoom, const double colour[4]) {
  SemHolder hold(settings_lock_);
  selection_line_width_ = line_width;
  selection_zoom_ = zoom;
  for (int k = 0; k < 4; ++k) selection_colour_[k] = colour[k];
}

// ---- the host-interface container ----

VemticRuntimeContainer::VemticRuntimeContainer(int width, int height)
    : RuntimeContainer(), project_path_(vemtic::settings::SystemPath("/opt/korvalde/projects")) {
  // This constructor leaves controller and interpreter uncreated; the table constructor below,
  // InitializeForLegacyDisplay, InitializeFrom or SetPSTab makes the interpreter later.
  SetSize(width, height);
  EnsureCameraModule();
  const LegacyGraphicServices legacy = ps_legacy_services();
  if (!legacy.lcd_is_initialized()) legacy.lcd_init();
}

VemticRuntimeContainer::VemticRuntimeContainer(CPSTab* table, int width, int height,
                                               PostScript::RenderingEngineType::Enum engine, CPSVars* variables)
    : VemticRuntimeContainer(width, height) {
  SetTable(table);
  // The container answers with the engine it was made for, as every other container does.
  SetRenderingEngine(engine);
  const CPSVars* from = variables ? variables : (table ? table->GetVars() : nullptr);
  // The container works on its own copy, so changes made by the program do not reach the caller's
  // variables.
  if (from) ReplaceVariables(std::make_unique<CPSVars>(*from, this));
  CreateGraphicsAndInterpreter(engine);
}

// The base destructor calls Close on the same runner again, so Close has to tolerate a second
// call.
VemticRuntimeContainer::~VemticRuntimeContainer() {
  // The project's thread may report to this part of the container: it ends first.
  GetProjectRunner().Close();
  if (PsByteCodeInterpreter* interpreter = GetInterpreter()) interpreter->FreeImageCache();
}

// Differs from the base version by translating the position into a source file and line through
// mapping_. Without a mapping the handler gets an empty file and line -1.
uint32_t VemticRuntimeContainer::ReportInterpretError(uint32_t code, int32_t position, const std::string& message) {
  PostScript::InterpretErrorCallbackHandler* handler = GetInterpretErrorHandler();
  if (!handler) return code;
  std::string file;
  int32_t line = -1;
  if (mapping_) mapping_->findSourceLocation(static_cast<uint32_t>(position), file, line);
  return handler->OnInterpretError(code, message, file, line);
}

namespace {
// The camera client lives from the first host-interface container to program exit.
struct CameraModule {
  explicit CameraModule(const RuntimeContainerServices& services) {
    close = services.camera_close;
    // The init service is optional, but if it is present and fails, the program ends here.
    if (services.camera_init && services.camera_init() != 0) {
      VLOGF_FATAL("camera_init failed");
      std::abort();
    }
  }
  ~CameraModule() {
    if (close) close();
  }
  errorcode_t (*close)() = nullptr;
};
}  // namespace

// The static is constructed once, on the first call, even if several threads arrive together. It
// therefore uses the services of that first container, and those of later ones do not affect the
// camera.
void VemticRuntimeContainer::EnsureCameraModule() { static CameraModule module(GetServices()); }
