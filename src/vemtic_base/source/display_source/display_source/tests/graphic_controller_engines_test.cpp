// Creating and releasing the screen and back-ends, the construction failures reported through
// the container, and the engine set-up (palette mode, portrait orientation).
#include <gtest/gtest.h>

#include <string>

#include "graphic/graph_font.h"
#include "graphic/lcd.h"
#include "graphic_controller_fixture.h"
#include "ps_legacy/PS_Legacy.h"
#include "vemtic_test/temp_root.h"

namespace vemtic::display::test {
namespace {

struct ErrorHost : PostScript::InterpretErrorCallbackHandler {
  uint32_t OnInterpretError(uint32_t code, const std::string& message, const std::string&, int32_t line) override {
    codes.push_back(code);
    messages.push_back(message);
    lines.push_back(line);
    return code;
  }
  std::vector<uint32_t> codes;
  std::vector<std::string> messages;
  std::vector<int32_t> lines;
};

struct EngineCase {
  PostScript::RenderingEngineType::Enum engine;
  int32_t type;
  const char* name;
  bool_t clipping;
};

TEST(Engines, ActiveBackEndOfTheContainersType) {
  const EngineCase cases[] = {
      {PostScript::RenderingEngineType::KorvaldeFb, 1, "PS_VOS_Legacy", 0},
      {PostScript::RenderingEngineType::CairoFb, 2, "PS_Cairo_Fb", 0},
      {PostScript::RenderingEngineType::CairoFbClipped, 2, "PS_Cairo_Fb", 1},
      {PostScript::RenderingEngineType::CairoRecording, 6, "PS_Cairo_Recording", 0},
  };
  for (const EngineCase& c : cases) {
    ControllerFixture f(64, 48, c.engine);
    ASSERT_NE(f.controller, nullptr);
    int32_t type = -1;
    const char* name = nullptr;
    bool_t clipping = 7;
    EXPECT_EQ(f.controller->GetRenderingEngine(&type, &name, &clipping), 0u);
    EXPECT_EQ(type, c.type) << c.name;
    EXPECT_STREQ(name, c.name);
    EXPECT_EQ(clipping, c.clipping) << c.name;
    EXPECT_EQ(f.controller->GetRenderingEngine(&type, nullptr, nullptr), 0u);
    // The terminals' legacy back-end and the screens' frame buffer exist beside it.
    ASSERT_NE(f.container->GetTerminalBackend(), nullptr);
    EXPECT_EQ(f.container->GetTerminalBackend()->getType(), 11u);
    ASSERT_NE(f.controller->GetCairoBackend(), nullptr);
    EXPECT_EQ(f.controller->GetCairoBackend()->getType(), 2u);
    EXPECT_EQ(f.controller->GetCairoBackend()->getwidth(), 64.0);
  }
}

// A drawing set-up of another kind than the graphic controller.
struct OtherSetUp : GraphicControllerInterface {
  void SetInverseColorScheme(uint32_t) override {}
  int OnSystemStateChanged(sysstate_t) override { return 0; }
};
GraphicControllerInterface* MakeOtherSetUp(RuntimeContainer&, int32_t, int32_t, uint32_t) { return new OtherSetUp; }
// The graphic controller, made by a maker of the container's owner.
GraphicControllerInterface* MakeOwnController(RuntimeContainer& container, int32_t width, int32_t height,
                                              uint32_t engine) {
  return MakeGraphicController(container, width, height, engine);
}

TEST(Engines, TheControllerOfAContainerIsFoundByItsKind) {
  const struct {
    const char* name;
    GraphicControllerInterface* (*maker)(RuntimeContainer&, int32_t, int32_t, uint32_t);
    bool found;
  } cases[] = {
      {"the controller's maker", &MakeGraphicController, true},
      {"a maker of the owner's that makes a controller", &MakeOwnController, true},
      {"a maker of another set-up", &MakeOtherSetUp, false},
      {"no maker", nullptr, false},
  };
  for (const auto& c : cases) {
    sysstate_reset();
    vemtic::test::TempRoot root;
    RuntimeContainerServices services;
    services.graphic_controller = c.maker;
    RuntimeContainer container(64, 48, PostScript::RenderingEngineType::KorvaldeFb, 0, services);
    GraphicController* controller = GraphicController::Of(container);
    if (c.found) {
      ASSERT_NE(controller, nullptr) << c.name;
      EXPECT_EQ(static_cast<GraphicControllerInterface*>(controller), container.GetGraphicController()) << c.name;
      EXPECT_EQ(controller->cursor().BlinkPeriod(), 500u) << c.name;  // a whole controller
    } else {
      EXPECT_EQ(controller, nullptr) << c.name;
      EXPECT_EQ(container.GetGraphicController() == nullptr, c.maker == nullptr) << c.name;
    }
  }
  sysstate_reset();
}

TEST(Engines, PortraitTurnsTheCairoBackEnds) {
  for (bool portrait : {false, true}) {
    ControllerFixture f(48, 64, PostScript::RenderingEngineType::CairoFb, portrait);
    EXPECT_EQ(f.controller->GetLandscape(), portrait ? 0u : 1u);
    EXPECT_EQ(f.controller->GetCairoBackend()->currentfillmode(), portrait ? 1 : 0);
    EXPECT_EQ(f.container->GetActiveBackend()->currentfillmode(), portrait ? 1 : 0);
  }
}

TEST(Engines, TerminalCursorAndLegacyStateAfterCreation) {
  ControllerFixture f;
  Cursor& cursor = f.controller->cursor();
  EXPECT_EQ(cursor.enabled(), 0);
  EXPECT_EQ(cursor.shape(), 1u);
  EXPECT_EQ(cursor.BlinkPeriod(), 500u);
  // The terminal back-end starts with the device matrix: user units are pixels, y upwards
  // from the bottom row.
  double m[6];
  f.container->GetTerminalBackend()->currentmatrix(m);
  EXPECT_EQ(std::vector<double>(m, m + 6), (std::vector<double>{1, 0, 0, -1, 0, 47}));
}

TEST(Engines, ReleaseFreesEverythingOnce) {
  ControllerFixture f;
  EXPECT_EQ(f.controller->ReleaseEngines(), 0u);
  EXPECT_EQ(f.container->GetLegacyScreen(), nullptr);
  EXPECT_EQ(f.container->GetTerminalBackend(), nullptr);
  EXPECT_EQ(f.container->GetActiveBackend(), nullptr);
  EXPECT_EQ(f.controller->GetCairoBackend(), nullptr);
  EXPECT_EQ(f.controller->ReleaseEngines(), kGraphicNothingToRelease);
  // Without engines the controller's operations do nothing.
  f.controller->SelectPage(1);
  f.controller->ScrollDown(3);
  f.controller->ShowPage(0);
  f.controller->SetViewport(0, 0, 0, 0, 0);
  EXPECT_NE(f.controller->FlipPage(1), 0u);
  EXPECT_EQ(f.controller->DrawDisplayPostscriptProject(4), 0);
  EXPECT_EQ(f.controller->OnSystemStateChanged(SYSSTATE_PS_RUN), 0);
}

struct FailureCase {
  uint32_t engine;
  uint32_t code;
  int32_t width = 64, height = 48;
};

TEST(Engines, ConstructionFailuresReachTheContainersErrorReport) {
  const FailureCase cases[] = {
      {11, 0x47000010},   // the legacy back-end's own type is no container engine
      {3, 0x47000010},    // the factory makes no PNG engine for a container
      {7, 0x47000010},
      {4711, 0x47000010},
      {2, 0x47000004, 0, 0},  // the legacy screen's own refusal of an empty screen
  };
  for (const FailureCase& c : cases) {
    vemtic::test::TempRoot root;
    sysstate_reset();
    // A container without a controller of its own: the one under test is made by hand.
    RuntimeContainer container(64, 48, PostScript::RenderingEngineType::WithoutBackend, 0);
    UseDisplayFont(root, container);
    ErrorHost errors;
    container.SetCallbackHandler(&errors);
    {
      GraphicController gc(container, c.width, c.height, c.engine);
      ASSERT_EQ(errors.codes.size(), 1u) << "engine " << c.engine;
      EXPECT_EQ(errors.codes[0], c.code);
      EXPECT_EQ(errors.messages[0], "Graph_init failed!");
      EXPECT_EQ(errors.lines[0], 0);
      // Still usable as far as it goes.
      EXPECT_EQ(gc.GetVisibleDownloadRows(), 10);
      EXPECT_TRUE(gc.GetDownloadAutoscroll());
      gc.AddDownloadScreenText(2, "a", "b", true, false);
      EXPECT_EQ(gc.DrawDisplayPostscriptProject(4), 0);
    }
    // What was made before the failure is released with the controller.
    EXPECT_EQ(container.GetLegacyScreen(), nullptr);
    EXPECT_EQ(container.GetTerminalBackend(), nullptr);
  }
}

// The legacy font list is the process's: one controller that releases its engines leaves the
// fonts that another container still draws with.
TEST(Engines, FontsStayWhileAnotherControllerHasEngines) {
  ControllerFixture first;
  ControllerFixture second;
  graph_font_t* font = nullptr;
  ASSERT_EQ(graph_font_load("shared", 1, graph_builtin_glyphs, 0, 255, &font), 0u);
  EXPECT_EQ(first.controller->ReleaseEngines(), 0u);
  EXPECT_NE(graph_fonts_head(), nullptr);
  EXPECT_EQ(second.controller->ReleaseEngines(), 0u);
  EXPECT_EQ(graph_fonts_head(), nullptr);
}

TEST(Engines, SecondControllerLeavesTheFirstOnesEnginesAlone) {
  ControllerFixture f;
  ErrorHost errors;
  f.container->SetCallbackHandler(&errors);
  graph_screen_t* screen = f.screen();
  PS* terminal = f.container->GetTerminalBackend();
  PS* active = f.container->GetActiveBackend();
  {
    GraphicController second(*f.container, 64, 48, PostScript::RenderingEngineType::KorvaldeFb);
    ASSERT_EQ(errors.codes.size(), 1u);
    EXPECT_EQ(errors.codes[0], kGraphicAlreadyCreated);
    EXPECT_EQ(errors.messages[0], "Graph_init failed!");
    EXPECT_EQ(second.ReleaseEngines(), kGraphicNothingToRelease);
  }
  EXPECT_EQ(f.screen(), screen);
  EXPECT_EQ(f.container->GetTerminalBackend(), terminal);
  EXPECT_EQ(f.container->GetActiveBackend(), active);
  EXPECT_EQ(f.controller->FlipPage(1), 0u);
  EXPECT_EQ(f.draw_page(), 1u);
}

TEST(Engines, PaletteModeRebuildsTheMapsAndTheTerminalColour) {
  ControllerFixture f;
  f.controller->SetPaletteMode(0);
  EXPECT_EQ(graph_uses_palette256(), 0u);
  f.controller->SetPaletteMode(1);
  EXPECT_EQ(graph_uses_palette256(), 1u);
  // The container's own call after construction went the same way.
  f.controller->SetInverseColorScheme(0);
  EXPECT_EQ(graph_uses_palette256(), 0u);
  f.controller->SetInverseColorScheme(1);
  EXPECT_EQ(graph_uses_palette256(), 1u);
}

TEST(Engines, ColourTableIsKeptForTheScreens) {
  ControllerFixture f;
  EXPECT_EQ(f.controller->GetColorTable(), nullptr);
  static const uint32_t table[256] = {0x112233};
  f.controller->SetColorTable(table);
  EXPECT_EQ(f.controller->GetColorTable(), table);
  f.controller->SetColorTable(nullptr);
  EXPECT_EQ(f.controller->GetColorTable(), nullptr);
}

}  // namespace
}  // namespace vemtic::display::test
