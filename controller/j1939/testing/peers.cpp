/*
 * Puts J1939 traffic on a simulated CAN bus and builds the single messages that tests feed to the
 * receivers. The start functions queue frames ahead at absolute microsecond times, while the
 * OnSent handlers look at frames the other side has sent and queue the replies a few milliseconds
 * later. A transport transfer is an announce followed by packets of one sequence byte and seven
 * message bytes; TpOriginator bends the announce or packet 2 to produce its faults. The builders
 * of checked frames fill in the payload first and then compute the checksum from it.
 */
#include "peers.h"

#include <algorithm>

namespace j1939_testing {

using ctl_host::MakeFrame;

// The whole series is queued at once: 0 to 100 ms with a period of 20 ms gives five frames, the
// last at 80 ms. The period must not be 0, or the loop never ends.
void SchedulePeriodic(CanBus& bus, int line, uint64_t from_us, uint64_t until_us, uint64_t period_us,
                      const CanFrame& frame) {
  for (uint64_t t = from_us; t < until_us; t += period_us) bus.Schedule(line, t, frame);
}

void EnginePeer::Start(CanBus& bus, int line, uint64_t from_us, uint64_t until_us) {
  // Engine speed in eighths of a revolution per minute. Each frame adds 8, so frame k of a run
  // carries (800 + k) * 8 and a test can tell from the speed which frame was read last. Every call
  // starts again at 800.
  uint16_t speed = 800 * 8;
  for (uint64_t t = from_us; t < until_us; t += 20 * kMs) {
    CanFrame eec1 = MakeFrame(kEec1, {0xF1, 0x7D, 0x91, uint8_t(speed), uint8_t(speed >> 8), 0x21, 0xF3, 0x7D});
    // Only the length shrinks; the speed in bytes 3 and 4 stays in the buffer, so a receiver that
    // ignores the length would still find it.
    if (short_frames) eec1.message.length = 3;
    bus.Schedule(line, t, eec1);
    speed = static_cast<uint16_t>(speed + 8);
  }
  SchedulePeriodic(bus, line, from_us, until_us, 1000 * kMs, MakeFrame(kEt1, {130, 80, 0x20, 0x26, 0xFF, 0xFF, 0x7F, 0xFF}));
}

void EnginePeer::OnSent(CanBus& bus, int line, const CanFrame& frame, uint64_t time_us) {
  const uint8_t pf = static_cast<uint8_t>(frame.id >> 16), ps = static_cast<uint8_t>(frame.id >> 8);
  const auto& d = frame.message.data;
  if (pf != 0xEA || (ps != 0x00 && ps != 0xFF) || frame.message.length < 3) return;
  // The requested PGN travels low byte first, so E9 FE 00 is 0xFEE9.
  if (d[0] != 0xE9 || d[1] != 0xFE || d[2] != 0x00) return;
  // Counted when the request is seen, so a request near the end of a run counts even if its answer
  // is never read.
  ++requests_answered;
  // Two 32-bit counters, low byte first, in steps of one half: 0x10 is 16 halves, read as 8, and
  // 0x0201 is 513 halves, read as 256 once the odd half is dropped.
  bus.Schedule(line, time_us + 5 * kMs, MakeFrame(kFuel, {0x10, 0x00, 0x00, 0x00, 0x01, 0x02, 0x00, 0x00}));
}

void StartTransmission(CanBus& bus, int line, uint64_t from_us, uint64_t until_us) {
  SchedulePeriodic(bus, line, from_us, until_us, 100 * kMs, MakeFrame(0x18FEF803, {10, 20, 30, 40, 0x40, 0x2A, 1, 0x23}));
}

void StartTireMonitor(CanBus& bus, int line, uint64_t from_us, uint64_t until_us) {
  uint8_t location = 0;
  for (uint64_t t = from_us; t < until_us; t += 250 * kMs) {
    bus.Schedule(line, t, MakeFrame(0x18FEF433, {location, 180, 0x40, 0x26, 0x00, 0x00, 0x00, 0x1F}));
    // Locations go round 0, 1, 2, 3, so each one reports once per second.
    location = static_cast<uint8_t>((location + 1) % 4);
  }
}

// Both series have a 10 ms period and the second runs 5 ms behind, so the two kinds alternate. Raw
// 0x7D00 stands for zero: 0x7D80 lies 128 steps above it, a roll of 1 at 1/128 per step, and
// 0x7D64 lies 100 steps above it, an acceleration of 1 at 0.01 per step.
void StartInertialSensor(CanBus& bus, int line, uint64_t from_us, uint64_t until_us) {
  SchedulePeriodic(bus, line, from_us, until_us, 10 * kMs, MakeFrame(0x0CF02AE2, {0x00, 0x7D, 0x80, 0x7D, 0x00, 0x7D, 0, 0}));
  SchedulePeriodic(bus, line, from_us + 5 * kMs, until_us, 10 * kMs,
                   MakeFrame(0x0CF02DE2, {0x64, 0x7D, 0x00, 0x7D, 0xD4, 0x80, 0, 0}));
}

void StartServiceTool(CanBus& bus, int line, uint64_t at_us) {
  bus.Schedule(line, at_us, MakeFrame(0x18FFF0F9, {0x80, 0x34, 0x12, 0, 0, 0, 0, 0}));
}

TpOriginator::TpOriginator(Mode mode, int size, uint8_t max_per_cts, Fault fault)
    : mode_(mode), size_(size), max_per_cts_(max_per_cts), fault_(fault) {
  // Byte i holds i + 1, so the content shows its position: packet 2 starts with 8. The values wrap
  // to 0 after 255.
  for (int i = 0; i < size; ++i) message.push_back(static_cast<uint8_t>(i + 1));
}

CanFrame TpOriginator::Announce() const {
  const uint32_t id = mode_ == Mode::kBroadcast ? 0x1CECFF00 : 0x1CEC2103;
  const uint8_t control = mode_ == Mode::kBroadcast ? 0x20 : 0x10;
  const uint8_t max = mode_ == Mode::kBroadcast ? 0xFF : max_per_cts_;
  // For 20 bytes the faulty announce says 2 packets where 3 are needed.
  const uint8_t packets = static_cast<uint8_t>(fault_ == Fault::kInconsistentSize ? Packets() - 1 : Packets());
  const uint8_t pgn_low = mode_ == Mode::kBroadcast ? 0xCA : 0xDA;
  return MakeFrame(id, {control, uint8_t(size_), uint8_t(size_ >> 8), packets, max, pgn_low, 0xFE, 0x00});
}

// Sequence numbers start at 1. With 20 message bytes, packet 3 carries bytes 14 to 19 and one 0xFF
// as filler.
CanFrame TpOriginator::Packet(int sequence) const {
  const uint32_t id = mode_ == Mode::kBroadcast ? 0x1CEBFF00 : 0x1CEB2103;
  CanFrame f = MakeFrame(id, {uint8_t(sequence)});
  f.message.length = fault_ == Fault::kShortFrames ? 4 : 8;
  for (int i = 0; i < 7; ++i) {
    const int at = (sequence - 1) * 7 + i;
    f.message.data[1 + i] = at < size_ ? message[at] : 0xFF;
  }
  // The bytes past the shortened length become 0, so an 0xFF that a receiver reports there cannot
  // come from this frame.
  if (fault_ == Fault::kShortFrames) std::fill(f.message.data + 4, f.message.data + 8, 0);
  return f;
}

// Queues packets first to first + count - 1, one millisecond apart, and stops at the last packet
// of the message even if a larger window was granted. The faults that concern packet 2 act in
// whichever window contains it.
void TpOriginator::SendPackets(CanBus& bus, int line, uint64_t at_us, int first, int count) {
  for (int k = first; k < first + count && k <= Packets(); ++k) {
    CanFrame f = Packet(k);
    const uint64_t t = at_us + static_cast<uint64_t>(k - first) * kMs;
    if (k == 2) {
      switch (fault_) {
        case Fault::kWrongSequence:
          f.message.data[0] = 3;
          break;
        case Fault::kForeignSender:
          f.id = (f.id & ~0xFFu) | 0x05;
          break;
        case Fault::kNewAnnounce:
          bus.Schedule(line, t, Announce());
          // The fault must be cleared before the call below, which reaches packet 2 again and
          // would otherwise announce without end.
          fault_ = Fault::kNone;  // the new transfer runs whole; a connection waits for its CTS
          if (mode_ == Mode::kBroadcast) SendPackets(bus, line, t + kMs, 1, Packets());
          return;
        // The abort takes the time of packet 2, and the return keeps the rest of the window from
        // being queued.
        case Fault::kAbort: {
          const uint32_t id = mode_ == Mode::kBroadcast ? 0x1CECFF00 : 0x1CEC2103;
          bus.Schedule(line, t, MakeFrame(id, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xDA, 0xFE, 0x00}));
          return;
        }
        case Fault::kSilence:
          return;
        default:
          break;
      }
    }
    bus.Schedule(line, t, f);
  }
}

