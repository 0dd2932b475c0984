/*
 * Turns bytes into base64 text and back. Both directions collect bits in a 32-bit group that is
 * full at 24 bits: encoding takes 3 bytes and emits four 6-bit indexes into the alphabet, decoding
 * shifts in four such values from Sextet and emits 3 bytes. Neither function keeps state between
 * calls.
 */
#include "utilities/base64.h"

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

std::string base64_encode(const uint8_t* data, std::size_t length) {
  std::string text;
  if (!data) return text;
  text.reserve((length + 2) / 3 * 4);
  for (std::size_t i = 0; i < length; i += 3) {
    // The last group may hold 1 or 2 bytes; n then keeps the reads inside data and decides which
    // characters become padding.
    const std::size_t n = length - i < 3 ? length - i : 3;
    uint32_t group = static_cast<uint32_t>(data[i]) << 16;
    if (n > 1) group |= static_cast<uint32_t>(data[i + 1]) << 8;
    if (n > 2) group |= data[i + 2];
    text.push_back(kAlphabet[(group >> 18) & 63]);
    text.push_back(kAlphabet[(group >> 12) & 63]);
    text.push_back(n > 1 ? kAlphabet[(group >> 6) & 63] : '=');
    text.push_back(n > 2 ? kAlphabet[group & 63] : '=');
  }
  return text;
}

std::vector<uint8_t> base64_decode(const std::string& text) {
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() / 4 * 3);
  uint32_t group = 0;
  int count = 0;
  for (char c : text) {
    const int value = Sextet(c);
    if (value < 0) break;
    group = group << 6 | static_cast<uint32_t>(value);
    if (++count == 4) {
      bytes.push_back(static_cast<uint8_t>(group >> 16));
      bytes.push_back(static_cast<uint8_t>(group >> 8));
      bytes.push_back(static_cast<uint8_t>(group));
      group = 0;
      count = 0;
    }
  }
  // Two characters hold 12 bits, of which the low 4 are filler: "QQ" gives 16 << 6 | 16 = 1040,
  // and 1040 >> 4 = 65, the letter A.
  if (count == 2) {
    bytes.push_back(static_cast<uint8_t>(group >> 4));
  } else if (count == 3) {
    bytes.push_back(static_cast<uint8_t>(group >> 10));
    bytes.push_back(static_cast<uint8_t>(group >> 2));
  }
  return bytes;
}
