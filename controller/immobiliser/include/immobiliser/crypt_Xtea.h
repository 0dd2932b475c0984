/* XTEA block cipher with a step budget: a call runs at most `budget` cycles of the 64 of a block,
 * so a block may be spread over several calls; nothing is allocated. */
#ifndef CTL_IMMOBILISER_CRYPT_XTEA_H
#define CTL_IMMOBILISER_CRYPT_XTEA_H

#include <stdint.h>

#include "operators/kcg_types.h"

CTL_EXTERN_C_BEGIN

enum { CRYPT_XTEA_CYCLES = 64 };

typedef struct {
  uint32_t v0;
  uint32_t v1;
  uint32_t key[4];
  uint32_t sum;
  uint8_t budget;  /* cycles a call may run; 0 runs nothing */
  uint8_t counter; /* cycles done of this block */
} crypt_Xtea;

void crypt_XteaEncipherInit(crypt_Xtea *ctx);
void crypt_XteaEncipher(crypt_Xtea *ctx);
void crypt_XteaDecipherInit(crypt_Xtea *ctx);
void crypt_XteaDecipher(crypt_Xtea *ctx);

CTL_EXTERN_C_END

/* The link's frames carry CRC-16 with polynomial 0x1021 in the augmented form
 * (CRC-16/AUG-CCITT once closed): crc16_init_itut, crc16_memory, crc16_close. */
#include "vemtic_crc/crc.h"

#endif
