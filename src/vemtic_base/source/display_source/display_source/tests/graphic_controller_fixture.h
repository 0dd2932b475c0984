#pragma once
// A runtime container built with the graphic controller as its maker, with the real legacy
// screen, legacy back-end and cairo frame buffer, and a host that records the frames it gets.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "display_source/GraphicController.h"
#include "graphic/graph_screen.h"
#include "syscheck/sysstate.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_test/temp_root.h"

namespace vemtic::display::test {

// Records every frame; refuses RGB frames when asked to (the legacy page is shown then).
struct FrameHost : PostScript::FrameRenderedCallbackHandler {
  uint32_t OnRgbFrameRendered(uint32_t*, uint32_t width, uint32_t height) override {
    rgb.push_back({width, height});
    return refuse_rgb ? 1 : 0;
  }
  uint32_t OnLegacyFrameRendered(uint8_t* pixels, uint32_t width, uint32_t height) override {
    legacy.push_back(pixels);
    legacy_size = {width, height};
    return 0;
  }
  bool refuse_rgb = false;
  std::vector<std::vector<uint32_t>> rgb;
  std::vector<uint8_t*> legacy;
  std::vector<uint32_t> legacy_size;
};

// The screens write with the display's default font: a free font under its name.
inline void UseDisplayFont(const vemtic::test::TempRoot& root, RuntimeContainer& container) {
  std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", root.Prepare("/opt/fonts/ARIALUNI.TTF"),
                             std::filesystem::copy_options::overwrite_existing);
  container.SetFontFile("/opt/fonts/ARIALUNI.TTF");
}

struct ControllerFixture {
  explicit ControllerFixture(int width = 64, int height = 48,
                             PostScript::RenderingEngineType::Enum engine = PostScript::RenderingEngineType::KorvaldeFb,
                             bool portrait = false) {
    sysstate_reset();
    container = std::make_unique<RuntimeContainer>(width, height, engine, portrait ? 1 : 0, GraphicControllerServices());
    UseDisplayFont(root, *container);
    controller = GraphicController::Of(*container);
    container->SetCallbackHandler(&host);
  }
  ~ControllerFixture() {
    container.reset();
    sysstate_reset();
  }
  graph_screen_t* screen() const { return container->GetLegacyScreen(); }
  uint32_t draw_page() const { return graph_get_draw_page(screen()); }
  uint32_t show_page() const {
    uint8_t* buffer = nullptr;
    return graph_get_show_page(&buffer, screen());
  }
  uint8_t* page(uint32_t n) const { return graph_get_page_buffer(n, screen()); }
  // Walks the real state machine along the given states; every step must be accepted.
  void Walk(std::initializer_list<sysstate_t> states) {
    for (sysstate_t s : states) ASSERT_EQ(sysstate_set(s), 0u) << "to state " << s;
  }

  vemtic::test::TempRoot root;  // private paths and queue names
  FrameHost host;
  std::unique_ptr<RuntimeContainer> container;
  GraphicController* controller = nullptr;
};

}  // namespace vemtic::display::test
