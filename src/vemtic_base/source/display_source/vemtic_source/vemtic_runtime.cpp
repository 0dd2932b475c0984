/*
 * Ties one display container, with its back-end, interpreter and variable table, to a compiler and
 * to the host's handlers. Construction checks the size, makes the container and back-end, and only
 * then registers with the compiler; a copy does this on the source's interpreter thread. Runs are
 * counted in a RunShare that the running thread also holds, so a run may outlive the runtime
 * object. A new byte-code table waits there until the count is zero, and a destructor whose wait
 * fails leaves the container and handlers there for the last run to destroy.
 */
#include "vemtic_source/vemtic_runtime.h"

#include <strings.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "display_source/GraphicController.h"
#include "display_std_lib/clock.h"
#include "display_std_lib/logging.h"
#include "ps_recording/ps_selection.h"
#include "vemtic_engine/PS.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/PSVars.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_engine/SafeExecuter.h"
#include "vemtic_engine/TargetRuntime.h"
#include "vemtic_engine/ps_legacy_services.h"
#include "vemtic_engine/psd.h"
#include "vemtic_engine/psd_codes.h"
#include "vemtic_source/legacy_colors.h"
#include "vemtic_source/touch_input.h"
#include "vemtic_source/variable_access.h"

using PostScript::GenericValue;
using PostScript::GenericValueType;

namespace {

// Both limits are inclusive, and CheckSize applies this one to every engine: a side of 40000
// passes for a non-cairo engine and is refused for a cairo one.
constexpr int32_t kMaxSide = 100000;
// The largest image side cairo can make; a cairo engine refuses larger surfaces.
constexpr int32_t kMaxCairoSide = 32767;
constexpr uint32_t kQueryAnswer = 1;
// How long the destructor waits for a run to end; the interpreter's "busy" code when it did not.
constexpr int kRunEndWaitMs = 1000;
// Serves only the log lines: the wait on the run count answers true or false and has no code of
// its own to print.
constexpr errorcode_t kRunStillGoing = PS_ERR_BUSY;

// Ordered by engine code, starting at code 1; GetRenderingEngineName checks the range and takes
// one off before it indexes.
const char* const kEngineNames[] = {"KorvaldeFb", "CairoFb",        "CairoPng", "CairoSvg",
                                    "KorvaldeCanvas", "CairoRecording", "CairoPdf"};

bool EndsWithNoCase(const std::string& text, const char* suffix) {
  // The text must be longer than the suffix, so "a.pdf" passes, while a bare ".pdf" with no name
  // before it does not.
  const size_t n = std::strlen(suffix);
  return text.size() > n && strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

// A whole decimal integer; false for anything else.
bool ParseInt(const std::string& text, long* out) {
  // Needs its own check: strtol converts nothing in an empty text and leaves end on the closing
  // zero, which would pass below as the number 0.
  if (text.empty()) return false;
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old value would look
  // like a failure.
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  // errno catches a number too large for long, *end catches a rest such as the "x" in "12x". On
  // failure *out keeps its old value.
  if (errno != 0 || !end || *end != '\0') return false;
  *out = v;
  return true;
}

// Works like ParseInt with strtod, so an exponent is accepted too: "1e2" gives 100.
bool ParseReal(const std::string& text, double* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || !end || *end != '\0') return false;
  *out = v;
  return true;
}

// Pieces of the text between separators; no empty piece after a trailing separator.
std::vector<std::string> Split(const std::string& text, char separator) {
  // "a_b_" gives "a" and "b", while an empty piece at the front or in the middle is kept: "_a"
  // gives "" and "a". An empty text gives no pieces.
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start < text.size()) {
    const size_t next = text.find(separator, start);
    if (next == std::string::npos) {
      pieces.push_back(text.substr(start));
      break;
    }
    pieces.push_back(text.substr(start, next - start));
    start = next + 1;
  }
  return pieces;
}

// Exact and case-sensitive: "True" or "1" count as false.
bool IsTrue(const std::string& value) { return value == "true"; }

// The variable-table type a value would be stored as.
uint32_t VariableTypeOf(GenericValueType::Enum type) {
  switch (type) {
    case GenericValueType::Integer: return PSVAR_INTEGER;
    case GenericValueType::Real: return PSVAR_REAL;
    case GenericValueType::String: return PSVAR_STRING;
    case GenericValueType::Boolean: return PSVAR_BOOLEAN;
    case GenericValueType::Array: return PSVAR_ARRAY;
    // Matrices, undefined values and texts of unknown type have no variable type; SetVariable
    // answers PSVAR_NONE with a wrong-type error.
    default: return PSVAR_NONE;
  }
}

// The number a numeric value stands for (Boolean: 0 or 1).
double NumberOf(const GenericValue& value) {
  switch (value.GetType()) {
    case GenericValueType::Integer: return value.GetInteger();
    case GenericValueType::Real: return value.GetReal();
    case GenericValueType::Boolean: return value.GetBoolean() ? 1.0 : 0.0;
    // ConvertTo asks for the number only after it has found the value numeric, so this 0.0 does
    // not stand for a failed conversion there.
    default: return 0.0;
  }
}

// The value turned into the variable type; Undefined when it cannot be.
GenericValue ConvertTo(uint32_t variable_type, const GenericValue& value) {
  const GenericValueType::Enum t = value.GetType();
  // A Boolean counts as a number, a String does not: true becomes Integer 1, but the String "12"
  // cannot become an Integer here. Text that is to be read as a number must come as
  // UnknownTypeInString, which SetVariable parses first.
  const bool numeric = t == GenericValueType::Integer || t == GenericValueType::Real || t == GenericValueType::Boolean;
  switch (variable_type) {
    case PSVAR_INTEGER:
      // Reals are cut towards zero.
      return numeric ? GenericValue::Integer(static_cast<int32_t>(NumberOf(value))) : GenericValue();
    case PSVAR_REAL:
      // A float holds 24 bits of precision, so a large Integer may be rounded: 16777217 is stored
      // as 16777216.
      return numeric ? GenericValue::Real(static_cast<float>(NumberOf(value))) : GenericValue();
    case PSVAR_BOOLEAN:
      // Compared as a real and not cut first, so 0.2 becomes true although it would become 0 as an
      // Integer.
      return numeric ? GenericValue::Boolean(NumberOf(value) != 0.0) : GenericValue();
    case PSVAR_STRING:
      if (t == GenericValueType::String) return value;
      return numeric ? GenericValue::String(value.toString().c_str()) : GenericValue();
    case PSVAR_ARRAY:
      return t == GenericValueType::Array ? value : GenericValue();
    default:
      return GenericValue();
  }
}

