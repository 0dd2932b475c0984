// Load torque about the boom pivot from the lift and compensation cylinders, raised by up to 5 %
// while the boom is lowered from its peak, and its utilisation of the allowed torque.
#include <cmath>

#include "geoTele_fourbar.h"

using namespace geo_tele;

namespace {

// Turns cylinder pressures and lengths into a torque and compares it with the torque allowed at
// the present reach. LoadTorque_geoTele updates the peak stroke and the ramped factor, multiplies
// the factor into the torque and passes the raised torque to LoadTorqueAllowed_geoTele, which
// returns the limit; the utilisation is formed last. The init flag, the peak, the ramp and the
// restart threshold carry over between calls, so a record must stay with one boom.
constexpr kcg_real kQuarterPiE7 = 7.85398161e-08f;  // π/4 · 10⁻⁷: bar, mm, mm → kNm
constexpr kcg_real kPerGravity = 101936.799f;       // 10⁶ / 9.81

kcg_real Atan(outC_ArcTan_Trigonometrie *r, kcg_real x) {
  ArcTan_Trigonometrie(x, kcg_true, r);
  return r->out;
}

// Horizontal reach of a point at offset (u, k) from the boom pivot with the boom at β.
kcg_real Reach(kcg_real beta, kcg_real u, kcg_real k, outC_ArcTan_Trigonometrie *atan, outC_Sin_Trigonometrie *sin) {
  // Polar form of the offset: u = 3 and k = 4 give a radius of 5, turned back by 53.13°.
  return Sin(sin, beta + CRWEGeo_K50 - Atan(atan, Div(k, u))) * Sqrt_Trigonometrie_5(u * u + k * k);
}

// Piston force term of a cylinder in bar · mm² (π/4 left out).
kcg_real PressureTerm(kcg_real piston, kcg_real rod, kcg_real d, kcg_real ds) {
  // The rod side acts on the ring area and pushes back. With 100 and 10 bar, d = 100 and ds = 60
  // the term is 1000000 - 64000 = 936000, which at a 1000 mm arm makes 73.5 kNm.
  return piston * d * d - rod * (d * d - ds * ds);
}

}  // namespace

void LoadTorqueAllowed_init_geoTele(outC_LoadTorqueAllowed_geoTele *outC) {
  outC->allowed_torque = outC->allowed_load = outC->allowed_load_safety = outC->load = 0.0f;
  Each<outC_Cos_Trigonometrie, Cos_init_Trigonometrie>(outC->cos);
  Sin_init_Trigonometrie(&outC->sin_1);
  ArcTan_init_Trigonometrie(&outC->atan_2);
  Sin_init_Trigonometrie(&outC->sin_2);
  ArcTan_init_Trigonometrie(&outC->atan_3);
  Sin_init_Trigonometrie(&outC->sin_3);
}

void LoadTorqueAllowed_reset_geoTele(outC_LoadTorqueAllowed_geoTele *outC) {
  Each<outC_Cos_Trigonometrie, Cos_reset_Trigonometrie>(outC->cos);
  Sin_reset_Trigonometrie(&outC->sin_1);
  ArcTan_reset_Trigonometrie(&outC->atan_2);
  Sin_reset_Trigonometrie(&outC->sin_2);
  ArcTan_reset_Trigonometrie(&outC->atan_3);
  Sin_reset_Trigonometrie(&outC->sin_3);
}

void LoadTorqueAllowed_geoTele(kcg_real beta, kcg_real L, kcg_real phi, kcg_real torque,
                               outC_LoadTorqueAllowed_geoTele *outC) {
  // a1 to a3 are horizontal arms; multiplied by their constants they give the torques t1 to t3
  // that exist without a load.
  const kcg_real a1 = CRWEGeo_K44 * Sin(&outC->sin_1, beta + CRWEGeo_K45);
  const kcg_real t1 = CRWEGeo_K43 * a1;
  const kcg_real a2 = Reach(beta, L + CRWEGeo_K48, CRWEGeo_K49, &outC->atan_2, &outC->sin_2);
  const kcg_real t2 = CRWEGeo_K47 * a2;
  const kcg_real r = Reach(beta, L + CRWEGeo_K54, CRWEGeo_K55, &outC->atan_3, &outC->sin_3);
  const kcg_real a3 = r + CRWEGeo_K52 * Cos(&outC->cos[0], CRWEGeo_K53 + phi);
  const kcg_real t3 = CRWEGeo_K51 * a3;
  const kcg_real lever = r + CRWEGeo_K56 * Cos(&outC->cos[1], phi + CRWEGeo_K57);
  // kNm over mm becomes kilograms: 49.05 kNm left over at a lever of 2000 mm means 2500 kg.
  outC->load = Div(torque - t1 - t2 - t3, lever) * kPerGravity;
  // Moment balance about a point K46 away from the boom pivot, hence the shifted arms. The result
  // is in kN, unlike load: 100 kNm over 2000 mm gives 50 kN.
  outC->allowed_load = 1000.0f *
                       Div(CRWEGeo_K42 - CRWEGeo_K43 * (a1 - CRWEGeo_K46) - CRWEGeo_K47 * (a2 - CRWEGeo_K46) -
                               CRWEGeo_K51 * (a3 - CRWEGeo_K46),
                           lever - CRWEGeo_K46);
  outC->allowed_load_safety = Div(outC->allowed_load, CRWETeleLLMCSafetyFactor);
  // Back to the boom pivot with the full lever, so that the limit compares directly with the
  // measured torque.
  outC->allowed_torque = t1 + t2 + t3 + outC->allowed_load_safety * lever * 0.001f;
}

