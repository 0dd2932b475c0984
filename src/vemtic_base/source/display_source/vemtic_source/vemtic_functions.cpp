// The interface functions over compiler and runtime handles and the external-variable access
// of a monitor emulation: each logs its call, forwards to its handle, logs a failure as ERROR
// and reports values as texts in the host's buffers.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "vemtic_source/interface_frame.h"
#include "vemtic_source/callback_adapters.h"
#include "vemtic_source/legacy_colors.h"
#include "vemtic_source/variable_access.h"
#include "vemtic_source/vemtic_compiler.h"
#include "vemtic_source/vemtic_interface.h"
#include "vemtic_source/vemtic_runtime.h"
#include "syscheck/errorcode.h"

using PostScript::GenericValue;
using PostScript::GenericValueType;
using vemtic::log::Severity;
using namespace vemtic_api;

namespace {

// SetVariable looks for this at the very start of an identifier to tell an answer to a table query
// from a variable name. The comparison is case-sensitive and covers these seven characters only.
constexpr const char* kSelectPrefix = "?SELECT";
// The text starts with a vertical tab, so an ordinary "INTO S" within a query does not match. The
// digits of the query number begin right behind the S.
constexpr const char* kSelectInto = "\vINTO S";
// A rule of 74 underscores that the two create functions log first, which makes the start of each
// new handle easy to find in the log.
const std::string kSeparator(74, '_');

// Passing a null pointer to a %s format is undefined behaviour, so the log lines put host texts
// through here first.
const char* OrNull(const char* text) { return text ? text : "(null)"; }
// The %p format wants a plain void*. The const is cast away for printing only, and nothing is
// written through the result.
void* Ptr(const void* p) { return const_cast<void*>(p); }

// The adapters ask the runtime handle they were registered on for its colour table and scopes.
void InstallAdapterQueries() {
  // One flag for the whole process: the queries are set once, however many runtimes and callbacks
  // are registered. If the lambda throws, the flag stays open and the next call tries again.
  static std::once_flag once;
  std::call_once(once, [] {
    // Both lambdas capture nothing, because they serve every runtime. The colour table query
    // ignores the handle it is given, while the scope query needs it and answers kApiBadArgument
    // for a null one.
    VemticDll::SetRuntimeHandleQueries(
        [](VemticDll::VemticRuntime*, uint32_t** table) { return ReadLegacyColorTable(table); },
        [](VemticDll::VemticRuntime* runtime, const char* name, uint32_t* scope) {
          return runtime ? runtime->Private().GetVariableScope(name, scope) : kApiBadArgument;
        });
  });
}

// The text of a host value read by the type of what receives it; Undefined for other types.
GenericValue FromText(GenericValueType::Enum type, const char* text) {
  // The type of the receiving variable or element decides the reading, not the look of the text.
  // "12.7" becomes 12 for an Integer and 12.7 for a Real. A Boolean is read as a number, so "2" is
  // true, while "true" has no digits, reads as 0 and is false. The callers must rule out a null
  // text beforehand.
  switch (type) {
    case GenericValueType::Real: return GenericValue::Real(static_cast<float>(std::strtod(text, nullptr)));
    case GenericValueType::Integer: return GenericValue::Integer(static_cast<int32_t>(std::strtol(text, nullptr, 10)));
    case GenericValueType::Boolean: return GenericValue::Boolean(std::strtol(text, nullptr, 10) != 0);
    case GenericValueType::String: return GenericValue::String(text);
    // Arrays and the remaining types have no text form here. Callers test for Undefined and answer
    // PS_ERR_WRONG_TYPE instead of storing it.
    default: return GenericValue();
  }
}

// Writes a value's type and text for the host.
void ValueOut(const GenericValue& value, enum_datatype& type, char* buffer, uint32_t length, std::string* text) {
  *text = value.toString();
  // The text output must not be null. It keeps the whole string for the caller's log line,
  // whatever length the host's buffer has.
  type = value.GetType();
  CopyOut(*text, buffer, length);
}

// Shared by the functions that work on array variables. A failed read passes its own code on, and
// a variable of another type gives PS_ERR_WRONG_TYPE, so callers may use GetArray() only after a
// result of 0.
errorcode_t ReadArray(VemticDll::VemticRuntime* handle, const char* identifier, GenericValue& array) {
  if (const errorcode_t rc = handle->Private().GetVariable(identifier, array)) return rc;
  return array.GetType() == GenericValueType::Array ? 0 : PS_ERR_WRONG_TYPE;
}

// The stack functions fetch the list anew on each call and keep nothing in between. A count the
// host got earlier may therefore no longer fit, which is why every index is checked against the
// fresh list.
errorcode_t StackList(VemticDll::VemticRuntime* handle, std::vector<GenericValue>& values) {
  return handle->Private().GetInterpreterStack(values);
}

}  // namespace

// ---- compiler ----

