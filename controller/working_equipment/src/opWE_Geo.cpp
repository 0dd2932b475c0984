// Kinematics front end of the working equipment: one family's forward transform per cycle, the
// cylinder forces and the reference-angle adjustment.
#include "working_equipment/opWE_Geo.h"

#include <cmath>

#include "ctl/parameters.h"
#include "operators/sensor_checks.h"

// Turns the measured arm and bucket angles into cylinder lengths, bucket angle and F, using the
// transform that matches the configured kinematics type. Each cycle one branch fills the shared
// outputs or clears them during an angle adjustment. F is then scaled to percent and per mille,
// and the forces are calculated from those results, so they must come last. The adjustment
// operators run at the end and keep their state between cycles. Init also zeroes the outputs,
// while reset restarts only the nested operators and leaves the last outputs standing.
void opWE_Geo_init(outC_opWE_Geo *outC) {
  outC->LHZ = outC->LHZ_percent = outC->SW = outC->LKZ = outC->LKZ_percent = outC->LKZ_percent_work = 0.0f;
  outC->HSDP = outC->F = outC->F_percent = outC->F_permille = outC->LAGZ = outC->LAGZ_percent = 0.0f;
  CalcPKin_AdjustOmega12_init_geoF_P(&outC->p_adjust);
  AdjustOmega12_init_geoF_Z(&outC->z_adjust);
  RisingEdge_init_digital(&outC->adjust_edge);
  calcForces_init_pkgeoF(&outC->forces);
  CalcPKin2Fby_init_geoF_P(&outC->p_by_angle);
  OffDelay_init(&outC->adjust_hold);
  CalcPKin2Fby_LKZ_init_geoF_P(&outC->p_by_length);
  Vor_Tele_init_geoTele(&outC->tele);
  Vor_Gamma_Omega2LHZ_SW_LK_init_geoF_Z(&outC->zbar);
}

void opWE_Geo_reset(outC_opWE_Geo *outC) {
  CalcPKin_AdjustOmega12_reset_geoF_P(&outC->p_adjust);
  AdjustOmega12_reset_geoF_Z(&outC->z_adjust);
  RisingEdge_reset_digital(&outC->adjust_edge);
  calcForces_reset_pkgeoF(&outC->forces);
  CalcPKin2Fby_reset_geoF_P(&outC->p_by_angle);
  OffDelay_reset(&outC->adjust_hold);
  CalcPKin2Fby_LKZ_reset_geoF_P(&outC->p_by_length);
  Vor_Tele_reset_geoTele(&outC->tele);
  Vor_Gamma_Omega2LHZ_SW_LK_reset_geoF_Z(&outC->zbar);
}

namespace {

// A measurement that is not a number would run through every transform into the regulators and the
// load limits; it counts as 0 instead (the sensor evaluation reports the fault itself).
kcg_real Finite(kcg_real x) { return std::isfinite(x) ? x : 0.0f; }

// F_percent and F_permille are missing here because opWE_Geo recalculates both from F in every
// cycle. With F at 0 they take whatever the scaling gives for 0, which need not be 0.
void Clear(outC_opWE_Geo *outC) {
  outC->LHZ = outC->LHZ_percent = outC->SW = outC->LKZ = outC->LKZ_percent = outC->LKZ_percent_work = 0.0f;
  outC->HSDP = outC->F = outC->LAGZ = outC->LAGZ_percent = 0.0f;
}

// Shared by both P-kinematics transforms, so their results reach the outputs in the same way. The
// working percentage takes the reversed stroke, and the telescope outputs are zeroed.
void TakeP(const outC_CalcPKin2Fby_geoF_P &p, outC_opWE_Geo *outC) {
  outC->LHZ = p.LHZ;
  outC->LHZ_percent = p.LHZ_percent;
  outC->LKZ = p.LKZ;
  outC->LKZ_percent = p.LKZ_percent;
  outC->LKZ_percent_work = p.LKZ_percent_reversed;
  outC->HSDP = p.HSDP;
  outC->F = p.F;
  outC->SW = RadToGrad_Trigonometrie(p.SW);
  outC->LAGZ = outC->LAGZ_percent = 0.0f;
}

}  // namespace

