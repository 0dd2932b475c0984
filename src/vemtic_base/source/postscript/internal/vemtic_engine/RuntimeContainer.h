#pragma once
// The one object that holds a running HMI project: the byte-code table being run, its
// runtime variables, the interpreter, the drawing set-up, the query unit, the input queues,
// the host's callback handlers and the display settings. One container is registered
// process-wide; operators, system functions, the system-state machine, terminals and
// graphics reach everything through it.
//
// What the engine keeps process-wide, and why (everything else belongs to a container or its
// interpreter): the registered container (the system-state machine and the terminals reach the
// display's one running project through it); the makers registered before the first container
// (RuntimeContainerServices); the legacy graphic services and the page-flip hooks
// of the graphic controller; the clients of the camera hub, the configuration service and the
// monitor emulation (psd_sys_services.h); the current project name (psd_sys_names.h) and the
// legacy font list, since the display shows one project and one set of fonts at a time. Each is
// set before containers run or guarded by a lock or an atomic of its own.
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vemtic_engine/PS.h"
#include "display_osal/display_osal.h"
#include "graphic/graph_host.h"
#include "vemtic_engine/ps_backend_host.h"
#include "vemtic_engine/ps_callbacks.h"
#include "vemtic_engine/ps_engines.h"
#include "vemtic_engine/ps_runtime_host.h"
#include "vemtic_engine/ps_scalar.h"
#include "vemtic_engine/psd_sys_names.h"
#include "vemtic_engine/TargetRuntime.h"
#include "vemtic_engine/engine.h"

class CPSTab;
class CPSVars;
class ProjectRunner;
class PsByteCodeInterpreter;
class RuntimeContainer;
class TargetRuntime;
class TimeSender;
struct graph_screen_t;

// One pointer event.
struct PsMouseEvent {
  uint32_t code;
  int32_t x;
  int32_t y;
};

// The input queues hold at most this many entries; a full queue drops its oldest.
constexpr size_t PS_INPUT_QUEUE_LIMIT = 1024;

class RuntimeContainer : public PsRuntimeHost, public LegacyScreenHost, public PsBackendHost {
 public:
  // Built with `services` (its owner's).
  RuntimeContainer(int width, int height, PostScript::RenderingEngineType::Enum engine, bool_t portrait,
                   const RuntimeContainerServices& services);
  // Built with the services registered for the flat interface (ps_container_services).
  RuntimeContainer(int width, int height, PostScript::RenderingEngineType::Enum engine, bool_t portrait);
  virtual errorcode_t InitializeFrom(const RuntimeContainer& source, PostScript::RenderingEngineType::Enum engine,
                                     CPSTab* table, CPSVars* variables);
  ~RuntimeContainer() override;
  virtual uint32_t ReportInterpretError(uint32_t code, int32_t position, const std::string& message);
  RuntimeContainer(const RuntimeContainer&) = delete;
  RuntimeContainer& operator=(const RuntimeContainer&) = delete;

  // The registered container: the first one built while none is registered, for the services
  // that have no container of their own to ask (one for the process; null once it is gone).
  static RuntimeContainer* GetInstance();

  errorcode_t SetPSTab(CPSTab* table);
  errorcode_t RebuildVariables();
  void InitializeForLegacyDisplay(PostScript::RenderingEngineType::Enum engine);
  errorcode_t GetVariableIdentifiers(std::vector<std::string>& names, bool_t only_scope_3);

