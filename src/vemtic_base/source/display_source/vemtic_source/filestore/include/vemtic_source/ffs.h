#pragma once
// The flash file store: legacy file names ("MON_INIT", "PROJ\PAGE1") mapped to files below the
// download directory, with each file's CRC-16 and date kept in "file_info.ini" there.
//
// Process-wide: one set of directories and one current project. Every operation takes one
// module-wide lock, so the terminal thread and the PS task thread may use the store at once.
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "vemtic_crc/crc.h"
#include "syscheck/errorcode.h"

using errorcode_t = uint32_t;

// A name refused as outside input (empty or ".." segment, leading separator, control character,
// "=", too long for its buffer) answers kBadStructure.
// Every text of the module holds at most this many characters.
constexpr size_t kFfsMaxText = 255;

[[nodiscard]] errorcode_t ffs_init();
[[nodiscard]] errorcode_t ffs_set_download_dir(const char* directory);
void ffs_get_download_dir(char* buffer);
void ffs_set_project(const char* project);
void ffs_get_project(char* buffer);
std::string ffs_download_dir();
std::string ffs_project();
std::string ffs_cache_dir();
std::string ffs_info_file();

// True when a name from the master or a project may become a path below the store.
bool ffs_name_is_safe(const char* name);

// The Linux path of a name; output holds at least 256 bytes (longer paths are cut).
[[nodiscard]] errorcode_t ffs_get_file_path(const char* project, const char* name, char* output);
std::string ffs_file_path(const std::string& project, const std::string& name);

FILE* ffs_fopen(const char* name, const char* mode);
long ffs_file_size(const char* name);
// Creates the file of a name for writing. Its bytes go to a hidden file beside it until
// ffs_fclose puts them on storage, gives them the name and records the name's CRC and date;
// until then the name keeps its previous file and record. Null (and no file made) when the name
// is refused or its record could not be written.
FILE* ffs_fcreate(const char* name, crc16_t crc, time_t date);
// The same for a file at a path, without a record.
FILE* ffs_fcreate_path(const char* path);
// Puts what was written on storage and closes the file; a file of ffs_fcreate takes its name
// (and its record) only then. 0, or EOF with errno set to the reason; a file that failed
// (a write, the flush, the rename, its record) is removed.
int ffs_fclose(FILE* file);
// Hands what was written so far to the storage device without waiting for it, so that the
// device writes while the writer goes on; the close then waits only for the rest. 0, or EOF
// with errno set when what was written could not be handed over (a full store).
int ffs_fpush(FILE* file);
// Closes a file of ffs_fcreate without keeping it: the name keeps its previous file and record.
void ffs_fdiscard(FILE* file);
[[nodiscard]] errorcode_t ffs_finfo(const char* name, crc16_t* crc, time_t* date);
// MSG_ERR_APPEND_FILE when the information file cannot be rewritten (it then stays as it was).
[[nodiscard]] errorcode_t ffs_set_file_info_entry(const char* name, crc16_t crc, time_t date);
void ffs_get_project_checksum(crc16_t* crc, uint32_t* date_sum);

int ffs_dir_exists(const char* path);
[[nodiscard]] errorcode_t ffs_mkdir_path(const char* path);
[[nodiscard]] errorcode_t ffs_delete_tree(const char* path);

[[nodiscard]] errorcode_t ffs_write_verified(const char* path, const uint8_t* data, uint32_t length,
                               void (*failure)(errorcode_t));

struct ffs_list_entry {
  std::string name;  // indented by one blank per directory level
  std::string path;
  crc16_t crc = 0xFFFF;
  time_t date = 0;
  uint32_t size = 0;
  bool is_directory = false;
  int level = 0;
};
struct ffs_listing {
  std::vector<ffs_list_entry> entries;  // at most kFfsMaxListEntries; further ones are dropped
  uint32_t total_size = 0;
};
constexpr size_t kFfsMaxListEntries = 99;
[[nodiscard]] errorcode_t ffs_list_dir(const char* path, ffs_listing* listing);
uint32_t ffs_sources_size(const char* directory);

// Parses one "ffs:<name>_<key>=<value>" line; false for anything else.
bool ffs_parse_info_line(const std::string& line, std::string* name, std::string* key, std::string* value);