VemticDll::VemticCompiler* CreateCompilerHandle(char* directory, char* main_file) {
  static const char* const kPrototype = "VemticDll::VemticCompiler* CreateCompilerHandle(char*, char*)";
  // The lambda spells out its return type because it returns the result of release(), and the
  // template argument names the same pointer type.
  return Guarded<VemticDll::VemticCompiler*>(kPrototype, nullptr, [&]() -> VemticDll::VemticCompiler* {
    Info(kPrototype, kSeparator);
    Info(kPrototype, FormatLine("dir=%s; file=%s", OrNull(directory), OrNull(main_file)));
    // A null directory or file name becomes an empty string, since the constructor is not handed
    // null pointers here. The unique_ptr owns the compiler until release(), so an exception from
    // the logging in between still destroys it.
    auto handle = std::make_unique<VemticDll::VemticCompiler>(directory ? directory : "", main_file ? main_file : "");
    if (const uint32_t rc = handle->GetCreateResult()) {
      // A handle without its front end could never compile: it is not handed out.
      Record(Severity::error, kPrototype,
             FormatLine("rc=0x%.8x; dir=%s; file=%s", rc, OrNull(directory), OrNull(main_file)));
      // After the reset the pointer is null, so the lines below log a null handle and return null.
      // The host learns of the failure from that null, and the code itself is found only in the
      // log.
      handle.reset();
    }
    Info(kPrototype, FormatLine("handle=%p", Ptr(handle.get())));
    // Ownership passes to the host, which gives the handle back through DeleteCompilerHandle.
    return handle.release();
  });
}

void DeleteCompilerHandle(PostScriptCompilerHandle handle) {
  static const char* const kPrototype = "void DeleteCompilerHandle(PostScriptCompilerHandle)";
  GuardedVoid(kPrototype, [&] {
    Info(kPrototype, FormatLine("handle=%p", Ptr(handle)));
    // A null handle is logged and otherwise ignored, so a host may pass on the result of a failed
    // creation.
    if (!handle) return;
    // The progress handler is unregistered while the compiler still exists; after the delete there
    // would be no object left to ask.
    handle->RemoveCallbackHandler(PostScript::CallbackHandlerKind::CompileProgress);
    delete handle;
  });
}

uint32_t CompileProject(PostScriptCompilerHandle handle) {
  // CheckedCall takes the prototype for the log, a lambda that builds the line with the arguments,
  // and a lambda that does the work and returns the code. The work lambda receives the finished
  // line, so functions that log results can extend it. A null handle gives kApiBadArgument without
  // touching the compiler.
  return CheckedCall(
      "uint32_t CompileProject(PostScriptCompilerHandle)", [&] { return FormatLine("handle=%p", Ptr(handle)); },
      [&](const std::string&) { return handle ? handle->CompileProject() : kApiBadArgument; });
}

uint32_t GetCompileProjectResolution(PostScriptCompilerHandle handle, sint32_t& width, sint32_t& height) {
  // The line is built before the work is done, so the width and height in it are the values the
  // host passed in, not the resolution found. With a null handle both stay as they were.
  return CheckedCall(
      "uint32_t GetCompileProjectResolution(PostScriptCompilerHandle, sint32_t&, sint32_t&)",
      [&] { return FormatLine("handle=%p, width=%d; height=%d", Ptr(handle), width, height); },
      [&](const std::string&) { return handle ? handle->GetCompileProjectResolution(&width, &height) : kApiBadArgument; });
}

void SetCompilerProgressCallback(PostScriptCompilerHandle handle, CompileProgressCallback_type callback,
                                 uint32_t* user_data, uint32_t step_lines) {
  static const char* const kPrototype =
      "void SetCompilerProgressCallback(PostScriptCompilerHandle, CompileProgressCallback_type, uint32_t*, uint32_t)";
  GuardedVoid(kPrototype, [&] {
    // The function pointer needs a reinterpret_cast to be printed with %p; the callback itself
    // goes on to the adapter with its own type.
    Info(kPrototype, FormatLine("handle=%p; callback=%p; pData=%p, stepSizeInLinesOfCode=%d", Ptr(handle),
                                reinterpret_cast<void*>(callback), Ptr(user_data), static_cast<int>(step_lines)));
    if (!handle) return;
    // Adopt takes over the adapter and returns the pointer that is registered. The adapter has to
    // outlive this call because the compiler reports progress through it later, so a local object
    // would leave a dangling pointer.
    handle->SetCallbackHandler(
        handle->Adopt(std::make_unique<DelphiCompileProgressCallbackHandler>(step_lines, callback, user_data)));
  });
}

void GetCompileSnapshotBufferLength(PostScriptCompilerHandle handle, uint32_t& length) {
  static const char* const kPrototype = "void GetCompileSnapshotBufferLength(PostScriptCompilerHandle, uint32_t&)";
  GuardedVoid(kPrototype, [&] {
    // Set first, so that a null handle reports 0 and not whatever the host's variable held. The
    // log line follows the query because it shows the result.
    length = 0;
    if (handle) handle->GetCompileSnapshotBufferLength(&length);
    Info(kPrototype, FormatLine("handle=%p; buffer_length=%d", Ptr(handle), static_cast<int>(length)));
  });
}

