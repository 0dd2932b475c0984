#pragma once
// The runtime handle: a project compiled by a compiler handle, run by its own runtime
// container without the monitor emulation. The host configures it, starts and stops the
// interpreter, reads and writes project variables, looks at and edits the operand stack,
// sends touches and answers table queries.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "display_osal/base_types.h"
#include "syscheck/errorcode.h"
#include "vemtic_engine/ps_callbacks.h"
#include "vemtic_engine/ps_types.h"
#include "vemtic_source/handler_keeper.h"
#include "vemtic_source/selection.h"
#include "vemtic_source/vemtic_compiler.h"

class PS;
class VemticRuntimeContainer;
struct PSEngineMakers;

// The variable that carries an array pushed by the host onto the operand stack.
constexpr const char* kStackArrayVariable = "interpreter_stack_array";

class VemticRuntimePrivate : public VemticDll::CompilerClientHandler, public PostScript::CallstackCallbackHandler {
 public:
  // A runtime on the compiler's byte-code table. Throws std::runtime_error "Invalid runtime
  // size" for a width or height outside 1..100000.
  VemticRuntimePrivate(int32_t width, int32_t height, VemticDll::VemticCompilerPrivate* compiler, uint32_t engine);
  // The same, its engines built with `makers` instead of the display's (DisplayEngineMakers);
  // throws "No frame buffer for the page" when a frame-buffer engine cannot be made.
  VemticRuntimePrivate(int32_t width, int32_t height, VemticDll::VemticCompilerPrivate* compiler, uint32_t engine,
                       const PSEngineMakers& makers);
  // A working copy of another runtime, on its engine (or the given one). Throws
  // "ParentCompiler NULL-Pointer Exception" when the source has no compiler and "Invalid
  // image size" for a bad size.
  VemticRuntimePrivate(int32_t width, int32_t height, VemticRuntimePrivate& source);
  VemticRuntimePrivate(int32_t width, int32_t height, VemticRuntimePrivate& source, uint32_t engine);
  ~VemticRuntimePrivate() override;
  VemticRuntimePrivate(const VemticRuntimePrivate&) = delete;
  VemticRuntimePrivate& operator=(const VemticRuntimePrivate&) = delete;

  // The compiler's notices.
  void OnCompileOperationFinished(uint32_t result) override;
  void OnCompilerDestroyed() override;
  std::vector<PostScript::CallstackRecord> OnCallstackRequest(uint32_t flag) override;

  [[nodiscard]] errorcode_t Configure(const std::string& key, const std::string& value);
  [[nodiscard]] errorcode_t SetDeferredRenderingTimeout(int32_t ms);
  // Runs the project in the calling thread until it ends, is stopped or pauses. A runtime
  // destroyed while the run goes on past the destructor's wait leaves the container and the
  // host's handlers to this thread, which destroys them as the run ends.
  [[nodiscard]] errorcode_t StartOrResumeInterpret();
  // 1 stop, 0 pause.
  [[nodiscard]] errorcode_t StopInterpret(uint32_t mode);
  [[nodiscard]] errorcode_t SetCallbackHandler(PostScript::CallbackHandler* handler);
  [[nodiscard]] errorcode_t RemoveCallbackHandler(uint32_t kind);
  [[nodiscard]] errorcode_t RemoveCallbackHandler(PostScript::CallbackHandler* handler);

  [[nodiscard]] errorcode_t GetVariable(const char* name, PostScript::GenericValue& value);
  // Mode 2: the value's own type decides; mode 1: stored at once by the variable's type;
  // any other mode: queued for the interpreter.
  [[nodiscard]] errorcode_t SetVariable(const char* name, const PostScript::GenericValue& value, uint32_t mode);
  [[nodiscard]] errorcode_t GetVariableScope(const char* name, uint32_t* scope);
  [[nodiscard]] errorcode_t GetVariableIdentifiers(std::vector<std::string>& names, uint32_t flag);

  [[nodiscard]] errorcode_t GetInterpreterStack(std::vector<PostScript::GenericValue>& values);
  [[nodiscard]] errorcode_t GetCallStack(std::vector<PostScript::CallstackRecord>& entries);
  // The host's touch action (0 release, 1 press, 2 move) at (x, y from the top).
  [[nodiscard]] errorcode_t MouseOrTouchAction(int32_t x, int32_t y, uint32_t action);
  [[nodiscard]] errorcode_t AnswerQuery(uint32_t id, const char* text);
  [[nodiscard]] static errorcode_t GetLegacyColorTable(uint32_t** table);
  [[nodiscard]] static errorcode_t GetRenderingEngineName(uint32_t code, std::string& name);
  [[nodiscard]] errorcode_t ExecuteOperator(uint32_t opcode);
  [[nodiscard]] errorcode_t PushValueOnInterpreterStack(const PostScript::GenericValue& value);
  [[nodiscard]] errorcode_t PushVariableOnInterpreterStack(const char* name);
  [[nodiscard]] errorcode_t ChangeValueOnInterpreterStack(uint32_t index, const PostScript::GenericValue& value);
  std::string GetProcedureName(uint32_t position);
  [[nodiscard]] errorcode_t SetRuntimeOption(uint32_t value);

