// The host adapters: what the host's plain functions receive for each engine event, and what
// the engine gets back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display_std_lib/logging.h"
#include "graphic/lcd.h"
#include "syscheck/sysstate.h"
#include "vemtic_engine/ps_types.h"
#include "vemtic_source/callback_adapters.h"
#include "vemtic_source/vemtic_compiler.h"
#include "vemtic_test/temp_root.h"

namespace {

using PostScript::GenericValue;
using vemtic::log::Severity;
using VemticDll::AdapterHandleQueries;
using VemticDll::MonitorEmulation;
using VemticDll::VemticRuntime;

// What the host's functions saw; the functions are plain pointers, so they write here.
struct Host {
  // A copy of the frame, so that a test can compare the pixels after the adapter has returned.
  std::vector<uint32_t> pixels;
  uint32_t width = 0, height = 0;
  // What HostFrame, HostRead and HostSet return. It is zero after a reset, so a test that checks
  // whether the host's answer is handed back first sets another number.
  uint32_t answer = 0;
  std::vector<std::string> calls;
  // Filled by HostProgress alone, one entry per "progress" entry in calls, to show that the user
  // pointer comes back with each report.
  std::vector<uint32_t*> users;
};
// SetUp replaces it with an empty one before each test, and the table-driven tests do so again for
// each row; otherwise calls of one row would be counted in the next.
Host g_host;

uint32_t HostFrame(uint32_t* pixels, uint32_t width, uint32_t height) {
  // The width is widened before the multiplication, so the pixel count is computed in size_t and
  // not in 32 bits.
  g_host.pixels.assign(pixels, pixels + static_cast<std::size_t>(width) * height);
  g_host.width = width;
  g_host.height = height;
  g_host.calls.push_back("frame");
  return g_host.answer;
}

std::string Join(std::initializer_list<uint32_t> values) {
  std::string text;
  // The separator depends on whether anything has been written yet, so 1, 2, 3 becomes "1,2,3"
  // with no comma at either end.
  for (uint32_t v : values) text += (text.empty() ? "" : ",") + std::to_string(v);
  return text;
}
void HostBeep(uint32_t a, uint32_t b, uint32_t c) { g_host.calls.push_back("beep " + Join({a, b, c})); }
void HostStart(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) {
  g_host.calls.push_back("start " + Join({a, b, c, d, e}));
}
void HostStop(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) {
  g_host.calls.push_back("stop " + Join({a, b, c, d, e}));
}
uint32_t HostRead(const char* key, char* value, uint32_t length) {
  g_host.calls.push_back(std::string("read ") + key);
  std::memset(value, 'v', length);  // a full buffer, without a terminating zero
  return g_host.answer;
}
uint32_t HostSet(const char* key, const char* value) {
  g_host.calls.push_back(std::string("set ") + key + "=" + value);
  return g_host.answer;
}
// Records name, type number and value text with single spaces between them, so an integer i of -7
// shows up as "i 2 -7".
void HostVariable(const char* name, uint32_t type, const char* value) {
  g_host.calls.push_back(std::string(name) + " " + std::to_string(type) + " " + value);
}
// Built from pointer and size, so a zero byte inside the data is kept and does not end the
// recorded text.
void HostData(char* data, uint32_t size) { g_host.calls.push_back(std::string(data, size)); }
void HostStatement(const char* statement) { g_host.calls.push_back(statement); }
void HostProgress(uint32_t progress, uint32_t* user) {
  g_host.calls.push_back("progress " + std::to_string(progress));
  g_host.users.push_back(user);
}
void HostNames(const char* names) { g_host.calls.push_back(names); }

// Stand-ins for the two handle kinds: only their addresses matter to the adapters.
alignas(8) char g_runtime_object;
alignas(8) char g_monitor_object;
// The two pointers differ, which lets RuntimeTable and MonitorTable check that the adapter passes
// on the very handle it was built with. They must not be dereferenced, as there is only one char
// behind each.
VemticRuntime* const kRuntime = reinterpret_cast<VemticRuntime*>(&g_runtime_object);
MonitorEmulation* const kMonitor = reinterpret_cast<MonitorEmulation*>(&g_monitor_object);

// SetUp gives each entry its index in the low byte and a mark for its table in the top digit, so a
// converted pixel tells both which table was used and which entry: 0x200000ff is entry 255 of the
// monitor table.
uint32_t g_runtime_table[256];
uint32_t g_monitor_table[256];
// The scope queries below answer with these. SetUp does not reset them, so a test that depends on
// a scope has to set it first.
uint32_t g_runtime_scope = 0;
uint32_t g_monitor_scope = 0;

uint32_t RuntimeTable(VemticRuntime* runtime, uint32_t** table) {
  EXPECT_EQ(runtime, kRuntime);
  *table = g_runtime_table;
  return 0;
}
uint32_t MonitorTable(MonitorEmulation* monitor, uint32_t** table) {
  EXPECT_EQ(monitor, kMonitor);
  *table = g_monitor_table;
  return 0;
}
// Stands for a monitor that has no colour table: it both returns a nonzero result and sets the
// table to null, and the adapter is then expected to look further.
uint32_t NoTable(MonitorEmulation*, uint32_t** table) {
  *table = nullptr;
  return static_cast<uint32_t>(-1);
}
// Ignores the handle and the variable name, so each variable has the same scope until the test
// changes the global.
uint32_t RuntimeScope(VemticRuntime*, const char*, uint32_t* scope) {
  *scope = g_runtime_scope;
  return 0;
}
uint32_t MonitorScope(MonitorEmulation*, const char*, uint32_t* scope) {
  *scope = g_monitor_scope;
  return 0;
}

class Adapters : public ::testing::Test {
 protected:
  // The queries are set through a free function and not per adapter, so they are installed anew
  // for each test and TearDown puts default ones in their place.
  void SetUp() override {
    g_host = Host{};
    for (uint32_t i = 0; i < 256; ++i) {
      g_runtime_table[i] = 0x10000000u | i;
      g_monitor_table[i] = 0x20000000u | i;
    }
    AdapterHandleQueries queries;
    queries.runtime_legacy_color_table = RuntimeTable;
    queries.monitor_legacy_color_table = MonitorTable;
    queries.runtime_variable_scope = RuntimeScope;
    queries.monitor_variable_scope = MonitorScope;
    VemticDll::SetAdapterHandleQueries(queries);
    // The system state outlives a test as well. Left in SYSSTATE_PS_PREPARE, it would hold back
    // the RGB frames of the tests that follow.
    sysstate_reset();
  }
  void TearDown() override {
    VemticDll::SetAdapterHandleQueries(AdapterHandleQueries{});
    sysstate_reset();
  }
  vemtic::test::TempRoot root_;
  // Captures from debug upwards, because the records these tests look for are written at debug
  // severity.
  vemtic::log::Capture log_{Severity::debug};
};

// ---------------------------------------------------------------- frames

struct LegacyCase {
  const char* name;
  VemticRuntime* runtime;
  MonitorEmulation* monitor;
  // Chooses between MonitorTable and NoTable for the row; it has no effect where the monitor
  // handle is null.
  bool monitorHasTable;
  uint32_t first, last;  // what bytes 0 and 255 become
};

// The rows fix the order of choice: the monitor's table first, then the runtime's, then
// palette_normal. With both handles given, byte 255 becomes 0x200000ff; once the monitor has no
// table, the same byte becomes 0x100000ff from the runtime.
TEST_F(Adapters, LegacyFramesTakeTheColourTableOfTheirHandle) {
  const LegacyCase cases[] = {
      {"runtime", kRuntime, nullptr, true, 0x10000000, 0x100000ff},
      {"monitor", nullptr, kMonitor, true, 0x20000000, 0x200000ff},
      {"both_monitor_last", kRuntime, kMonitor, true, 0x20000000, 0x200000ff},
      {"monitor_without_table_runtime_with", kRuntime, kMonitor, false, 0x10000000, 0x100000ff},
      {"monitor_without_table", nullptr, kMonitor, false, palette_normal[0], palette_normal[255]},
      {"no_handle", nullptr, nullptr, true, palette_normal[0], palette_normal[255]},
  };
  for (const LegacyCase& c : cases) {
    AdapterHandleQueries queries;
    queries.runtime_legacy_color_table = RuntimeTable;
    queries.monitor_legacy_color_table = c.monitorHasTable ? MonitorTable : NoTable;
    VemticDll::SetAdapterHandleQueries(queries);
    g_host = Host{};
    // A number the adapter would not return by itself, so 77 coming back shows that the result is
    // the host's.
    g_host.answer = 77;
    DelphiFrameRenderedCallbackHandler adapter(c.runtime, c.monitor, HostFrame);
    // The lowest and the highest byte value, so both ends of the 256-entry table are looked up.
    uint8_t frame[2] = {0, 255};
    EXPECT_EQ(adapter.OnLegacyFrameRendered(frame, 2, 1), 77u) << c.name;
    EXPECT_EQ(g_host.pixels, (std::vector<uint32_t>{c.first, c.last})) << c.name;
    EXPECT_EQ(g_host.width, 2u);
    EXPECT_EQ(g_host.height, 1u);
  }
}

TEST_F(Adapters, RgbFramesPassUnlessAProjectIsBeingPrepared) {
  // The handle makes no difference to RGB frames here: the pixels 1 to 6 arrive as they were sent,
  // without a colour table.
  DelphiFrameRenderedCallbackHandler adapter(nullptr, kMonitor, HostFrame);
  uint32_t frame[6] = {1, 2, 3, 4, 5, 6};
  g_host.answer = 5;
  EXPECT_EQ(adapter.OnRgbFrameRendered(frame, 3, 2), 5u);
  EXPECT_EQ(g_host.pixels, std::vector<uint32_t>(frame, frame + 6));
  EXPECT_TRUE(log_.Contains(Severity::debug, "width=3; height=2"));

  // Walks through the states in sequence up to SYSSTATE_PS_PREPARE and asserts that each change is
  // accepted, so the checks below really run in that last state.
  for (sysstate_t step : {SYSSTATE_CONNECTING, SYSSTATE_CONNECTED, SYSSTATE_DATA_RECEIVED, SYSSTATE_PS_PREPARE}) {
    ASSERT_EQ(sysstate_set(step), 0u) << step;
  }
  // This also sets the host's answer back to 0, so for the next two frames it is the list of
  // calls, not the returned 0, that tells whether the host was reached.
  g_host = Host{};
  EXPECT_EQ(adapter.OnRgbFrameRendered(frame, 3, 2), 0u);
  EXPECT_TRUE(g_host.calls.empty());
  EXPECT_TRUE(log_.Contains(Severity::debug, "(IGNORED while in SYSSTATE_PS_PREPARE)"));
  uint8_t legacy[1] = {1};
  EXPECT_EQ(adapter.OnLegacyFrameRendered(legacy, 1, 1), 0u) << "legacy frames are not held back";
  EXPECT_EQ(g_host.calls.size(), 1u);
}

TEST_F(Adapters, WithoutAHostFunctionNothingHappens) {
  uint32_t rgb[1] = {0};
  uint8_t legacy[1] = {0};
  // Four characters without a terminating zero; they have to be unchanged after ReadConfiguration,
  // which has no host function to fill them.
  char buffer[4] = {'k', 'e', 'e', 'p'};
  // A handle is given but no function, so the missing function alone must be enough to make the
  // adapter do nothing.
  DelphiFrameRenderedCallbackHandler frames(kRuntime, nullptr, nullptr);
  EXPECT_EQ(frames.OnRgbFrameRendered(rgb, 1, 1), 0u);
  EXPECT_EQ(frames.OnLegacyFrameRendered(legacy, 1, 1), 0u);
  DelphiConfigurationCallbackHandler configuration(kMonitor, nullptr, nullptr);
  EXPECT_EQ(configuration.ReadConfiguration("key", buffer, sizeof buffer), 0u);
  EXPECT_EQ(std::string(buffer, 4), "keep");
  EXPECT_EQ(configuration.SetConfiguration("key", "value"), 0u);
  DelphiAudioCallbackHandler(kRuntime, nullptr, nullptr, nullptr, nullptr).OnBeep(1, 2, 3);
  DelphiVariableCallbackHandler(nullptr, kRuntime, nullptr).OnVariableChanged("x", GenericValue::Integer(1));
  DelphiMonitorEmulationDataCallbackHandler(nullptr).OnDataTransmit(buffer, 4);
  EXPECT_EQ(DelphiDatabaseCallbackHandler(nullptr).OnSqlSelectEncountered(1, "a", "b", "c", "d"), 0u);
  DelphiCompileProgressCallbackHandler(1, nullptr, nullptr).OnProgressChanged(1, "f");
  DelphiVariableAccessCallbackHandler(nullptr, kRuntime, nullptr).OnVariableAccess("x", GenericValue());
  EXPECT_TRUE(g_host.calls.empty());
  EXPECT_TRUE(log_.Records().empty()) << "nothing to report, nothing logged";
}

TEST_F(Adapters, RecordsNameTheOperationByItsPrototype) {
  DelphiFrameRenderedCallbackHandler adapter(kRuntime, nullptr, HostFrame);
  uint32_t frame[1] = {0};
  adapter.OnRgbFrameRendered(frame, 1, 1);
  const auto records = log_.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].severity, Severity::debug);
  // The recorded name is the whole prototype with parameter types but without parameter names, so
  // a change to the method's signature has to be repeated in this text.
  EXPECT_EQ(records[0].function,
            "virtual uint32_t DelphiFrameRenderedCallbackHandler::OnRgbFrameRendered(uint32_t*, uint32_t, uint32_t)");
}

