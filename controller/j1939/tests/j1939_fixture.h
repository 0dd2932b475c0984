// A host run-time bound to the module's frame, fresh for every test, with the J1939 library's
// links and lists forgotten before and after.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "all_receivers.h"
#include "ctl/binding.h"
#include "display_std_lib/command_runner.h"
#include "ctl_host/host_runtime.h"
#include "ctl_host/temp_dir.h"
#include "unpack_log.h"

namespace j1939_test {

using Bytes = std::vector<uint8_t>;

inline Bytes DataOf(const ctl_host::CanFrame& f) { return Bytes(f.message.data, f.message.data + f.message.length); }

inline can_message_t Message(std::initializer_list<uint8_t> data) { return ctl_host::MakeFrame(0, data).message; }

// tshark's fields for each frame: priority, PGN, source, destination (empty for PDU2), data.
inline std::vector<std::string> Decode(const std::string& pcap) {
  const auto result = vemtic::Commands().Run({"tshark", "-r", pcap, "-d", "can.subdissector,j1939", "-T", "fields",
                                              "-e", "j1939.priority", "-e", "j1939.pgn", "-e", "j1939.src_addr",
                                              "-e", "j1939.dst_addr", "-e", "j1939.data"},
                                             std::chrono::milliseconds(30000));
  std::vector<std::string> lines;
  std::istringstream in(result.output);
  for (std::string line; std::getline(in, line);) {
    // tshark also says things on its error stream (running as root, ...): fields lines only.
    if (std::count(line.begin(), line.end(), '\t') == 4) lines.push_back(line);
  }
  return lines;
}

inline std::string Expected(const ctl_host::CanFrame& f) {
  const uint32_t id = f.id;
  const uint32_t pf = (id >> 16) & 0xFF, ps = (id >> 8) & 0xFF;
  const uint32_t pgn = ((id >> 8) & 0x3FF00) | (pf >= 0xF0 ? ps : 0);
  char head[64];
  std::snprintf(head, sizeof head, "%u\t%u\t%u\t", (id >> 26) & 7, pgn, id & 0xFF);
  std::string s = head;
  if (pf < 0xF0) s += std::to_string(ps);
  s += "\t";
  for (int i = 0; i < f.message.length; ++i) {
    char b[3];
    std::snprintf(b, sizeof b, "%02x", f.message.data[i]);
    s += b;
  }
  return s;
}

class J1939Test : public ::testing::Test {
 protected:
  // Before any context of a derived fixture is reset (and linked).
  J1939Test() {
    j1939_testing::ForgetLibraryState();
    unpack_log.count = 0;
  }
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    rt_ = std::make_unique<ctl_host::HostRuntime>(ctl_host::HostRuntime::Options{dir_.path()});
    ASSERT_EQ(rt_->Bind(sc_app_init), 0);
    rt_->ClearCalls();
  }
  void TearDown() override {
    rt_.reset();
    j1939_testing::ForgetLibraryState();
  }

  ctl_host::HostRuntime& rt() { return *rt_; }
  ctl_host::CanBus& bus() { return rt_->Can(); }
  const std::vector<ctl_host::CanFrame>& Sent(int line = 1) { return rt_->Can().SentOn(line); }
  // The calls that reached the recorded unpackers, oldest first.
  std::vector<UnpackCall> Pending() const {
    return std::vector<UnpackCall>(unpack_log.call, unpack_log.call + std::min(unpack_log.count, UnpackLog::kSize));
  }
  const std::string& Dir() const { return dir_.path(); }

 private:
  ctl_host::TempDir dir_;
  std::unique_ptr<ctl_host::HostRuntime> rt_;
};

}  // namespace j1939_test
