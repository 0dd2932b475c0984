/* Built as C: the checksum header must serve the controller module's C sources as it is. */
#include <string.h>

#include "vemtic_crc/crc.h"

uint32_t crc_c_crc32_of(const char* text) {
  return crc32_close(crc32_memory((const uint8_t*)text, (uint32_t)strlen(text), crc32_init()));
}

crc16_t crc_c_crc16_of(const char* text) { return crc16_close(crc16_string(text, crc16_init())); }
