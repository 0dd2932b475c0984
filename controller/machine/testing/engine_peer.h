// The engine control unit (address 0) as the engine message handlers hear it on the test bus:
// fuel economy (0xFEF2) every 100 ms, DM1 with its lamps and flash fields, engine shutdown
// (0xFEE4) and SCR service information 2 (0xFCBD) every second. It falls silent for a window on
// demand and comes back afterwards; the values can change from a given time on.
#pragma once

#include <cstdint>
#include <vector>

#include "ctl_host/can_bus.h"

namespace machine_testing {

struct EngineValues {
  uint16_t fuel_rate = 400;  // 0.05 L/h per bit
  // Lamp and flash fields in the order protect, amber warning, red stop, malfunction indicator.
  uint8_t lamp[4] = {0, 0, 0, 0};
  uint8_t flash[4] = {3, 3, 3, 3};
  uint8_t shutdown_byte_4 = 0xFD;
  uint32_t scr_bytes_0_3 = 1000, scr_bytes_4_7 = 600;
};

class EngineMessagePeer {
 public:
  static constexpr uint32_t kFuelEconomy = 0x18FEF200, kDm1 = 0x18FECA00, kShutdown = 0x18FEE400,
                            kScrService2 = 0x18FCBD00;

  // The values sent from `from_us` on.
  void Change(uint64_t from_us, const EngineValues& values);
  // Nothing is sent in [from_us, until_us).
  void Silence(uint64_t from_us, uint64_t until_us);
  // Schedules every frame of [from_us, until_us) on the line.
  void Start(ctl_host::CanBus& bus, int line, uint64_t from_us, uint64_t until_us) const;

  static ctl_host::CanFrame FuelEconomy(const EngineValues& v);
  static ctl_host::CanFrame Dm1(const EngineValues& v);
  static ctl_host::CanFrame Shutdown(const EngineValues& v);
  static ctl_host::CanFrame ScrService2(const EngineValues& v);

 private:
  const EngineValues& At(uint64_t time_us) const;
  bool Silent(uint64_t time_us) const;

  EngineValues initial_;
  std::vector<std::pair<uint64_t, EngineValues>> changes_;
  std::vector<std::pair<uint64_t, uint64_t>> silences_;
};

}  // namespace machine_testing
