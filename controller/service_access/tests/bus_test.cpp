// The answers on the wire as tshark decodes a capture of the test bus: priority 7, PGN 0xFFF0,
// source address 0x21, the bytes of the answer and no more.
#include <algorithm>
#include <chrono>
#include <sstream>

#include "ctl_host/temp_dir.h"
#include "display_std_lib/command_runner.h"
#include "sa_roots.h"

namespace sa_test {
namespace {

std::vector<std::string> TsharkFields(const std::string& pcap) {
  const auto result = vemtic::Commands().Run({"tshark", "-r", pcap, "-d", "can.subdissector,j1939", "-T", "fields",
                                              "-e", "j1939.priority", "-e", "j1939.pgn", "-e", "j1939.src_addr",
                                              "-e", "j1939.data"},
                                             std::chrono::milliseconds(30000));
  std::vector<std::string> lines;
  std::istringstream out(result.output);
  for (std::string line; std::getline(out, line);)
    if (std::count(line.begin(), line.end(), '\t') == 3) lines.push_back(line);
  return lines;
}

TEST_F(ServiceAccess, AnswersAsTsharkReadsThem) {
  ctl_host::TempDir dir;
  const std::string pcap = dir.path() + "/sa.pcap";
  ASSERT_TRUE(p.rt().Can().StartCapture(pcap));
  root.peek_in.supply_voltage = 24.0f;
  Read(50002);
  Write(50000, {0x39, 0x30, 0x00});
  Read(50007);
  p.rt().Can().StopCapture();
  std::vector<std::string> answers;
  for (const std::string& line : TsharkFields(pcap))
    if (line.find("\t33\t") != std::string::npos) answers.push_back(line);
  ASSERT_EQ(answers.size(), 3u) << "tshark decoded nothing (is it installed?)";
  EXPECT_EQ(answers[0], "7\t65520\t33\t4052c3f0");
  EXPECT_EQ(answers[1], "7\t65520\t33\tc050c339300000");
  // The empty answer carries no bytes (tshark leaves its PGN out then): its identifier is the same.
  EXPECT_EQ(answers[2].substr(0, 2), "7\t");
  EXPECT_EQ(tool.answers.back().id, 0x1CFFF021u);
  EXPECT_EQ(tool.answers.back().message.length, 0);
  // The requests were captured too, from the tool's address.
  EXPECT_EQ(TsharkFields(pcap).size(), 6u);
}

}  // namespace
}  // namespace sa_test
