// The key device: frames out and in, key functions and the key's data items.
#include "key_device_sim.h"

#include <cstring>

namespace immo_testing {

namespace {
constexpr uint32_t kDelta = 0x9E3779B9u;

uint32_t Le(const uint8_t* b) { return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24; }
void PutLe(uint8_t* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Be(const uint8_t* b) { return static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3]; }

// Data words are little-endian and each block stands alone, matching CipherBlock on the module
// side.
void Blocks(uint8_t* bytes, int blocks, const uint32_t key[4], bool encipher) {
  for (int b = 0; b < blocks; ++b) {
    uint32_t v[2] = {Le(bytes + 8 * b), Le(bytes + 8 * b + 4)};
    if (encipher) XteaEncipher(v, key); else XteaDecipher(v, key);
    PutLe(bytes + 8 * b, v[0]);
    PutLe(bytes + 8 * b + 4, v[1]);
  }
}
}  // namespace

// Changes v in place. The first half-round picks its key word with the old sum and the second with
// the new one, so the addition must stay between them.
void XteaEncipher(uint32_t v[2], const uint32_t key[4], int cycles) {
  uint32_t sum = 0;
  for (int i = 0; i < cycles; ++i) {
    v[0] += (((v[1] << 4) ^ (v[1] >> 5)) + v[1]) ^ (sum + key[sum & 3]);
    sum += kDelta;
    v[1] += (((v[0] << 4) ^ (v[0] >> 5)) + v[0]) ^ (sum + key[(sum >> 11) & 3]);
  }
}

// Undoes the rounds in reverse, so the sum starts at its final value, modulo 2^32: 0xC6EF3720 for
// 32 cycles. The cycle count must equal the one used to encipher.
void XteaDecipher(uint32_t v[2], const uint32_t key[4], int cycles) {
  uint32_t sum = kDelta * static_cast<uint32_t>(cycles);
  for (int i = 0; i < cycles; ++i) {
    v[1] -= (((v[0] << 4) ^ (v[0] >> 5)) + v[0]) ^ (sum + key[(sum >> 11) & 3]);
    sum -= kDelta;
    v[0] -= (((v[1] << 4) ^ (v[1] >> 5)) + v[1]) ^ (sum + key[sum & 3]);
  }
}

// Works from the top bit down and shifts in no closing zero bits. With no bytes it returns the
// start value.
uint16_t CrcAugCcitt(const uint8_t* bytes, size_t n) {
  uint16_t crc = 0x1D0F;  // 0xFFFF with two zero bytes ahead, the unaugmented form
  for (size_t i = 0; i < n; ++i) {
    crc ^= static_cast<uint16_t>(bytes[i] << 8);
    for (int b = 0; b < 8; ++b) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

// Items 1 to 4 hold the user id, lowest byte first: 0x01020304 is stored as 4, 3, 2, 1. Item 0 is
// 1, where BlankKey has 0, and item 10 holds the count.
Key OperatorKey(uint32_t serial, uint32_t priority, uint32_t user, uint8_t count) {
  Key k;
  k.serial = serial;
  k.priority = priority;
  k.items[0] = 1;
  for (int i = 0; i < 4; ++i) k.items[static_cast<uint8_t>(1 + i)] = static_cast<uint8_t>(user >> (8 * i));
  k.items[10] = count;
  return k;
}

Key BlankKey(uint32_t serial, uint32_t priority) {
  Key k;
  k.serial = serial;
  k.priority = priority;
  k.items[0] = 0;
  for (uint8_t i : {1, 2, 3, 4, 10}) k.items[i] = 0;
  return k;
}

// Unwraps the masters with this file's own cipher and not the module's, so a difference between
// the two shows up as rejected frames.
KeyDeviceSim::KeyDeviceSim(const immo_key_setting_t& s) {
  std::memcpy(master_to_device_, s.encryption_wrapped, 32);
  std::memcpy(master_to_module_, s.decryption_wrapped, 32);
  Blocks(master_to_device_, 4, s.unwrap, false);
  Blocks(master_to_module_, 4, s.unwrap, false);
}

// Repeats the module's derivation from the current key-change value, but keeps only the 16 bytes
// that serve as the frame key.
void KeyDeviceSim::KeyFor(const uint8_t master[32], uint32_t words[4]) const {
  uint8_t area[16];
  for (int half = 0; half < 2; ++half) {
    uint32_t mk[4];
    for (int i = 0; i < 4; ++i) mk[i] = Be(master + 16 * half + 4 * i);
    uint32_t v[2] = {key_change_, ~key_change_};
    XteaEncipher(v, mk);
    PutLe(area + 8 * half, v[0]);
    PutLe(area + 8 * half + 4, v[1]);
  }
  for (int i = 0; i < 4; ++i) words[i] = Be(area + 4 * i);
}

// Without a key the identity bytes stay zero, yet busy and reply are still reported. The fault
// counters each spoil one frame per count at the stage they concern.
void KeyDeviceSim::BuildFrame() {
  uint8_t p[24] = {};
  if (key_) {
    p[0] = key_->status;
    p[1] = key_->match_index;
    p[4] = 0x01;
    p[5] = static_cast<uint8_t>(key_->serial >> 24);
    p[8] = static_cast<uint8_t>(key_->serial >> 16);
    p[9] = static_cast<uint8_t>(key_->serial >> 8);
    p[10] = static_cast<uint8_t>(key_->serial);
    p[11] = static_cast<uint8_t>(key_->priority >> 24);
    p[12] = static_cast<uint8_t>(key_->priority >> 16);
    p[13] = static_cast<uint8_t>(key_->priority >> 8);
    p[16] = static_cast<uint8_t>(key_->priority);
    p[19] = key_->type;
  }
  // Counts frames and not cycles: a value of 2 marks this frame and the next as busy.
  if (busy_ > 0) {
    p[4] |= 0x04;
    --busy_;
  }
  if (reply_) {
    p[4] |= 0x20;
    p[17] = reply_->first;
    p[18] = reply_->second;  // reported until the next read
  }
  if (crc_zero > 0) {  // pick the two spare bytes so that the CRC comes out 0
    --crc_zero;
    // For fixed leading bytes, the last two bytes map one to one onto the 16-bit CRC, so exactly
    // one of the 65536 values gives 0 and the search always ends with a hit.
    for (int v = 0; v < 65536; ++v) {
      p[20] = static_cast<uint8_t>(v >> 8);
      p[21] = static_cast<uint8_t>(v);
      if (CrcAugCcitt(p, 22) == 0) break;
    }
  }
  uint16_t crc = CrcAugCcitt(p, 22);
  if (bad_crc > 0) {
    --bad_crc;
    // Altered after the calculation, so the contents stay right and only the check fails.
    crc ^= 0x0101;
  }
  p[22] = static_cast<uint8_t>(crc >> 8);
  p[23] = static_cast<uint8_t>(crc);
  uint32_t words[4];
  KeyFor(master_to_module_, words);
  if (wrong_key > 0) {
    --wrong_key;
    // The CRC is correct here, but the module deciphers with another key and gets noise.
    words[0] ^= 0x5A5A5A5Au;
  }
  Blocks(p, 3, words, true);
  std::memcpy(frame_, p, 24);
}

// Applies the module's own rule that a CRC of 0 is refused. Commands are recorded even with no key
// in place, but then have no effect.
void KeyDeviceSim::Receive() {
  uint8_t q[24];
  std::memcpy(q, in_, 24);
  uint32_t words[4];
  KeyFor(master_to_device_, words);
  Blocks(q, 3, words, false);
  const uint16_t crc = CrcAugCcitt(q, 22);
  if (crc == 0 || crc != static_cast<uint16_t>(q[22] << 8 | q[23])) {
    ++frames_rejected;
    return;
  }
  ++frames_received;
  if (q[0] == 0) return;
  commands.push_back({q[0], q[1], q[2], q[3], q[4]});
  if (!key_) return;
  switch (q[0]) {
    case 1: key_->match_index = master_on_match_ ? 1 : 2; busy_ = busy_frames_; break;
    // The device turns busy even if the given index does not match and nothing is removed.
    case 2: if (q[4] == key_->match_index) key_->match_index = 0; busy_ = busy_frames_; break;
    case 3: key_->match_index = 0; busy_ = busy_frames_; break;
    case 5:
      // Writes to item 10, the count, can be ignored, so that a later read returns the old value.
      if (q[1] != 10 || !ignore_count_writes) key_->items[q[1]] = q[2];
      break;
    case 6: {
      const auto it = key_->items.find(q[1]);
      // An item the key does not hold reads as 0.
      reply_ = {q[1], it != key_->items.end() ? it->second : 0};
      break;
    }
    default: break;
  }
}

// Takes the module's byte before producing its own, so a command completed in this step already
// shows in a frame that starts in the same step.
void KeyDeviceSim::Step(int32_t index_from_module, int32_t byte_from_module, int32_t* index_out, int32_t* byte_out) {
  if (logging) log.push_back({1, index_from_module, byte_from_module});
  if (index_from_module == expect_ && index_from_module >= 0 && index_from_module < 24) {
    in_[expect_++] = static_cast<uint8_t>(byte_from_module);
    if (expect_ == 24) {
      expect_ = 0;
      Receive();
    }
  } else if (index_from_module != 24) {
    // An index out of order drops the partial frame, but index 0 opens a new one at once with its
    // byte stored.
    expect_ = index_from_module == 0 ? 1 : 0;
    if (index_from_module == 0) in_[0] = static_cast<uint8_t>(byte_from_module);
  }
  if (silent > 0) {
    --silent;
  } else {
    if (index_ == 0 && !repeated_) BuildFrame();  // a frame reports the key as it is when it starts
    int idx = index_;
    // Sends index 6 straight after 4, so the module, still waiting for 5, discards the frame.
    if (skip_index && idx == 5) {
      skip_index = false;
      idx = ++index_;
    } else if (repeat_index && idx == 6 && !repeated_) {
      // Steps back from 6 to 5 once, so index 5 goes out twice. The repeated_ flag keeps it from
      // looping and is cleared at the end of the frame.
      repeated_ = true;
      idx = --index_;
    }
    last_index_ = idx;
    last_byte_ = frame_[idx];
    if (++index_ == 24) {
      index_ = 0;
      repeated_ = false;
      repeat_index = false;
    }
  }
  *index_out = last_index_;
  *byte_out = last_byte_;
  if (logging) log.push_back({0, last_index_, last_byte_});
}

}  // namespace immo_testing