void LoadTorque_init_geoTele(outC_LoadTorque_geoTele *outC) {
  outC->torque = outC->allowed_torque = outC->utilisation = outC->factor = 0.0f;
  outC->init = kcg_true;
  outC->peak = 0.0f;
  LoadTorqueAllowed_init_geoTele(&outC->allowed);
  Sin_init_Trigonometrie(&outC->sin_comp);
  ArcCos_init_Trigonometrie(&outC->acos_comp);
  Sin_init_Trigonometrie(&outC->sin_lift);
  ArcCos_init_Trigonometrie(&outC->acos_lift);
  RampSimple_init_ValidatedFunctions(&outC->ramp);
  ScaleDIThresh_init_ValidatedFunctions(&outC->restart);
}

void LoadTorque_reset_geoTele(outC_LoadTorque_geoTele *outC) {
  // Makes the next call ignore the old peak, which is therefore left as it is.
  outC->init = kcg_true;
  LoadTorqueAllowed_reset_geoTele(&outC->allowed);
  Sin_reset_Trigonometrie(&outC->sin_comp);
  ArcCos_reset_Trigonometrie(&outC->acos_comp);
  Sin_reset_Trigonometrie(&outC->sin_lift);
  ArcCos_reset_Trigonometrie(&outC->acos_lift);
  RampSimple_reset_ValidatedFunctions(&outC->ramp);
  ScaleDIThresh_reset_ValidatedFunctions(&outC->restart);
}

void LoadTorque_geoTele(kcg_real LHZ, kcg_real LAGZ, kcg_real L, kcg_real lift_piston, kcg_real lift_rod,
                        kcg_real comp_piston, kcg_real comp_rod, kcg_real boom_deg, kcg_real fork_deg,
                        kcg_int angle_status, kcg_real lift_stroke, kcg_real lift_movement,
                        outC_LoadTorque_geoTele *outC) {
  // The first call after init or reset has no history and starts from the present stroke. This
  // must be read before the flag is cleared.
  const kcg_real previous_peak = outC->init ? lift_stroke : outC->peak;
  outC->init = kcg_false;
  ScaleDIThresh_ValidatedFunctions(lift_movement, -5.0f, 10.0f, &outC->restart);
  outC->peak = outC->restart.out ? lift_stroke : (lift_stroke > previous_peak ? lift_stroke : previous_peak);
  // No drop from the peak gives 1.0, a drop of 5 gives 1.05.
  const kcg_real target = ScaleAI_ValidatedFunctions(outC->peak - lift_stroke, 0.0f, 5.0f, 1.0f, 1.05f);
  RampSimple_ValidatedFunctions(target, 250, 1500, 0.05f, &outC->ramp);
  outC->factor = outC->ramp.out;

  const kcg_real theta1 =
      ACos(&outC->acos_lift, Div(CRWEGeo_K38 + LHZ * LHZ, LHZ * CRWEGeo_K39 * 2.0f));
  const kcg_real theta2 =
      ACos(&outC->acos_comp, Div(CRWEGeo_K40 + LAGZ * LAGZ, LAGZ * CRWEGeo_K41 * 2.0f));
  // sin(theta) times the fixed side is the cylinder's perpendicular distance from the pivot: 30°
  // and 800 mm give 400 mm.
  outC->torque =
      outC->factor * kQuarterPiE7 *
      (Sin(&outC->sin_lift, theta1) * CRWEGeo_K39 * PressureTerm(lift_piston, lift_rod, CRWEGeo_DK, CRWEGeo_DKS) +
       Sin(&outC->sin_comp, theta2) * CRWEGeo_K41 * PressureTerm(comp_piston, comp_rod, CRWEGeo_D4K, CRWEGeo_D4KS));

  // A non-zero status replaces the measured angle by a fixed one, which is already in radians and
  // must not be converted.
  const kcg_real fork = angle_status != 0 ? CRWEGeo_SW_Fork_parallel : GradToRad_Trigonometrie(fork_deg);
  LoadTorqueAllowed_geoTele(GradToRad_Trigonometrie(boom_deg), L, fork, outC->torque, &outC->allowed);
  outC->allowed_torque = outC->allowed.allowed_torque;
  // Divides before the limit is checked; a zero or NaN limit fails the comparison below, and a NaN
  // torque fails isfinite.
  const kcg_real utilisation = outC->torque / outC->allowed_torque * 100.0f;
  // A NaN here would read as "below every limit" downstream and switch the limitation off.
  outC->utilisation = (outC->allowed_torque > 0.0f && std::isfinite(utilisation)) ? utilisation
                                                                                 : LOAD_TORQUE_OVERLOAD_PERCENT;
}
