// The kinematics on the run-time's trigonometric tables beside the same transforms on libm doubles:
// the geometry operator per family (1 Z-bar, 2 P-kinematics, 3 telescopic boom) and one P-kinematics
// Newton iteration. Each iteration is one cycle on a moving arm.
#include <benchmark/benchmark.h>

#include <cmath>
#include <utility>

#include "ctl/binding.h"
#include "ctl/parameters.h"
#include "ctl_host/host_runtime.h"
#include "ctl_host/machine_data.h"
#include "ctl_host/temp_dir.h"
#include "working_equipment/opWE_Geo.h"

namespace {

void Geometry(int type) {
  const std::pair<kcg_real*, kcg_real> common[] = {
      {&CRWEGeo_Fmin, 500}, {&CRWEGeo_Fmax, 900}, {&CRWEGeo_Z0, 1000}, {&CRWEGeo_ZMAX, 2000},
      {&CRWEGeo_ZZ0, 700}, {&CRWEGeo_ZZMAX, 2200}, {&CRWEGeo_HADP, 1500}, {&CRWEGeo_L3, 2800},
      {&CRWEGeo_wHA0, -0.5f}, {&CRWEGeo_gamma0, 0.5f}, {&CRWEGeo_K01, 1.8e6f}, {&CRWEGeo_K02, 2.61e6f},
      {&CRWEGeo_K07, 1.0f}, {&CRWEGeo_K28, 3.5f}, {&CRWEGeo_K29, 740000}, {&CRWEGeo_K30, 700000},
      {&CRWEGeo_K12, 300}, {&CRWEGeo_K13, 2.4f}, {&CRWEGeo_K17, 2.05e6f}, {&CRWEGeo_K18, 840000},
      {&CRWEGeo_K14, 400}, {&CRWEGeo_K15, 650000}, {&CRWEGeo_K16, 560000}, {&CRWEGeo_K20, 490000},
      {&CRWEGeo_K23, 1400}, {&CRWEGeo_K26, 160000}, {&CRWEGeo_K27, 800}, {&CRWEGeo_K33, 300},
      {&CRWEGeo_K34, 900}, {&CRWEGeo_K35, 0}, {&CRWEGeo_EpsMin, 0.8f}, {&CRWEGeo_EpsMax, 2.6f},
      {&CRWEGeo_gammaMax, 1.2f}, {&CRWEGeo_K31, 300000}, {&CRWEGeo_K32, 0.3f}};
  for (const auto& [value, v] : common) *value = v;
  CDWEGeo_KinematicsType = type;
}

void BM_opWE_Geo(benchmark::State& state) {
  ctl_host::TempDir dir;
  ctl_host::HostRuntime rt(ctl_host::HostRuntime::Options{dir.path()});
  rt.Bind(sc_app_init);
  rt.SetRecording(false);
  ctl_host::MachineData data;
  data.AddTrigonometry();
  data.Install(rt);
  Geometry(static_cast<int>(state.range(0)));
  static outC_opWE_Geo op;
  opWE_Geo_init(&op);
  int n = 0;
  for (auto _ : state) {
    const float gamma = 20.0f + static_cast<float>(n % 400) * 0.05f, omega = 150.0f - static_cast<float>(n % 300) * 0.05f;
    opWE_Geo(gamma, omega, kcg_false, 0, 0, 150, 40, 90, 20, 1000, &op);
    benchmark::DoNotOptimize(op.F_percent);
    ++n;
  }
}
BENCHMARK(BM_opWE_Geo)->Arg(1)->Arg(2)->Arg(3);

// The Z-bar's forward chain, the telescope's and two P Newton steps in doubles with libm.
double ZBarLibm(double g, double o) {
  const double lhz = std::sqrt(2.61e6 - 1.8e6 * std::cos(g + 0.5));
  const double f = std::sqrt(740000 - 700000 * std::cos(3.5 - o));
  const double phi1 = 1.5 * M_PI - o, d1 = std::sqrt(650000 - 560000 * std::cos(phi1));
  const double t1 = std::asin(400 / d1 * std::sin(phi1));
  const double phi2 = 2.4 - (g - 0.5), d2 = std::sqrt(2.05e6 - 840000 * std::cos(phi2));
  const double t2 = std::asin(300 / d2 * std::sin(phi2));
  const double lkz = std::sqrt(d1 * d1 + d2 * d2 - 2 * d1 * d2 * std::cos(M_PI / 2 - t1 - t2));
  const double a0 = std::acos((d1 * d1 + lkz * lkz - d2 * d2) / (2 * d1 * lkz));
  return lhz + f + lkz + a0 + 1500 - 2800 * std::cos(g - 0.5);
}

double PNewtonLibm(double eps, double g, double target) {
  const auto omega = [g](double e) {
    const double phi = e - (g - 0.5), l = std::sqrt(90000 + 810000 - 540000 * std::cos(phi));
    return phi + std::acos((l * l + 810000 - 90000) / (1800 * l));
  };
  for (int i = 0; i < 2; ++i) {
    const double r = omega(eps) - target, slope = (omega(eps + 0.17453292) - target - r) / 0.17453292;
    eps = std::fmin(2.6, std::fmax(0.8, eps - r / slope));
  }
  return eps;
}

void BM_Libm(benchmark::State& state) {
  int n = 0;
  double eps = 1.5;
  for (auto _ : state) {
    const double g = 0.35 + (n % 400) * 0.0009, o = 2.6 - (n % 300) * 0.0009;
    if (state.range(0) == 1) {
      benchmark::DoNotOptimize(ZBarLibm(g, o));
    } else {
      eps = PNewtonLibm(eps, g, o);
      benchmark::DoNotOptimize(eps);
    }
    ++n;
  }
}
BENCHMARK(BM_Libm)->Arg(1)->Arg(2);

void BM_PNewton(benchmark::State& state) {
  ctl_host::TempDir dir;
  ctl_host::HostRuntime rt(ctl_host::HostRuntime::Options{dir.path()});
  rt.Bind(sc_app_init);
  rt.SetRecording(false);
  ctl_host::MachineData data;
  data.AddTrigonometry();
  data.Install(rt);
  Geometry(2);
  static outC_CalcPKin_Omega_Iteration2Fby_geoF_P_2 it;
  CalcPKin_Omega_Iteration2Fby_init_geoF_P_2(&it);
  int n = 0;
  for (auto _ : state) {
    const float g = 0.35f + static_cast<float>(n % 400) * 0.0009f, o = 2.6f - static_cast<float>(n % 300) * 0.0009f;
    CalcPKin_Omega_Iteration2Fby_geoF_P_2(g, o, &it);
    benchmark::DoNotOptimize(it.eps);
    ++n;
  }
}
BENCHMARK(BM_PNewton);

}  // namespace
BENCHMARK_MAIN();
