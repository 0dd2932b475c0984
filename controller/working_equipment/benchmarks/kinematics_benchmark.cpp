// The kinematics on the run-time's trigonometric tables beside the same work on libm doubles, both on
// the linkage fixtures of the point model (testing/geometry/) and on the model's own poses: the
// geometry operator per family (1 Z-bar, 2 P-kinematics, 3 telescopic boom) against a reference that
// does all the operator does (every transform of the family, the stroke and F scales, the cylinder
// forces with their hystereses), one P-kinematics Newton iteration, and one cycle of all the
// kinematics the working equipment runs (the geometry operator, the look-ahead, the two limit
// calculations and the bucket-up automatic) as a share of the 15 ms period with its allocations.
// Each iteration is one cycle on a moving arm.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "ctl/binding.h"
#include "ctl/parameters.h"
#include "ctl_host/counting_new.h"
#include "ctl_host/host_runtime.h"
#include "ctl_host/machine_data.h"
#include "ctl_host/temp_dir.h"
#include "we_geometry.h"
#include "working_equipment/EHFunctions.h"
#include "working_equipment/geoF_Z.h"
#include "working_equipment/opWE_Geo.h"
#include "working_equipment/pkCalcGeoLF.h"

namespace {

// Degrees per radian: multiplying by it gives degrees and dividing gives radians.
constexpr double kDeg = 180.0 / M_PI;
// Indexed by the kinematics type, which counts from 1, so entry 0 only fills the gap.
const char* const kFamilies[] = {"", "zbar", "pkin", "tele"};

// Finds the parameter by a linear search over the table and writes through its untyped pointer.
// The kind letter decides the type written, so an 'R' value is stored as a real and a 'D' value is
// truncated to an integer; another kind is left as it was. A name the table does not have aborts
// the run, so a misspelt fixture entry cannot pass unnoticed.
void SetGlobal(const std::string& name, double value) {
  const ctl::ParameterInfo* info = ctl::Parameters();
  for (int i = 0; i < ctl::kParameterCount; ++i, ++info) {
    if (name != info->name) continue;
    if (info->kind == 'R') *static_cast<kcg_real*>(info->global) = static_cast<kcg_real>(value);
    if (info->kind == 'D') *static_cast<kcg_int*>(info->global) = static_cast<kcg_int>(value);
    return;
  }
  std::abort();
}

// The family's correction values, the forces' cylinder data, and the model's poses (degrees).
struct Family {
  we_testing::GeometryValues values;
  // Parallel arrays: index i in all three is one pose, which is why the benchmarks wrap their
  // counter on the size of first alone.
  std::vector<float> first, second, extension;
};

// Writes the family into the process-wide parameters as well as into the returned record, so the
// operators work on whichever family was loaded last. Each benchmark therefore loads its own
// family before its loop.
Family Load(int type) {
  Family f;
  f.values = we_testing::LoadGeometryValues(WE_GEOMETRY, kFamilies[type]);
  // The cylinder diameters and full-scale forces given here appear again as plain numbers in
  // Forces::Run (120/70, 140/80, 300, 250, 150). Change both together, or the reference no longer
  // computes what the operator is set up for.
  f.values.insert(f.values.end(), {{"CRWEGeo_DK", 120}, {"CRWEGeo_DKS", 70}, {"CRWEGeo_DDK", 140},
                                   {"CRWEGeo_DDKS", 80}, {"CRWEGeo_FHZmax", 300}, {"CRWEGeo_FKZmax", 250},
                                   {"CRWEGeo_FVBLmax", 150}, {"CDWEGeo_KinematicsType", type}});
  for (const auto& [name, value] : f.values) SetGlobal(name, value);
  const we_testing::GeometryGrid grid = we_testing::LoadGeometryGrid(WE_GEOMETRY, kFamilies[type]);
  const bool tele = type == 3;
  // The second angle of a pose is alpha for the telescopic boom and omega for the other two
  // families.
  const int a = grid.Column("gamma"), b = grid.Column(tele ? "alpha" : "omega");
  for (const auto& pt : grid.points) {
    // The grid holds radians while the operator takes degrees. The boom extension is a length and
    // passes through unconverted.
    f.first.push_back(static_cast<float>(pt[a] * kDeg));
    f.second.push_back(static_cast<float>(pt[b] * kDeg));
    f.extension.push_back(tele ? static_cast<float>(pt[grid.Column("L")]) : 0.0f);
  }
  return f;
}

struct Runtime {
  Runtime() : rt(ctl_host::HostRuntime::Options{dir.path()}) {
    rt.Bind(sc_app_init);
    // Recording is switched off so that logging calls does not count towards the measured time.
    rt.SetRecording(false);
    ctl_host::MachineData data;
    data.AddTrigonometry();
    data.Install(rt);
  }
  // Must stay declared before rt: members are built in declaration order and rt's options need the
  // directory's path. Destruction runs the other way, so the directory outlives the run-time that
  // uses it.
  ctl_host::TempDir dir;
  ctl_host::HostRuntime rt;
};

// ---- the reference: the operator's work in doubles with libm --------------------------------

struct K {
  // Picks out the numbered constants by name: nine characters of prefix and exactly two digits, so
  // a name ending in K07 fills k[7]. The length test keeps longer names that merely start alike
  // away from std::stoi, and the number must stay below 36, the size of the array.
  explicit K(const we_testing::GeometryValues& v) : values(v) {
    for (const auto& [name, value] : v) {
      if (name.rfind("CRWEGeo_K", 0) == 0 && name.size() == 11) k[std::stoi(name.substr(9))] = value;
    }
  }
  // A value the family's fixture does not have reads as 0.
  double Get(const char* name) const {
    for (const auto& [n, value] : values) {
      if (n == name) return value;
    }
    return 0;
  }
  // Must stay the first member, since the initialisers of the named constants below call Get,
  // which searches this list.
  we_testing::GeometryValues values;
  // The numbering belongs to the family: K23 is a factor on a diagonal in the Z-bar's inversion,
  // but the constant term under a root in the telescopic boom. Numbers the fixture lacks stay 0.
  double k[36] = {};
  // Looked up once at construction, so that no string comparison falls into the timed loops.
  double wha0 = Get("CRWEGeo_wHA0"), gamma0 = Get("CRWEGeo_gamma0"), hadp = Get("CRWEGeo_HADP");
  double l3 = Get("CRWEGeo_L3"), f_min = Get("CRWEGeo_Fmin"), f_max = Get("CRWEGeo_Fmax");
  double z0 = Get("CRWEGeo_Z0"), zmax = Get("CRWEGeo_ZMAX"), zz0 = Get("CRWEGeo_ZZ0"), zzmax = Get("CRWEGeo_ZZMAX");
  double z4_0 = Get("CRWEGeo_Z4_0"), z4_max = Get("CRWEGeo_Z4_MAX");
  double eps_min = Get("CRWEGeo_EpsMin"), eps_max = Get("CRWEGeo_EpsMax"), gamma_max = Get("CRWEGeo_gammaMax");
};

// Clamps x to the span between x1 and x2, whichever is larger, then interpolates. With x = 25 on
// 20..40 mapped to 100..0 the result is 5 / 20 * (0 - 100) + 100 = 75. Equal end points return y1
// instead of dividing by zero.
double Scale(double x, double x1, double x2, double y1, double y2) {
  x = std::fmin(std::fmax(x, std::fmin(x1, x2)), std::fmax(x1, x2));
  return x1 == x2 ? y1 : (x - x1) / (x2 - x1) * (y2 - y1) + y1;
}

// The cylinder forces with the held tilt force near the stroke ends, as the operator computes them.
struct Forces {
  // Latches that carry over from cycle to cycle, so one Forces object has to live through a whole
  // benchmark run.
  bool first = true, upper = false, lower = false, f_upper = false, f_lower = false, f_up_h = false, f_lo_h = false;
  // The tilt force last seen while the stroke was away from both ends.
  double held = 0;
  double Run(double lp, double lr, double tp, double tr, double a, double b, double stroke, double f_pc, const K& k) {
    // Pressure on the full piston area less the return pressure on the ring around the rod. With
    // bar and millimetres the factor 1e-4 gives kilonewtons: 150 and 40 bar on the 120/70 cylinder
    // give (150 * 11310 - 40 * 7461) * 1e-4, about 139.8, which is 46.6 percent of 300.
    const auto force = [](double p, double r, double d, double ds) {
      const double area = d * d * M_PI / 4;
      return (p * area - r * (area - ds * ds * M_PI / 4)) * 1e-4;
    };
    const double lift = force(lp, lr, 120, 70), tilt = force(tp, tr, 140, 80);
    // Set above 98 and kept down to 96, with the mirror image at 2 and 4. A stroke of 97 thus
    // counts as the end when coming from 99, but not when rising from 95.
    upper = stroke > 98 || (upper && stroke >= 96);
    lower = stroke < 2 || (lower && stroke <= 4);
    // Near an end the held force freezes at its last mid-stroke value. The very first cycle takes
    // the measured force wherever the stroke stands, because there is nothing older to hold.
    if ((!upper && !lower) || first) held = tilt;
    f_up_h = f_pc > 99.5 || (f_up_h && f_pc >= 99);
    f_lo_h = f_pc < 0.5 || (f_lo_h && f_pc <= 1);
    // The F latches lift that freeze. They can only set while the stroke is short of its end, but
    // once set they last as long as F stays in its own hysteresis band, even if the stroke then
    // reaches the end.
    f_upper = !first && f_up_h && (f_upper || stroke < 99);
    f_lower = !first && f_lo_h && (f_lower || stroke > 1);
    first = false;
    const double torque = ((f_upper || f_lower) ? tilt : held) * k.k[14] * std::sin(a) * 0.001;
    const double bucket = torque / (k.k[22] * std::sin(b) * 0.0005);
    // Adding the four percentages up makes every force matter to the returned value, so the
    // optimiser cannot drop part of the work.
    return bucket / 150 * 100 + torque / (250 * k.k[14] * 0.001) * 100 + tilt / 250 * 100 + lift / 300 * 100;
  }
};

// The Z-bar's tilt chain (LKZ and a0) and bucket chain (SW and b0), angles in radians.
struct ZTilt {
  double lkz, a0;
};
// Two triangles, one fixed by omega and one by gamma, give the diagonals d1 and d2; the angle left
// between them then gives LKZ by a third cosine rule, and a0 follows from that rule turned round.
ZTilt ZTiltLibm(const K& c, double g, double o) {
  const double* k = c.k;
  // The constants stand where the cosine rule has the sum of squares and the double product of two
  // sides: sides 3 and 4 would be stored as 25 and 24, and a right angle between them gives 5.
  const double phi1 = 1.5 * M_PI - o, d1 = std::sqrt(k[15] - k[16] * std::cos(phi1));
  const double t1 = std::asin(k[14] / d1 * std::sin(phi1));
  const double phi2 = k[13] - (g + c.wha0), d2 = std::sqrt(k[17] - k[18] * std::cos(phi2));
  const double t2 = std::asin(k[12] / d2 * std::sin(phi2));
  const double lkz = std::sqrt(d1 * d1 + d2 * d2 - 2 * d1 * d2 * std::cos(M_PI / 2 - t1 - t2));
  return {lkz, std::acos((d1 * d1 + lkz * lkz - d2 * d2) / (2 * d1 * lkz)) - M_PI / 2 - t1 + o};
}
struct ZBucket {
  double sw, b0;
};
// Solves the linkage in two halves joined by the diagonal e2. Both results are radians, so callers
// multiply sw by kDeg. The forward transform and the electro-hydraulic reference share this
// function.
ZBucket ZBucketLibm(const K& c, double g, double o) {
  const double* k = c.k;
  const double phi = o + k[9], e1 = std::sqrt(k[7] - k[8] * std::cos(phi));
  const double s1 = std::asin(k[11] / e1 * std::sin(phi));
  // Splitting e1 into x and y keeps the sign of psi: s2 turns negative with it, which a cosine
  // rule for e2 and an arc cosine would lose.
  const double psi = (k[10] - o) - s1, x = e1 * std::sin(psi), y = k[6] - e1 * std::cos(psi);
  const double e2 = std::sqrt(x * x + y * y);
  const double t3 = std::acos((k[3] - e2 * e2) / k[4]);
  const double t4 = std::asin(k[5] / e2 * std::sin(t3)), s2 = std::asin(x / e2);
  return {(g + c.wha0) - (M_PI - t3 - t4 - s2), M_PI - (k[10] - o) - s2 - t4};
}

// Type 1: every Z-bar forward transform, the scales and the forces.
double ZBarLibm(const K& c, double gamma_deg, double omega_deg, Forces& forces) {
  const double* k = c.k;
  const double g = gamma_deg / kDeg, o = omega_deg / kDeg;
  const ZTilt tilt = ZTiltLibm(c, g, o);
  const double lkz_pc = Scale(tilt.lkz, c.zz0, c.zzmax, 0, 100);
  const double hsdp = c.hadp - c.l3 * std::cos(g + c.wha0);
  const double lhz = std::sqrt(k[2] - k[1] * std::cos(g + c.gamma0));
  const double lhz_pc = Scale(lhz, c.z0, c.zmax, 0, 100);
  const double f = std::sqrt(k[29] - k[30] * std::cos(k[28] - o));
  const ZBucket bucket = ZBucketLibm(c, g, o);
  const double f_pc = Scale(f, c.f_min, c.f_max, 0, 100);
  // Unlike f_pc, the per mille value is not clamped: with limits 100 and 300, an F of 350 reads
  // 100 percent but 1250 per mille.
  const double f_pm = (f - c.f_min) / (c.f_max - c.f_min) * 1000;
  return lhz + lhz_pc + tilt.lkz + lkz_pc + hsdp + bucket.sw * kDeg + f_pm +
         forces.Run(150, 40, 90, 20, tilt.a0, bucket.b0, lkz_pc, f_pc, c);
}

// The electro-hydraulic functions' transforms of one cycle (see ElectroHydraulicCalls below).
double ElectroHydraulicLibm(const K& c, double g, double o, double f, double lhz, double lkz) {
  const double* k = c.k;
  double out = 0, sw[2] = {0, 0};
  for (int i = 0; i < 3; ++i) {
    const double oi = o + 0.05 * i;
    const double b = ZBucketLibm(c, g, oi).sw;
    // Only the first two bucket angles are kept, because only two are turned back into omega
    // below.
    if (i < 2) sw[i] = b;
    out += b * kDeg + Scale(ZTiltLibm(c, g, oi).lkz, c.zz0, c.zzmax, 0, 100);
  }
  for (int i = 0; i < 2; ++i) {
    const double theta = g - sw[i] + c.wha0, d1 = std::sqrt(k[24] - k[25] * std::cos(theta));
    const double psi = M_PI / 2 - std::asin(k[5] * std::sin(theta) / d1);
    const double d2 = std::sqrt(k[20] + d1 * d1 - k[23] * d1 * std::cos(psi));
    const double t2 = std::acos((d2 * d2 + d1 * d1 - k[20]) / (2 * d1 * d2));
    out += k[19] - std::acos((k[21] + d2 * d2) / d2 / k[22]) - t2 - psi;
    const double fi = f + 10 * i;
    // The F formula of ZBarLibm solved for omega. The arc cosine returns 0 to pi, so this picks
    // the solution with omega not above K28.
    out += k[28] - std::acos((k[29] - fi * fi) / k[30]);
  }
  // The lift length alone fixes gamma, so it has to be solved first; the tilt length can only be
  // turned into omega once gamma has given d2.
  const double gamma = std::acos((k[2] - lhz * lhz) / k[1]) - c.gamma0;
  const double phi = k[13] - (gamma + c.wha0), d2 = std::sqrt(k[17] - k[18] * std::cos(phi));
  const double t2 = std::asin(k[12] / d2 * std::sin(phi));
  const double d1 = std::sqrt(d2 * d2 + k[20] - k[23] * d2 * std::sin(t2));
  const double c1 = std::acos((k[20] - d2 * d2 + d1 * d1) / (k[23] * d1));
  const double c2 = std::acos((d1 * d1 + k[26] - lkz * lkz) / (k[27] * d1));
  return out + gamma + 1.5 * M_PI - c1 - c2;
}

// Type 2: the warm-started iteration's two Newton steps of two chain evaluations each, the lift
// cylinder, F, the scales and the forces.
struct PLibm {
  // Kept between calls as the warm start. A negative value means that no start value exists yet.
  double eps = -1;
  struct Chain {
    double lkz, omega, phi;
  };
  // Evaluates the linkage for a trial eps: the cosine rule on the sides K33 and K34 gives lkz, and
  // omega is eta plus the angle between K34 and lkz. It keeps no state, so BM_PNewtonLibm can call
  // it directly.
  static Chain At(const K& c, double e, double g) {
    const double eta = e - (g + c.wha0), phi = eta + c.k[35], a = c.k[33], b = c.k[34];
    const double lkz = std::sqrt(a * a + b * b - 2 * a * b * std::cos(phi));
    return {lkz, eta + std::acos((lkz * lkz + b * b - a * a) / (2 * b * lkz)), phi};
  }
  double Run(const K& c, double gamma_deg, double omega_deg, Forces& forces) {
    const double g = gamma_deg / kDeg, target = omega_deg / kDeg, h = 0.17453292;
        // The first guess shifts eps_max by the distance of gamma from its maximum, so it equals
        // eps_max at the highest lift angle.
        if (eps < 0) eps = c.eps_max - c.gamma_max + g;
    Chain at{};
    // A fixed two steps instead of a convergence test keeps the cost of each cycle the same; the
    // start value from the previous pose makes up for the low count.
    for (int i = 0; i < 2; ++i) {
      at = At(c, eps, g);
      // The slope is a forward difference over h, which is 10 degrees in radians. This costs a
      // second chain evaluation per step but needs no derivative.
      const double r = at.omega - target, slope = (At(c, eps + h, g).omega - target - r) / h;
      const double next = eps - r / slope;
      // A root or arc cosine outside its domain yields NaN, which passes the test against zero, so
      // the finite check is needed too. A rejected step leaves eps unchanged, and an accepted one
      // stays within eps_min and eps_max.
      if (slope != 0 && std::isfinite(next)) eps = std::fmin(c.eps_max, std::fmax(c.eps_min, next));
    }
    // The same length scaled both ways: a quarter of the way from zz0 to zzmax gives 75 reversed
    // and 25 forward. The force calculation takes the reversed one as its stroke.
    const double lkz_rev = Scale(at.lkz, c.zz0, c.zzmax, 100, 0), lkz_pc = Scale(at.lkz, c.zz0, c.zzmax, 0, 100);
    const double lhz = std::sqrt(c.k[2] - c.k[1] * std::cos(g + c.gamma0));
    const double hsdp = c.hadp - c.l3 * std::cos(g + c.wha0);
    const double f = std::sqrt(c.k[30] - c.k[31] * std::cos(at.phi + c.k[32]));
    const double f_pc = Scale(f, c.f_min, c.f_max, 100, 0);
    const double f_pm = (f - c.f_min) / (c.f_max - c.f_min) * 1000;
    return lhz + Scale(lhz, c.z0, c.zmax, 0, 100) + lkz_pc + lkz_rev + hsdp + f_pm +
           forces.Run(150, 40, 20, 90, 0, 0, lkz_rev, f_pc, c);
  }
};

// Type 3: the boom's cylinders, the two four-bars, the scales and the forces.
double TeleLibm(const K& c, double gamma_deg, double alpha_deg, double extension, Forces& forces) {
  const double* k = c.k;
  const double g = gamma_deg / kDeg, a = alpha_deg / kDeg;
  // Takes the squared diagonal from the cosine rule, then the angle on either side of it. Keeping
  // q squared saves squaring the root again in both arc cosines.
  const auto four_bar = [](double x, double sum, double product, double ka, double k2a, double kb, double k2b,
                           double& a1, double& a2) {
    const double q = sum - product * std::cos(x), d = std::sqrt(q);
    a1 = std::acos((ka + q) / d / k2a);
    a2 = std::acos((q + kb) / d / k2b);
  };
  const double lagz = std::sqrt(k[23] - k[24] * std::cos(g + k[25]));
  double a1 = 0, a2 = 0;
  four_bar(a, k[27], k[26], k[30], k[31], k[28], k[29], a1, a2);
  // The cosine makes the diagonal the same for alpha and -alpha, and an arc cosine carries no
  // sign, so the side has to be chosen here by adding or subtracting a2.
  const double o = a >= 0 ? k[32] + a1 - a2 : k[32] + a1 + a2;
  const double lkz = std::sqrt(k[5] - k[6] * std::cos(k[7] - o));
  const double hsdp = c.hadp - k[3] * std::cos(g + k[4]) - extension * std::cos(g + c.wha0);
  // The terms stand the other way round than in the other two families, so this family's K1 term
  // has to exceed K2 or the root is NaN.
  const double lhz = std::sqrt(k[1] * std::cos(g + c.gamma0) - k[2]);
  four_bar(k[10] - o, k[8], k[9], k[11], k[12], k[13], k[14], a1, a2);
  const double sw = g + k[15] + a1 - a2;
  const double lkz_pc = Scale(lkz, c.zz0, c.zzmax, 0, 100);
  return lagz + Scale(lagz, c.z4_0, c.z4_max, 0, 100) + lkz + lkz_pc + hsdp + lhz +
         Scale(lhz, c.z0, c.zmax, 0, 100) + sw * kDeg + forces.Run(150, 40, 20, 90, 0, 0, lkz_pc, 0, c);
}

// ---- the benchmarks -------------------------------------------------------------------------

void BM_opWE_Geo(benchmark::State& state) {
  Runtime env;
  const Family f = Load(static_cast<int>(state.range(0)));
  static outC_opWE_Geo op;
  // The benchmark library may call this function several times while it looks for an iteration
  // count, and the static context survives between those calls, so it is initialised anew each
  // time.
  opWE_Geo_init(&op);
  std::size_t n = 0;
  for (auto _ : state) {
    const std::size_t i = n++ % f.first.size();
    opWE_Geo(f.first[i], f.second[i], kcg_false, 0, 0, 150, 40, 90, 20, f.extension[i], &op);
    benchmark::DoNotOptimize(op.F_percent);
  }
}
BENCHMARK(BM_opWE_Geo)->Arg(1)->Arg(2)->Arg(3);

void BM_Libm(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  const Family f = Load(type);
  const K k(f.values);
  // Forces and the Newton state live outside the loop, so hystereses and warm start carry over
  // from pose to pose.
  Forces forces;
  PLibm p;
  std::size_t n = 0;
  for (auto _ : state) {
    const std::size_t i = n++ % f.first.size();
    const double g = f.first[i], o = f.second[i];
    double out = 0;
    if (type == 1) out = ZBarLibm(k, g, o, forces);
    if (type == 2) out = p.Run(k, g, o, forces);
    if (type == 3) out = TeleLibm(k, g, o, f.extension[i], forces);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_Libm)->Arg(1)->Arg(2)->Arg(3);

void BM_PNewton(benchmark::State& state) {
  Runtime env;
  const Family f = Load(2);
  static outC_CalcPKin_Omega_Iteration2Fby_geoF_P_2 it;
  CalcPKin_Omega_Iteration2Fby_init_geoF_P_2(&it);
  std::size_t n = 0;
  for (auto _ : state) {
    const std::size_t i = n++ % f.first.size();
    // The iteration takes radians, so the poses stored in degrees are converted back inside the
    // loop.
    CalcPKin_Omega_Iteration2Fby_geoF_P_2(f.first[i] / static_cast<float>(kDeg), f.second[i] / static_cast<float>(kDeg),
                                          &it);
    benchmark::DoNotOptimize(it.eps);
  }
}
BENCHMARK(BM_PNewton);

// The iteration's two Newton steps alone, in libm doubles.
void BM_PNewtonLibm(benchmark::State& state) {
  const Family f = Load(2);
  const K k(f.values);
  // The same first guess as PLibm::Run, taken from the first pose; afterwards eps is carried
  // through the loop.
  double eps = k.eps_max - k.gamma_max + f.first[0] / kDeg;
  std::size_t n = 0;
  for (auto _ : state) {
    const std::size_t i = n++ % f.first.size();
    const double g = f.first[i] / kDeg, target = f.second[i] / kDeg, h = 0.17453292;
    for (int step = 0; step < 2; ++step) {
      const double r = PLibm::At(k, eps, g).omega - target;
      const double slope = (PLibm::At(k, eps + h, g).omega - target - r) / h, next = eps - r / slope;
      if (slope != 0 && std::isfinite(next)) eps = std::fmin(k.eps_max, std::fmax(k.eps_min, next));
    }
    benchmark::DoNotOptimize(eps);
  }
}
BENCHMARK(BM_PNewtonLibm);

// All the kinematics of one working-equipment cycle, per family: the geometry operator, the
// look-ahead, the two limit calculations and the bucket-up automatic as the module's benchmark root
// runs them, and the electro-hydraulic functions' own transforms (bucket angle and stroke three
// times, two bucket-angle and two F inversions, one inversion of both cylinders), about 100 table
// look-ups in all; time as a share of the 15 ms period and heap allocations per cycle.
struct ElectroHydraulicCalls {
  // One context for each call, since the results of the first two forward transforms are read
  // again by the inversions.
  outC_Vor_Gamma_Omega2SW_LKZPc_geoF_Z sw[3];
  outC_Rueck_Gamma_SW2Omega_geoF_Z from_sw[2];
  outC_Rueck_F2Omega_geoF_Z from_f[2];
  outC_Rueck_LHZ_LKZ2Gamma_Ommega_geoF_Z from_lengths;
  void Init() {
    for (auto& r : sw) Vor_Gamma_Omega2SW_LKZPc_init_geoF_Z(&r);
    for (auto& r : from_sw) Rueck_Gamma_SW2Omega_init_geoF_Z(&r);
    for (auto& r : from_f) Rueck_F2Omega_init_geoF_Z(&r);
    Rueck_LHZ_LKZ2Gamma_Ommega_init_geoF_Z(&from_lengths);
  }
  void Run(float gamma, float omega, const outC_opWE_Geo& geo) {
    // Has to run before the loop below, which feeds SW_deg of the first two results back in as
    // radians.
    for (int i = 0; i < 3; ++i) Vor_Gamma_Omega2SW_LKZPc_geoF_Z(gamma, omega + 0.05f * static_cast<float>(i), &sw[i]);
    for (int i = 0; i < 2; ++i) {
      Rueck_Gamma_SW2Omega_geoF_Z(gamma, sw[i].SW_deg / static_cast<float>(kDeg), &from_sw[i]);
      Rueck_F2Omega_geoF_Z(geo.F + 10.0f * static_cast<float>(i), &from_f[i]);
    }
    Rueck_LHZ_LKZ2Gamma_Ommega_geoF_Z(geo.LHZ, geo.LKZ, &from_lengths);
  }
};

void BM_KinematicsCycle(benchmark::State& state) {
  Runtime env;
  const Family f = Load(static_cast<int>(state.range(0)));
  static outC_opWE_Geo geo;
  static outC_Gamma_OmegaLF_pkCalcGeoLF look_ahead;
  static outC_LKZ_SW_MinMax_pkCalcGeoLF limits[2];
  static outC_BucketUpEPDAuto_EHFunctions bucket_up;
  static ElectroHydraulicCalls eh;
  opWE_Geo_init(&geo);
  Gamma_OmegaLF_init_pkCalcGeoLF(&look_ahead);
  for (auto& l : limits) LKZ_SW_MinMax_init_pkCalcGeoLF(&l);
  BucketUpEPDAuto_init_EHFunctions(&bucket_up);
  eh.Init();
  std::size_t n = 0;
  // One body for both the timed loop and the allocation count, so the two counters describe the
  // same work.
  const auto cycle = [&] {
    const std::size_t i = n++ % f.first.size();
    const float lift = f.first[i] / static_cast<float>(kDeg);
    opWE_Geo(f.first[i], f.second[i], kcg_false, 0, 0, 150, 40, 90, 20, f.extension[i], &geo);
    Gamma_OmegaLF_pkCalcGeoLF(50, 40, 50, geo.LHZ_percent, geo.LKZ, &look_ahead);
    LKZ_SW_MinMax_pkCalcGeoLF(lift, &limits[0]);
    // The second limit calculation uses the predicted lift angle, so the look-ahead must already
    // have run, and that in turn needs the geometry operator's outputs of this cycle.
    LKZ_SW_MinMax_pkCalcGeoLF(look_ahead.gamma, &limits[1]);
    BucketUpEPDAuto_EHFunctions(geo.LKZ_percent, 30, lift, 0.5f, 40, kcg_false, 20, &bucket_up);
    eh.Run(lift, f.second[i] / static_cast<float>(kDeg), geo);
    benchmark::DoNotOptimize(bucket_up);
    benchmark::DoNotOptimize(eh);
  };
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) cycle();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  // Seconds per cycle over the 0.015 s period: 15 microseconds per cycle gives 0.1 percent.
  state.counters["period_percent"] = elapsed.count() / static_cast<double>(state.iterations()) / 0.015 * 100;
  // Counted after the timed loop, so allocations made only in the first cycles are left out and
  // the counting does not touch the elapsed time.
  const uint64_t before = ctl_host::Allocations();
  for (int i = 0; i < 1000; ++i) cycle();
  state.counters["allocations_per_cycle"] = static_cast<double>(ctl_host::Allocations() - before) / 1000;
}
BENCHMARK(BM_KinematicsCycle)->Arg(1)->Arg(2)->Arg(3);

// The electro-hydraulic functions' Z-bar transforms of one cycle (69 table look-ups) beside libm.
void BM_ElectroHydraulicCalls(benchmark::State& state) {
  Runtime env;
  const Family f = Load(1);
  const K k(f.values);
  static outC_opWE_Geo geo;
  static ElectroHydraulicCalls eh;
  opWE_Geo_init(&geo);
  eh.Init();
  const bool libm = state.range(0) == 1;
  std::size_t n = 0;
  for (auto _ : state) {
    const std::size_t i = n++ % f.first.size();
    const float g = f.first[i] / static_cast<float>(kDeg), o = f.second[i] / static_cast<float>(kDeg);
    if (libm) {
      benchmark::DoNotOptimize(ElectroHydraulicLibm(k, g, o, 1100.0, 1200.0, 1100.0));
    } else {
      // The geometry operator does not run here; its record only carries the same three fixed
      // lengths that the libm branch receives.
      geo.F = 1100.0f, geo.LHZ = 1200.0f, geo.LKZ = 1100.0f;
      eh.Run(g, o, geo);
      benchmark::DoNotOptimize(eh);
    }
  }
}
BENCHMARK(BM_ElectroHydraulicCalls)->ArgName("libm")->Arg(0)->Arg(1);

}  // namespace
BENCHMARK_MAIN();
