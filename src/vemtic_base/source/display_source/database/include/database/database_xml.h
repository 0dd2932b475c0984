#ifndef DATABASE_DATABASE_XML_H
#define DATABASE_DATABASE_XML_H
/* Database XML documents into the current table database: the project's database file
 * (checked against its "Checksum" element first) and query answers held in memory.
 * A document is read twice: the first pass creates tables and columns and allocates
 * their cells, the second stores the row values. Tables made before a failure stay.
 * Usable from C and C++. */
#include <stdint.h>

#include "display_osal/base_types.h"

#define DATABASE_ERR_FILE_OPEN 0x450001b6u
#define DATABASE_ERR_PARSER 0x450001b7u
#define DATABASE_ERR_ABORTED 0x450001b8u      /* a handler stopped the parse (its code goes with the message) */
#define DATABASE_ERR_XML 0x450001b9u          /* not well-formed XML (the parser's code goes with the message) */
#define DATABASE_ERR_EMPTY_TEXT 0x450001bau
#define DATABASE_ERR_TEXT 0x450001bbu         /* element text not available */
#define DATABASE_ERR_INTERPOLATION 0x450001bcu
#define DATABASE_ERR_ROW_COUNT 0x450001bdu    /* columns of one table with different row counts */
#define DATABASE_ERR_NEWER_READER 0x450001cfu
#define DATABASE_ERR_NO_CHECKSUM 0x450001deu
#define DATABASE_ERR_CHECKSUM 0x450001dfu
#define DATABASE_ERR_QUERY_ID 0x45000212u
#define DATABASE_ERR_EMPTY_VALUE 0x4a000067u
#define DATABASE_ERR_TEXT_GROW 0x4a000069u
#define DATABASE_ERR_EMPTY_DOCUMENT 0x4b00007cu

#ifdef __cplusplus
extern "C" {
#endif

errorcode_t database_load_xml_file(const char* path, uint32_t* checksum);
errorcode_t database_load_xml_string(const char* text);
/* 1 when "Version" and "Checksum" of file A equal "SourceVersion" and "SourceChecksum"
 * of file B, else 0. */
int database_check_source_version(const char* path_a, const char* path_b);

#ifdef __cplusplus
}
#endif

#endif
