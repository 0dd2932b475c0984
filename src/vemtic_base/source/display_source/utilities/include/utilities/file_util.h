#pragma once
// File and path routines of the base library: copying, concatenating and comparing
// files, directory walks with wild-card patterns, path splitting, the legacy terminal's
// drive names, file times and free-space checks. Results are errorcode_t values of the
// utilities family (0x4b) or, where said, the system error number.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "display_osal/base_types.h"
#include "syscheck/errorcode.h"

// ---- Files --------------------------------------------------------------------------

// Copies a file in blocks of 512 bytes; a directory source creates the destination
// directory (mode 0700) without its contents.
[[nodiscard]] errorcode_t file_copy(const char* source, const char* destination);
// Writes the bytes of first and then of second into output.
[[nodiscard]] errorcode_t file_concat(const char* first, const char* second, const char* output);
// Compares two files; *differ is 1 on a difference.
[[nodiscard]] errorcode_t file_compare(const char* first, const char* second, int* differ);
// Counts the occurrences of a text in a file (overlapping: each search starts one
// character after the start of the previous match).
[[nodiscard]] errorcode_t file_count_text(const char* text, const char* file, uint32_t* count);
[[nodiscard]] errorcode_t file_set_times(const char* file, uint32_t access_time, uint32_t modification_time);
// The modification time; the system error number on failure.
[[nodiscard]] errorcode_t file_get_mtime(const char* file, uint32_t* seconds);
[[nodiscard]] errorcode_t file_statfs_ok(const char* path);
// FILE_ERR_TEXT_TOO_LONG for a text longer than 1021 characters; 0 when value / divisor is
// above 99; otherwise (and for divisor 0) FILE_ERR_RATIO.
[[nodiscard]] errorcode_t file_check_length_and_ratio(uint32_t divisor, uint32_t value, const char* text);
// 1 when time lies within 2 seconds of reference shifted by -25 to +25 whole hours.
int file_time_matches_hour_shift(uint32_t time, uint32_t reference);

// ---- Paths --------------------------------------------------------------------------

// Backslashes to '/' in place; returns the length.
size_t file_path_to_slashes(char* path);
// 1 when the path holds no ':'.
int file_path_has_no_drive(const char* path);
// Splits the last path element at its first '.': name and extension are copied (cut to
// their sizes; either may be null), *has_drive is 1 when a ':' precedes every separator.
// Returns the name's position within path.
const char* file_path_split(const char* path, char* name, size_t name_size, char* extension,
                            size_t extension_size, int* has_drive);
// Cuts the path at its last '\' in place: *folder is the path, *name what followed the cut.
// Without a '\' the folder is empty and the name is the whole path.
void file_path_split_last_backslash(char* path, const char** folder, const char** name);
// "10.0\..." becomes "CF2:\..." and "9.0\..." becomes "CF1:\..." in place (capacity counts
// the NUL); other paths are left alone.
[[nodiscard]] errorcode_t file_path_map_legacy_drive(char* path, size_t capacity);

// ---- Directory walks ----------------------------------------------------------------

struct file_walk_entry_t {
  char name[256];
  mode_t mode;
  int64_t size;
  time_t mtime;
};

// Called per entry: (folder path, entry, display path, user value, depth); a non-zero
// result ends the walk and is returned.
typedef int (*file_walk_fn)(const char* folder, const file_walk_entry_t* entry, const char* display_path,
                            void* user, int depth);

enum : uint32_t {
  FILE_WALK_DIRS_FIRST = 1,  // with FILE_WALK_DESCEND: report a directory before its contents
  FILE_WALK_DESCEND = 2,     // walk into sub-directories
};

// Lists the folder named by folder_path up to its last '/' or '\' and hands entries whose
// names match pattern (ignoring case) to callback. Symbolic links are reported as they are
// and never followed. Returns 0, the callback's non-zero result, or the system error number.
int file_walk(const char* folder_path, const char* pattern, const char* display_path, uint32_t* count,
              uint32_t flags, int depth, int64_t* total_size, void* user, file_walk_fn callback);
// Splits path at its last separator into folder and pattern ("*" when empty), clears the
// count and walks at depth 0.
int file_find(const char* path, const char* display_path, uint32_t* count, uint32_t flags, int64_t* total_size,
              void* user, file_walk_fn callback);
// The summed size of all files below folder\sub_folder.
[[nodiscard]] errorcode_t file_dir_size(const char* folder, const char* sub_folder, int64_t* size);

// Frees space below folder\sub_folder, oldest entry first, until the file system has
// free_limit_kb x 1000 bytes free and the entries take at most size_limit_kb x 1000 bytes.
// Each entry directly below the path is one record (with the size of everything below
// it); each record handed over puts a message (code, flags, the entry's time as first
// value) and counts its size into *freed. The entries themselves are left in place.
// Returns 0 once both limits hold, else `result` when fewer than two records are left.
[[nodiscard]] errorcode_t file_make_space(const char* folder, uint32_t free_limit_kb, uint32_t size_limit_kb,
                            const char* sub_folder, errorcode_t result, errorcode_t message_code,
                            uint32_t message_flags, void* user, int64_t* freed);

// ---- Other routines -----------------------------------------------------------------

// The hue ramp of the legacy palette: 0, rising over [120, 180), 1 over [180, 300), falling
// over [300, 360).
double hue_ramp(double offset, double hue);

// ---- Event timers -------------------------------------------------------------------
// Timers that send event bits to a task when the current time of the system record
// reaches their next expiry. Idle timers have the next expiry 0xFFFFFFFF.

constexpr int TIMER_FIXED_COUNT = 3;
constexpr int TIMER_SLOT_COUNT = 16;
constexpr uint64_t TIMER_IDLE = 0xFFFFFFFFu;

struct event_timer_t {
  uint64_t period_ms;
  uint64_t next_expiry;
  int task_id;
  uint32_t events;
  uint32_t periodic;  // slots only: 1 restarts the timer after it fired
};

event_timer_t* timer_fixed(int index);
event_timer_t* timer_slot(int index);
uint32_t timer_slots_in_use();
// Fires every due timer once: the three fixed timers, then the slots in use, in order.
void timer_poll();
// Makes sure an idle slot is in use; returns its index, or -1 when the table is full.
int timer_reserve_slot();
// Sets every timer idle and frees the slots (program start, tests).
void timer_reset();
// Closes the timers' event queue (when one was opened) and clears its handle.
void timer_close();
