#pragma once
// Camera bundles made at test time: plain files, symbolic link entries (as zip on Unix writes
// them), and an end record that claims fewer entries than the directory holds.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "display_std_lib/command_runner.h"

namespace camhub::test {

struct BundleEntry {
  std::string name;
  std::string content;  // a link's target when link is set
  bool link = false;
};

// Writes the zip archive; with claim >= 0 its end record claims that many entries.
inline void MakeBundle(const std::string& zip, const std::vector<BundleEntry>& entries, int claim = -1) {
  static const char* const kScript =
      "import stat, struct, sys, zipfile\n"
      "path, claim, rest = sys.argv[1], int(sys.argv[2]), sys.argv[3:]\n"
      "with zipfile.ZipFile(path, 'w') as z:\n"
      "    for i in range(0, len(rest), 3):\n"
      "        kind, name, content = rest[i:i + 3]\n"
      "        info = zipfile.ZipInfo(name)\n"
      "        info.create_system = 3\n"
      "        mode = stat.S_IFLNK | 0o777 if kind == 'link' else stat.S_IFREG | 0o644\n"
      "        info.external_attr = mode << 16\n"
      "        z.writestr(info, content)\n"
      "if claim >= 0:\n"
      "    data = bytearray(open(path, 'rb').read())\n"
      "    at = data.rfind(b'PK\\x05\\x06')\n"
      "    data[at + 8:at + 12] = struct.pack('<HH', claim, claim)\n"
      "    open(path, 'wb').write(bytes(data))\n";
  std::vector<std::string> argv = {"/usr/bin/python3", "-c", kScript, zip, std::to_string(claim)};
  for (const BundleEntry& e : entries) {
    argv.push_back(e.link ? "link" : "file");
    argv.push_back(e.name);
    argv.push_back(e.content);
  }
  vemtic::ProcessCommandRunner runner;
  const vemtic::CommandResult result = runner.Run(argv, std::chrono::seconds(20));
  ASSERT_TRUE(result.ok()) << result.output;
}

}  // namespace camhub::test
