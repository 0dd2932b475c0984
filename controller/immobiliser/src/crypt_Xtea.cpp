// XTEA with a step budget, and the augmented CRC-16 of the key-device frames.
#include "immobiliser/crypt_Xtea.h"

namespace {

constexpr uint32_t kDelta = 0x9E3779B9u;
constexpr uint32_t kDecipherSum = kDelta * CRYPT_XTEA_CYCLES;  // 0x8DDE6E40

uint32_t Mix(uint32_t v) { return ((v << 4) ^ (v >> 5)) + v; }

}  // namespace

extern "C" {

void crypt_XteaEncipherInit(crypt_Xtea *ctx) {
  ctx->sum = 0;
  ctx->counter = 0;
}

void crypt_XteaEncipher(crypt_Xtea *ctx) {
  uint32_t v0 = ctx->v0, v1 = ctx->v1, sum = ctx->sum;
  for (uint8_t budget = ctx->budget; budget > 0 && ctx->counter < CRYPT_XTEA_CYCLES; --budget, ++ctx->counter) {
    v0 += Mix(v1) ^ (sum + ctx->key[sum & 3]);
    sum += kDelta;
    v1 += Mix(v0) ^ (sum + ctx->key[(sum >> 11) & 3]);
  }
  ctx->v0 = v0;
  ctx->v1 = v1;
  ctx->sum = sum;
}

void crypt_XteaDecipherInit(crypt_Xtea *ctx) {
  ctx->sum = kDecipherSum;
  ctx->counter = 0;
}

void crypt_XteaDecipher(crypt_Xtea *ctx) {
  uint32_t v0 = ctx->v0, v1 = ctx->v1, sum = ctx->sum;
  for (uint8_t budget = ctx->budget; budget > 0 && ctx->counter < CRYPT_XTEA_CYCLES; --budget, ++ctx->counter) {
    v1 -= Mix(v0) ^ (sum + ctx->key[(sum >> 11) & 3]);
    sum -= kDelta;
    v0 -= Mix(v1) ^ (sum + ctx->key[sum & 3]);
  }
  ctx->v0 = v0;
  ctx->v1 = v1;
  ctx->sum = sum;
}

uint16_t crc16_init_itut(void) { return 0xFFFF; }

uint16_t crc16_memory(const uint8_t *bytes, uint32_t length, uint16_t crc) {
  // The table of the polynomial 0x1021, built once.
  static const struct Table {
    uint16_t t[256];
    Table() : t() {
      for (int i = 0; i < 256; ++i) {
        uint16_t c = static_cast<uint16_t>(i << 8);
        for (int b = 0; b < 8; ++b) c = static_cast<uint16_t>((c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1);
        t[i] = c;
      }
    }
  } table;
  for (uint32_t i = 0; i < length; ++i) {
    crc = static_cast<uint16_t>((crc << 8) ^ table.t[crc >> 8] ^ bytes[i]);
  }
  return crc;
}

uint16_t crc16_close(uint16_t crc) {
  static const uint8_t zeros[2] = {0, 0};
  return crc16_memory(zeros, 2, crc);
}

}  // extern "C"
