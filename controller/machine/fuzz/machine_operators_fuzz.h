// Arbitrary outside input through the machine-function operators: received engine fields, raw
// I/O readings, key codes, stored values, parameters and database-script answers (NaN, infinities,
// INT_MIN among them). Each 48 bytes of input are one cycle: four reals, six ints, eight bytes of
// flags. The operators must never fault (the sanitizers watch) and keep their state and status
// codes within their domains. Needs an active host run-time; false when an output left its domain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "ctl/parameters.h"
#include "ctl_host/host_runtime.h"
#include "fuzz_cycles.h"
#include "machine/opDriverProfile.h"
#include "machine/opEngineAutoStopSM.h"
#include "machine/opSendRate.h"
#include "machine/opServiceInterval.h"
#include "machine/pkUnivMod.h"
#include "machine/privECU.h"

namespace machine_fuzz {

struct Records {
  outC_opEngineAutoStopSM stop;
  outC_opDriverProfile profiles;
  outC_opServiceInterval service;
  outC_opUnivMod univ;
  outC_opFuelEconomyHandler_privECU fuel;
  outC_opDM1Handler_privECU dm1;
  outC_opTBHandlerHandler_privECU shutdown;
  outC_opATDSCRServiceInfo2_privECU scr;
  outC_opSendRate send;
};

inline bool OneOf(kcg_int v, std::initializer_list<kcg_int> allowed) {
  for (kcg_int a : allowed)
    if (v == a) return true;
  return false;
}

inline bool RunMachineOperators(ctl_host::HostRuntime& rt, const uint8_t* data, size_t size) {
  static Records r;
  std::memset(&r, 0xA5, sizeof r);
  opEngineAutoStopSM_reset(&r.stop);
  opDriverProfile_reset(&r.profiles);
  opServiceInterval_reset(&r.service);
  opUnivMod_reset(&r.univ);
  opFuelEconomyHandler_reset_privECU(&r.fuel);
  opDM1Handler_reset_privECU(&r.dm1);
  opTBHandlerHandler_reset_privECU(&r.shutdown);
  opATDSCRServiceInfo2_reset_privECU(&r.scr);
  opSendRate_reset(&r.send);
  // The first bytes: cycle time and how the run-time answers database scripts.
  ProgramCycleTime(rt, data, size);
  // Script 2 ends with the most negative result (or is refused), script 3 with any state.
  const uint8_t scripts = size > 1 ? data[1] : 0;
  rt.Scripts().clear();
  if (scripts % 5 != 0) rt.Scripts()[DRIVER_PROFILE_LOAD_SCRIPT] = ctl_host::DatabaseScript{scripts % 4, 4, INT32_MIN};
  rt.Scripts()[DRIVER_PROFILE_DELETE_SCRIPT] = ctl_host::DatabaseScript{1, scripts % 6, 7};
  bool ok = true;
  for (size_t at = 2; at + kCycleBytes <= size; at += kCycleBytes) {
    const Cycle in = ReadCycle(data + at);
    const float* f = in.f;
    const int32_t* i = in.i;
    auto bit = [&](int n) { return in.bit(n); };

    // Parameters as a service tool may have set them.
    CXEngAutoStopEnable = bit(0);
    CXEngStartStoppEnable = bit(1);
    CXEngAutoStopAlwOn = bit(2);
    CXEngAutoStopInhOnDoor = bit(3);
    CDEngStartStopMinTime = i[5];
    CREngStartStopBattMinV = f[3];
    CDEngAutoStopMinutesMin = i[4];
    CDEngAutoStopSecondsMin = i[5];
    CDEngAutoStopMinutesMax = i[3];
    CXDriverProfileEna = bit(4);
    CXServiceIntervalEna = bit(5);
    CXServiceCustomerEna = bit(6);
    CDServiceInterval = i[4];
    CDServiceUnblockBefore = i[5];
    CDServiceUnblockAfter = i[3];
    CDServiceDriverAckTm = i[2];
    MDUnivFreq1Tmeas = i[5];
    MDUnivFreq2Tmeas = i[4];
    MRUnivFreq1Fact = f[3];
    MXUnivFreq1EnableNegFreq = bit(7);
    CXTimeoutCheckFuelEcon = CXTimeoutCheckDM1 = CXTimeoutCheckTBShutdwn = CXTOutCheckSCRSrv2 = bit(8);
    CDDelayTimeoutFuelEcon = CDDelayTimeoutDM1 = CDDelayTimeoutTBShutdown = CDDlyTimeoutSCRInfo2 = i[4];
    MDFrcFuelEcon = MDFrcTBShutdwnWaittoStart = MDFrcATDSrv2TripFluid = MDFrcATDSrv2TotalFluid = bit(9) ? i[3] : 0;

    opEngineAutoStopSM(i[0], bit(10), i[1], bit(11), bit(12), bit(13), f[0], bit(14), bit(15), bit(16), bit(17),
                       bit(18), bit(19), i[2], &r.stop);
    ok = ok && OneOf(r.stop.state_code, {10, 20, 25, 30, 35, 40, 60, 90}) &&
         OneOf(r.stop.status_symbol, {0, 1, 2, 10, 12, 13});

    const kcg_int keys[DRIVER_PROFILE_KEYS] = {i[0], i[1], i[2], i[3], i[4], i[5], 0, i[0], INT32_MIN, -1};
    opDriverProfile(i[1], bit(20) ? i[0] : 0, bit(21), i[3], keys, i[5], &r.profiles);
    ok = ok && OneOf(r.profiles.state_code, {0, 1, 2, 3, 5, 6, 7});

    kcg_int o[9];
    kcg_bool b[5];
    opServiceInterval(i[0], i[1], i[2], i[3], i[4], i[5], i[1] ^ i[2], bit(22), i[3], &o[0], &o[1], &o[2], &o[3],
                      &o[4], &o[5], &b[0], &b[1], &b[2], &b[3], &b[4], &o[6], &o[7], &o[8], &r.service);

    kcg_real currents[UNIVMOD_CURRENTS], resistances[UNIVMOD_RESISTANCES], scaling[UNIVMOD_SCALING];
    for (int k = 0; k < UNIVMOD_CURRENTS; ++k) currents[k] = f[k % 4];
    for (int k = 0; k < UNIVMOD_RESISTANCES; ++k) resistances[k] = f[(k + 1) % 4];
    for (int k = 0; k < UNIVMOD_SCALING; ++k) scaling[k] = bit(23) ? 0.0f : f[(k + 2) % 4];
    const kcg_int counters[UNIVMOD_FREQUENCIES] = {i[0], i[1]};
    opUnivMod(currents, resistances, counters, scaling, &r.univ);

    opFuelEconomyHandler_privECU(i[0], i[1], bit(24), &r.fuel);
    opDM1Handler_privECU(i[0] & 3, i[1] & 3, i[2], i[3], i[4], bit(25), i[5], i[0] >> 2, i[1] >> 2, i[2] >> 2,
                         &r.dm1);
    opTBHandlerHandler_privECU(i[2], i[1], bit(26), &r.shutdown);
    opATDSCRServiceInfo2_privECU(i[3], i[4], i[1], bit(27), &r.scr);
    opSendRate(bit(28), i[5], &r.send);
    ok = ok && r.dm1.warning_lamp <= 1 && r.dm1.stop_lamp <= 1 && r.send.send <= 1 && r.scr.total_fluid >= 0.0f;
    rt.Wait(15);
  }
  return ok;
}

}  // namespace machine_fuzz