// Stores a value of one of the five types at once.
errorcode_t StoreNow(CPSVars& vars, int index, const GenericValue& value) {
  // Only the array store reports a code of its own; the four plain types give 0 once the setter
  // has been called.
  switch (value.GetType()) {
    case GenericValueType::Integer: vars.SetInteger(index, value.GetInteger()); return 0;
    case GenericValueType::Real: vars.SetReal(index, value.GetReal()); return 0;
    case GenericValueType::Boolean: vars.SetBoolean(index, value.GetBoolean()); return 0;
    case GenericValueType::String: vars.SetString(index, value.GetString().c_str()); return 0;
    case GenericValueType::Array: return vars.SetArray(index, value);
    default: return PS_ERR_WRONG_TYPE;
  }
}

}  // namespace

// Shared by the runtime and the threads running its project.
struct VemticRuntimePrivate::RunShare {
  // Guards the fields below. It is not held while the interpreter runs; what keeps the table alive
  // during a run is table_share, and what keeps the container in place is the count in runs.
  std::mutex lock;
  // Notified after every run's end; WaitForRuns waits on it for runs to reach 0.
  std::condition_variable changed;
  // Counts the StartOrResumeInterpret calls in progress on all threads: raised before the
  // interpreter is entered and lowered after the container was last touched.
  int runs = 0;
  // Set by a runtime destroyed while runs went on: the thread whose run ends last destroys the
  // container, then the handlers.
  bool left = false;
  // This and the container stay empty while the runtime lives; its destructor moves its own
  // handlers_ and container_ here when it sets left.
  HandlerKeeper handlers;
  std::unique_ptr<VemticRuntimeContainer> container;
  // A share in the compiler's front end whose byte-code table the container runs: the table
  // stays while the runtime or a run uses it, also when the compiler compiles anew or goes.
  std::shared_ptr<void> table_share;
  // What the container is to run once no run goes on any more: the table of a newer compile
  // with its share, or no table at all when the compiler went.
  bool table_waiting = false;
  // Null is a valid value here and means that the container is to let go of its table, which is
  // why table_waiting is a flag of its own.
  CPSTab* next_table = nullptr;
  std::shared_ptr<void> next_share;

  // Hands the waiting table to the container; the share of the one before is returned, for the
  // caller to let go after the container. Called with the lock held and no run going on.
  std::shared_ptr<void> SwitchTable(RuntimeContainer& target) {
    // Nothing waiting is the usual case at the end of a run: the container keeps its table and the
    // caller gets an empty share.
    if (!table_waiting) return nullptr;
    table_waiting = false;
    target.SetPSTab(next_table);
    next_table = nullptr;
    // Handed out and not dropped here: if it is the last share, dropping it destroys the owner of
    // the old table, and that would happen with the lock held.
    std::shared_ptr<void> before = std::move(table_share);
    table_share = std::move(next_share);
    return before;
  }
};

// Makes a runtime a working copy of another, on the source's interpreter thread.
class VemticRuntimeCopyInitializer : public SafeExecuter {
 public:
  VemticRuntimeCopyInitializer(VemticRuntimePrivate& target, VemticRuntimePrivate& source)
      : target_(target), source_(source) {}
  // Exceptions are caught because they must not unwind into the interpreter that calls this step
  // on its own thread.
  uint32_t execute() override {
    try {
      target_.InitializeCopy(source_);
    } catch (...) {
      // Thrown again on the thread that asked for the copy.
      error_ = std::current_exception();
    }
    // Also 0 after a failure, so whoever started the step must look at error() afterwards.
    return 0;
  }
  std::exception_ptr error() const { return error_; }

 private:
  VemticRuntimePrivate& target_;
  VemticRuntimePrivate& source_;
  std::exception_ptr error_;
};

// Applies the inverse colour scheme on the interpreter's thread.
class ColorInitExecutor : public SafeExecuter {
 public:
  // Lives on the stack of Configure and holds the runtime by reference, so it must not be kept
  // beyond the call that executes it.
  ColorInitExecutor(VemticRuntimePrivate& target, bool on) : target_(target), on_(on) {}
  uint32_t execute() override {
    target_.ApplyInverseColorScheme(on_);
    return 0;
  }

 private:
  VemticRuntimePrivate& target_;
  bool on_;
};

// ---- construction ----

VemticRuntimePrivate::VemticRuntimePrivate(int32_t width, int32_t height, VemticDll::VemticCompilerPrivate* compiler,
                                           uint32_t engine)
    : VemticRuntimePrivate(width, height, compiler, engine, vemtic::display::DisplayEngineMakers()) {}

// The checks come first and the registration last, because everything up to EnsureActiveBackend
// may throw. A constructor that throws gets no destructor call, so a handler registered earlier
// would stay with the compiler as a pointer to a dead object.
VemticRuntimePrivate::VemticRuntimePrivate(int32_t width, int32_t height, VemticDll::VemticCompilerPrivate* compiler,
                                           uint32_t engine, const PSEngineMakers& makers)
    : runs_(std::make_shared<RunShare>()), width_(width), height_(height), engine_(engine) {
  CheckSize("Invalid runtime size");
  if (!compiler) throw std::runtime_error("ParentCompiler NULL-Pointer Exception");
  container_ = std::make_unique<VemticRuntimeContainer>(compiler->GetPSTab(), width, height,
                                                        static_cast<PostScript::RenderingEngineType::Enum>(engine),
                                                        nullptr);
  // Taken before the first run can start, hence without the lock. From here the byte-code table
  // stays even if the compiler makes a new one or goes.
  runs_->table_share = compiler->TableOwner();
  EnsureActiveBackend(makers);
  // Set before the registration, so that a notice arriving right after it finds the compiler in
  // parent_.
  parent_.store(compiler);
  compiler->SetCallbackHandler(static_cast<VemticDll::CompilerClientHandler*>(this));
  container_->SetCallbackHandler(static_cast<PostScript::CallstackCallbackHandler*>(this));
  PS* active = container_->GetActiveBackend();
  // Both tests are needed: the raster mode goes only to a back-end that is legacy graphic and also
  // of the type PS_TYPE_LEGACY.
  if (active && active->isLegacyGraphic() && active->getType() == PS_TYPE_LEGACY) {
    ps_legacy_services().set_raster_mode(active, 6);
  }
  if (auto* controller = vemtic::display::GraphicController::Of(*container_)) controller->SetPaletteMode(1);
  initialized_ = 1;
}