  // Display settings.
  void SetDeferredRenderingTimeout(int32_t ms);
  int32_t GetDeferredRenderingTimeout() const { return deferred_timeout_ms_.load(); }
  void SetInverseMode(bool_t on);
  bool_t GetInverseMode() const override { return inverse_.load(); }
  void UpdateFlashState() override;
  uint32_t GetFlashPhase() const override { return flash_phase_.load(); }
  void SetFlashingEnabled(uint32_t on) { flashing_enabled_.store(on); }
  uint32_t GetFlashingEnabled() const { return flashing_enabled_.load(); }
  // 0: first (foreground) base colour, 1: second (background).
  uint32_t GetBaseColor(int which) const override { return base_colors_[which & 1].load(); }
  uint32_t ForegroundBaseColor() const override { return GetBaseColor(0); }
  uint32_t BackgroundBaseColor() const override { return GetBaseColor(1); }
  void SetEngineSwitchActive(uint32_t on) { engine_switch_active_.store(on); }
  uint32_t GetEngineSwitchActive() const { return engine_switch_active_.load(); }
  void SetStrictMode(uint32_t on) { strict_mode_.store(on); }
  uint32_t GetStrictMode() const { return strict_mode_.load(); }
  void SetScopeRestriction(uint32_t on) { scope_restriction_.store(on); }
  void SetIgnoreStackBreakpoints(uint32_t on) { ignore_stack_breakpoints_.store(on); }
  uint32_t GetIgnoreStackBreakpoints() const { return ignore_stack_breakpoints_.load(); }
  void SetExternalVariableInterface(uint8_t on) { external_variable_interface_.store(on); }
  uint8_t GetExternalVariableInterface() const { return external_variable_interface_.load(); }
  // 1 while the link with the master is broken (set by the PS-online terminal); pages drawn
  // meanwhile may show a marker.
  void SetCommFaultMarker(uint32_t on) { comm_fault_marker_.store(on); }
  uint32_t GetCommFaultMarker() const { return comm_fault_marker_.load(); }
  void SetPageSize(int32_t width, int32_t height);
  int32_t GetPageWidth() const override { return page_width_.load(); }
  int32_t GetPageHeight() const override { return page_height_.load(); }
  int32_t GetWidth() const override { return width_; }
  int32_t GetHeight() const override { return height_; }
  bool_t IsPortrait() const { return portrait_; }
  PostScript::RenderingEngineType::Enum GetRenderingEngine() const { return engine_; }
  uint32_t GetInstanceNumber() const { return instance_number_; }
  // The services the container was built with.
  const RuntimeContainerServices& GetServices() const { return services_; }
  const char* GetName() const { return name_; }
  const char* GetDisplayRole() const { return display_role_; }
  void SetDisplayRole(const char* role);
  const char* GetMessagePoolName() const { return message_pool_; }
  void SetMessagePoolName(const char* name);
  std::string GetFontFile() const override;
  void SetFontFile(const std::string& file);
  std::string GetPdfFile() const;
  void SetPdfFile(const std::string& file);
  std::string GetErrorText() const;
  void SetErrorText(const std::string& text);
  uint32_t GetCameraType() const { return camera_type_.load(); }
  void SetCameraType(uint32_t type) { camera_type_.store(type); }
  void SetSelection(int32_t line_width, int32_t zoom, const double colour[4]);
  uint32_t GetRunStatus(int word) const { return run_status_[word & 3].load(); }
  void SetRunStatus(int word, uint32_t value) { run_status_[word & 3].store(value); }

  // What the drawing set-up installs.
  //
  // The active back-end. The container owns the back-end it is given by ReplaceActiveBackend
  // and is the only one that destroys it. Threads: the interpreter's thread (the PS task)
  // replaces it, at a frame boundary or while no run is in progress, and reads it freely with
  // GetActiveBackend; so may the thread that builds or tears down the container before or
  // after any run. Every other thread (the host reading frames, touches, queries) reaches it
  // only through WithActiveBackend, which keeps a replacement waiting until the call returns.
  PS* GetActiveBackend() const { return active_backend_.load(); }
  // Installs an owned back-end (null: none); the one the container owned before is destroyed.
  void ReplaceActiveBackend(std::unique_ptr<PS> fresh);
  // Makes an engine the caller keeps the active one (a test's engine, a borrowed view); the
  // caller withdraws it with SetActiveBackend(nullptr) before it goes. An owned back-end stays
  // the container's and is destroyed by the next replacement or with the container.
  void SetActiveBackend(PS* lent);
  // Runs use(active back-end or null) while no replacement can happen.
  template <typename Use>
  void WithActiveBackend(Use&& use) const {
    std::lock_guard<std::mutex> hold(backend_lock_);
    use(active_backend_.load());
  }
  // The makers the container builds its engines with (engine switches, the graphic controller,
  // the runtime handle): none but the engine without back-end until the drawing set-up gives
  // the full table. Set by the thread that builds the container, before any run.
  void SetEngineMakers(const PSEngineMakers& makers) { engine_makers_ = makers; }
  const PSEngineMakers& GetEngineMakers() const { return engine_makers_; }
  // PS::Create with the container's makers, for this container.
  std::unique_ptr<PS> CreateEngine(uint32_t engine, int32_t option, PS_Legacy* legacy, double width, double height) {
    return PS::Create(engine_makers_, *this, engine, option, legacy, width, height);
  }
  PS* GetTerminalBackend() const { return terminal_backend_.load(); }
  void SetTerminalBackend(PS* backend) { terminal_backend_.store(backend); }
  graph_screen_t* GetLegacyScreen() const override { return legacy_screen_.load(); }
  void SetLegacyScreen(graph_screen_t* screen) { legacy_screen_.store(screen); }
  void SetGraphicsObject(ContainerPart* object);
  GraphicControllerInterface* GetGraphicController() const { return graphic_controller_.get(); }
  ContainerPart* GetUserConfig() const { return user_config_.get(); }

