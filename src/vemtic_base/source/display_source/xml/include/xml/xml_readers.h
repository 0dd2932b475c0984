#pragma once
// Two readers that run the XML parser over an open file for one narrow purpose each:
// the CRC-32 of a document's content without one named element (and the value stored in
// that element), and the text of one named element. Both read from the file's current
// position; the caller positions the file before each call.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "display_osal/base_types.h"

#define XML_READ_ERR_PARSER 0x4b000065u        // creating the XML parser failed
#define XML_READ_ERR_CHECKSUM_STOP 0x4b000066u  // checksum reader: the parse was stopped (element twice)
#define XML_READ_ERR_CHECKSUM_XML 0x4b000067u   // checksum reader: the document is not well-formed
#define XML_READ_ERR_NULL 0x4b000068u           // null file or output pointer
#define XML_READ_ERR_TWICE 0x4b000069u          // the left-out element occurs a second time
#define XML_READ_ERR_TOO_LONG 0x4b000079u       // the element's text does not fit the buffer
#define XML_READ_ERR_ELEMENT_STOP 0x4b00007au   // element reader: the parse was stopped by the handler
#define XML_READ_ERR_ELEMENT_XML 0x4b00007bu    // element reader: the document is not well-formed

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
errorcode_t xml_file_checksum(FILE* file, uint32_t* computed, uint32_t* stored, int* found, const char* element);

// The text of the named element (of the last one when it occurs more than once) into the
// buffer; count tells how many elements of that name the document holds.
errorcode_t xml_file_element_text(FILE* file, const char* element, char* buffer, size_t buffer_size,
                                  uint32_t* count);

#ifdef __cplusplus
}
#endif
