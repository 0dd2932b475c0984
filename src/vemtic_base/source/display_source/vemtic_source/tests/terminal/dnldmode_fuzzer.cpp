// The master's bytes through the download mode's put_char, with the store in a temporary
// directory.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "vemtic_source/dnldmode.h"
#include "vemtic_source/ffs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    char pattern[] = "/tmp/dnldmode_fuzz_XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made ? made : "/tmp") + "/";
  }();
  ffs_set_download_dir(dir.c_str());
  std::istringstream in;
  std::stringstream out;
  dnldmode term(&in, &out, nullptr);
  for (size_t i = 0; i < size; ++i) term.put_char(data[i]);
  return 0;
}
