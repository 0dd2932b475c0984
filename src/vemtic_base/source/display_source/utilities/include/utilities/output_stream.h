#pragma once
// A text sink that writes either to a file or to a growing memory buffer through the same
// two operations.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "display_osal/base_types.h"
#include "syscheck/errorcode.h"

enum : uint32_t {
  OUTPUT_STREAM_FILE = 1,
  OUTPUT_STREAM_MEMORY = 2,
};

enum : uint32_t {
  OUTPUT_STREAM_OWN = 1,        // the stream opens its own file or allocates its own buffer
  OUTPUT_STREAM_FIXED = 2,      // the memory buffer never grows
  OUTPUT_STREAM_BINARY = 4,     // the file is opened with "wb" instead of "w"
  OUTPUT_STREAM_LEAVE = 8,      // closing leaves the file or buffer to the caller
};

struct output_stream_t;
typedef int (*output_stream_puts_fn)(output_stream_t* stream, const char* text);
typedef int (*output_stream_putc_fn)(output_stream_t* stream, int c);

struct output_stream_t {
  FILE* file;
  char* buffer;
  size_t write_position;
  size_t written;    // characters written
  size_t capacity;   // bytes of the buffer
  uint32_t grown;    // times the buffer grew
  long saved_position;
  uint32_t kind;
  uint32_t flags;
  int open;
  output_stream_puts_fn puts_fn;
  output_stream_putc_fn putc_fn;
};

// A zeroed stream of a kind; with OUTPUT_STREAM_OWN a file stream opens path for writing and
// a memory stream allocates buffer_size bytes. nullptr when the allocation or open fails.
output_stream_t* output_stream_open(uint32_t kind, size_t buffer_size, const char* path, uint32_t flags);
// A file stream over a file the caller opened and keeps (closing leaves it open).
output_stream_t* output_stream_for_file(FILE* file);
// Writes a text; returns the kind's result (0 for a null or unopened stream).
int output_stream_puts(output_stream_t* stream, const char* text);
int output_stream_putc(output_stream_t* stream, int c);
// File streams record the current file position first; the saved position is copied out.
[[nodiscard]] errorcode_t output_stream_getpos(output_stream_t* stream, long* position);
// The text of a memory stream ("" when none was written).
const char* output_stream_text(const output_stream_t* stream);
// Closes an owned file or frees an owned buffer (unless OUTPUT_STREAM_LEAVE), frees the stream.
void output_stream_close(output_stream_t* stream);
