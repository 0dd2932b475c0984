// The flat interface's service, monitor-emulation and trace functions, as a host calls them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PSTab.h"
#include "PSVars.h"
#include "RuntimeContainer.h"
#include "display_source/GraphicController.h"
#include "display_std_lib/clock.h"
#include "display_std_lib/logging.h"
#include "vemtic_source/monitor_emulation.h"
#include "vemtic_source/terminal_trace.h"
#include "vemtic_source/touch_input.h"
#include "vemtic_source/variable_access.h"
#include "vemtic_source/vemtic_interface.h"
#include "release_fontconfig.h"
#include "vemtic_test/temp_root.h"

using vemtic::log::Capture;
using vemtic::log::Severity;

namespace {

const auto* const kRelease = ::testing::AddGlobalTestEnvironment(new ReleaseFontconfig);

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A monitor emulation in a private root, deleted through the interface at the end.
struct Emulation {
  vemtic::test::TempRoot root;
  MonitorEmulationHandle handle = nullptr;
  Emulation() {
    handle = CreateMonitorEmulationHandle((root.path() + "/project").c_str(), 0, 320, 240, 300, 0);
  }
  ~Emulation() { DeleteMonitorEmulationHandle(handle); }
  MonitorEmulationPrivate& Private() { return handle->Private(); }
  RuntimeContainer& Container() { return *handle->Private().GetContainer(); }
};

TEST(ServiceFunctions, VersionIsTheCompilerVersionAndIsLogged) {
  Capture capture;
  EXPECT_STREQ(GetVemticDllVersion(), "5.522");
  EXPECT_TRUE(capture.Contains(Severity::info, "version=5.522"));
  EXPECT_EQ(capture.Records().back().function, "const char* GetVemticDllVersion()");
}

TEST(ServiceFunctions, ErrorTextNamesTheCode) {
  vemtic::test::TempRoot root;
  const char* text = ResolveErrorCode(0x470000a1);
  ASSERT_NE(text, nullptr);
  EXPECT_NE(std::string(text).find("0x470000A1"), std::string::npos) << text;
}

TEST(ServiceFunctions, WriteLogUsesTheLevelPlusOne) {
  struct Case {
    const char* name;
    enum_logger_levels level;
    Severity logger;
    const char* text;
    bool written;
    Severity expected;
    const char* message;
  };
  const Case cases[] = {
      {"info", 3, Severity::info, "hello", true, Severity::info, "hello"},
      {"null_text", 3, Severity::info, nullptr, true, Severity::info, "(null)"},
      {"debug_below_info", 4, Severity::info, "quiet", false, Severity::debug, ""},
      {"fatal", 0, Severity::info, "boom", true, Severity::fatal, "boom"},
      {"past_verb", 9, Severity::verbose, "far", true, Severity::verbose, "far"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Capture capture(c.logger);
    WriteLog(c.level, c.text);
    const auto records = capture.Records();
    if (!c.written) {
      EXPECT_TRUE(records.empty());
      continue;
    }
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].severity, c.expected);
    EXPECT_EQ(records[0].message, c.message);
    EXPECT_EQ(records[0].function, "void WriteLog(enum_logger_levels, const char*)");
  }
}

TEST(ServiceFunctions, PingAnswersWithoutLogging) {
  Capture capture;
  EXPECT_EQ(PingHost(nullptr, 10), 1u);
  EXPECT_EQ(PingHost("no such host name", 10), 1u);
  EXPECT_TRUE(capture.Records().empty());
}

TEST(ServiceFunctions, LoggerSettingsAreOnlyLogged) {
  Capture capture;
  ConfigureLogger("/tmp/x.log", 4);
  ConfigureLoggerCallback(nullptr, 2);
  EXPECT_TRUE(capture.Contains(Severity::info, "file=/tmp/x.log; level=4"));
  EXPECT_TRUE(capture.Contains(Severity::info, "level=2"));
  EXPECT_EQ(vemtic::log::Level(), Severity::verbose);
}

