// Displayed engine speed: three first-order stages, shown in steps of 10 rpm so that the last
// digit does not flicker.
#include "display/privDisplayCAN.h"
#include "operators/math_functions.h"
#include "ctl/parameters.h"

extern "C" {

void opEngSpdFilt_init_privDisplayCAN(outC_opEngSpdFilt_privDisplayCAN *outC) {
  outC->out = 0.0f;
  outC->init = kcg_true;
  outC->stage1 = outC->stage2 = outC->stage3 = 0.0f;
}

void opEngSpdFilt_reset_privDisplayCAN(outC_opEngSpdFilt_privDisplayCAN *outC) { outC->init = kcg_true; }

void opEngSpdFilt_privDisplayCAN(kcg_real speed, outC_opEngSpdFilt_privDisplayCAN *outC) {
  const kcg_real a = Limiter2_lut(CRDispEngSpdFiltAlpha, 0.0f, 1.0f);
  // In the first cycle every stage starts from its own input: no transient.
  const kcg_real p1 = outC->init ? speed : outC->stage1;
  outC->stage1 = speed * (1.0f - a) + a * p1;
  const kcg_real p2 = outC->init ? outC->stage1 : outC->stage2;
  outC->stage2 = outC->stage1 * (1.0f - a) + a * p2;
  const kcg_real p3 = outC->init ? outC->stage2 : outC->stage3;
  outC->stage3 = outC->stage2 * (1.0f - a) + a * p3;
  outC->init = kcg_false;
  outC->out = static_cast<kcg_real>(Round_math(outC->stage3 / 10.0f)) * 10.0f;
}

}  // extern "C"
