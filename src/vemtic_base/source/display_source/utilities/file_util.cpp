// File, path and small numeric routines of the base library.
#include "utilities/file_util.h"

#include <strings.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <utime.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t kBlock = 512;

// Closes input files on every return path. Written files go through CloseWritten instead, because
// a destructor could not report a failed close.
struct FileCloser {
  FILE* f;
  ~FileCloser() {
    if (f) fclose(f);
  }
};

// Copies the rest of in into out; 0, FILE_ERR_READ or FILE_ERR_WRITE.
errorcode_t CopyBlocks(FILE* in, FILE* out) {
  char block[kBlock];
  for (;;) {
    size_t n = fread(block, 1, sizeof block, in);
    if (n > 0 && fwrite(block, 1, n, out) != n) return FILE_ERR_WRITE;
    // A short block means end of file or an error, and ferror tells which. A file of 1024 bytes
    // takes two full blocks and a third read of 0 bytes to end.
    if (n < sizeof block) return ferror(in) ? FILE_ERR_READ : 0;
  }
}

// Closes a written file, flushing it first; a failure means the data may not be there.
errorcode_t CloseWritten(FILE*& f) {
  bool ok = fflush(f) == 0;
  // fclose stands before the && so that it runs even when the flush failed; otherwise the stream
  // would leak.
  ok = fclose(f) == 0 && ok;
  f = nullptr;
  return ok ? 0 : FILE_ERR_WRITE;
}

// Copies at most size - 1 characters and terminates the result; a null or zero-sized destination
// is skipped, which makes the outputs of file_path_split optional.
void CopyCut(char* dest, size_t size, const char* src, size_t len) {
  if (dest == nullptr || size == 0) return;
  if (len > size - 1) len = size - 1;
  memcpy(dest, src, len);
  dest[len] = '\0';
}

}  // namespace

errorcode_t file_copy(const char* source, const char* destination) {
  if (source == nullptr || destination == nullptr) return FILE_ERR_OPEN_SOURCE;
  struct stat st;
  if (stat(source, &st) != 0) return static_cast<errorcode_t>(errno);
  if (S_ISDIR(st.st_mode)) {
    struct stat dst;
    if (stat(destination, &dst) == 0) return FILE_ERR_DEST_EXISTS;
    return mkdir(destination, 0700) == 0 ? 0 : FILE_ERR_OPEN_DEST;
  }
  // Tested before the destination is opened, because "wb" would empty the source when both names
  // are the same. Names differing only in case count as the same file.
  if (strcasecmp(source, destination) == 0) return FILE_ERR_SAME_FILE;
  FileCloser in{fopen(source, "rb")};
  if (in.f == nullptr) return FILE_ERR_OPEN_SOURCE;
  FILE* out = fopen(destination, "wb");
  if (out == nullptr) return FILE_ERR_OPEN_DEST;
  errorcode_t rc = CopyBlocks(in.f, out);
  // Runs even after a failed copy, to release the stream; the copy's error takes precedence. A
  // partly written destination is left in place.
  errorcode_t close_rc = CloseWritten(out);
  return rc != 0 ? rc : close_rc;
}

errorcode_t file_concat(const char* first, const char* second, const char* output) {
  if (first == nullptr || second == nullptr) return FILE_ERR_OPEN_SOURCE;
  FileCloser a{fopen(first, "rb")};
  if (a.f == nullptr) return FILE_ERR_OPEN_SOURCE;
  FileCloser b{fopen(second, "rb")};
  if (b.f == nullptr) return FILE_ERR_OPEN_SOURCE;
  // Opened after both inputs, so a missing input leaves an existing output file untouched.
  FILE* out = output ? fopen(output, "wb") : nullptr;
  if (out == nullptr) return FILE_ERR_OPEN_DEST;
  errorcode_t rc = CopyBlocks(a.f, out);
  if (rc == 0) rc = CopyBlocks(b.f, out);
  errorcode_t close_rc = CloseWritten(out);
  return rc != 0 ? rc : close_rc;
}

