#pragma once
// Basic types and result codes of the legacy 8-bit graphic library.
#include <cstdint>

#include "display_osal/base_types.h"  // errorcode_t

// One pixel byte of the legacy screen: a palette index in 256-colour mode, a grey level with
// layer bits in 16-colour mode. Carried in 32 bits so that out-of-range values can be refused.
using lcd_color_t = uint32_t;

namespace graph_error {
constexpr errorcode_t kOk = 0;
constexpr errorcode_t kNoMemory = 0x47000002;       // page, shadow or record allocation failed
constexpr errorcode_t kBadShowPage = 0x47000003;    // show: no screen or no such page
constexpr errorcode_t kEmptyScreen = 0x47000004;    // create: width and height both 0
constexpr errorcode_t kFillTooDeep = 0x4700000A;    // seed fill stopped at its depth limit
constexpr errorcode_t kBadDrawPage = 0x4700000B;    // select: no screen or no such page
constexpr errorcode_t kBadColor = 0x4700000C;       // colour index above 255
constexpr errorcode_t kNoScreen = 0x4700000F;       // free, colour maps: no screen
}  // namespace graph_error

// Message priorities used by the library.
constexpr uint32_t kGraphMsgWarning = 0x8000;
constexpr uint32_t kGraphMsgSevere = 0xD000;
