// Outside input of panelcfg_gui: the camera viewer's answer, the firmware bundle's JSON, typed
// entries and any program output on its way into a widget. Never a crash, and every shown text valid UTF-8.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "panelcfg_gui/handlers.h"
#include "panelcfg_gui/version_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const panelcfg::CameraDetails details = panelcfg::SplitCameraAnswer(text);
  for (const auto& field : details) {
    if (field && field->size() > text.size() + 1) std::abort();
  }
  (void)panelcfg::CameraInfoExcerpt(text);
  (void)panelcfg::IsDottedIPv4(text);
  (void)panelcfg::EntryToInt(text);
  const std::string shown = panelcfg::ShownText(panelcfg::LinesText({text, panelcfg::FirstLine(text)}));
  if (!g_utf8_validate(shown.data(), static_cast<gssize>(shown.size()), nullptr)) std::abort();
  return 0;
}
