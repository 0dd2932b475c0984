#pragma once
// The compiler handle of the engine interface: one project (a directory and its main file),
// compiled any number of times by the one-pass front end into a byte-code table, with the
// compile handlers of the host, snapshots of the compiled table, and the Base64 helpers that
// the document back-ends use.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "syscheck/errorcode.h"
#include "utilities/base64.h"
#include "vemtic_engine/ps_callbacks.h"
#include "vemtic_source/handler_keeper.h"

class CPSTab;
struct pscomp_context;
class semaphore;

namespace PostScript {
class PostscriptToBytecodeMapping;
struct CodeRange;
}  // namespace PostScript

namespace VemticDll {

// The version that compiled tables and their snapshots carry.
inline constexpr const char* kCompilerVersion = "5.522";

// The answer of the compile-error list, which always stays empty.
constexpr uint32_t VEMTIC_ERR_NO_ERROR_LIST = 0xFFF;

// A compile-finished handler that also hears that its compiler goes away: a runtime handle
// keeps its compiler's byte-code table and must forget the compiler before it is deleted.
// RemoveCallbackHandler(11) removes every handler of this kind.
class CompilerClientHandler : public PostScript::CompileOperationFinishedCallbackHandler {
 public:
  // Told before the compiler lets go of its byte-code table (a client that still uses the table
  // keeps a share of it, see VemticCompilerPrivate::TableOwner).
  virtual void OnCompilerDestroyed() = 0;
};

// A progress handler that says how many source lines lie between two reports; other progress
// handlers are told after every line.
class SteppedCompileProgressHandler : public PostScript::CompileProgressCallbackHandler {
 public:
  explicit SteppedCompileProgressHandler(uint32_t stepLines = 1) : step_lines(stepLines) {}
  uint32_t step_lines;
};

class VemticCompilerPrivate {
 public:
  // directory: the project folder (must not be empty); mainFile: "vemprj" or "vemprj.ps".
  VemticCompilerPrivate(const char* directory, const char* mainFile);
  virtual ~VemticCompilerPrivate();
  VemticCompilerPrivate(const VemticCompilerPrivate&) = delete;
  VemticCompilerPrivate& operator=(const VemticCompilerPrivate&) = delete;

  // 0 when the handle was created with a front end; kApiBadArgument for an empty directory,
  // VEMTIC_ERR_NO_FRONT_END_MEMORY or the front end's code when the front end could not be set up.
  uint32_t GetCreateResult() const { return create_result_; }

  // Compiles the main file and its libraries; each call after the first starts from a fresh
  // front end and a fresh byte-code table. Reports the result to the handlers.
  uint32_t CompileProject();
  // The compiled table (owned by the handle), or null without a front end.
  // A share in the front end that holds the byte-code table: the table stays while the owner
  // lives, also when the compiler goes or compiles anew (null without a front end).
  std::shared_ptr<void> TableOwner();
  CPSTab* GetPSTab();
  // The code words that the lines first..last of a source file produced in the last compile.
  // MAPPING_ERR_UNKNOWN_FILE when the file produced no code there (or the table came from a snapshot, which
  // carries no line records).
  uint32_t GetCodeRange(const std::string& file, int32_t firstLine, int32_t lastLine, PostScript::CodeRange* range);
  // Width and height of the project's "%?bbox"; reports the result like CompileProject.
  uint32_t GetCompileProjectResolution(int32_t* width, int32_t* height);

  uint32_t SetCallbackHandler(PostScript::CallbackHandler* handler);
  uint32_t RemoveCallbackHandler(PostScript::CallbackHandler* handler);
  // 9 progress, 10 error, 11 every runtime handle (CompilerClientHandler).
  uint32_t RemoveCallbackHandler(uint32_t kind);
  // Asks a running CompileProject (on another thread) to stop with PSCOMP_ERR_CANCELLED.
  uint32_t Cancel();

