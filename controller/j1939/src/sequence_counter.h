// The rolling sequence counter of the transmission's checked frames, inline for the unpackers
// that check every frame; CalcNextSeqNr and CheckSeqNr are these.
#pragma once

#include <cstdint>

#include "j1939/can_access.h"

namespace j1939_sequence {

inline uint8_t Next(uint8_t current, uint8_t modulus) {
  const uint8_t next = static_cast<uint8_t>(current + 1);
  return next >= modulus ? 0 : next;
}

inline uint32_t Check(uint8_t received, uint8_t *last, uint8_t *repeats, uint8_t modulus) {
  if (received >= modulus) return J1939_SEQ_REJECTED;
  bool accept = false;
  if (*last >= modulus) {
    accept = true;
  } else if (received == *last) {
    if (*repeats >= 3) return J1939_SEQ_REJECTED;
    ++*repeats;
    return 0;
  } else {
    uint8_t next = *last;
    for (int i = 0; i < 3 && !accept; ++i) {
      next = Next(next, modulus);
      accept = next == received;
    }
  }
  if (!accept) return J1939_SEQ_REJECTED;
  *last = received;
  *repeats = 0;
  return 0;
}

}  // namespace j1939_sequence