// ---------------------------------------------------------------- sounds and configuration

TEST_F(Adapters, SoundsKeepTheirArgumentOrder) {
  DelphiAudioCallbackHandler adapter(nullptr, kMonitor, HostBeep, HostStart, HostStop);
  adapter.OnBeep(100, 440, 50);
  adapter.OnMultibeepStart(1, 2, 3, 4, 5);
  adapter.OnMultibeepStop(6, 7, 8, 9, 10);
  EXPECT_EQ(g_host.calls, (std::vector<std::string>{"beep 100,440,50", "start 1,2,3,4,5", "stop 6,7,8,9,10"}));
  EXPECT_TRUE(log_.Contains(Severity::debug, "duration=100; frequency=440; volume=50"));
  // The log pairs each duration with its frequency, while the call passes both durations first: of
  // the arguments 1, 2, 3, 4, 5 the third is logged as frequency1 and the second as duration2. The
  // host still receives them in call order.
  EXPECT_TRUE(log_.Contains(Severity::debug, "duration1=1; frequency1=3; duration2=2; frequency2=4; volume=5"));
}

TEST_F(Adapters, ConfigurationAnswersComeBackFromTheHost) {
  DelphiConfigurationCallbackHandler adapter(kMonitor, HostRead, HostSet);
  g_host.answer = 9;
  // HostRead fills all six bytes and writes no terminating zero, so the log text has to be limited
  // by the length that was passed in.
  char buffer[6];
  EXPECT_EQ(adapter.ReadConfiguration("font", buffer, sizeof buffer), 9u);
  EXPECT_TRUE(log_.Contains(Severity::debug, "strKey=font; strValue=vvvvvv; lenValue=6"))
      << "a value that fills the buffer is logged without reading past it";
  EXPECT_EQ(adapter.SetConfiguration("role", "left"), 9u);
  // No result is checked for this call; that it reached the host shows in the "read a" entry
  // below.
  adapter.OnConfigurationRead("a", buffer, sizeof buffer);
  EXPECT_EQ(adapter.OnConfigurationSet("b", "c"), 9u) << "the engine's handler hands the host's answer on";
  EXPECT_EQ(g_host.calls, (std::vector<std::string>{"read font", "set role=left", "read a", "set b=c"}));
}

