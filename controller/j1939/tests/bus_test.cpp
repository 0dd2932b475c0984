// The layer against the line's peers on the host run-time's test bus, cycle by cycle under the
// simulated clock, with a capture that Debian's tshark decodes.
#include <algorithm>

#include "j1939/dispatch.h"
#include "j1939/transmit.h"
#include "j1939_fixture.h"
#include "peers.h"

namespace j1939_test {
namespace {

using j1939_testing::AllReceivers;
using j1939_testing::kMs;
using j1939_testing::TpOriginator;

// Each test has its own AllReceivers, whose constructor forgets the library's state, so no link or
// open reception passes from one test to the next.
class Bus : public J1939Test {
 protected:
  // Main cycles of 15 ms: the reader and every receiver, then the fuel request when asked.
  void RunCycles(int n, bool request_fuel_every_second = false) {
    for (int i = 0; i < n; ++i) {
      // The clock moves first, so a cycle sees the frames that fell due during the 15 ms before
      // it.
      rt().AdvanceMs(15);
      rx.Cycle(1);
      // With steps of 15 ms, one cycle per second falls in this window: 1005 ms does, 1020 ms does
      // not.
      const bool request = request_fuel_every_second && rt().NowMs() % 1000 < 15;
      kcg_bool sent = 0, error = 0;
      opSendPGNReq_PGNs(request, 1, 6, 0x21, 0, 0xFEE9, &sent, &error);
    }
  }
  int Packets(const char* what) const {
    int n = 0;
    // Compares the text of the name, not the pointer.
    for (const auto& c : Pending()) n += std::string(c.what) == what;
    return n;
  }
  AllReceivers rx;
};

TEST_F(Bus, EveryPeerTogetherOverTwoSeconds) {
  j1939_testing::EnginePeer engine;
  bus().AddPeer(1, &engine);
  engine.Start(bus(), 1, 0, 2000 * kMs);
  j1939_testing::StartTransmission(bus(), 1, 0, 2000 * kMs);
  j1939_testing::StartTireMonitor(bus(), 1, 0, 2000 * kMs);
  j1939_testing::StartInertialSensor(bus(), 1, 0, 2000 * kMs);
  j1939_testing::StartServiceTool(bus(), 1, 700 * kMs);
  // 134 cycles of 15 ms reach 2010 ms, past the last scheduled periodic frame.
  RunCycles(134, true);
  EXPECT_EQ(engine.requests_answered, 2);  // at 1.005 s and at 2.000 s (the second not yet answered)
  EXPECT_EQ(rx.fuel_consumption.total_fuel_used, 256);
  EXPECT_EQ(rx.fuel_consumption.trip_fuel, 8);
  EXPECT_EQ(rx.eec1.engine_speed, (800 + 99) * 8);  // the frame of 1.980 s
  EXPECT_EQ(rx.et1.coolant_temperature, 130);
  EXPECT_EQ(rx.service_access.frame_count, 1);
  EXPECT_EQ(rx.tire_multi[0].tire_pressure, 180);
  EXPECT_EQ(rx.inertial[0].source_address, 0xE2);
  EXPECT_FLOAT_EQ(rx.inertial[0].roll_angle, 1.0f);
  EXPECT_FLOAT_EQ(rx.inertial[0].lateral_acceleration, 1.0f);
  // One frame every 100 ms from 0 to 1900 ms.
  EXPECT_EQ(Packets("TRF1"), 20);
  EXPECT_EQ(rx.trf1.clutch_pressure, 10);
  EXPECT_EQ(rx.trf1.oil_temperature, 0x2A40);
  // Both values come from the last byte, 0x23: the low half is the timer, the high half the
  // status.
  EXPECT_EQ(rx.trf1.level_countdown_timer, 3);
  EXPECT_EQ(rx.trf1.level_measurement_status, 2);
  EXPECT_EQ(bus().Ring(1)->Dropped(), 0u);
}

TEST_F(Bus, ShortEngineFramesLeaveTheirMissingBytesNotAvailable) {
  j1939_testing::EnginePeer engine;
  engine.Start(bus(), 1, 0, 100 * kMs);
  // Up to 45 ms the frames of 0, 20 and 40 ms have arrived, and the third carries 802.
  RunCycles(3);
  EXPECT_EQ(rx.eec1.engine_speed, (800 + 2) * 8);
  engine.short_frames = true;
  engine.Start(bus(), 1, 100 * kMs, 200 * kMs);
  RunCycles(9);  // to 180 ms: the last short frame arrives in this cycle
  EXPECT_TRUE(rx.eec1.received);
  EXPECT_EQ(rx.eec1.actual_torque, 0x91);
  EXPECT_EQ(rx.eec1.engine_speed, 0xFFFF);  // not the speed of the frame before
  EXPECT_EQ(rx.eec1.controlling_address, 0xFF);
}

TEST_F(Bus, ConnectionModeTransferRunsWindowByWindowToItsAcknowledge) {
  TpOriginator tcu(TpOriginator::Mode::kConnection, 40, 2);  // 6 packets, 2 per window
  bus().AddPeer(1, &tcu);
  tcu.Start(bus(), 1, 10 * kMs);
  RunCycles(20);
  // Six packets at two per window take three clear-to-sends.
  EXPECT_EQ(tcu.clear_to_sends, 3);
  EXPECT_TRUE(tcu.acknowledged);
  EXPECT_EQ(Packets("SOFT packet"), 6);
  const auto log = Pending();
  // Six packets have room for 42 bytes; the end at 40 shows that the two filler bytes are not
  // counted as message.
  EXPECT_EQ(log.back().end, 40);
  EXPECT_EQ(log.back().last_packet, 1);
}

TEST_F(Bus, MisbehavingOriginators) {
  using Fault = TpOriginator::Fault;
  struct Case {
    const char* name;
    TpOriginator::Mode mode;
    Fault fault;
    int packets;       // delivered to the message's unpacker
    int active_after;  // the reception still open
  };
  const auto B = TpOriginator::Mode::kBroadcast;
  const auto C = TpOriginator::Mode::kConnection;
  // The message of 20 bytes takes 3 packets. A fault at packet 2 leaves only packet 1 delivered,
  // and a new announce gives 1 + 3 = 4. A count one too low is refused at the announce, so nothing
  // is delivered. Only silence leaves the reception open.
  const Case cases[] = {
      {"broadcast", B, Fault::kNone, 3, 0},
      {"wrong sequence", B, Fault::kWrongSequence, 1, 0},
      {"foreign sender", B, Fault::kForeignSender, 1, 0},
      {"new announce", B, Fault::kNewAnnounce, 4, 0},
      {"abort", B, Fault::kAbort, 1, 0},
      {"silence: no time-out", B, Fault::kSilence, 1, 1},
      {"short frames", B, Fault::kShortFrames, 3, 0},
      {"inconsistent size", B, Fault::kInconsistentSize, 0, 0},
      {"burst", B, Fault::kBurst, 3, 0},
      {"connection, wrong sequence", C, Fault::kWrongSequence, 1, 0},
      {"connection, new announce", C, Fault::kNewAnnounce, 4, 0},
      {"connection, abort", C, Fault::kAbort, 1, 0},
      {"connection, silence", C, Fault::kSilence, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unpack_log.count = 0;
    TpOriginator peer(c.mode, 20, 3, c.fault);
    bus().AddPeer(1, &peer);
    // The clock runs on from case to case, so each transfer starts 1 ms after the present time,
    // converted to microseconds.
    peer.Start(bus(), 1, rt().NowMs() * kMs + 1 * kMs);
    RunCycles(20);
    // The peer lives only for this pass of the loop, so the bus must drop its pointer before the
    // next one.
    bus().ClearPeers();
    EXPECT_EQ(Packets(c.mode == B ? "DM1 packet" : "SOFT packet"), c.packets);
    const __multipacket_t& r = c.mode == B ? rx.reader.bam : rx.reader.connection;
    EXPECT_EQ(r.active, c.active_after);
    // Closes the reception that the silent cases leave open, which would otherwise carry over into
    // the next case.
    InitMultiPacket(&rx.reader.bam);
    InitMultiPacket(&rx.reader.connection);
  }
}

TEST_F(Bus, ShortDataFramesReadFillerBeyondTheirLength) {
  TpOriginator peer(TpOriginator::Mode::kBroadcast, 20, 0xFF, TpOriginator::Fault::kShortFrames);
  peer.Start(bus(), 1, kMs);
  RunCycles(10);
  ASSERT_EQ(Packets("DM1 packet"), 3);
  const auto log = Pending();
  // The sequence number and three message bytes are real. The sender left zeros behind them, so
  // the 0xFF values are supplied on the receiving side.
  EXPECT_EQ(Bytes(log[0].data, log[0].data + 8), (Bytes{1, 1, 2, 3, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(Bus, BurstOverThreeHundredFramesWaitsForLaterCycles) {
  TpOriginator peer(TpOriginator::Mode::kBroadcast, 20, 0xFF, TpOriginator::Fault::kBurst);
  peer.Start(bus(), 1, kMs);
  rt().AdvanceMs(15);
  // The announce and the 400 extra frames make 401, read as 200, 200 and 1. The clock stands still
  // between these cycles, so the later reads take only what was left waiting; the broadcast's
  // packets are not due until 50 ms after the announce.
  rx.Cycle(1);
  EXPECT_EQ(rx.reader.count, 200);
  rx.Cycle(1);
  EXPECT_EQ(rx.reader.count, 200);
  rx.Cycle(1);
  EXPECT_EQ(rx.reader.count, 1);
}

TEST_F(Bus, CaptureOfBothDirectionsDecodesInTshark) {
  const std::string pcap = Dir() + "/bus.pcap";
  ASSERT_TRUE(bus().StartCapture(pcap));
  bus().SetTrace(true);
  j1939_testing::EnginePeer engine;
  bus().AddPeer(1, &engine);
  engine.Start(bus(), 1, 0, 1100 * kMs);
  TpOriginator tcu(TpOriginator::Mode::kConnection, 20, 2);
  bus().AddPeer(1, &tcu);
  tcu.Start(bus(), 1, 100 * kMs);
  TpOriginator bam(TpOriginator::Mode::kBroadcast, 10, 0xFF);
  bam.Start(bus(), 1, 300 * kMs);
  outC_opSendDSOF1_PGNs dsof{};
  for (int i = 0; i < 70; ++i) {
    rt().AdvanceMs(15);
    rx.Cycle(1);
    kcg_bool sent = 0, error = 0;
    opSendPGNReq_PGNs(i == 3, 1, 6, 0x21, 0, 0xFEE9, &sent, &error);
    // Sends in 7 of the 70 cycles, with values that grow with i, so the frames differ and a lost
    // or swapped one shows in the comparison.
    opSendDSOF1_PGNs(i % 10 == 0, 1, 6, 0x21, i, 2 * i, 3 * i, 4, 5, &dsof);
  }
  bus().StopCapture();
  ASSERT_TRUE(tcu.acknowledged);

  std::vector<std::string> expected;
  bool both_directions[2] = {false, false};
  for (const auto& e : bus().Trace()) {
    expected.push_back(Expected(e.frame));
    // The sent flag picks the slot, so both are set only if frames went each way.
    both_directions[e.sent] = true;
  }
  EXPECT_TRUE(both_directions[0] && both_directions[1]);
  // A lower bound, so that two empty or nearly empty lists cannot pass as equal.
  ASSERT_GT(expected.size(), 60u);
  // Compares frame by frame in order, so the capture must hold the same frames as the bus trace,
  // in the same sequence.
  EXPECT_EQ(Decode(pcap), expected);
}

}  // namespace
}  // namespace j1939_test
