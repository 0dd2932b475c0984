/*
 * Declares the calls with which a host drives either a monitor emulation or a project runtime. An
 * emulation is created, given its callbacks, started and then fed with master data, keys and
 * touches. For a runtime the host first creates a compiler handle and compiles, then builds the
 * runtime on the compiled table, registers callbacks and starts the interpreter. Results that do
 * not fit a return code come back through reference or pointer arguments, texts mostly in buffers
 * the host supplies with their length.
 */
#pragma once
// The engine as its host sees it: flat functions over opaque handles, plain texts and
// fixed-width numbers, 32-bit result codes (0 = success). Every function logs its call; no
// exception leaves a function: a failure comes back as a null handle or an error code.
#include <cstdint>

#include "vemtic_source/callback_adapters.h"

namespace VemticDll {
// Left incomplete here, so a host can hold and pass the pointers but must end each object through
// its own Delete function.
class MonitorEmulation;
class VemticRuntime;
class VemticCompiler;
}  // namespace VemticDll

using sint32_t = int32_t;
using bool_t = uint32_t;

using MonitorEmulationHandle = VemticDll::MonitorEmulation*;
using PostScriptRuntimeHandle = VemticDll::VemticRuntime*;
using PostScriptCompilerHandle = VemticDll::VemticCompiler*;

// 0 and 1 pick one of the emulation's two login answers; any other value: no answer.
using enum_login_mode = uint32_t;
// Drawing-engine code handed unchanged to the engine factory (1 legacy, 2 cairo frame
// buffer, 102 cairo frame buffer with changed-region clipping, ...).
using enum_rendering_engine = uint32_t;
// 0 release, 1 press, 2 move.
using enum_mouse_touch_action = uint32_t;
// Also the fallback: MouseEventForAction turns every value other than 1 and 2 into event 514, so
// an unknown action such as 7 acts as a release.
constexpr enum_mouse_touch_action kTouchRelease = 0;
constexpr enum_mouse_touch_action kTouchPress = 1;
constexpr enum_mouse_touch_action kTouchMove = 2;
// 0 FATAL .. 5 VERB: the logger's severity minus one.
using enum_logger_levels = uint32_t;
// 1 sets a bar's current value, any other value its total.
using enum_screen_bar_mode = uint32_t;
// Value types: 0 Undefined, 1 Real, 2 Integer, 3 Boolean, 4 String, 5 Array,
// 7 UnknownTypeInString, 8 Error.
using enum_datatype = uint32_t;
// 0 pause, any other value stop.
using enum_interpreter_stop = uint32_t;

using VemticDllLogCallback_type = void (*)(uint32_t level, const char* text);

// ---- service functions ----
const char* GetVemticDllVersion();
const char* ResolveErrorCode(uint32_t code);
// Severity 1 is passed as level 0 and severity 6 as level 5.
void ConfigureLogger(const char* file, enum_logger_levels level);
// The callback carries no user pointer, so a receiver that needs context must keep it elsewhere.
void ConfigureLoggerCallback(VemticDllLogCallback_type callback, enum_logger_levels level);
void WriteLog(enum_logger_levels level, const char* text);
uint32_t PingHost(const char* address, uint32_t wait_ms);

// ---- monitor emulation ----
VemticDll::MonitorEmulation* CreateMonitorEmulationHandle(const char* project_path, enum_login_mode login_mode,
                                                          sint32_t width, sint32_t height,
                                                          enum_rendering_engine engine, bool_t portrait);
// Why the emulation cannot work (a queue it needs could not be made: which, why, how to raise
// the limit); "" when it can. A host does not start it then.
const char* GetMonitorEmulationStartFault(MonitorEmulationHandle handle);
// Returns nothing, so a host learns of a missing queue only by asking
// GetMonitorEmulationStartFault beforehand.
void StartMonitorEmulation(MonitorEmulationHandle handle);
void RestartMonitorEmulation(MonitorEmulationHandle handle);
uint32_t StopMonitorEmulation(MonitorEmulationHandle handle);
void DeleteMonitorEmulationHandle(MonitorEmulationHandle handle);
uint32_t SetMonitorEmulationFrameRenderedCallback(MonitorEmulationHandle handle, FrameRenderedCallback_type callback);
uint32_t SetMonitorEmulationDeferredRenderingTimeout(MonitorEmulationHandle handle, uint32_t timeout_ms);
uint32_t SendDataToMonitorEmulation(MonitorEmulationHandle handle, uint8_t* data, uint32_t size);
uint32_t SetMonitorEmulationDataReceiveCallback(MonitorEmulationHandle handle,
                                                MonitorEmulationDataCallback_type callback);
