#pragma once
// The legacy LCD driver's colour table as the engine interface hands it out.
#include <cstdint>

#include "display_osal/base_types.h"

// Null out-pointer: kApiBadArgument. Sets *table to null, then to the 256 32-bit entries; -1 (table
// left null) when the driver has none; 0 on success.
[[nodiscard]] errorcode_t ReadLegacyColorTable(uint32_t** table);
