// The monitor emulation as a host reaches it through the engine interface: the handle, the
// mouse and key forwarding with their trace lines, the external variables, the trace texts
// and lines, and the download screen.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "display_source/GraphicController.h"
#include "display_std_lib/logging.h"
#include "monitor_test/monitor_fixture.h"
#include "ps_cairo_test/release_fontconfig.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/PSVars.h"
#include "vemtic_source/terminal_trace.h"
#include "vemtic_source/variable_access.h"

using monitor_test::Environment;
using vemtic::log::Capture;
using vemtic::log::Severity;

namespace {

// Drives a monitor emulation through its handle and checks the effect in the container, the trace
// file and the captured log. Emulation sets up the environment and the handle, and
// VariablesFixture adds a variable table that the container borrows. The trace tests need no
// handle: they write lines to a file and decode them again, and the parser puts the decoded bytes
// into the line buffer it was given. The download test replaces the clock, the queue depths and
// the registered services, which are shared state, and puts the depths back and clears the
// services at its end.
const auto* const kRelease = ::testing::AddGlobalTestEnvironment(new ReleaseFontconfig);

// A file that cannot be opened gives an empty vector, so callers assert the line count before they
// index.
std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// False for a missing path as well as for a path that is not a directory.
bool IsDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A monitor emulation in a private root (panel ready), deleted through the interface.
struct Emulation {
  // Declared first because the emulation is built from it; members are destroyed in reverse, so
  // the environment outlives the emulation.
  Environment env;
  monitor_test::Emulation emulation{env};
  // A copy for shorter calls: the emulation member still deletes the handle, so a test must not.
  MonitorEmulationHandle handle = emulation.handle;
  vemtic::test::TempRoot& root = env.root;
  MonitorEmulationPrivate& Private() { return emulation.Private(); }
  RuntimeContainer& Container() { return emulation.Container(); }
};

TEST(MonitorHandle, MissingProjectDirectoryIsCreatedWithItsParents) {
  Environment env;
  const vemtic::test::TempRoot& root = env.root;
  Capture capture;
  const std::string path = root.path() + "/a/b/c";
  // The log line checked below names the 0, 100 and 80 as login mode, width and height.
  MonitorEmulationHandle handle = CreateMonitorEmulationHandle(path.c_str(), 0, 100, 80, 300, 0);
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(IsDirectory(path));
  EXPECT_TRUE(capture.Contains(Severity::info, "project_path does not exist - created: " + path));
  EXPECT_TRUE(capture.Contains(Severity::info, std::string(74, '_')));
  EXPECT_TRUE(capture.Contains(Severity::info, "project_path=" + path + "; login_mode=0; width=100; height=80"));
  DeleteMonitorEmulationHandle(handle);
}

TEST(MonitorHandle, UncreatableProjectDirectoryGivesNoHandle) {
  Environment env;
  const vemtic::test::TempRoot& root = env.root;
  vemtic::test::WriteFile(root.path() + "/file", "x");
  // A path under a file cannot be made (ENOTDIR), and the log says why; an empty one is not tried.
  char not_a_directory[64];
  // On Linux ENOTDIR is 20, so the expected text ends in 0x00000014.
  std::snprintf(not_a_directory, sizeof not_a_directory, "making the directories answered 0x%.8x", ENOTDIR);
  for (const std::string& path : {root.path() + "/file/sub", std::string()}) {
    SCOPED_TRACE(path);
    Capture capture;
    EXPECT_EQ(CreateMonitorEmulationHandle(path.c_str(), 0, 100, 80, 300, 0), nullptr);
    EXPECT_TRUE(capture.Contains(Severity::error, "project_path creation failed: " + path));
    // Comparing with !path.empty() checks both directions: the reason must be there for the path
    // under a file and must be absent for the empty one.
    EXPECT_EQ(capture.Contains(Severity::error, not_a_directory), !path.empty());
  }
  EXPECT_EQ(CreateMonitorEmulationHandle(nullptr, 0, 100, 80, 300, 0), nullptr);
}

TEST(MonitorHandle, NullHandleIsRefusedNotFollowed) {
  // Functions with a result answer a null handle with one common code; the three calls at the end
  // return nothing and just have to come back.
  EXPECT_EQ(StopMonitorEmulation(nullptr), 0x470000a1u);
  EXPECT_EQ(SendKeyToMonitorEmulation(nullptr, 'a'), 0x470000a1u);
  EXPECT_EQ(MonitorEmulationMouseAction(nullptr, 1, 2, 1), 0x470000a1u);
  EXPECT_EQ(ConfigureMonitorEmulation(nullptr, "font_file", "x.ttf"), 0x470000a1u);
  StartMonitorEmulation(nullptr);
  RestartMonitorEmulation(nullptr);
  DeleteMonitorEmulationHandle(nullptr);
}

TEST(MonitorHandle, MouseActionsReachTheContainerAndTheTrace) {
  Emulation e;
  const std::string trace = e.root.path() + "/trace.txt";
  // Naming the file switches the trace on, so this has to come before the first mouse action.
  ASSERT_EQ(ConfigureMonitorEmulation(e.handle, "data_file", trace.c_str()), 0u);
  RuntimeContainer& c = e.Container();

  EXPECT_EQ(MonitorEmulationMouseAction(e.handle, 10, 40, 1), 0u);
  bool_t valid = 0;
  int x = 0, y = 0;
  c.GetMouseDown(&valid, &x, &y);
  ASSERT_TRUE(valid);
  EXPECT_EQ(x, 10);
  // The container's y runs opposite to the host's on a page 240 high: 40 becomes 200, and further
  // down 50 becomes 190 and 60 becomes 180.
  EXPECT_EQ(y, 240 - 40);

  EXPECT_EQ(MonitorEmulationMouseAction(e.handle, 12, 50, 2), 0u);
  EXPECT_EQ(c.GetPointerX(), 12);
  EXPECT_EQ(c.GetPointerY(), 190);
  EXPECT_EQ(c.MouseQueueSize(), 0u);  // a move queues nothing

  EXPECT_EQ(MonitorEmulationMouseAction(e.handle, 14, 60, 0), 0u);
  c.GetMouseUp(&valid, &x, &y);
  ASSERT_TRUE(valid);
  EXPECT_EQ(y, 180);

  // An action the interface does not know is a press.
  c.ClearMouseQueue();
  // The queue was emptied just before, so a valid press can come from action 7 alone.
  EXPECT_EQ(MonitorEmulationMouseAction(e.handle, 16, 70, 7), 0u);
  c.GetMouseDown(&valid, &x, &y);
  EXPECT_TRUE(valid);

  const auto lines = ReadLines(trace);
  // The move queued nothing in the container but still has its trace line, which makes four.
  ASSERT_EQ(lines.size(), 4u);
  // The trace keeps the host's own y, not the flipped one. Its third number is the pressed state
  // rather than the action: action 7 is written as 1, while the move (2) and the release (0) are
  // both written as 0.
  EXPECT_NE(lines[3].find("MOUSE> 16,70,1"), std::string::npos) << lines[3];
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

TEST(MonitorHandle, DataTraceIsEscapedAndDebugLineOnlyAtDebug) {
  Emulation e;
  const std::string trace = e.root.path() + "/trace.txt";
  ConfigureMonitorEmulation(e.handle, "data_file", trace.c_str());
  // One byte of each kind: the letter stays, 27 becomes \x1b, the backslash is doubled and the
  // percent sign stays single.
  uint8_t data[] = {'A', 27, '\\', '%'};
  {
    Capture capture(Severity::debug);
    SendDataToMonitorEmulation(e.handle, data, sizeof data);
    EXPECT_TRUE(capture.Contains(Severity::debug, "size=4; data=A\\x1b\\\\%"));
  }
  {
    // At verbose the debug line is left out, yet the trace file still gets its line, hence two
    // lines below.
    Capture capture(Severity::verbose);
    SendDataToMonitorEmulation(e.handle, data, sizeof data);
    EXPECT_FALSE(capture.Contains(Severity::debug, "size=4"));
  }
  const auto lines = ReadLines(trace);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(" M2DLL> A\\x1b\\\\%"), std::string::npos) << lines[0];
  // Null data with a size is refused with the same code as a null handle.
  EXPECT_EQ(SendDataToMonitorEmulation(e.handle, nullptr, 3), 0x470000a1u);
}

// ---- external variables ----

struct VariablesFixture : Emulation {
  CPSTab table;
  VariablesFixture() {
    // Add hands back the new variable's index in k, and the calls after it work on that index.
    // "count" is added first, so a test below can expect index 0 for it.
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
    // 63 characters is the longest name the read accepts; the test below shows 64 refused.
    vars.Add(std::string(63, 'n').c_str(), &k);
    vars.SetType(k, PSVAR_BOOLEAN);
    vars.SetBoolean(k, true);
    // Left without type or value on purpose: it reads as type 0 with an empty text.
    vars.Add("fresh", &k);
    Container().SetPSTab(&table);
  }
  // The table is destroyed before the Emulation base, so the container has to let go of it here or
  // it would hold a dangling pointer while the emulation is deleted.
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
    // No variable has type 77, so finding it again after a failed read shows that the type was
    // left untouched.
    enum_datatype type = 77;
    char buffer[32];
    // Without a terminator from the call the comparison would run into the filler, so an empty
    // text on failure proves that one was written.
    std::memset(buffer, 'z', sizeof buffer);
    EXPECT_EQ(ExtVarInterfaceGetVariable(f.handle, c.name.c_str(), type, buffer, sizeof buffer), c.rc);
    EXPECT_EQ(type, c.type);
    EXPECT_STREQ(buffer, c.text);
  }
  enum_datatype type = 0;
  // The null name is what is refused here, with a different code from the empty name; a null
  // buffer of size 0 is accepted in a test below.
  EXPECT_EQ(ExtVarInterfaceGetVariable(f.handle, nullptr, type, nullptr, 0), 0x470000a1u);
}

