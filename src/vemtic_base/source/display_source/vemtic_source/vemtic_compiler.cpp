#include "vemtic_source/vemtic_compiler.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <sstream>

#include "database/database.h"
#include "display_osal/display_osal.h"
#include "display_std_lib/logging.h"
#include "message_stack/msgstack.h"
#include "pscompiler/PostscriptToBytecodeMapping.h"
#include "pscompiler/pscomp.h"
#include "vemtic_engine/PSTab.h"

namespace VemticDll {

namespace {

constexpr int kTableCapacity = 16384;
constexpr uint32_t kFrontEndOption = 1;
constexpr std::size_t kMessageSize = 640;
constexpr uint32_t kKindProgress = PostScript::CallbackHandlerKind::CompileProgress;
constexpr uint32_t kKindError = PostScript::CallbackHandlerKind::CompileError;
constexpr uint32_t kKindFinished = PostScript::CallbackHandlerKind::CompileOperationFinished;

std::mutex g_directory_lock;
std::string g_directory;
// The directory of the handle that compiles on this thread; the front end's open hook has no
// user data, and without this a compile would read the folder of the newest handle.
thread_local const std::string* t_compiling_directory = nullptr;

class CompilingDirectory {
 public:
  explicit CompilingDirectory(const std::string& directory) { t_compiling_directory = &directory; }
  ~CompilingDirectory() { t_compiling_directory = nullptr; }
  CompilingDirectory(const CompilingDirectory&) = delete;
  CompilingDirectory& operator=(const CompilingDirectory&) = delete;
};

FILE* OpenProjectFile(const char* name, const char* mode) {
  if (!name) return nullptr;
  const std::string folder = t_compiling_directory ? *t_compiling_directory : GetProjectDirectory();
  std::string file = name;
  if (std::strstr(name, ".ps") == nullptr) file += ".ps";
  return pscomp_open_in_folder(folder, file, mode);
}

int CloseProjectFile(FILE* file) { return std::fclose(file); }

void ForwardFileNotFound(void* user, const PostScript::CompileError& error) {
  // The front end's own record of a failed pass is replaced by the handle's result report;
  // only the notice of a missing file (code 0) goes on as it is.
  if (error.code != 0) return;
  static_cast<PostScript::CompileErrorCallbackHandler*>(user)->OnCompileError(error);
}

void ForwardProgress(void* user, uint32_t lines, const std::string& file) {
  static_cast<PostScript::CompileProgressCallbackHandler*>(user)->OnProgressChanged(lines, file);
}

void LoadMessagePoolOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The ring may be set up already by the first error text asked for; that is not a fault.
    const errorcode_t ring = msgstack_init();
    if (ring != 0 && ring != MSGSTACK_ERR_INITIALISED) VLOGF_ERROR("message stack not set up: rc=0x%.8x", ring);
    if (const errorcode_t pool = msg_pool_enable(); pool != 0) {
      VLOGF_ERROR("message pool files not turned on: rc=0x%.8x", pool);
    }
  });
}

std::string CompileFailedText(uint32_t code) {
  msgstack_entry_t record{};
  record.code = VEMTIC_MSG_COMPILE_FAILED;
  record.info1 = code;
  char text[kMessageSize] = {};
  if (msg_text_lookup(text, sizeof text, &record, nullptr, nullptr, nullptr) != 0) text[0] = '\0';
  text[kMessageSize - 1] = '\0';
  return text;
}

template <typename Fn>
void UnderLock(semaphore* lock, Fn fn) {
  semTake(lock, -1);
  fn();
  semGive(lock);
}

}  // namespace

std::string GetProjectDirectory() {
  std::lock_guard<std::mutex> hold(g_directory_lock);
  return g_directory;
}

// ---------------------------------------------------------------- life cycle

