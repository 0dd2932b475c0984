// Fields of a received frame's data bytes, shared by the library's unpackers.
#pragma once

#include "j1939/can_access.h"

namespace j1939_fields {

inline kcg_int Byte(const uint8_t *d, int k) { return d[k]; }
inline kcg_int Bits(const uint8_t *d, int k, int low, int width) { return (d[k] >> low) & ((1 << width) - 1); }
// Least significant byte first.
inline kcg_int U16(const uint8_t *d, int k) { return d[k] | d[k + 1] << 8; }

template <typename Context>
void Header(Context *c, uint32_t id) {
  c->priority = J1939Priority(id);
  c->source_address = J1939SourceAddress(id);
}

}  // namespace j1939_fields
