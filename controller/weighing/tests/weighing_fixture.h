// Synthetic lifts for the weighing tests: curve sets of known coefficients whose load rises
// linearly with the payload, and lifts through them at set speeds, with noise, fed to the
// estimation as the live estimation of the main task does.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "weighing/wght_estimation.h"

namespace weighing_test {

// Load signal of a lift carrying `payload` at lift position x: a parabola whose three coefficients
// rise linearly with the payload, so that the curves of two payloads enclose every payload between.
struct Machine {
  double a0 = 1.0e-3, a1 = 2.0e-7;  // x² coefficient and its rise per kg
  double b0 = 0.5, b1 = 5.0e-5;     // x coefficient
  double c0 = 80.0, c1 = 0.02;      // constant
  double Load(double payload, double x) const {
    return (a0 + a1 * payload) * x * x + (b0 + b1 * payload) * x + (c0 + c1 * payload);
  }
  kcg_tag_tWGHTCurve_WGHTCalc Curve(kcg_int id, kcg_int payload) const {
    return {id, payload, static_cast<float>(a0 + a1 * payload), static_cast<float>(b0 + b1 * payload),
            static_cast<float>(c0 + c1 * payload)};
  }
};

struct Lift {
  double payload = 1000.0;
  double from = 20.0;        // lift position, percent
  double speed = 10.0;       // percent per second
  double noise = 0.0;        // standard deviation of the load signal
  double extra_load = 0.0;   // added to every load sample (a speed effect)
  int samples = 280;
  int cycle_ms = 15;
};

// Feeds a lift into the estimation, one call per main cycle; the first call restarts.
inline void FeedLift(_wght_estimation_t* s, const Machine& m, const Lift& lift, int decimation = 1,
                     uint32_t seed = 1) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, lift.noise > 0 ? lift.noise : 1.0);
  for (int i = 0; i < lift.samples; ++i) {
    const double x = lift.from + lift.speed * i * lift.cycle_ms / 1000.0;
    double y = m.Load(lift.payload, x) + lift.extra_load;
    if (lift.noise > 0) y += noise(rng);
    opWghtCalcEstimation_WGHTCalc(i == 0 ? 1 : 0, decimation, 20, s, static_cast<float>(y), static_cast<float>(x), 0.0f,
                                  0.0f, 0.0f, 0.0f);
  }
}

// A curve set of the given payloads (ascending) plus a speed correction, the free slots 0.
inline std::vector<kcg_tag_tWGHTCurve_WGHTCalc> CurveSet(const Machine& m, kcg_int id, std::vector<kcg_int> payloads,
                                                        float speed_c1 = 0.0f, float speed_c2 = 0.0f) {
  std::vector<kcg_tag_tWGHTCurve_WGHTCalc> set(WGHT_CURVES, kcg_tag_tWGHTCurve_WGHTCalc{0, 0, 0, 0, 0});
  size_t k = 0;
  for (kcg_int p : payloads) set[k++] = m.Curve(id, p);
  set[7] = {id, WGHT_SPEED_CURVE_VALUE, 0.0f, speed_c1, speed_c2};
  return set;
}

}  // namespace weighing_test