// The host allocates the buffer, with the size from GetCompileSnapshotBufferLength. Though the
// pointer comes by reference, it is not changed; only the memory behind it is handed on to be
// filled.
void GetCompileSnapshot(PostScriptCompilerHandle handle, char*& buffer, uint32_t length) {
  static const char* const kPrototype = "void GetCompileSnapshot(PostScriptCompilerHandle, char*&, uint32_t)";
  GuardedVoid(kPrototype, [&] {
    Info(kPrototype, FormatLine("handle=%p", Ptr(handle)));
    if (!handle || !buffer) return;
    const uint32_t rc = handle->GetCompileSnapshot(reinterpret_cast<uint8_t*>(buffer), length);
    // The function returns nothing, so a failure shows only in the log.
    ErrorIfFailed(kPrototype, rc, FormatLine("handle=%p", Ptr(handle)));
  });
}

uint32_t SetCompileSnapshot(PostScriptCompilerHandle handle, const char* buffer, uint32_t length) {
  return CheckedCall(
      "uint32_t SetCompileSnapshot(PostScriptCompilerHandle, const char*, uint32_t)",
      [&] { return FormatLine("handle=%p; buffer=%p; buffer_length=%d", Ptr(handle), Ptr(buffer), static_cast<int>(length)); },
      [&](const std::string&) -> uint32_t {
        // A null buffer is accepted together with length 0, as an empty snapshot has no bytes to
        // point to. A null buffer with any other length is refused before it can be read.
        if (!handle || (!buffer && length > 0)) return kApiBadArgument;
        return handle->SetCompileSnapshot(reinterpret_cast<const uint8_t*>(buffer), length);
      });
}

uint32_t GetCompileErrorsCount(PostScriptCompilerHandle handle, uint32_t& count) {
  static const char* const kPrototype = "uint32_t GetCompileErrorsCount(PostScriptCompilerHandle, uint32_t&)";
  return CheckedCall(
      kPrototype, [&] { return FormatLine("handle=%p", Ptr(handle)); },
      [&](const std::string&) -> uint32_t {
        // Cleared before the handle check, so the host reads 0 errors and not an old number when
        // the call is refused.
        count = 0;
        if (!handle) return kApiBadArgument;
        std::vector<PostScript::CompileError> errors;
        const uint32_t rc = handle->GetCompileErrors(errors);
        // The count is written even if the query returned a failure code, so the host must look at
        // both the count and the result.
        count = static_cast<uint32_t>(errors.size());
        Info(kPrototype, FormatLine("handle=%p; errors_count=%d", Ptr(handle), static_cast<int>(count)));
        return rc;
      });
}

uint32_t GetCompileErrors(PostScriptCompilerHandle handle, uint32_t index, uint32_t& error_code, char* description,
                          char* expression, uint32_t& start_line, uint32_t& end_line, char* file_name,
                          char* stack_trace, uint32_t text_length) {
  static const char* const kPrototype =
      "uint32_t GetCompileErrors(PostScriptCompilerHandle, uint32_t, uint32_t&, char*, char*, uint32_t&, uint32_t&, "
      "char*, char*, uint32_t)";
  return CheckedCall(
      kPrototype, [&] { return FormatLine("handle=%p; index=%d", Ptr(handle), static_cast<int>(index)); },
      [&](const std::string&) -> uint32_t {
        if (!handle) return kApiBadArgument;
        std::vector<PostScript::CompileError> errors;
        // The list is fetched anew for each index. A host that walks through all errors gets the
        // count first and then calls this once for each entry.
        const uint32_t rc = handle->GetCompileErrors(errors);
        // Indexes start at 0: with three errors, 0 to 2 are valid and 3 ends up here. The query's
        // own failure code goes first, and PS_ERR_BAD_OPERAND is used only if the query succeeded.
        // Apart from error_code, the outputs are left as they were.
        if (index >= errors.size()) {
          error_code = 0;
          return rc != 0 ? rc : PS_ERR_BAD_OPERAND;
        }
        const PostScript::CompileError& e = errors[index];
        error_code = e.code;
        // One length serves all four text buffers, so each of them must have room for text_length
        // characters.
        CopyOut(e.message, description, text_length);
        CopyOut(e.expression, expression, text_length);
        start_line = e.line;
        // An error entry holds a single line number, so start and end are always the same here.
        end_line = e.line;
        CopyOut(e.file, file_name, text_length);
        CopyOut(e.file_stack, stack_trace, text_length);
        Info(kPrototype,
             FormatLine("handle=%p; index=%d; error_code=0x%.8x; error_description=%s; erroneous_source_code=%s; "
                        "start_line_number=%d; end_line_number=%d; source_file_name=%s; stack_trace=%s",
                        Ptr(handle), static_cast<int>(index), e.code, e.message.c_str(), e.expression.c_str(),
                        static_cast<int>(e.line), static_cast<int>(e.line), e.file.c_str(), e.file_stack.c_str()));
        // Once the entry is found the call counts as successful, and a code from the query in rc
        // is no longer passed on.
        return 0;
      });
}