VemticCompilerPrivate::VemticCompilerPrivate(const char* directory, const char* mainFile)
    : main_file_(mainFile ? mainFile : "") {
  lock_ = semBCreate(0, 1);
  const std::string folder = directory ? directory : "";
  if (folder.empty()) {
    create_result_ = kApiBadArgument;
    VLOGF_ERROR("an empty project directory: rc=0x%.8x", create_result_);
    return;
  }
  directory_ = folder + "/";
  create_result_ = SetUpFrontEnd();
  LoadMessagePoolOnce();
  {
    std::lock_guard<std::mutex> hold(g_directory_lock);
    g_directory = directory_;
  }
  database_slot_t* slot = database_current_slot();
  if (slot && !slot->database) {
    database_t* created = nullptr;
    if (database_create(slot, &created) == 0 && created) {
      // An on-init callback that fails, or no memory for the query table: the database stays
      // (the compiler fills it), and the log says why its queries may be missing.
      if (const errorcode_t rc = database_activate(); rc != 0) {
        VLOGF_ERROR("database not activated: rc=0x%.8x (%s)", rc, errorcode_name(rc));
      }
      created_database_ = true;
      database_ = created;
    }
  }
}

VemticCompilerPrivate::~VemticCompilerPrivate() {
  // The runtimes let go of the byte-code table before the compiler does; one whose project does
  // not stop in time keeps its share of the front end, and with it the table, until its run
  // has ended.
  std::vector<PostScript::CompileOperationFinishedCallbackHandler*> finished;
  UnderLock(lock_, [&] { finished.swap(finished_); });
  for (auto* handler : finished) {
    if (auto* client = dynamic_cast<CompilerClientHandler*>(handler)) client->OnCompilerDestroyed();
  }
  ReleaseFrontEnd();
  semDelete(lock_);
  // Only the database that this handle created goes, and only while it is still the current one.
  database_slot_t* slot = database_current_slot();
  // Destroying the current database cannot be refused.
  if (created_database_ && slot && slot->database == database_) (void)database_destroy();
}

uint32_t VemticCompilerPrivate::SetUpFrontEnd() {
  std::unique_ptr<pscomp_context> context(new (std::nothrow) pscomp_context());
  if (!context) return VEMTIC_ERR_NO_FRONT_END_MEMORY;
  const uint32_t rc = pscomp_init(context.get(), kFrontEndOption, kTableCapacity);
  if (rc) {
    pscomp_reset(context.get());
    return rc;
  }
  // Whoever lets go of the front end last resets and frees it (see TableOwner).
  std::shared_ptr<pscomp_context> shared(context.release(), [](pscomp_context* front_end) {
    pscomp_reset(front_end);
    delete front_end;
  });
  std::lock_guard<std::mutex> hold(front_end_lock_);
  front_end_ = std::move(shared);
  compile_started_ = false;
  return 0;
}

std::shared_ptr<pscomp_context> VemticCompilerPrivate::TakeFrontEnd() {
  std::shared_ptr<pscomp_context> taken;
  std::lock_guard<std::mutex> hold(front_end_lock_);
  taken.swap(front_end_);
  return taken;
}

std::shared_ptr<void> VemticCompilerPrivate::TableOwner() {
  std::lock_guard<std::mutex> hold(front_end_lock_);
  return front_end_;
}

void VemticCompilerPrivate::ReleaseFrontEnd() { TakeFrontEnd(); }

// ---------------------------------------------------------------- compiling

uint32_t VemticCompilerPrivate::CompileProject() {
  if (directory_.empty()) {
    ReportResult(kApiBadArgument);
    return kApiBadArgument;
  }
  if (compile_started_ || !front_end_) {
    ReleaseFrontEnd();
    const uint32_t rc = SetUpFrontEnd();
    if (rc) {
      ReportResult(rc);
      return rc;
    }
  }
  compile_started_ = true;
  pscomp_context* ctx = front_end_.get();
  ctx->on_error = error_handler_ ? ForwardFileNotFound : nullptr;
  ctx->error_user = error_handler_;
  ctx->on_progress = progress_handler_ ? ForwardProgress : nullptr;
  ctx->progress_user = progress_handler_;
  const auto* stepped = dynamic_cast<SteppedCompileProgressHandler*>(progress_handler_);
  ctx->progress_step = stepped && stepped->step_lines ? stepped->step_lines : 1;

  {
    // A fresh record for every compile: the lines of the previous one no longer match the table.
    std::lock_guard<std::mutex> hold(mapping_lock_);
    mapping_ = std::make_unique<PostScript::PostscriptToBytecodeMapping>();
    ctx->mapping = mapping_.get();
  }

  CompilingDirectory here(directory_);
  uint32_t rc = pscomp_open_main(ctx, main_file_.c_str(), OpenProjectFile, CloseProjectFile);
  if (rc == 0) rc = pscomp_compile(ctx);
  // Snapshots of the table name the compiler that made it.
  if (rc == 0 && ctx->table) ctx->table->SetCompilerVersion(kCompilerVersion);
  ReportResult(rc);
  return rc;
}

