/*
 * Builds a screen, a container and a back-end for each test, and reads the drawing back from the
 * draw page as palette indices. The container gets the screen before the factory runs, and
 * teardown undoes these steps in reverse. Pixel rows count from the top while user y counts from
 * the bottom, so user y 10 is row 469 on a 480-row page.
 */
#pragma once
// A runtime container with a legacy screen (640 x 480 unless given) and the container's own
// legacy back-end on its draw page, as the factory builds them.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "graphic/graph_screen.h"
#include "graphic/graphic.h"
#include "graphic/lcd.h"
#include "ps_engines/ps_engine_table.h"
#include "ps_legacy/PS_Legacy.h"
#include "vemtic_engine/RuntimeContainer.h"

struct FrameHost : LegacyScreenHost {
  uint32_t GetInverseMode() const override { return 0; }
  uint32_t ForegroundBaseColor() const override { return 16; }
  uint32_t BackgroundBaseColor() const override { return 17; }
  void UpdateFlashState() override {}
  uint32_t OnLegacyFrameRendered(uint8_t* pixels, uint32_t, uint32_t) override {
    frames.push_back(pixels);
    return 0;
  }
  std::vector<uint8_t*> frames;
};

struct LegacyFixture {
  explicit LegacyFixture(int width = 640, int height = 480,
                         const RuntimeContainerServices& services = ps_container_services())
      : container(width, height, PostScript::RenderingEngineType::WithoutBackend, 0, services) {
    // This switch names no screen, so a test that changes it changes it for other fixtures too.
    graph_set_palette256(1);
    ps_legacy_install_services();
    graph_screen_create(static_cast<uint32_t>(width), static_cast<uint32_t>(height), &screen, &host);
    container.SetLegacyScreen(screen);
    legacy.reset(static_cast<PS_Legacy*>(ps_create_engine(container, 1, 1, nullptr, width, height).release()));
    container.SetTerminalBackend(legacy.get());
  }
  ~LegacyFixture() {
    // The container must let go of the back-end before it is destroyed, and the copy goes before
    // the back-end whose Graphic it shares.
    container.SetTerminalBackend(nullptr);
    vos.reset();
    legacy.reset();
    container.SetLegacyScreen(nullptr);
    graph_screen_free(&screen);
  }
  // A second call destroys the previous copy, so references to that one dangle.
  PS_VOS_Legacy& Vos() {
    vos.reset(static_cast<PS_VOS_Legacy*>(ps_create_engine(container, 1, 1, legacy.get(), 0, 0).release()));
    return *vos;
  }
  uint8_t* page() { return legacy->graphic()->buffer(); }
  // There is no bounds check: on a 640-wide page x = 640 reads the first pixel of the next row.
  uint8_t at(int x, int y) { return page()[y * container.GetWidth() + x]; }
  std::set<std::pair<int, int>> Set(uint8_t background = 0) {
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < container.GetHeight(); ++y) {
      for (int x = 0; x < container.GetWidth(); ++x) {
        if (at(x, y) != background) out.insert({x, y});
      }
    }
    return out;
  }

  FrameHost host;
  RuntimeContainer container;
  graph_screen_t* screen = nullptr;
  std::unique_ptr<PS_Legacy> legacy;
  std::unique_ptr<PS_VOS_Legacy> vos;
};
