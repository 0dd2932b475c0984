// Output stream over a file or a growing memory buffer.
#include "utilities/output_stream.h"

#include <cstdlib>
#include <cstring>

namespace {

// FilePuts and FilePutc hand back the C library's own result, so a failed write reaches the caller
// as EOF, which is negative and therefore not added to written.
int FilePuts(output_stream_t* s, const char* text) { return fputs(text, s->file); }
int FilePutc(output_stream_t* s, int c) { return fputc(c, s->file); }

// Appends one character at the write position, growing the buffer when it is full.
// Returns 1 when the character extended the text.
int MemoryPutc(output_stream_t* s, int c) {
  // One byte stays reserved for the NUL. With a capacity of 4 the fourth character finds written
  // at 3, and 3 + 1 >= 4 doubles the buffer to 8 before anything is stored.
  if (s->written + 1 >= s->capacity) {
    if (s->flags & OUTPUT_STREAM_FIXED) {
      if (s->capacity > 0) s->buffer[s->capacity - 1] = '\0';
      return 0;
    }
    size_t grown = s->capacity == 0 ? 10 : s->capacity * 2;
    // The result goes into a separate pointer first: when realloc fails the old buffer stays
    // valid, and the stream keeps its text and capacity.
    char* bigger = static_cast<char*>(realloc(s->buffer, grown));
    if (bigger == nullptr) return 0;
    s->buffer = bigger;
    s->capacity = grown;
    ++s->grown;
  }
  bool at_end = s->write_position >= s->written;
  s->buffer[s->write_position++] = static_cast<char>(c);
  if (at_end) {
    ++s->written;
    s->buffer[s->written] = '\0';
    return 1;
  }
  return 0;
}

// Stops at the first character that does not extend the text, so a full fixed buffer leaves a cut
// but terminated string. A fixed buffer of 4 bytes given "abcde" holds "abc" and the result is 3.
int MemoryPuts(output_stream_t* s, const char* text) {
  int extended = 0;
  while (*text && MemoryPutc(s, static_cast<unsigned char>(*text)) == 1) {
    ++extended;
    ++text;
  }
  return extended;
}

}  // namespace

// Without OUTPUT_STREAM_OWN the stream comes back with open at 0, and writes to it return 0 until
// the caller has supplied the target and set open, as output_stream_for_file does.
output_stream_t* output_stream_open(uint32_t kind, size_t buffer_size, const char* path, uint32_t flags) {
  auto* s = static_cast<output_stream_t*>(calloc(1, sizeof(output_stream_t)));
  if (s == nullptr) return nullptr;
  s->kind = kind;
  s->flags = flags;
  if (kind == OUTPUT_STREAM_FILE) {
    s->puts_fn = FilePuts;
    s->putc_fn = FilePutc;
    if (flags & OUTPUT_STREAM_OWN) {
      s->file = path ? fopen(path, (flags & OUTPUT_STREAM_BINARY) ? "wb" : "w") : nullptr;
      if (s->file == nullptr) {
        free(s);
        return nullptr;
      }
      s->open = 1;
    }
  } else if (kind == OUTPUT_STREAM_MEMORY) {
    s->puts_fn = MemoryPuts;
    s->putc_fn = MemoryPutc;
    if (flags & OUTPUT_STREAM_OWN) {
      // A size of 0 allocates nothing: the first character then makes MemoryPutc allocate 10
      // bytes, unless the stream is fixed.
      if (buffer_size > 0) {
        s->buffer = static_cast<char*>(calloc(1, buffer_size));
        if (s->buffer == nullptr) {
          free(s);
          return nullptr;
        }
      }
      s->capacity = buffer_size;
      s->open = 1;
    }
  }
  return s;
}

output_stream_t* output_stream_for_file(FILE* file) {
  if (file == nullptr) return nullptr;
  output_stream_t* s = output_stream_open(OUTPUT_STREAM_FILE, 0, nullptr, OUTPUT_STREAM_LEAVE);
  if (s != nullptr) {
    s->file = file;
    s->open = 1;
  }
  return s;
}

int output_stream_puts(output_stream_t* stream, const char* text) {
  if (stream == nullptr || !stream->open || stream->puts_fn == nullptr || text == nullptr) return 0;
  int n = stream->puts_fn(stream, text);
  // Memory streams count their characters as they extend the text.
  if (n > 0 && stream->kind != OUTPUT_STREAM_MEMORY) stream->written += static_cast<size_t>(n);
  return n;
}

int output_stream_putc(output_stream_t* stream, int c) {
  if (stream == nullptr || !stream->open || stream->putc_fn == nullptr) return 0;
  int n = stream->putc_fn(stream, c);
  if (n > 0 && stream->kind != OUTPUT_STREAM_MEMORY) stream->written += 1;
  return n;
}

// For a file stream without a file this reports the position saved last, which is 0 in a new
// stream.
errorcode_t output_stream_getpos(output_stream_t* stream, long* position) {
  if (stream == nullptr || position == nullptr) return CHUNKLIST_ERR_NULL_OUT;
  if (stream->kind == OUTPUT_STREAM_FILE) {
    if (stream->file != nullptr) stream->saved_position = ftell(stream->file);
  } else {
    stream->saved_position = static_cast<long>(stream->write_position);
  }
  *position = stream->saved_position;
  return 0;
}

// The pointer is valid only until the next write that grows the buffer, or until the stream is
// closed.
const char* output_stream_text(const output_stream_t* stream) {
  return stream != nullptr && stream->buffer != nullptr ? stream->buffer : "";
}

// The stream itself is freed even with OUTPUT_STREAM_LEAVE, so a caller that keeps the buffer must
// fetch its pointer before closing.
void output_stream_close(output_stream_t* stream) {
  if (stream == nullptr) return;
  bool owned = (stream->flags & OUTPUT_STREAM_OWN) && !(stream->flags & OUTPUT_STREAM_LEAVE);
  if (owned && stream->kind == OUTPUT_STREAM_FILE && stream->file != nullptr) fclose(stream->file);
  if (owned && stream->kind == OUTPUT_STREAM_MEMORY) free(stream->buffer);
  free(stream);
}
