// Maximum bucket currents by aggressiveness factor, with the P-kinematics' engine-speed reduction.
#include "working_equipment/EHFunctions.h"

#include "ctl/parameters.h"
#include "operators/sensor_checks.h"

// Interpolates each direction's maximum from 200 below its parameter at factor 0.8 to the full
// parameter at 1.2, so that factor 1.0 gives 100 below. The up maximum is the lower of this and an
// engine-speed limit, while the down maximum ignores engine speed.
void BucketCurrMax_EHFunctions(kcg_real up_factor, kcg_real down_factor, kcg_real engine_speed, kcg_real *up_max,
                               kcg_real *down_max) {
  kcg_real speed_limit = CREHBuckUpCurrMax;
  if (CDWEGeo_KinematicsType == 2 && CXEHBuckCurrRedEngSpdPK && engine_speed > 500.0f) {
    speed_limit = ScaleAI_ValidatedFunctions(engine_speed, CREHBuckCurrRedEngSpdEnd, CREHBuckCurrRedEngSpdBeg,
                                             CREHBuckUpCurrMax - CREHBuckCurrRedEngSpdPK, CREHBuckUpCurrMax);
  }
  const kcg_real up = ScaleAI_ValidatedFunctions(up_factor, 0.8f, 1.2f, CREHBuckUpCurrMax - 200.0f, CREHBuckUpCurrMax);
  *up_max = up < speed_limit ? up : speed_limit;
  *down_max = ScaleAI_ValidatedFunctions(down_factor, 0.8f, 1.2f, CREHBuckDnCurrMax - 200.0f, CREHBuckDnCurrMax);
}