// Reads both files in step, block by block. Different contents return 0 with *differ set, while
// different lengths return FILE_ERR_LENGTH_DIFFERS, so callers need both values. Files of 600 and
// 700 bytes that agree in the first 512 show up at the second block, 88 against 188 bytes; a
// mismatch in the first block would end the comparison before the lengths matter.
errorcode_t file_compare(const char* first, const char* second, int* differ) {
  int scratch = 0;
  if (differ == nullptr) differ = &scratch;
  *differ = 0;
  FileCloser a{first ? fopen(first, "rb") : nullptr};
  if (a.f == nullptr) return FILE_ERR_OPEN_FIRST;
  FileCloser b{second ? fopen(second, "rb") : nullptr};
  if (b.f == nullptr) return FILE_ERR_OPEN_SECOND;
  char block_a[kBlock], block_b[kBlock];
  for (;;) {
    size_t na = fread(block_a, 1, sizeof block_a, a.f);
    if (ferror(a.f)) {
      *differ = 1;
      return FILE_ERR_READ_FIRST;
    }
    size_t nb = fread(block_b, 1, sizeof block_b, b.f);
    if (ferror(b.f)) {
      *differ = 1;
      return FILE_ERR_READ_SECOND;
    }
    if (na != nb) {
      *differ = 1;
      return FILE_ERR_LENGTH_DIFFERS;
    }
    if (memcmp(block_a, block_b, na) != 0) {
      *differ = 1;
      return 0;
    }
    // Both blocks are equally short here, so both files have ended.
    if (na < sizeof block_a) return 0;
  }
}

errorcode_t file_count_text(const char* text, const char* file, uint32_t* count) {
  if (count) *count = 0;
  struct stat st;
  if (file == nullptr || stat(file, &st) != 0) return FILE_ERR_OPEN_SOURCE;
  FileCloser f{fopen(file, "rb")};
  if (f.f == nullptr) return FILE_ERR_OPEN_SOURCE;
  size_t size = static_cast<size_t>(st.st_size);
  // The whole file is held in memory; the extra byte keeps the request above zero for an empty
  // file.
  char* data = static_cast<char*>(malloc(size + 1));
  if (data == nullptr) return FILE_ERR_NO_MEMORY;
  size_t n = fread(data, 1, size, f.f);
  size_t needle = text ? strlen(text) : 0;
  uint32_t found = 0;
  // An empty or null text counts as 0 occurrences.
  if (needle > 0) {
    for (const char* p = data; p + needle <= data + n;) {
      // memmem works on lengths, so NUL bytes in the file do not end the search.
      const char* hit = static_cast<const char*>(memmem(p, static_cast<size_t>(data + n - p), text, needle));
      if (hit == nullptr) break;
      ++found;
      // Moving on by one character counts overlaps: "aa" occurs 3 times in "aaaa".
      p = hit + 1;
    }
  }
  free(data);
  if (count) *count = found;
  return 0;
}

errorcode_t file_set_times(const char* file, uint32_t access_time, uint32_t modification_time) {
  struct utimbuf times;
  times.actime = static_cast<time_t>(access_time);
  times.modtime = static_cast<time_t>(modification_time);
  return file != nullptr && utime(file, &times) == 0 ? 0 : FILE_ERR_SET_TIMES;
}

errorcode_t file_get_mtime(const char* file, uint32_t* seconds) {
  struct stat st;
  if (file == nullptr) return EINVAL;
  if (stat(file, &st) != 0) return static_cast<errorcode_t>(errno);
  if (seconds) *seconds = static_cast<uint32_t>(st.st_mtime);
  return 0;
}

errorcode_t file_statfs_ok(const char* path) {
  struct statfs fs;
  return path != nullptr && statfs(path, &fs) == 0 ? 0 : FILE_ERR_STATFS;
}

errorcode_t file_check_length_and_ratio(uint32_t divisor, uint32_t value, const char* text) {
  if (text != nullptr && strlen(text) > 1021) return FILE_ERR_TEXT_TOO_LONG;
  // Integer division: 9999 / 100 = 99 is still refused, 10000 / 100 = 100 passes.
  if (divisor != 0 && value / divisor > 99) return 0;
  return FILE_ERR_RATIO;
}