void TpOriginator::Start(CanBus& bus, int line, uint64_t at_us) {
  bus.Schedule(line, at_us, Announce());
  if (fault_ == Fault::kBurst) {
    // These share the announce's time stamp, so 401 frames are due together.
    for (int i = 0; i < 400; ++i) bus.Schedule(line, at_us, MakeFrame(0x18FF9900, {uint8_t(i)}));
  }
  // Only a broadcast sends unasked, from 50 ms after its announce. A connection sends its packets
  // from OnSent, so the originator must also be added to the bus as a peer.
  if (mode_ == Mode::kBroadcast) SendPackets(bus, line, at_us + 50 * kMs, 1, Packets());
}

void TpOriginator::OnSent(CanBus& bus, int line, const CanFrame& frame, uint64_t time_us) {
  if (mode_ != Mode::kConnection) return;
  const uint8_t pf = static_cast<uint8_t>(frame.id >> 16), ps = static_cast<uint8_t>(frame.id >> 8);
  // In these frames the second identifier byte is the destination, so only answers addressed to
  // this originator count.
  if (pf != 0xEC || ps != Source()) return;
  const auto& d = frame.message.data;
  if (d[0] == 0x11) {
    ++clear_to_sends;
    // A clear-to-send holds the number of packets in byte 1 and the next sequence number in byte
    // 2, the reverse of the parameter order here. A count of 0 queues nothing.
    SendPackets(bus, line, time_us + kMs, d[2], d[1]);
  } else if (d[0] == 0x13) {
    acknowledged = true;
  }
}