// y counts from the top and PushTouchAction flips it: on a display 600 high, y = 20 reaches the
// engine as 580.
uint32_t MonitorEmulationMouseAction(MonitorEmulationHandle handle, sint32_t x, sint32_t y,
                                     enum_mouse_touch_action action);
uint32_t SendKeyToMonitorEmulation(MonitorEmulationHandle handle, char key);
void SetMonitorEmulationAudioCallbacks(MonitorEmulationHandle handle, OnBeepCallback_type beep,
                                       OnMultibeepStartCallback_type multibeep_start,
                                       OnMultibeepStopCallback_type multibeep_stop);
uint32_t ConfigureMonitorEmulation(MonitorEmulationHandle handle, const char* key, const char* value);
// The read callback fills a value buffer of the given length; the set callback receives finished
// texts.
void SetMonitorEmulationConfigurationCallback(MonitorEmulationHandle handle, OnConfigurationReadCallback_type read,
                                              OnConfigurationSetCallback_type set);

// ---- terminal trace and download screen ----
uint32_t TerminalCommentToFile(const char* file, const char* text);
// The line must be writable, since TerminalParseTraceLine decodes in place: the four characters
// \x41 shrink to the single byte A. Use size for the result, as decoded data may contain zero
// bytes, and check direction first, because a mouse line has size 0 and fills x, y and pressed
// instead.
uint32_t TerminalTraceLineToData(char* line, uint32_t* size, uint32_t* x, uint32_t* y, uint32_t* pressed,
                                 uint32_t* direction, char* error, uint32_t error_length);
// Escaping can make data four times as long: three control bytes become twelve characters, so size
// the text buffer for that.
uint32_t TerminalDataToTraceText(uint32_t direction, const char* data, uint32_t size, char* text,
                                 uint32_t text_length);
void ScreenAddDownloadText(const char* section, const char* text);
// A bar takes two calls: for 5 of 20, one with mode 0 and value 20, one with mode 1 and value 5.
void ScreenAddDownloadBar(enum_screen_bar_mode mode, const char* section, int value);

// ---- compiler ----
VemticDll::VemticCompiler* CreateCompilerHandle(char* directory, char* main_file);
// Runtimes built on this compiler are told before it lets go of its table, and a share of the
// table keeps it alive for them.
void DeleteCompilerHandle(PostScriptCompilerHandle handle);
// A repeated compile builds a fresh table, so a CPSTab pointer taken earlier must not be relied on
// unless its owner is held.
uint32_t CompileProject(PostScriptCompilerHandle handle);
uint32_t GetCompileProjectResolution(PostScriptCompilerHandle handle, sint32_t& width, sint32_t& height);
// With step_lines 10, ten source lines lie between two reports; user_data is the pointer type the
// callback takes as its second argument.
void SetCompilerProgressCallback(PostScriptCompilerHandle handle, CompileProgressCallback_type callback,
                                 uint32_t* user_data, uint32_t step_lines);
void GetCompileSnapshotBufferLength(PostScriptCompilerHandle handle, uint32_t& length);
// Ask for the length first and do not compile in between: the compiler refuses a buffer shorter
// than the snapshot and writes nothing.
void GetCompileSnapshot(PostScriptCompilerHandle handle, char*& buffer, uint32_t length);
// A snapshot of another compiler version leaves an empty table, so the previously compiled project
// is gone after that failure. A loaded snapshot has no line records either.
uint32_t SetCompileSnapshot(PostScriptCompilerHandle handle, const char* buffer, uint32_t length);
// The compiler's error list stays empty; compile errors are reported through its error handler.
uint32_t GetCompileErrorsCount(PostScriptCompilerHandle handle, uint32_t& count);
uint32_t GetCompileErrors(PostScriptCompilerHandle handle, uint32_t index, uint32_t& error_code, char* description,
                          char* expression, uint32_t& start_line, uint32_t& end_line, char* file_name,
                          char* stack_trace, uint32_t text_length);