TEST(ExternalVariables, FailureWritesAnErrorRecordWithTheCode) {
  VariablesFixture f;
  Capture capture;
  enum_datatype type = 0;
  char buffer[8];
  ExtVarInterfaceGetVariable(f.handle, "missing", type, buffer, sizeof buffer);
  // The match stops at "handle=" because the handle's value differs from run to run.
  EXPECT_TRUE(capture.Contains(Severity::error, "rc=0x44000143; handle="));
  EXPECT_TRUE(capture.Contains(Severity::info, ", identifier=missing"));
}

TEST(ExternalVariables, ValueTextIsCutToTheBuffer) {
  VariablesFixture f;
  enum_datatype type = 0;
  // Five characters and the terminator fit, so "hello world" comes back as "hello", and the cut
  // still counts as success.
  char buffer[6];
  EXPECT_EQ(ExtVarInterfaceGetVariable(f.handle, "label", type, buffer, sizeof buffer), 0u);
  EXPECT_STREQ(buffer, "hello");
  char one[1] = {'q'};
  EXPECT_EQ(ExtVarInterfaceGetVariable(f.handle, "label", type, one, 1), 0u);
  EXPECT_EQ(one[0], '\0');
  // With size 0 there is not even room for a terminator, so a null buffer is allowed.
  EXPECT_EQ(ExtVarInterfaceGetVariable(f.handle, "label", type, nullptr, 0), 0u);
}

