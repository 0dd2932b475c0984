// Cylinder velocities of the electro-hydraulic working equipment: the smoothing first derivative
// checked against scipy's Savitzky-Golay coefficients on random sequences, ramps, the first cycle,
// the oldest sample of the widest window and the two-point fallback.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "ctl_host/temp_dir.h"
#include "display_std_lib/command_runner.h"
#include "eh_roots.h"

namespace we_test {
namespace {

constexpr int kCycles = 60;

// Runs opEH over four sequences (lift cylinder, bucket cylinder, bucket angle, F) and gives the four
// velocity outputs per cycle.
std::vector<std::array<float, 4>> Velocities(int window, const std::vector<std::array<float, 4>>& samples,
                                             int cycle_ms = 15) {
  RootPlayer p;
  p.SetCycleMs(cycle_ms);
  p.SetParameter("CDEHGolayWindowSize_dy", window);
  EhRoot root;
  std::vector<std::array<float, 4>> out;
  root.shape = [&](RootPlayer& player, inC_opEH& in) {
    const auto& x = samples[player.cycle()];
    in.LiftCylPos = x[0];
    in.BuckCylPos = x[1];
    in.BuckAngle = x[2];
    in.FPos = x[3];
  };
  root.record = [&](RootPlayer&, const outC_opEH& op) {
    out.push_back({op.LiftCylVel, op.BuckCylVel, op.BuckAngleVel, op.FPosVel});
    EXPECT_EQ(op.vel[0], op.LiftCylVel);
    EXPECT_EQ(op.vel[3], op.FPosVel);
  };
  p.SetRoot(root.Make());
  p.Run(static_cast<int>(samples.size()));
  return out;
}

const char* kScipy = R"PY(
import sys
import numpy as np
from scipy.signal import savgol_coeffs
path, dt = sys.argv[1], float(sys.argv[2])
for line in open(path):
    values = line.split()
    w = int(values[0])
    x = np.array([float(v) for v in values[1:]], dtype=np.float64)
    c = savgol_coeffs(w, 2, deriv=1, delta=dt, use='dot')
    out = [repr(float(np.dot(c, x[n - w + 1:n + 1]))) for n in range(w - 1, len(x))]
    print(w, ' '.join(out))
)PY";

TEST(EhVelocity, MatchesScipySavitzkyGolayCoefficientsOnRandomSequences) {
  std::mt19937 random(4711);
  std::uniform_real_distribution<float> value(-50.0f, 150.0f);
  ctl_host::TempDir dir;
  const std::string path = dir.path() + "/sequences.txt";
  std::map<int, std::vector<std::array<float, 4>>> by_window;
  {
    std::ofstream file(path);
    file.precision(9);  // the float samples exactly
    for (int w = 5; w <= 21; w += 2) {
      auto& samples = by_window[w];
      for (int n = 0; n < kCycles; ++n) samples.push_back({value(random), value(random), value(random), value(random)});
      for (int s = 0; s < 4; ++s) {
        file << w;
        for (const auto& x : samples) file << ' ' << x[s];
        file << '\n';
      }
    }
  }
  const auto r = vemtic::Commands().Run({"/usr/bin/python3", "-c", kScipy, path, "0.015"},
                                        std::chrono::milliseconds(60000));
  ASSERT_TRUE(r.ok()) << r.output;
  std::istringstream lines(r.output);
  std::map<int, int> signal_of;
  std::string line;
  int checked = 0;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    int w = 0;
    fields >> w;
    ASSERT_TRUE(by_window.count(w)) << line;
    const int s = signal_of[w]++;
    static std::map<int, std::vector<std::array<float, 4>>> computed;
    if (!computed.count(w)) computed[w] = Velocities(w, by_window[w]);
    const auto& got = computed[w];
    double expected = 0;
    for (int n = w - 1; fields >> expected; ++n) {
      // From the window's start on every sample is a real one; the float sum of values up to 150
      // divided by 15 ms stays within a few 1e-3 of the double reference.
      EXPECT_NEAR(got[n][s], expected, 5e-3 + 1e-5 * std::fabs(expected)) << "W " << w << " signal " << s << " at " << n;
      ++checked;
    }
  }
  int total = 0;
  for (int w = 5; w <= 21; w += 2) total += 4 * (kCycles - w + 1);
  EXPECT_EQ(checked, total);
}