int file_time_matches_hour_shift(uint32_t time, uint32_t reference) {
  for (int64_t hours = -25; hours <= 25; ++hours) {
    // Worked out in 64 bits, because a small reference minus 25 hours would wrap in uint32_t. For
    // reference 7200 and time 3601, the shift of -1 hour leaves a difference of 1, a match.
    int64_t diff = static_cast<int64_t>(time) - (static_cast<int64_t>(reference) + hours * 3600);
    if (diff >= -2 && diff <= 2) return 1;
  }
  return 0;
}

size_t file_path_to_slashes(char* path) {
  if (path == nullptr) return 0;
  size_t n = 0;
  for (; path[n]; ++n) {
    if (path[n] == '\\') path[n] = '/';
  }
  return n;
}

int file_path_has_no_drive(const char* path) { return path == nullptr || strchr(path, ':') == nullptr ? 1 : 0; }

const char* file_path_split(const char* path, char* name, size_t name_size, char* extension,
                            size_t extension_size, int* has_drive) {
  if (path == nullptr) path = "";
  const char* base = path;
  const char* first_separator = nullptr;
  for (const char* p = path; *p; ++p) {
    if (*p == '/' || *p == '\\') {
      base = p + 1;
      if (first_separator == nullptr) first_separator = p;
    }
  }
  if (has_drive) {
    // A ':' after the first separator is part of a name, so "a/b:c" has no drive.
    const char* colon = strchr(path, ':');
    *has_drive = colon != nullptr && (first_separator == nullptr || colon < first_separator) ? 1 : 0;
  }
  // The first dot decides: "a.tar.gz" gives name "a" and extension "tar.gz", and ".cfg" gives an
  // empty name and extension "cfg". Dots in folder names do not matter because the search starts
  // at the last element.
  const char* dot = strchr(base, '.');
  size_t name_len = dot ? static_cast<size_t>(dot - base) : strlen(base);
  CopyCut(name, name_size, base, name_len);
  const char* ext = dot ? dot + 1 : base + name_len;
  CopyCut(extension, extension_size, ext, strlen(ext));
  return base;
}

// Both results point into path itself, so they live only as long as that buffer; the missing part
// points to a static empty string.
void file_path_split_last_backslash(char* path, const char** folder, const char** name) {
  static const char kEmpty[] = "";
  char* cut = path ? strrchr(path, '\\') : nullptr;
  if (cut == nullptr) {
    if (folder) *folder = kEmpty;
    if (name) *name = path ? path : kEmpty;
    return;
  }
  *cut = '\0';
  if (folder) *folder = path;
  if (name) *name = cut + 1;
}

errorcode_t file_path_map_legacy_drive(char* path, size_t capacity) {
  if (path == nullptr) return 0;
  if (strncmp(path, "10.0\\", 5) == 0) {
    // "10.0" and "CF2:" both have 4 characters, so the rest of the path stays in place and
    // capacity is not needed.
    memcpy(path, "CF2:", 4);
  } else if (strncmp(path, "9.0\\", 4) == 0) {
    size_t len = strlen(path);
    // The path grows by one character: "9.0\a" has 5, "CF1:\a" has 6 and needs 7 bytes with its
    // NUL, which is len + 2.
    if (len + 2 > capacity) return FILE_ERR_PATH_TOO_LONG;
    // Shifts the tail from the backslash on, including the NUL. The ranges overlap, hence memmove,
    // and it must happen before the prefix overwrites the backslash.
    memmove(path + 4, path + 3, len - 3 + 1);
    memcpy(path, "CF1:", 4);
  }
  return 0;
}

// Adds offset and hue and wraps sums from 360 up, so 480 becomes 120. The result is 0.5 at 150 and
// at 330, 1 at 240; negative sums are not wrapped and give 0.
double hue_ramp(double offset, double hue) {
  double h = offset + hue;
  if (h >= 360.0) h = std::fmod(h, 360.0);
  if (h >= 120.0 && h < 180.0) return 1.0 - (180.0 - h) / 60.0;
  if (h >= 180.0 && h < 300.0) return 1.0;
  if (h >= 300.0 && h < 360.0) return (360.0 - h) / 60.0;
  return 0.0;
}