TEST(ExternalVariables, WriteFromTextAndScopes) {
  VariablesFixture f;
  EXPECT_EQ(ExtVarInterfaceSetVariable(f.handle, "count", "17"), 0u);
  EXPECT_EQ(ExtVarInterfaceSetVariable(f.handle, "missing", "1"), 0x44000143u);
  EXPECT_EQ(ExtVarInterfaceSetVariable(f.handle, "count", nullptr), 0x470000a1u);
  // The change is queued for the interpreter: the value changes when it applies its queue.
  enum_datatype type = 0;
  char buffer[16];
  ExtVarInterfaceGetVariable(f.handle, "count", type, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "42");
  // Done by hand, as no interpreter runs in this test; until then the read above still gives 42.
  f.Container().GetRuntimeVariables()->ApplyNamedChanges();
  ExtVarInterfaceGetVariable(f.handle, "count", type, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "17");
  int32_t index = -1;
  EXPECT_EQ(f.Private().GetVariableIndex("count", &index), 0u);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(f.Private().GetVariableIndex("missing", &index), 0x44000143u);
  // A failed search resets the index to -1 instead of leaving the 0 found before.
  EXPECT_EQ(index, -1);
  std::vector<std::string> names;
  // Of the fixture's variables, the argument 1 selects just "count", which has scope 3; "speed"
  // with its scope 9 and those without a set scope are left out.
  EXPECT_EQ(f.Private().GetVariableIdentifiers(names, 1), 0u);
  EXPECT_EQ(names, std::vector<std::string>{"count"});

  uint32_t scope = 99;
  // Despite its name the call answers the scope given to SetScope, not the datatype: 3 for
  // "count", whose datatype is 2.
  EXPECT_EQ(f.Private().GetVariableType("count", &scope), 0u);
  EXPECT_EQ(scope, 3u);
  EXPECT_EQ(f.Private().GetVariableType("speed", &scope), 0u);
  EXPECT_EQ(scope, 0u);  // scope 9 is answered as 0
  scope = 99;
  EXPECT_EQ(f.Private().GetVariableType("missing", &scope), 0x44000143u);
  // The 99 is overwritten even on failure, so callers see 0 and not a stale scope.
  EXPECT_EQ(scope, 0u);
  EXPECT_EQ(f.Private().GetVariableType(nullptr, &scope), 0x470000a1u);
}

