/*
 * Passes events on to functions supplied by the host: frames, tones, configuration access,
 * variable changes, terminal data, SQL selects and compile progress. A handler without a host
 * function returns at once, with 0 where it has a result; otherwise it calls the host and writes a
 * record if debug logging is on. Legacy frames and variable changes also depend on the runtime or
 * monitor handle, which is asked through the function pointers in g_queries. These are registered
 * by the setters, shared by all handlers and guarded by one mutex.
 */
#include "vemtic_source/callback_adapters.h"

#include <cinttypes>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "display_std_lib/logging.h"
#include "graphic/lcd.h"
#include "syscheck/sysstate.h"
#include "vemtic_engine/ps_types.h"
#include "vemtic_source/terminal_trace.h"

namespace VemticDll {

namespace {

std::mutex g_queries_lock;
// A null pointer in here means that the question is not asked, and the callers fall back to their
// defaults.
AdapterHandleQueries g_queries;

// Hands out a copy so that the lock is released before a query runs. A query may therefore call a
// setter without blocking on the mutex, but a pointer that was just replaced can still be called
// by a thread that copied it earlier; the old function has to stay callable for that long.
AdapterHandleQueries Queries() {
  std::lock_guard<std::mutex> hold(g_queries_lock);
  return g_queries;
}

// The legacy colour table of the handles; the monitor's answer, asked last, wins.
const uint32_t* LegacyColorTable(VemticRuntime* runtime, MonitorEmulation* monitor) {
  const AdapterHandleQueries queries = Queries();
  const uint32_t* table = nullptr;
  uint32_t* answer = nullptr;
  if (runtime && queries.runtime_legacy_color_table && queries.runtime_legacy_color_table(runtime, &answer) == 0 &&
      answer) {
    table = answer;
  }
  // Cleared so that a monitor query that reports success without writing an answer does not pass
  // off the runtime's table as its own. The runtime's table then stays in place.
  answer = nullptr;
  if (monitor && queries.monitor_legacy_color_table && queries.monitor_legacy_color_table(monitor, &answer) == 0 &&
      answer) {
    table = answer;
  }
  return table;
}

// The monitor is asked last and wins here too, but an answer of 0 counts: runtime 2 and monitor 0,
// both successful, give 0. The result is also 0 when neither handle answers.
uint32_t VariableScope(VemticRuntime* runtime, MonitorEmulation* monitor, const char* name) {
  const AdapterHandleQueries queries = Queries();
  uint32_t scope = 0;
  uint32_t answer = 0;
  if (runtime && queries.runtime_variable_scope && queries.runtime_variable_scope(runtime, name, &answer) == 0) {
    scope = answer;
  }
  answer = 0;
  if (monitor && queries.monitor_variable_scope && queries.monitor_variable_scope(monitor, name, &answer) == 0) {
    scope = answer;
  }
  return scope;
}

}  // namespace

// Replaces all four pointers, including those registered through the two setters below; a null
// member switches that query off.
void SetAdapterHandleQueries(const AdapterHandleQueries& queries) {
  std::lock_guard<std::mutex> hold(g_queries_lock);
  g_queries = queries;
}

// Changes only the runtime's pair, so the runtime and the monitor side can register in either
// order without wiping out each other's entries.
void SetRuntimeHandleQueries(decltype(AdapterHandleQueries::runtime_legacy_color_table) colour_table,
                             decltype(AdapterHandleQueries::runtime_variable_scope) scope) {
  std::lock_guard<std::mutex> hold(g_queries_lock);
  g_queries.runtime_legacy_color_table = colour_table;
  g_queries.runtime_variable_scope = scope;
}

// Both pointers change under one lock, so Queries() cannot return a new colour query together with
// an old scope query.
void SetMonitorHandleQueries(decltype(AdapterHandleQueries::monitor_legacy_color_table) colour_table,
                             decltype(AdapterHandleQueries::monitor_variable_scope) scope) {
  std::lock_guard<std::mutex> hold(g_queries_lock);
  g_queries.monitor_legacy_color_table = colour_table;
  g_queries.monitor_variable_scope = scope;
}

}  // namespace VemticDll

