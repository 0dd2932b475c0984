// The cipher against Debian's published XTEA vectors, and the frame checksum against its check
// value and an independent implementation.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "immobiliser/crypt_Xtea.h"
#include "immobiliser/immo.h"
#include "key_device_sim.h"

namespace {

// Reads known-answer blocks from a text file and drives the resumable cipher through them, forward
// and, for full-length entries, back to the plaintext. Cipher state lives in one crypt_Xtea: an
// init call comes first, then each encipher or decipher call advances the counter by at most the
// budget. Further tests cover splitting a block across calls and the frame checksum.
struct Vector {
  uint32_t plain[2], key[4], cipher[2];
  int rounds;
};

std::vector<uint32_t> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<uint32_t> w;
  std::string h;
  while (in >> h) w.push_back(static_cast<uint32_t>(std::stoul(h, nullptr, 16)));
  return w;
}

std::vector<Vector> XteaVectors() {
  std::ifstream in(IMMO_TEA_VECTORS);
  std::vector<Vector> out;
  std::string line;
  bool xtea = false;
  // Shared by all entries, so a field an entry omits keeps the previous entry's value.
  Vector v{};
  while (std::getline(in, line)) {
    if (line.rfind("Name:", 0) == 0) xtea = line.find("XTEA/ECB") != std::string::npos;
    if (!xtea) continue;
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string field = line.substr(0, colon), value = line.substr(colon + 1);
    if (field == "Plaintext") { auto w = Words(value); v.plain[0] = w.at(0); v.plain[1] = w.at(1); }
    if (field == "Key") { auto w = Words(value); for (int i = 0; i < 4; ++i) v.key[i] = w.at(i); }
    if (field == "Rounds") v.rounds = std::stoi(value);
    // Ciphertext completes an entry, so the other fields must come before it.
    if (field == "Ciphertext") {
      auto w = Words(value);
      v.cipher[0] = w.at(0);
      v.cipher[1] = w.at(1);
      out.push_back(v);
    }
  }
  return out;
}

TEST(Xtea, PublishedVectorsSteppedOneCycleAtATime) {
  const std::vector<Vector> vectors = XteaVectors();
  // An unreadable file yields an empty list, which would otherwise let the loop below pass without
  // testing anything.
  ASSERT_EQ(vectors.size(), 64u) << "libcrypto++-utils' TestVectors/tea.txt";
  int deciphered = 0;
  for (const Vector& v : vectors) {
    SCOPED_TRACE(v.rounds);
    crypt_Xtea c{};
    c.v0 = v.plain[0];
    c.v1 = v.plain[1];
    std::memcpy(c.key, v.key, sizeof c.key);
    crypt_XteaEncipherInit(&c);
    // One cycle per call lets the loop stop at v.rounds, even for entries shorter than a full
    // block.
    c.budget = 1;
    for (int i = 0; i < v.rounds; ++i) crypt_XteaEncipher(&c);
    EXPECT_EQ(c.counter, v.rounds);
    EXPECT_EQ(c.v0, v.cipher[0]);
    EXPECT_EQ(c.v1, v.cipher[1]);
    if (v.rounds == CRYPT_XTEA_CYCLES) {
      crypt_XteaDecipherInit(&c);
      // 64 times the XTEA delta 0x9E3779B9, modulo 2^32; deciphering starts from this sum and
      // works down.
      EXPECT_EQ(c.sum, 0x8DDE6E40u);
      while (c.counter < CRYPT_XTEA_CYCLES) crypt_XteaDecipher(&c);
      EXPECT_EQ(c.v0, v.plain[0]);
      EXPECT_EQ(c.v1, v.plain[1]);
      ++deciphered;
    }
  }
  EXPECT_GE(deciphered, 1);
}

TEST(Xtea, BudgetBoundsTheCyclesOfACallAndZeroRunsNothing) {
  crypt_Xtea c{};
  c.v0 = 1;
  crypt_XteaEncipherInit(&c);
  c.budget = 0;
  crypt_XteaEncipher(&c);
  EXPECT_EQ(c.counter, 0);
  EXPECT_EQ(c.v0, 1u);
  c.budget = 40;
  crypt_XteaEncipher(&c);
  EXPECT_EQ(c.counter, 40);
  // Only 24 cycles remain, so this call stops short of its budget of 40.
  crypt_XteaEncipher(&c);
  EXPECT_EQ(c.counter, 64);  // never past the block's 64 cycles
  uint32_t v[2] = {1, 0};
  const uint32_t k[4] = {0, 0, 0, 0};
  immo_testing::XteaEncipher(v, k);
  EXPECT_EQ(c.v0, v[0]);
  EXPECT_EQ(c.v1, v[1]);
}

TEST(Crc, AugmentedCcittCheckValueAndFrameRange) {
  const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(crc16_close(crc16_memory(digits, 9, crc16_init_itut())), 0xE5CC);
  uint8_t frame[IMMO_FRAME];
  // The odd multiplier makes neighbouring bytes differ, wrapping at i = 7 (264 becomes 8), so
  // misordered bytes alter the checksum.
  for (int i = 0; i < IMMO_FRAME; ++i) frame[i] = static_cast<uint8_t>(i * 37 + 5);
  EXPECT_EQ(immo_frame_crc(frame), immo_testing::CrcAugCcitt(frame, 22));
}

}  // namespace