// ---- runtime ----

VemticDll::VemticRuntime* CreateRuntimeHandle(uint32_t width, uint32_t height, PostScriptCompilerHandle compiler,
                                              enum_rendering_engine engine) {
  static const char* const kPrototype =
      "VemticDll::VemticRuntime* CreateRuntimeHandle(uint32_t, uint32_t, PostScriptCompilerHandle, "
      "enum_rendering_engine)";
  VemticDll::VemticRuntime* handle = Guarded<VemticDll::VemticRuntime*>(kPrototype, nullptr, [&] {
    Info(kPrototype, kSeparator);
    Info(kPrototype, FormatLine("width=%d; height=%d; ps_rendering_engine_type=%d", static_cast<int>(width),
                                static_cast<int>(height), static_cast<int>(engine)));
    // Sizes past the signed range are refused by the runtime like any other bad size.
    const int32_t w = width > 0x7fffffffu ? -1 : static_cast<int32_t>(width);
    // A plain cast would turn most sizes above 0x7fffffff into arbitrary negative numbers. They
    // all become -1 instead: 4000000000 gives -1, while 0x7fffffff still passes unchanged.
    const int32_t h = height > 0x7fffffffu ? -1 : static_cast<int32_t>(height);
    return new VemticDll::VemticRuntime(w, h, compiler, engine);
  });
  // The pointer is logged in a guard of its own. Inside the first one, an exception from the
  // logging after the new would lose the only pointer to the runtime.
  GuardedVoid(kPrototype, [&] { Info(kPrototype, FormatLine("handle=%p", Ptr(handle))); });
  return handle;
}

void DeleteRuntimeHandle(PostScriptRuntimeHandle handle) {
  static const char* const kPrototype = "void DeleteRuntimeHandle(PostScriptRuntimeHandle)";
  GuardedVoid(kPrototype, [&] {
    Info(kPrototype, FormatLine("handle=%p", Ptr(handle)));
    // Null is logged and ignored, as in DeleteCompilerHandle, so the result of a failed creation
    // can be passed here.
    if (!handle) return;
    using K = PostScript::CallbackHandlerKind;
    // The handle goes: a kind that has no handler any more is no fault here.
    (void)handle->Private().RemoveCallbackHandler(K::Variable);
    (void)handle->Private().RemoveCallbackHandler(K::VariableAccess);
    (void)handle->Private().RemoveCallbackHandler(K::Database);
    // The removals above need the live object, so the delete comes last. From here on the host
    // must not use the handle again, nor any text that it got from GetVariableIdentifiers.
    delete handle;
  });
}

uint32_t ConfigureRuntime(PostScriptRuntimeHandle handle, const char* key, const char* value) {
  return CheckedCall(
      "uint32_t ConfigureRuntime(PostScriptRuntimeHandle, const char*, const char*)",
      [&] { return FormatLine("handle=%p, key=%s; value=%s", Ptr(handle), OrNull(key), OrNull(value)); },
      [&](const std::string&) {
        // All three pointers must be set. An empty key or value is not null and is left for the
        // runtime to judge.
        return handle && key && value ? handle->Private().Configure(key, value) : kApiBadArgument;
      });
}

uint32_t SetDeferredRenderingTimeout(PostScriptRuntimeHandle handle, uint32_t timeout_ms) {
  return CheckedCall(
      "uint32_t SetDeferredRenderingTimeout(PostScriptRuntimeHandle, uint32_t)",
      [&] { return FormatLine("handle=%p, deferred_rendering_timeout_ms=%d", Ptr(handle), static_cast<int>(timeout_ms)); },
      [&](const std::string&) {
        // Here a value that is too large is cut to the maximum and not turned into -1, as a long
        // wait should stay a long wait. 0xffffffff becomes 0x7fffffff, about 24 days. The log line
        // shows the host's value printed as signed, so it reads -1 in that case.
        const int32_t ms = timeout_ms > 0x7fffffffu ? 0x7fffffff : static_cast<int32_t>(timeout_ms);
        return handle ? handle->Private().SetDeferredRenderingTimeout(ms) : kApiBadArgument;
      });
}

uint32_t StartOrResumeInterpret(PostScriptRuntimeHandle handle) {
  return CheckedCall(
      "uint32_t StartOrResumeInterpret(PostScriptRuntimeHandle)", [&] { return FormatLine("handle=%p", Ptr(handle)); },
      [&](const std::string&) { return handle ? handle->Private().StartOrResumeInterpret() : kApiBadArgument; });
}

uint32_t StopInterpret(PostScriptRuntimeHandle handle, enum_interpreter_stop stop) {
  return CheckedCall(
      "uint32_t StopInterpret(PostScriptRuntimeHandle, enum_interpreter_stop)",
      [&] { return FormatLine("handle=%p, stop=%d", Ptr(handle), static_cast<int>(stop)); },
      [&](const std::string&) { return handle ? handle->Private().StopInterpret(stop != 0 ? 1 : 0) : kApiBadArgument; });
}