// ---- trace texts and lines ----

TEST(TerminalEscape, Table) {
  // Control bytes become \x and two lower-case digits and the backslash is doubled, while 0x7f and
  // 0x80 pass through unchanged.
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
  // The length includes the terminator, so 4 leaves three characters. The cut is made after
  // escaping and may split an escape: "a" and byte 1 escape to five characters, of which "a\x"
  // remains. Direction 3 is copied without escaping.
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
    // Four spare bytes of filler past the given length reveal a write beyond it.
    std::vector<char> text(c.length + 4, 'z');
    EXPECT_EQ(TerminalDataToTraceText(c.direction, c.data.data(), static_cast<uint32_t>(c.data.size()), text.data(),
                                      c.length),
              0u);
    EXPECT_EQ(std::string(text.data()), c.expected);
    EXPECT_EQ(text[c.length - 1], '\0');
    EXPECT_EQ(text[c.length], 'z');  // nothing past the given length
  }
  // With length 0 nothing may be written, not even a terminator.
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
  // Ten characters for the nine-digit time and its space, then seven for the type field, "M2DLL>"
  // and a space.
  EXPECT_EQ(lines[0].size(), 10u + 7u + std::string("A\\x1b[2J\\\\%\\x0d\\x0a").size());
  EXPECT_EQ(lines[2].substr(10), "IGNORE>a comment");

  struct Case {
    std::string line;
    uint32_t direction;
    std::string data;
  };
  // The parser is lenient: empty and blank lines come back unchanged as direction 4, an unknown
  // escape such as \q loses its backslash, upper-case digits are read (\x4A is J), a lone
  // backslash at the end is kept and the time may be negative.
  const Case cases[] = {{lines[0], 0, bytes}, {lines[2], 4, "a comment"}, {"", 4, ""}, {"   \r\n", 4, "   \r\n"},
                        {"000000042 KEY>   \\x0d", 2, "\r"},
                        {"000000042 DLL2M> a\\\\b\\qc\\x4A", 1, "a\\bqcJ"},
                        {"-000000042 DLL2M> \\", 1, "\\"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A writable, terminated copy, because the decoded bytes replace the text in this buffer.
    std::vector<char> line(c.line.begin(), c.line.end());
    line.push_back('\0');
    uint32_t size = 99, x = 0, y = 0, pressed = 0, direction = 99;
    char error[80] = "";
    EXPECT_EQ(TerminalTraceLineToData(line.data(), &size, &x, &y, &pressed, &direction, error, sizeof error), 0u);
    EXPECT_EQ(direction, c.direction);
    // The size marks the end of the data, not a terminator, since decoded data may hold zero
    // bytes.
    EXPECT_EQ(std::string(line.data(), size), c.data);
  }
  // A mouse line answers through x, y and pressed, so its data is not compared.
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
  // Positions in the escape errors count from 0 at the data: in ab\x4 the x stands at 3, in \xG1
  // the G at 2. "KEY> x" is refused because the type field is seven characters wide and "KEY>"
  // needs three spaces after it.
  const Case cases[] = {
      {"000000012", "ERROR: page data start after time index not found (no space character in data)"},
      {"000000012 HELLO> x", "ERROR: position 0: Missing type specifier (M2DLL>, DLL2M>, KEY>, MOUSE>, IGNORE>)"},
      {"000000012 DLL2M> ab\\x4", "ERROR: position 3: digit characters are missing after \\x"},
      {"000000012 DLL2M> \\xG1", "ERROR: position 2: character is not a digit [0..9;a..f]"},
      {"000000012 DLL2M> \\x1G", "ERROR: position 3: character is not a digit [0..9;a..f]"},
      {"000000012 MOUSE> 100", "ERROR: position x: missing second number"},
      {"000000012 MOUSE> 100,200", "ERROR: position x: missing third number"},
      {"000000012 MOUSE> ", "ERROR: position 7: missing first number"},
      {"000000012 KEY> x", "ERROR: position 0: Missing type specifier (M2DLL>, DLL2M>, KEY>, MOUSE>, IGNORE>)"},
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
  // Room for five characters and the terminator, so the long reason is cut to "ERROR"; the null
  // outputs are accepted on this failing line.
  char small[6] = "zzzzz";
  uint32_t size = 0;
  TerminalTraceLineToData(text.data(), &size, nullptr, nullptr, nullptr, nullptr, small, sizeof small);
  EXPECT_STREQ(small, "ERROR");
}

TEST(TraceLines, EscapesOfSingleBytes) {
  const std::pair<std::string, std::string> cases[] = {
      {std::string(1, '\0'), "\\x00"}, {"\\", "\\\\"}, {"%", "%"}, {"\xE4", "\xE4"}, {"\x1f", "\\x1f"}};
  for (const auto& c : cases) {
    EXPECT_EQ(TerminalEscapeData(c.first.data(), static_cast<uint32_t>(c.first.size()), 0), c.second);
  }
  // The limit applies to the escaped text: 11 characters stay whole, 12 are cut to nine and three
  // dots. Three escape bytes make 12 characters, so the cut falls just after the third backslash.
  EXPECT_EQ(TerminalLogPreview("abcdefghijk", 11), "abcdefghijk");
  EXPECT_EQ(TerminalLogPreview("abcdefghijkl", 12), "abcdefghi...");
  EXPECT_EQ(TerminalLogPreview("\x1b\x1b\x1b", 3), "\\x1b\\x1b\\...");
}

// Random bytes written as a trace line of each escaped direction read back unchanged.
TEST(TraceLines, RandomBytesRoundTrip) {
  vemtic::test::TempDir dir;
  // A fixed seed repeats the same bytes in each run, so a failing round can be reproduced.
  std::mt19937 random(20261217);
  for (int round = 0; round < 200; ++round) {
    // Lines are appended to a trace file, so each round takes its own and reads back a single
    // line.
    const std::string file = dir / ("t" + std::to_string(round));
    // Lengths run from 0 to 299, so empty data can occur too.
    std::string bytes(random() % 300, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    // Directions 0 to 2 are the escaped ones; mouse data (3) is written as it is and could not
    // carry arbitrary bytes.
    const uint32_t direction = round % 3;
    ASSERT_EQ(TerminalDataToFile(file.c_str(), direction, bytes.data(), static_cast<uint32_t>(bytes.size())), 0u);
    // The text still has its line end, which the parser must keep out of the data; line feeds
    // within the data are escaped and cannot split the line.
    std::string line = vemtic::test::ReadFile(file);
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    uint32_t size = 0, x = 0, y = 0, dir_out = 9;
    bool pressed = false;
    std::string error;
    ASSERT_EQ(TerminalParseTraceLine(buffer.data(), &size, &x, &y, &pressed, &dir_out, &error), 0) << error;
    EXPECT_EQ(dir_out, direction);
    ASSERT_EQ(std::string(buffer.data(), size), bytes) << round;
  }
}

TEST(TraceLines, TimeFieldIsTheLowWordOfTheClock) {
  vemtic::test::TempDir dir;
  const std::string file = dir / "trace.txt";
  // 1234 milliseconds given in nanoseconds, which the trace writes as 000001234.
  vemtic::ManualClock clock(1234LL * 1000000);
  vemtic::ScopedClock use(clock);
  // The literal is split because the compiler would otherwise take the A as a further digit of the
  // \x escape.
  ASSERT_EQ(TerminalDataToFile(file.c_str(), kTraceFromMaster, "\x1b" "A\n", 3), 0u);
  // 42 milliseconds past 2 to the power of 32: the low 32 bits leave 42, so the time field starts
  // again from small numbers.
  clock.SetMonotonicNs((0x100000000LL + 42) * 1000000);
  ASSERT_EQ(TerminalDataToFile(file.c_str(), kTraceKey, "k", 1), 0u);
  const auto lines = ReadLines(file);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "000001234 M2DLL> \\x1bA\\x0a");
  EXPECT_EQ(lines[1], "000000042 KEY>   k");
}

TEST(TraceLines, UnopenableFileIsReported) {
  // A missing directory is not created for a trace, and a null file name gives the same code.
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
  // Queues as small as the test needs: the user's queue memory is shared by every test running.
  vemtic::test::MessageStore messages;
  // The depths apply beyond this test, so they are kept here and put back at the end.
  const MonitorQueueDepths depths_before = monitor_queue_depths();
  MonitorQueueDepths depths;
  depths.terminal = 4;
  depths.keyboard = 2;
  depths.psonline_send = 4;
  depths.psonline_external = 8;
  monitor_set_queue_depths(depths);
  // Comes before the handle is created, because the new container is asked for its graphic
  // controller below.
  vemtic::display::RegisterGraphicController();
  vemtic::ManualClock clock(5000000000LL);
  vemtic::ScopedClock use(clock);
  // Forgets the time of any earlier redraw, so that the first bar below is drawn at once.
  monitor_redraw_reset();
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
  // The clock has not moved, so no frame is drawn, but the item is updated all the same.
  ScreenAddDownloadBar(1, "Installing", 4);
  EXPECT_EQ(counter.frames, 1);
  auto items = controller->GetDownloadItems();
  // Both calls name the same section and share one item: type 0 set the total of 10, type 1 the
  // current value of 4, which gives 40 percent.
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].total, 10u);
  EXPECT_EQ(items[0].current, 4u);
  EXPECT_EQ(items[0].percent, 40);

  // 249 ms after the first redraw is still too early; the one millisecond added below reaches 250,
  // which is enough.
  clock.AdvanceMs(249);
  ScreenAddDownloadText("Package", "base.rpm");
  EXPECT_EQ(counter.frames, 1);
  clock.AdvanceMs(1);
  ScreenAddDownloadText("Package", "app.rpm");
  EXPECT_EQ(counter.frames, 2);
  items = controller->GetDownloadItems();
  // The bar and one text: the second "Package" text replaced the first instead of adding an item.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].text, "app.rpm");
  EXPECT_TRUE(capture.Contains(Severity::info, "write to screen bar: type=1; section=Installing; value=4"));
  EXPECT_TRUE(capture.Contains(Severity::info, "write to screen text: section=Package; text=app.rpm"));

  // The counter is a local of this test, so the container has to drop it before anything else is
  // taken down.
  container.RemoveCallbackHandler(PostScript::CallbackHandlerKind::FrameRendered);
  DeleteMonitorEmulationHandle(handle);
  monitor_set_queue_depths(depths_before);
  // Empty services replace those registered above, so later containers in this process do not
  // inherit them.
  ps_register_container_services(RuntimeContainerServices{});
  // Without a registered container there is nothing to write on.
  ScreenAddDownloadText("Package", "late.rpm");
  // A null section name must also be tolerated here.
  ScreenAddDownloadBar(1, nullptr, 1);
}

}  // namespace
