// Mechanical-stop check: on a trigger, the lift angle against the adjustment window of the
// kinematics, with the messages of a lift arm below or above it.
#include "working_equipment/EHFunctions.h"

#include "ctl/parameters.h"
#include "operators/math_functions.h"
#include "operators/numeric.h"

void CheckMechStop_init_EHFunctions(outC_CheckMechStop_EHFunctions *outC) {
  outC->out = kcg_false;
  outC->init = kcg_true;
  outC->state = 0;
  msg_put_IntInt_init_QTX_Lib(&outC->below);
  msg_put_IntInt_init_QTX_Lib(&outC->above);
}

void CheckMechStop_reset_EHFunctions(outC_CheckMechStop_EHFunctions *outC) {
  outC->init = kcg_true;
  msg_put_IntInt_reset_QTX_Lib(&outC->below);
  msg_put_IntInt_reset_QTX_Lib(&outC->above);
}

namespace {

void Check(kcg_real value, kcg_real lift_angle_deg, kcg_int mode, outC_CheckMechStop_EHFunctions *outC) {
  const kcg_real gamma = GradToRad_Trigonometrie(lift_angle_deg);
  const kcg_bool below = mode == 0 && gamma < CRWEGeo_gamma_adj - CRWEGeo_gamma_adj_delta_max;
  const kcg_bool above = mode == 0 && gamma > CRWEGeo_gamma_adj + CRWEGeo_gamma_adj_delta_max;
  const bool z_bar = CDWEGeo_KinematicsType == 1;
  const kcg_real reference = ((z_bar && below) || (!z_bar && !below)) ? CRWEGeo_Fmax : CRWEGeo_Fmin;
  const kcg_int f = ctl_trunc_to_int(reference);
  // The window around the reference packed as two 16-bit halves, as the message text expects.
  const kcg_int packed = ctl_wrap_add(ctl_wrap_mul(ctl_wrap_sub(f, 10), 65536), ctl_wrap_add(f, 10));
  const kcg_int shown = ctl_trunc_to_int(value);
  msg_put_IntInt_QTX_Lib(above, MECH_STOP_ABOVE_MSG, group_applicat_QTX_Lib, subgroup_applicat_machine_QTX_Lib,
                         priority_10_error_QTX_Lib, shown, packed, &outC->above);
  msg_put_IntInt_QTX_Lib(below, MECH_STOP_BELOW_MSG, group_applicat_QTX_Lib, subgroup_applicat_machine_QTX_Lib,
                         priority_10_error_QTX_Lib, shown, packed, &outC->below);
}

}  // namespace

void CheckMechStop_EHFunctions(kcg_bool trigger, kcg_real value, kcg_real lift_angle_deg, kcg_int mode,
                               outC_CheckMechStop_EHFunctions *outC) {
  outC->out = kcg_false;
  if (outC->init) {
    outC->state = 0;
    outC->init = kcg_false;
  }
  if (outC->state == 0) {
    if (!trigger) return;
    // Each new check puts its messages afresh.
    msg_put_IntInt_reset_QTX_Lib(&outC->below);
    msg_put_IntInt_reset_QTX_Lib(&outC->above);
    Check(value, lift_angle_deg, mode, outC);
    outC->state = 1;
  } else {
    Check(value, lift_angle_deg, mode, outC);
    outC->state = 0;
  }
}
