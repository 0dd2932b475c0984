// Correction values are outside input: random and degenerate geometry sets with extreme or
// non-finite angles must leave every kinematic output finite, in bounded time: the geometry
// operator, the lift look-ahead, the bucket-angle limits and the bucket-up automatic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "ctl/parameters.h"
#include "ctl_host/machine_data.h"
#include "we_roots.h"
#include "working_equipment/EHFunctions.h"
#include "working_equipment/opWE_Geo.h"
#include "working_equipment/pkCalcGeoLF.h"

namespace we_test {
namespace {

// Runs four kinematic operators on a new set of geometry values in each cycle and counts the
// outputs that are not finite. The cycle number selects the angles, the kinematics type and the
// switches, while the geometry comes from a random generator or a degenerate pattern.
// GeometryValues gives the parameters by index so that one loop can overwrite them all. The
// operators keep their state from set to set, so a value that spoils it can also show in later
// sets.
kcg_real *GeometryValues(int i) {
  kcg_real *const values[] = {
      &CRWEGeo_K01, &CRWEGeo_K02, &CRWEGeo_K03, &CRWEGeo_K04, &CRWEGeo_K05, &CRWEGeo_K06, &CRWEGeo_K07,
      &CRWEGeo_K08, &CRWEGeo_K09, &CRWEGeo_K10, &CRWEGeo_K11, &CRWEGeo_K12, &CRWEGeo_K13, &CRWEGeo_K14,
      &CRWEGeo_K15, &CRWEGeo_K16, &CRWEGeo_K17, &CRWEGeo_K18, &CRWEGeo_K19, &CRWEGeo_K20, &CRWEGeo_K21,
      &CRWEGeo_K22, &CRWEGeo_K23, &CRWEGeo_K24, &CRWEGeo_K25, &CRWEGeo_K26, &CRWEGeo_K27, &CRWEGeo_K28,
      &CRWEGeo_K29, &CRWEGeo_K30, &CRWEGeo_K31, &CRWEGeo_K32, &CRWEGeo_K33, &CRWEGeo_K34, &CRWEGeo_K35,
      &CRWEGeo_wHA0, &CRWEGeo_gamma0, &CRWEGeo_HADP, &CRWEGeo_L3, &CRWEGeo_Z0, &CRWEGeo_ZMAX, &CRWEGeo_ZZ0,
      &CRWEGeo_ZZMAX, &CRWEGeo_Z4_0, &CRWEGeo_Z4_MAX, &CRWEGeo_Fmin, &CRWEGeo_Fmax, &CRWEGeo_EpsMin,
      &CRWEGeo_EpsMax, &CRWEGeo_gammaMax, &CRWEGeo_DK, &CRWEGeo_DKS, &CRWEGeo_DDK, &CRWEGeo_DDKS,
      &CRWEGeo_FHZmax, &CRWEGeo_FKZmax, &CRWEGeo_FVBLmax, &CREH_Length_Fmin, &CREH_Length_Fmax};
  constexpr int n = sizeof values / sizeof values[0];
  // The null pointer ends the caller's loop, so the list itself must not contain one. The index
  // must not be negative.
  return i < n ? values[i] : nullptr;
}

TEST(KinematicsBadInput, RandomAndDegenerateGeometryGivesFiniteOutputs) {
  RootPlayer p;
  ctl_host::MachineData data;
  data.AddTrigonometry();
  data.Install(p.rt());
  outC_opWE_Geo op;
  outC_Gamma_OmegaLF_pkCalcGeoLF look;
  outC_LKZ_SW_MinMax_pkCalcGeoLF limits;
  outC_BucketUpEPDAuto_EHFunctions up;
  // The fixed seed repeats the same sets in every run with the same standard library, so a set
  // number in a failure can be found again. One more draw anywhere in the cycle shifts all values
  // after it.
  std::mt19937 rng(62);
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float angles[] = {0, 45, -45, 1e6f, -1e6f, inf, -inf, nan};
  int bad = 0;
  p.SetRoot({[&] {
                opWE_Geo_init(&op);
                Load(&look, Gamma_OmegaLF_init_pkCalcGeoLF, Gamma_OmegaLF_reset_pkCalcGeoLF);
                Load(&limits, LKZ_SW_MinMax_init_pkCalcGeoLF, LKZ_SW_MinMax_reset_pkCalcGeoLF);
                Load(&up, BucketUpEPDAuto_init_EHFunctions, BucketUpEPDAuto_reset_EHFunctions);
              },
             [&](RootPlayer& rp) {
               const int set = rp.cycle();
               std::uniform_real_distribution<float> value(-3e3f, 3e3f);
               for (int i = 0; GeometryValues(i); ++i) {
                 // Every fourth set is degenerate: zeros and a few negatives.
                 float v = value(rng);
                 // In a degenerate set the indices 0, 5, 10 and so on become -1 and the rest 0.
                 // The random value is drawn all the same.
                 if (set % 4 == 0) v = (i % 5 == 0) ? -1.0f : 0.0f;
                 *GeometryValues(i) = v;
               }
               CDWEGeo_KinematicsType = 1 + set % 3;
               CXWEBuckCylLengthSens = (set / 3) % 2;
               // The two indices run like digits to base 8, so 64 sets cover every pair of angles:
               // set 10 gives gamma -45 and omega 45.
               const float gamma = angles[set % 8], omega = angles[(set / 8) % 8];
               // The geometry operator gets the angles raw, infinite and not a number included.
               opWE_Geo(gamma, omega, set % 7 == 0, gamma, omega, 100, 50, 80, 20, value(rng), &op);
               // The look-ahead, the limits and the automatic run inside opEH only, on its signals: a
               // signal that is not a number counts as 0 there, and beyond a million as a million.
               CXTeleEnable = set % 5 == 0;
               // The finite test must come before the clamp, which would hand a value that is not
               // a number straight through. Infinity therefore becomes 0, not a million.
               const auto signal = [](float v) { return std::isfinite(v) ? std::clamp(v, -1e6f, 1e6f) : 0.0f; };
               const float g = signal(gamma), w = signal(omega), g_rad = g * 0.0174533f;
               // The look-ahead takes its angles in degrees, the two operators after it take gamma
               // in radians: 45 becomes about 0.785.
               Gamma_OmegaLF_pkCalcGeoLF(50, w, 50, g, value(rng), &look);
               LKZ_SW_MinMax_pkCalcGeoLF(g_rad, &limits);
               BucketUpEPDAuto_EHFunctions(w, 50, g_rad, value(rng) / 1000, 10, set % 2, 0, &up);
               // An output is checked only if it is listed here, and its place is the number in
               // the failure message, counted from 0: output 6 is op.HSDP.
               const float outputs[] = {op.LHZ, op.LHZ_percent, op.SW, op.LKZ, op.LKZ_percent,
                                        op.LKZ_percent_work, op.HSDP, op.F, op.F_percent, op.F_permille,
                                        op.LAGZ, op.LAGZ_percent, op.forces.tilt_torque, op.forces.bucket_force,
                                        look.look_ahead, look.gamma, look.omega, look.F_percent, look.stroke,
                                        limits.LKZ_percent_Fmin, limits.LKZ_percent_Fmax, limits.SW_min,
                                        limits.SW_max, up.signal, up.speed_target};
               for (size_t k = 0; k < sizeof outputs / sizeof outputs[0]; ++k) {
                 // Every non-finite output is counted, but only the first four are reported, so
                 // one bad set does not flood the log.
                 if (!std::isfinite(outputs[k]) && ++bad < 5) {
                   ADD_FAILURE() << "output " << k << ", set " << set << " type " << CDWEGeo_KinematicsType << " γ "
                                 << gamma << " ω " << omega;
                 }
               }
             }});
  // Six passes over the 64 angle pairs: 64 leaves 1 when divided by 3, so each pair meets each
  // kinematics type twice. No time is measured; a loop that does not end would show as a run that
  // never returns.
  p.Run(64 * 6);
  EXPECT_EQ(bad, 0);
}

}  // namespace
}  // namespace we_test
