// Any bytes as "file_info.ini": queries, the project checksum and a rewrite of one entry.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vemtic_source/ffs.h"

namespace {
std::string Dir() {
  static std::string dir = [] {
    char pattern[] = "/tmp/ffs_fuzz_XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made ? made : "/tmp") + "/";
  }();
  return dir;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string dir = Dir();
  ffs_set_download_dir(dir.c_str());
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
  ffs_finfo("PAGE1", &crc, &date);
  ffs_set_project("");
  ffs_get_project_checksum(&crc, &sum);
  ffs_set_project("DEMO");
  ffs_get_project_checksum(&crc, &sum);
  ffs_set_project("");
  ffs_set_file_info_entry("PAGE1", 1, 2);
  return 0;
}