// Registers a new adapter that the runtime handle keeps.
template <typename Adapter, typename... Args>
static void RegisterOnRuntime(const char* prototype, PostScriptRuntimeHandle handle, const std::string& line,
                              Args... args) {
  // The arguments are what the adapter's constructor takes, in its order, which differs between
  // the adapters. They are copied by value, and the log line arrives ready made because only the
  // caller knows which callbacks to name.
  GuardedVoid(prototype, [&] {
    Info(prototype, line);
    if (!handle) return;
    // This comes before the adapter is registered, so the queries are in place by the time the
    // runtime can first call it.
    InstallAdapterQueries();
    // The handle owns the adapter before it is registered. If the registration is refused, the
    // adapter still has an owner and is not leaked.
    PostScript::CallbackHandler* adapter = handle->Adopt(std::make_unique<Adapter>(args...));
    // The public setters return nothing, so a refused registration is visible only as an error in
    // the log.
    ErrorIfFailed(prototype, handle->Private().SetCallbackHandler(adapter), line);
  });
}

void SetFrameRenderedCallback(PostScriptRuntimeHandle handle, FrameRenderedCallback_type callback) {
  // The handle appears twice: first as the runtime to register on, then as a constructor argument
  // of the adapter. The cast gives the null emulation pointer its type, because a bare nullptr
  // would be deduced as std::nullptr_t.
  RegisterOnRuntime<DelphiFrameRenderedCallbackHandler>(
      "void SetFrameRenderedCallback(PostScriptRuntimeHandle, FrameRenderedCallback_type)", handle,
      FormatLine("handle=%p; callback=%p", Ptr(handle), reinterpret_cast<void*>(callback)), handle,
      static_cast<VemticDll::MonitorEmulation*>(nullptr), callback);
}

void SetAudioCallbacks(PostScriptRuntimeHandle handle, OnBeepCallback_type beep,
                       OnMultibeepStartCallback_type multibeep_start, OnMultibeepStopCallback_type multibeep_stop) {
  // One adapter carries all three audio callbacks, so they are set together in one call and cannot
  // be registered singly through this function.
  RegisterOnRuntime<DelphiAudioCallbackHandler>(
      "void SetAudioCallbacks(PostScriptRuntimeHandle, OnBeepCallback_type, OnMultibeepStartCallback_type, "
      "OnMultibeepStopCallback_type)",
      handle,
      FormatLine("handle=%p; callbackBeep=%p; CallbackMultibeepStart=%p; CallbackMultibeepStop=%p", Ptr(handle),
                 reinterpret_cast<void*>(beep), reinterpret_cast<void*>(multibeep_start),
                 reinterpret_cast<void*>(multibeep_stop)),
      handle, static_cast<VemticDll::MonitorEmulation*>(nullptr), beep, multibeep_start, multibeep_stop);
}

void SetVariableCallback(PostScriptRuntimeHandle handle, VariableCallback_type callback) {
  // This adapter takes the callback first and the runtime after it, unlike the frame and audio
  // adapters.
  RegisterOnRuntime<DelphiVariableCallbackHandler>(
      "void SetVariableCallback(PostScriptRuntimeHandle, VariableCallback_type)", handle,
      FormatLine("handle=%p; callback=%p", Ptr(handle), reinterpret_cast<void*>(callback)), callback, handle,
      static_cast<VemticDll::MonitorEmulation*>(nullptr));
}

void SetSqlSelectCallback(PostScriptRuntimeHandle handle, DatabaseCallback_type callback) {
  // The database adapter gets the callback alone, without a runtime. The host sends the answer to
  // a query through SetVariable, with an identifier that begins with "?SELECT".
  RegisterOnRuntime<DelphiDatabaseCallbackHandler>(
      "void SetSqlSelectCallback(PostScriptRuntimeHandle, DatabaseCallback_type)", handle,
      FormatLine("handle=%p; callback=%p", Ptr(handle), reinterpret_cast<void*>(callback)), callback);
}

void SetVariableTransferCallback(PostScriptRuntimeHandle handle, VariableTransferCallback_type callback) {
  RegisterOnRuntime<DelphiVariableAccessCallbackHandler>(
      "void SetVariableTransferCallback(PostScriptRuntimeHandle, VariableTransferCallback_type)", handle,
      FormatLine("handle=%p; callback=%p", Ptr(handle), reinterpret_cast<void*>(callback)), callback, handle,
      static_cast<VemticDll::MonitorEmulation*>(nullptr));
}