uint32_t VemticCompilerPrivate::GetCodeRange(const std::string& file, int32_t firstLine, int32_t lastLine,
                                             PostScript::CodeRange* range) {
  std::lock_guard<std::mutex> hold(mapping_lock_);
  if (!mapping_) return MAPPING_ERR_UNKNOWN_FILE;
  return mapping_->codeRange(file, firstLine, lastLine, range);
}

CPSTab* VemticCompilerPrivate::GetPSTab() { return front_end_ ? front_end_->table.get() : nullptr; }

uint32_t VemticCompilerPrivate::GetCompileProjectResolution(int32_t* width, int32_t* height) {
  CPSTab* table = GetPSTab();
  uint32_t rc = 0;
  if (!table) {
    rc = kApiNoTable;
  } else {
    if (width) *width = table->GetBoundingBox(2);
    if (height) *height = table->GetBoundingBox(3);
  }
  ReportResult(rc);
  return rc;
}

void VemticCompilerPrivate::ReportResult(uint32_t rc) {
  if (rc == 0) {
    UnderLock(lock_, [&] {
      for (auto* handler : finished_) handler->OnCompileOperationFinished(0);
    });
    if (CPSTab* table = GetPSTab()) table->GetVars()->ClearChanged();
    return;
  }
  if (!error_handler_) return;
  std::string expression, file, stack;
  uint32_t line = 0;
  uint32_t code = front_end_ ? pscomp_get_error(front_end_.get(), &expression, &line, &file, &stack) : 0;
  if (code == 0) code = rc;
  error_handler_->OnCompileError(PostScript::CompileError(code, CompileFailedText(code), expression, line, 0, file, stack));
}

// ---------------------------------------------------------------- handlers

uint32_t VemticCompilerPrivate::SetCallbackHandler(PostScript::CallbackHandler* handler) {
  if (!handler) return kApiBadArgument;
  bool accepted = false;
  if (auto* error = dynamic_cast<PostScript::CompileErrorCallbackHandler*>(handler)) {
    error_handler_ = error;
    accepted = true;
  }
  if (auto* finished = dynamic_cast<PostScript::CompileOperationFinishedCallbackHandler*>(handler)) {
    UnderLock(lock_, [&] { finished_.push_back(finished); });
    accepted = true;
  }
  if (auto* progress = dynamic_cast<PostScript::CompileProgressCallbackHandler*>(handler)) {
    progress_handler_ = progress;
  }
  return accepted ? 0 : kApiBadArgument;
}

uint32_t VemticCompilerPrivate::RemoveCallbackHandler(PostScript::CallbackHandler* handler) {
  if (!handler) return kApiBadArgument;
  if (auto* finished = dynamic_cast<PostScript::CompileOperationFinishedCallbackHandler*>(handler)) {
    UnderLock(lock_, [&] { finished_.erase(std::remove(finished_.begin(), finished_.end(), finished), finished_.end()); });
  }
  if (dynamic_cast<PostScript::CompileProgressCallbackHandler*>(handler)) progress_handler_ = nullptr;
  if (dynamic_cast<PostScript::CompileErrorCallbackHandler*>(handler)) {
    error_handler_ = nullptr;
    return 0;
  }
  return kApiBadArgument;
}

