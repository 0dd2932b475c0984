// libFuzzer target: any bytes and keys of the master through the terminal controller, over
// every terminal it can select (the Tektronix terminal among them), drawn on the legacy engine
// or on the do-nothing back-end.
//
// Input: byte 0 bit 0 picks the back-end (0 legacy, 1 do-nothing); then 0xFF k is the key k,
// 0xFE m selects mode m, every other byte is a byte of the master. Requests are answered as
// the terminal thread answers them.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "display_source/GraphicController.h"
#include "message_component/test_message_store.h"
#include "syscheck/sysstate.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_engine/ps_engines.h"
#include "vemtic_source/tekterm.h"
#include "vemtic_source/terminals.h"
#include "vemtic_test/temp_root.h"

namespace {
struct Setup {
  // The message queue the terminals put into lives in a private root and goes with it.
  vemtic::test::TempRoot root;
  vemtic::test::MessageStore messages;
  Setup() {
    container = std::make_unique<RuntimeContainer>(640, 480, PostScript::RenderingEngineType::KorvaldeFb, 0,
                                                   vemtic::display::GraphicControllerServices());
    // The vector terminal of mode 3 joins the character terminals.
    terminals.make = [](int32_t mode, std::istream* input, std::ostream* output, const MonitorImageRecord* image,
                        TermCtrl* controller) -> base_terminal* {
      return mode == 3 ? new tekterm(input, output, image, controller) : nullptr;
    };
    legacy = container->GetTerminalBackend();
    nothing = std::make_unique<PS_Without_Backend>(*container);
  }
  std::unique_ptr<RuntimeContainer> container;
  TermCtrlTerminalFactory terminals;
  PS* legacy = nullptr;
  std::unique_ptr<PS> nothing;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (size == 0) return 0;
  setup.container->SetTerminalBackend((data[0] & 1) ? setup.nothing.get() : setup.legacy);
  std::ostringstream out;
  {
    TermCtrl ctrl(nullptr, &out, nullptr, nullptr, nullptr, nullptr, setup.container.get(), setup.terminals);
    for (size_t k = 1; k < size; ++k) {
      const uint8_t b = data[k];
      if ((b == 0xFF || b == 0xFE) && k + 1 < size) {
        const uint8_t arg = data[++k];
        if (b == 0xFF) {
          ctrl.keyboard_input(arg);
        } else {
          ctrl.select_terminal(arg % 14);
        }
      } else {
        ctrl.put_char(b);
      }
      ctrl.update();
      const uint32_t request = ctrl.get_request();
      if (request == kTermRequestPrevious) {
        ctrl.clear_request();
        ctrl.select_terminal(kTermModePrevious);
      } else if (request != kTermRequestNone) {
        ctrl.clear_request();
      }
    }
    // The cursor always stays on the grid.
    if (ctrl.grid().columns > 0 && (ctrl.geometry().column < 1 || ctrl.geometry().column > ctrl.grid().columns)) {
      std::abort();
    }
    // The graphics cursor of the vector terminal stays on its page.
    if (auto* tek = dynamic_cast<tekterm*>(ctrl.current())) {
      const auto& c = tek->graphics_cursor();
      if (c.x < 0 || c.y < 0 || c.x > ctrl.current()->grid().columns || c.y > ctrl.current()->grid().rows) std::abort();
    }
  }
  setup.container->SetTerminalBackend(setup.legacy);
  sysstate_reset();
  return 0;
}
