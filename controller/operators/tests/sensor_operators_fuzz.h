// Arbitrary raw inputs through the operators that read sensors, keys and stored values from
// outside: each 32 bytes of input are one cycle (four reals, two ints, flag bits). The operators
// must never fault (the sanitizers watch) and keep their outputs within their domains. Needs an
// active host run-time; returns false when an output left its domain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "ctl_host/fuzz_support.h"
#include "ctl_host/host_runtime.h"
#include "operators/crossed_sensor.h"
#include "operators/display_editors.h"
#include "operators/sensor_adjustment.h"
#include "operators/sensor_checks.h"
#include "operators/signal_buffers.h"

namespace ctl_test {

// Feeds raw input bytes to eight operators and reports whether the checked outputs stay in range.
// Each operator owns one record here, which carries its state from cycle to cycle.
// RunSensorOperators fills the records with a byte pattern and flags them for reset, then programs
// the run-time and steps all operators once per 32-byte slice. The order matters: reset comes
// before the first step, and the run-time's program is cleared only after the last one.
struct SensorOperatorRecords {
  outC_ReadCrossedSensorNoAdj_ValidatedFunctions plain;
  outC_ReadCrossedSensor_ValidatedFunctions calibrated;
  outC_CompCrossSensorVarDiff_ValidatedFunctions var_diff;
  outC_AdjustSensorMidPoint_ValidatedFunctions mid_point;
  outC_SetNumValue_Display_int editor;
  outC_SetRealValueDirect_Display direct;
  outC_opRingBuffer_signalFunction_real_7 ring;
  outC_DriveDistance_ValidatedFunctions distance;
};

// The first two bytes are a header and the cycles start at offset 2. An input shorter than 34
// bytes runs no cycle and returns true.
inline bool RunSensorOperators(ctl_host::HostRuntime& rt, const uint8_t* data, size_t size) {
  // One static set of records serves each call, so the fill and resets below are what keep one
  // input from influencing the next.
  static SensorOperatorRecords r;
  // The resets need not clear old values, so an operator that reads a field before setting it
  // meets this pattern instead of a convenient zero.
  std::memset(&r, 0xA5, sizeof r);
  ReadCrossedSensorNoAdj_reset_ValidatedFunctions(&r.plain);
  ReadCrossedSensor_reset_ValidatedFunctions(&r.calibrated);
  CompCrossSensorVarDiff_reset_ValidatedFunctions(&r.var_diff);
  AdjustSensorMidPoint_reset_ValidatedFunctions(&r.mid_point);
  SetNumValue_reset_Display_int(&r.editor);
  SetRealValueDirect_reset_Display(&r.direct);
  opRingBuffer_reset_signalFunction_real_7(&r.ring);
  DriveDistance_reset_ValidatedFunctions(&r.distance);
  const int32_t cycle_ms = ctl_host::ProgramCycleTime(rt, data, size, 200);
  // Maps the second byte to -1..5: 0 gives -1, 1 gives 0 and 6 gives 5. A one-byte or empty input
  // uses 0.
  const int32_t write_status = size > 1 ? data[1] % 7 - 1 : 0;
  rt.Program(115, [write_status](const ctl_host::Call&) { return std::optional<int64_t>(write_status); });
  const msg_subgroup_t_QTX_Lib subgroup = subgroup_applicat_safety_QTX_Lib;
  bool ok = true;
  // An incomplete last slice is dropped: 65 bytes give one cycle, 66 give two.
  for (size_t at = 2; at + 32 <= size; at += 32) {
    float f[4];
    int32_t k[2];
    uint32_t bits;
    // Copied with memcpy because the slices start at offset 2 and need not be aligned for float or
    // int. Any bit pattern may arrive, NaN and infinities included.
    std::memcpy(f, data + at, sizeof f);
    std::memcpy(k, data + at + 16, sizeof k);
    // Bytes 24 to 27 of a slice are not read.
    std::memcpy(&bits, data + at + 28, sizeof bits);
    auto b = [bits](int i) -> kcg_bool { return ((bits >> i) & 1u) != 0; };
    ReadCrossedSensorNoAdj_ValidatedFunctions(f[0], f[1], b(0), b(1), b(2), b(3), b(4), 4.8f, 0.3f, 0.1f, 0.5f, f[2],
                                              4.5f, f[3], 0, 100, b(5), b(6), b(7), b(8), b(9), true, true, 5, 10,
                                              1, 2, 3, 4, 5, 6, 7, 8, k[0], k[1], 0, 15, 45, b(10), &r.plain);
    ReadCrossedSensor_ValidatedFunctions(
        f[0], f[1], b(0), b(1), b(2), b(3), b(4), 4.8f, 0.3f, 0.1f, b(11), b(12), b(13), f[2], 0.6f, f[3], 4.4f,
        0.55f, 4.45f, 0.3f, 1.0f, 4.0f, 4.7f, b(5), b(6), b(7), b(8), b(9), true, true, 5, 10, 0, 100, 1, 2, 3, 4,
        5, 6, 41, 42, 43, 44, 7, 8, k[0], 12, 13, k[1], k[0], 0, 15, 45, 30, 60, &subgroup, b(10), &r.calibrated);
    CompCrossSensorVarDiff_ValidatedFunctions(f[0], b(14), f[1], b(15), f[2], f[3], b(5), 0.5f, 4.5f, b(6), -100, 100,
                                              b(7), true, 5, 10, true, 7, k[0], true, 10, 20, true, 8, k[1], b(10),
                                              &r.var_diff);
    AdjustSensorMidPoint_ValidatedFunctions(b(11), b(12), f[0], f[1], k[0], f[2], 202, f[3], k[1], 0, 2, 0.5f, 2, 3,
                                            2.2f, 3.5f, 5, 4.5f, k[0], b(13), -100, 0, 100, &r.mid_point);
    SetNumValue_Display_int(k[0], b(16), b(17), b(18), b(19), k[1], 0, k[1], k[0], k[1], &r.editor);
    SetRealValueDirect_Display(f[0], b(18), b(19), f[1], f[2], f[3], &r.direct);
    opRingBuffer_signalFunction_real_7(b(20), f[0], &r.ring);
    DriveDistance_ValidatedFunctions(f[1], b(21), &r.distance);

    // ok only ever turns false. A bad output does not end the loop, so the remaining slices still
    // run under the sanitizers.
    for (kcg_int status : {r.plain.status, r.calibrated.status}) {
      ok = ok && (status == 0 || status == 1 || status == 101 || status == 1001 || status == 1002);
    }
    ok = ok && r.mid_point.state >= 0 && r.mid_point.state <= 3;
    // 7 is allowed although the slots are 0 to 6: a just filled buffer keeps it until its next
    // cycle.
    ok = ok && r.ring.index >= 0 && r.ring.index <= 7;
    rt.Wait(static_cast<uint64_t>(cycle_ms));
  }
  rt.ClearProgram();
  return ok;
}

}  // namespace ctl_test
