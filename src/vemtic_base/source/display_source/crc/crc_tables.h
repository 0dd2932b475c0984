#ifndef VEMTIC_CRC_TABLES_H
#define VEMTIC_CRC_TABLES_H
#include <stdint.h>

/* Bytes that crc32_memory takes per step. */
#define CRC32_SLICES 16

/* Bytes that crc16_memory takes per step. */
#define CRC16_SLICES 16

extern const uint16_t crc16tab[256];
/* Slice k (1-15): the register's value k bytes further on, as crc32_slices below. */
extern const uint16_t crc16_slices[CRC16_SLICES - 1][256];
extern const uint32_t crc32tab[256];
/* Slice k (1-15) advances the register over a byte that lies k positions further into the
 * data: crc32_slices[k-1][i] = (prev[i] >> 8) ^ crc32tab[prev[i] & 0xFF], prev being slice k-1
 * (slice 0 = crc32tab). */
extern const uint32_t crc32_slices[CRC32_SLICES - 1][256];

#endif