std::vector<uint8_t> Dm1Message(const std::vector<Dtc>& codes, uint8_t lamps) {
  std::vector<uint8_t> m = {lamps, 0xFF};
  if (codes.empty()) {
    m.resize(6, 0);  // SPN 0, FMI 0, count 0
    return m;
  }
  for (const Dtc& c : codes) {
    m.push_back(static_cast<uint8_t>(c.spn));
    m.push_back(static_cast<uint8_t>(c.spn >> 8));
    // SPN 0x7F000 with FMI 3 gives the bytes 00, F0 and E3: the top three SPN bits, 7, sit above
    // the five FMI bits.
    m.push_back(static_cast<uint8_t>((c.spn >> 16 & 7) << 5 | (c.fmi & 0x1F)));
    m.push_back(static_cast<uint8_t>(c.conversion_method << 7 | (c.occurrence & 0x7F)));
  }
  return m;
}

void ScheduleBroadcast(CanBus& bus, int line, uint64_t at_us, uint8_t source, uint32_t pgn,
                       const std::vector<uint8_t>& message, int cut_after) {
  const int size = static_cast<int>(message.size());
  // Rounds up, so 40 bytes need 6 packets. The count and the sequence number are single bytes,
  // which limits a message to 255 packets or 1785 bytes.
  const int packets = (size + 6) / 7;
  bus.Schedule(line, at_us,
               MakeFrame(0x1CECFF00u | source, {0x20, uint8_t(size), uint8_t(size >> 8), uint8_t(packets), 0xFF,
                                                uint8_t(pgn), uint8_t(pgn >> 8), uint8_t(pgn >> 16)}));
  // The announce has already promised the full count, so a cut transfer leaves the receiver
  // waiting for more.
  const int last = cut_after > 0 ? std::min(cut_after, packets) : packets;
  for (int k = 1; k <= last; ++k) {
    CanFrame f = MakeFrame(0x1CEBFF00u | source, {uint8_t(k)});
    f.message.length = 8;
    for (int i = 0; i < 7; ++i) {
      const int at = (k - 1) * 7 + i;
      f.message.data[1 + i] = at < size ? message[at] : 0xFF;
    }
    bus.Schedule(line, at_us + static_cast<uint64_t>(k) * 10 * kMs, f);
  }
}

