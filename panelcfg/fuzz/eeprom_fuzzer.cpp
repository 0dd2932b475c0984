// Fuzz target: random EEPROM images through SystemHwInformation::readEeprom and the screen
// resolution split. The first byte chooses between the bytes as the whole file and the bytes
// as the INI text behind a good header at 16384, where the parser is reached.
#include <cstddef>
#include <cstdint>
#include <string>

#include "display_std_lib/logging.h"
#include "display_std_lib/settings.h"
#include "panelcfg/display_setup.h"
#include "panelcfg/system_hw_information.h"
#include "vemtic_test/temp_root.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vemtic::test::TempRoot* root = [] {
    vemtic::log::SetLevel(vemtic::log::Severity::none);
    auto* r = new vemtic::test::TempRoot();
    r->Prepare(SystemHwInformation::eepromPath().substr(r->path().size()));
    return r;
  }();
  (void)root;
  if (size == 0) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string image = (data[0] & 1) ? std::string(16384, '\0') + "STARTOFINI\n\n" + bytes : bytes;
  if (!vemtic::test::WriteFile(SystemHwInformation::eepromPath(), image)) return 0;
  SystemHwInformation hw;
  hw.readEeprom();
  int width = 0;
  int height = 0;
  const ResolutionSplit split = splitScreenResolution(hw.getScreenResolution(), width, height);
  if (split == ResolutionSplit::kOk && (width < 1 || height < 1)) __builtin_trap();
  splitScreenResolution(bytes, width, height);
  return 0;
}
