// The service access as the machine's root wires it: the J1939 reader of line 1 first, then the
// reception every cycle, the write commands only in a cycle with a new write request and the
// read commands only in one with a new read request; the service tool on the same line.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "all_receivers.h"
#include "ctl/parameters.h"
#include "j1939/dispatch.h"
#include "root_player.h"
#include "service_access/privSA.h"
#include "service_tool.h"

namespace sa_test {

using machine_testing::Load;
using machine_testing::RootPlayer;
using sa_testing::Kind;

inline std::string AnswerHex(const sa_answer_t& a) {
  std::string s;
  for (int i = 0; i < a.length; ++i) {
    char b[4];
    std::snprintf(b, sizeof b, "%s%02X", i ? " " : "", static_cast<unsigned>(a.bytes[i] & 0xFF));
    s += b;
  }
  return s.empty() ? "-" : s;
}

struct ServiceRoot {
  outC_opReadBuffer reader;
  outC_opSARcvMsg_privSA rcv;
  outC_opPoke_privSA poke;
  outC_opPeek_privSA peek;
  outC_opMachClassCheck_privSA check;
  inC_opPeek_privSA peek_in{};  // tests set what the root passes to the read commands
  int pokes = 0, peeks = 0;

  RootPlayer::Root Make() {
    return {[this] {
              j1939_testing::ForgetLibraryState();
              Load(&reader, opReadBuffer_init, opReadBuffer_reset);
              Load(&rcv, opSARcvMsg_init_privSA, opSARcvMsg_reset_privSA);
              Load(&poke, opPoke_init_privSA, opPoke_reset_privSA);
              Load(&peek, opPeek_init_privSA, opPeek_reset_privSA);
              Load(&check, opMachClassCheck_init_privSA, opMachClassCheck_reset_privSA);
            },
            [this](RootPlayer& p) {
              opReadBuffer(1, 200, &reader);
              opSARcvMsg_privSA(reader.done, &rcv);
              opMachClassCheck_privSA(CDmachinSpecType, &check);
              p.Record("new", rcv.new_request);
              inC_opPoke_privSA in{};
              in.did = rcv.did;
              for (int i = 0; i < 8; ++i) in.data[i] = rcv.data[i];
              in.frame_length = rcv.length;
              in.source_address = rcv.source_address;
              in.stored_operating_time_s = p.InInt("optime");
              in.force_fb_selected = p.InBool("forcefb");
              in.adjust_enable = p.InBool("adjen");
              in.fan_adjust_blocked = p.InBool("fanblock");
              in.fan_adjust_permitted = p.InBool("fanperm");
              if (rcv.write && rcv.new_request) {
                opPoke_privSA(&in, &poke);
                ++pokes;
                p.Record("poke", AnswerHex(poke.answer));
              }
              if (rcv.read && rcv.new_request) {
                peek_in.did = rcv.did;
                opPeek_privSA(&peek_in, &peek);
                ++peeks;
                p.Record("peek", AnswerHex(peek.answer));
              }
              p.Record("fan", std::to_string(poke.fan_command[0]) + "/" + std::to_string(poke.fan_command[1]));
              p.Record("op_s", poke.operating_time_s);
              p.Record("hm", poke.hydraulic_motor_value);
              p.Record("205A", check.unknown != 0);
            }};
  }
};

// Slot 115 (correction-value writes) as "cell:value" of the raw holder.
inline std::string WrittenCell(const ctl_host::Call& c) { return std::to_string(c.Int(0)); }

class ServiceAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    opSA_SetWriteSenders(nullptr);
    p.SetParameter("CDCanLineEcu", 1);
    p.SetParameter("CDmachinSpecType", KTSMCMachClassKG[0]);
    p.SetRoot(root.Make());
    p.OnPowerUp([this](ctl_host::HostRuntime& rt) { rt.Can().AddPeer(1, &tool); });
    p.Watch(115, "w", WrittenCell);
    p.script().Set("fanperm", 0, 1);
    p.Run(2);
  }
  void TearDown() override { opSA_SetWriteSenders(nullptr); }

  // Puts the frame on the line, runs one cycle and gives the answer of that cycle ("none").
  std::string Send(const ctl_host::CanFrame& f) {
    const size_t before = tool.answers.size();
    p.rt().Can().Push(1, f);
    p.Run(1);
    if (tool.answers.size() == before) return "none";
    EXPECT_EQ(tool.answers.size(), before + 1) << "more than one answer in a cycle";
    return sa_testing::Hex(tool.answers.back());
  }
  std::string Write(uint16_t did, std::vector<uint8_t> data, uint8_t source = 0xF9) {
    return Send(sa_testing::Request(source, Kind::kWrite, did, std::move(data)));
  }
  std::string Read(uint16_t did, uint8_t source = 0xF9) { return Send(sa_testing::Request(source, Kind::kRead, did)); }
  // Correction-value writes of the last cycle ("-" for none).
  std::string Writes() const { return p.table().Value("w", p.table().Rows() - 1); }
  std::string Last(const char* column) const { return p.table().Value(column, p.table().Rows() - 1); }

  RootPlayer p;
  ServiceRoot root;
  sa_testing::ServiceTool tool;
};

}  // namespace sa_test
