#pragma once
// The Tektronix number forms of the vector terminal: 4100 integers (both directions) and
// 4010 coordinate addresses.
#include <cstdint>
#include <string>

// A 4100 integer: high bytes 0x40 + 6 bits, most significant first, then the low byte with
// the last 4 bits, 0x30 + bits when the value is not negative, 0x20 + bits when it is.
std::string tek_encode_int(int32_t value);

// Collects one 4100 integer byte by byte. Only the last two high bytes are kept (of the
// older one its low 5 bits count), so magnitudes stay within 32767 whatever the master sends.
class TekIntCollector {
 public:
  // True when the byte was the low byte: value() then holds the integer.
  bool feed(uint8_t byte);
  int32_t value() const { return value_; }
  void clear() { count_ = 0; }

 private:
  uint8_t high_[2] = {};
  int count_ = 0;
  int32_t value_ = 0;
};

// The 4010 address bytes HiY, LoY, HiX, LoX. Bytes left out keep their last values; the LoX
// byte completes the address. An address not complete after six bytes blocks the collection
// until reset().
class TekAddress {
 public:
  static constexpr int kMaxBytes = 6;
  // True when the byte completed an address.
  bool feed(uint8_t byte);
  void reset() { count_ = 0, blocked_ = false, stage_ = 0; }
  bool blocked() const { return blocked_; }
  int32_t x_units() const { return hix_ * 32 + lox_; }
  int32_t y_units() const { return hiy_ * 32 + loy_; }
  // Pixel position on a page of the size for the address ranges.
  int32_t x(int32_t width, int32_t range) const { return range ? width * x_units() / range : 0; }
  int32_t y(int32_t height, int32_t range) const { return range ? height * y_units() / range : 0; }
  void clear_bytes() { hiy_ = loy_ = hix_ = lox_ = 0; }

 private:
  int32_t hiy_ = 0, loy_ = 0, hix_ = 0, lox_ = 0;
  int count_ = 0;
  int stage_ = 0;  // 0 start, 1 after HiY, 2 after LoY, 3 after HiX
  bool blocked_ = false;
};