// The copy gets the engine the source draws with now, which after a back-end switch is not the one
// the source was made with.
VemticRuntimePrivate::VemticRuntimePrivate(int32_t width, int32_t height, VemticRuntimePrivate& source)
    : VemticRuntimePrivate(width, height, source, source.CurrentEngine()) {}

VemticRuntimePrivate::VemticRuntimePrivate(int32_t width, int32_t height, VemticRuntimePrivate& source, uint32_t engine)
    : runs_(std::make_shared<RunShare>()), width_(width), height_(height), engine_(engine) {
  // A source whose compiler has gone holds null here and cannot be copied.
  VemticDll::VemticCompilerPrivate* compiler = source.parent_.load();
  if (!compiler) throw std::runtime_error("ParentCompiler NULL-Pointer Exception");
  VemticRuntimeCopyInitializer copy(*this, source);
  PsByteCodeInterpreter* interpreter = source.container_ ? source.container_->GetInterpreter() : nullptr;
  if (interpreter) {
    // The step sits on this stack and is asked for its error right below, so the code counts on it
    // having been executed when this call returns.
    interpreter->ExecuteSafely(copy);
  } else {
    copy.execute();
  }
  if (copy.error()) std::rethrow_exception(copy.error());
}

void VemticRuntimePrivate::InitializeCopy(VemticRuntimePrivate& source) {
  // The constructor that makes copies does not check the size itself, so this is the only check,
  // with a message of its own.
  CheckSize("Invalid image size");
  auto container = std::make_unique<VemticRuntimeContainer>(width_, height_);
  // Read again because the compiler may have gone since the constructor looked. The copy then
  // starts with no table, and parent_ stays null.
  VemticDll::VemticCompilerPrivate* compiler = source.parent_.load();
  container->InitializeFrom(*source.container_, static_cast<PostScript::RenderingEngineType::Enum>(engine_),
                            compiler ? compiler->GetPSTab() : nullptr, source.container_->GetRuntimeVariables());
  // Taken over only after InitializeFrom has finished, so container_ never holds a half-filled
  // container.
  container_ = std::move(container);
  if (compiler) runs_->table_share = compiler->TableOwner();
  // The copy uses the makers of its source, not the default ones, so that its engines are built in
  // the same way as the source's.
  EnsureActiveBackend(source.container_->GetEngineMakers());
  // A copy hears of its compiler's end too, so that it never reaches a deleted compiler.
  if (compiler) {
    parent_.store(compiler);
    compiler->SetCallbackHandler(static_cast<VemticDll::CompilerClientHandler*>(this));
  }
  container_->SetCallbackHandler(static_cast<PostScript::CallstackCallbackHandler*>(this));
  initialized_ = 1;
}

uint32_t VemticRuntimePrivate::CurrentEngine() const {
  // A back-end switch between frames changes the engine; the graphic controller knows it.
  auto* controller = container_ ? vemtic::display::GraphicController::Of(*container_) : nullptr;
  // The answer counts only when the call succeeds and the type is positive; without a controller,
  // or with a type of 0, the engine given at construction is used. The name and the clipping flag
  // are filled but not needed.
  int32_t type = 0;
  const char* name = nullptr;
  bool_t clipping = 0;
  if (controller && controller->GetRenderingEngine(&type, &name, &clipping) == 0 && type > 0) {
    return static_cast<uint32_t>(type);
  }
  return engine_;
}

// Reads width_, height_ and engine_, so all three must be set before the call; the constructors do
// that in their initialiser lists.
void VemticRuntimePrivate::CheckSize(const char* message) const {
  if (width_ < 1 || width_ > kMaxSide || height_ < 1 || height_ > kMaxSide) throw std::runtime_error(message);
  using E = PostScript::RenderingEngineType;
  const bool cairo = engine_ == E::CairoFb || engine_ == E::CairoPng || engine_ == E::CairoSvg ||
                     engine_ == E::CairoRecording || engine_ == E::CairoPdf || engine_ == E::CairoFbClipped ||
                     engine_ == E::CairoFbSecondary;
  if (cairo && (width_ > kMaxCairoSide || height_ > kMaxCairoSide)) throw std::runtime_error(message);
}

void VemticRuntimePrivate::EnsureActiveBackend(const PSEngineMakers& makers) {
  // Engine switches build from the same table, with or without a graphic controller.
  container_->SetEngineMakers(makers);
  // The container may already have made a back-end when it was constructed; only the makers had to
  // be set then.
  if (container_->GetActiveBackend()) return;
  std::unique_ptr<PS> made = container_->CreateEngine(engine_, 1, nullptr, width_, height_);
  if (!made) {
    VLOGF_WARN("no drawing engine %u for the runtime", engine_);
    // A frame buffer that cannot be made (no memory for the page) leaves nothing to draw on:
    // the handle is refused rather than run blind.
    using E = PostScript::RenderingEngineType;
    if (engine_ == E::CairoFb || engine_ == E::CairoFbClipped || engine_ == E::CairoFbSecondary) {
      throw std::runtime_error("No frame buffer for the page");
    }
    // For the engines not named above this is no error: the runtime goes on with no active
    // back-end, so code that asks for one must expect null.
    return;
  }
  // Done while the engine is still owned here, so that it has a font of size 10 before the
  // container can draw with it. Legacy engines are left as they are.
  if (!made->isLegacyGraphic()) made->selectfont("", 10.0);
  container_->ReplaceActiveBackend(std::move(made));
}