// ---------------------------------------------------------------- variables

struct ScopeCase {
  const char* name;
  VemticRuntime* runtime;
  MonitorEmulation* monitor;
  // The scope each handle's query answers with. A row may also set the scope of a handle it does
  // not use, to show that this one is not consulted.
  uint32_t runtimeScope, monitorScope;
  bool reported;
};

// Scope 3 is the one that gets through; 1 and 4 are held back. In "runtime_input" the monitor
// scope is 3, yet nothing is reported because the adapter has only the runtime handle, and without
// a handle even two scopes of 3 do not help.
TEST_F(Adapters, OnlyOutputVariablesReachTheHost) {
  const ScopeCase cases[] = {
      {"runtime_output", kRuntime, nullptr, 3, 0, true},  {"runtime_input", kRuntime, nullptr, 1, 3, false},
      {"monitor_output", nullptr, kMonitor, 0, 3, true},  {"monitor_memory", nullptr, kMonitor, 3, 4, false},
      {"no_handle", nullptr, nullptr, 3, 3, false},
  };
  for (const ScopeCase& c : cases) {
    g_host = Host{};
    g_runtime_scope = c.runtimeScope;
    g_monitor_scope = c.monitorScope;
    DelphiVariableCallbackHandler adapter(HostVariable, c.runtime, c.monitor);
    adapter.OnVariableChanged("speed", GenericValue::Integer(42));
    EXPECT_EQ(g_host.calls.size(), c.reported ? 1u : 0u) << c.name;
  }
}