TEST(MonitorHandle, MissingProjectDirectoryIsCreatedWithItsParents) {
  vemtic::test::TempRoot root;
  Capture capture;
  const std::string path = root.path() + "/a/b/c";
  MonitorEmulationHandle handle = CreateMonitorEmulationHandle(path.c_str(), 0, 100, 80, 300, 0);
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(IsDirectory(path));
  EXPECT_TRUE(capture.Contains(Severity::info, "project_path does not exist - created: " + path));
  EXPECT_TRUE(capture.Contains(Severity::info, std::string(74, '_')));
  EXPECT_TRUE(capture.Contains(Severity::info, "project_path=" + path + "; login_mode=0; width=100; height=80"));
  DeleteMonitorEmulationHandle(handle);
}

TEST(MonitorHandle, UncreatableProjectDirectoryGivesNoHandle) {
  vemtic::test::TempRoot root;
  vemtic::test::WriteFile(root.path() + "/file", "x");
  for (const std::string& path : {root.path() + "/file/sub", std::string()}) {
    SCOPED_TRACE(path);
    Capture capture;
    EXPECT_EQ(CreateMonitorEmulationHandle(path.c_str(), 0, 100, 80, 300, 0), nullptr);
    EXPECT_TRUE(capture.Contains(Severity::error, "project_path creation failed: " + path));
  }
  EXPECT_EQ(CreateMonitorEmulationHandle(nullptr, 0, 100, 80, 300, 0), nullptr);
}

TEST(MonitorHandle, NullHandleIsRefusedNotFollowed) {
  EXPECT_EQ(StopMonitorEmulation(nullptr), 0x470000a1u);
  EXPECT_EQ(SendKeyToMonitorEmulation(nullptr, 'a'), 0x470000a1u);
  EXPECT_EQ(MonitorEmulationMouseAction(nullptr, 1, 2, 1), 0x470000a1u);
  EXPECT_EQ(ConfigureMonitorEmulation(nullptr, "font_file", "x.ttf"), 0x470000a1u);
  StartMonitorEmulation(nullptr);
  RestartMonitorEmulation(nullptr);
  DeleteMonitorEmulationHandle(nullptr);
}

TEST(TouchMapping, HostActionsBecomePointerEvents) {
  const std::pair<uint32_t, uint32_t> cases[] = {{0, 514}, {1, 513}, {2, 515}, {3, 514}, {0xFFFFFFFF, 514}};
  for (const auto& c : cases) EXPECT_EQ(MouseEventForAction(c.first), c.second) << c.first;
}

TEST(MonitorHandle, MouseActionsReachTheContainerAndTheTrace) {
  Emulation e;
  const std::string trace = e.root.path() + "/trace.txt";
  ASSERT_EQ(ConfigureMonitorEmulation(e.handle, "data_file", trace.c_str()), 0u);
  RuntimeContainer& c = e.Container();

  EXPECT_EQ(MonitorEmulationMouseAction(e.handle, 10, 40, 1), 0u);
  bool_t valid = 0;
  int x = 0, y = 0;
  c.GetMouseDown(&valid, &x, &y);
  ASSERT_TRUE(valid);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 240 - 40);

  EXPECT_EQ(MonitorEmulationMouseAction(e.handle, 12, 50, 2), 0u);
  EXPECT_EQ(c.GetPointerX(), 12);
  EXPECT_EQ(c.GetPointerY(), 190);
  EXPECT_EQ(c.MouseQueueSize(), 0u);  // a move queues nothing

  EXPECT_EQ(MonitorEmulationMouseAction(e.handle, 14, 60, 0), 0u);
  c.GetMouseUp(&valid, &x, &y);
  ASSERT_TRUE(valid);
  EXPECT_EQ(y, 180);

  const auto lines = ReadLines(trace);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("MOUSE> 10,40,1"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("MOUSE> 12,50,0"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("MOUSE> 14,60,0"), std::string::npos) << lines[2];
}

