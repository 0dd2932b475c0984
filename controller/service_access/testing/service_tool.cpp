/*
 * Builds request frames, pushes them on the test bus and collects what comes back. Read and Write
 * both go through Request, while OnSent filters the frames on the line into the answers that the
 * tests turn into text with Hex.
 */
#include "service_tool.h"

#include <cstdio>

namespace sa_testing {

ctl_host::CanFrame Request(uint8_t source, Kind kind, uint16_t did, std::vector<uint8_t> data, uint8_t priority,
                           int length) {
  ctl_host::CanFrame f;
  // Priority 6 from source 0xF9 gives 0x18FFF0F9.
  f.id = static_cast<uint32_t>(priority & 7) << 26 | kPgn << 8 | source;
  uint8_t bytes[8] = {static_cast<uint8_t>(kind), static_cast<uint8_t>(did & 0xFF), static_cast<uint8_t>(did >> 8),
                      0, 0, 0, 0, 0};
  for (size_t i = 0; i < data.size() && i < 5; ++i) bytes[3 + i] = data[i];
  // The length cuts the frame after it is built, so a short one can lose data bytes or even its
  // DID.
  f.message.length = static_cast<uint8_t>(length < 0 ? 0 : length > 8 ? 8 : length);
  for (int i = 0; i < f.message.length; ++i) f.message.data[i] = bytes[i];
  return f;
}

std::string Hex(const ctl_host::CanFrame& f) {
  std::string s;
  for (int i = 0; i < f.message.length; ++i) {
    // Room for a space, two digits and the terminator.
    char b[4];
    std::snprintf(b, sizeof b, "%s%02X", i ? " " : "", f.message.data[i]);
    s += b;
  }
  return s.empty() ? "-" : s;
}

void ServiceTool::Read(ctl_host::CanBus& bus, int line, uint16_t did) {
  bus.Push(line, Request(source_, Kind::kRead, did));
}

void ServiceTool::Write(ctl_host::CanBus& bus, int line, uint16_t did, std::vector<uint8_t> data) {
  bus.Push(line, Request(source_, Kind::kWrite, did, std::move(data)));
}

void ServiceTool::OnSent(ctl_host::CanBus&, int, const ctl_host::CanFrame& frame, uint64_t) {
  if ((frame.id >> 8 & 0x3FFFF) == kPgn && (frame.id & 0xFF) == kModuleAddress) answers.push_back(frame);
}

}  // namespace sa_testing
