// The service tool on the engine line of the test bus: it sends service-access requests (PGN
// 0xFFF0) from a chosen source address and keeps the answers the module sends back, and it
// misbehaves on demand (kinds 01 and 11, short frames, foreign senders, unknown DIDs).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ctl_host/can_bus.h"

namespace sa_testing {

constexpr uint32_t kPgn = 0xFFF0;
constexpr uint8_t kModuleAddress = 0x21;

enum class Kind : uint8_t { kRead = 0x00, kNeither1 = 0x40, kWrite = 0x80, kNeither3 = 0xC0 };

// A request frame: kind in byte 0 bits 7-6, the DID least significant byte first, data bytes 3-7.
ctl_host::CanFrame Request(uint8_t source, Kind kind, uint16_t did, std::vector<uint8_t> data = {},
                           uint8_t priority = 6, int length = 8);

// "C0 50 C3 01 ..." of the bytes a frame carries ("-" for none).
std::string Hex(const ctl_host::CanFrame& f);

class ServiceTool : public ctl_host::CanPeer {
 public:
  explicit ServiceTool(uint8_t source = 0xF9) : source_(source) {}
  // Puts a request on the line now.
  void Read(ctl_host::CanBus& bus, int line, uint16_t did);
  void Write(ctl_host::CanBus& bus, int line, uint16_t did, std::vector<uint8_t> data);
  void OnSent(ctl_host::CanBus& bus, int line, const ctl_host::CanFrame& frame, uint64_t time_us) override;

  std::vector<ctl_host::CanFrame> answers;  // the module's frames on PGN 0xFFF0
  uint8_t source_;
};

}  // namespace sa_testing