TEST(MonitorHandle, NoTraceWithoutTraceFile) {
  Emulation e;
  EXPECT_EQ(SendKeyToMonitorEmulation(e.handle, 'k'), 0u);
  EXPECT_EQ(e.Private().GetTraceFile(), "");
  EXPECT_FALSE(IsDirectory(e.root.path() + "/trace.txt"));
}

TEST(MonitorHandle, ConfigureKnowsTheEmulationKeys) {
  Emulation e;
  struct Case {
    const char* key;
    const char* value;
    uint32_t rc;
  };
  const Case cases[] = {
      {"font_file", "/fonts/Roboto-Regular.ttf", 0},
      {"data_file", "/tmp/trace", 0},
      {"reconnect_timeout", "5000", 0},
      {"reconnect_timeout", "soon", 0x470000a1},
      {"display_role", "copilot", 0},
      {"connection_state", "SYSSTATE_CONNECTED", 0},
      {"standalone", "true", 0},
      {"use_external_variable_interface", "true", 0},
      {"window_handle", "17", 0},
      {"camera_compatibility_mode", "1", 0},
      {"no_such_key", "1", 0x470000a1},
      {"FONT_FILE", "x.ttf", 0x470000a1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    EXPECT_EQ(ConfigureMonitorEmulation(e.handle, c.key, c.value), c.rc);
  }
  EXPECT_EQ(e.Container().GetFontFile(), "/fonts/Roboto-Regular.ttf");
  EXPECT_STREQ(e.Container().GetDisplayRole(), "copilot");
  EXPECT_EQ(e.Container().GetExternalVariableInterface(), 1);
  EXPECT_EQ(e.Private().GetSetting("reconnect_timeout"), "5000");
  EXPECT_EQ(e.Private().GetTraceFile(), "/tmp/trace");
  EXPECT_EQ(ConfigureMonitorEmulation(e.handle, nullptr, "x"), 0x470000a1u);
  EXPECT_EQ(ConfigureMonitorEmulation(e.handle, "font_file", nullptr), 0x470000a1u);
}

TEST(MonitorHandle, MasterBytesReachTheTerminalLoopInBlocksOfAtMost2048) {
  Emulation e;
  std::mutex lock;
  std::vector<std::pair<uint32_t, std::string>> received;
  e.Private().SetTerminalSink([&](uint32_t type, const uint8_t* data, uint32_t size) {
    std::lock_guard<std::mutex> hold(lock);
    received.emplace_back(type, std::string(reinterpret_cast<const char*>(data), size));
  });
  std::thread terminal([&] { StartMonitorEmulation(e.handle); });

  std::string block(5000, 'a');
  for (size_t k = 0; k < block.size(); ++k) block[k] = static_cast<char>('a' + k % 26);
  EXPECT_EQ(SendDataToMonitorEmulation(e.handle, reinterpret_cast<uint8_t*>(block.data()), 5000), 0u);
  EXPECT_EQ(SendKeyToMonitorEmulation(e.handle, 'q'), 0u);
  RestartMonitorEmulation(e.handle);
  EXPECT_EQ(StopMonitorEmulation(e.handle), 0u);
  terminal.join();
  EXPECT_FALSE(e.Private().IsRunning());

  std::lock_guard<std::mutex> hold(lock);
  ASSERT_EQ(received.size(), 4u);
  EXPECT_EQ(received[0].second.size(), 2048u);
  EXPECT_EQ(received[1].second.size(), 2048u);
  EXPECT_EQ(received[2].second.size(), 904u);
  EXPECT_EQ(received[0].second + received[1].second + received[2].second, block);
  EXPECT_EQ(received[3], std::make_pair(kTerminalKey, std::string("q")));
}

TEST(MonitorHandle, StopReportsATerminalLoopThatDoesNotEnd) {
  Emulation e;
  std::atomic<bool> release{false};
  e.Private().SetTerminalSink([&](uint32_t, const uint8_t*, uint32_t) {
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  std::thread terminal([&] { StartMonitorEmulation(e.handle); });
  uint8_t byte = 'x';
  SendDataToMonitorEmulation(e.handle, &byte, 1);
  while (!e.Private().IsRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Capture capture;
  EXPECT_EQ(StopMonitorEmulation(e.handle), 0x43000037u);
  EXPECT_TRUE(capture.Contains(Severity::error, "Terminal task did not response to stop request: rc=0x43000037"));
  release.store(true);
  terminal.join();
}

TEST(MonitorHandle, DataTraceIsEscapedAndDebugLineOnlyAtDebug) {
  Emulation e;
  const std::string trace = e.root.path() + "/trace.txt";
  ConfigureMonitorEmulation(e.handle, "data_file", trace.c_str());
  uint8_t data[] = {'A', 27, '\\', '%'};
  {
    Capture capture(Severity::debug);
    SendDataToMonitorEmulation(e.handle, data, sizeof data);
    EXPECT_TRUE(capture.Contains(Severity::debug, "size=4; data=A\\x1b\\\\%"));
  }
  {
    Capture capture(Severity::verbose);
    SendDataToMonitorEmulation(e.handle, data, sizeof data);
    EXPECT_FALSE(capture.Contains(Severity::debug, "size=4"));
  }
  const auto lines = ReadLines(trace);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(" M2DLL> A\\x1b\\\\%"), std::string::npos) << lines[0];
  EXPECT_EQ(SendDataToMonitorEmulation(e.handle, nullptr, 3), 0x470000a1u);
}

TEST(MonitorHandle, DeleteReleasesTheDataHandler) {
  struct DataSink : VemticDll::MonitorEmulationDataCallbackHandler {
    void OnDataTransmit(char*, uint32_t) override {}
  } sink;
  Emulation e;
  EXPECT_EQ(e.Private().SetCallbackHandler(&sink), 0u);
  EXPECT_EQ(e.Private().GetDataHandler(), &sink);
  EXPECT_EQ(e.Private().Release(1234), 0x470000a1u);
  EXPECT_EQ(e.Private().GetDataHandler(), &sink);
  EXPECT_EQ(e.Private().Release(kMonitorReleaseGuard), 0u);
  EXPECT_EQ(e.Private().GetDataHandler(), nullptr);
  EXPECT_EQ(e.Private().SetCallbackHandler(nullptr), 0x470000a1u);
}

TEST(MonitorHandle, LegacyColourTableNeedsAnOutPointer) {
  EXPECT_EQ(MonitorEmulationPrivate::GetLegacyColorTable(nullptr), 0x470000a1u);
  Emulation e;
  uint32_t* table = nullptr;
  EXPECT_EQ(MonitorEmulationPrivate::GetLegacyColorTable(&table), 0u);
  EXPECT_NE(table, nullptr);
}

// ---- external variables ----

struct VariablesFixture : Emulation {
  CPSTab table;
  VariablesFixture() {
    CPSVars& vars = *table.GetVars();
    int k = -1;
    vars.Add("count", &k);
    vars.SetType(k, PSVAR_INTEGER);
    vars.SetInteger(k, 42);
    vars.SetScope(k, 3, false);
    vars.Add("speed", &k);
    vars.SetType(k, PSVAR_REAL);
    vars.SetReal(k, 2.5f);
    vars.SetScope(k, 9, false);
    vars.Add("label", &k);
    vars.SetType(k, PSVAR_STRING);
    vars.SetString(k, "hello world");
    vars.Add(std::string(63, 'n').c_str(), &k);
    vars.SetType(k, PSVAR_BOOLEAN);
    vars.SetBoolean(k, true);
    vars.Add("fresh", &k);
    Container().SetPSTab(&table);
  }
  ~VariablesFixture() { Container().SetPSTab(nullptr); }
};

TEST(ExternalVariables, ReadByNameWithTheNameRules) {
  VariablesFixture f;
  struct Case {
    std::string name;
    uint32_t rc;
    enum_datatype type;
    const char* text;
  };
  const Case cases[] = {
      {"count", 0, 2, "42"},
      {"speed", 0, 1, "2.5"},
      {"label", 0, 4, "hello world"},
      {std::string(63, 'n'), 0, 3, "1"},
      {"fresh", 0, 0, ""},
      {std::string(64, 'n'), 0x4700002d, 77, ""},
      {"", 0x4700002d, 77, ""},
      {"missing", 0x44000143, 77, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    enum_datatype type = 77;
    char buffer[32];
    std::memset(buffer, 'z', sizeof buffer);
    EXPECT_EQ(ExtVarInterfaceGetVariable(f.handle, c.name.c_str(), type, buffer, sizeof buffer), c.rc);
    EXPECT_EQ(type, c.type);
    EXPECT_STREQ(buffer, c.text);
  }
  enum_datatype type = 0;
  EXPECT_EQ(ExtVarInterfaceGetVariable(f.handle, nullptr, type, nullptr, 0), 0x470000a1u);
}

TEST(ExternalVariables, FailureWritesAnErrorRecordWithTheCode) {
  VariablesFixture f;
  Capture capture;
  enum_datatype type = 0;
  char buffer[8];
  ExtVarInterfaceGetVariable(f.handle, "missing", type, buffer, sizeof buffer);
  EXPECT_TRUE(capture.Contains(Severity::error, "rc=0x44000143; handle="));
  EXPECT_TRUE(capture.Contains(Severity::info, ", identifier=missing"));
}

TEST(ExternalVariables, ValueTextIsCutToTheBuffer) {
  VariablesFixture f;
  enum_datatype type = 0;
  char buffer[6];
  EXPECT_EQ(ExtVarInterfaceGetVariable(f.handle, "label", type, buffer, sizeof buffer), 0u);
  EXPECT_STREQ(buffer, "hello");
  char one[1] = {'q'};
  EXPECT_EQ(ExtVarInterfaceGetVariable(f.handle, "label", type, one, 1), 0u);
  EXPECT_EQ(one[0], '\0');
  EXPECT_EQ(ExtVarInterfaceGetVariable(f.handle, "label", type, nullptr, 0), 0u);
}

TEST(ExternalVariables, WriteFromTextAndScopes) {
  VariablesFixture f;
  EXPECT_EQ(ExtVarInterfaceSetVariable(f.handle, "count", "17"), 0u);
  EXPECT_EQ(ExtVarInterfaceSetVariable(f.handle, "missing", "1"), 0x44000143u);
  EXPECT_EQ(ExtVarInterfaceSetVariable(f.handle, "count", nullptr), 0x470000a1u);
  enum_datatype type = 0;
  char buffer[16];
  ExtVarInterfaceGetVariable(f.handle, "count", type, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "17");

  uint32_t scope = 99;
  EXPECT_EQ(f.Private().GetVariableType("count", &scope), 0u);
  EXPECT_EQ(scope, 3u);
  EXPECT_EQ(f.Private().GetVariableType("speed", &scope), 0u);
  EXPECT_EQ(scope, 0u);  // scope 9 is answered as 0
  scope = 99;
  EXPECT_EQ(f.Private().GetVariableType("missing", &scope), 0x44000143u);
  EXPECT_EQ(scope, 0u);
  EXPECT_EQ(f.Private().GetVariableType(nullptr, &scope), 0x470000a1u);
}

// ---- trace texts and lines ----

TEST(TerminalEscape, Table) {
  const struct {
    std::string in, out;
  } cases[] = {{"", ""}, {"plain", "plain"}, {"\r\n", "\\x0d\\x0a"}, {"a\\b", "a\\\\b"}, {"100%", "100%"},
               {"\x7f\x80", "\x7f\x80"}};
  for (const auto& c : cases) {
    EXPECT_EQ(TerminalEscapeData(c.in.data(), static_cast<uint32_t>(c.in.size()), 0), c.out) << c.in;
  }
  EXPECT_EQ(TerminalEscapeData(nullptr, 5, 0), "");
  // Text that goes through a format later gets its percent signs doubled.
  EXPECT_EQ(TerminalEscapeData("100%\n", 5, 1), "100%%\\x0a");
}

TEST(TraceText, DirectionsAndTruncation) {
  struct Case {
    const char* name;
    uint32_t direction;
    std::string data;
    uint32_t length;
    std::string expected;
  };
  const Case cases[] = {
      {"escape_key", 2, std::string("\x1b", 1), 32, "\\x1b"},
      {"backslash", 0, "\\", 32, "\\\\"},
      {"percent_single", 1, "%", 32, "%"},
      {"mouse_unchanged", 3, std::string("\x1b\\", 2), 32, std::string("\x1b\\", 2)},
      {"cut", 0, "abcdef", 4, "abc"},
      {"cut_inside_escape", 0, std::string("a\x01", 2), 4, "a\\x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<char> text(c.length + 4, 'z');
    EXPECT_EQ(TerminalDataToTraceText(c.direction, c.data.data(), static_cast<uint32_t>(c.data.size()), text.data(),
                                      c.length),
              0u);
    EXPECT_EQ(std::string(text.data()), c.expected);
    EXPECT_EQ(text[c.length - 1], '\0');
    EXPECT_EQ(text[c.length], 'z');  // nothing past the given length
  }
  char untouched = 'z';
  EXPECT_EQ(TerminalDataToTraceText(0, "abc", 3, &untouched, 0), 0u);
  EXPECT_EQ(untouched, 'z');
}

TEST(TraceLines, WrittenLinesParseBack) {
  vemtic::test::TempDir dir;
  const std::string file = dir / "trace.txt";
  const std::string bytes("A\x1b[2J\\%\r\n", 9);
  ASSERT_EQ(TerminalDataToFile(file.c_str(), kTraceFromMaster, bytes.data(), 9), 0u);
  ASSERT_EQ(TerminalDataToFile(file.c_str(), kTraceMouse, "10,20,1", 7), 0u);
  ASSERT_EQ(TerminalCommentToFile(file.c_str(), "a comment"), 0u);
  const auto lines = ReadLines(file);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].size(), 10u + 7u + std::string("A\\x1b[2J\\\\%\\x0d\\x0a").size());
  EXPECT_EQ(lines[2].substr(10), "IGNORE>a comment");

  struct Case {
    std::string line;
    uint32_t direction;
    std::string data;
  };
  const Case cases[] = {{lines[0], 0, bytes}, {lines[2], 4, "a comment"}, {"", 4, ""}, {"   \r\n", 4, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<char> line(c.line.begin(), c.line.end());
    line.push_back('\0');
    uint32_t size = 99, x = 0, y = 0, pressed = 0, direction = 99;
    char error[80] = "";
    EXPECT_EQ(TerminalTraceLineToData(line.data(), &size, &x, &y, &pressed, &direction, error, sizeof error), 0u);
    EXPECT_EQ(direction, c.direction);
    EXPECT_EQ(std::string(line.data(), size), c.data);
  }
  std::vector<char> mouse(lines[1].begin(), lines[1].end());
  mouse.push_back('\0');
  uint32_t size = 0, x = 0, y = 0, pressed = 0, direction = 0;
  char error[80] = "";
  EXPECT_EQ(TerminalTraceLineToData(mouse.data(), &size, &x, &y, &pressed, &direction, error, sizeof error), 0u);
  EXPECT_EQ(direction, 3u);
  EXPECT_EQ(x, 10u);
  EXPECT_EQ(y, 20u);
  EXPECT_EQ(pressed, 1u);
}

TEST(TraceLines, BadLinesGiveTheirReason) {
  struct Case {
    std::string line;
    const char* error;
  };
  const Case cases[] = {
      {"000000012", "ERROR: page data start after time index not found (no space character in data)"},
      {"000000012 HELLO> x", "ERROR: position 0: Missing type specifier (M2DLL>, DLL2M>, KEY>, MOUSE>, IGNORE>)"},
      {"000000012 M2DLL> \\q", "ERROR: position 0: invalid escape sequence"},
      {"000000012 M2DLL> ab\\x1", "ERROR: position 2: invalid escape sequence"},
      {"000000012 MOUSE> 1;2", "ERROR: position 0: mouse data must be x,y,pressed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<char> line(c.line.begin(), c.line.end());
    line.push_back('\0');
    uint32_t size = 0, x = 0, y = 0, pressed = 0, direction = 0;
    char error[128] = "";
    EXPECT_EQ(TerminalTraceLineToData(line.data(), &size, &x, &y, &pressed, &direction, error, sizeof error),
              0xFFFFFFFFu);
    EXPECT_STREQ(error, c.error);
  }
  std::string text = "000000012";
  char small[6] = "zzzzz";
  uint32_t size = 0;
  TerminalTraceLineToData(text.data(), &size, nullptr, nullptr, nullptr, nullptr, small, sizeof small);
  EXPECT_STREQ(small, "ERROR");
}

TEST(TraceLines, UnopenableFileIsReported) {
  EXPECT_EQ(TerminalDataToFile("/nonexistent/dir/trace", 0, "x", 1), 0x4b000004u);
  EXPECT_EQ(TerminalCommentToFile(nullptr, "x"), 0x4b000004u);
}

// ---- download screen ----

// Counts the frames of the built-in screens.
struct FrameCounter : PostScript::FrameRenderedCallbackHandler {
  int frames = 0;
  uint32_t OnRgbFrameRendered(uint32_t*, uint32_t, uint32_t) override {
    ++frames;
    return 0;
  }
};

TEST(DownloadScreen, BarsAndTextsWithRedrawsAtMostEvery250Ms) {
  vemtic::test::TempRoot root;
  vemtic::display::RegisterGraphicController();
  vemtic::ManualClock clock(5000000000LL);
  vemtic::ScopedClock use(clock);
  MonitorEmulationPrivate::ResetRedrawTurn();
  FrameCounter counter;
  MonitorEmulationHandle handle = CreateMonitorEmulationHandle((root.path() + "/p").c_str(), 0, 320, 240, 2, 0);
  ASSERT_NE(handle, nullptr);
  RuntimeContainer& container = *handle->Private().GetContainer();
  container.SetCallbackHandler(&counter);
  auto* controller = vemtic::display::GraphicController::Of(container);
  ASSERT_NE(controller, nullptr);

  Capture capture;
  ScreenAddDownloadBar(0, "Installing", 10);
  EXPECT_EQ(counter.frames, 1);  // the first redraw at once
  ScreenAddDownloadBar(1, "Installing", 4);
  EXPECT_EQ(counter.frames, 1);
  auto items = controller->GetDownloadItems();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].total, 10u);
  EXPECT_EQ(items[0].current, 4u);
  EXPECT_EQ(items[0].percent, 40);

  clock.AdvanceMs(249);
  ScreenAddDownloadText("Package", "base.rpm");
  EXPECT_EQ(counter.frames, 1);
  clock.AdvanceMs(1);
  ScreenAddDownloadText("Package", "app.rpm");
  EXPECT_EQ(counter.frames, 2);
  items = controller->GetDownloadItems();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].text, "app.rpm");
  EXPECT_TRUE(capture.Contains(Severity::info, "write to screen bar: type=1; section=Installing; value=4"));
  EXPECT_TRUE(capture.Contains(Severity::info, "write to screen text: section=Package; text=app.rpm"));

  container.RemoveCallbackHandler(PostScript::CallbackHandlerKind::FrameRendered);
  DeleteMonitorEmulationHandle(handle);
  ps_register_container_services(RuntimeContainerServices{});
  // Without a registered container there is nothing to write on.
  ScreenAddDownloadText("Package", "late.rpm");
  ScreenAddDownloadBar(1, nullptr, 1);
}

}  // namespace