TEST_F(Adapters, VariableValuesArriveAsTypeAndText) {
  // Scope 3 lets the changes through to the host; with another scope the list of calls would stay
  // empty.
  g_runtime_scope = 3;
  DelphiVariableCallbackHandler adapter(HostVariable, kRuntime, nullptr);
  adapter.OnVariableChanged("i", GenericValue::Integer(-7));
  adapter.OnVariableChanged("r", GenericValue::Real(2.5f));
  adapter.OnVariableChanged("s", GenericValue::String("on"));
  adapter.OnVariableChanged("b", GenericValue::Boolean(true));
  // The number after the name is the value's type: 1 real, 2 integer, 3 boolean, 4 string. A true
  // boolean arrives as the text 1.
  EXPECT_EQ(g_host.calls, (std::vector<std::string>{"i 2 -7", "r 1 2.5", "s 4 on", "b 3 1"}));
  EXPECT_TRUE(log_.Contains(Severity::debug, "identifier=i; type=2; value=-7"));
}

struct AccessCase {
  const char* name;
  // The texts handed to OnVariableAccess one after the other, each either a single name or a list
  // with line feeds; the member below holds the calls the host should then have received.
  std::vector<std::string> events;
  std::vector<std::string> host;
};

// A known single name makes no call at all, but a list whose names are all known still makes one,
// with an empty text. After "a", the list "a\nb\n" is cut down to "b\n". Empty pieces are dropped,
// and the last name of a list gets a line feed if it had none.
TEST_F(Adapters, EachAccessedNameReachesTheHostOnce) {
  const AccessCase cases[] = {
      {"same_name_twice", {"a", "a"}, {"a"}},
      {"list_after_single", {"a", "a\nb\n"}, {"a", "b\n"}},
      {"list_all_known", {"a\nb\n", "b\na\n"}, {"a\nb\n", ""}},
      {"empty_pieces", {"a\n\nc\n"}, {"a\nc\n"}},
      {"last_without_line_feed", {"a\nb"}, {"a\nb\n"}},
  };
  for (const AccessCase& c : cases) {
    g_host = Host{};
    // The adapter remembers the names it has passed on, so each row needs a new one; a shared
    // adapter would already know "a" from the first row.
    DelphiVariableAccessCallbackHandler adapter(HostNames, kRuntime, nullptr);
    for (const std::string& e : c.events) adapter.OnVariableAccess(e.c_str(), GenericValue());
    EXPECT_EQ(g_host.calls, c.host) << c.name;
  }
}