namespace {

using vemtic::log::Severity;

// A null pointer is undefined both for %s and when appended to a std::string, so such arguments go
// through here first.
const char* Text(const char* text) { return text ? text : ""; }

}  // namespace

// Every record names the operation by its full prototype, as the host's log readers expect.
#define ADAPTER_DEBUG(prototype, ...)                                                    \
  do {                                                                                   \
    if (vemtic::log::Enabled(Severity::debug))                                           \
      vemtic::log::Printf(Severity::debug, prototype, __LINE__, this, __VA_ARGS__);      \
  } while (0)

// ---------------------------------------------------------------- frames

uint32_t DelphiFrameRenderedCallbackHandler::OnRgbFrameRendered(uint32_t* pixels, uint32_t width, uint32_t height) {
  if (!callback_) return 0;
  static constexpr const char* kPrototype =
      "virtual uint32_t DelphiFrameRenderedCallbackHandler::OnRgbFrameRendered(uint32_t*, uint32_t, uint32_t)";
  // While the system state is SYSSTATE_PS_PREPARE the frame is recorded but withheld from the
  // host, and the caller gets the same 0 as without a callback.
  if (sysstate_get() == SYSSTATE_PS_PREPARE) {
    ADAPTER_DEBUG(kPrototype, "p_framebuffer=0x%.8" PRIxPTR "; width=%d; height=%d; (IGNORED while in SYSSTATE_PS_PREPARE)",
                  reinterpret_cast<uintptr_t>(pixels), width, height);
    return 0;
  }
  ADAPTER_DEBUG(kPrototype, "p_framebuffer=0x%.8" PRIxPTR "; width=%d; height=%d", reinterpret_cast<uintptr_t>(pixels),
                width, height);
  return callback_(pixels, width, height);
}

uint32_t DelphiFrameRenderedCallbackHandler::OnLegacyFrameRendered(uint8_t* pixels, uint32_t width, uint32_t height) {
  if (!callback_) return 0;
  ADAPTER_DEBUG("virtual uint32_t DelphiFrameRenderedCallbackHandler::OnLegacyFrameRendered(uint8_t*, uint32_t, uint32_t)",
                "p_framebuffer=0x%.8" PRIxPTR "; width=%d; height=%d", reinterpret_cast<uintptr_t>(pixels), width,
                height);
  // Widened before the multiplication: in 32 bits a frame of 65536 by 65536 would come out as 0
  // pixels.
  const std::size_t count = static_cast<std::size_t>(width) * height;
  // Null pixels are refused only if there is something to read; an empty frame goes on to the
  // host.
  if (count && !pixels) return kApiBadArgument;
  // The nothrow form turns a failed allocation into kNoMemory instead of an exception that leaves
  // the callback. The array starts uninitialised, which is enough because the loop below writes
  // each of the count elements.
  std::unique_ptr<uint32_t[]> converted(new (std::nothrow) uint32_t[count ? count : 1]);
  if (!converted) return kNoMemory;
  // Asked anew for each frame, so a changed table takes effect with the next one.
  const uint32_t* table = VemticDll::LegacyColorTable(runtime_, monitor_);
  // Without a table of a handle the frame still shows, in the colours of the built-in palette.
  if (!table) table = palette_normal;
  // Each source byte is an index into the table and can be up to 255, so the table must have an
  // entry for each index that occurs. Rows are read without padding, width times height bytes in
  // all.
  for (std::size_t i = 0; i < count; ++i) converted[i] = table[pixels[i]];
  // The converted pixels are freed when this method returns; a host that needs them longer must
  // copy them during the call.
  return callback_(converted.get(), width, height);
}

// ---------------------------------------------------------------- sounds

void DelphiAudioCallbackHandler::OnBeep(uint32_t duration, uint32_t frequency, uint32_t volume) {
  if (!beep_) return;
  ADAPTER_DEBUG("virtual void DelphiAudioCallbackHandler::OnBeep(uint32_t, uint32_t, uint32_t)",
                "duration=%d; frequency=%d; volume=%d", duration, frequency, volume);
  beep_(duration, frequency, volume);
}

