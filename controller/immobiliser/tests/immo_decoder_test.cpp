// A byte log of both directions of a session, decoded by a Python program of its own (its own
// XTEA, crcmod's CRC-16/AUG-CCITT, the keys from the provisioning file): every frame of both sides
// passes, and the commands it reads are those the device carried out.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "ctl_host/temp_dir.h"
#include "display_std_lib/command_runner.h"
#include "immo_roots.h"

namespace immo_test {
namespace {

TEST(LinkLog, AnIndependentDecoderReadsBothDirections) {
  RootPlayer p;
  p.SetParameter("CXAntiTheftEnable", 1);
  ImmoRoot root{p};
  p.SetRoot(root.Make());
  p.rt().Operators().display_client = 7;
  root.device.logging = true;
  root.device.Insert(immo_testing::OperatorKey(900, 4, 4242, 10));
  p.Run(24 * 30);

  ctl_host::TempDir dir;
  const std::string log = dir.path() + "/link.log";
  {
    std::ofstream out(log);
    for (const auto& e : root.device.log) out << e[0] << ' ' << e[1] << ' ' << e[2] << '\n';
  }
  const vemtic::CommandResult r = vemtic::Commands().Run(
      {"/usr/bin/python3", IMMO_DECODER_SCRIPT, IMMO_PROVISIONING, std::to_string(kKeyChange), log},
      std::chrono::milliseconds(60000));
  ASSERT_TRUE(r.ok()) << r.output;

  std::istringstream lines(r.output);
  std::string line;
  int device_frames = 0;
  std::vector<std::vector<int>> commands;
  std::string rejected;
  while (std::getline(lines, line)) {
    std::istringstream f(line);
    std::string kind;
    f >> kind;
    if (kind == "D") {
      int flags, item, value;
      uint32_t serial;
      f >> flags >> item >> value >> serial;
      EXPECT_EQ(serial, 900u);
      EXPECT_EQ(flags & 1, 1);
      ++device_frames;
    } else if (kind == "M") {
      std::vector<int> c(4);
      f >> c[0] >> c[1] >> c[2] >> c[3];
      if (c[0] != 0) commands.push_back(c);
    } else if (kind == "rejected") {
      rejected = line;
    }
  }
  EXPECT_EQ(rejected, "rejected 0 0");
  EXPECT_GE(device_frames, 25);
  ASSERT_EQ(commands.size(), root.device.commands.size());
  for (size_t i = 0; i < commands.size(); ++i) {
    EXPECT_EQ(commands[i][0], root.device.commands[i][0]) << i;
    EXPECT_EQ(commands[i][1], root.device.commands[i][1]) << i;
    EXPECT_EQ(commands[i][2], root.device.commands[i][2]) << i;
    EXPECT_EQ(commands[i][3], root.device.commands[i][4]) << i;
  }
  // The session wrote the admission count back: a write of item 10 went out.
  bool count_write = false;
  for (const auto& c : commands) count_write = count_write || (c[0] == IMMO_CMD_WRITE && c[1] == IMMO_ITEM_COUNT);
  EXPECT_TRUE(count_write);
}

}  // namespace
}  // namespace immo_test
