// Nodes of the engine CAN line for tests, the fuzz seeds and benchmarks: each speaks J1939 as the
// real device would, on the host run-time's test bus, and misbehaves on demand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ctl_host/can_bus.h"

namespace j1939_testing {

using ctl_host::CanBus;
using ctl_host::CanFrame;

constexpr uint64_t kMs = 1000;

// Schedules a frame every period from `from` up to (not including) `until`.
void SchedulePeriodic(CanBus& bus, int line, uint64_t from_us, uint64_t until_us, uint64_t period_us,
                      const CanFrame& frame);

// The engine control unit (address 0): EEC1 every 20 ms, ET1 every second, and the fuel
// consumption frame 5 ms after each request for it (PGN 0xFEE9 to address 0 or to all).
class EnginePeer : public ctl_host::CanPeer {
 public:
  static constexpr uint32_t kEec1 = 0x0CF00400, kEt1 = 0x18FEEE00, kFuel = 0x18FEE900;
  void Start(CanBus& bus, int line, uint64_t from_us, uint64_t until_us);
  void OnSent(CanBus& bus, int line, const CanFrame& frame, uint64_t time_us) override;
  int requests_answered = 0;
  bool short_frames = false;  // EEC1 with 3 data bytes: no speed
};

// Periodic senders of the transmission (TRF1), the tire monitor (tire condition), the inertial
// sensor (slope and acceleration) and the service tool (one service-access request).
void StartTransmission(CanBus& bus, int line, uint64_t from_us, uint64_t until_us);
void StartTireMonitor(CanBus& bus, int line, uint64_t from_us, uint64_t until_us);
void StartInertialSensor(CanBus& bus, int line, uint64_t from_us, uint64_t until_us);
void StartServiceTool(CanBus& bus, int line, uint64_t at_us);

// A transport originator: a broadcast (BAM) of a DM1 from address 0, or a connection-mode
// transfer (RTS/CTS) of the software identification from the transmission (0x03) to 0x21.
class TpOriginator : public ctl_host::CanPeer {
 public:
  enum class Mode { kBroadcast, kConnection };
  enum class Fault {
    kNone,
    kWrongSequence,      // packet 2 carries sequence number 3
    kForeignSender,      // packet 2 comes from another address
    kNewAnnounce,        // a new announce after packet 1, then the new transfer whole
    kAbort,              // an abort after packet 1
    kSilence,            // nothing after packet 1
    kShortFrames,        // data frames of 4 bytes
    kInconsistentSize,   // the announce's size needs more packets than it announces
    kBurst,              // 400 extra frames in the same millisecond as the announce
  };
  TpOriginator(Mode mode, int size, uint8_t max_per_cts, Fault fault = Fault::kNone);
  // Announces at `at_us` (the broadcast's packets follow 1 ms apart).
  void Start(CanBus& bus, int line, uint64_t at_us);
  void OnSent(CanBus& bus, int line, const CanFrame& frame, uint64_t time_us) override;

  uint8_t Source() const { return mode_ == Mode::kBroadcast ? 0x00 : 0x03; }
  int Packets() const { return (size_ + 6) / 7; }
  std::vector<uint8_t> message;  // the carried message bytes
  int clear_to_sends = 0;
  bool acknowledged = false;

 private:
  CanFrame Announce() const;
  CanFrame Packet(int sequence) const;
  void SendPackets(CanBus& bus, int line, uint64_t at_us, int first, int count);

  Mode mode_;
  int size_;
  uint8_t max_per_cts_;
  Fault fault_;
};

// ---- diagnostics of the engine (address 0) and the transmission (address 3) ----

struct Dtc {
  uint32_t spn;
  uint8_t fmi;
  uint8_t occurrence = 1;
  uint8_t conversion_method = 0;
};

// A DM1's message bytes: lamps, flashes 0xFF, then each code (J1939-73, SPN bits 16-18 over the
// FMI); no code gives the empty DM1 (SPN 0, FMI 0, count 0).
std::vector<uint8_t> Dm1Message(const std::vector<Dtc>& codes, uint8_t lamps = 0x04);

// A node's DM1 at `at_us`: one frame for up to one code, else a broadcast transfer whose packets
// follow 10 ms apart; with cut_after > 0 the transfer stops after that many packets.
void ScheduleDm1(CanBus& bus, int line, uint64_t at_us, uint8_t source, const std::vector<Dtc>& codes,
                 int cut_after = 0);

// Any message as a broadcast transfer from `source`, its packets 10 ms apart, optionally cut.
void ScheduleBroadcast(CanBus& bus, int line, uint64_t at_us, uint8_t source, uint32_t pgn,
                       const std::vector<uint8_t>& message, int cut_after = 0);

// The transmission's software identification (40 bytes: 3 fields of 12 characters and '*').
std::vector<uint8_t> SoftMessage(const std::string& first, const std::string& second, const std::string& third);

// The transmission's checked frames as it sends them: counter and CRC-8 in place (the CRC broken
// on request). Signals are raw field values.
CanFrame Zfetc1Frame(uint8_t counter, uint8_t b0_bits_0_1, uint8_t b0_bits_4_5, uint16_t bytes_1_2,
                     uint16_t bytes_5_6, bool good_crc = true);
CanFrame Zfetc2Frame(uint8_t counter, uint8_t byte_0, uint16_t bytes_1_2, uint8_t byte_3, bool good_crc = true);
CanFrame Zfetc7Frame(uint8_t counter, uint8_t byte_2, uint8_t byte_3, uint8_t byte4_bits_0_1, bool good_crc = true);
// A TSC1 to address 0 from `source` with the J1939-71 counter and checksum.
CanFrame Tsc1Frame(uint8_t source, uint8_t counter, uint16_t speed, uint8_t torque, bool good_checksum = true);

// The frames of one busy main cycle on the engine line: a broadcast DM1 and a connection-mode
// transfer, then every key of the dispatch, frames nobody listens to and four generic receivers'
// keys (0xFF51, 0xFEE5, 0xFF2A, 0xEF21), repeated up to `count` frames.
std::vector<CanFrame> CycleMix(size_t count);

}  // namespace j1939_testing