  PsByteCodeInterpreter* GetInterpreter() const { return interpreter_.get(); }
  TargetRuntime* GetTargetRuntime() const { return target_runtime_.get(); }
  // The table in force; the container borrows it from whoever installed it (SetPSTab), which
  // is the project runner for the PS task's projects.
  CPSTab* GetTable() const { return table_.load(); }
  // The PS task of the container's project and the tables it runs (for the container's life;
  // either destructor closes it first, while the container is whole).
  ProjectRunner& GetProjectRunner() const { return *project_runner_; }
  PsOnlineTerminal* GetPsOnline() const { return ps_online_.load(); }
  void SetPsOnline(PsOnlineTerminal* terminal) { ps_online_.store(terminal); }
  semaphore* GetPSTaskLock() const { return ps_task_lock_; }
  PsProjectRecordList& GetRecordList() { return *records_; }
  // The sender of SetTime messages to the clock service; the container owns it and installs
  // it for the clock setters while it is registered.
  void SetTimeSender(std::unique_ptr<TimeSender> sender);

  // Callback handlers (not owned).
  errorcode_t SetCallbackHandler(PostScript::CallbackHandler* handler);
  errorcode_t RemoveCallbackHandler(uint32_t kind);
  uint32_t OnRgbFrameRendered(uint32_t* pixels, uint32_t width, uint32_t height) override;
  uint32_t OnLegacyFrameRendered(uint8_t* pixels, uint32_t width, uint32_t height) override;
  uint32_t OnSvgDocumentRendered(const uint8_t* data, uint32_t length) override;
  uint32_t OnPdfDocumentRendered(const uint8_t* data, uint32_t length) override;
  uint32_t OnPngDocumentRendered(const uint8_t* data, uint32_t length) override;
  bool FlipPage(uint32_t argument, uint32_t* result) override;
  void OnGlodemandRegistered(const char* name, const PostScript::GenericValue& value);
  void OnInterpretPause();
  void OnInterpretRanToCompletion(uint32_t a, uint32_t b);
  PostScript::DatabaseCallbackHandler* GetDatabaseHandler() const { return database_.load(); }
  PostScript::ConfigurationCallbackHandler* GetConfigurationHandler() const { return configuration_.load(); }
  PostScript::AudioCallbackHandler* GetAudioHandler() const { return audio_.load(); }
  PostScript::CallstackCallbackHandler* GetCallstackHandler() const { return callstack_.load(); }
  PostScript::VariableAccessCallbackHandler* GetVariableAccessHandler() const { return variable_access_.load(); }
  PostScript::VariableCallbackHandler* GetVariableHandler() const { return variable_.load(); }
  PostScript::InterpretErrorCallbackHandler* GetInterpretErrorHandler() const { return interpret_error_.load(); }
  PostScript::SysParamCallbackHandler* GetSysParamHandler() const { return sys_param_.load(); }

  // Pointer and key queues.
  errorcode_t PushMouseEvent(int code, int x, int y);
  errorcode_t PushKey(uint8_t key);
  errorcode_t GetMouseDown(bool_t* valid, int* x, int* y);
  errorcode_t GetMouseUp(bool_t* valid, int* x, int* y);
  errorcode_t GetMouseMove(bool_t* valid, int* x, int* y);
  errorcode_t GetMouseEvent(uint32_t code, bool_t* valid, int* x, int* y);
  errorcode_t GetKey(bool_t* valid, uint8_t* key);
  int32_t GetPointerX() const { return pointer_x_.load(); }
  int32_t GetPointerY() const { return pointer_y_.load(); }
  void SetFlickDetection(uint32_t window_ms, int32_t distance);
  bool GetFlickEnabled() const { return flick_enabled_.load() != 0; }
  int32_t GetFlickDistance() const { return flick_distance_.load(); }
  uint32_t GetFlickWindow() const { return flick_window_ms_.load(); }
  void ClearMouseQueue();
  size_t MouseQueueSize();
  size_t KeyQueueSize();
  // The queue locks, for tests that hold them as a stalled consumer would.
  semaphore* GetMouseQueueLock() const { return mouse_lock_; }
  semaphore* GetKeyQueueLock() const { return key_lock_; }