  // Selections: the list built is always a fresh one (the output list is emptied first).
  [[nodiscard]] static errorcode_t ToSelectableElements(const std::vector<VemticDll::SelectionElementRecord>& records,
                                          PostScript::SelectableElements& elements);
  [[nodiscard]] static errorcode_t ToSelectionShapes(const PostScript::SelectableElements& elements,
                                       std::vector<VemticDll::SelectionShape>& shapes);
  [[nodiscard]] static errorcode_t GetElementIds(const PostScript::SelectableElements& elements, std::vector<uint32_t>& ids);
  // Appends, range by range, the positions of the IF words in the code of each range's lines.
  // A range whose file produced no code adds nothing; kApiNoTable when the compiler is gone.
  [[nodiscard]] errorcode_t GetIfPositions(const std::vector<VemticDll::SourceRangeRecord>& ranges, std::vector<int32_t>& positions);

  // Keeps a handler the host registered until the runtime and any run it started are gone
  // (the runtime may still call a replaced handler while it finishes a frame).
  PostScript::CallbackHandler* Adopt(std::unique_ptr<PostScript::CallbackHandler> handler) {
    return handlers_.Adopt(std::move(handler));
  }

  bool IsInitialized() const { return initialized_ != 0; }
  VemticRuntimeContainer* GetContainer() const { return container_.get(); }
  VemticDll::VemticCompilerPrivate* GetParentCompiler() const { return parent_.load(); }
  uint32_t GetEngine() const { return engine_; }
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  std::string GetMorvalPath() const { return morval_path_; }

 private:
  friend class VemticRuntimeCopyInitializer;
  friend class ColorInitExecutor;

  void CheckSize(const char* message) const;
  // Waits (on the program's clock) until no run is going on; false when one still is. The
  // guard holds the runs' lock.
  bool WaitForRuns(std::unique_lock<std::mutex>& guard);
  // The engine the runtime draws with now.
  uint32_t CurrentEngine() const;
  // A back-end of the engine when no graphic controller made one (the runtime owns it then),
  // built with `makers`, which engine switches use too.
  void EnsureActiveBackend(const PSEngineMakers& makers);
  void InitializeCopy(VemticRuntimePrivate& source);
  void ApplyInverseColorScheme(bool on);
  void Wakeup();

  // The runs going on and what a runtime destroyed before they ended left them to destroy.
  struct RunShare;

  HandlerKeeper handlers_;  // declared first: freed after the container that may call them
  std::unique_ptr<VemticRuntimeContainer> container_;
  std::shared_ptr<RunShare> runs_;
  std::atomic<VemticDll::VemticCompilerPrivate*> parent_{nullptr};
  int32_t width_;
  int32_t height_;
  uint32_t engine_;
  uint32_t initialized_ = 0;
  std::string morval_path_;
  double selection_colour_[4] = {1.0, 0.0, 1.0, 1.0};
  int32_t selection_line_width_ = 3;
  int32_t selection_zoom_ = 100;
};

// A hook that does nothing (terminals pass a function or null where the runtime asks for one).
uint32_t runtime_hook_noop(void* function);
// 0 when the file can be opened for reading, else FILE_ERR_SET_TIMES.
uint32_t runtime_check_file(const char* path);

namespace VemticDll {

// The object behind a PostScriptRuntimeHandle.
class VemticRuntime {
 public:
  VemticRuntime(int32_t width, int32_t height, VemticCompiler* compiler, uint32_t engine);
  VemticRuntime(int32_t width, int32_t height, VemticRuntime* source);
  VemticRuntime(int32_t width, int32_t height, VemticRuntime* source, uint32_t engine);
  // Takes over an existing runtime object.
  explicit VemticRuntime(VemticRuntimePrivate* runtime);
  virtual ~VemticRuntime();
  VemticRuntime(const VemticRuntime&) = delete;
  VemticRuntime& operator=(const VemticRuntime&) = delete;

  VemticRuntimePrivate& Private() { return *private_; }
  // The joined variable names of the last GetVariableIdentifiers call.
  std::string& IdentifierText() { return identifiers_; }
  // Keeps a handler registered through this handle as long as the runtime may call it.
  PostScript::CallbackHandler* Adopt(std::unique_ptr<PostScript::CallbackHandler> handler) {
    return private_->Adopt(std::move(handler));
  }

 private:
  std::string identifiers_;
  std::unique_ptr<VemticRuntimePrivate> private_;
};

}  // namespace VemticDll
