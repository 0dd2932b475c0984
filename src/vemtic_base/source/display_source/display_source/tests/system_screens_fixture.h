// A real cairo frame buffer in a private root with the display's default font, a legacy screen
// whose page 0 holds a test pattern, the Download items, and a monitor-emulation stand-in that
// counts test-system starts and translates function keys to recognisable characters.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "display_source/monitor_services.h"
#include "display_source/system_screens.h"
#include "graphic/graph_screen.h"
#include "graphic/lcd.h"
#include "ps_cairo/PS_Cairo_Backends.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_test/temp_root.h"

namespace screens_test {

using vemtic::display::DownloadItem;
using vemtic::display::ScreenPass;

// Page size of each layout (index 1 .. 6).
constexpr int kPage[7][2] = {{0, 0}, {960, 720}, {720, 960}, {800, 480}, {800, 500}, {480, 800}, {800, 1280}};

// What the stand-in of the monitor emulation saw.
struct MonitorLog {
  int testsystem_starts = 0;
  int translations = 0;
};
inline MonitorLog& monitor_log() {
  static MonitorLog log;
  return log;
}

// A function key as the stand-in's keyboard table gives it: the usage code, with bit 7 set
// for the second level.
inline char TranslatedKey(uint8_t code, uint8_t modifier) {
  return static_cast<char>(code | (modifier == 4 ? 0x80 : 0));
}

inline void InstallMonitorStandIn() {
  monitor_log() = MonitorLog();
  MonitorEmulationServices services;
  services.internal_testsystem = [] {
    ++monitor_log().testsystem_starts;
    return errorcode_t{0};
  };
  services.translate_char = [](uint8_t code, uint8_t modifier) {
    ++monitor_log().translations;
    return static_cast<uint8_t>(TranslatedKey(code, modifier));
  };
  monitor_register_services(services);
}

// One text drawn, at its start point in page units.
struct Shown {
  std::string text;
  double x, y;
};

// The frame buffer with a record of the texts shown and the legacy windows painted.
class SpyFb : public PS_Cairo_Fb {
 public:
  using PS_Cairo_Fb::PS_Cairo_Fb;

  void show(const char* text) override {
    double x = 0, y = 0;
    cairo_get_current_point(context(), &x, &y);
    cairo_user_to_device(context(), &x, &y);
    cairo_matrix_t page = page_matrix;
    if (cairo_matrix_invert(&page) == CAIRO_STATUS_SUCCESS) cairo_matrix_transform_point(&page, &x, &y);
    shown.push_back({text, x, y});
    PS_Cairo_Fb::show(text);
  }
  errorcode_t show_bitmap(int32_t x, int32_t y, int32_t stride, int32_t rows, int32_t width, int32_t height,
                          const uint8_t* indices, const uint32_t* palette) override {
    bitmaps.push_back({x, y, stride, rows, width, height});
    return PS_Cairo_Fb::show_bitmap(x, y, stride, rows, width, height, indices, palette);
  }

  bool Showed(const std::string& text) const {
    for (const Shown& s : shown) {
      if (s.text == text) return true;
    }
    return false;
  }
  const Shown* Find(const std::string& text) const {
    for (const Shown& s : shown) {
      if (s.text == text) return &s;
    }
    return nullptr;
  }

  cairo_matrix_t page_matrix{1, 0, 0, 1, 0, 0};
  std::vector<Shown> shown;
  std::vector<std::vector<int32_t>> bitmaps;
};

// Free Debian font under the name of the display's default font file.
struct FontRoot {
  FontRoot() {
    const std::string path = root.Prepare("/opt/fonts/ARIALUNI.TTF");
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", path,
                               std::filesystem::copy_options::overwrite_existing);
  }
  vemtic::test::TempRoot root;
};

