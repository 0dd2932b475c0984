#pragma once
// Small operations on NUL-terminated byte strings shared by the base library and the
// interpreter. Case folding is the C library's toupper on single bytes: UTF-8 sequences
// compare byte for byte.
#include <cstddef>
#include <cstdint>

#include "display_osal/base_types.h"
#include "syscheck/errorcode.h"

constexpr uint32_t STRING_DLE_NO_ROOM = 0xFFFFFFFF;        // string_add_dle ran out of room
constexpr uint8_t STRING_DLE = 0x10;

// -1, 0 or 1: the first differing pair of bytes after toupper decides; a prefix is smaller.
int string_compare_nocase(const char* a, const char* b);
// The same over at most n bytes (at least one byte is compared).
int string_compare_nocase_n(const char* a, const char* b, size_t n);
// Copies source through toupper, NUL-terminated; returns the position of the NUL in dest.
char* string_copy_upper(char* dest, const char* source);

// Wild-card match of a text against a pattern: '*' any run of characters, '?' exactly one.
// A limit above 0 accepts a match of that many leading pattern characters (before any '*');
// 0 matches the whole pattern; a negative limit matches everything. 1 on a match, else 0.
int string_match_wildcard(const char* pattern, const char* text, int limit);
int string_match_wildcard_nocase(const char* pattern, const char* text, int limit);

// The text returned when a splitter reached the end (a constant).
extern const char* const string_empty;

// Copies the next word (up to space, tab, CR, LF) into word (when given, cut to word_size - 1
// characters); returns where the following word starts, or string_empty at the end.
const char* string_next_word(const char* text, char* word, size_t word_size);
// Cuts the next token (ended by space, tab, CR or LF) in place with a NUL and stores its
// start; returns where the following token starts (the text's end when none follows).
char* string_split_token(char* text, char** token);
// Copies the next tab-separated field (spaces belong to it) into field; returns where the
// following field starts. A field longer than field_size - 1 is cut and string_empty returned.
const char* string_next_field(const char* text, char* field, size_t field_size);

// The value of the leading hexadecimal digits, at most n and at most 8 of them.
uint32_t string_hex_to_uint(const char* text, size_t n);
// "0x" and hexadecimal digits; a leading '-' gives 0; otherwise decimal digits with '+'
// characters among them skipped. Wraps modulo 2^32.
uint32_t string_to_uint(const char* text);
// The leading decimal digits, '+' characters skipped.
uint32_t string_to_uint_decimal(const char* text);

// Escapes control bytes, ',' and ';' in place as DLE and the byte with bit 6 set.
// length 0 means up to the NUL (the buffer then holds max_length + 1 bytes). The escaped
// text may grow to max_length bytes. *passed grows by one per byte of the text walked.
// Returns the number of escapes (also in *escapes) or STRING_DLE_NO_ROOM when the room
// ran out (the text then holds the escapes made so far).
uint32_t string_add_dle(char* buffer, size_t max_length, uint32_t* passed, size_t length, uint32_t* escapes);
// Removes DLE escapes in place; *out_length is the number of bytes of the result.
[[nodiscard]] errorcode_t string_remove_dle(char* buffer, size_t length, size_t* out_length);

// Inserts line breaks (CR LF) in place so that no line holds more than width characters,
// breaking at the last space (or lone CR or LF) of a line where there is one. The text
// never grows past buffer_size - 1 bytes. Returns the new length.
size_t string_wrap_lines(char* text, size_t width, size_t buffer_size);