void ScheduleDm1(CanBus& bus, int line, uint64_t at_us, uint8_t source, const std::vector<Dtc>& codes,
                 int cut_after) {
  const std::vector<uint8_t> m = Dm1Message(codes);
  // No code and one code both make 6 bytes and fit one frame; two codes make 10 and need a
  // transfer. A single frame is padded with 0xFF, and cut_after has no effect on it.
  if (m.size() <= 8) {
    CanFrame f = MakeFrame(0x18FECA00u | source, {});
    f.message.length = 8;
    for (int i = 0; i < 8; ++i) f.message.data[i] = i < static_cast<int>(m.size()) ? m[i] : 0xFF;
    bus.Schedule(line, at_us, f);
    return;
  }
  ScheduleBroadcast(bus, line, at_us, source, 0xFECA, m, cut_after);
}

std::vector<uint8_t> SoftMessage(const std::string& first, const std::string& second, const std::string& third) {
  std::vector<uint8_t> m = {3};
  for (const std::string* field : {&first, &second, &third}) {
    std::string f = *field;
    // Pads a short field with blanks and cuts a long one, so the message stays at 1 + 3 * 13 = 40
    // bytes.
    f.resize(12, ' ');
    m.insert(m.end(), f.begin(), f.end());
    m.push_back('*');
  }
  return m;
}

namespace {

// The transmission's own CRC-8 (SAE J1850: polynomial 0x1D, start 0xFF, final XOR 0xFF), worked
// bit by bit, independent of the library's table.
uint8_t Crc(std::initializer_list<uint8_t> bytes) {
  uint8_t crc = 0xFF;
  for (uint8_t b : bytes) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = static_cast<uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x1D : crc << 1);
  }
  return static_cast<uint8_t>(crc ^ 0xFF);
}

// J1939-71's TSC1 checksum over the data bytes 0-6, the counter and the identifier's bytes.
uint8_t Tsc1Checksum(uint32_t id, const uint8_t* d, uint8_t counter) {
  uint32_t sum = counter + (id & 0xFF) + (id >> 8 & 0xFF) + (id >> 16 & 0xFF) + (id >> 24 & 0x1F);
  for (int i = 0; i < 7; ++i) sum += d[i];
  // Folds the sum into three bits: 100 gives 100 + 12 + 1 = 113, whose low three bits are 1.
  return static_cast<uint8_t>((sum + (sum >> 3) + (sum >> 6 & 3)) & 7);
}

}  // namespace

CanFrame Zfetc1Frame(uint8_t counter, uint8_t b0_bits_0_1, uint8_t b0_bits_4_5, uint16_t bytes_1_2,
                     uint16_t bytes_5_6, bool good_crc) {
  CanFrame f = MakeFrame(0x0CFF4203, {uint8_t(b0_bits_0_1 | b0_bits_4_5 << 4 | 0xCC), uint8_t(bytes_1_2),
                                      uint8_t(bytes_1_2 >> 8), 0xFF, uint8_t(0xF0 | counter), uint8_t(bytes_5_6),
                                      uint8_t(bytes_5_6 >> 8), 0});
  const uint8_t* d = f.message.data;
  // The CRC takes the two fields in swapped positions: values 1 and 2 make byte 0 equal to 0xED
  // but enter the CRC as 0x12. Byte 3 and the counter are not covered. The counter must fit in
  // four bits, since it is only ORed in.
  f.message.data[7] = Crc({0xFF, 0x42, uint8_t(b0_bits_0_1 * 16 + b0_bits_4_5), d[1], d[2], d[5], d[6]});
  if (!good_crc) f.message.data[7] ^= 0x5A;
  return f;
}

CanFrame Zfetc2Frame(uint8_t counter, uint8_t byte_0, uint16_t bytes_1_2, uint8_t byte_3, bool good_crc) {
  CanFrame f = MakeFrame(0x0CFF4303, {byte_0, uint8_t(bytes_1_2), uint8_t(bytes_1_2 >> 8), byte_3, 0xFF, 0xFF,
                                      uint8_t(0xF0 | counter), 0});
  // Covers bytes 0 and 3 only, so a change of bytes 1 and 2 or of the counter leaves the CRC as it
  // was.
  f.message.data[7] = static_cast<uint8_t>(Crc({0xFF, 0x43, byte_0, byte_3}) ^ (good_crc ? 0 : 0x01));
  return f;
}

