// Transport protocol receptions and sends, PGN requests.
#include "j1939/dispatch.h"
#include "j1939_fixture.h"

namespace j1939_test {
namespace {

using ctl_host::MakeFrame;
using j1939_testing::AllReceivers;

// A recorded unpacker call without its identifier and data. The message bytes covered run from
// offset up to, but not including, end.
struct Packet {
  std::string what;
  int offset, end, last;
  bool operator==(const Packet& o) const {
    return what == o.what && offset == o.offset && end == o.end && last == o.last;
  }
};
// Lets a failed comparison print packets readably instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const Packet& p) {
  return os << p.what << " " << p.offset << "-" << p.end << (p.last ? " last" : "");
}

class Transport : public J1939Test {
 protected:
  void Frame(uint32_t id, std::initializer_list<uint8_t> data) { bus().Push(1, id, data); }
  std::vector<Packet> Packets() const {
    std::vector<Packet> out;
    for (const auto& c : Pending()) out.push_back({c.what, c.offset, c.end, c.last_packet});
    return out;
  }
  // Identifier and data of every frame sent on bus 1, in sending order, so one comparison checks
  // the content, the order and the absence of extra frames.
  std::vector<std::pair<uint32_t, Bytes>> SentFrames() {
    std::vector<std::pair<uint32_t, Bytes>> out;
    for (const auto& f : Sent(1)) out.push_back({f.id, DataOf(f)});
    return out;
  }
  // Lives as long as the test, so a transfer begun in one Cycle can go on in the next.
  AllReceivers rx;
};

constexpr uint32_t kBamAnnounce = 0x1CECFF00;  // from the engine, address 0
constexpr uint32_t kBamData = 0x1CEBFF00;
constexpr uint32_t kRts = 0x1CEC2103;  // from the transmission to the controller
constexpr uint32_t kRtsData = 0x1CEB2103;
// The same group as kRts with the two addresses swapped: destination 0x03, source 0x21.
constexpr uint32_t kCtsToTransmission = 0x1CEC0321;

TEST_F(Transport, BroadcastOfTenBytesDeliversTwoPacketsWithoutAcknowledge) {
  // Control byte 0x20, size 10 with the low byte first, 2 packets, a filler, then group 0xFECA,
  // also low byte first.
  Frame(kBamAnnounce, {0x20, 10, 0, 2, 0xFF, 0xCA, 0xFE, 0x00});
  Frame(kBamData, {1, 0x40, 0xFF, 0x64, 0x00, 0x03, 0x01, 0xA2});
  Frame(kBamData, {2, 0x00, 0x05, 0x81, 0xFF, 0xFF, 0xFF, 0xFF});
  rx.Cycle(1);
  // Each packet carries seven message bytes, so the second covers 7 to 10 and its last four bytes
  // are padding that end leaves out.
  EXPECT_EQ(Packets(), (std::vector<Packet>{{"DM1 packet", 0, 7, 0}, {"DM1 packet", 7, 10, 1}}));
  EXPECT_TRUE(Sent(1).empty());
  EXPECT_EQ(rx.reader.bam.active, 0);
  EXPECT_EQ(Pending()[1].data[0], 2);  // the packet's frame as it came
}

TEST_F(Transport, ConnectionModeGrantsEveryWindowThenAcknowledges) {
  // 17 bytes in 3 packets, with at most 2 packets allowed for each clear-to-send.
  Frame(kRts, {0x10, 17, 0, 3, 2, 0xDA, 0xFE, 0x00});
  rx.Cycle(1);
  Frame(kRtsData, {1, 1, 2, 3, 4, 5, 6, 7});
  Frame(kRtsData, {2, 8, 9, 10, 11, 12, 13, 14});
  // The window of two is used up here, so this cycle must answer with the next clear-to-send
  // before packet 3 may come.
  rx.Cycle(1);
  Frame(kRtsData, {3, 15, 16, 17, 0xFF, 0xFF, 0xFF, 0xFF});
  rx.Cycle(1);
  // Clear-to-send for packets from 1, then from 3, then the end-of-message acknowledge, which
  // repeats the size and the packet count.
  EXPECT_EQ(SentFrames(), (std::vector<std::pair<uint32_t, Bytes>>{
                              {kCtsToTransmission, {0x11, 2, 1, 0xFF, 0xFF, 0xDA, 0xFE, 0x00}},
                              {kCtsToTransmission, {0x11, 2, 3, 0xFF, 0xFF, 0xDA, 0xFE, 0x00}},
                              {kCtsToTransmission, {0x13, 17, 0, 3, 0xFF, 0xDA, 0xFE, 0x00}},
                          }));
  EXPECT_EQ(Packets(), (std::vector<Packet>{
                           {"SOFT packet", 0, 7, 0}, {"SOFT packet", 7, 14, 0}, {"SOFT packet", 14, 17, 1}}));
  EXPECT_EQ(rx.reader.connection.active, 0);
}

TEST_F(Transport, RepeatedSequenceNumberEndsTheTransfer) {
  Frame(kBamAnnounce, {0x20, 21, 0, 3, 0xFF, 0xCA, 0xFE, 0x00});
  Frame(kBamData, {1, 0, 0, 0, 0, 0, 0, 0});
  Frame(kBamData, {2, 0, 0, 0, 0, 0, 0, 0});
  Frame(kBamData, {2, 0, 0, 0, 0, 0, 0, 0});
  Frame(kBamData, {3, 0, 0, 0, 0, 0, 0, 0});
  rx.Cycle(1);
  // The second packet 2 ends the transfer, so packet 3 finds nothing active and is dropped.
  EXPECT_EQ(Packets().size(), 2u);
  EXPECT_EQ(rx.reader.bam.active, 0);
}

TEST_F(Transport, DataFromAnotherSenderEndsTheBroadcastReception) {
  Frame(kBamAnnounce, {0x20, 21, 0, 3, 0xFF, 0xCA, 0xFE, 0x00});
  Frame(kBamData, {1, 0, 0, 0, 0, 0, 0, 0});
  // The sequence number is the expected one; only the source address, 5 instead of 0, is wrong.
  Frame(kBamData | 0x05, {2, 0, 0, 0, 0, 0, 0, 0});
  Frame(kBamData, {2, 0, 0, 0, 0, 0, 0, 0});
  rx.Cycle(1);
  // The announcing sender's own packet 2 comes too late: the reception has already ended and does
  // not resume.
  EXPECT_EQ(Packets().size(), 1u);
  EXPECT_EQ(rx.reader.bam.active, 0);
}

TEST_F(Transport, AbortAndOtherControlBytesClearTheReception) {
  for (uint8_t control : {0xFF, 0x11, 0x13}) {
    Frame(kRts, {0x10, 17, 0, 3, 2, 0xDA, 0xFE, 0x00});
    rx.Cycle(1);
    // Without this check the loop could pass on a reception that never started.
    ASSERT_EQ(rx.reader.connection.active, 1);
    Frame(kRts, {control, 0, 0, 0, 0, 0xDA, 0xFE, 0x00});
    rx.Cycle(1);
    EXPECT_EQ(rx.reader.connection.active, 0) << int(control);
  }
  EXPECT_EQ(Sent(1).size(), 3u);  // only the three announces were answered
}

TEST_F(Transport, NewAnnounceRestartsTheTransfer) {
  Frame(kBamAnnounce, {0x20, 21, 0, 3, 0xFF, 0xCA, 0xFE, 0x00});
  Frame(kBamData, {1, 0, 0, 0, 0, 0, 0, 0});
  // The count starts over at packet 1, and the new size decides the end: the second packet is now
  // the last, at byte 10.
  Frame(kBamAnnounce, {0x20, 10, 0, 2, 0xFF, 0xCA, 0xFE, 0x00});
  Frame(kBamData, {1, 0, 0, 0, 0, 0, 0, 0});
  Frame(kBamData, {2, 0, 0, 0, 0, 0, 0, 0});
  rx.Cycle(1);
  EXPECT_EQ(Packets(), (std::vector<Packet>{
                           {"DM1 packet", 0, 7, 0}, {"DM1 packet", 0, 7, 0}, {"DM1 packet", 7, 10, 1}}));
}

TEST_F(Transport, AnnounceWithSizeAndPacketsThatDisagreeIsRefused) {
  struct Case {
    uint16_t size;
    uint8_t packets;
    bool accepted;
  };
  // Accepted sizes run from 9 to 1785 and need exactly size / 7 packets, rounded up. 14 takes 2,
  // 100 would take 15, and 1786 would take 256, more than the count byte holds. 8 is refused even
  // with 2 packets, as it is below the minimum.
  const Case cases[] = {{9, 2, true},     {1785, 255, true}, {8, 2, false},    {8, 1, false},
                        {1786, 255, false}, {10, 3, false},  {2000, 255, false}, {0, 0, false},
                        {100, 1, false},    {14, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // A transfer in progress is dropped by a refused announce as by any other control frame.
    Frame(kBamAnnounce, {0x20, 21, 0, 3, 0xFF, 0xCA, 0xFE, 0x00});
    rx.Cycle(1);
    Frame(kRts, {0x10, uint8_t(c.size), uint8_t(c.size >> 8), c.packets, 0xFF, 0xCA, 0xFE, 0x00});
    Frame(kBamAnnounce, {0x20, uint8_t(c.size), uint8_t(c.size >> 8), c.packets, 0xFF, 0xCA, 0xFE, 0x00});
    // Drops earlier answers, so the count below belongs to this case's announces alone.
    bus().ClearSent();
    rx.Cycle(1);
    EXPECT_EQ(rx.reader.bam.active, c.accepted ? 1 : 0);
    // An accepted case leaves its connection open, so a refused one after it must also close that:
    // 8 bytes follow the accepted 1785.
    EXPECT_EQ(rx.reader.connection.active, c.accepted ? 1 : 0);
    // Only the request to send is answered; an accepted broadcast stays silent.
    EXPECT_EQ(Sent(1).size(), c.accepted ? 1u : 0u);
  }
}

TEST_F(Transport, ForgedLastPacketNeverClaimsMoreThanSevenBytes) {
  // The size says 20 bytes in 2 packets: refused, so no packet can claim bytes 7 to 19.
  Frame(kBamAnnounce, {0x20, 20, 0, 2, 0xFF, 0xCA, 0xFE, 0x00});
  // Had the announce been accepted, packet 2 would be the last and claim 20 - 7 = 13 bytes from a
  // frame that carries 7.
  Frame(kBamData, {1, 0, 0, 0, 0, 0, 0, 0});
  Frame(kBamData, {2, 0, 0, 0, 0, 0, 0, 0});
  rx.Cycle(1);
  EXPECT_TRUE(Packets().empty());
}

TEST_F(Transport, TransfersOfOtherGroupsAreAcceptedAndDropped) {
  Frame(kBamAnnounce, {0x20, 10, 0, 2, 0xFF, 0x00, 0xEF, 0x00});
  Frame(kBamData, {1, 0, 0, 0, 0, 0, 0, 0});
  Frame(kBamData, {2, 0, 0, 0, 0, 0, 0, 0});
  rx.Cycle(1);
  // Group 0xEF00 has no unpacker for its packets, so nothing is recorded.
  EXPECT_TRUE(Packets().empty());
  EXPECT_EQ(rx.reader.bam.active, 0);
}

TEST_F(Transport, OneCallBroadcastPadsTheLastPacket) {
  const uint8_t message[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_EQ(Send_TPCM_BAM__(1, 6, 0x21, 10, 0xFECA, message), 0);
  EXPECT_EQ(SentFrames(), (std::vector<std::pair<uint32_t, Bytes>>{
                              {0x18ECFF21, {0x20, 10, 0, 2, 0xFF, 0xCA, 0xFE, 0x00}},
                              {0x18EBFF21, {1, 1, 2, 3, 4, 5, 6, 7}},
                              {0x18EBFF21, {2, 8, 9, 10, 0xFF, 0xFF, 0xFF, 0xFF}},
                          }));
}

// The one-call broadcast reports what happened: the first failed send's status (and sends no
// more), and a size the announce cannot count (above 255 packets), none or no data is refused
// without a frame.
TEST_F(Transport, OneCallBroadcastReportsAFailedSendAndRefusesASizeItCannotAnnounce) {
  // One byte more than the largest size that can be announced, so the row for 1786 still points at
  // real data.
  std::vector<uint8_t> message(1786, 0x5A);
  struct Case {
    int32_t size;
    const uint8_t* data;
    int fail_at;  // the send that fails (1 the announce), 0 none
    kcg_int result;
    size_t frames;
  } const cases[] = {
      {1785, message.data(), 0, 0, 256},
      {1786, message.data(), 0, J1939_TP_SIZE_REFUSED, 0},
      {2000, message.data(), 0, J1939_TP_SIZE_REFUSED, 0},
      {0, message.data(), 0, J1939_TP_SIZE_REFUSED, 0},
      {10, nullptr, 0, J1939_TP_SIZE_REFUSED, 0},
      {10, message.data(), 1, 5, 0},
      {30, message.data(), 3, 5, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    rt().Can().ClearSent();
    int sends = 0;
    rt().Program(112, [&sends, &c](const ctl_host::Call&) {
      // Counting starts at 1, so a fail_at of 0 never matches and every send goes through.
      return ++sends == c.fail_at ? std::optional<int64_t>(5) : std::nullopt;
    });
    EXPECT_EQ(Send_TPCM_BAM__(1, 6, 0x21, c.size, 0xFECA, c.data), c.result);
    EXPECT_EQ(Sent(1).size(), c.frames);
  }
}

// A request to send without a limit of its own (0xFF) gets a clear-to-send for its packets, not
// for 255.
TEST_F(Transport, TheFirstClearToSendGrantsNoMoreThanTheTransfersPackets) {
  Frame(kRts, {0x10, 17, 0, 3, 0xFF, 0xDA, 0xFE, 0x00});
  rx.Cycle(1);
  // The grant is the smaller of the limit 0xFF and the 3 packets announced.
  EXPECT_EQ(SentFrames(), (std::vector<std::pair<uint32_t, Bytes>>{
                              {kCtsToTransmission, {0x11, 3, 1, 0xFF, 0xFF, 0xDA, 0xFE, 0x00}},
                          }));
}

TEST_F(Transport, PacedBroadcastAndRequestToSendLayouts) {
  __multipacket_t d{};
  d.priority = 6;
  d.source_address = 0x21;
  d.destination = 0x03;
  d.pgn = 0xFECA;
  d.total_size = 30;
  d.total_packets = 5;
  d.max_packets = 0xFF;
  EXPECT_EQ(Send_TPCM_BAM(&d, 1), 0);
  // The data packet is numbered with this value as it stands, so the caller has to advance it
  // before each send.
  d.last_sequence = 4;
  const uint8_t seven[7] = {9, 8, 7, 6, 5, 4, 3};
  EXPECT_EQ(Send_TPDT_BAM(&d, 1, seven), 0);
  Send_TPCM_RTS(&d, 1);
  // The broadcast frames go to 0xFF with the priority from d, whereas the request to send goes to
  // d.destination with priority 7 although d holds 6.
  EXPECT_EQ(SentFrames(), (std::vector<std::pair<uint32_t, Bytes>>{
                              {0x18ECFF21, {0x20, 30, 0, 5, 0xFF, 0xCA, 0xFE, 0x00}},
                              {0x18EBFF21, {4, 9, 8, 7, 6, 5, 4, 3}},
                              {0x1CEC0321, {0x10, 30, 0, 5, 0xFF, 0xCA, 0xFE, 0x00}},
                          }));
  // From here each send fails with status 3, which must come back unchanged.
  rt().Program(112, [](const ctl_host::Call&) { return std::optional<int64_t>(3); });
  EXPECT_EQ(Send_TPDT_BAM(&d, 1, seven), 3);
}

TEST_F(Transport, PgnRequestSendsThreeBytesAndReportsTheStatus) {
  // Both start true, so the disabled call has to clear them.
  kcg_bool sent = kcg_true, error = kcg_true;
  opSendPGNReq_PGNs(kcg_false, 1, 6, 0x21, 0, 0xFEE9, &sent, &error);
  EXPECT_FALSE(sent);
  EXPECT_FALSE(error);
  EXPECT_TRUE(Sent(1).empty());
  opSendPGNReq_PGNs(kcg_true, 1, 6, 0x21, 0, 0xFEE9, &sent, &error);
  EXPECT_TRUE(sent);
  EXPECT_FALSE(error);
  // The request is three bytes long, the wanted group with its low byte first, and is addressed to
  // 0 through the identifier.
  EXPECT_EQ(SentFrames(), (std::vector<std::pair<uint32_t, Bytes>>{{0x18EA0021, {0xE9, 0xFE, 0x00}}}));
  rt().Program(112, [](const ctl_host::Call&) { return std::optional<int64_t>(1); });
  opSendPGNReq_PGNs(kcg_true, 1, 6, 0x21, 0, 0xFEE9, &sent, &error);
  EXPECT_FALSE(sent);
  EXPECT_TRUE(error);
}

}  // namespace
}  // namespace j1939_test
