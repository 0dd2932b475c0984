// Look-ahead of the lift arm: where the arm will be after the look-ahead time at the present lift
// request, as lift-arm angle, tilt-lever angle and F stroke at the present tilt-cylinder length.
#include <cmath>

#include "ctl/parameters.h"
#include "operators/sensor_checks.h"
#include "working_equipment/PaEx.h"
#include "working_equipment/pkCalcGeoLF.h"
#include "working_equipment/we_common.h"

// Predicts the lift arm's position by stepping the present stroke forward with the expected lift
// speed. The request is filtered and compensated, a table turns it into a speed, and speed times
// look-ahead time gives the new stroke. That stroke becomes a cylinder length, then the angles
// gamma and omega, and omega finally gives F, so the calls must keep this order. Reset sets init
// for the filter stages and resets the geometry and table operators, while the outputs stand until
// the next call.
void Gamma_OmegaLF_init_pkCalcGeoLF(outC_Gamma_OmegaLF_pkCalcGeoLF *outC) {
  outC->look_ahead = outC->request = outC->gamma = outC->omega = outC->F_percent = outC->stroke = 0.0f;
  outC->look_ahead_copy = outC->speed = outC->F_percent_copy = 0.0f;
  outC->init = kcg_true;
  for (kcg_real &s : outC->stages) s = 0.0f;
  Vor_Omega2F_init_geoF_Z(&outC->f);
  Rueck_LHZ_LKZ2Gamma_Ommega_init_geoF_Z(&outC->angles);
  LUT_4D_init_mathFunction(&outC->speed_table);
}

void Gamma_OmegaLF_reset_pkCalcGeoLF(outC_Gamma_OmegaLF_pkCalcGeoLF *outC) {
  outC->init = kcg_true;
  Vor_Omega2F_reset_geoF_Z(&outC->f);
  Rueck_LHZ_LKZ2Gamma_Ommega_reset_geoF_Z(&outC->angles);
  LUT_4D_reset_mathFunction(&outC->speed_table);
}

void Gamma_OmegaLF_pkCalcGeoLF(kcg_real table_axis_3, kcg_real request, kcg_real table_axis_1, kcg_real stroke,
                               kcg_real LKZ, outC_Gamma_OmegaLF_pkCalcGeoLF *outC) {
  const kcg_real filtered = we_stages(&outC->init, outC->stages, 3, request, CREHPaEx_PTxFilt);
  outC->request = LiftJoyReqMBComp_PaEx(filtered, CXEHPaExLiftJoyReqMBcomp);
  LUT_4D_mathFunction(CDPaExLiftSpdTableID, table_axis_1, outC->request, table_axis_3, &outC->speed_table);
  outC->speed = outC->speed_table.y;
  const kcg_real t = ScaleAI_ValidatedFunctions(std::fabs(outC->request), 0.0f, CREHPaEx_LookFTmJoyPos,
                                                CREHEPDBuckDnF_LookFTmMax, CREHEPDBuckDnF_LookFTm);
  const kcg_real t_end = DivSave_ValidatedFunctions(100.0f - stroke, outC->speed);
  kcg_real look_ahead = t;
  // A non-negative request must not look past the end of the stroke: at stroke 90 and speed 20 the
  // end is 0.5 s away, so a t of 0.8 is cut to 0.5, but not below the minimum. The negated
  // comparison also catches a t_end that is not a number, which then yields the minimum.
  if (outC->request >= 0.0f && !(t_end >= t)) look_ahead = t_end > LIFT_LOOK_AHEAD_MIN_S ? t_end : LIFT_LOOK_AHEAD_MIN_S;
  outC->look_ahead = look_ahead;
  outC->look_ahead_copy = look_ahead;
  // The stroke is a percentage and stays in 0 to 100: from 10 at speed -20 over 0.8 s the sum is
  // -6, which becomes 0.
  outC->stroke = ctl_clamp_real(stroke + outC->speed * look_ahead, 0.0f, 100.0f);
  const kcg_real lhz = ScaleAI_ValidatedFunctions(outC->stroke, 0.0f, 100.0f, CRWEGeo_Z0, CRWEGeo_ZMAX);
  Rueck_LHZ_LKZ2Gamma_Ommega_geoF_Z(lhz, LKZ, &outC->angles);
  outC->gamma = outC->angles.gamma;
  outC->omega = outC->angles.omega;
  Vor_Omega2F_geoF_Z(outC->omega, &outC->f);
  const kcg_real span = CREH_Length_Fmax - CREH_Length_Fmin;
  // Equal length parameters would divide by zero, so they give 0. The percentage is not clamped
  // and leaves 0 to 100 when F lies outside the parameter range.
  outC->F_percent = span == 0.0f ? 0.0f : 100.0f * (outC->f.F - CREH_Length_Fmin) / span;
  outC->F_percent_copy = outC->F_percent;
}