  uint32_t GetCompileSnapshotBufferLength(uint32_t* length);
  // Writes the snapshot; a buffer smaller than the snapshot is refused (kApiBadArgument) and
  // nothing is written.
  uint32_t GetCompileSnapshot(uint8_t* buffer, uint32_t length);
  // Replaces the compiled table by a snapshot of this compiler version (else VEMTIC_ERR_SNAPSHOT_VERSION and an
  // empty table).
  uint32_t SetCompileSnapshot(const uint8_t* data, uint32_t length);
  static const char* GetCompilerVersion() { return kCompilerVersion; }
  // Compile errors reach the host through the error handler; the list stays empty (4095).
  uint32_t GetCompileErrors(std::vector<PostScript::CompileError>& errors);

 private:
  uint32_t SetUpFrontEnd();
  // The front end, no longer the compiler's; its last owner resets and frees it.
  std::shared_ptr<pscomp_context> TakeFrontEnd();
  void ReleaseFrontEnd();
  // The finished notifications on 0, the error handler's record on a failure.
  void ReportResult(uint32_t rc);

  std::vector<PostScript::CompileOperationFinishedCallbackHandler*> finished_;
  semaphore* lock_ = nullptr;
  PostScript::CompileErrorCallbackHandler* error_handler_ = nullptr;
  PostScript::CompileProgressCallbackHandler* progress_handler_ = nullptr;
  std::string directory_;  // with a trailing "/"
  std::string main_file_;
  std::shared_ptr<pscomp_context> front_end_;
  std::mutex front_end_lock_;  // Cancel may come from another thread while the front end is replaced
  bool compile_started_ = false;
  // The source lines behind the words of the table; runtimes ask from their own threads.
  std::unique_ptr<PostScript::PostscriptToBytecodeMapping> mapping_;
  std::mutex mapping_lock_;
  uint32_t create_result_ = 0;
  bool created_database_ = false;
  const void* database_ = nullptr;  // the database this handle created, to destroy it
};

// The object behind a PostScriptCompilerHandle: forwards to its private part.
class VemticCompiler {
 public:
  VemticCompiler(const char* directory, const char* mainFile);
  virtual ~VemticCompiler();
  VemticCompiler(const VemticCompiler&) = delete;
  VemticCompiler& operator=(const VemticCompiler&) = delete;

  VemticCompilerPrivate* GetPrivate() { return private_.get(); }
  uint32_t GetCreateResult() const { return private_->GetCreateResult(); }
  uint32_t CompileProject() { return private_->CompileProject(); }
  CPSTab* GetPSTab() { return private_->GetPSTab(); }
  uint32_t GetCompileProjectResolution(int32_t* width, int32_t* height) {
    return private_->GetCompileProjectResolution(width, height);
  }
  uint32_t SetCallbackHandler(PostScript::CallbackHandler* handler) { return private_->SetCallbackHandler(handler); }
  uint32_t RemoveCallbackHandler(PostScript::CallbackHandler* handler) {
    return private_->RemoveCallbackHandler(handler);
  }
  uint32_t RemoveCallbackHandler(uint32_t kind) { return private_->RemoveCallbackHandler(kind); }
  uint32_t Cancel() { return private_->Cancel(); }
  uint32_t GetCompileSnapshotBufferLength(uint32_t* length) { return private_->GetCompileSnapshotBufferLength(length); }
  uint32_t GetCompileSnapshot(uint8_t* buffer, uint32_t length) { return private_->GetCompileSnapshot(buffer, length); }
  uint32_t SetCompileSnapshot(const uint8_t* data, uint32_t length) { return private_->SetCompileSnapshot(data, length); }
  static const char* GetCompilerVersion() { return kCompilerVersion; }
  uint32_t GetCompileErrors(std::vector<PostScript::CompileError>& errors) { return private_->GetCompileErrors(errors); }
  // Keeps a handler registered through this handle until the handle goes.
  PostScript::CallbackHandler* Adopt(std::unique_ptr<PostScript::CallbackHandler> handler) {
    return adapters_.Adopt(std::move(handler));
  }

 private:
  HandlerKeeper adapters_;  // declared first: freed after the private part
  std::unique_ptr<VemticCompilerPrivate> private_;
};

// The project directory of the process ("<directory>/"), set by every new handle.
std::string GetProjectDirectory();

// Base64 of the interface (snapshot texts): the base library's.
using ::base64_decode;
using ::base64_encode;

}  // namespace VemticDll