  // PsRuntimeHost: what the variable table needs of its owner.
  bool RestrictsVariableReports() const override { return scope_restriction_.load() != 0; }
  void OnVariableChanged(const char* name, const PostScript::GenericValue& value) override;
  CPSVars* GetRuntimeVariables() override { return variables_.get(); }
  const CPSTab* GetPSTab() const override { return table_.load(); }
  int TakeVariableTableLock(int timeout_ms) override;
  void GiveVariableTableLock() override;
  bool HasProjectRecords() const override { return records_ && !records_->Empty(); }
  // The process-wide current project name (psd_sys_names.h), "HOME" without an interpreter.
  std::string GetCurrentProjectName() const override;
  // PsBackendHost: the running interpreter's typesetting mode.
  int32_t GetTypesettingMode() const override;

 protected:
  // Members and defaults without interpreter, graphics, PS-task lock and start-up work (the
  // host-interface container completes itself).
  RuntimeContainer();
  void CreateGraphicsAndInterpreter(PostScript::RenderingEngineType::Enum engine);
  void SetSize(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
  }
  void SetTable(CPSTab* table) { table_.store(table); }
  void SetRenderingEngine(PostScript::RenderingEngineType::Enum engine) { engine_ = engine; }
  void ReplaceVariables(std::unique_ptr<CPSVars> variables);

 private:
  struct PointerSample {
    int32_t x;
    int32_t y;
    uint64_t time_ms;
  };

  void ConstructCommon();
  void Register();
  void RecordPointerSample(int32_t x, int32_t y);
  void FlickVector(int32_t x, int32_t y, int32_t* dx, int32_t* dy) const;
  void AppendMouseEvent(const PsMouseEvent& event);
  static int NotifySystemState(sysstate_t state);

  char display_role_[33];
  char message_pool_[33];
  uint32_t instance_number_ = 0;
  RuntimeContainerServices services_;
  std::unique_ptr<PsProjectRecordList> records_;
  std::unique_ptr<CPSVars> variables_;
  std::atomic<CPSTab*> table_{nullptr};
  std::unique_ptr<PsByteCodeInterpreter> interpreter_;
  std::atomic<PS*> terminal_backend_{nullptr};
  std::unique_ptr<ContainerPart> graphics_object_;
  std::atomic<PS*> active_backend_{nullptr};
  std::unique_ptr<PS> owned_backend_;  // what the container destroys; active unless one is lent
  PSEngineMakers engine_makers_;
  mutable std::mutex backend_lock_;    // held by a replacement and by WithActiveBackend
  std::unique_ptr<GraphicControllerInterface> graphic_controller_;
  std::atomic<graph_screen_t*> legacy_screen_{nullptr};
  std::unique_ptr<TargetRuntime> target_runtime_;
  // The variable-table lock (see TakeVariableTableLock). A mutex that the holder may take
  // again: a variable change the PS task reports under it reaches host handlers that read
  // variables on the same thread.
  mutable std::recursive_mutex variable_lock_;
  semaphore* mouse_lock_ = nullptr;
  semaphore* key_lock_ = nullptr;
  semaphore* ps_task_lock_ = nullptr;
  semaphore* settings_lock_ = nullptr;  // guards the texts below
  std::string font_file_ = "C:/Windows/Fonts/ARIALUNI.ttf";
  std::array<std::atomic<uint32_t>, 4> run_status_{};
  std::atomic<uint32_t> camera_type_{0};
  std::string error_text_;
  int32_t selection_line_width_ = 3;
  int32_t selection_zoom_ = 100;
  double selection_colour_[4] = {1.0, 0.0, 1.0, 1.0};
  PostScript::RenderingEngineType::Enum engine_ = PostScript::RenderingEngineType::WithoutBackend;
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool_t portrait_ = 0;
  std::atomic<uint8_t> external_variable_interface_{0};
  std::atomic<uint32_t> comm_fault_marker_{0};
  std::atomic<int32_t> deferred_timeout_ms_{0};
  char name_[28];
  std::atomic<PsOnlineTerminal*> ps_online_{nullptr};
  std::string pdf_file_;
  std::atomic<int32_t> page_width_{0};
  std::atomic<int32_t> page_height_{0};
  std::array<std::atomic<uint32_t>, 2> base_colors_{};
  std::atomic<uint32_t> flash_phase_{0};
  std::atomic<uint32_t> flashing_enabled_{1};
  std::atomic<uint32_t> strict_mode_{0};
  std::atomic<uint32_t> scope_restriction_{1};
  std::atomic<uint32_t> ignore_stack_breakpoints_{0};
  std::unique_ptr<ContainerPart> user_config_;
  std::atomic<bool_t> inverse_{0};
  std::atomic<uint32_t> engine_switch_active_{0};
  std::atomic<uint64_t> last_flash_toggle_ms_{0};

