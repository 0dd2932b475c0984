// The bucket near its end positions and while the lift arm moves: the damping limits (parabolas or
// the speed table), the parallel guidance that holds the bucket angle by feed-forward from the
// kinematics plus a PID on the angle error, and the bucket-up automatic near the upper end.
#include "ctl/parameters.h"
#include "operators/math_functions.h"
#include "operators/numeric.h"
#include "operators/sensor_checks.h"
#include "opEH_internal.h"

namespace opeh {
namespace {

// One direction's damping parameters: on the tilt-cylinder stroke and on F.
struct EpdSide {
  // The initialisers in DownSide and UpSide fill these fields by position, the four stroke values
  // first and then the four for F. All eight share one type, so a changed order would still
  // compile and would swap parameters silently.
  kcg_real cyl_distance, cyl_range, cyl_min, cyl_mid;
  kcg_real f_distance, f_range, f_min, f_mid;
};

// Set 0 are the Z-bar's parameters, set 1 the P-kinematics'; mode 2 is the standard column.
EpdSide DownSide(kcg_int set, bool standard) {
  // Set 0 takes the Z-bar's constants and any other value the P-kinematics'. Within a set,
  // `standard` picks between the plain constants and their _F counterparts.
  if (set == 0) {
    return standard ? EpdSide{CREHEPDBuckCylDnL_D, CREHEPDBuckCylDnLred, CREHEPDBuckCylDnJMin, CREHEPDBuckCylDn_Y2,
                              CREHEPDBuckDnF_D, CREHEPDBuckDnFred, CREHEPDBuckDnJMin, CREHEPDBuckDn_Y2}
                    : EpdSide{CREHEPDBuckCylDnL_D_F, CREHEPDBuckCylDnLred_F, CREHEPDBuckCylDnJMin_F,
                              CREHEPDBuckCylDn_Y2_F, CREHEPDBuckDnF_D_F, CREHEPDBuckDnFred_F, CREHEPDBuckDnJMin_F,
                              CREHEPDBuckDn_Y2_F};
  }
  return standard ? EpdSide{CREHEPDBuckCylDnPKL_D, CREHEPDBuckCylDnPKLred, CREHEPDBuckCylDnPKJMin,
                            CREHEPDBuckCylDnPK_Y2, CREHEPDBuckDnPKF_D, CREHEPDBuckDnPKFred, CREHEPDBuckDnPKJMin,
                            CREHEPDBuckDnPK_Y2}
                  : EpdSide{CREHEPDBuckCylDnPKL_D_F, CREHEPDBuckCylDnPKLred_F, CREHEPDBuckCylDnPKJMin_F,
                            CREHEPDBuckCylDnPK_Y2_F, CREHEPDBuckDnPKF_D_F, CREHEPDBuckDnPKFred_F,
                            CREHEPDBuckDnPKJMin_F, CREHEPDBuckDnPK_Y2_F};
}

EpdSide UpSide(kcg_int set, bool standard) {
  if (set == 0) {
    return standard ? EpdSide{CREHEPDBuckCylUpL_D, CREHEPDBuckCylUpLred, CREHEPDBuckCylUpJMin, CREHEPDBuckCylUp_Y2,
                              CREHEPDBuckUpF_D, CREHEPDBuckUpFred, CREHEPDBuckUpJMin, CREHEPDBuckUp_Y2}
                    : EpdSide{CREHEPDBuckCylUpL_D_F, CREHEPDBuckCylUpLred_F, CREHEPDBuckCylUpJMin_F,
                              CREHEPDBuckCylUp_Y2_F, CREHEPDBuckUpF_D_F, CREHEPDBuckUpFred_F, CREHEPDBuckUpJMin_F,
                              CREHEPDBuckUp_Y2_F};
  }
  return standard ? EpdSide{CREHEPDBuckCylUpPKL_D, CREHEPDBuckCylUpPKLred, CREHEPDBuckCylUpPKJMin,
                            CREHEPDBuckCylUpPK_Y2, CREHEPDBuckUpPKF_D, CREHEPDBuckUpPKFred, CREHEPDBuckUpPKJMin,
                            CREHEPDBuckUpPK_Y2}
                  : EpdSide{CREHEPDBuckCylUpPKL_D_F, CREHEPDBuckCylUpPKLred_F, CREHEPDBuckCylUpPKJMin_F,
                            CREHEPDBuckCylUpPK_Y2_F, CREHEPDBuckUpPKF_D_F, CREHEPDBuckUpPKFred_F,
                            CREHEPDBuckUpPKJMin_F, CREHEPDBuckUpPK_Y2_F};
}

// A tilt-cylinder length in percent of its stroke; 0 when the stroke has no length.
kcg_real TiltPercent(kcg_real length) {
  const kcg_real span = CRWEGeo_ZZMAX - CRWEGeo_ZZ0;
  // The result is not clamped: with ZZ0 at 1000 and ZZMAX at 2000 a length of 1500 gives 50, while
  // 2100 gives 110 and 900 gives -10.
  return span == 0.0f ? 0.0f : (length - CRWEGeo_ZZ0) / span * 100.0f;
}


}  // namespace

// Prepares the nested operators only. The block's own flags, such as epd_block_init and ff_init,
// are left as they are.
void InitEpdBlock(outC_opEH *outC) {
  EPDPoly2_init_EHFunctions(&outC->epd_poly);
  EPDContAcc_init_EHFunctions(&outC->epd_table);
  PIDControlDir_init_Regler(&outC->pid);
  SigFiltVarCycles_init_EHFunctions(&outC->sw_filter);
  PaExCalcBuckSiglReq_Itera_init_EHFunctions_3(&outC->buck_signal);
  Vor_Omega_Gama2LKZ_init_geoF_Z(&outC->lkz_look);
  Rueck_Gamma_SW2Omega_init_geoF_Z(&outC->omega_look);
  Vor_Omega_Gama2LKZ_init_geoF_Z(&outC->lkz_now);
  Rueck_Gamma_SW2Omega_init_geoF_Z(&outC->omega_now);
  SWTarget_init_PaEx(&outC->sw_target_op);
  LKZ_SW_MinMax_init_pkCalcGeoLF(&outC->ranges);
  BucketUpEPDAuto_init_EHFunctions(&outC->bucket_up_auto);
  Gamma_OmegaLF_init_pkCalcGeoLF(&outC->look_ahead);
  ReduceLiftSpd_init_PaEx(&outC->reduce_lift);
}

// Mirrors InitEpdBlock operator by operator. A nested operator added to the block needs its call
// in both, or it would carry old state across a reset.
void ResetEpdBlock(outC_opEH *outC) {
  EPDPoly2_reset_EHFunctions(&outC->epd_poly);
  EPDContAcc_reset_EHFunctions(&outC->epd_table);
  PIDControlDir_reset_Regler(&outC->pid);
  SigFiltVarCycles_reset_EHFunctions(&outC->sw_filter);
  PaExCalcBuckSiglReq_Itera_reset_EHFunctions_3(&outC->buck_signal);
  Vor_Omega_Gama2LKZ_reset_geoF_Z(&outC->lkz_look);
  Rueck_Gamma_SW2Omega_reset_geoF_Z(&outC->omega_look);
  Vor_Omega_Gama2LKZ_reset_geoF_Z(&outC->lkz_now);
  Rueck_Gamma_SW2Omega_reset_geoF_Z(&outC->omega_now);
  SWTarget_reset_PaEx(&outC->sw_target_op);
  LKZ_SW_MinMax_reset_pkCalcGeoLF(&outC->ranges);
  BucketUpEPDAuto_reset_EHFunctions(&outC->bucket_up_auto);
  Gamma_OmegaLF_reset_pkCalcGeoLF(&outC->look_ahead);
  ReduceLiftSpd_reset_PaEx(&outC->reduce_lift);
}

// Settles the switches, then the look-ahead, then the guidance, and last the limits, because each
// stage uses results of the one before. The returned request is also kept as an input of the next
// cycle's look-ahead.
EpdResult BucketEpdBlock(const inC_opEH &in, kcg_real q, outC_opEH *outC) {
  // Read here and cleared at the end of the block, so the whole first cycle knows that
  // prev_buck_req and param_set hold no usable history yet.
  const bool first = outC->epd_block_init != 0;
  const kcg_int kinematics = CDWEGeo_KinematicsType;

  // Enables of this cycle.
  outC->en_bucket_up_auto = CXEHEPDBuckUpAutoEnable;
  outC->en_parallel = MXEHParallelExecution && CXEHParallelExecution;
  outC->en_look_ahead = (outC->en_bucket_up_auto || outC->en_parallel) && kinematics == 1;
  outC->en_range = CXTeleEnable || kinematics == 1;
  // The table takes its end positions from the linkage ranges, so it needs en_range as well as its
  // own switch. Without it the polynomial takes over, and exactly one of the two runs in a cycle.
  outC->en_epd_table = CXEHEPDBucketTable && outC->en_range;
  outC->en_polynomial = !outC->en_epd_table;
  const kcg_real gamma = GradToRad_Trigonometrie(in.Gamma);

  // Where the lift arm will be after the look-ahead time.
  kcg_real look_time = CREHEPDBuckDnF_LookFTm;
  // These starting values stand when the look-ahead is off: the present lift valve value, the
  // present arm angle and the parameterised look-ahead time.
  kcg_real lift = outC->lift_valve_pct;
  kcg_real gamma_look = gamma;
  kcg_real f_look = 0.0f;
  if (outC->en_look_ahead) {
    Gamma_OmegaLF_pkCalcGeoLF(first ? 0.0f : outC->prev_buck_req, outC->lift_valve_pct, in.EngSpd, in.LiftCylPos,
                              in.BuckCylLen, &outC->look_ahead);
    look_time = outC->look_ahead.look_ahead;
    lift = outC->look_ahead.request;
    gamma_look = outC->look_ahead.gamma;
    f_look = outC->look_ahead.F_percent;
  }
  // Lifting uses the predicted F, while lowering or standing still does so only with the extra
  // switch. With lift at -30 and the switch off, the measured in.FPos and the present angle count.
  // The ranges below follow the same choice, so F and the ranges describe the same arm position.
  const bool use_look_f = outC->en_look_ahead && (lift > 0.0f || CXEHFPercentLookFDnEnable);
  const kcg_real f_value = use_look_f ? f_look : in.FPos;
  if (outC->en_range) LKZ_SW_MinMax_pkCalcGeoLF(use_look_f ? gamma_look : gamma, &outC->ranges);

  // Parameter set: the P-kinematics' sets once the machine says so, the Z-bar's on a Z-bar.
  if (outC->param_set == 0 || first) {
    outC->param_set = kinematics == 2 ? 1 : 0;
  } else {
    // Set 1 is left only when the kinematics type reads 1, and set 0 only when it reads 2. Any
    // other value, say 3, keeps the current set, or gives set 0 on the first cycle.
    outC->param_set = kinematics == 1 ? 0 : 1;
  }
  // Each direction chooses its column by its own mode, so lowering can run on the standard values
  // while raising does not.
  const EpdSide down = DownSide(outC->param_set, outC->EPDModeBuckDn == 2);
  const EpdSide up = UpSide(outC->param_set, outC->EPDModeBuckUp == 2);

  if (outC->en_polynomial) {
    // The call takes the F parameters of both directions before the stroke parameters, the reverse
    // of the field order in EpdSide.
    EPDPoly2_EHFunctions(q, f_value, in.BuckCylPosEPD, outC->EPDModeBuckUp, outC->EPDModeBuckDn, down.f_distance,
                         down.f_range, down.f_min, down.f_mid, up.f_distance, up.f_range, up.f_min, up.f_mid,
                         down.cyl_distance, down.cyl_range, down.cyl_min, down.cyl_mid, up.cyl_distance, up.cyl_range,
                         up.cyl_min, up.cyl_mid, &outC->epd_poly);
  }

  // Parallel guidance.
  kcg_bool pg_active = kcg_false;
  // Stays 0 with the parallel guidance switched off. The final lower bound reads it only while
  // pg_active is set.
  kcg_real guidance = 0.0f;
  kcg_real guided_request = 0.0f;
  if (outC->en_parallel) {
    // The bucket-angle range the linkage allows at the lift-arm angle in use (its minimum and
    // maximum outputs; at the two ends of F they come in the linkage's own order).
    const kcg_real angle_min = outC->en_range ? outC->ranges.SW_min : -90.0f;
    const kcg_real angle_max = outC->en_range ? outC->ranges.SW_max : 90.0f;
    SWTarget_PaEx(lift, q, in.BuckAngle, angle_min, angle_max, &outC->sw_target_op);
    pg_active = outC->sw_target_op.request_held;
    const kcg_bool hold = outC->sw_target_op.below_min;
    outC->sw_target = outC->sw_target_op.target;

    const kcg_real target = GradToRad_Trigonometrie(outC->sw_target);
    // The same target angle is turned into a tilt-cylinder length twice, through omega each time:
    // once for the arm angle ahead and once for the present one. The difference between the two
    // lengths tells which way the cylinder must move to keep the bucket angle.
    Rueck_Gamma_SW2Omega_geoF_Z(gamma_look, target, &outC->omega_look);
    Vor_Omega_Gama2LKZ_geoF_Z(gamma_look, outC->omega_look.omega, &outC->lkz_look);
    Rueck_Gamma_SW2Omega_geoF_Z(gamma, target, &outC->omega_now);
    Vor_Omega_Gama2LKZ_geoF_Z(gamma, outC->omega_now.omega, &outC->lkz_now);
    outC->lkz_target_look_pct = TiltPercent(outC->lkz_look.LKZ);
    outC->lkz_target_now_pct = TiltPercent(outC->lkz_now.LKZ);

    // Feed-forward: the tilt-cylinder speed that reaches the look-ahead target in time, plus a
    // correction of the present deviation, turned into a valve signal by the bucket speed table.
    const kcg_real measured = ScaleAI_ValidatedFunctions(DREHPaExLKZActCorrFact, 0.0f, 1.0f,
                                                         outC->lkz_target_now_pct, in.BuckCylPosEPD);
    // The position being smoothed is a blend: a factor of 0 gives the present target and 1 the
    // measured value. With target 60, measurement 50 and factor 0.5 it is 55, so the regulator
    // sees half of the real deviation.
    const kcg_real measured_f =
        we_ptn_run(outC->ptn_cyl_init, outC->ptn_cyl, DDEHPaExCylLenPTxSize, measured, DREHPaExCylLenPTxAlpha);
    // The lower limit of 0 lets this term act only when the cylinder is shorter than its present
    // target. If it is too long, the term is 0 and the pull back comes from the feed-forward
    // difference and the PID.
    outC->pg_correction = ctl_clamp_real(
        DivSave_ValidatedFunctions(outC->lkz_target_now_pct - measured_f, DREHPaExDiffActTargCorrTm), 0.0f, 100.0f);
    // For example, with 64 as the target ahead, 59 as the smoothed position, a look-ahead time of
    // 0.5 and a correction of 1, the speed asked for is 5 / 0.5 + 1 = 11.
    outC->pg_cyl_vel_req =
        DivSave_ValidatedFunctions(outC->lkz_target_look_pct - measured_f, look_time) + outC->pg_correction;
    PaExCalcBuckSiglReq_Itera_EHFunctions_3(in.EngSpd, lift, outC->pg_cyl_vel_req, &outC->buck_signal);
    outC->buck_signal_req = outC->buck_signal.signal;
    // Both the bucket signal and the lift must be negative. This case scales the feed-forward by
    // its own factor here and shifts the angle error by an offset further down.
    const bool lowering = outC->buck_signal_req < 0.0f && lift < 0.0f;
    outC->ff_buck_req = BuckJoyReqMBComp_PaEx(
        lowering ? outC->buck_signal_req * CREHPaEx_BuckCylVel_P : outC->buck_signal_req, DXEHPaExBuckJoyReqMBcomp);

    // Feedback on the bucket-angle error.
    SigFiltVarCycles_EHFunctions(in.BuckAngle, CDEHPaEx_SwFiltCycles, &outC->sw_filter);
    outC->sw_error = outC->sw_target - outC->sw_filter.out;
    outC->sw_error_filt =
        we_ptn_run(outC->ptn_err_init, outC->ptn_err, DDEHPaExSWDiffPTxSize, outC->sw_error, DREHPaExSWDiffPTxAlpha);
    const kcg_real e = lowering ? outC->sw_error_filt + CREHPaEx_SwDiffOffsBuckDn : outC->sw_error_filt;
    // On the first guided cycle the previous value is set equal to the present one, so the sign
    // test below finds no change where there is no history.
    if (outC->ff_init) outC->prev_ff = outC->ff_buck_req;
    outC->ff_init = kcg_false;
    const kcg_real ff = outC->ff_buck_req;
    // The PID restarts when the feed-forward leaves zero or changes sign, and is held in reset
    // while the guidance is inactive. Going from 0 to 5 or from 5 to -5 resets it, going from 5 to
    // 0 does not. This keeps an integral built up in one direction from acting in the other.
    const kcg_bool pid_reset = (ff > 0.0f && outC->prev_ff <= 0.0f) || (outC->prev_ff >= 0.0f && ff < 0.0f) ||
                               !pg_active;
    PIDControlDir_Regler(e, pid_reset, CREHPaEx_PID_P, CREHPaEx_PID_Iup, CREHPaEx_PID_Idn, CREHPaEx_PID_D, -100.0f,
                         100.0f, 0.0f, &outC->pid);
    outC->pid_out = outC->pid.out;

    // The guidance request may only drive the cylinder the way the target moves.
    const kcg_real hi = outC->lkz_look.LKZ > outC->lkz_now.LKZ ? 100.0f : 0.0f;
    const kcg_real lo = outC->lkz_look.LKZ < outC->lkz_now.LKZ ? -100.0f : 0.0f;
    // If the target moves to a longer cylinder, the range is 0 to 100: a feed-forward of 20 with a
    // PID output of -35 gives -15 and is cut to 0. With equal target lengths both limits are 0,
    // and so is the guidance.
    guidance = ctl_clamp_real_hi_first(ff + outC->pid_out, lo, hi);
    outC->pg_buck_req = guidance;

    // The joystick blends from the guidance at rest to full authority at full deflection.
    const kcg_real xs[3] = {-100.0f, 0.0f, 100.0f};
    // With a guidance of 40, a joystick value of 50 gives 70 and one of -50 gives -30.
    const kcg_real ys[3] = {-100.0f, guidance, 100.0f};
    const kcg_real blended = we_breakpoints(ctl_clamp_real(q, -100.0f, 100.0f), xs, ys, 3);
    // While the target operator reports below_min, the joystick can raise the request above the
    // guidance but not pull it under. With a guidance of 40 and a blend of -30 the request stays
    // 40. The lift reduction then gets zero errors in place of the measured ones.
    if (hold) {
      guided_request = guidance > blended ? guidance : blended;
      ReduceLiftSpd_PaEx(0.0f, 0.0f, lift, guided_request, &outC->reduce_lift);
    } else {
      guided_request = blended;
      ReduceLiftSpd_PaEx(outC->sw_error, outC->sw_error_filt, lift, guided_request, &outC->reduce_lift);
    }
    outC->lift_red_1 = outC->reduce_lift.positive;
    outC->lift_red_2 = outC->reduce_lift.negative;
    outC->stored_red_1 = outC->lift_red_1;
    outC->stored_red_2 = outC->lift_red_2;
    outC->prev_ff = ff;
  } else {
    // Cleared so that reductions from an earlier guided cycle do not go on slowing the lift.
    outC->stored_red_1 = outC->stored_red_2 = 0.0f;
    outC->pg_buck_req = 0.0f;
  }

  // Limits.
  kcg_real lower = -100.0f, upper = 100.0f, lower_2 = -100.0f, upper_2 = 100.0f;
  kcg_bool table_active = kcg_false;
  if (outC->en_epd_table) {
    EPDContAcc_EHFunctions(q, in.BuckCylPosEPD, in.BuckAngle, outC->en_range ? outC->ranges.LKZ_percent_Fmin : 0.0f,
                           outC->en_range ? outC->ranges.LKZ_percent_Fmax : 100.0f, down.cyl_distance, down.cyl_range,
                           down.cyl_min, up.cyl_distance, up.cyl_range, up.cyl_min, look_time, lift, in.EngSpd,
                           outC->EPDModeBuckUp, outC->EPDModeBuckDn, in.BuckSensState, &outC->epd_table);
    lower = outC->epd_table.lower;
    upper = outC->epd_table.upper;
    // The raw limits bound the final result, after guidance and automatic. In the polynomial
    // branch they keep their full range of -100 to 100.
    lower_2 = outC->epd_table.raw_lower;
    upper_2 = outC->epd_table.raw_upper;
    table_active = outC->epd_table.boost_deactivate;
  } else {
    lower = outC->epd_poly.lower;
    upper = outC->epd_poly.upper;
  }

  // An active guidance bypasses the damped limits, as its request already contains the joystick.
  // Only the second pair of limits still applies to it.
  kcg_real r = pg_active ? guided_request : ctl_clamp_real_hi_first(q, lower, upper);
  kcg_bool auto_active = kcg_false;
  if (outC->en_bucket_up_auto) {
    BucketUpEPDAuto_EHFunctions(in.BuckCylPosEPD, in.EngSpd, gamma_look, look_time, lift, in.LiftAutoReq1, f_value,
                                &outC->bucket_up_auto);
    auto_active = outC->bucket_up_auto.active;
    // The automatic can raise the request but not lower it: with a signal of 30, a request of -20
    // becomes 30 and one of 50 stays.
    if (auto_active && r < outC->bucket_up_auto.signal) r = outC->bucket_up_auto.signal;
  }
  // An active guidance may go below the raw lower limit: with -60 against a limit of -40 the bound
  // becomes -60. The upper limit has no such exception.
  const kcg_real lower_bound = pg_active && guidance <= lower_2 ? guidance : lower_2;
  const kcg_real result = ctl_clamp_real_hi_first(r, lower_bound, upper_2);
  outC->prev_buck_req = result;
  outC->epd_block_init = kcg_false;
  return {result, !(table_active || auto_active || pg_active)};
}

}  // namespace opeh
