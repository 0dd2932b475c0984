// The flat interface's service functions, as a host calls them (the monitor-emulation and
// trace functions are tested with the monitor emulation).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "display_std_lib/logging.h"
#include "ps_cairo_test/release_fontconfig.h"
#include "vemtic_source/touch_input.h"
#include "vemtic_source/vemtic_interface.h"
#include "vemtic_test/temp_root.h"

using vemtic::log::Capture;
using vemtic::log::Severity;

namespace {

// Calls the version, error text, logging and ping entry points and the touch mapping directly,
// with no emulation handle. Where logging matters, a Capture is opened before the call and its
// records are read afterwards, so the order of these two steps counts. The error texts are checked
// once from a single thread and once under contention.
const auto* const kRelease = ::testing::AddGlobalTestEnvironment(new ReleaseFontconfig);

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

// Threads asking at once each keep the text of their own code until they ask again.
TEST(ServiceFunctions, ErrorTextIsEachCallersOwn) {
  vemtic::test::TempRoot root;
  constexpr uint32_t kCodes[] = {0x470000a1, 0x44000113, 0x440002a1, 0x4b0000ac};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (uint32_t code : kCodes) {
    // The code is captured by value because the loop moves on while the thread runs; the counter
    // outlives the threads through the joins below.
    threads.emplace_back([code, &wrong] {
      char expected[16];
      // Eight upper-case digits, so 0x470000a1 is looked for as "0x470000A1".
      std::snprintf(expected, sizeof expected, "0x%8.8X", code);
      for (int i = 0; i < 300; ++i) {
        const char* text = ResolveErrorCode(code);
        // Gives other threads a chance to ask between the call and the read, which would expose a
        // shared text buffer.
        std::this_thread::yield();
        if (std::string(text).find(expected) == std::string::npos) ++wrong;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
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
  // Level 0 arrives as fatal and 3 as info, while 9 lies past the last severity and is held at
  // verbose. The severity and message of the unwritten row are not compared.
  const Case cases[] = {
      {"info", 3, Severity::info, "hello", true, Severity::info, "hello"},
      {"null_text", 3, Severity::info, nullptr, true, Severity::info, "(null)"},
      {"debug_below_info", 4, Severity::info, "quiet", false, Severity::debug, ""},
      {"fatal", 0, Severity::info, "boom", true, Severity::fatal, "boom"},
      {"past_verb", 9, Severity::verbose, "far", true, Severity::verbose, "far"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The capture sets the threshold: level 4 is debug and is dropped while the logger stands at
    // info.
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
  // The levels 4 and 2 passed above leave the real log level as it was.
  EXPECT_EQ(vemtic::log::Level(), Severity::verbose);
}

TEST(TouchMapping, HostActionsBecomePointerEvents) {
  // Values past 2 fall back to 514, the same event as action 0.
  const std::pair<uint32_t, uint32_t> cases[] = {{0, 514}, {1, 513}, {2, 515}, {3, 514}, {0xFFFFFFFF, 514}};
  for (const auto& c : cases) EXPECT_EQ(MouseEventForAction(c.first), c.second) << c.first;
}

}  // namespace
