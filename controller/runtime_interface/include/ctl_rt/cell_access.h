// Typed access to IEC memory cells and value holders.
//
// Cells and holders keep the controller's byte order (big-endian): a boolean or byte is byte 0,
// a 16-bit value bytes 0-1, a 32-bit value or real bytes 0-3, most significant first. Every
// read and write of a cell goes through these functions, so the host's own byte order never
// leaks into what the run-time, the module and the tests see.
#pragma once

#include <cstdint>
#include <cstring>

#include "ctl_rt/runtime_interface.h"

namespace ctl_rt {

constexpr int kCellsPerBank = 2048;
constexpr int kCellBytes = 4;
constexpr int kBankBytes = kCellsPerBank * kCellBytes;

inline uint8_t LoadU8(const void* at) { return *static_cast<const uint8_t*>(at); }

inline uint16_t LoadU16(const void* at) {
  const uint8_t* b = static_cast<const uint8_t*>(at);
  return static_cast<uint16_t>((b[0] << 8) | b[1]);
}

inline uint32_t LoadU32(const void* at) {
  uint32_t v;
  std::memcpy(&v, at, sizeof v);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  return v;
}

inline int8_t LoadS8(const void* at) { return static_cast<int8_t>(LoadU8(at)); }
inline int16_t LoadS16(const void* at) { return static_cast<int16_t>(LoadU16(at)); }
inline int32_t LoadS32(const void* at) { return static_cast<int32_t>(LoadU32(at)); }

inline float LoadReal(const void* at) {
  const uint32_t bits = LoadU32(at);
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

inline void StoreU8(void* at, uint8_t v) { *static_cast<uint8_t*>(at) = v; }

inline void StoreU16(void* at, uint16_t v) {
  uint8_t* b = static_cast<uint8_t*>(at);
  b[0] = static_cast<uint8_t>(v >> 8);
  b[1] = static_cast<uint8_t>(v);
}

inline void StoreU32(void* at, uint32_t v) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  std::memcpy(at, &v, sizeof v);
}

inline void StoreReal(void* at, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  StoreU32(at, bits);
}

// Address of cell n (1 to 2,048) of a bank; no range check, callers pass valid numbers.
inline uint8_t* CellAt(const lzs_mem_area_t& area, int bank, int cell) {
  return area.bank[bank] + kCellBytes * (cell - 1);
}

inline bool ValidCell(int cell) { return cell >= 1 && cell <= kCellsPerBank; }

// The text a holder of kind 11, 13 or 14 points to (null when missing).
inline const char* HolderText(const lzs_mem_t* holder) {
  return static_cast<const char*>(holder->pointer);
}
inline void SetHolderPointer(lzs_mem_t* holder, const void* pointer) {
  std::memset(holder, 0, sizeof *holder);
  holder->pointer = pointer;
}

}  // namespace ctl_rt
