// The transmission control unit's frames: checked reception, plain receivers, software
// identification and the two ZF transmit operators.
#include "j1939/transmission.h"
#include "j1939_fixture.h"
#include "peers.h"

namespace j1939_test {
namespace {

using j1939_testing::kMs;
using j1939_testing::Tsc1Frame;
using j1939_testing::Zfetc1Frame;
using j1939_testing::Zfetc2Frame;
using j1939_testing::Zfetc7Frame;

class Transmission : public J1939Test {
 protected:
  // One main cycle with the given frames waiting.
  void Cycle(std::initializer_list<ctl_host::CanFrame> frames = {}) {
    for (const auto& f : frames) bus().Push(1, f);
    rx.Cycle(1);
  }
  // Constructed after the base class, whose constructor has by then forgotten the library's links,
  // so the receivers link into an empty library.
  j1939_testing::AllReceivers rx;
};

// The outcome of a checked reception as one value, so a test compares all four parts at once and a
// failure prints them together.
struct Flags {
  bool received, sequence_error, crc_error;
  int last_value;
  bool operator==(const Flags& o) const {
    return received == o.received && sequence_error == o.sequence_error && crc_error == o.crc_error &&
           last_value == o.last_value;
  }
};
std::ostream& operator<<(std::ostream& os, const Flags& f) {
  return os << "{received " << f.received << ", sequence " << f.sequence_error << ", crc " << f.crc_error
            << ", last " << f.last_value << "}";
}
Flags Of(const j1939_checked_t& c) { return {bool(c.received), bool(c.sequence_error), bool(c.crc_error), c.last_value}; }

TEST_F(Transmission, SequenceGapOfThreeIsRejectedAndTheRepeatAfterItAccepted) {
  // The limit lies between 3 and 4: from 6 to 10 is a step of 4, with 7, 8 and 9 missing, and is
  // rejected. The last value stays 6, so the following 6 counts as a repeat and 7 as the next
  // frame.
  const uint8_t counters[] = {5, 6, 10, 6, 7};
  const Flags expected[] = {{true, false, false, 5},
                            {true, false, false, 6},
                            {false, true, false, 6},
                            {true, false, false, 6},
                            {true, false, false, 7}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    Cycle({Zfetc2Frame(counters[i], uint8_t(10 + i), 0x1234, 7)});
    EXPECT_EQ(Of(rx.zfetc2.check), expected[i]);
    // Rejected frames are counted too.
    EXPECT_EQ(rx.zfetc2.check.frame_count, 1);
  }
  EXPECT_EQ(rx.zfetc2.byte_0, 14);
  EXPECT_EQ(rx.zfetc2.bytes_1_2, 0x1234);
  EXPECT_EQ(rx.zfetc2.byte_3, 7);
  EXPECT_EQ(rx.zfetc2.source_address, 3);
  EXPECT_EQ(rx.zfetc2.priority, 3);
}

TEST_F(Transmission, ErrorFlagsOnlyWhileNoGoodFrameCameThatCycle) {
  // A bad frame first, a good one after it: taken, no error.
  Cycle({Zfetc1Frame(1, 1, 2, 300, 400, false), Zfetc1Frame(2, 3, 1, 301, 401)});
  // Both frames count, but the signals and the last value come from the good one.
  EXPECT_EQ(Of(rx.zfetc1.check), (Flags{true, false, false, 2}));
  EXPECT_EQ(rx.zfetc1.check.frame_count, 2);
  EXPECT_EQ(rx.zfetc1.byte0_bits_0_1, 3);
  EXPECT_EQ(rx.zfetc1.byte0_bits_4_5, 1);
  EXPECT_EQ(rx.zfetc1.bytes_1_2, 301);
  EXPECT_EQ(rx.zfetc1.bytes_5_6, 401);
  // A good frame first, a bad one after it: the error stays hidden in this cycle.
  Cycle({Zfetc1Frame(3, 0, 0, 302, 402), Zfetc1Frame(4, 0, 0, 303, 403, false)});
  // The last value stays 3: a frame with a bad CRC does not move the counter on, even when its
  // error is hidden.
  EXPECT_EQ(Of(rx.zfetc1.check), (Flags{true, false, false, 3}));
  EXPECT_EQ(rx.zfetc1.bytes_1_2, 302);
  // Only a bad frame: the error shows; the signals keep their values.
  Cycle({Zfetc1Frame(5, 1, 1, 999, 999, false)});
  EXPECT_EQ(Of(rx.zfetc1.check), (Flags{false, false, true, 3}));
  EXPECT_EQ(rx.zfetc1.bytes_1_2, 302);
  // A cycle without frames changes nothing but the received flag and the count.
  Cycle();
  // The error flag is not cleared by silence, so it may describe an earlier cycle; a frame count
  // of 0 tells the two apart.
  EXPECT_EQ(Of(rx.zfetc1.check), (Flags{false, false, true, 3}));
  EXPECT_EQ(rx.zfetc1.check.frame_count, 0);
  // The next good frame clears it.
  Cycle({Zfetc1Frame(6, 1, 1, 304, 404)});
  // Counter 6 follows the last accepted value 3. A step of 3 is still within the limit, so the
  // rejected frame and the missing one do no harm.
  EXPECT_EQ(Of(rx.zfetc1.check), (Flags{true, false, false, 6}));
}

TEST_F(Transmission, ChecksSwitchedOffAcceptAnyCrcAndAnyCounter) {
  rx.checks = false;
  Cycle();  // the cycle functions store the switches
  // Both frames have a bad CRC, and the counter jumps from 3 to 14. Either would be refused with
  // the checks on.
  Cycle({Zfetc7Frame(3, 0x1B, 9, 1, false), Zfetc7Frame(14, 0xE4, 10, 3, false)});
  EXPECT_EQ(Of(rx.zfetc7.check), (Flags{true, false, false, 14}));
  // 0xE4 is 11 10 01 00 in binary, so the four pairs read 3, 2, 1, 0 from the top and a swapped
  // pair would show.
  EXPECT_EQ(rx.zfetc7.byte2_bits_6_7, 3);
  EXPECT_EQ(rx.zfetc7.byte2_bits_4_5, 2);
  EXPECT_EQ(rx.zfetc7.byte2_bits_2_3, 1);
  EXPECT_EQ(rx.zfetc7.byte2_bits_0_1, 0);
  EXPECT_EQ(rx.zfetc7.byte4_bits_0_1, 3);
  EXPECT_EQ(rx.zfetc7.byte_3, 10);
  rx.checks = true;
  // Again one empty cycle first: a frame in the same cycle as the change would still be judged by
  // the old switches.
  Cycle();
  Cycle({Zfetc7Frame(0, 0x1B, 9, 1, false)});
  EXPECT_EQ(Of(rx.zfetc7.check), (Flags{false, false, true, 14}));
}

TEST_F(Transmission, Tsc1CounterAndChecksum) {
  // -1 cannot be a counter value, so it marks that no frame has been accepted yet.
  EXPECT_EQ(rx.tsc1.check.last_value, -1);  // after reset
  Cycle({Tsc1Frame(0x27, 0, 1000, 125)});
  EXPECT_EQ(Of(rx.tsc1.check), (Flags{true, false, false, 0}));
  EXPECT_EQ(rx.tsc1.requested_speed, 1000);
  EXPECT_EQ(rx.tsc1.requested_torque, 125);
  EXPECT_EQ(rx.tsc1.override_control_mode, 1);
  EXPECT_EQ(rx.tsc1.transmission_rate, 3);
  EXPECT_EQ(rx.tsc1.control_purpose, 1);
  EXPECT_EQ(rx.tsc1.requested_torque_high_resolution, 3);
  EXPECT_EQ(rx.tsc1.source_address, 0x27);
  EXPECT_EQ(rx.tsc1.unused_1, 0);
  Cycle({Tsc1Frame(0x27, 9, 1100, 125)});  // counter 9: beyond the modulus of 8
  // The speed 1100 is refused together with the frame, and the last value stays 0.
  EXPECT_EQ(Of(rx.tsc1.check), (Flags{false, true, false, 0}));
  Cycle({Tsc1Frame(0x27, 1, 1200, 125, false)});
  EXPECT_EQ(Of(rx.tsc1.check), (Flags{false, false, true, 0}));
  ctl_host::CanFrame high = Tsc1Frame(0x27, 2, 1300, 125);
  // The checksum is a number from 0 to 7 in a four-bit field. Setting the top bit makes the field
  // at least 8, whatever the right value was.
  high.message.data[7] |= 0x80;  // a checksum field of 8 or more never matches
  Cycle({high});
  EXPECT_TRUE(rx.tsc1.check.crc_error);
  // The frames with counters 1 and 2 were refused, so this is a step of 3 from the last value 0
  // and is accepted.
  Cycle({Tsc1Frame(0x27, 3, 1400, 125)});
  EXPECT_EQ(Of(rx.tsc1.check), (Flags{true, false, false, 3}));
  EXPECT_EQ(rx.tsc1.requested_speed, 1400);
  // The checksum of a known frame worked out by hand: bytes 0-6 sum 760, counter 3, identifier
  // bytes 0x27 + 0 + 0 + 0x0C: sum 814; 814 + 101 + 0 = 915, mod 8 = 3.
  const uint8_t d[8] = {0x01, 0x78, 0x05, 125, 0x0B, 0xF3, 0xFF, 0};
  // The bytes are those of the frame with speed 1400: 0x78, 0x05 is 0x0578 low byte first, and
  // 0x0B is rate 3 in the low three bits with purpose 1 above. Byte 7, where the checksum goes, is
  // not part of the sum.
  EXPECT_EQ(TSC1Checksum(0x0C000027, d, 3), 3);
}

TEST_F(Transmission, ZfccLayoutSwitch) {
  const auto frame = ctl_host::MakeFrame(0x18FF1E03, {1, 2, 3, 0xE4, 0x7D, 0x3C, 0xC5, 8});
  // The same frame is received twice, so a difference between the two results can only come from
  // the layout switch. A frame in the very first cycle is still read with the layout off.
  Cycle({frame});  // the layout of the reset: off
  EXPECT_EQ(rx.zfcc.second, 0x0C);
  EXPECT_EQ(rx.zfcc.sixth, 0);
  Cycle({frame});  // the cycle function has switched it on
  EXPECT_EQ(rx.zfcc.second, 0x0C);
  EXPECT_EQ(rx.zfcc.sixth, 3);
  EXPECT_EQ(rx.zfcc.byte_0, 1);
  EXPECT_EQ(rx.zfcc.byte_1, 2);
  EXPECT_EQ(rx.zfcc.byte_2, 3);
  EXPECT_EQ(rx.zfcc.byte_7, 8);
  EXPECT_EQ(rx.zfcc.byte6_bits_0_3, 5);
  // The pairs are stored from the lowest bits up: 0xE4 gives 0, 1, 2, 3.
  EXPECT_EQ((std::vector<kcg_int>(rx.zfcc.byte3_bits, rx.zfcc.byte3_bits + 4)), (std::vector<kcg_int>{0, 1, 2, 3}));
  EXPECT_EQ(rx.zfcc.byte4_bits_0_1, 1);
  // 0x7D is 0111 1101 in binary: the low pair is 1 and the five bits from bit 2 to bit 6 are set.
  EXPECT_EQ((std::vector<int>(rx.zfcc.byte4_bit, rx.zfcc.byte4_bit + 5)), (std::vector<int>{1, 1, 1, 1, 1}));
}

TEST_F(Transmission, PlainReceiversFromResetToTheirFields) {
  // Reset values first.
  EXPECT_EQ((std::vector<kcg_int>{rx.zfetc8.bytes_0_1_12bit, rx.zfetc8.byte_7, rx.zfetc9.byte4_bits_6_7,
                                  rx.trf1.oil_temperature, rx.zfhc.priority, rx.zfhc.unfilled, rx.zfcst.source_address,
                                  rx.zfcc.byte_0, rx.zfcc.byte_2, rx.zfcc.byte6_bits_0_3, rx.zfcc.sixth}),
            (std::vector<kcg_int>{-1, -1, -1, 0, -1, -1, -1, -1, 0, 0, -1}));
  EXPECT_EQ(rx.zfetc7.byte2_bits_0_1, 2);
  // All sixteen nibbles but two differ from their neighbours, so a field taken from the wrong byte
  // or half byte gives another number.
  const uint8_t s[8] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
  auto frame = [&](uint32_t key) {
    // The key is the 16-bit PGN, set above source 3, with priority 6.
    return ctl_host::MakeFrame(0x18000003u | key << 8, {s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]});
  };
  Cycle({frame(0xFF41), frame(0xFF45), frame(0xFEF8), frame(0xFD95), frame(0xFF48), frame(0xFF49), frame(0xFF40),
         frame(0xFF55)});
  // The 12-bit value takes byte 0 as its low part and the low half of byte 1 on top: 0x12 and 0x34
  // give 0x412.
  EXPECT_EQ((std::vector<kcg_int>{rx.zfetc8.bytes_0_1_12bit, rx.zfetc8.byte_2, rx.zfetc8.byte5_bits_4_7,
                                  rx.zfetc8.byte_6, rx.zfetc8.byte_7}),
            (std::vector<kcg_int>{0x412, 0x56, 0xB, 0xDE, 0xF0}));
  EXPECT_EQ((std::vector<kcg_int>{rx.zfetc9.byte0_bits_0_1, rx.zfetc9.byte2_bits_0_1, rx.zfetc9.byte2_bits_2_3,
                                  rx.zfetc9.byte4_bits_6_7}),
            (std::vector<kcg_int>{2, 2, 1, 2}));
  EXPECT_EQ((std::vector<kcg_int>{rx.trf1.clutch_pressure, rx.trf1.oil_level, rx.trf1.filter_differential_pressure,
                                  rx.trf1.oil_pressure, rx.trf1.oil_temperature, rx.trf1.oil_level_high_low,
                                  rx.trf1.level_countdown_timer, rx.trf1.level_measurement_status}),
            (std::vector<kcg_int>{0x12, 0x34, 0x56, 0x78, 0xBC9A, 0xDE, 0x0, 0xF}));
  EXPECT_EQ((std::vector<kcg_int>{rx.trf2.byte0_bits_0_1, rx.trf2.bytes_4_5}), (std::vector<kcg_int>{2, 0xBC9A}));
  // Byte 0 is 0x12 = 18, times 3 is 54; byte 5 is 0xBC = 188, times 3 is 564. Bytes 6 and 7 are
  // not scaled: 0xF0DE = 61662.
  EXPECT_FLOAT_EQ(rx.zfdev1.byte_times_3[0], 54.0f);
  EXPECT_FLOAT_EQ(rx.zfdev1.byte_times_3[5], 564.0f);
  EXPECT_FLOAT_EQ(rx.zfdev1.bytes_6_7, 61662.0f);
  // Byte 3 is 0x78, whose bit 2 is 0, so the combined value is byte 2 alone.
  EXPECT_EQ((std::vector<kcg_int>{rx.zfdev2.byte_0, rx.zfdev2.byte_1, rx.zfdev2.byte_2_with_byte3_bit2,
                                  rx.zfdev2.bytes_4_5, rx.zfdev2.bytes_6_7, rx.zfdev2.byte3_bits_6_7,
                                  rx.zfdev2.byte3_bits_4_5}),
            (std::vector<kcg_int>{0x12, 0x34, 0x56, 0xBC9A, 0xF0DE, 1, 3}));
  EXPECT_EQ((std::vector<kcg_int>{rx.zfhc.priority, rx.zfhc.byte_0, rx.zfhc.byte_1, rx.zfhc.unfilled, rx.zfhc.byte_7}),
            (std::vector<kcg_int>{6, 0x12, 0x34, -1, 0xF0}));
  EXPECT_EQ((std::vector<kcg_int>{rx.zfcst.source_address, rx.zfcst.byte_0, rx.zfcst.byte_1, rx.zfcst.byte_3,
                                  rx.zfcst.byte_4}),
            (std::vector<kcg_int>{3, 0x12, 0x34, 0x78, 0x9A}));
  EXPECT_TRUE(rx.zfetc8.received && rx.zfetc9.received && rx.trf1.received && rx.trf2.received &&
              rx.zfdev1.received && rx.zfdev2.received && rx.zfhc.received && rx.zfcst.received);
  Cycle();
  // The received flags last one cycle, while the signals keep the last values; a reader must check
  // the flag to know whether they are new.
  EXPECT_FALSE(rx.zfetc8.received || rx.zfetc9.received || rx.trf1.received || rx.trf2.received ||
               rx.zfdev1.received || rx.zfdev2.received || rx.zfhc.received || rx.zfcst.received);
  EXPECT_EQ(rx.trf1.oil_temperature, 0xBC9A);  // values stay
}

TEST_F(Transmission, SoftwareIdentificationByBroadcast) {
  EXPECT_EQ(rx.soft.field_count, -1);
  EXPECT_STREQ(rx.soft.first_field, "not set");
  const auto message = j1939_testing::SoftMessage("6029.301.005", "x", "4644.020.123");
  j1939_testing::ScheduleBroadcast(bus(), 1, kMs, 3, 0xFEDA, message);
  for (int i = 0; i < 6; ++i) {
    rt().AdvanceMs(15);
    rx.Cycle(1);
  }
  EXPECT_EQ(rx.soft.field_count, 3);
  EXPECT_STREQ(rx.soft.first_field, "6029.301.005");
  EXPECT_STREQ(rx.soft.third_field, "4644.020.123");
  // The received flag lives for the cycle of the last packet only.
  EXPECT_FALSE(rx.soft.received);
  // A shorter transfer (cut after 4 packets: bytes 0 to 27) leaves the third field as it was.
  const auto other = j1939_testing::SoftMessage("ABCDEFGHIJKL", "y", "ZZZZZZZZZZZZ");
  // The start is given as an absolute time, one millisecond from now, and only the first 4 packets
  // are sent, so the transfer never completes.
  j1939_testing::ScheduleBroadcast(bus(), 1, rt().NowMs() * kMs + kMs, 3, 0xFEDA, other, 4);
  bool seen_received = false;
  for (int i = 0; i < 5; ++i) {
    rt().AdvanceMs(15);
    rx.Cycle(1);
    // The flag lasts one cycle, so it is collected in each of them; looking only after the loop
    // could miss it.
    seen_received = seen_received || rx.soft.received;
  }
  EXPECT_FALSE(seen_received);
  EXPECT_STREQ(rx.soft.first_field, "ABCDEFGHIJKL");
  // Fields are written as the packets come in, not when the transfer is complete. Packet 4 ends
  // with byte 27, the first character of the third field, so old and new text are mixed although
  // the received flag was never set.
  EXPECT_STREQ(rx.soft.third_field, "Z644.020.123");  // byte 27 only
}

// ---- transmit ----

TEST_F(Transmission, ZfTransmitFramesWithCrcAndCounterOnAndOff) {
  outC_opSendZFTC1_PGNs tc1{};
  outC_opSendZFTC8_PGNs tc8{};
  opSendZFTC1_init_PGNs(&tc1);
  opSendZFTC8_init_PGNs(&tc8);
  const uint8_t crc1 = [] {
    // The CRC runs over the PGN bytes 0xFF, 0x52 and the signal bytes. The counter is not among
    // them, so frames that differ only in the counter have the same CRC.
    const uint8_t b[5] = {0xFF, 0x52, 0x40, 2 + 0x30, 1 + 2 * 4 + 3 * 16};
    return CalcCRC8(b, 5);
  }();
  const uint8_t crc8 = [] {
    const uint8_t b[4] = {0xFF, 0x51, 0x34, 0x12};
    return CalcCRC8(b, 4);
  }();
  opSendZFTC1_PGNs(1, 1, 3, 0x21, 2, 0x40, 1, 2, 3, 0, 1, 1, 1, &tc1);
  opSendZFTC8_PGNs(1, 1, 3, 0x21, 0x1234, 0x55, 6, 1, 1, &tc8);
  opSendZFTC1_PGNs(1, 1, 3, 0x21, 2, 0x40, 1, 2, 3, 0, 1, 0, 0, &tc1);  // both off
  // Without the call that had both switches off, this frame would carry counter 2.
  opSendZFTC1_PGNs(1, 1, 3, 0x21, 2, 0x40, 1, 2, 3, 0, 1, 1, 1, &tc1);  // the counter restarts at 0
  opSendZFTC8_PGNs(0, 1, 3, 0x21, 0x1234, 0x55, 6, 1, 1, &tc8);           // disabled: nothing
  ASSERT_EQ(Sent(1).size(), 4u);
  EXPECT_EQ(Sent(1)[0].id, 0x0CFF5221u);
  // The counter sits in byte 4 from bit 2 up: 0xC3 | 1 << 2 = 0xC7. With both switches off, the
  // CRC byte and byte 4 are sent as 0xFF.
  EXPECT_EQ(DataOf(Sent(1)[0]), (Bytes{0xEF, 0xFF, 0x40, crc1, 0xC7, 0x39, 0xFF, 0xFD}));
  EXPECT_EQ(Sent(1)[1].id, 0x0CFF5121u);
  // Here the counter is the low half of byte 0, 0xF1 for the first frame, and the CRC is the last
  // byte.
  EXPECT_EQ(DataOf(Sent(1)[1]), (Bytes{0xF1, 0x34, 0x12, 0xF6, 0x55, 0xFF, 0xFF, crc8}));
  EXPECT_EQ(DataOf(Sent(1)[2]), (Bytes{0xEF, 0xFF, 0x40, 0xFF, 0xFF, 0x39, 0xFF, 0xFD}));
  EXPECT_EQ(DataOf(Sent(1)[3])[4], 0xC3);  // counter 0
  EXPECT_EQ(tc1.last_counter, 0);
  EXPECT_EQ(tc1.last_crc, crc1);
  EXPECT_TRUE(tc1.sent);
  EXPECT_FALSE(tc8.sent);
  // The disabled call clears the sent flag but does not advance the counter.
  EXPECT_EQ(tc8.last_counter, 1);
  // Counters run 1 to 14, then 0.
  for (int i = 0; i < 14; ++i) opSendZFTC8_PGNs(1, 1, 3, 0x21, 0, 0, 0, 1, 1, &tc8);
  // Starting from 1, thirteen calls reach 14 and the fourteenth wraps to 0; 15 is not used as a
  // counter.
  EXPECT_EQ(tc8.last_counter, 0);
  // A failed send shows in the error flag.
  rt().Program(112, [](const ctl_host::Call&) { return std::optional<int64_t>(4); });
  opSendZFTC8_PGNs(1, 1, 3, 0x21, 0, 0, 0, 1, 1, &tc8);
  EXPECT_TRUE(tc8.error);
  EXPECT_FALSE(tc8.sent);
}

}  // namespace
}  // namespace j1939_test
