#pragma once
// Code pages, UTF-8 and text files of the HMI.
//
// Texts inside the HMI are UTF-8 of one to three bytes per character (the Basic
// Multilingual Plane); four-byte sequences count as invalid everywhere here. Older
// material (message pool files, project fonts) comes in single-byte code pages, which
// the routines below convert to and from UTF-8.
//
// All routines work on the caller's buffers and constant tables: any thread may call them.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "display_osal/base_types.h"
#include "syscheck/errorcode.h"

// Code-page ids.
enum codepage_id_t : uint32_t {
  CODEPAGE_ISO8859_1 = 0,
  CODEPAGE_ISO8859_2 = 1,
  CODEPAGE_CP1251 = 2,
  CODEPAGE_ISO8859_7 = 3,   // the 1987 edition
  CODEPAGE_ISO8859_9 = 4,
  CODEPAGE_UTF8 = 5,        // no table
  CODEPAGE_ISO8859_4 = 6,
  CODEPAGE_LCD = 7,         // character LCD controller set
  CODEPAGE_UNICODE = 8,     // UTF-16 little-endian, no table
  CODEPAGE_CP1250 = 9,
  CODEPAGE_NONE = 10,       // text used unchanged, no table
  CODEPAGE_PC850 = 11,
};

// Result codes (CODEPAGE_ERR_*, UTF8_ERR_INVALID, XML_ERR_ESCAPE_NO_ROOM): the family tables
// (syscheck/codes_international.def, codes_utilities.def).

// ---- Code pages --------------------------------------------------------------------

// The id of the first name that matches without regard to case; CODEPAGE_NONE when none does.
uint32_t codepage_from_name(const char* name);
// The canonical name of an id; nullptr for CODEPAGE_NONE and ids above 11.
const char* codepage_name(uint32_t id);
// The code point of a byte in a code page (bytes below 0x80 are ASCII everywhere); 0 for
// a byte from 0x80 in a code page without a table.
uint16_t codepage_code_point(uint32_t id, uint8_t byte);

// Converts a code-page text to UTF-8 into dest, always NUL-terminated (dest_size >= 1).
// Stops before the first character that would not fit. UTF-8 (5) copies well-formed
// sequences of one to three bytes up to the first malformed one; 10 (and unknown ids)
// copies the text cut to the size; 8 gives an empty text. Returns the length written.
size_t codepage_convert(char* dest, size_t dest_size, const char* source, uint32_t id);
// Converts the NUL-terminated text in buffer to UTF-8 in place; the text ends before the
// first character that no longer fits the buffer.
void codepage_to_utf8_in_place(char* buffer, uint32_t id, size_t buffer_size);
// Converts a UTF-8 text in place to a single-byte code page; characters the page does not
// hold, and invalid sequences, are dropped. Ids 5, 8 and 10 leave the text unchanged.
void utf8_to_codepage_in_place(char* text, uint32_t id);

// Font codes: a character as a glyph address in pages of 128 characters
// (bits 0-15 the page, bits 16-22 the index in the page).
uint32_t unicode_font_page(uint32_t code_point);
// Writes the one to three UTF-8 bytes of a font code and a NUL into out (at least 4 bytes);
// returns the number of bytes.
uint32_t font_code_to_utf8(uint32_t font_code, char out[4]);

// ---- UTF-8 characters (NUL-terminated texts, positions count from 0) ----------------

// The code point at *text; *text is advanced past it. 0 for an invalid or cut sequence,
// *text then stands after the lead byte or the last continuation byte accepted.
uint32_t utf8_next_char(const char** text);
// Writes the UTF-8 form of a code point (below 0x10000) into out; returns 1 to 3.
uint32_t utf8_encode(uint32_t code_point, char out[3]);
// 0 and the number of characters; UTF8_ERR_INVALID and count 0 for invalid UTF-8.
[[nodiscard]] errorcode_t utf8_count(const char* text, uint32_t* count);
// The number of characters, 0 for invalid UTF-8.
uint32_t utf8_strlen(const char* text);
// Removes the character at the position in place.
[[nodiscard]] errorcode_t utf8_delete_char(char* text, uint32_t position);
// Replaces the text by its character at the position alone (emptied on error).
[[nodiscard]] errorcode_t utf8_char_at(char* text, uint32_t position);
// Inserts insert_text at a character position; when both do not fit buffer_size, the end
// of text (and then of insert_text, in the caller's buffer) is shortened.
[[nodiscard]] errorcode_t utf8_insert(char* text, uint32_t position, char* insert_text, size_t buffer_size);

// ---- Text files ---------------------------------------------------------------------

// CODEPAGE_UTF8 after a UTF-8 mark, CODEPAGE_UNICODE after a UTF-16 little-endian mark (the
// file then stands behind the mark), else CODEPAGE_NONE with the file rewound.
uint32_t file_detect_bom(FILE* file);
// Writes the mark of id 5 (EF BB BF) or 8 (FF FE); nothing for other ids.
[[nodiscard]] errorcode_t file_write_bom(FILE* file, uint32_t id);
// Writes a UTF-8 text in the code page (unchanged for 5 and 10, 16-bit little-endian units for 8).
[[nodiscard]] errorcode_t file_write_text(const char* text, FILE* file, uint32_t id);
// The same, advancing a running CRC-32 over every byte written.
[[nodiscard]] errorcode_t file_write_text_crc(const char* text, FILE* file, uint32_t* crc, uint32_t id);
// Reads a whole text file into a new UTF-8 text (free() it); the id names the code page of
// a file without a byte-order mark. On a short read the text read so far is handed back.
[[nodiscard]] errorcode_t file_read_text(char** text, const char* path, uint32_t id);
