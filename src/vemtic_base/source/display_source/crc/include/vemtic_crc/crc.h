#ifndef VEMTIC_CRC_CRC_H
#define VEMTIC_CRC_CRC_H
/* Checksums shared by the display programs and the controller module.
 *
 * The caller keeps the running value: start it with an init routine, feed bytes with an
 * update routine (or the memory/string/file forms) and finish with the close routine of
 * the variant. Every routine is a pure function of its arguments. Usable from C and C++. */
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint16_t crc16_t;

/* MSB-first table of the CCITT polynomial 0x1021. */
extern const uint16_t crc16tab[256];
/* Reflected table of the polynomial 0xEDB88320. */
extern const uint32_t crc32tab[256];

/* CRC-16, table-driven, augmented: the message byte enters at the low end of the register.
 * With init 0 and the close step this is CRC-16/XMODEM. */
crc16_t crc16_init(void);
crc16_t crc16_init_itut(void);
crc16_t crc16_update(crc16_t crc, uint8_t byte);
/* Feeds the two zero bytes of the augmented form. */
crc16_t crc16_close(crc16_t crc);
crc16_t crc16_memory(const uint8_t* data, uint32_t length, crc16_t crc);
crc16_t crc16_string(const char* text, crc16_t crc);
/* Rewinds the file and runs over all of it. */
crc16_t crc16_file(FILE* file, crc16_t crc);

/* CRC-16, bitwise, reflected polynomial 0xA001 (CRC-16/ARC). */
crc16_t crc16_init_ibm(void);
crc16_t crc16_update_ibm(crc16_t crc, uint8_t byte);
crc16_t crc16_close_ibm(crc16_t crc);

/* CRC-32, reflected, without the final inversion: the stored checksums of the system's
 * files hold this uncomplemented value (0x340BC6D9 for "123456789"). */
uint32_t crc32_init(void);
uint32_t crc32_update(uint32_t crc, uint8_t byte);
uint32_t crc32_close(uint32_t crc);
uint32_t crc32_memory(const uint8_t* data, uint32_t length, uint32_t crc);
uint32_t crc32_string(const char* text, uint32_t crc);
uint32_t crc32_file(FILE* file, uint32_t crc);
/* Write with fputs / fputc (whose result they return) and advance *crc over what was written. */
int crc32_fputs(const char* text, FILE* file, uint32_t* crc);
int crc32_fputc(int character, FILE* file, uint32_t* crc);

#ifdef __cplusplus
}
#endif

#endif