  // Pointer side (history under the mouse-queue lock).
  std::atomic<int32_t> pointer_x_{0};
  std::atomic<int32_t> pointer_y_{0};
  std::deque<PointerSample> pointer_history_;
  std::atomic<int32_t> flick_distance_{40};
  std::atomic<uint32_t> flick_window_ms_{150};
  std::atomic<uint8_t> flick_enabled_{0};
  std::deque<PsMouseEvent> mouse_queue_;
  std::deque<uint8_t> key_queue_;
  bool mouse_overflow_logged_ = false;
  bool key_overflow_logged_ = false;

  std::unique_ptr<TimeSender> time_sender_;
  std::unique_ptr<TargetRuntime::TargetDatabaseCallbackHandler> default_handler_;

  // Handler slots.
  std::atomic<PostScript::FrameRenderedCallbackHandler*> frame_rendered_{nullptr};
  std::atomic<PostScript::DocumentRenderedCallbackHandler*> document_rendered_{nullptr};
  std::atomic<PostScript::LogMessageCallbackHandler*> log_message_{nullptr};
  std::atomic<PostScript::InterpretErrorCallbackHandler*> interpret_error_{nullptr};
  std::atomic<PostScript::InterpretPauseCallbackHandler*> interpret_pause_{nullptr};
  std::atomic<PostScript::InterpretRanToCompletionCallbackHandler*> ran_to_completion_{nullptr};
  std::atomic<PostScript::VariableCallbackHandler*> variable_{nullptr};
  std::atomic<PostScript::GlodemandRegisteredCallbackHandler*> glodemand_{nullptr};
  std::atomic<PostScript::DatabaseCallbackHandler*> database_{nullptr};
  std::atomic<PostScript::ConfigurationCallbackHandler*> configuration_{nullptr};
  std::atomic<PostScript::AudioCallbackHandler*> audio_{nullptr};
  std::atomic<PostScript::CallstackCallbackHandler*> callstack_{nullptr};
  std::atomic<PostScript::VariableAccessCallbackHandler*> variable_access_{nullptr};
  std::atomic<PostScript::PerformanceMeasureCallbackHandler*> performance_{nullptr};
  std::atomic<PostScript::SysParamCallbackHandler*> sys_param_{nullptr};

  bool owns_database_ = false;
  std::unique_ptr<ProjectRunner> project_runner_;
};

// Where a byte-code position came from in the project sources (the line mapping of the
// host interface).
class SourceLocator {
 public:
  virtual ~SourceLocator() = default;
  virtual void findSourceLocation(uint32_t position, std::string& file, int32_t& line) const = 0;
};

// The container of the host interface: adds the line mapping and a few host settings.
class VemticRuntimeContainer : public RuntimeContainer {
 public:
  VemticRuntimeContainer(CPSTab* table, int width, int height, PostScript::RenderingEngineType::Enum engine,
                         CPSVars* variables);
  VemticRuntimeContainer(int width, int height);
  ~VemticRuntimeContainer() override;
  uint32_t ReportInterpretError(uint32_t code, int32_t position, const std::string& message) override;

  void SetRuntimeOption(uint32_t option) { runtime_option_.store(static_cast<uint8_t>(option)); }
  uint8_t GetRuntimeOption() const { return runtime_option_.load(); }
  const std::string& GetProjectPath() const { return project_path_; }
  void SetProjectPath(const std::string& path) { project_path_ = path; }
  void SetMapping(const SourceLocator* mapping) { mapping_ = mapping; }
  std::map<std::string, std::string>& GetFirstMap() { return first_map_; }
  std::map<std::string, std::string>& GetSecondMap() { return second_map_; }

 private:
  void EnsureCameraModule();

  std::string project_path_;  // "/opt/korvalde/projects" below the settings' root
  std::atomic<uint8_t> runtime_option_{0};
  std::map<std::string, std::string> first_map_;
  std::map<std::string, std::string> second_map_;
  const SourceLocator* mapping_ = nullptr;
};
