// What the graphic controller and the built-in screens ask of the monitor emulation. The
// emulation registers its functions at start-up; until it has, the answers are the neutral ones
// (no test system, not the Pextal family, no character for any key).
#pragma once

#include <cstdint>

#include "display_osal/base_types.h"

struct MonitorEmulationServices {
  errorcode_t (*internal_testsystem)() = nullptr;
  uint32_t (*is_pextal_type)() = nullptr;
  uint8_t (*translate_char)(uint8_t key_code, uint8_t modifier) = nullptr;
};

// Replaces the registered functions (an empty record restores the neutral answers).
void monitor_register_services(const MonitorEmulationServices& services);

// Asks the host to start the display test system; 0 when nobody is registered.
errorcode_t monitor_internal_testsystem();
// Non-zero when the display runs for the Pextal machine family.
uint32_t monitor_is_pextal_type();
// A keyboard usage code with its modifier (0 none, 4 second level) as the terminal's character.
uint8_t charset_translate_char(uint8_t key_code, uint8_t modifier);
