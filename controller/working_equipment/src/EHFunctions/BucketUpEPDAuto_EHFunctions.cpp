// Bucket-up automatic of the Z-bar: the tilt-cylinder target that belongs to the set F, and the
// valve signal that closes the remaining distance in the given time.
#include "ctl/parameters.h"
#include "operators/sensor_checks.h"
#include "working_equipment/EHFunctions.h"

void BucketUpEPDAuto_init_EHFunctions(outC_BucketUpEPDAuto_EHFunctions *outC) {
  outC->signal = 0.0f;
  outC->active = kcg_true;
  outC->signal_copy = 0.0f;
  outC->speed_target = 0.0f;
  OffDelay_init(&outC->hold);
  EPDCalcBuckSignalReq_Iter_init_EHFunctions_3(&outC->newton);
  Vor_Omega_Gama2LKZ_init_geoF_Z(&outC->lkz);
  Rueck_F2Omega_init_geoF_Z(&outC->omega);
}

void BucketUpEPDAuto_reset_EHFunctions(outC_BucketUpEPDAuto_EHFunctions *outC) {
  OffDelay_reset(&outC->hold);
  EPDCalcBuckSignalReq_Iter_reset_EHFunctions_3(&outC->newton);
  Vor_Omega_Gama2LKZ_reset_geoF_Z(&outC->lkz);
  Rueck_F2Omega_reset_geoF_Z(&outC->omega);
}

void BucketUpEPDAuto_EHFunctions(kcg_real position, kcg_real p1, kcg_real gamma, kcg_real close_time, kcg_real p2,
                                 kcg_bool hold_request, kcg_real look_ahead, outC_BucketUpEPDAuto_EHFunctions *outC) {
  const kcg_real f_target =
      CREH_Length_Fmin + CREHEPDBuckDn_FreqLookF / 100.0f * (CREH_Length_Fmax - CREH_Length_Fmin);
  Rueck_F2Omega_geoF_Z(f_target, &outC->omega);
  Vor_Omega_Gama2LKZ_geoF_Z(gamma, outC->omega.omega, &outC->lkz);
  const kcg_real cylinder_target = ScaleAI_ValidatedFunctions(outC->lkz.LKZ, CRWEGeo_ZZ0, CRWEGeo_ZZMAX, 0.0f, 100.0f);
  outC->speed_target = DivSave_ValidatedFunctions(cylinder_target - position, close_time);
  EPDCalcBuckSignalReq_Iter_EHFunctions_3(p1, p2, outC->speed_target, &outC->newton);
  // The inversion limits its output only below; a closing time of 0 would then request a signal
  // of ~1e12. The automatic never asks for more than the table's top signal.
  outC->signal = outC->newton.signal > 95.0f ? 95.0f : outC->newton.signal;
  outC->signal_copy = outC->signal;
  OffDelay(p2 > 0.0f || hold_request, BUCKET_UP_AUTO_HOLD_MS, &outC->hold);
  outC->active = look_ahead < CREHEPDBuckDn_FreqLookF && outC->hold.out;
}