struct ScreenFixture : FontRoot {
  // A surface of the page size of the layout, or of the size given.
  explicit ScreenFixture(int layout_number, int width = 0, int height = 0)
      : layout(layout_number),
        surface_width(width ? width : kPage[layout_number][0]),
        surface_height(height ? height : kPage[layout_number][1]),
        container(surface_width, surface_height, PostScript::RenderingEngineType::WithoutBackend, 0) {
    container.SetFontFile("/opt/fonts/ARIALUNI.TTF");
    fb = std::make_unique<SpyFb>(container, surface_width, surface_height, 1);
    EXPECT_EQ(graph_screen_create(static_cast<uint32_t>(surface_width), static_cast<uint32_t>(surface_height),
                                  &legacy, &container),
              0u);
    // Page 0: stripes of the 16 base colours, so the terminal picture is visible.
    uint8_t* page = graph_get_page_buffer(0, legacy);
    for (int y = 0; y < surface_height; ++y) {
      for (int x = 0; x < surface_width; ++x) {
        page[static_cast<size_t>(y) * surface_width + x] = static_cast<uint8_t>(((x / 40) + (y / 40) * 3) % 16);
      }
    }
    for (uint32_t i = 0; i < 256; ++i) colors[i] = PaletteColor(i);
    InstallMonitorStandIn();
    vemtic::display::keypad_state() = vemtic::display::KeypadState();
  }
  ~ScreenFixture() {
    monitor_register_services(MonitorEmulationServices());
    vemtic::display::keypad_state() = vemtic::display::KeypadState();
    graph_screen_free(&legacy);
  }

  static uint32_t PaletteColor(uint32_t index) {
    double r = 0, g = 0, b = 0;
    graph_color_to_rgb(index, &r, &g, &b, 15, 0);
    auto byte = [](double c) { return static_cast<uint32_t>(std::lround(c * 255.0)); };
    return (byte(r) << 16) | (byte(g) << 8) | byte(b);
  }

  // The page set up and cleared as the graphic controller does before it draws a screen.
  void PreparePage() {
    fb->setupscreen(1, 2, 1, kPage[layout][0], kPage[layout][1]);
    fb->initmatrix(1, 2, 1);
    cairo_get_matrix(fb->context(), &fb->page_matrix);
    fb->setcolorindex(19);
    fb->rectfill(0, 0, kPage[layout][0], kPage[layout][1]);
    fb->setcolorindex(18);
    fb->shown.clear();
    fb->bitmaps.clear();
  }

  ScreenPass Pass() {
    ScreenPass pass;
    pass.ps = fb.get();
    pass.legacy = legacy;
    pass.color_table = colors;
    pass.state = state;
    pass.items = &items;
    pass.items_lock = &items_lock;
    pass.autoscroll = autoscroll;
    pass.visible_rows = &visible_rows;
    return pass;
  }

  // The device pixel of a page point (the touch the controller would hand over).
  void DevicePoint(double x, double y, int32_t* dx, int32_t* dy) {
    double px = x, py = y;
    cairo_matrix_transform_point(&fb->page_matrix, &px, &py);
    *dx = static_cast<int32_t>(std::floor(px));
    *dy = static_cast<int32_t>(std::floor(py));
  }

  // One drawing pass, touched at a page point or untouched.
  ScreenPass Draw(int32_t visual_mode, const double* touch = nullptr) {
    PreparePage();
    ScreenPass pass = Pass();
    if (touch) {
      pass.touch_valid = true;
      DevicePoint(touch[0], touch[1], &pass.touch_x, &pass.touch_y);
    }
    vemtic::display::DrawSystemScreen(pass, visual_mode, layout);
    return pass;
  }
  ScreenPass DrawTouched(int32_t visual_mode, double x, double y) {
    const double at[2] = {x, y};
    return Draw(visual_mode, at);
  }

  // The pixel at a page point as 0x00RRGGBB.
  uint32_t PagePixel(double x, double y) {
    int32_t dx = 0, dy = 0;
    DevicePoint(x, y, &dx, &dy);
    cairo_surface_flush(cairo_get_target(fb->context()));
    return fb->getpixels()[static_cast<size_t>(dy) * (fb->getstride() / 4) + dx] & 0x00FFFFFF;
  }

  int layout;
  int surface_width, surface_height;
  RuntimeContainer container;
  std::unique_ptr<SpyFb> fb;
  graph_screen_t* legacy = nullptr;
  uint32_t colors[256] = {};
  std::vector<DownloadItem> items;
  std::mutex items_lock;
  bool autoscroll = true;
  int32_t visible_rows = 10;
  sysstate_t state = SYSSTATE_CONNECTING;
};

inline DownloadItem TextItem(const std::string& section, const std::string& text, bool wrap = false) {
  DownloadItem item;
  item.section = section;
  item.text = text;
  item.kind = vemtic::display::kDownloadText;
  item.wrap = wrap;
  return item;
}

inline DownloadItem BarItem(const std::string& section, uint32_t total, uint32_t current) {
  DownloadItem item;
  item.section = section;
  item.total = total;
  item.current = current;
  item.percent = total == 0 ? 101 : static_cast<int32_t>(static_cast<float>(current) * 100.0f / static_cast<float>(total));
  item.kind = vemtic::display::kDownloadBar;
  return item;
}

}  // namespace screens_test