namespace {

// Start and stop of an intermittent tone share their arguments and their record.
void Multibeep(const void* self, const char* prototype, OnMultibeepStartCallback_type host, uint32_t duration1,
               uint32_t duration2, uint32_t frequency1, uint32_t frequency2, uint32_t volume) {
  if (!host) return;
  if (vemtic::log::Enabled(Severity::debug)) {
    vemtic::log::Printf(Severity::debug, prototype, __LINE__, self,
                        "duration1=%d; frequency1=%d; duration2=%d; frequency2=%d; volume=%d", duration1, frequency1,
                        duration2, frequency2, volume);
  }
  // The host gets both durations first and then both frequencies, while the record lists them in
  // pairs. All five have the same type, so the compiler would not notice a swap.
  host(duration1, duration2, frequency1, frequency2, volume);
}

}  // namespace

void DelphiAudioCallbackHandler::OnMultibeepStart(uint32_t duration1, uint32_t duration2, uint32_t frequency1,
                                                  uint32_t frequency2, uint32_t volume) {
  Multibeep(this,
            "virtual void DelphiAudioCallbackHandler::OnMultibeepStart(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t)",
            start_, duration1, duration2, frequency1, frequency2, volume);
}

void DelphiAudioCallbackHandler::OnMultibeepStop(uint32_t duration1, uint32_t duration2, uint32_t frequency1,
                                                 uint32_t frequency2, uint32_t volume) {
  // stop_ is passed through a parameter declared with the start callback's type, so the two host
  // functions must keep the same signature.
  Multibeep(this,
            "virtual void DelphiAudioCallbackHandler::OnMultibeepStop(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t)",
            stop_, duration1, duration2, frequency1, frequency2, volume);
}

// ---------------------------------------------------------------- configuration

void DelphiConfigurationCallbackHandler::OnConfigurationRead(const char* key, char* buffer, uint32_t length) {
  // This form has no result, so the host's return code is dropped; a caller that needs it uses
  // ReadConfiguration.
  ReadConfiguration(key, buffer, length);
}

uint32_t DelphiConfigurationCallbackHandler::OnConfigurationSet(const char* key, const char* value) {
  return SetConfiguration(key, value);
}

// Without a host function the result is 0 and the buffer is left as the caller had it.
uint32_t DelphiConfigurationCallbackHandler::ReadConfiguration(const char* key, char* buffer, uint32_t length) {
  if (!read_) return 0;
  // The host is called before the record is written, because the value to be recorded is only in
  // the buffer afterwards.
  const uint32_t rc = read_(key, buffer, length);
  // The host need not end the value with a zero byte: the record reads no further than the buffer.
  const std::string value = buffer ? std::string(buffer, strnlen(buffer, length)) : std::string();
  ADAPTER_DEBUG("virtual uint32_t DelphiConfigurationCallbackHandler::OnConfigurationRead(const char*, char*, uint32_t)",
                "strKey=%s; strValue=%s; lenValue=%d", Text(key), value.c_str(), length);
  return rc;
}

uint32_t DelphiConfigurationCallbackHandler::SetConfiguration(const char* key, const char* value) {
  if (!set_) return 0;
  ADAPTER_DEBUG("virtual uint32_t DelphiConfigurationCallbackHandler::OnConfigurationSet(const char*, const char*)",
                "strKey=%s; strValue=%s", Text(key), Text(value));
  return set_(key, value);
}

// ---------------------------------------------------------------- variables

void DelphiVariableCallbackHandler::OnVariableChanged(const char* name, const PostScript::GenericValue& value) {
  if (!callback_) return;
  // Other scopes are dropped before the value is turned into text, which spares that work for
  // variables the host is not told about.
  if (VemticDll::VariableScope(runtime_, monitor_, name) != VemticDll::kReportedVariableScope) return;
  const std::string text = value.toString();
  const auto type = static_cast<uint32_t>(value.GetType());
  ADAPTER_DEBUG(
      "virtual void DelphiVariableCallbackHandler::OnVariableChanged(const char*, const PostScript::GenericValue&)",
      "identifier=%s; type=%d; value=%s", Text(name), type, text.c_str());
  // The text belongs to a local string, so the host may use the pointer only until it returns.
  callback_(name, type, text.c_str());
}

