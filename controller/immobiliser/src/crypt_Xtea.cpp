// XTEA with a step budget, and the augmented CRC-16 of the key-device frames.
#include "immobiliser/crypt_Xtea.h"

namespace {

// Advances a block by at most budget cycles per call and keeps v0, v1, sum and counter in the
// context, so one block can be spread over several calls. The matching init comes first and sets
// sum and counter; further calls resume there until counter reaches CRYPT_XTEA_CYCLES.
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
    // Encipher's steps in reverse: v1 goes first, with the sum its update used.
    v1 -= Mix(v0) ^ (sum + ctx->key[(sum >> 11) & 3]);
    sum -= kDelta;
    v0 -= Mix(v1) ^ (sum + ctx->key[sum & 3]);
  }
  ctx->v0 = v0;
  ctx->v1 = v1;
  ctx->sum = sum;
}

}  // extern "C"