VemticRuntimePrivate::~VemticRuntimePrivate() {
  if (!container_) return;
  // Null when the compiler went first; OnCompilerDestroyed cleared it, and there is no compiler
  // left to unregister from.
  VemticDll::VemticCompilerPrivate* compiler = parent_.load();
  if (compiler && container_->TakeVariableTableLock(-1) == 0) {
    compiler->RemoveCallbackHandler(static_cast<VemticDll::CompilerClientHandler*>(this));
    container_->RemoveCallbackHandler(PostScript::CallbackHandlerKind::Callstack);
    container_->GiveVariableTableLock();
  }
  PsByteCodeInterpreter* interpreter = container_->GetInterpreter();
  // Asked for before the wait, since a project that loops would otherwise use up the whole waiting
  // time.
  if (interpreter) interpreter->RequestStop(1);
  // The lock is held from the wait through the hand-over. A run that ends just after the wait gave
  // up must take this lock first, and so finds left set and the container in the share; otherwise
  // nobody would destroy them.
  std::unique_lock<std::mutex> guard(runs_->lock);
  if (!WaitForRuns(guard)) {
    // The run goes on in the host's thread (inside a host callback that has not returned, say)
    // and still uses the container and the handlers: they are left to that thread, which
    // destroys them when the run ends. From now on the run reaches none of the host's handlers
    // and nothing of this runtime.
    VLOGF_ERROR("interpreter did not end its run: rc=0x%.8x; runtime container %p left to the running thread",
                kRunStillGoing, static_cast<void*>(container_.get()));
    // Walks all kinds from first to last, both included, and relies on their numbers being
    // consecutive. It must come before the move below, which leaves container_ empty.
    for (uint32_t kind = PostScript::CallbackHandlerKind::FrameRendered;
         kind <= PostScript::CallbackHandlerKind::SysParam; ++kind) {
      container_->RemoveCallbackHandler(kind);
    }
    // Moving the unique_ptr does not move the container, so the plain pointer that the running
    // thread took from it stays valid.
    runs_->container = std::move(container_);
    runs_->handlers = std::move(handlers_);
    runs_->left = true;
    return;
  }
  // No counted run is left, so the lock protects nothing more, and the wait on the interpreter can
  // go on without it.
  guard.unlock();
  if (const errorcode_t rc = interpreter ? interpreter->WaitForRunEnd() : 0) {
    // A run that did not come through this runtime still uses the container.
    VLOGF_ERROR("interpreter did not end its run: rc=0x%.8x; runtime container %p left alive", rc,
                static_cast<void*>(container_.get()));
    // release() gives the container up without destroying it: it stays allocated for good, because
    // that run would otherwise work on freed memory.
    container_.release();
    return;
  }
  // The container destroys the back-end it owns, whichever a switch between frames left.
  container_.reset();
}

// The caller must hold the lock. wait_for lets go of it while waiting, so that an ending run can
// count itself down, and holds it again on return. Called from a host callback inside a run, it
// waits in vain: that run is counted and cannot end before the callback returns.
bool VemticRuntimePrivate::WaitForRuns(std::unique_lock<std::mutex>& guard) {
  return vemtic::TimedWait(kRunEndWaitMs, [&](int ms) {
    return runs_->changed.wait_for(guard, std::chrono::milliseconds(ms), [&] { return runs_->runs == 0; });
  });
}

// ---- compiler notices ----

void VemticRuntimePrivate::OnCompileOperationFinished(uint32_t) {
  VemticDll::VemticCompilerPrivate* compiler = parent_.load();
  CPSTab* table = compiler ? compiler->GetPSTab() : nullptr;
  // Nothing to do when the compiler has gone or has made no table; the container keeps the table
  // it has.
  if (!table || !container_) return;
  if (table != container_->GetTable()) {
    // A new compile made a new table: the runtime runs it from now on, at once when no run goes
    // on, else when the run has ended. The table before stays until then.
    std::shared_ptr<void> before;
    {
      // The old share is declared outside this block, so it is dropped after the lock has been
      // released.
      std::lock_guard<std::mutex> guard(runs_->lock);
      // A second compile during the same run overwrites the waiting entry, so only the newest
      // table is taken over when the run ends.
      runs_->table_waiting = true;
      runs_->next_table = table;
      runs_->next_share = compiler->TableOwner();
      // A run counts itself in under the same lock, so it either starts with the new table or is
      // seen here and makes the switch wait.
      if (runs_->runs == 0) before = runs_->SwitchTable(*container_);
    }
    return;
  }
  // The same table was compiled again: only its variables need a reset, and only when they
  // changed.
  if (!table->GetVars() || !table->GetVars()->IsChanged()) return;
  if (PsByteCodeInterpreter* interpreter = container_->GetInterpreter()) interpreter->RequestVariableReset();
}

void VemticRuntimePrivate::OnCompilerDestroyed() {
  // Comes first, so that calls made from now on no longer find the compiler through parent_.
  parent_.store(nullptr);
  // The byte-code table goes with its compiler: the project stops and the container lets go of
  // the table, when the run has ended. Until then the runtime's share keeps the table.
  PsByteCodeInterpreter* interpreter = container_ ? container_->GetInterpreter() : nullptr;
  if (!interpreter) return;
  interpreter->RequestStop(1);
  // Declared before the guard because locals are destroyed in reverse order: the lock is released
  // first, and only then is the old table's owner let go.
  std::shared_ptr<void> before;
  std::unique_lock<std::mutex> guard(runs_->lock);
  runs_->table_waiting = true;
  runs_->next_table = nullptr;
  runs_->next_share = nullptr;
  if (!WaitForRuns(guard)) {
    // The waiting entry with its null table stays in the share, and the last run to end makes the
    // switch.
    VLOGF_ERROR("interpreter did not end its run: rc=0x%.8x; the byte-code table stays until it ends", kRunStillGoing);
    return;
  }
  // Finds a run that was started on the interpreter directly and is not in the count. The table is
  // then not switched, and table_share goes on keeping it.
  if (const errorcode_t rc = interpreter->WaitForRunEnd()) {
    VLOGF_ERROR("interpreter did not end its run: rc=0x%.8x", rc);
    return;
  }
  before = runs_->SwitchTable(*container_);
}

