// Any bytes as "file_info.ini": queries, the project checksum and a rewrite of one entry.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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


// The names the input's own entries give, "ffs:<name>_<key>=<value>", the first few of them.
std::vector<std::string> EntryNames(const uint8_t* data, size_t size) {
  std::vector<std::string> names;
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (size_t at = 0; at < text.size() && names.size() < 4;) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string name, key, value;
    if (ffs_parse_info_line(text.substr(at, end - at), &name, &key, &value)) names.push_back(name);
    at = end + 1;
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The store and its one page are made once; every input is a new information file.
  static const std::string dir = [] {
    const std::string folder = Dir();
    (void)ffs_set_download_dir(folder.c_str());
    if (FILE* page = fopen((folder + "page1.ps").c_str(), "wb")) {
      fputc('x', page);
      fclose(page);
    }
    return folder;
  }();
  FILE* f = fopen((dir + "file_info.ini").c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  crc16_t crc;
  time_t date;
  uint32_t sum;
  // Whatever the file holds, a query answers with values (the defaults when it finds none).
  if (ffs_finfo("PAGE1", &crc, &date) != 0) std::abort();
  ffs_set_project("");
  ffs_get_project_checksum(&crc, &sum);
  ffs_set_project("DEMO");
  ffs_get_project_checksum(&crc, &sum);
  // The names the file itself holds: their records, and the project of a name in a folder.
  for (const std::string& name : EntryNames(data, size)) {
    (void)ffs_finfo(name.c_str(), &crc, &date);
    const size_t backslash = name.find('\\');
    if (backslash != std::string::npos) {
      ffs_set_project(name.substr(0, backslash).c_str());
      ffs_get_project_checksum(&crc, &sum);
    }
  }
  ffs_set_project("");
  // A rewrite the store refuses is an answer too; the target looks for what breaks on the way.
  (void)ffs_set_file_info_entry("PAGE1", 1, 2);
  return 0;
}