uint32_t GetVariable(PostScriptRuntimeHandle handle, const char* identifier, enum_datatype& type, char* value,
                     uint32_t length) {
  static const char* const kPrototype =
      "uint32_t GetVariable(PostScriptRuntimeHandle, const char*, enum_datatype&, char*, uint32_t)";
  return CheckedCall(
      kPrototype, [&] { return FormatLine("handle=%p, identifier=%s", Ptr(handle), OrNull(identifier)); },
      [&](const std::string& line) -> uint32_t {
        // Type and buffer are reset before anything can fail, so after an error the host does not
        // find the value of an earlier call in them.
        type = 0;
        ClearOut(value, length);
        if (!handle) return kApiBadArgument;
        GenericValue read;
        if (const errorcode_t rc = handle->Private().GetVariable(identifier, read)) return rc;
        std::string text;
        ValueOut(read, type, value, length, &text);
        // The entry line is extended by the result, so one log line shows both the question and
        // the answer. It holds the full text, even where the host's buffer is short.
        Info(kPrototype, line + FormatLine("; type=%d; value=%s", static_cast<int>(type), text.c_str()));
        return 0;
      });
}

uint32_t GetVariableArrayCount(PostScriptRuntimeHandle handle, const char* identifier, uint32_t& count) {
  static const char* const kPrototype =
      "uint32_t GetVariableArrayCount(PostScriptRuntimeHandle, const char*, uint32_t&)";
  return CheckedCall(
      kPrototype, [&] { return FormatLine("handle=%p, identifier=%s", Ptr(handle), OrNull(identifier)); },
      [&](const std::string& line) -> uint32_t {
        count = 0;
        if (!handle) return kApiBadArgument;
        GenericValue array;
        // An rc other than 0 covers both a failed read and a variable that is no array; the count
        // stays 0 in both cases.
        if (const errorcode_t rc = ReadArray(handle, identifier, array)) return rc;
        count = array.GetArray().Size();
        Info(kPrototype, line + FormatLine("; count=%d", static_cast<int>(count)));
        return 0;
      });
}

uint32_t GetVariableArrayElement(PostScriptRuntimeHandle handle, const char* identifier, uint32_t element_index,
                                 enum_datatype& type, char* value, uint32_t length) {
  static const char* const kPrototype =
      "uint32_t GetVariableArrayElement(PostScriptRuntimeHandle, const char*, uint32_t, enum_datatype&, char*, "
      "uint32_t)";
  return CheckedCall(
      kPrototype,
      [&] {
        return FormatLine("handle=%p, identifier=%s; element_index=%d", Ptr(handle), OrNull(identifier),
                          static_cast<int>(element_index));
      },
      [&](const std::string& line) -> uint32_t {
        ClearOut(value, length);
        if (!handle) return kApiBadArgument;
        GenericValue array;
        if (const errorcode_t rc = ReadArray(handle, identifier, array)) return rc;
        const PostScript::GenericValueArray& elements = array.GetArray();
        // Indexes start at 0: an array of four elements accepts 0 to 3. The check must come before
        // At() is used.
        if (element_index >= elements.Size()) return PS_ERR_BAD_OPERAND;
        std::string text;
        ValueOut(elements.At(element_index), type, value, length, &text);
        Info(kPrototype, line + FormatLine("; type=%d; value=%s", static_cast<int>(type), text.c_str()));
        return 0;
      });
}

uint32_t SetVariable(PostScriptRuntimeHandle handle, const char* identifier, const char* value) {
  return CheckedCall(
      "uint32_t SetVariable(PostScriptRuntimeHandle, const char*, const char*)",
      [&] { return FormatLine("handle=%p, identifier=%s; value=%s", Ptr(handle), OrNull(identifier), OrNull(value)); },
      [&](const std::string&) -> uint32_t {
        // All three are needed further down: the identifier is compared at once, and the value is
        // parsed as text.
        if (!handle || !identifier || !value) return kApiBadArgument;
        VemticRuntimePrivate& runtime = handle->Private();
        if (std::strncmp(identifier, kSelectPrefix, std::strlen(kSelectPrefix)) == 0) {
          // The host's answer to a table query of the project: the query number follows "INTO S".
          const char* into = std::strstr(identifier, kSelectInto);
          // A query text without the marker carries no number, so the answer cannot be matched to
          // a query.
          if (!into) return DATABASE_ERR_NO_TABLE;
          // The number starts right behind the marker and ends at the first character that is no
          // digit: "?SELECT ...\vINTO S12" gives query 12. The value then goes to the runtime as
          // text, with no conversion by type.
          const unsigned long id = std::strtoul(into + std::strlen(kSelectInto), nullptr, 10);
          return runtime.AnswerQuery(static_cast<uint32_t>(id), value);
        }
        GenericValue current;
        // The current value is read only for its type, so that the new text is stored in the same
        // type. If the read fails, its code is returned and nothing is written.
        if (const errorcode_t rc = runtime.GetVariable(identifier, current)) return rc;
        const GenericValue fresh = FromText(current.GetType(), value);
        // An array variable ends up here as well, since a single text cannot replace it. Its
        // elements are set one by one with SetVariableArrayElement.
        if (fresh.GetType() == GenericValueType::Undefined) return PS_ERR_WRONG_TYPE;
        return runtime.SetVariable(identifier, fresh, 1);
      });
}

