// Legacy pages: selection, flips (by the controller and through the back-ends' page end),
// scrolling, and the reaction to system states through the real state machine.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "graphic/graphic.h"
#include "graphic_controller_fixture.h"
#include "ps_legacy/PS_Legacy.h"

namespace vemtic::display::test {
namespace {

PS_Legacy* Terminal(const ControllerFixture& f) { return dynamic_cast<PS_Legacy*>(f.container->GetTerminalBackend()); }

TEST(Pages, ConstructionDrawsAndShowsPageZero) {
  ControllerFixture f;
  ASSERT_NE(f.controller, nullptr);
  EXPECT_EQ(f.draw_page(), 0u);
  EXPECT_EQ(f.show_page(), 0u);
  EXPECT_EQ(Terminal(f)->graphic()->buffer(), f.page(0));
  EXPECT_EQ(GraphicController::IsPreparing(), 0u);
}

TEST(Pages, SelectPageMovesTheTerminalOntoIt) {
  ControllerFixture f;
  for (int32_t page : {2, 4, 0, 3, 1}) {
    f.controller->SelectPage(page);
    EXPECT_EQ(f.draw_page(), static_cast<uint32_t>(page));
    EXPECT_EQ(Terminal(f)->graphic()->buffer(), f.page(page));
  }
  // Pages beyond the five, and negative numbers, change nothing.
  for (int32_t page : {5, 6, 65536, -1}) {
    f.controller->SelectPage(page);
    EXPECT_EQ(f.draw_page(), 1u) << page;
    EXPECT_EQ(Terminal(f)->graphic()->buffer(), f.page(1)) << page;
  }
}

TEST(Pages, ShowPageAndViewportHandTheFrameOver) {
  ControllerFixture f;
  f.controller->ShowPage(0x10002);  // the page number is the low half
  EXPECT_EQ(f.show_page(), 2u);
  ASSERT_EQ(f.host.legacy.size(), 1u);
  EXPECT_EQ(f.host.legacy[0], f.page(2));
  EXPECT_EQ(f.host.legacy_size, (std::vector<uint32_t>{64, 48}));
  f.controller->SetViewport(1, 2, 3, 4, 5);
  EXPECT_EQ(f.show_page(), 4u);
  EXPECT_EQ(f.draw_page(), 0u);
}

struct FlipCase {
  uint32_t from;
  uint32_t next;
};

TEST(Pages, FlipAlternatesPagesOneAndTwo) {
  const FlipCase cases[] = {{0, 1}, {1, 2}, {2, 1}, {3, 1}, {4, 1}};
  for (const FlipCase& c : cases) {
    ControllerFixture f;
    f.controller->SelectPage(static_cast<int32_t>(c.from));
    f.host.legacy.clear();
    EXPECT_EQ(f.controller->FlipPage(1), 0u);
    EXPECT_EQ(f.draw_page(), c.next) << "from page " << c.from;
    EXPECT_EQ(Terminal(f)->graphic()->buffer(), f.page(c.next));
    EXPECT_EQ(f.show_page(), c.from);
    ASSERT_EQ(f.host.legacy.size(), 1u);
    EXPECT_EQ(f.host.legacy[0], f.page(c.from));
  }
}

TEST(Pages, NoFlipWhilePreparingAProject) {
  ControllerFixture f;
  f.Walk({SYSSTATE_CONNECTING, SYSSTATE_CONNECTED, SYSSTATE_DATA_RECEIVED, SYSSTATE_PS_PREPARE});
  EXPECT_EQ(GraphicController::IsPreparing(), 1u);
  f.controller->SelectPage(3);
  f.host.legacy.clear();
  EXPECT_EQ(f.controller->FlipPage(1), 0u);
  EXPECT_EQ(f.draw_page(), 3u);
  EXPECT_EQ(f.show_page(), 0u);
  EXPECT_TRUE(f.host.legacy.empty());
  // The terminal's page end goes through the same flip.
  EXPECT_EQ(f.container->GetTerminalBackend()->copypage(), 0u);
  EXPECT_EQ(f.draw_page(), 3u);
  EXPECT_TRUE(f.host.legacy.empty());
  f.Walk({SYSSTATE_PS_RUN});
  EXPECT_EQ(GraphicController::IsPreparing(), 0u);
  EXPECT_EQ(f.draw_page(), 1u);
  EXPECT_EQ(f.controller->FlipPage(1), 0u);
  EXPECT_EQ(f.draw_page(), 2u);
  EXPECT_EQ(f.show_page(), 1u);
}

TEST(Pages, BackEndsPageEndsFlip) {
  ControllerFixture f(64, 48, PostScript::RenderingEngineType::CairoFb);
  f.controller->SelectPage(1);
  // The legacy back-end's copypage flips.
  EXPECT_EQ(f.container->GetTerminalBackend()->copypage(), 0u);
  EXPECT_EQ(f.draw_page(), 2u);
  EXPECT_EQ(f.show_page(), 1u);
  // A cairo frame the host takes is not flipped; a refused one shows the legacy page.
  PS* cairo = f.controller->GetCairoBackend();
  f.host.legacy.clear();
  EXPECT_EQ(cairo->copypage(), 0u);
  EXPECT_EQ(f.host.rgb.size(), 1u);
  EXPECT_TRUE(f.host.legacy.empty());
  EXPECT_EQ(f.draw_page(), 2u);
  f.host.refuse_rgb = true;
  EXPECT_EQ(cairo->copypage(), 0u);
  EXPECT_EQ(f.host.legacy.size(), 1u);
  EXPECT_EQ(f.show_page(), 2u);
  EXPECT_EQ(f.draw_page(), 1u);
}

// Fills row r of the draw page with r + 1.
void NumberRows(const ControllerFixture& f) {
  uint8_t* page = f.page(f.draw_page());
  for (uint32_t r = 0; r < 6; ++r) std::memset(page + r * 8, static_cast<int>(r + 1), 8);
}

std::vector<int> Rows(const ControllerFixture& f) {
  std::vector<int> rows;
  const uint8_t* page = f.page(f.draw_page());
  for (uint32_t r = 0; r < 6; ++r) {
    for (uint32_t x = 1; x < 8; ++x) EXPECT_EQ(page[r * 8 + x], page[r * 8]) << "row " << r;
    rows.push_back(page[r * 8]);
  }
  return rows;
}

struct ScrollCase {
  bool down;
  uint32_t lines;
  uint16_t zoom;
  std::vector<int> rows;
};

TEST(Pages, ScrollMovesRowsOfTheDrawPage) {
  const ScrollCase cases[] = {
      {true, 2, 100, {0, 0, 1, 2, 3, 4}},
      {false, 2, 100, {3, 4, 5, 6, 0, 0}},
      {true, 0, 100, {1, 2, 3, 4, 5, 6}},
      {true, 1, 200, {0, 0, 1, 2, 3, 4}},   // lines are zoomed
      {false, 3, 50, {2, 3, 4, 5, 6, 0}},   // 3 x 50 / 100 = 1
      {true, 6, 100, {0, 0, 0, 0, 0, 0}},
      {false, 5, 100, {6, 0, 0, 0, 0, 0}},
      // Counts beyond the page empty it and touch nothing outside it.
      {true, 7, 100, {0, 0, 0, 0, 0, 0}},
      {false, 1000, 100, {0, 0, 0, 0, 0, 0}},
      {true, 0xFFFFFFFFu, 100, {0, 0, 0, 0, 0, 0}},
      {false, 0xFFFFFFFFu, 200, {0, 0, 0, 0, 0, 0}},
  };
  for (const ScrollCase& c : cases) {
    ControllerFixture f(8, 6);
    f.controller->SelectPage(2);
    Terminal(f)->setzoom(c.zoom, 1);
    ASSERT_EQ(Terminal(f)->currentzoomx(), c.zoom);
    NumberRows(f);
    std::memset(f.page(1), 0x55, 48);
    std::memset(f.page(3), 0x55, 48);
    if (c.down) {
      f.controller->ScrollDown(c.lines);
    } else {
      f.controller->ScrollUp(c.lines);
    }
    EXPECT_EQ(Rows(f), c.rows) << (c.down ? "down " : "up ") << c.lines << " at zoom " << c.zoom;
    // The neighbouring pages stay as they were.
    EXPECT_EQ(f.page(1)[47], 0x55);
    EXPECT_EQ(f.page(3)[0], 0x55);
  }
}

struct StateCase {
  sysstate_t state;
  uint32_t page;       // draw page afterwards (3 = unchanged)
  uint32_t preparing;  // afterwards (1 = unchanged)
};

TEST(SystemState, EachStatesReaction) {
  const StateCase cases[] = {
      {SYSSTATE_INIT, 0, 0},
      {SYSSTATE_CONNECTING, 0, 0},
      {SYSSTATE_CONNECTING_IP2, 0, 0},
      {SYSSTATE_CONNECTING_USER, 0, 0},
      {SYSSTATE_CONNECTED, 0, 0},
      {SYSSTATE_DATA_RECEIVED, 0, 0},
      {SYSSTATE_DATA_DOWNLOAD, 0, 0},
      {SYSSTATE_DATA_WAITING, 3, 1},
      {SYSSTATE_PS_PREPARE, 3, 1},
      {SYSSTATE_PS_RUN, 1, 0},
      {SYSSTATE_DONT_DISTURB_VISUALISATION, 3, 1},
      {SYSSTATE_LOAD_NEW_PS_PROJECT, 0, 0},
      {SYSSTATE_POWER_DOWN, 3, 1},
      {SYSSTATE_POWER_OFF, 3, 1},
      {SYSSTATE_ALERT, 0, 0},
      {static_cast<sysstate_t>(20), 3, 1},
  };
  for (const StateCase& c : cases) {
    ControllerFixture f;
    ASSERT_EQ(f.controller->OnSystemStateChanged(SYSSTATE_PS_PREPARE), 0);
    f.controller->SelectPage(3);
    EXPECT_EQ(f.controller->OnSystemStateChanged(c.state), 0) << "state " << c.state;
    EXPECT_EQ(f.draw_page(), c.page) << "state " << c.state;
    EXPECT_EQ(GraphicController::IsPreparing(), c.preparing) << "state " << c.state;
    EXPECT_EQ(sysstate_get(), SYSSTATE_INIT) << "no nested change for state " << c.state;
  }
}

TEST(SystemState, LeavingAProjectRunsTheChainAndErasesPageZero) {
  ControllerFixture f;
  f.Walk({SYSSTATE_CONNECTING, SYSSTATE_CONNECTED, SYSSTATE_DATA_RECEIVED, SYSSTATE_PS_PREPARE, SYSSTATE_PS_RUN});
  std::memset(f.page(0), 0x2A, 64 * 48);
  std::memset(f.page(1), 0x2A, 64 * 48);
  ASSERT_EQ(sysstate_set(SYSSTATE_PS_EXIT), 0u);
  EXPECT_EQ(sysstate_get(), SYSSTATE_DONT_DISTURB_VISUALISATION);
  EXPECT_EQ(f.draw_page(), 0u);
  const uint8_t background = static_cast<uint8_t>(graph_get_background_color(f.screen()));
  ASSERT_NE(background, 0x2A);
  for (int i = 0; i < 64 * 48; ++i) ASSERT_EQ(f.page(0)[i], background) << "pixel " << i;
  EXPECT_EQ(f.page(1)[0], 0x2A);  // only the draw page is erased
}

TEST(SystemState, RefusedStepEndsTheChainWithItsCode) {
  // From INIT none of CLEAR_SCREEN, the keyboard state and DONT_DISTURB may follow.
  const sysstate_t reactions[] = {SYSSTATE_PS_EXIT, SYSSTATE_CLEAR_SCREEN,
                                  SYSSTATE_DONT_DISTURB_VISUALISATION_SHOW_KEYBOARD};
  for (sysstate_t reaction : reactions) {
    ControllerFixture f;
    EXPECT_EQ(f.controller->OnSystemStateChanged(reaction), 0x4300001e) << "state " << reaction;
    EXPECT_EQ(sysstate_get(), SYSSTATE_INIT);
  }
  // The chain stops where the table refuses: CLEAR_SCREEN reached from CONNECTED goes on.
  ControllerFixture f;
  f.Walk({SYSSTATE_CONNECTING, SYSSTATE_CONNECTED});
  ASSERT_EQ(sysstate_set(SYSSTATE_CLEAR_SCREEN), 0u);
  EXPECT_EQ(sysstate_get(), SYSSTATE_DONT_DISTURB_VISUALISATION);
}

TEST(SystemState, ProjectStartRedrawsAClippingBackEndWhole) {
  ControllerFixture f(64, 48, PostScript::RenderingEngineType::CairoFbClipped);
  PS* active = f.container->GetActiveBackend();
  ASSERT_NE(active, nullptr);
  ASSERT_EQ(active->isClippingEnabled(), 1);
  auto page = [&] {
    active->setrgbcolor(1, 0, 0);
    active->rectfill(1, 1, 10, 10);
    return active->copypage();
  };
  page();
  const size_t first = f.host.rgb.size();
  page();  // the same page again changes nothing: not presented
  ASSERT_EQ(f.host.rgb.size(), first);
  f.Walk({SYSSTATE_CONNECTING, SYSSTATE_CONNECTED, SYSSTATE_DATA_RECEIVED, SYSSTATE_PS_PREPARE, SYSSTATE_PS_RUN});
  // The request drops the page under way and has the next one drawn and presented whole,
  // although it is the same page once more.
  page();
  EXPECT_EQ(f.host.rgb.size(), first);
  page();
  EXPECT_EQ(f.host.rgb.size(), first + 1);
}

}  // namespace
}  // namespace vemtic::display::test
