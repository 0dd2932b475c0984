#pragma once
// A registered runtime container of 640 x 480 on the real legacy 8-bit engine, a
// configuration stub that holds the tuples' settings, and helpers that feed byte scripts to a
// terminal and read the cursor, the answers and the page's pixels back.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "display_source/GraphicController.h"
#include "graphic/graph_screen.h"
#include "message_component/test_message_store.h"
#include "syscheck/sysstate.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_source/terminals.h"
#include "vemtic_test/temp_root.h"

namespace terminal_test {

// Settings by key, as the host's configuration handler would keep them; a set answers what
// `answers` holds for its key (0 otherwise), as the host answers an installation.
struct ConfigStub : PostScript::ConfigurationCallbackHandler {
  void OnConfigurationRead(const char* key, char* buffer, uint32_t size) override {
    auto it = values.find(key);
    const std::string text = it == values.end() ? "" : it->second;
    std::snprintf(buffer, size, "%s", text.c_str());
  }
  uint32_t OnConfigurationSet(const char* key, const char* value) override {
    values[key] = value;
    auto it = answers.find(key);
    return it == answers.end() ? 0 : it->second;
  }
  std::map<std::string, std::string> values;
  std::map<std::string, uint32_t> answers;
};

struct Screen {
  explicit Screen(int32_t w = 640, int32_t h = 480,
                  PostScript::RenderingEngineType::Enum engine = PostScript::RenderingEngineType::KorvaldeFb)
      : width(w) {
    sysstate_reset();
    container = std::make_unique<RuntimeContainer>(w, h, engine, 0, vemtic::display::GraphicControllerServices());
    container->SetCallbackHandler(&config);
    messages = std::make_unique<vemtic::test::MessageStore>();
  }
  ~Screen() {
    messages.reset();
    container.reset();
    sysstate_reset();
  }
  graph_screen_t* screen() const { return container->GetLegacyScreen(); }
  uint8_t* page(uint32_t n) const { return graph_get_page_buffer(n, screen()); }
  // Pixel at x and y from the top of page n.
  uint8_t pixel(uint32_t n, uint32_t x, uint32_t y) const { return page(n)[y * static_cast<uint32_t>(width) + x]; }

  int32_t width;
  vemtic::test::TempRoot root;
  ConfigStub config;
  std::unique_ptr<RuntimeContainer> container;
  // The messages the terminals put (the queue is private to the root and removed at the end).
  std::unique_ptr<vemtic::test::MessageStore> messages;
};

// Feeds a script of bytes to a terminal's put_char.
template <class Terminal>
void Feed(Terminal& terminal, const std::string& bytes) {
  for (char c : bytes) terminal.put_char(static_cast<uint8_t>(c));
}

}  // namespace terminal_test
