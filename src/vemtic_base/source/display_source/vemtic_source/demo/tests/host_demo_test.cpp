// The host demo run as a user runs it: a broken project names the place of its error, a page
// larger than the display is refused with a reason, and a good run ends cleanly under the leak
// check (fontconfig's caches included).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "display_std_lib/command_runner.h"
#include "vemtic_test/temp_root.h"

namespace {

constexpr char kHead[] = "%!PS\n%?projecthead\n%?bbox 0 0 64 48\n";

vemtic::CommandResult RunDemo(const std::string& project, const std::string& output) {
  vemtic::ProcessCommandRunner runner;
  return runner.Run({VEMTIC_HOST_DEMO, project, output}, std::chrono::seconds(60));
}

TEST(HostDemo, ReportsWhatAUserCanActOn) {
  struct Case {
    const char* what;
    std::string main;
    std::string library;  // a.ps, when not empty
    const char* display;
    int exit_code;
    const char* says;
  };
  const Case cases[] = {
      {"error_in_main", std::string(kHead) + "1\n2 nosuch\n", "", "1280x1280", 1, "vemprj.ps:5: "},
      {"error_in_library", std::string(kHead) + "(a.ps) run\n", "1\n2 nosuch\n", "1280x1280", 1,
       "a.ps:2: "},
      {"missing_library", std::string(kHead) + "(b.ps) run\n", "", "1280x1280", 1, "File: b.ps not found"},
      {"page_larger_than_display", "%!PS\n%?projecthead\n%?bbox 0 0 640 480\ncopypage\n", "", "320x240", 1,
       "the page 640x480 is larger than the display 320x240"},
      // Text in cairo's fallback font: fontconfig's caches must not count as a leak.
      {"text_run", std::string(kHead) + "1 1 1 setrgbcolor 5 5 moveto (Hello) show_utf8 copypage\n", "",
       "1280x1280", 0, "1 frames saved"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vemtic::test::TempDir project;
    vemtic::test::TempDir output;
    ASSERT_TRUE(vemtic::test::WriteFile(project / "vemprj.ps", c.main));
    if (!c.library.empty()) {
      ASSERT_TRUE(vemtic::test::WriteFile(project / "a.ps", c.library));
    }
    ::setenv("VEMTIC_DEMO_DISPLAY", c.display, 1);
    const vemtic::CommandResult r = RunDemo(project.path(), output.path());
    ::unsetenv("VEMTIC_DEMO_DISPLAY");
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
  }
}

// The message pool is read from the folder the setting names, not from the working folder: the
// compile error then carries the pool's wording.
TEST(HostDemo, MessagePoolFolderIsASetting) {
  vemtic::test::TempDir project;
  vemtic::test::TempDir output;
  vemtic::test::TempDir messages;
  ASSERT_EQ(::mkdir((messages / "message").c_str(), 0755), 0);
  ASSERT_TRUE(vemtic::test::WriteFile(messages / "message/english.msg",
                                      "!version 1.0\r\n!font iso88591\r\n!language eng\r\n!group undefined\r\n"
                                      "40960 compile error %x\r\n"));
  ASSERT_TRUE(vemtic::test::WriteFile(project / "vemprj.ps", std::string(kHead) + "nosuch\n"));
  ::setenv("VEMTIC_MESSAGE_DIR", messages.path().c_str(), 1);
  const vemtic::CommandResult r = RunDemo(project.path(), output.path());
  ::unsetenv("VEMTIC_MESSAGE_DIR");
  EXPECT_EQ(r.exit_code, 1) << r.output;
  EXPECT_NE(r.output.find("vemprj.ps:4: compile error 0x47000020 at \"nosuch\""), std::string::npos) << r.output;
}

// The example project's eight frames are written as PNG files.
TEST(HostDemo, ExampleProjectRunsCleanly) {
  vemtic::test::TempDir output;
  const vemtic::CommandResult r = RunDemo(VEMTIC_EXAMPLE_PROJECT, output.path());
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("8 frames saved"), std::string::npos) << r.output;
  struct stat info {};
  EXPECT_EQ(::stat((output / "frame_007.png").c_str(), &info), 0);
}

}  // namespace
