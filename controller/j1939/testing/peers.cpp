#include "peers.h"

#include <algorithm>

namespace j1939_testing {

using ctl_host::MakeFrame;

void SchedulePeriodic(CanBus& bus, int line, uint64_t from_us, uint64_t until_us, uint64_t period_us,
                      const CanFrame& frame) {
  for (uint64_t t = from_us; t < until_us; t += period_us) bus.Schedule(line, t, frame);
}

void EnginePeer::Start(CanBus& bus, int line, uint64_t from_us, uint64_t until_us) {
  uint16_t speed = 800 * 8;
  for (uint64_t t = from_us; t < until_us; t += 20 * kMs) {
    CanFrame eec1 = MakeFrame(kEec1, {0xF1, 0x7D, 0x91, uint8_t(speed), uint8_t(speed >> 8), 0x21, 0xF3, 0x7D});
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
  if (d[0] != 0xE9 || d[1] != 0xFE || d[2] != 0x00) return;
  ++requests_answered;
  bus.Schedule(line, time_us + 5 * kMs, MakeFrame(kFuel, {0x10, 0x00, 0x00, 0x00, 0x01, 0x02, 0x00, 0x00}));
}

void StartTransmission(CanBus& bus, int line, uint64_t from_us, uint64_t until_us) {
  SchedulePeriodic(bus, line, from_us, until_us, 100 * kMs, MakeFrame(0x18FEF803, {10, 20, 30, 40, 0x40, 0x2A, 1, 0x23}));
}

void StartTireMonitor(CanBus& bus, int line, uint64_t from_us, uint64_t until_us) {
  uint8_t location = 0;
  for (uint64_t t = from_us; t < until_us; t += 250 * kMs) {
    bus.Schedule(line, t, MakeFrame(0x18FEF433, {location, 180, 0x40, 0x26, 0x00, 0x00, 0x00, 0x1F}));
    location = static_cast<uint8_t>((location + 1) % 4);
  }
}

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
  for (int i = 0; i < size; ++i) message.push_back(static_cast<uint8_t>(i + 1));
}

CanFrame TpOriginator::Announce() const {
  const uint32_t id = mode_ == Mode::kBroadcast ? 0x1CECFF00 : 0x1CEC2103;
  const uint8_t control = mode_ == Mode::kBroadcast ? 0x20 : 0x10;
  const uint8_t max = mode_ == Mode::kBroadcast ? 0xFF : max_per_cts_;
  const uint8_t packets = static_cast<uint8_t>(fault_ == Fault::kInconsistentSize ? Packets() - 1 : Packets());
  const uint8_t pgn_low = mode_ == Mode::kBroadcast ? 0xCA : 0xDA;
  return MakeFrame(id, {control, uint8_t(size_), uint8_t(size_ >> 8), packets, max, pgn_low, 0xFE, 0x00});
}

CanFrame TpOriginator::Packet(int sequence) const {
  const uint32_t id = mode_ == Mode::kBroadcast ? 0x1CEBFF00 : 0x1CEB2103;
  CanFrame f = MakeFrame(id, {uint8_t(sequence)});
  f.message.length = fault_ == Fault::kShortFrames ? 4 : 8;
  for (int i = 0; i < 7; ++i) {
    const int at = (sequence - 1) * 7 + i;
    f.message.data[1 + i] = at < size_ ? message[at] : 0xFF;
  }
  if (fault_ == Fault::kShortFrames) std::fill(f.message.data + 4, f.message.data + 8, 0);
  return f;
}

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
          fault_ = Fault::kNone;  // the new transfer runs whole; a connection waits for its CTS
          if (mode_ == Mode::kBroadcast) SendPackets(bus, line, t + kMs, 1, Packets());
          return;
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
    for (int i = 0; i < 400; ++i) bus.Schedule(line, at_us, MakeFrame(0x18FF9900, {uint8_t(i)}));
  }
  if (mode_ == Mode::kBroadcast) SendPackets(bus, line, at_us + 50 * kMs, 1, Packets());
}

void TpOriginator::OnSent(CanBus& bus, int line, const CanFrame& frame, uint64_t time_us) {
  if (mode_ != Mode::kConnection) return;
  const uint8_t pf = static_cast<uint8_t>(frame.id >> 16), ps = static_cast<uint8_t>(frame.id >> 8);
  if (pf != 0xEC || ps != Source()) return;
  const auto& d = frame.message.data;
  if (d[0] == 0x11) {
    ++clear_to_sends;
    SendPackets(bus, line, time_us + kMs, d[2], d[1]);
  } else if (d[0] == 0x13) {
    acknowledged = true;
  }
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
  frames.resize(count);
  return frames;
}

}  // namespace j1939_testing
