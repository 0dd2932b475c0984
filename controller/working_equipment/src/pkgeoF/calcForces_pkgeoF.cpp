// Lift and tilt cylinder forces from the pressures, the tilt torque at the bucket lever and the
// force at the bucket. Near the ends of the tilt stroke the end stop carries part of the load, so
// the torque uses the last force measured away from the ends, unless F itself sits at its end.
#include "ctl/parameters.h"
#include "working_equipment/pkgeoF.h"

namespace {

constexpr kcg_real kQuarterPi = 0.785398163397448f;

// Net force is the piston pressure on the full bore less the rod-side pressure on the ring left
// around the rod. With bar and mm the factor 0.0001 gives kN: 100 bar on a 200 mm piston with no
// rod-side pressure makes about 314.
kcg_real CylinderForce(kcg_real piston, kcg_real rod, kcg_real piston_d, kcg_real rod_d) {
  const kcg_real piston_area = piston_d * piston_d * kQuarterPi;
  return (piston * piston_area - rod * (piston_area - rod_d * rod_d * kQuarterPi)) * 0.0001f;
}

}  // namespace

void calcForces_init_pkgeoF(outC_calcForces_pkgeoF *outC) {
  outC->lift_force_percent = outC->tilt_force_percent = outC->tilt_torque_percent = 0.0f;
  outC->bucket_force_percent = outC->lift_force = outC->tilt_force = 0.0f;
  outC->tilt_torque = outC->bucket_force = 0.0f;
  outC->held_tilt_force = 0.0f;
  outC->init = kcg_true;
  outC->f_upper = kcg_true;
  outC->f_lower = kcg_true;
  Sin_init_Trigonometrie(&outC->sin_b);
  Sin_init_Trigonometrie(&outC->sin_a);
  FallingHysteresis_init_pwlinear_real(&outC->f_lower_hyst);
  RisingHysteresis_init_pwlinear_real(&outC->f_upper_hyst);
  FallingHysteresis_init_pwlinear_real(&outC->stroke_lower_hyst);
  RisingHysteresis_init_pwlinear_real(&outC->stroke_upper_hyst);
}

// Outputs, the held force and the F flags keep their old values here; the raised init flag makes
// the next step overwrite them.
void calcForces_reset_pkgeoF(outC_calcForces_pkgeoF *outC) {
  outC->init = kcg_true;
  Sin_reset_Trigonometrie(&outC->sin_b);
  Sin_reset_Trigonometrie(&outC->sin_a);
  FallingHysteresis_reset_pwlinear_real(&outC->f_lower_hyst);
  RisingHysteresis_reset_pwlinear_real(&outC->f_upper_hyst);
  FallingHysteresis_reset_pwlinear_real(&outC->stroke_lower_hyst);
  RisingHysteresis_reset_pwlinear_real(&outC->stroke_upper_hyst);
}

void calcForces_pkgeoF(kcg_real lift_piston, kcg_real lift_rod, kcg_real tilt_piston, kcg_real tilt_rod,
                       kcg_real angle_a, kcg_real angle_b, kcg_real tilt_stroke, kcg_real f_percent,
                       outC_calcForces_pkgeoF *outC) {
  outC->lift_force = CylinderForce(lift_piston, lift_rod, CRWEGeo_DK, CRWEGeo_DKS);
  outC->tilt_force = CylinderForce(tilt_piston, tilt_rod, CRWEGeo_DDK, CRWEGeo_DDKS);
  RisingHysteresis_pwlinear_real(98.0f, tilt_stroke, 96.0f, kcg_false, &outC->stroke_upper_hyst);
  FallingHysteresis_pwlinear_real(2.0f, tilt_stroke, 4.0f, kcg_false, &outC->stroke_lower_hyst);
  const kcg_bool first = outC->init;
  // The first step stores the force even at an end of the stroke, since there is no earlier
  // measurement to hold. Both stroke hystereses must run before this test, which reads their
  // outputs.
  if ((!outC->stroke_upper_hyst.out && !outC->stroke_lower_hyst.out) || first) {
    outC->held_tilt_force = outC->tilt_force;
  }
  RisingHysteresis_pwlinear_real(99.5f, f_percent, 99.0f, kcg_false, &outC->f_upper_hyst);
  FallingHysteresis_pwlinear_real(0.5f, f_percent, 1.0f, kcg_false, &outC->f_lower_hyst);
  // With both flags down the held force is used, and on this step it was just taken from
  // tilt_force, so the two agree.
  if (first) {
    outC->init = kcg_false;
    outC->f_upper = kcg_false;
    outC->f_lower = kcg_false;
  } else {
    // The flag can rise only while the stroke is below 99, but then outlasts the stroke's arrival
    // at its end. F past its hysteresis at stroke 98 sets it, and it stays up at stroke 100 until
    // that hysteresis drops; F getting there with the stroke already at 99.5 leaves it down.
    outC->f_upper = outC->f_upper_hyst.out && (outC->f_upper || tilt_stroke < 99.0f);
    outC->f_lower = outC->f_lower_hyst.out && (outC->f_lower || tilt_stroke > 1.0f);
  }
  const kcg_real force_used = (outC->f_upper || outC->f_lower) ? outC->tilt_force : outC->held_tilt_force;
  Sin_Trigonometrie(angle_a, kcg_true, &outC->sin_a);
  outC->tilt_torque = force_used * CRWEGeo_K14 * outC->sin_a.out * 0.001f;
  Sin_Trigonometrie(angle_b, kcg_true, &outC->sin_b);
  outC->bucket_force = DivSave_ValidatedFunctions(outC->tilt_torque, CRWEGeo_K22 * outC->sin_b.out * 0.0005f);
  outC->bucket_force_percent = DivSave_ValidatedFunctions(outC->bucket_force, CRWEGeo_FVBLmax) * 100.0f;
  // K14 and 0.001 cancel, leaving force_used times the sine over FKZmax: half of FKZmax at a sine
  // of 0.5 reads 25.
  outC->tilt_torque_percent =
      DivSave_ValidatedFunctions(outC->tilt_torque, CRWEGeo_FKZmax * CRWEGeo_K14 * 0.001f) * 100.0f;
  outC->tilt_force_percent = DivSave_ValidatedFunctions(outC->tilt_force, CRWEGeo_FKZmax) * 100.0f;
  outC->lift_force_percent = DivSave_ValidatedFunctions(outC->lift_force, CRWEGeo_FHZmax) * 100.0f;
}
