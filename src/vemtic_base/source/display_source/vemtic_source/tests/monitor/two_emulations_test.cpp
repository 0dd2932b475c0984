// Two monitor emulations in one program, each with its own scripted master on loopback: each
// master gets only its own emulation's answers, and each emulation draws only its own master's
// text on its own screen.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "display_std_lib/command_runner.h"
#include "graphic/graph_screen.h"
#include "monitor_test/monitor_fixture.h"
#include "ps_cairo_test/release_fontconfig.h"

using monitor_test::Emulation;
using monitor_test::Environment;
using monitor_test::MasterLink;

namespace {

const auto* const kRelease = ::testing::AddGlobalTestEnvironment(new ReleaseFontconfig);

// Pixels of the drawing pages in rows [from, to) that differ from the page's first pixel.
size_t Ink(RuntimeContainer& container, uint32_t from, uint32_t to) {
  graph_screen_t* screen = container.GetLegacyScreen();
  if (!screen) return 0;
  size_t ink = 0;
  for (uint32_t n = 0; n < screen->page_count; ++n) {
    const uint8_t* page = graph_get_page_buffer(n, screen);
    for (uint32_t y = from; page && y < to; ++y) {
      for (uint32_t x = 0; x < 320; ++x) ink += page[y * 320 + x] != page[0] ? 1 : 0;
    }
  }
  return ink;
}

// The master of each side writes one line of inverse text; on these 240-line screens the text
// of row 24 lands in pixel rows 220-239 and that of row 14 in rows 20-39.
struct Side {
  std::string name;
  std::string scenario;
  std::string answer;             // the cursor report only this side's master may see
  uint32_t ink_from, ink_to;      // pixel rows where its text is
  uint32_t clean_from, clean_to;  // pixel rows the other side's text would be in
};

TEST(TwoEmulations, EachSeesOnlyItsOwnMasterAndScreen) {
  Environment env;
  env.terminals = MonitorTerminalFactory{};  // the display's own terminal controller
  const Side sides[2] = {{"a", "line24", "\x1b[17;24R", 220, 240, 20, 40},
                         {"b", "line14", "\x1b[17;14R", 20, 40, 220, 240}};
  Emulation a(env, sides[0].name);
  Emulation b(env, sides[1].name);
  Emulation* emulations[2] = {&a, &b};
  ASSERT_NE(&a.Container(), &b.Container());

  vemtic::CommandResult results[2];
  std::thread masters[2];
  std::string port_files[2], logs[2];
  for (int k = 0; k < 2; ++k) {
    port_files[k] = env.root.path() + "/port_" + sides[k].name;
    logs[k] = env.root.path() + "/master_" + sides[k].name + ".log";
    masters[k] = std::thread([&, k] {
      results[k] = vemtic::Commands().Run({"/usr/bin/python3", std::string(MONITOR_TEST_DIR) + "/master_peer.py",
                                           sides[k].scenario, port_files[k], logs[k]},
                                          std::chrono::milliseconds(30000));
    });
  }
  for (int k = 0; k < 2; ++k) {
    ASSERT_TRUE(Emulation::WaitUntil([&] { return !vemtic::test::ReadFile(port_files[k]).empty(); }, 15000));
    emulations[k]->StartThread();
  }
  {
    MasterLink link_a(a.handle, static_cast<uint16_t>(std::stoi(vemtic::test::ReadFile(port_files[0]))));
    MasterLink link_b(b.handle, static_cast<uint16_t>(std::stoi(vemtic::test::ReadFile(port_files[1]))));
    ASSERT_TRUE(link_a.connected() && link_b.connected());
    for (int k = 0; k < 2; ++k) {
      EXPECT_TRUE(Emulation::WaitUntil(
          [&] { return vemtic::test::ReadFile(logs[k]).find(sides[k].answer) != std::string::npos; }, 10000))
          << sides[k].name << ": " << vemtic::test::ReadFile(logs[k]);
    }
    // The screens are read once the terminal threads that draw on them have ended.
    for (Emulation* emulation : emulations) emulation->StopThread();
    for (int k = 0; k < 2; ++k) {
      SCOPED_TRACE(sides[k].name);
      EXPECT_EQ(vemtic::test::ReadFile(logs[k]).find(sides[1 - k].answer), std::string::npos);
      RuntimeContainer& container = emulations[k]->Container();
      EXPECT_GT(Ink(container, sides[k].ink_from, sides[k].ink_to), 0u);
      EXPECT_EQ(Ink(container, sides[k].clean_from, sides[k].clean_to), 0u);
    }
  }
  for (int k = 0; k < 2; ++k) {
    masters[k].join();
    EXPECT_TRUE(results[k].ok()) << sides[k].name << ": " << results[k].output;
  }
}

}  // namespace