std::vector<PostScript::CallstackRecord> VemticRuntimePrivate::OnCallstackRequest(uint32_t) {
  std::vector<PostScript::CallstackRecord> entries;
  (void)GetCallStack(entries);  // without a table the list stays empty, which is the answer
  return entries;
}

// ---- settings ----

errorcode_t VemticRuntimePrivate::Configure(const std::string& raw_key, const std::string& value) {
  // Only the key is compared without regard to case; values are taken as written. An unknown key
  // gives kApiBadArgument.
  std::string key = raw_key;
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  VemticRuntimeContainer& c = *container_;
  if (key == "pdf_file") {
    if (!EndsWithNoCase(value, ".pdf")) return kApiBadArgument;
    c.SetPdfFile(value);
  } else if (key == "font_file") {
    if (!EndsWithNoCase(value, ".ttf")) return kApiBadArgument;
    c.SetFontFile(value);
  } else if (key == "size_of_page_or_part") {
    // "800x600" gives 800 by 600. Without an "x" the one number serves for both sides, so "500"
    // gives 500 by 500. "800x" is refused, because the part after the "x" is empty.
    const size_t x = value.find('x');
    long w = 0, h = 0;
    if (!ParseInt(value.substr(0, x), &w)) return kApiBadArgument;
    h = w;
    if (x != std::string::npos && !ParseInt(value.substr(x + 1), &h)) return kApiBadArgument;
    c.SetPageSize(static_cast<int32_t>(w), static_cast<int32_t>(h));
  } else if (key == "flashing_state_visible") {
    // The phase starts visible; without flashing it stays where it is.
    const bool fixed = value == "true" || value == "visible_only" || value == "false" || value == "invisible_only";
    // "true" and "false" alike mean a fixed state and switch the flashing off; any other value
    // switches it on.
    c.SetFlashingEnabled(fixed ? 0 : 1);
  } else if (key == "morval_path") {
    morval_path_ = value;
  } else if (key == "activate_strong_type_checking") {
    if (PsByteCodeInterpreter* interpreter = c.GetInterpreter()) interpreter->SetStrongTypeChecking(IsTrue(value));
  } else if (key == "vemtic_strict_mode") {
    c.SetStrictMode(IsTrue(value));
  } else if (key == "variable_update_callback_for_all_scopes") {
    // Turned round on purpose of the key: callbacks for all scopes mean no restriction.
    c.SetScopeRestriction(IsTrue(value) ? 0 : 1);
  } else if (key == "ignore_stack_breakpoints") {
    c.SetIgnoreStackBreakpoints(IsTrue(value));
  } else if (key == "camera_type") {
    // A name that is not one of the three is no error and gives type 0.
    c.SetCameraType(value == "IFM" ? 1 : value == "QTX" ? 2 : value == "Analog" ? 3 : 0);
  } else if (key == "inverse_color_scheme") {
    ColorInitExecutor step(*this, IsTrue(value));
    if (PsByteCodeInterpreter* interpreter = c.GetInterpreter()) {
      interpreter->ExecuteSafely(step);
    } else {
      step.execute();
    }
  } else if (key == "selection_color") {
    const std::vector<std::string> parts = Split(value, '_');
    // A value without exactly four parts is passed over with 0 and changes nothing, while a part
    // that is not a number is refused below.
    if (parts.size() != 4) return 0;
    // Parsed into a local array first, so that a bad fourth part does not leave the selection with
    // three new components and an old one.
    double colour[4];
    for (int k = 0; k < 4; ++k) {
      if (!ParseReal(parts[k], &colour[k])) return kApiBadArgument;
    }
    std::memcpy(selection_colour_, colour, sizeof colour);
    c.SetSelection(selection_line_width_, selection_zoom_, selection_colour_);
  } else if (key == "selection_line_width" || key == "selection_zoom_factor") {
    double number = 0;
    if (!ParseReal(value, &number)) return kApiBadArgument;
    // 0.5 is refused with a code of its own, while 2.9 passes and is cut to 2 below.
    if (number < 1) return kSelectionBelowOne;
    (key == "selection_line_width" ? selection_line_width_ : selection_zoom_) = static_cast<int32_t>(number);
    // The container takes line width, zoom and colour in one call, so the runtime keeps all three
    // and passes the unchanged ones along.
    c.SetSelection(selection_line_width_, selection_zoom_, selection_colour_);
  } else if (key == "display_role") {
    c.SetDisplayRole(value.c_str());
  } else {
    return kApiBadArgument;
  }
  return 0;
}

void VemticRuntimePrivate::ApplyInverseColorScheme(bool on) {
  container_->SetInverseMode(on ? 1 : 0);
  // Normally on the interpreter's thread; a caller that waited in vain runs it on its own.
  container_->WithActiveBackend([this](PS* active) {
    // The type test is what makes the cast to PS_Selection below valid; other back-ends are
    // neither initialised anew nor cleared here.
    if (active && active->getType() == PS_TYPE_SELECTION) {
      active->initpage(container_->GetPageWidth(), container_->GetPageHeight());
      static_cast<PostScript::PS_Selection*>(active)->clearscreen();
    }
  });
}

errorcode_t VemticRuntimePrivate::SetDeferredRenderingTimeout(int32_t ms) {
  container_->SetDeferredRenderingTimeout(ms);
  return 0;
}

errorcode_t VemticRuntimePrivate::SetRuntimeOption(uint32_t value) {
  container_->SetRuntimeOption(value);
  return 0;
}

// ---- run control ----

