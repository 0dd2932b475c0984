#pragma once
// Basic types and result codes of the legacy 8-bit graphic library.
#include <cstdint>

#include "display_osal/base_types.h"  // errorcode_t
#include "syscheck/errorcode.h"

// One pixel byte of the legacy screen: a palette index in 256-colour mode, a grey level with
// layer bits in 16-colour mode. Carried in 32 bits so that out-of-range values can be refused.
using lcd_color_t = uint32_t;

namespace graph_error {
constexpr errorcode_t kOk = 0;
}  // namespace graph_error

// Message priorities used by the library.
constexpr uint32_t kGraphMsgWarning = 0x8000;
constexpr uint32_t kGraphMsgSevere = 0xD000;