uint32_t SetVariableArrayElement(PostScriptRuntimeHandle handle, const char* identifier, uint32_t element_index,
                                 const char* value) {
  return CheckedCall(
      "uint32_t SetVariableArrayElement(PostScriptRuntimeHandle, const char*, uint32_t, const char*)",
      [&] {
        return FormatLine("handle=%p, identifier=%s; element_index=%d; value=%s", Ptr(handle), OrNull(identifier),
                          static_cast<int>(element_index), OrNull(value));
      },
      [&](const std::string&) -> uint32_t {
        if (!handle || !value) return kApiBadArgument;
        GenericValue array;
        if (const errorcode_t rc = ReadArray(handle, identifier, array)) return rc;
        PostScript::GenericValueArray& elements = array.GetArray();
        if (element_index >= elements.Size()) return PS_ERR_BAD_OPERAND;
        // The type comes from the element being replaced and not from the array, so each element
        // of a mixed array keeps its own type.
        const GenericValue fresh = FromText(elements.At(element_index).GetType(), value);
        if (fresh.GetType() == GenericValueType::Undefined) return PS_ERR_WRONG_TYPE;
        elements.At(element_index) = fresh;
        // The runtime has no call for a single element here, so the array is read, changed in one
        // place and handed back whole under the same identifier.
        return handle->Private().SetVariable(identifier, array, 1);
      });
}

uint32_t MouseOrTouchAction(PostScriptRuntimeHandle handle, sint32_t x, sint32_t y, enum_mouse_touch_action action) {
  return CheckedCall(
      "uint32_t MouseOrTouchAction(PostScriptRuntimeHandle, sint32_t, sint32_t, enum_mouse_touch_action)",
      [&] { return FormatLine("handle=%p, x=%d; y=%d; action_type=%d", Ptr(handle), x, y, static_cast<int>(action)); },
      [&](const std::string&) { return handle ? handle->Private().MouseOrTouchAction(x, y, action) : kApiBadArgument; });
}

const char* GetVariableIdentifiers(PostScriptRuntimeHandle handle) {
  static const char* const kPrototype = "const char* GetVariableIdentifiers(PostScriptRuntimeHandle)";
  return Guarded<const char*>(kPrototype, "", [&]() -> const char* {
    const std::string line = FormatLine("handle=%p", Ptr(handle));
    Info(kPrototype, line);
    if (!handle) return "";
    std::vector<std::string> names;
    // The text lives in a string reached through the handle, so the returned pointer stays usable
    // after this function ends. The next call on the same handle clears that string, so the host
    // should copy the names before calling again, and must not free the pointer.
    std::string& text = handle->IdentifierText();
    text.clear();
    const errorcode_t rc = handle->Private().GetVariableIdentifiers(names, 1);
    if (rc != 0) {
      ErrorIfFailed(kPrototype, rc, line);
      return "";
    }
    // Each name ends with a line feed, the last one too: names A and B give "A\nB\n". No names at
    // all give an empty text, which looks the same to the host as a failure; only the log tells
    // them apart.
    for (const std::string& name : names) text += name + "\n";
    Info(kPrototype, line);
    return text.c_str();
  });
}

uint32_t GetInterpreterStackCount(PostScriptRuntimeHandle handle, uint32_t& count) {
  static const char* const kPrototype = "uint32_t GetInterpreterStackCount(PostScriptRuntimeHandle, uint32_t&)";
  return CheckedCall(
      kPrototype, [&] { return FormatLine("handle=%p", Ptr(handle)); },
      [&](const std::string& line) -> uint32_t {
        count = 0;
        if (!handle) return kApiBadArgument;
        std::vector<GenericValue> values;
        if (const errorcode_t rc = StackList(handle, values)) return rc;
        count = static_cast<uint32_t>(values.size());
        Info(kPrototype, line + FormatLine(", count=%d", static_cast<int>(count)));
        return 0;
      });
}

uint32_t GetInterpreterStack(PostScriptRuntimeHandle handle, uint32_t index, enum_datatype& type, char* value,
                             uint32_t length) {
  static const char* const kPrototype =
      "uint32_t GetInterpreterStack(PostScriptRuntimeHandle, uint32_t, enum_datatype&, char*, uint32_t)";
  return CheckedCall(
      kPrototype, [&] { return FormatLine("handle=%p, index=%d", Ptr(handle), static_cast<int>(index)); },
      [&](const std::string& line) -> uint32_t {
        ClearOut(value, length);
        if (!handle) return kApiBadArgument;
        std::vector<GenericValue> values;
        if (const errorcode_t rc = StackList(handle, values)) return rc;
        // The index counts from 0 within the list fetched just now, so with three values on the
        // stack 3 is refused.
        if (index >= values.size()) return PS_ERR_BAD_OPERAND;
        std::string text;
        ValueOut(values[index], type, value, length, &text);
        Info(kPrototype, line + FormatLine("; type=%d; value=%s", static_cast<int>(type), text.c_str()));
        return 0;
      });
}