errorcode_t VemticRuntimePrivate::StartOrResumeInterpret() {
  // A share of its own for this thread: the runtime may be destroyed while the interpreter runs,
  // and runs_ goes with it.
  const std::shared_ptr<RunShare> share = runs_;
  {
    // Counted before container_ is read: from here on the destructor sees the run and either waits
    // for it or leaves the container to it.
    std::lock_guard<std::mutex> guard(share->lock);
    ++share->runs;
  }
  // Kept as a plain pointer because container_ belongs to the runtime and must not be read after
  // the run.
  VemticRuntimeContainer* const running = container_.get();
  PsByteCodeInterpreter* interpreter = running->GetInterpreter();
  // Without an interpreter the call still goes through the steps below, so that the count comes
  // down again.
  const errorcode_t rc = interpreter ? interpreter->StartOrResumeInterpret(-1, 0xFFFFFFFFu) : kApiNoTable;
  // The runtime may be gone by now: only the share and the container are touched, and the
  // container only while no one else may destroy it. Locals go in reverse order: the container,
  // then the handlers, then the tables.
  std::shared_ptr<void> before;
  std::shared_ptr<void> table;
  HandlerKeeper handlers;
  std::unique_ptr<VemticRuntimeContainer> container;
  {
    std::lock_guard<std::mutex> guard(share->lock);
    // Only the last run cleans up. With two runs going, the first to end finds 2 and merely counts
    // down; the second finds 1, switches the table and takes what a destroyed runtime left.
    if (share->runs == 1) {
      before = share->SwitchTable(*running);
      if (share->left) {
        // Moved into locals outside this block, so that the container and the handlers are
        // destroyed after the lock has been released.
        table = std::move(share->table_share);
        container = std::move(share->container);
        handlers = std::move(share->handlers);
      }
    }
    // Lowered last and under the same lock: once the count is 0, a waiting destructor may destroy
    // the container that SwitchTable has just used.
    --share->runs;
  }
  // Goes through the local share, which keeps the condition variable alive even if the runtime is
  // destroyed as soon as the lock is free.
  share->changed.notify_all();
  return rc;
}

errorcode_t VemticRuntimePrivate::StopInterpret(uint32_t mode) {
  PsByteCodeInterpreter* interpreter = container_->GetInterpreter();
  // Does not wait for the run to end; the destructor and OnCompilerDestroyed do their own waiting
  // after the request.
  return interpreter ? interpreter->RequestStop(mode) : kApiNoTable;
}

void VemticRuntimePrivate::Wakeup() {
  if (PsByteCodeInterpreter* interpreter = container_->GetInterpreter()) interpreter->Wakeup();
}

// ---- handlers ----

errorcode_t VemticRuntimePrivate::SetCallbackHandler(PostScript::CallbackHandler* handler) {
  if (!handler) return kApiBadArgument;
  return container_->SetCallbackHandler(handler);
}

errorcode_t VemticRuntimePrivate::RemoveCallbackHandler(uint32_t kind) { return container_->RemoveCallbackHandler(kind); }

errorcode_t VemticRuntimePrivate::RemoveCallbackHandler(PostScript::CallbackHandler* handler) {
  using namespace PostScript;
  using K = CallbackHandlerKind;
  if (!handler) return kApiBadArgument;
  // One object may implement several of these interfaces, so every kind is tested and each match
  // removed. The object serves only to find the kinds; the removal itself goes by kind.
  const std::pair<bool, uint32_t> kinds[] = {
      {dynamic_cast<FrameRenderedCallbackHandler*>(handler) != nullptr, K::FrameRendered},
      {dynamic_cast<DocumentRenderedCallbackHandler*>(handler) != nullptr, K::DocumentRendered},
      {dynamic_cast<LogMessageCallbackHandler*>(handler) != nullptr, K::LogMessage},
      {dynamic_cast<InterpretErrorCallbackHandler*>(handler) != nullptr, K::InterpretError},
      {dynamic_cast<InterpretPauseCallbackHandler*>(handler) != nullptr, K::InterpretPause},
      {dynamic_cast<InterpretRanToCompletionCallbackHandler*>(handler) != nullptr, K::InterpretRanToCompletion},
      {dynamic_cast<VariableCallbackHandler*>(handler) != nullptr, K::Variable},
      {dynamic_cast<DatabaseCallbackHandler*>(handler) != nullptr, K::Database},
      {dynamic_cast<AudioCallbackHandler*>(handler) != nullptr, K::Audio},
      {dynamic_cast<CallstackCallbackHandler*>(handler) != nullptr, K::Callstack},
      {dynamic_cast<VariableAccessCallbackHandler*>(handler) != nullptr, K::VariableAccess},
      {dynamic_cast<PerformanceMeasureCallbackHandler*>(handler) != nullptr, K::PerformanceMeasure},
      {dynamic_cast<ConfigurationCallbackHandler*>(handler) != nullptr, K::Configuration},
      {dynamic_cast<GlodemandRegisteredCallbackHandler*>(handler) != nullptr, K::GlodemandRegistered},
  };
  bool matched = false;
  for (const auto& k : kinds) {
    if (!k.first) continue;
    container_->RemoveCallbackHandler(k.second);
    matched = true;
  }
  // 0 needs at least one match; an object with none of the listed interfaces is a bad argument.
  return matched ? 0 : kApiBadArgument;
}

// ---- variables ----

errorcode_t VemticRuntimePrivate::GetVariable(const char* name, GenericValue& value) {
  return ReadVariable(*container_, name, value);
}

errorcode_t VemticRuntimePrivate::GetVariableScope(const char* name, uint32_t* scope) {
  return ReadVariableScope(*container_, name, scope);
}

