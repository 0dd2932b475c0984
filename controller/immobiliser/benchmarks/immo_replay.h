// The key device replayed for the benchmarks: a key that stays in the reader, its frames
// enciphered once under the key-change value's keys and handed out a byte per cycle, the read
// replies cycling through the key's items so that the state machine reads and admits.
#pragma once

#include <cstdint>
#include <cstring>

#include "immobiliser/immo.h"

namespace immo_bench {

class ReplayedDevice {
 public:
  static constexpr int kFrames = 8;

  void Prepare(uint32_t key_change) {
    uint8_t enc[32], dec[32], area[32];
    immo_unwrap_master_keys(immo_DefaultKeySetting(), enc, dec);
    immo_derive_working_key(dec, key_change, area);
    static const uint8_t kReplies[kFrames][2] = {{0, 1}, {10, 50}, {1, 0x0D}, {2, 0x0C},
                                                 {3, 0x0B}, {4, 0x0A}, {0, 1}, {10, 49}};
    for (int f = 0; f < kFrames; ++f) {
      uint8_t* p = frames_[f];
      std::memset(p, 0, IMMO_FRAME);
      p[0] = 1;
      p[1] = 2;
      p[4] = IMMO_FLAG_DETECTED | IMMO_FLAG_REPLY;
      p[10] = 0x84;  // serial number 900
      p[9] = 0x03;
      p[16] = 4;     // priority level
      p[17] = kReplies[f][0];
      p[18] = kReplies[f][1];
      const uint16_t crc = immo_frame_crc(p);
      p[22] = static_cast<uint8_t>(crc >> 8);
      p[23] = static_cast<uint8_t>(crc);
      immo_frame_encipher(p, area);
    }
    std::memset(enc, 0, sizeof enc);
    std::memset(dec, 0, sizeof dec);
    std::memset(area, 0, sizeof area);
    at_ = 0;
  }
  // The device's pair of this cycle; true when it is the last byte of a frame.
  bool Next(int32_t* index, int32_t* byte) {
    const int frame = at_ / IMMO_FRAME % kFrames, i = at_ % IMMO_FRAME;
    *index = i;
    *byte = frames_[frame][i];
    at_ = (at_ + 1) % (IMMO_FRAME * kFrames);
    return i == IMMO_FRAME - 1;
  }

 private:
  uint8_t frames_[kFrames][IMMO_FRAME];
  int at_ = 0;
};

}  // namespace immo_bench