uint32_t GetInterpreterStackArrayCount(PostScriptRuntimeHandle handle, uint32_t index, uint32_t& count) {
  static const char* const kPrototype =
      "uint32_t GetInterpreterStackArrayCount(PostScriptRuntimeHandle, uint32_t, uint32_t&)";
  return CheckedCall(
      kPrototype, [&] { return FormatLine("handle=%p, index=%d", Ptr(handle), static_cast<int>(index)); },
      [&](const std::string& line) -> uint32_t {
        count = 0;
        if (!handle) return kApiBadArgument;
        std::vector<GenericValue> values;
        if (const errorcode_t rc = StackList(handle, values)) return rc;
        if (index >= values.size()) return PS_ERR_BAD_OPERAND;
        // The index is checked first, as values[index] may be read only after that. A valid entry
        // of another type gives PS_ERR_WRONG_TYPE, which lets the host tell it from a bad index.
        if (values[index].GetType() != GenericValueType::Array) return PS_ERR_WRONG_TYPE;
        count = values[index].GetArray().Size();
        Info(kPrototype, line + FormatLine("; count=%d", static_cast<int>(count)));
        return 0;
      });
}

uint32_t GetInterpreterStackArrayElement(PostScriptRuntimeHandle handle, uint32_t stack_index,
                                         uint32_t element_index, enum_datatype& type, char* value, uint32_t length) {
  static const char* const kPrototype =
      "uint32_t GetInterpreterStackArrayElement(PostScriptRuntimeHandle, uint32_t, uint32_t, enum_datatype&, char*, "
      "uint32_t)";
  return CheckedCall(
      kPrototype,
      [&] {
        return FormatLine("handle=%p, stack_index=%d; element_index=%d", Ptr(handle), static_cast<int>(stack_index),
                          static_cast<int>(element_index));
      },
      [&](const std::string& line) -> uint32_t {
        ClearOut(value, length);
        if (!handle) return kApiBadArgument;
        std::vector<GenericValue> values;
        if (const errorcode_t rc = StackList(handle, values)) return rc;
        // The checks build on each other: stack index, then type, then element index. Each one
        // makes the access in the following step valid, so their order must stay.
        if (stack_index >= values.size()) return PS_ERR_BAD_OPERAND;
        if (values[stack_index].GetType() != GenericValueType::Array) return PS_ERR_WRONG_TYPE;
        // A reference into the local list; it is valid only until the lambda returns, and the
        // value is copied out as text before that.
        const PostScript::GenericValueArray& elements = values[stack_index].GetArray();
        if (element_index >= elements.Size()) return PS_ERR_BAD_OPERAND;
        std::string text;
        ValueOut(elements.At(element_index), type, value, length, &text);
        Info(kPrototype, line + FormatLine("; type=%d; value=%s", static_cast<int>(type), text.c_str()));
        return 0;
      });
}

uint32_t GetCallStackCount(PostScriptRuntimeHandle handle, uint32_t& count) {
  static const char* const kPrototype = "uint32_t GetCallStackCount(PostScriptRuntimeHandle, uint32_t&)";
  return CheckedCall(
      kPrototype, [&] { return FormatLine("handle=%p", Ptr(handle)); },
      [&](const std::string& line) -> uint32_t {
        count = 0;
        if (!handle) return kApiBadArgument;
        std::vector<PostScript::CallstackRecord> entries;
        // A failed query returns its own code here, whereas GetCallStack answers the same
        // situation with PS_ERR_BAD_OPERAND from its index check.
        if (const errorcode_t rc = handle->Private().GetCallStack(entries)) return rc;
        count = static_cast<uint32_t>(entries.size());
        Info(kPrototype, line + FormatLine(", count=%d", static_cast<int>(count)));
        return 0;
      });
}

uint32_t GetCallStack(PostScriptRuntimeHandle handle, uint32_t index, char* function, char* file_name,
                      sint32_t& line_number, uint32_t length) {
  static const char* const kPrototype =
      "uint32_t GetCallStack(PostScriptRuntimeHandle, uint32_t, char*, char*, sint32_t&, uint32_t)";
  return CheckedCall(
      kPrototype, [&] { return FormatLine("handle=%p, index=%d", Ptr(handle), static_cast<int>(index)); },
      [&](const std::string& line) -> uint32_t {
        line_number = 0;
        if (!handle) return kApiBadArgument;
        std::vector<PostScript::CallstackRecord> entries;
        // Without a table there are no entries, and the index check below answers.
        (void)handle->Private().GetCallStack(entries);
        if (index >= entries.size()) return PS_ERR_BAD_OPERAND;
        // The function buffer is given an empty text, so it holds no leftover from the host. File
        // and line come from the record.
        CopyOut("", function, length);
        CopyOut(entries[index].file, file_name, length);
        line_number = static_cast<sint32_t>(entries[index].line);
        Info(kPrototype, line + FormatLine("; function=; filename=%s; lineNumber=%d", entries[index].file.c_str(),
                                           line_number));
        return 0;
      });
}
