#pragma once
// Two readers that run the XML parser over an open file for one narrow purpose each:
// the CRC-32 of a document's content without one named element (and the value stored in
// that element), and the text of one named element. Both read from the file's current
// position; the caller positions the file before each call.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "display_osal/base_types.h"
#include "syscheck/errorcode.h"

#ifdef __cplusplus
extern "C" {
#endif

// Input source of the XML parser over an open FILE* (the input data): reads from the
// current position; fewer bytes than asked end the input, a read error is an input error.
int xml_file_input(char* buffer, int size, int* got, void* file);

// CRC-32 over every element name (start tags), every attribute name and value and every
// text outside the named element; white space between elements does not count. found is
// 1 when the element was seen; stored holds its leading hexadecimal digits (at most 8),
// or the CRC start value when it was not seen.
ERRORCODE_NODISCARD errorcode_t xml_file_checksum(FILE* file, uint32_t* computed, uint32_t* stored, int* found, const char* element);

// The text of the named element (of the last one when it occurs more than once) into the
// buffer; count tells how many elements of that name the document holds.
ERRORCODE_NODISCARD errorcode_t xml_file_element_text(FILE* file, const char* element, char* buffer, size_t buffer_size,
                                  uint32_t* count);

#ifdef __cplusplus
}
#endif