errorcode_t VemticRuntimePrivate::SetVariable(const char* name, const GenericValue& value, uint32_t mode) {
  // Mode 2 stores the value at once with its own type. Mode 1 converts it to the variable's type
  // and stores it at once. Any other mode converts it too, but posts the change instead of storing
  // it.
  if (!name || value.GetType() == GenericValueType::Undefined) return kApiBadArgument;
  errorcode_t rc = 0;
  {
    VariableTableLock table(*container_);
    int index = -1;
    if ((rc = table.Find(name, &index)) != 0) return rc;
    CPSVars& vars = *table.vars();
    if (mode == 2) {
      if (VariableTypeOf(value.GetType()) == PSVAR_NONE) return PS_ERR_WRONG_TYPE;
      rc = StoreNow(vars, index, value);
    } else {
      // The declared type goes first, then the type of the present value. A variable with neither
      // can get its first value only through mode 2.
      uint32_t type = vars.GetDeclaredType(index);
      if (type == PSVAR_NONE) type = vars.GetType(index);
      if (type == PSVAR_NONE) return PS_ERR_WRONG_TYPE;
      GenericValue given = value;
      // Read as the variable's type before the strong check, so that the text "12" can pass for an
      // Integer variable.
      if (given.GetType() == GenericValueType::UnknownTypeInString) {
        given = GenericValue::FromString(value.GetString().c_str(), GenericValueType::FromVariableType(type));
      }
      PsByteCodeInterpreter* interpreter = container_->GetInterpreter();
      // With strong checking a Real 2.5 for an Integer variable is refused; without it ConvertTo
      // cuts it to 2.
      if (interpreter && interpreter->IsStrongTypeChecking() && VariableTypeOf(given.GetType()) != type) {
        return PS_ERR_WRONG_TYPE;
      }
      const GenericValue stored = ConvertTo(type, given);
      if (stored.GetType() == GenericValueType::Undefined) return PS_ERR_WRONG_TYPE;
      if (mode == 1) {
        rc = StoreNow(vars, index, stored);
      } else {
        // Any failure to post is reported as a busy table. This way returns without the Wakeup
        // below, which is for values stored at once.
        return vars.PostValueChange(index, stored) == 0 ? 0 : kApiTableBusy;
      }
    }
  }
  // Outside the block above, so the table lock is already free when the interpreter wakes and
  // wants the table.
  Wakeup();
  return rc;
}

errorcode_t VemticRuntimePrivate::GetVariableIdentifiers(std::vector<std::string>& names, uint32_t flag) {
  VariableTableLock table(*container_);
  // The lock object cannot report a failure from its constructor, so its status must be asked
  // before the table is used.
  if (table.status() != 0) return table.status();
  return container_->GetVariableIdentifiers(names, flag);
}

// ---- operand stack ----

errorcode_t VemticRuntimePrivate::GetInterpreterStack(std::vector<GenericValue>& values) {
  values.clear();
  PsByteCodeInterpreter* interpreter = container_->GetInterpreter();
  // No interpreter is answered as an empty stack, not as an error.
  if (!interpreter) return 0;
  const int count = static_cast<int>(interpreter->GetStackCount());
  for (int k = 0; k < count; ++k) {
    uint32_t tag = 0;
    // An error ends the walk at once, and values then holds the entries read so far.
    if (const errorcode_t rc = interpreter->GetStackEntryType(k, &tag)) return rc;
    switch (tag) {
      case IS_NUM:
      case IS_VARREF: {
        int32_t v = 0;
        if (const errorcode_t rc = interpreter->GetStackInteger(k, &v)) return rc;
        values.push_back(GenericValue::Integer(v));
        break;
      }
      case IS_STRING: {
        const char* text = nullptr;
        if (const errorcode_t rc = interpreter->GetStackString(k, &text)) return rc;
        values.push_back(GenericValue::String(text ? text : ""));
        break;
      }
      case IS_MATRIX: {
        double m[6] = {};
        if (const errorcode_t rc = interpreter->GetStackMatrix(k, m)) return rc;
        values.push_back(GenericValue::Matrix(m[0], m[1], m[2], m[3], m[4], m[5]));
        break;
      }
      case IS_BOOL: {
        uint32_t v = 0;
        if (const errorcode_t rc = interpreter->GetStackBoolean(k, &v)) return rc;
        values.push_back(GenericValue::Boolean(v != 0));
        break;
      }
      case IS_REAL: {
        float v = 0;
        if (const errorcode_t rc = interpreter->GetStackReal(k, &v)) return rc;
        values.push_back(GenericValue::Real(v));
        break;
      }
      case IS_ARRAY: {
        // The stack holds only the index of a variable; the array itself lies in the variable
        // table, so the lock is taken for each such entry.
        uint32_t variable = 0;
        if (const errorcode_t rc = interpreter->GetStackArrayReference(k, &variable)) return rc;
        VariableTableLock table(*container_);
        if (table.status() != 0) return table.status();
        GenericValue array = table.vars() ? table.vars()->GetValue(static_cast<int>(variable)) : GenericValue();
        if (array.GetType() == GenericValueType::Error) return array.GetErrorCode();
        values.push_back(array);
        break;
      }
      // Because these are left out, a position in values need not be the stack index that
      // ChangeValueOnInterpreterStack takes: with entry 1 of 0 to 2 reserved, values[1] is entry
      // 2.
      default:
        break;  // reserved entries are not shown
    }
  }
  return 0;
}

errorcode_t VemticRuntimePrivate::PushValueOnInterpreterStack(const GenericValue& value) {
  PsByteCodeInterpreter* interpreter = container_->GetInterpreter();
  if (!interpreter) return kApiNoTable;
  switch (value.GetType()) {
    case GenericValueType::Real: return interpreter->PushReal(value.GetReal());
    case GenericValueType::Integer: return interpreter->PushInteger(value.GetInteger());
    case GenericValueType::Boolean: return interpreter->PushBoolean(value.GetBoolean() ? 1 : 0);
    case GenericValueType::String: return interpreter->PushString(value.GetString().c_str());
    // The stack takes arrays only by reference, so the value is first stored in the variable
    // kStackArrayVariable, which is added on first use and found again later.
    case GenericValueType::Array: {
      int index = -1;
      {
        VariableTableLock table(*container_);
        if (table.status() != 0) return table.status();
        CPSVars* vars = table.vars();
        if (!vars) return kApiNoTable;
        index = vars->FindIndex(kStackArrayVariable);
        if (index < 0) {
          if (const errorcode_t rc = vars->Add(kStackArrayVariable, &index)) return rc;
        }
        if (const errorcode_t rc = vars->SetArray(index, value)) return rc;
      }
      // Pushed after the block has ended, so the table lock is not held while the interpreter
      // works.
      return interpreter->PushArrayReference(static_cast<uint32_t>(index));
    }
    // Other types, a Matrix for one, push nothing and give 0.
    default:
      return 0;
  }
}

errorcode_t VemticRuntimePrivate::PushVariableOnInterpreterStack(const char* name) {
  PsByteCodeInterpreter* interpreter = container_->GetInterpreter();
  int index = -1;
  {
    VariableTableLock table(*container_);
    // A failed look-up is reported before a missing interpreter.
    if (const errorcode_t rc = table.Find(name, &index)) return rc;
  }
  return interpreter ? interpreter->PushVariableValue(index) : kApiNoTable;
}