// ---------------------------------------------------------------- terminal, queries, progress

TEST_F(Adapters, TerminalBytesGoOnUnchangedAndAreLoggedEscaped) {
  DelphiMonitorEmulationDataCallbackHandler adapter(HostData);
  // The zero byte sits before the end, so a handler that treated the data as a C string would lose
  // the z.
  char data[] = {'A', '\x1b', '\\', '%', '\0', 'z'};
  adapter.OnDataTransmit(data, sizeof data);
  ASSERT_EQ(g_host.calls.size(), 1u);
  EXPECT_EQ(g_host.calls[0], std::string(data, sizeof data));
  // In the log the escape byte becomes \x1b, the zero byte \x00 and a backslash is doubled, while
  // the percent sign stays single. The size counts the six raw bytes, not the escaped text.
  EXPECT_TRUE(log_.Contains(Severity::debug, "size=6; data=A\\x1b\\\\%\\x00z"));
}

struct SelectCase {
  // In the order in which OnSqlSelectEncountered takes them, which is not the order of the
  // finished statement: there SELECT comes before FROM, and INTO before WHERE.
  const char *from, *select, *where, *into;
  std::string statement;
};

TEST_F(Adapters, SqlSelectsBecomeOneStatementText) {
  const SelectCase cases[] = {
      {"tools", "name, id", "id > 3", "S12", "?SELECT name, id\vFROM tools\vINTO S12\vWHERE id > 3"},
      {"t", "*", "", "S1", "?SELECT *\vFROM t\vINTO S1\vWHERE "},
      {nullptr, nullptr, nullptr, nullptr, "?SELECT \vFROM \vINTO \vWHERE "},
  };
  DelphiDatabaseCallbackHandler adapter(HostStatement);
  // The clauses are joined by vertical tabs, and each keyword stays even if its text is empty or
  // null, so the statement has four parts in each row. The leading number 4 does not appear in it.
  for (const SelectCase& c : cases) {
    g_host = Host{};
    EXPECT_EQ(adapter.OnSqlSelectEncountered(4, c.from, c.select, c.where, c.into), 0u);
    EXPECT_EQ(g_host.calls, std::vector<std::string>{c.statement});
  }
}

TEST_F(Adapters, CompileProgressReachesTheHostAtItsStep) {
  vemtic::test::TempDir project;
  std::string source;
  // Seven lines with a step of 3 give reports at 3 and 6; the seventh line completes no further
  // step and is not reported.
  for (int i = 0; i < 7; ++i) source += "1\n";
  ASSERT_TRUE(vemtic::test::WriteFile(project / "vemprj.ps", source));
  uint32_t user = 0;
  DelphiCompileProgressCallbackHandler adapter(3, HostProgress, &user);
  EXPECT_EQ(adapter.step_lines, 3u);
  VemticDll::VemticCompiler compiler(project.path().c_str(), "vemprj");
  compiler.SetCallbackHandler(&adapter);
  ASSERT_EQ(compiler.CompileProject(), 0u);
  EXPECT_EQ(g_host.calls, (std::vector<std::string>{"progress 3", "progress 6"}));
  EXPECT_EQ(g_host.users, (std::vector<uint32_t*>{&user, &user}));
  // The logged pointer is checked up to its 0x prefix, since the address of user differs from run
  // to run.
  EXPECT_TRUE(log_.Contains(Severity::debug, "progress=3; file=vemprj; pData=0x"));
}

}  // namespace
