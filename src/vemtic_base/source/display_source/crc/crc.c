#include "vemtic_crc/crc.h"

#include "crc_tables.h"

crc16_t crc16_init(void) { return 0; }

crc16_t crc16_init_itut(void) { return 0xFFFF; }

crc16_t crc16_update(crc16_t crc, uint8_t byte) {
  return (crc16_t)((((uint32_t)crc << 8) | byte) ^ crc16tab[crc >> 8]);
}

crc16_t crc16_close(crc16_t crc) { return crc16_update(crc16_update(crc, 0), 0); }

/* Big-endian 32-bit word, whatever the processor's byte order (one load and a byte swap here). */
static uint32_t load_be32(const uint8_t* p) {
  return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | (uint32_t)p[3];
}

/* Table of CRC-16 slice k (0 = crc16tab): a byte's contribution k + 2 bytes before the end. */
#define SLICE16(k) ((k) == 0 ? crc16tab : crc16_slices[(k)-1])

crc16_t crc16_memory(const uint8_t* data, uint32_t length, crc16_t crc) {
  /* Sixteen bytes per step: the register's two bytes and the first fourteen bytes go through
     the slice tables (each the contribution of a byte that many bytes further on), the last two
     are still below the polynomial's degree and enter as they are. Only the register's two
     lookups wait for the step before; the others run beside them. The result is the
     byte-by-byte update's. */
  uint32_t c = crc;
  if (!data) return crc;
  while (length >= CRC16_SLICES) {
    const uint32_t w0 = load_be32(data), w1 = load_be32(data + 4), w2 = load_be32(data + 8);
    const uint32_t w3 = load_be32(data + 12);
    const uint32_t rest =
        (SLICE16(13)[w0 >> 24] ^ SLICE16(12)[(w0 >> 16) & 0xFF] ^ SLICE16(11)[(w0 >> 8) & 0xFF] ^
         SLICE16(10)[w0 & 0xFF]) ^
        (SLICE16(9)[w1 >> 24] ^ SLICE16(8)[(w1 >> 16) & 0xFF] ^ SLICE16(7)[(w1 >> 8) & 0xFF] ^
         SLICE16(6)[w1 & 0xFF]) ^
        (SLICE16(5)[w2 >> 24] ^ SLICE16(4)[(w2 >> 16) & 0xFF] ^ SLICE16(3)[(w2 >> 8) & 0xFF] ^
         SLICE16(2)[w2 & 0xFF]) ^
        (SLICE16(1)[w3 >> 24] ^ SLICE16(0)[(w3 >> 16) & 0xFF] ^ (w3 & 0xFFFFu));
    c = (uint32_t)SLICE16(15)[c >> 8] ^ SLICE16(14)[c & 0xFF] ^ rest;
    data += CRC16_SLICES;
    length -= CRC16_SLICES;
  }
  for (; length > 0; --length) c = (((c << 8) | *data++) ^ crc16tab[c >> 8]) & 0xFFFFu;
  return (crc16_t)c;
}

crc16_t crc16_string(const char* text, crc16_t crc) {
  if (!text) return crc;
  for (; *text; ++text) crc = crc16_update(crc, (uint8_t)*text);
  return crc;
}

crc16_t crc16_file(FILE* file, crc16_t crc) {
  uint8_t buffer[4096];
  size_t n;
  if (!file) return crc;
  rewind(file);
  while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) crc = crc16_memory(buffer, (uint32_t)n, crc);
  return crc;
}

crc16_t crc16_init_ibm(void) { return 0; }

crc16_t crc16_update_ibm(crc16_t crc, uint8_t byte) {
  int i;
  for (i = 0; i < 8; ++i) {
    if ((crc ^ byte) & 1)
      crc = (crc16_t)((crc >> 1) ^ 0xA001);
    else
      crc = (crc16_t)(crc >> 1);
    byte >>= 1;
  }
  return crc;
}

crc16_t crc16_close_ibm(crc16_t crc) { return crc; }

uint32_t crc32_init(void) { return 0xFFFFFFFFu; }

uint32_t crc32_update(uint32_t crc, uint8_t byte) { return crc32tab[(crc ^ byte) & 0xFF] ^ (crc >> 8); }

uint32_t crc32_close(uint32_t crc) { return crc; }

/* Four bytes as a little-endian word, whatever the processor's byte order (the controller is
 * big-endian); compilers turn this into one load where the order already fits. */
static uint32_t load_le32(const uint8_t* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

/* Table of slice k (0 = crc32tab). */
#define SLICE(k) ((k) == 0 ? crc32tab : crc32_slices[(k)-1])

uint32_t crc32_memory(const uint8_t* data, uint32_t length, uint32_t crc) {
  if (!data) return crc;
  /* Sixteen bytes per step through the sliced tables; the result equals the byte-wise chain.
   * The byte that lies j positions before the end of the step goes through slice j. */
  while (length >= CRC32_SLICES) {
    uint32_t w0 = load_le32(data) ^ crc;
    uint32_t w1 = load_le32(data + 4);
    uint32_t w2 = load_le32(data + 8);
    uint32_t w3 = load_le32(data + 12);
    /* Only the first word depends on the running value: its four lookups are summed as a
     * tree and the other twelve beside it, so one step waits for little more than one lookup. */
    uint32_t rest = SLICE(11)[w1 & 0xFF] ^ SLICE(10)[(w1 >> 8) & 0xFF] ^ SLICE(9)[(w1 >> 16) & 0xFF] ^
                    SLICE(8)[w1 >> 24] ^ SLICE(7)[w2 & 0xFF] ^ SLICE(6)[(w2 >> 8) & 0xFF] ^
                    SLICE(5)[(w2 >> 16) & 0xFF] ^ SLICE(4)[w2 >> 24] ^ SLICE(3)[w3 & 0xFF] ^
                    SLICE(2)[(w3 >> 8) & 0xFF] ^ SLICE(1)[(w3 >> 16) & 0xFF] ^ SLICE(0)[w3 >> 24];
    uint32_t head = (SLICE(15)[w0 & 0xFF] ^ SLICE(14)[(w0 >> 8) & 0xFF]) ^
                    (SLICE(13)[(w0 >> 16) & 0xFF] ^ SLICE(12)[w0 >> 24]);
    crc = head ^ rest;
    data += CRC32_SLICES;
    length -= CRC32_SLICES;
  }
  while (length--) crc = crc32_update(crc, *data++);
  return crc;
}

uint32_t crc32_string(const char* text, uint32_t crc) {
  if (!text) return crc;
  for (; *text; ++text) crc = crc32_update(crc, (uint8_t)*text);
  return crc;
}

uint32_t crc32_file(FILE* file, uint32_t crc) {
  uint8_t buffer[4096];
  size_t n;
  if (!file) return crc;
  rewind(file);
  while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) crc = crc32_memory(buffer, (uint32_t)n, crc);
  return crc;
}

int crc32_fputs(const char* text, FILE* file, uint32_t* crc) {
  int rc;
  if (!text || !file) return EOF;
  rc = fputs(text, file);
  if (rc != EOF && crc) *crc = crc32_string(text, *crc);
  return rc;
}

int crc32_fputc(int character, FILE* file, uint32_t* crc) {
  int rc;
  if (!file) return EOF;
  rc = fputc(character, file);
  if (rc != EOF && crc) *crc = crc32_update(*crc, (uint8_t)character);
  return rc;
}
