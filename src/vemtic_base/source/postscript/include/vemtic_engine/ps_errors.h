#pragma once
// Result codes of the engine tables, and the priority words of their message records.
#include <cstdint>

#include "syscheck/errorcode.h"

constexpr uint16_t PS_PRIO_INFO = 0x4000;
constexpr uint16_t PS_PRIO_WARNING = 0x8000;
constexpr uint16_t PS_PRIO_ERROR = 0xA000;