void opWE_Geo(kcg_real gamma, kcg_real omega, kcg_bool adjust, kcg_real adjust_angle_1, kcg_real adjust_angle_2,
              kcg_real lift_piston, kcg_real lift_rod, kcg_real tilt_1, kcg_real tilt_2, kcg_real tele_length,
              outC_opWE_Geo *outC) {
  const kcg_real gamma_r = GradToRad_Trigonometrie(Finite(gamma));
  const kcg_real omega_r = GradToRad_Trigonometrie(Finite(omega));
  adjust_angle_1 = Finite(adjust_angle_1);
  adjust_angle_2 = Finite(adjust_angle_2);
  tele_length = Finite(tele_length);
  // Called in every cycle, ahead of the branches, so that the delay keeps running after `adjust`
  // drops. The P-kinematics follow the delayed signal, the Z-bar the direct one.
  OffDelay(adjust, WE_GEO_ADJUST_HOLD_MS, &outC->adjust_hold);
  const kcg_bool hold = outC->adjust_hold.out;

  // Only when both ends are zero does the general F range step in. If just one end is zero, the EH
  // range is taken as it stands.
  const kcg_bool eh_range_unset =
      EqualReal_ValidatedFunctions(CREH_Length_Fmin, 0.0f) && EqualReal_ValidatedFunctions(CREH_Length_Fmax, 0.0f);
  const kcg_real range_start = eh_range_unset ? CRWEGeo_Fmin : CREH_Length_Fmin;
  const kcg_real range_end = eh_range_unset ? CRWEGeo_Fmax : CREH_Length_Fmax;
  const kcg_int type = CDWEGeo_KinematicsType;
  const kcg_bool p_kinematics = type == 2;
  // The P-kinematics count F percent downwards. On a range from 10 to 50, an F of 20 gives 25
  // percent on the other types and 75 percent here.
  const kcg_real target_start = p_kinematics ? 100.0f : 0.0f;
  const kcg_real target_end = p_kinematics ? 0.0f : 100.0f;

  // Filled by the Z-bar transform alone. On the other types, and during a Z-bar adjustment, the
  // force calculation gets 0 for both.
  kcg_real angle_a = 0.0f;
  kcg_real angle_b = 0.0f;
  if (type == 1) {
    if (adjust) {
      Clear(outC);
    } else {
      outC_Vor_Gamma_Omega2LHZ_SW_LK_geoF_Z *z = &outC->zbar;
      Vor_Gamma_Omega2LHZ_SW_LK_geoF_Z(gamma_r, omega_r, z);
      outC->LHZ = z->LHZ;
      outC->LHZ_percent = z->LHZ_percent;
      outC->LKZ = z->LKZ;
      outC->LKZ_percent = z->LKZ_percent;
      outC->LKZ_percent_work = z->LKZ_percent_copy;
      outC->HSDP = z->HSDP;
      outC->F = z->F;
      outC->SW = RadToGrad_Trigonometrie(z->SW);
      outC->LAGZ = outC->LAGZ_percent = 0.0f;
      angle_a = z->a0;
      angle_b = z->b0;
    }
  } else if (p_kinematics) {
    if (CXWEBuckCylLengthSens) {
      // The length sensor keeps measuring while the angles are taught in.
      CalcPKin2Fby_LKZ_geoF_P(gamma_r, omega_r, &outC->p_by_length);
      TakeP(outC->p_by_length, outC);
    } else if (hold) {
      // Without a length sensor the cylinder length depends on the angle being taught, so the
      // outputs stay cleared until the delayed hold has ended.
      Clear(outC);
    } else {
      CalcPKin2Fby_geoF_P(gamma_r, omega_r, &outC->p_by_angle);
      TakeP(outC->p_by_angle, outC);
    }
  } else {
    outC_Vor_Tele_geoTele *t = &outC->tele;
    Vor_Tele_geoTele(gamma_r, omega_r, tele_length, t);
    outC->LHZ = t->LHZ;
    outC->LHZ_percent = t->LHZ_percent;
    outC->LKZ = t->LKZ;
    outC->LKZ_percent = t->LKZ_percent;
    outC->LKZ_percent_work = t->LKZ_percent;
    outC->HSDP = t->HSDP;
    outC->LAGZ = t->LAGZ;
    outC->LAGZ_percent = t->LAGZ_percent;
    outC->SW = RadToGrad_Trigonometrie(t->SW);
    // The telescope branch supplies no F, so a value of 0 goes into the scaling below.
    outC->F = 0.0f;
  }

  outC->F_percent = ScaleAI_ValidatedFunctions(outC->F, range_start, range_end, target_start, target_end);
  // The per-mille value uses the general F range and rises from 0 to 1000 on every type, whatever
  // the EH range or the P-kinematics' reversal do to the percent value.
  outC->F_permille = ScaleAIExtrapol_ValidatedFunctions(outC->F, CRWEGeo_Fmin, CRWEGeo_Fmax, 0.0f, 1000.0f);

  const kcg_bool zbar = type == 1;
  // The two tilt values swap places on everything but the Z-bar. F_percent must already belong to
  // this cycle, as the forces depend on it.
  calcForces_pkgeoF(lift_piston, lift_rod, zbar ? tilt_1 : tilt_2, zbar ? tilt_2 : tilt_1, angle_a, angle_b,
                    outC->LKZ_percent_work, outC->F_percent, &outC->forces);

  // Runs in every cycle, also without a hold, so that the detector sees the signal go low and can
  // report the next adjustment as a new edge.
  RisingEdge_digital(hold && p_kinematics, &outC->adjust_edge);
  if (adjust && zbar) AdjustOmega12_geoF_Z(adjust, adjust_angle_1, adjust_angle_2, &outC->z_adjust);
  if (hold && p_kinematics) {
    CalcPKin_AdjustOmega12_geoF_P(hold, outC->adjust_edge.out, adjust_angle_1, adjust_angle_2, &outC->p_adjust);
  }
}