errorcode_t VemticRuntimePrivate::ChangeValueOnInterpreterStack(uint32_t index, const GenericValue& value) {
  PsByteCodeInterpreter* interpreter = container_->GetInterpreter();
  if (!interpreter) return kApiNoTable;
  const int k = static_cast<int>(index);
  uint32_t tag = 0;
  if (const errorcode_t rc = interpreter->GetStackEntryType(k, &tag)) return rc;
  const GenericValueType::Enum t = value.GetType();
  // The entry keeps its type and the value must suit it: an integer entry takes a Real cut towards
  // zero, 3.9 becoming 3, but a real entry refuses an Integer.
  switch (tag) {
    case IS_NUM:
    case IS_VARREF:
      if (t == GenericValueType::Integer) return interpreter->SetStackInteger(k, value.GetInteger());
      if (t == GenericValueType::Real) return interpreter->SetStackInteger(k, static_cast<int32_t>(value.GetReal()));
      return PS_ERR_WRONG_TYPE;
    case IS_STRING:
      if (t != GenericValueType::String) return PS_ERR_WRONG_TYPE;
      {
        const std::string text = value.GetString();
        // The size includes the closing zero: "abc" is passed with 4.
        return interpreter->SetStackString(k, text.c_str(), static_cast<uint32_t>(text.size() + 1));
      }
    case IS_BOOL:
      return t == GenericValueType::Boolean ? interpreter->SetStackBoolean(k, value.GetBoolean()) : PS_ERR_WRONG_TYPE;
    case IS_REAL:
      return t == GenericValueType::Real ? interpreter->SetStackReal(k, value.GetReal()) : PS_ERR_WRONG_TYPE;
    case IS_RESERVED:
      return PS_ERR_STACK_UNDER;
    default:
      // Matrices and array references are not changed from outside.
      return PS_ERR_WRONG_TYPE;
  }
}

errorcode_t VemticRuntimePrivate::ExecuteOperator(uint32_t opcode) {
  CPSTab* table = container_->GetTable();
  PsByteCodeInterpreter* interpreter = container_->GetInterpreter();
  if (!table || !interpreter) return kApiNoTable;
  const errorcode_t rc = interpreter->ExecuteOperator(table, opcode);
  // Input operators: the running project looks at the queues at once.
  if (rc == 0 && (opcode == 0x7060 || opcode == 0x7061 || opcode == 0x7062 || opcode == 0x7065 || opcode == 0x7066)) {
    interpreter->Wakeup();
  }
  return rc;
}

std::string VemticRuntimePrivate::GetProcedureName(uint32_t position) {
  CPSTab* table = container_->GetTable();
  return table ? table->GetProcedureName(static_cast<int>(position)) : std::string();
}

errorcode_t VemticRuntimePrivate::GetCallStack(std::vector<PostScript::CallstackRecord>& entries) {
  entries.clear();
  // parent_ is tested beside the table, because a run still going on can keep the table after the
  // compiler went.
  if (!container_->GetTable() || !parent_.load()) return kApiNoTable;
  return 0;
}

// ---- input and queries ----

errorcode_t VemticRuntimePrivate::MouseOrTouchAction(int32_t x, int32_t y, uint32_t action) {
  return PushTouchAction(*container_, x, y, action);
}

errorcode_t VemticRuntimePrivate::AnswerQuery(uint32_t id, const char* text) {
  // Only a null pointer is refused; an empty text is a valid answer.
  if (!text) return kApiBadArgument;
  TargetRuntime* target = container_->GetTargetRuntime();
  if (!target) return kApiNoTable;
  target->PostQueryRequest(TargetRuntime::QueryRequest(kQueryAnswer, text, id));
  return 0;
}

errorcode_t VemticRuntimePrivate::GetLegacyColorTable(uint32_t** table) { return ReadLegacyColorTable(table); }

errorcode_t VemticRuntimePrivate::GetRenderingEngineName(uint32_t code, std::string& name) {
  if (code < 1 || code > 7) {
    name.clear();
    return kApiBadArgument;
  }
  // Codes start at 1, so code 2 reads index 1, "CairoFb".
  name = kEngineNames[code - 1];
  return 0;
}

// ---- module helpers ----

uint32_t runtime_hook_noop(void*) { return 0; }

// Tests by opening the file for reading, so a file that exists but may not be read fails too. A
// null path gives the same code as a failed open.
uint32_t runtime_check_file(const char* path) {
  std::FILE* file = path ? std::fopen(path, "rb") : nullptr;
  if (!file) return FILE_ERR_SET_TIMES;
  std::fclose(file);
  return 0;
}

// ---- the handle ----

namespace VemticDll {

// A null compiler is passed on as null, and the runtime's constructor refuses it with a
// runtime_error.
VemticRuntime::VemticRuntime(int32_t width, int32_t height, VemticCompiler* compiler, uint32_t engine)
    : private_(std::make_unique<VemticRuntimePrivate>(width, height, compiler ? compiler->GetPrivate() : nullptr,
                                                      engine)) {}

// The test comes before the source is dereferenced; a null source gives the same message as a
// missing compiler.
VemticRuntime::VemticRuntime(int32_t width, int32_t height, VemticRuntime* source)
    : private_(source ? std::make_unique<VemticRuntimePrivate>(width, height, source->Private())
                      : throw std::runtime_error("ParentCompiler NULL-Pointer Exception")) {}

VemticRuntime::VemticRuntime(int32_t width, int32_t height, VemticRuntime* source, uint32_t engine)
    : private_(source ? std::make_unique<VemticRuntimePrivate>(width, height, source->Private(), engine)
                      : throw std::runtime_error("ParentCompiler NULL-Pointer Exception")) {}

// Takes ownership: the handle deletes the runtime, so the caller must not.
VemticRuntime::VemticRuntime(VemticRuntimePrivate* runtime) : private_(runtime) {
  if (!private_) throw std::invalid_argument("no runtime object");
}

// The runtime frees the handlers after the container that may call them.
VemticRuntime::~VemticRuntime() = default;

}  // namespace VemticDll