// ---- runtime ----
VemticDll::VemticRuntime* CreateRuntimeHandle(uint32_t width, uint32_t height, PostScriptCompilerHandle compiler,
                                              enum_rendering_engine engine);
// If a run outlasts the destructor's wait, its thread destroys the container and handlers later,
// so the host's callback functions must remain callable until that run returns.
void DeleteRuntimeHandle(PostScriptRuntimeHandle handle);
uint32_t ConfigureRuntime(PostScriptRuntimeHandle handle, const char* key, const char* value);
uint32_t SetDeferredRenderingTimeout(PostScriptRuntimeHandle handle, uint32_t timeout_ms);
// Blocks the calling thread until the project ends, stops or pauses, so StopInterpret has to come
// from another thread or from a callback.
uint32_t StartOrResumeInterpret(PostScriptRuntimeHandle handle);
uint32_t StopInterpret(PostScriptRuntimeHandle handle, enum_interpreter_stop stop);
void SetFrameRenderedCallback(PostScriptRuntimeHandle handle, FrameRenderedCallback_type callback);
void SetAudioCallbacks(PostScriptRuntimeHandle handle, OnBeepCallback_type beep,
                       OnMultibeepStartCallback_type multibeep_start, OnMultibeepStopCallback_type multibeep_stop);
// Names may have 1 to 63 characters. A variable without a value yet reads as type 0, Undefined.
uint32_t GetVariable(PostScriptRuntimeHandle handle, const char* identifier, enum_datatype& type, char* value,
                     uint32_t length);
uint32_t GetVariableArrayCount(PostScriptRuntimeHandle handle, const char* identifier, uint32_t& count);
uint32_t GetVariableArrayElement(PostScriptRuntimeHandle handle, const char* identifier, uint32_t element_index,
                                 enum_datatype& type, char* value, uint32_t length);
uint32_t SetVariable(PostScriptRuntimeHandle handle, const char* identifier, const char* value);
uint32_t SetVariableArrayElement(PostScriptRuntimeHandle handle, const char* identifier, uint32_t element_index,
                                 const char* value);
void SetVariableCallback(PostScriptRuntimeHandle handle, VariableCallback_type callback);
void SetSqlSelectCallback(PostScriptRuntimeHandle handle, DatabaseCallback_type callback);
void SetVariableTransferCallback(PostScriptRuntimeHandle handle, VariableTransferCallback_type callback);
uint32_t MouseOrTouchAction(PostScriptRuntimeHandle handle, sint32_t x, sint32_t y, enum_mouse_touch_action action);
// The joined text belongs to the handle: copy it before the next call on the same handle or its
// deletion.
const char* GetVariableIdentifiers(PostScriptRuntimeHandle handle);
// Count and values are fetched by separate calls, so they agree only while the interpreter does
// not change the stack.
uint32_t GetInterpreterStackCount(PostScriptRuntimeHandle handle, uint32_t& count);
uint32_t GetInterpreterStack(PostScriptRuntimeHandle handle, uint32_t index, enum_datatype& type, char* value,
                             uint32_t length);
uint32_t GetInterpreterStackArrayCount(PostScriptRuntimeHandle handle, uint32_t index, uint32_t& count);
// stack_index picks the value on the operand stack, element_index the element inside that array.
uint32_t GetInterpreterStackArrayElement(PostScriptRuntimeHandle handle, uint32_t stack_index,
                                         uint32_t element_index, enum_datatype& type, char* value, uint32_t length);
uint32_t GetCallStackCount(PostScriptRuntimeHandle handle, uint32_t& count);
uint32_t GetCallStack(PostScriptRuntimeHandle handle, uint32_t index, char* function, char* file_name,
                      sint32_t& line, uint32_t length);

// ---- external variables of a monitor emulation ----
uint32_t ExtVarInterfaceGetVariable(MonitorEmulationHandle handle, const char* identifier, enum_datatype& type,
                                    char* value, uint32_t length);
// Follows the same name rules as the runtime's variables, as both share the access code.
uint32_t ExtVarInterfaceSetVariable(MonitorEmulationHandle handle, const char* identifier, const char* value);
uint32_t ExtVarInterfaceSetVariableCallback(MonitorEmulationHandle handle, VariableCallback_type callback);
uint32_t ExtVarInterfaceSetVariableTransferCallback(MonitorEmulationHandle handle,
                                                    VariableTransferCallback_type callback);