// Takes either one name or several separated by line feeds, and uses reported_ to tell the host of
// a name only once.
void DelphiVariableAccessCallbackHandler::OnVariableAccess(const char* names, const PostScript::GenericValue&) {
  if (!callback_ || !names) return;
  const std::string text = names;
  ADAPTER_DEBUG("virtual void DelphiVariableAccessCallbackHandler::OnVariableAccess(const char*)", "names=%s",
                text.c_str());
  if (text.find('\n') == std::string::npos) {
    // insert gives true in second only for a name that was not yet in the set, so the test and the
    // marking are one step.
    if (reported_.insert(text).second) callback_(text.c_str());
    return;
  }
  // Collects the names not reported before. With b already known, "a\nb\na" leaves "a\n": the
  // first a is new, b is known, and the second a was added a moment ago.
  std::string fresh;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // The last name may come without a line feed and then ends with the text. Empty names, as from
    // two line feeds in a row, are skipped below.
    if (end == std::string::npos) end = text.size();
    const std::string name = text.substr(start, end - start);
    if (!name.empty() && reported_.insert(name).second) fresh += name + "\n";
    start = end + 1;
  }
  // A list always leads to a call, with an empty string if no name in it was new; a single known
  // name leads to none. Each name in the list ends in a line feed, the last one too.
  callback_(fresh.c_str());
}

// ---------------------------------------------------------------- terminal, queries, progress

void DelphiMonitorEmulationDataCallbackHandler::OnDataTransmit(char* data, uint32_t size) {
  if (!callback_) return;
  // Masked before the escape: a login word on its way (the caller's secret) must match as sent.
  ADAPTER_DEBUG("virtual void DelphiMonitorEmulationDataCallbackHandler::OnDataTransmit(char*, uint32_t)",
                "size=%d; data=%s", size,
                TerminalEscapeData(vemtic::log::MaskSecrets(std::string(data, size)).data(), size, 0).c_str());
  // The host gets the caller's own buffer, unmasked; only the record is masked.
  callback_(data, size);
}

uint32_t DelphiDatabaseCallbackHandler::OnSqlSelectEncountered(uint32_t, const char* from, const char* select,
                                                               const char* where, const char* into) {
  if (!callback_) return 0;
  // The parts are kept apart by vertical tabs, which no part contains.
  const char kSeparator = '\v';
  // The parts are put in another order than the parameters. From "T", select "a", where "b=1" and
  // into "v" give "?SELECT a", "FROM T", "INTO v" and "WHERE b=1", with a vertical tab between
  // them. A null part leaves its keyword with nothing behind it.
  const std::string statement = std::string("?SELECT ") + Text(select) + kSeparator + "FROM " + Text(from) +
                                kSeparator + "INTO " + Text(into) + kSeparator + "WHERE " + Text(where);
  // The statement goes in as an argument of "%s", since a percent sign in it, as in LIKE 'a%',
  // would otherwise be read as a format.
  ADAPTER_DEBUG(
      "virtual uint32_t DelphiDatabaseCallbackHandler::OnSqlSelectEncountered(uint32_t, const char*, const char*, "
      "const char*, const char*)",
      "%s", statement.c_str());
  callback_(statement.c_str());
  return 0;
}

// The host gets only the number and its own user_ pointer back; the file name goes no further than
// the record.
void DelphiCompileProgressCallbackHandler::OnProgressChanged(uint32_t progress, const std::string& file) {
  if (!callback_) return;
  ADAPTER_DEBUG("virtual void DelphiCompileProgressCallbackHandler::OnProgressChanged(uint32_t, const std::string&)",
                "progress=%d; file=%s; pData=0x%.8" PRIxPTR, progress, file.c_str(),
                reinterpret_cast<uintptr_t>(user_));
  callback_(progress, user_);
}
