// The master's bytes through the download mode, with the store in a temporary directory. An
// even first byte feeds them one by one; an odd one feeds records of (first byte) bytes, as the
// terminal thread hands them on, and the answers must be those of the byte-by-byte feed.
// The store's directory goes away with the program.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "vemtic_source/dnldmode.h"
#include "vemtic_source/ffs.h"
#include "vemtic_test/temp_root.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const vemtic::test::TempDir store;
  static const std::string dir = store.path() + "/";
  // A fresh directory has no information file, and the cache of the test root has none to copy.
  (void)ffs_set_download_dir(dir.c_str());
  if (size == 0) return 0;
  const size_t record = data[0];
  ++data, --size;
  std::istringstream in;
  // Each feed starts from an empty store, so that both see the same files.
  const std::string everything = dir + "*";
  std::stringstream bytes_out;
  // A store that could not be emptied would make the two feeds differ by what it kept.
  if (ffs_delete_tree(everything.c_str()) != 0) std::abort();
  {
    dnldmode term(&in, &bytes_out, nullptr);
    for (size_t i = 0; i < size; ++i) term.put_char(data[i]);
  }
  if ((record & 1) == 0) return 0;
  std::stringstream blocks_out;
  if (ffs_delete_tree(everything.c_str()) != 0) std::abort();
  {
    dnldmode term(&in, &blocks_out, nullptr);
    for (size_t i = 0; i < size; i += record) {
      term.put_block(data + i, static_cast<uint32_t>(size - i < record ? size - i : record));
    }
  }
  if (blocks_out.str() != bytes_out.str()) std::abort();
  return 0;
}
