/*
 * Packs signed integers into printable bytes, and unpacks integers and screen addresses that
 * arrive one byte at a time. Both collectors keep partial values between feed() calls and return
 * true on the byte that completes one. For an integer that is a byte from 0x20 to 0x3F, for an
 * address one from 0x40 to 0x5F.
 */
#include "vemtic_source/tek_codec.h"

#include <cstdlib>

// 1000 is 62 * 16 + 8, so it becomes 0x7E, 0x38; -1000 ends in 0x28 instead.
std::string tek_encode_int(int32_t value) {
  // Widened first, because INT32_MIN has no positive 32-bit counterpart.
  const uint32_t magnitude = static_cast<uint32_t>(std::llabs(static_cast<int64_t>(value)));
  std::string out;
  uint32_t high = magnitude >> 4;
  std::string highs;
  while (high != 0) {
    highs.insert(highs.begin(), static_cast<char>(0x40 + (high & 0x3F)));
    high >>= 6;
  }
  out = highs;
  out += static_cast<char>((value < 0 ? 0x20 : 0x30) + (magnitude & 0x0F));
  return out;
}

bool TekIntCollector::feed(uint8_t byte) {
  if (byte >= 0x40 && byte <= 0x7F) {
    // A third high byte pushes out the oldest.
    if (count_ == 2) high_[0] = high_[1], count_ = 1;
    high_[count_++] = byte;
    return false;
  }
  if (byte < 0x20 || byte > 0x3F) return false;
  int32_t magnitude = byte & 0x0F;
  if (count_ == 1) magnitude |= (high_[0] & 0x3F) << 4;
  if (count_ == 2) magnitude |= ((high_[0] & 0x1F) << 10) | ((high_[1] & 0x3F) << 4);
  value_ = (byte & 0x10) ? magnitude : -magnitude;
  count_ = 0;
  return true;
}

bool TekAddress::feed(uint8_t byte) {
  if (blocked_) return false;
  ++count_;
  const int32_t bits = byte & 0x1F;
  const int cls = byte >= 0x20 && byte <= 0x3F ? 0x20 : byte >= 0x40 && byte <= 0x5F ? 0x40 : byte >= 0x60 && byte <= 0x7F ? 0x60 : 0;
  bool complete = false;
  if (cls == 0x40) {
    lox_ = bits;
    complete = true;
  } else if (cls == 0x20 && stage_ == 0) {
    hiy_ = bits, stage_ = 1;
  } else if (cls == 0x60 && stage_ <= 1) {
    loy_ = bits, stage_ = 2;
  } else if (cls == 0x20 && (stage_ == 1 || stage_ == 2)) {
    hix_ = bits, stage_ = 3;
  }
  if (complete) {
    count_ = 0, stage_ = 0;
    return true;
  }
  if (count_ >= kMaxBytes) blocked_ = true;
  return false;
}
