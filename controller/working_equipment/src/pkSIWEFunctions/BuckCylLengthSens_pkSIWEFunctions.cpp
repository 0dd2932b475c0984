// Bucket-cylinder length from the optional length sensor.
#include "ctl/parameters.h"
#include "working_equipment/pkSIWE.h"

// Checks the raw sensor signal against its range, scales it linearly to a cylinder length between
// the two geometry limits and reports a delayed fault.
void BuckCylLengthSens_init_pkSIWEFunctions(outC_BuckCylLengthSens_pkSIWEFunctions *outC) {
  outC->length = 0.0f;
  outC->fault = kcg_false;
  SensCheckRange_init_ValidatedFunctions(&outC->range);
  OnOffDelay_init_ValidatedFunctions(&outC->fault_delay);
}

void BuckCylLengthSens_reset_pkSIWEFunctions(outC_BuckCylLengthSens_pkSIWEFunctions *outC) {
  SensCheckRange_reset_ValidatedFunctions(&outC->range);
  OnOffDelay_reset_ValidatedFunctions(&outC->fault_delay);
}

void BuckCylLengthSens_pkSIWEFunctions(kcg_real signal, outC_BuckCylLengthSens_pkSIWEFunctions *outC) {
  const kcg_int delay = CDCurrentSensErrorDelay;
  SensCheckRange_ValidatedFunctions(signal, kcg_true, kcg_true, kcg_true, kcg_true, 20400.0f, 3600.0f, 1000.0f, 0x3744,
                                    0x3746, 0x3748, delay, delay, delay, &outC->range);
  const kcg_real lo = CRWEBuckAngleSig1Min, hi = CRWEBuckAngleSig1Max;
  // Clamping to the calibrated span keeps the length within the geometry limits even when the
  // signal lies outside the calibration.
  const kcg_real v = ctl_clamp_real(outC->range.value, lo, hi);
  // Equal calibration ends would divide by zero, so the length then stays at CRWEGeo_ZZ0.
  // Otherwise a value halfway between lo and hi gives the length halfway between CRWEGeo_ZZ0 and
  // CRWEGeo_ZZMAX.
  outC->length = lo == hi ? CRWEGeo_ZZ0 : CRWEGeo_ZZ0 + (v - lo) / (hi - lo) * (CRWEGeo_ZZMAX - CRWEGeo_ZZ0);
  // An empty calibration span is reported like a sensor fault, through the same 250 ms delay.
  OnOffDelay_ValidatedFunctions(outC->range.fault || lo == hi, 250, &outC->fault_delay);
  outC->fault = outC->fault_delay.out;
}