uint32_t VemticCompilerPrivate::RemoveCallbackHandler(uint32_t kind) {
  switch (kind) {
    case kKindError:
      error_handler_ = nullptr;
      return 0;
    case kKindFinished: {
      bool removed = false;
      UnderLock(lock_, [&] {
        auto end = std::remove_if(finished_.begin(), finished_.end(), [](auto* handler) {
          return dynamic_cast<CompilerClientHandler*>(handler) != nullptr;
        });
        removed = end != finished_.end();
        finished_.erase(end, finished_.end());
      });
      return removed ? 0 : kApiBadArgument;
    }
    case kKindProgress:
      progress_handler_ = nullptr;
      return kApiBadArgument;
    default:
      return kApiBadArgument;
  }
}

uint32_t VemticCompilerPrivate::Cancel() {
  std::lock_guard<std::mutex> hold(front_end_lock_);
  if (front_end_) pscomp_cancel(front_end_.get());
  return 0;
}

// ---------------------------------------------------------------- snapshots

uint32_t VemticCompilerPrivate::GetCompileSnapshotBufferLength(uint32_t* length) {
  if (!length) return kApiBadArgument;
  CPSTab* table = GetPSTab();
  if (!table) return kApiNoTable;
  *length = static_cast<uint32_t>(table->GetSerializedSize(PSTAB_SNAPSHOT_FULL));
  return 0;
}

uint32_t VemticCompilerPrivate::GetCompileSnapshot(uint8_t* buffer, uint32_t length) {
  CPSTab* table = GetPSTab();
  if (!table) return kApiNoTable;
  if (!buffer) return kApiBadArgument;
  std::ostringstream out;
  table->SerializeToOstream(out, PSTAB_SNAPSHOT_FULL);
  const std::string bytes = out.str();
  if (bytes.size() > length) return kApiBadArgument;
  std::memcpy(buffer, bytes.data(), bytes.size());
  return 0;
}

uint32_t VemticCompilerPrivate::SetCompileSnapshot(const uint8_t* data, uint32_t length) {
  if (!front_end_) return kApiNoTable;
  // The snapshot goes into a fresh front end: a runtime keeps the table it runs in its share of
  // the one before.
  ReleaseFrontEnd();
  if (const uint32_t rc = SetUpFrontEnd()) return rc;
  // The front end now holds a loaded table: the next compile starts from a fresh one.
  compile_started_ = true;
  {
    // A loaded table comes without the lines that produced it.
    std::lock_guard<std::mutex> hold(mapping_lock_);
    front_end_->mapping = nullptr;
    mapping_.reset();
  }
  front_end_->table = std::make_unique<CPSTab>(kTableCapacity);
  const std::string bytes = data ? std::string(reinterpret_cast<const char*>(data), length) : std::string();
  std::istringstream header(bytes);
  uint32_t rc = front_end_->table->Deserialize(header, PSTAB_SNAPSHOT_HEADER);
  if (rc == 0 && !front_end_->table->IsCompilerVersion(kCompilerVersion)) rc = VEMTIC_ERR_SNAPSHOT_VERSION;
  if (rc == 0) {
    auto loaded = std::make_unique<CPSTab>(kTableCapacity);
    std::istringstream whole(bytes);
    rc = loaded->Deserialize(whole, PSTAB_SNAPSHOT_FULL);
    if (rc == 0) {
      front_end_->table = std::move(loaded);
      return 0;
    }
  }
  front_end_->table = std::make_unique<CPSTab>(kTableCapacity);
  return rc;
}

uint32_t VemticCompilerPrivate::GetCompileErrors(std::vector<PostScript::CompileError>& errors) {
  errors.clear();
  return VEMTIC_ERR_NO_ERROR_LIST;
}

// ---------------------------------------------------------------- the handle

VemticCompiler::VemticCompiler(const char* directory, const char* mainFile)
    : private_(std::make_unique<VemticCompilerPrivate>(directory, mainFile)) {}

VemticCompiler::~VemticCompiler() = default;

}  // namespace VemticDll
