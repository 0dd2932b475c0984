/*
 * Builds the engine's frames from a set of values and puts them on the test bus ahead of time.
 * Start walks through the time window in 100 ms steps, asks Silent whether to send and At which
 * values hold, and schedules the frames. Changes and silences must therefore be entered before
 * Start is called.
 */
#include "engine_peer.h"

namespace machine_testing {

using ctl_host::CanFrame;
using ctl_host::MakeFrame;

namespace {
constexpr uint64_t kMs = 1000;

// Byte k counts from the least significant end: 400 is 0x0190, so k = 0 gives 0x90 and k = 1 gives
// 0x01.
uint8_t Byte(uint32_t v, int k) { return static_cast<uint8_t>(v >> (8 * k)); }

// Four 2-bit fields, protect in the lowest bits, then amber, red stop and malfunction indicator.
uint8_t Fields(const uint8_t (&f)[4]) {
  return static_cast<uint8_t>((f[0] & 3) | (f[1] & 3) << 2 | (f[2] & 3) << 4 | (f[3] & 3) << 6);
}
}  // namespace

void EngineMessagePeer::Change(uint64_t from_us, const EngineValues& values) { changes_.emplace_back(from_us, values); }

void EngineMessagePeer::Silence(uint64_t from_us, uint64_t until_us) { silences_.emplace_back(from_us, until_us); }

// The last entry whose time has come wins, in the order of the Change calls and not of their
// times, so changes have to be entered in ascending time.
const EngineValues& EngineMessagePeer::At(uint64_t time_us) const {
  const EngineValues* v = &initial_;
  for (const auto& c : changes_)
    if (c.first <= time_us) v = &c.second;
  return *v;
}

bool EngineMessagePeer::Silent(uint64_t time_us) const {
  for (const auto& s : silences_)
    if (time_us >= s.first && time_us < s.second) return true;
  return false;
}

CanFrame EngineMessagePeer::FuelEconomy(const EngineValues& v) {
  return MakeFrame(kFuelEconomy, {Byte(v.fuel_rate, 0), Byte(v.fuel_rate, 1), 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
}

CanFrame EngineMessagePeer::Dm1(const EngineValues& v) {
  // One trouble code (SPN 100, FMI 1) after the lamp and flash bytes.
  return MakeFrame(kDm1, {Fields(v.lamp), Fields(v.flash), 100, 0, 1, 1, 0xFF, 0xFF});
}

CanFrame EngineMessagePeer::Shutdown(const EngineValues& v) {
  return MakeFrame(kShutdown, {0xFF, 0xFF, 0xFF, v.shutdown_byte_4, 0xFF, 0xFF, 0xFF, 0xFF});
}

CanFrame EngineMessagePeer::ScrService2(const EngineValues& v) {
  const uint32_t a = v.scr_bytes_0_3, b = v.scr_bytes_4_7;
  return MakeFrame(kScrService2, {Byte(a, 0), Byte(a, 1), Byte(a, 2), Byte(a, 3), Byte(b, 0), Byte(b, 1), Byte(b, 2),
                                  Byte(b, 3)});
}

void EngineMessagePeer::Start(ctl_host::CanBus& bus, int line, uint64_t from_us, uint64_t until_us) const {
  for (uint64_t t = from_us; t < until_us; t += 100 * kMs) {
    if (Silent(t)) continue;
    const EngineValues& v = At(t);
    bus.Schedule(line, t, FuelEconomy(v));
    // Seconds count from from_us. A slow group that falls into a silence is not made up: starting
    // at 0, a silence from 0.95 s to 1.05 s drops the one at 1 s, and the next comes at 2 s.
    if ((t - from_us) % (1000 * kMs) == 0) {
      bus.Schedule(line, t + 1 * kMs, Dm1(v));
      bus.Schedule(line, t + 2 * kMs, Shutdown(v));
      bus.Schedule(line, t + 3 * kMs, ScrService2(v));
    }
  }
}

}  // namespace machine_testing
