#ifndef DATABASE_DATABASE_XML_H
#define DATABASE_DATABASE_XML_H
/* Database XML documents into the current table database: the project's database file
 * (checked against its "Checksum" element first) and query answers held in memory.
 * A document is read twice: the first pass creates tables and columns and allocates
 * their cells, the second stores the row values. Tables made before a failure stay.
 * Usable from C and C++. */
#include <stdint.h>

#include "display_osal/base_types.h"
#include "syscheck/errorcode.h"

#ifdef __cplusplus
extern "C" {
#endif

ERRORCODE_NODISCARD errorcode_t database_load_xml_file(const char* path, uint32_t* checksum);
ERRORCODE_NODISCARD errorcode_t database_load_xml_string(const char* text);
/* 1 when "Version" and "Checksum" of file A equal "SourceVersion" and "SourceChecksum"
 * of file B, else 0. */
int database_check_source_version(const char* path_a, const char* path_b);

#ifdef __cplusplus
}
#endif

#endif
