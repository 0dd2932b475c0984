// Fields of a received frame's data bytes, shared by the library's unpackers.
#pragma once

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "j1939/can_access.h"

// A receiver's link (or a list head of receivers), defined with this: the module is loaded
// position-independent, and a link other modules could see would be reached through the global
// offset table, one load more in every unpacker. Nothing outside the module uses the links.
#define J1939_LINK __attribute__((visibility("hidden")))

namespace j1939_fields {

inline kcg_int Byte(const uint8_t *d, int k) { return d[k]; }
inline kcg_int Bits(const uint8_t *d, int k, int low, int width) { return (d[k] >> low) & ((1 << width) - 1); }
// Least significant byte first.
inline kcg_int U16(const uint8_t *d, int k) { return d[k] | d[k + 1] << 8; }

// Eight data bytes as one word, byte 0 in the low eight bits.
inline uint64_t Word(const uint8_t *d) {
  uint64_t word;
  std::memcpy(&word, d, sizeof word);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  return word;
}

// Eight bytes of a word (byte 0 in the low eight bits), each 0 to 255, into eight ints.
inline void WordToInts(uint64_t bytes, kcg_int out[8]) {
#if defined(__SSE2__) && defined(__x86_64__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i halves = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(bytes)), zero);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi16(halves, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4), _mm_unpackhi_epi16(halves, zero));
#else
  for (int i = 0; i < 8; ++i) out[i] = static_cast<kcg_int>(bytes >> (8 * i) & 0xFF);
#endif
}

// The eight bits of a byte, bit 0 first, into eight ints of 0 or 1: the byte repeated in every
// byte of a word, byte k keeps bit k, and a carry into its top bit tells whether that bit is set.
inline void BitsToInts(uint8_t bits, kcg_int out[8]) {
  const uint64_t kept = bits * 0x0101010101010101u & 0x8040201008040201u;
  WordToInts((kept + 0x7F7F7F7F7F7F7F7Fu) >> 7 & 0x0101010101010101u, out);
}

template <typename Context>
void Header(Context *c, uint32_t id) {
  c->priority = J1939Priority(id);
  c->source_address = J1939SourceAddress(id);
}

}  // namespace j1939_fields
