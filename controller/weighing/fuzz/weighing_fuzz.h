// Outside input through the weighing library: sample streams as the sensors may deliver them (NaN,
// infinities, 1e30 among them), modes and curve sets as retain memory may hold them, through the
// main task's estimation and the event task's regression. The input: one byte of cycle time, a
// curve set of 8 × 20 bytes, then 16 bytes per main cycle (load, position, mode, flags). Nothing
// may fault (the sanitizers watch); statuses stay the library's, payloads multiples of 50, the
// history is released after every regression. False when a check failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform_stand_in.h"
#include "weighing/wght_estimation.h"

namespace weighing_fuzz {

inline bool KnownEstimationStatus(kcg_int s) { return s == -1 || s == 0 || s == static_cast<kcg_int>(0x0DEBB001); }

inline bool KnownPayloadStatus(kcg_int s) {
  static const uint32_t kCodes[] = {0,          0x0AFFE999, 0x0AFFE100, 0x0AFFE001, 0x0AFFE005, 0x0DEBB003,
                                    0x0DEBB001, 0x0DEBB002, 0x0DEBB005, 0x0DEBB500, 0x0DEBB080, 0x0DEBB180,
                                    0x0DEBB090};
  for (uint32_t c : kCodes)
    if (static_cast<uint32_t>(s) == c) return true;
  return false;
}

inline bool RunWeighing(const uint8_t* data, size_t size) {
  static auto state = std::make_unique<_wght_estimation_t>();
  static outC_opWghtCalcPayload_WGHTCalc ctx;
  if (size < 1 + 160) return true;
  ctl_test::SetReportedCycleTimeMs(data[0] % 4 == 0 ? 0 : (data[0] % 4 == 1 ? 15 : data[0]));
  opWghtCalcEstimation_init_WGHTCalc(state.get());
  opWghtCalcPayload_init_WGHTCalc(&ctx);
  kcg_tag_tWGHTCurve_WGHTCalc curves[WGHT_CURVES];
  std::memcpy(curves, data + 1, sizeof curves);
  // Ids 1 to 5 and the speed-curve mark often enough to reach the calculations.
  for (auto& c : curves) {
    c.identifier = c.identifier & 7;
    if (c.weight < 0 && c.weight % 3 == 0) c.weight = WGHT_SPEED_CURVE_VALUE;
  }
  static const kcg_int kModes[] = {0, 1, 10, 11, 12, 17, 18, 19, 200, 201, 202, 300, 400, 250, -5};
  for (size_t at = 1 + 160; at + 16 <= size; at += 16) {
    float load, position;
    int32_t mode_word;
    uint32_t flags;
    std::memcpy(&load, data + at, 4);
    std::memcpy(&position, data + at + 4, 4);
    std::memcpy(&mode_word, data + at + 8, 4);
    std::memcpy(&flags, data + at + 12, 4);
    const kcg_int decimation = static_cast<kcg_int>((flags >> 8) & 7) - 1;  // -1 .. 6
    opWghtCalcEstimation_WGHTCalc(flags & 1, decimation, 20, state.get(), load, position, 0.0f, 0.0f, 0.0f, 0.0f);
    if (!KnownEstimationStatus(state->status) || state->payload % 50 != 0) return false;
    if ((flags & 2) == 0) continue;
    const kcg_int mode = (flags & 4) ? mode_word : kModes[static_cast<uint32_t>(mode_word) % 15];
    const kcg_int id = static_cast<kcg_int>((flags >> 4) & 7);
    kcg_int payload = 0, status = 0;
    kcg_real spread, mean, lo, hi;
    kcg_bool done = kcg_false;
    kcg_tag_tWGHTCurve_WGHTCalc out[WGHT_CURVES];
    opWghtCalcPayload_WGHTCalc(0, 0, id, mode_word, mode, curves, &payload, &spread, &mean, &lo, &hi, &done,
                               (flags & 8) ? nullptr : out, &status, &ctx);
    if (!KnownPayloadStatus(status)) return false;
    if (done && status != 0 && status != static_cast<kcg_int>(0x0DEBB500)) return false;
    if (mode < 10 && payload % 50 != 0) return false;
    if (state->history.count != 0 || state->history.freeze.load() != 0) return false;
    // A completed calibration is the next curve set, as the caller stores it.
    if (done && mode == 300 && (flags & 8) == 0) std::memcpy(curves, out, sizeof curves);
  }
  return true;
}

}  // namespace weighing_fuzz
