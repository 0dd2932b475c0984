// The key device as the module's peer: a CAN module that reads the operator's key and speaks
// the enciphered 24-byte frame link, one byte each way per main cycle. It has its own XTEA and
// CRC, so the tests check the module's against an independent implementation.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "immobiliser/immo.h"

namespace immo_testing {

// Independent XTEA (64 cycles) and CRC-16/AUG-CCITT.
void XteaEncipher(uint32_t v[2], const uint32_t key[4], int cycles = 64);
void XteaDecipher(uint32_t v[2], const uint32_t key[4], int cycles = 64);
uint16_t CrcAugCcitt(const uint8_t* bytes, size_t n);

struct Key {
  uint32_t serial = 0;
  uint32_t priority = 1;
  uint8_t type = 0;
  uint8_t status = 1;
  uint8_t match_index = 0;  // 0 unmatched; 1 a master key
  std::map<uint8_t, uint8_t> items;  // 0 layout, 1..4 user id bytes, 10 count
};

Key OperatorKey(uint32_t serial, uint32_t priority, uint32_t user, uint8_t count);
Key BlankKey(uint32_t serial, uint32_t priority);

class KeyDeviceSim {
 public:
  explicit KeyDeviceSim(const immo_key_setting_t& setting);

  // One main cycle: the module's pair in, the device's pair out.
  void Step(int32_t index_from_module, int32_t byte_from_module, int32_t* index_out, int32_t* byte_out);
  void SetKeyChange(uint32_t t) { key_change_ = t; }

  void Insert(const Key& k) { key_ = k; }
  void Pull() { key_.reset(); }
  const std::optional<Key>& key() const { return key_; }
  // The device stays busy this many frames after a key function.
  void SetBusyFrames(int n) { busy_frames_ = n; }
  void SetMasterOnMatch(bool on) { master_on_match_ = on; }

  // Faults of the next frames: a wrong CRC, a CRC whose value is 0, the wrong key.
  int bad_crc = 0;
  int crc_zero = 0;
  int wrong_key = 0;
  // Silence: the device's pair stays the last one for this many cycles.
  int silent = 0;
  // Index faults of the next frame: skip index 5 or repeat index 5.
  bool skip_index = false;
  bool repeat_index = false;
  // A key that does not take writes of its admission count.
  bool ignore_count_writes = false;

  // What the device received: valid frames and their commands (id, param3, param2, param1, param0).
  std::vector<std::vector<uint8_t>> commands;
  int frames_received = 0;
  int frames_rejected = 0;
  // A byte log of both directions: (direction 0 device to module, 1 module to device, index, byte).
  std::vector<std::vector<int>> log;
  bool logging = false;

 private:
  void BuildFrame();
  void Receive();
  void KeyFor(const uint8_t master[32], uint32_t words[4]) const;

  uint8_t master_to_device_[32];
  uint8_t master_to_module_[32];
  uint32_t key_change_ = 0;
  std::optional<Key> key_;
  int busy_frames_ = 3;
  int busy_ = 0;
  bool master_on_match_ = false;
  std::optional<std::pair<uint8_t, uint8_t>> reply_;
  uint8_t frame_[24] = {};
  int index_ = 0;
  bool repeated_ = false;
  int32_t last_index_ = 24, last_byte_ = 0;
  uint8_t in_[24] = {};
  int expect_ = 0;
};

}  // namespace immo_testing
