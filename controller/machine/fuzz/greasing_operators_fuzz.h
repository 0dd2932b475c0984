// Arbitrary outside input through the central greasing and the buzzer: tact counters, keys and
// display key codes, stored counters (fed back from the last cycle or replaced by anything a
// damaged cell or a service tool may hold) and parameters. Each 48 bytes of input are one cycle
// (fuzz_cycles.h). The operators must never fault (the sanitizers watch) and keep their outputs
// within their domains. Needs an active host run-time; false when an output left its domain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ctl/parameters.h"
#include "ctl_host/host_runtime.h"
#include "fuzz_cycles.h"
#include "machine/greasing_records.h"

namespace machine_fuzz {

inline bool RunGreasingOperators(ctl_host::HostRuntime& rt, const uint8_t* data, size_t size) {
  static ctl_greasing::Records records;
  std::memset(static_cast<void*>(&records), 0xA5, sizeof records);
  ctl_greasing::Start(records);
  outC_opCentralGrease& grease = records.grease;
  outC_opBuzzer& buzzer = records.buzzer;
  ProgramCycleTime(rt, data, size);
  // The stored counters as the root feeds them back.
  int32_t stored[10] = {};
  bool level_ok = true;
  bool ok = true;
  for (size_t at = 2; at + kCycleBytes <= size; at += kCycleBytes) {
    const Cycle in = ReadCycle(data + at);
    const int32_t* i = in.i;
    auto bit = [&](int n) { return in.bit(n); };

    CXCentralGrease = !bit(0) || bit(1);  // fitted most of the time
    CXCentrGrTimeMode = bit(2) && bit(3);
    CXCentrGrFixMode = bit(4) && bit(5);
    CXCentrGrTactInpDigitalFE = bit(6);
    CDCentrGrTimeModeTCycle = bit(7) ? i[5] : 30;
    CDCentrGrTimeMode2 = bit(8) ? i[4] : 20;
    CDCentrGrTimeModeTOn = bit(9) ? i[3] : 2;
    CDCentrGrPulsesPerCycle = bit(10) ? i[5] : 3;
    CDCentrGrLevelOKDelay = bit(11) ? i[4] : 100;
    CDCentrGrDelay4TactErr = bit(12) ? i[2] : 5;
    CDCentrGrCyclesOnLowLvl = bit(13) ? i[3] : 2;
    CXBuzzerQuiet = bit(14) && bit(15);

    // A damaged or edited cell now and then, else the outputs of the last cycle.
    if (bit(16) && bit(17)) stored[static_cast<uint32_t>(i[0]) % 10] = i[1];
    if (bit(18) && bit(19)) level_ok = bit(20);
    const int32_t tact = bit(21) ? i[2] : (bit(22) ? 1 : 0);
    const int32_t key = bit(23) ? 5900 + (i[3] & 3) : (bit(24) ? i[3] : 0);
    opCentralGrease(stored[0], stored[1], stored[2], stored[3], stored[4], stored[5], stored[6], bit(25), stored[7],
                    stored[8], stored[9], level_ok, bit(26) && bit(27), bit(28), bit(29), bit(30), bit(31), tact,
                    bit(32), key, i[4], bit(33), &grease);
    const int32_t out[10] = {grease.mode,      grease.remaining_pulses, grease.completed,        grease.manual,
                             grease.countdown, grease.pump_on_s,        grease.fault_s,          grease.low_lubrications,
                             grease.low_level_s, grease.total_low_level_s};
    std::memcpy(stored, out, sizeof stored);
    level_ok = grease.level_ok != 0;
    const bool operating = CXCentralGrease && !grease.error;
    if (operating) {
      const int32_t pulses = CDCentrGrPulsesPerCycle < 0 ? 0 : CDCentrGrPulsesPerCycle;
      ok = ok && grease.mode >= 1 && grease.mode <= 3 && grease.remaining_pulses >= 0 &&
           grease.remaining_pulses <= pulses && grease.countdown >= 0;
    }
    ok = ok && grease.pump <= 1 && grease.lamp1 <= 1 && grease.error <= 1 && grease.level_ok <= 1;
    ok = ok && (CXCentralGrease || grease.pump == 0);

    opBuzzer(bit(34), bit(35), bit(36), bit(37), bit(38), bit(39), bit(40), &buzzer);
    ok = ok && buzzer.state >= BUZZER_IDLE && buzzer.state <= BUZZER_BEEP_OFF && buzzer.beep_count >= 0 &&
         buzzer.beep_count <= 3 && buzzer.buzzer <= 1 && buzzer.level == (buzzer.buzzer ? 65535.0f : 0.0f);
    ok = ok && (!CXBuzzerQuiet || buzzer.buzzer == 0);
    rt.Wait(15);
  }
  return ok;
}

}  // namespace machine_fuzz