TEST(EhVelocity, ARampGivesItsSlopeForEveryWindowAndTheTwoPointRule) {
  const float slopes[4] = {12.5f, -8.0f, 30.0f, 0.75f};
  std::vector<std::array<float, 4>> samples;
  for (int n = 0; n < 40; ++n) {
    std::array<float, 4> x{};
    for (int s = 0; s < 4; ++s) x[s] = 10.0f + slopes[s] * 0.015f * static_cast<float>(n);
    samples.push_back(x);
  }
  for (int w : {5, 7, 9, 11, 13, 15, 17, 19, 21, 0, 4, 23}) {
    const auto v = Velocities(w, samples);
    const int from = (w >= 5 && w <= 21) ? w - 1 : 1;  // once the window holds real samples
    for (int n = from; n < 40; ++n) {
      for (int s = 0; s < 4; ++s) EXPECT_NEAR(v[n][s], slopes[s], 2e-3f * (1 + std::fabs(slopes[s]))) << w;
    }
    // The first cycle after reset gives 0 whatever the window.
    for (int s = 0; s < 4; ++s) EXPECT_EQ(v[0][s], 0.0f) << w;
  }
}

TEST(EhVelocity, TheWidestWindowReadsTheSampleOfTwentyCyclesAgoAndOtherWidthsFallBack) {
  // A single pulse at cycle 10: with W = 21 it enters at weight +10 and leaves as x[-20], at weight
  // -10, twenty cycles later.
  std::vector<std::array<float, 4>> samples(45, std::array<float, 4>{0, 0, 0, 0});
  samples[10] = {1, 1, 1, 1};
  const auto wide = Velocities(21, samples);
  const float unit = 1.0f / (0.015f * 770.0f);
  EXPECT_EQ(wide[9][0], 0.0f);
  EXPECT_FLOAT_EQ(wide[10][0], 10.0f * unit);
  EXPECT_FLOAT_EQ(wide[20][0], 0.0f);  // at the centre
  EXPECT_FLOAT_EQ(wide[30][0], -10.0f * unit);
  EXPECT_EQ(wide[31][0], 0.0f);
  // Widths 4 and 23 are two-point differences: the pulse shows up and down for a cycle each.
  for (int w : {4, 23}) {
    const auto v = Velocities(w, samples);
    EXPECT_FLOAT_EQ(v[10][0], 1.0f / 0.015f) << w;
    EXPECT_FLOAT_EQ(v[11][0], -1.0f / 0.015f) << w;
    EXPECT_EQ(v[12][0], 0.0f) << w;
  }
}

TEST(EhVelocity, AChangeOfWindowTakesEffectAtOnce) {
  std::vector<std::array<float, 4>> samples;
  for (int n = 0; n < 40; ++n) samples.push_back({static_cast<float>(n * n) * 0.01f, 0, 0, 0});
  RootPlayer p;
  p.SetParameter("CDEHGolayWindowSize_dy", 5);
  EhRoot root;
  std::vector<float> out;
  root.shape = [&](RootPlayer& player, inC_opEH& in) {
    in.LiftCylPos = samples[player.cycle()][0];
    if (player.cycle() == 30) player.SetParameter("CDEHGolayWindowSize_dy", 21);
  };
  root.record = [&](RootPlayer&, const outC_opEH& op) { out.push_back(op.LiftCylVel); };
  p.SetRoot(root.Make());
  p.Run(40);
  // A parabola's smoothed slope is its slope at the window's centre: it lags by m cycles.
  const auto slope = [](float n) { return 2.0f * n * 0.01f / 0.015f; };
  EXPECT_NEAR(out[29], slope(27), 1e-2f);
  EXPECT_NEAR(out[31], slope(21), 1e-2f);
}

}  // namespace
}  // namespace we_test
