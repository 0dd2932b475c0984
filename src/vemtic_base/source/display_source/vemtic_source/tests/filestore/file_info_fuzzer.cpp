// Any bytes as "file_info.ini": queries, the project checksum and a rewrite of one entry.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vemtic_source/ffs.h"
#include "vemtic_test/temp_root.h"

namespace {
// The store syncs every rewrite of the information file: on a memory file system, when there is
// one, a sync costs nothing and the target runs at the speed of its parsing. Removed at exit.
std::string Dir() {
  static const vemtic::test::TempDir store = [] {
    struct stat st {};
    return stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK) == 0
               ? vemtic::test::TempDir("/dev/shm")
               : vemtic::test::TempDir();
  }();
  return store.path() + "/";
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string dir = Dir();
  // The information file is written next, whatever the store found there.
  (void)ffs_set_download_dir(dir.c_str());
  FILE* f = fopen((dir + "file_info.ini").c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  FILE* page = fopen((dir + "page1.ps").c_str(), "wb");
  if (page) {
    fputc('x', page);
    fclose(page);
  }
  crc16_t crc;
  time_t date;
  uint32_t sum;
  // Whatever the file holds, a query answers with values (the defaults when it finds none).
  if (ffs_finfo("PAGE1", &crc, &date) != 0) std::abort();
  ffs_set_project("");
  ffs_get_project_checksum(&crc, &sum);
  ffs_set_project("DEMO");
  ffs_get_project_checksum(&crc, &sum);
  ffs_set_project("");
  // A rewrite the store refuses is an answer too; the target looks for what breaks on the way.
  (void)ffs_set_file_info_entry("PAGE1", 1, 2);
  return 0;
}
