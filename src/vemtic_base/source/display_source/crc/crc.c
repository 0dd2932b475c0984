#include "vemtic_crc/crc.h"

#include "crc_tables.h"

crc16_t crc16_init(void) { return 0; }

crc16_t crc16_init_itut(void) { return 0xFFFF; }

crc16_t crc16_update(crc16_t crc, uint8_t byte) {
  return (crc16_t)((((uint32_t)crc << 8) | byte) ^ crc16tab[crc >> 8]);
}

crc16_t crc16_close(crc16_t crc) { return crc16_update(crc16_update(crc, 0), 0); }

crc16_t crc16_memory(const uint8_t* data, uint32_t length, crc16_t crc) {
  if (!data) return crc;
  for (uint32_t i = 0; i < length; ++i) crc = crc16_update(crc, data[i]);
  return crc;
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

uint32_t crc32_memory(const uint8_t* data, uint32_t length, uint32_t crc) {
  if (!data) return crc;
  /* Eight bytes per step through the sliced tables; the result equals the byte-wise chain. */
  while (length >= 8) {
    uint32_t one = load_le32(data) ^ crc;
    uint32_t two = load_le32(data + 4);
    crc = crc32_slices[6][one & 0xFF] ^ crc32_slices[5][(one >> 8) & 0xFF] ^
          crc32_slices[4][(one >> 16) & 0xFF] ^ crc32_slices[3][one >> 24] ^
          crc32_slices[2][two & 0xFF] ^ crc32_slices[1][(two >> 8) & 0xFF] ^
          crc32_slices[0][(two >> 16) & 0xFF] ^ crc32tab[two >> 24];
    data += 8;
    length -= 8;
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
