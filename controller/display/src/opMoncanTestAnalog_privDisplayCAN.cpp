// Gauge sweep of the display module's self-test: triangles between each gauge's test limits, each
// half taking half the self-test time.
#include "ctl/parameters.h"
#include "display/privDisplayCAN.h"
#include "operators/numeric.h"

extern "C" {

void opRampUpDown_init_privDisplayCAN(outC_opRampUpDown_privDisplayCAN *outC) {
  outC->out = 0.0f;
  outC->init = kcg_true;
  outC->falling = kcg_false;
  Ramp1Time_init(&outC->ramp);
}

void opRampUpDown_reset_privDisplayCAN(outC_opRampUpDown_privDisplayCAN *outC) {
  outC->init = kcg_true;
  Ramp1Time_reset(&outC->ramp);
}

void opRampUpDown_privDisplayCAN(kcg_real upper, kcg_real lower, kcg_int ramp_time,
                                 outC_opRampUpDown_privDisplayCAN *outC) {
  // The first cycle aims at the lower limit, so that the sweep starts there and not at the upper
  // end.
  const kcg_real target = outC->init || outC->falling ? lower : upper;
  Ramp1Time(target, ramp_time, ramp_time, upper - lower, &outC->ramp);
  outC->out = outC->ramp.out;
  if (outC->init) {
    outC->init = kcg_false;
    outC->falling = kcg_false;
  } else {
    // Falling sets in once the upper limit is reached and holds until the output is back at the
    // lower one. With limits 40 and 120, 120 sets it, 119 keeps it, and 40 clears it, so the next
    // rise begins.
    outC->falling = (outC->falling && outC->out > lower) || outC->out >= upper;
  }
}

void opMoncanTestAnalog_init_privDisplayCAN(outC_opMoncanTestAnalog_privDisplayCAN *outC) {
  for (kcg_real &o : outC->out) o = 0.0f;
  for (auto &r : outC->ramp) opRampUpDown_init_privDisplayCAN(&r);
}

void opMoncanTestAnalog_reset_privDisplayCAN(outC_opMoncanTestAnalog_privDisplayCAN *outC) {
  for (auto &r : outC->ramp) opRampUpDown_reset_privDisplayCAN(&r);
}

void opMoncanTestAnalog_privDisplayCAN(kcg_bool test, kcg_real g0, kcg_real g1, kcg_real g2, kcg_real g3, kcg_real g4,
                                       outC_opMoncanTestAnalog_privDisplayCAN *outC) {
  // Outside the test the ramps are not called and keep their state, so the caller has to reset
  // them before the next sweep.
  if (!test) {
    outC->out[0] = g0;
    outC->out[1] = g1;
    outC->out[2] = g2;
    outC->out[3] = g3;
    outC->out[4] = g4;
    return;
  }
  // An odd time loses its half: 2001 ms gives ramps of 1000 ms.
  const kcg_int ramp_time = ctl_trunc_to_int(static_cast<double>(static_cast<kcg_real>(CDSelfTestDelay) * 0.5f));
  opRampUpDown_privDisplayCAN(50.0f, 0.0f, ramp_time, &outC->ramp[0]);
  opRampUpDown_privDisplayCAN(100.0f, 0.0f, ramp_time, &outC->ramp[1]);
  opRampUpDown_privDisplayCAN(120.0f, 40.0f, ramp_time, &outC->ramp[2]);
  // Outputs 0, 3 and 4 share one ramp. The other two cross over: output 1 takes ramp 2 (40 to
  // 120), output 2 takes ramp 1 (0 to 100).
  outC->out[0] = outC->out[3] = outC->out[4] = outC->ramp[0].out;
  outC->out[1] = outC->ramp[2].out;
  outC->out[2] = outC->ramp[1].out;
}

}  // extern "C"