CanFrame Zfetc7Frame(uint8_t counter, uint8_t byte_2, uint8_t byte_3, uint8_t byte4_bits_0_1, bool good_crc) {
  CanFrame f = MakeFrame(0x0CFF4403, {0, uint8_t(0x40 | counter), byte_2, byte_3, uint8_t(0xFC | byte4_bits_0_1),
                                      0xFF, 0xFF, 0xFF});
  // This CRC sits in byte 0. The low two bits of byte 2, the counter and byte 4 do not enter it.
  f.message.data[0] = static_cast<uint8_t>(Crc({0xFF, 0x44, 1, uint8_t(byte_2 & 0xFC), byte_3}) ^ (good_crc ? 0 : 0x80));
  return f;
}

CanFrame Tsc1Frame(uint8_t source, uint8_t counter, uint16_t speed, uint8_t torque, bool good_checksum) {
  const uint32_t id = 0x0C000000u | source;
  CanFrame f = MakeFrame(id, {0x01, uint8_t(speed), uint8_t(speed >> 8), torque, 0x0B, 0xF3, 0xFF, counter});
  uint8_t checksum = Tsc1Checksum(id, f.message.data, counter);
  // Adding 3 modulo 8 always yields a different value that still fits the three bits.
  if (!good_checksum) checksum = static_cast<uint8_t>((checksum + 3) % 8);
  // Byte 7 held the bare counter until now; the checksum goes above it and covers bytes 0 to 6 and
  // the counter, not itself.
  f.message.data[7] = static_cast<uint8_t>(checksum << 4 | counter);
  return f;
}

// The mix of one cycle: engine and transmission traffic over every key, a broadcast DM1 and a
// connection-mode transfer, frames nobody listens to, and the generic receivers' keys.
std::vector<CanFrame> CycleMix(size_t count) {
  static const uint32_t kKeys[] = {
      0x0000, 0xEFFA, 0xF003, 0xF004, 0xF023, 0xF02A, 0xF02D, 0xF301, 0xFC10, 0xFC42, 0xFCBD, 0xFD7C, 0xFD95,
      0xFE56, 0xFE69, 0xFECA, 0xFED5, 0xFEE4, 0xFEE9, 0xFEEE, 0xFEEF, 0xFEF2, 0xFEF4, 0xFEF6, 0xFEF7, 0xFEF8,
      0xFEFF, 0xFF00, 0xFF01, 0xFF02, 0xFF04, 0xFF0C, 0xFF11, 0xFF1E, 0xFF40, 0xFF41, 0xFF42, 0xFF43, 0xFF44,
      0xFF45, 0xFF48, 0xFF49, 0xFF55, 0xFFF0, 0xFFF8, 0xFFFA, 0xEA00};
  static const uint32_t kUnknown[] = {0xFF99, 0xFE00, 0xF100, 0xFD00, 0xEF05};
  static const uint32_t kGeneric[] = {0xFF51, 0xFEE5, 0xFF2A, 0xEF21};
  std::vector<CanFrame> frames;
  const auto add = [&frames](uint32_t key, std::initializer_list<uint8_t> data) {
    // The key becomes the middle two identifier bytes: 0xFF42 gives 0x18FF4203. Key 0xEFFA comes
    // from address 0, the others from 3.
    frames.push_back(MakeFrame(0x18000000u | key << 8 | (key == 0xEFFA ? 0x00 : 0x03), data));
  };
  // A broadcast DM1 of 20 bytes and a connection transfer of 14 bytes (its CTS goes out).
  frames.push_back(MakeFrame(0x1CECFF00, {0x20, 20, 0, 3, 0xFF, 0xCA, 0xFE, 0}));
  for (uint8_t k = 1; k <= 3; ++k) frames.push_back(MakeFrame(0x1CEBFF00, {k, 1, 2, 3, 4, 5, 6, 7}));
  frames.push_back(MakeFrame(0x1CEC2103, {0x10, 14, 0, 2, 2, 0xDA, 0xFE, 0}));
  for (uint8_t k = 1; k <= 2; ++k) frames.push_back(MakeFrame(0x1CEB2103, {k, 1, 2, 3, 4, 5, 6, 7}));
  for (int round = 0; frames.size() < count; ++round) {
    for (uint32_t key : kKeys) add(key, {1, 2, 3, 4, 5, 6, 7, 8});
    for (uint32_t key : kUnknown) add(key, {1, 2, 3});
    for (uint32_t key : kGeneric) add(key, {9, 8, 7, 6, 5, 4, 3, 2});
  }
  // Rounds of 56 frames are added whole after the 7 transfer frames, so a count of 200 grows to
  // 231 and is cut here. A count below 7 would cut into the transfers themselves.
  frames.resize(count);
  return frames;
}

}  // namespace j1939_testing
