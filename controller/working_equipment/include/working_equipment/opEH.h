/* Electro-hydraulic working equipment of the loader: the lift and bucket joystick requests, the
 * automatic functions and the kinematic state of lift arm and bucket turned into the four valve
 * currents (lift up, lift down, bucket up, bucket down), with the ride-control request, the valve
 * positions in percent, the cylinder velocities and a few further outputs. */
#ifndef CTL_WORKING_EQUIPMENT_OPEH_H
#define CTL_WORKING_EQUIPMENT_OPEH_H

#include "operators/signal_shaping.h"
#include "operators/timers.h"
#include "working_equipment/EHFunctions.h"
#include "working_equipment/EHFunctions_opEH.h"
#include "working_equipment/PaEx.h"
#include "working_equipment/geoF_Z.h"
#include "working_equipment/pkCalcGeoLF.h"
#include "working_equipment/pkValveControl.h"
#include "working_equipment/we_common.h"

/* Takes one set of inputs per cycle, either as a record through opEH_step or as 58 separate
   arguments through opEH, and leaves the currents and other results in outC_opEH. That struct also
   holds the sample histories, latches, timers and embedded operators, so the same instance must be
   passed in every cycle and must not be shared between two control loops. A fresh instance goes
   through opEH_init before its first cycle, because the steps build on what the previous cycle
   stored. Velocities come from stored samples through opEH_velocity, so they depend on cycles
   running without gaps. */
CTL_EXTERN_C_BEGIN

enum {
  /* Sizes both vel and history, and the order given here is their first index: vel[0] belongs to
     the lift cylinder, vel[3] to F. */
  EH_VEL_SIGNALS = 4,   /* lift cylinder, bucket cylinder, bucket angle, F */
  /* The widest smoothing window has 21 samples, which is the current one plus these 20. A wider
     window would read past the end of a history row unless this constant grows with it. */
  EH_VEL_HISTORY = 20,  /* x[-1] ... x[-20] */
  /* One index runs through impulse_init, impulse_feedback, impulse_low and impulse_high, so a
     further mode needs an entry in all four. */
  EH_IMPULSE_MODES = 3,
  EH_RC_TIMERS = 10,
  EH_LP_TIMERS = 4
};

/* The 58 inputs in their order (unused ones keep their place). */
typedef struct {
  /* The number behind each field is its position in the argument list of opEH: LiftCylPos, 20, is
     the twentieth argument. A field that is added or moved has to be matched there. */
  kcg_real LiftJoyReq;       /* 1 */
  kcg_real BuckJoyReq;       /* 2 */
  kcg_real Gamma;            /* 3 */
  kcg_bool RCEnable;         /* 4 */
  kcg_real EngSpd;           /* 5 */
  kcg_real BuckAggrFactUp;   /* 6 */
  kcg_real BuckAggrFactDn;   /* 7 */
  kcg_bool LiftAutoReq1;     /* 8 */
  kcg_bool LiftAutoReq2;     /* 9 */
  kcg_bool LiftAutoDn;       /* 10 */
  kcg_bool BuckRetUp;        /* 11 */
  kcg_bool BuckRetDn;        /* 12 */
  kcg_bool BuckUpForce;      /* 13 */
  kcg_bool LiftAutoHold;     /* 14 */
  kcg_bool AutoFuncActive;   /* 15 */
  kcg_bool LiftFloat;        /* 16 */
  /* Has no use but holds position 17, so that the later arguments of opEH keep their numbers. */
  kcg_bool unused_17;        /* 17 */
  kcg_int RCMode;            /* 18 */
  kcg_real LiftCylLen;       /* 19, not used */
  /* Positions 19 to 27 are nine kcg_real values in a row, so the compiler accepts two swapped
     arguments of opEH without a message. */
  kcg_real LiftCylPos;       /* 20 */
  kcg_real BuckAngle;        /* 21 */
  kcg_real BuckCylLen;       /* 22 */
  kcg_real BuckCylPos;       /* 23 */
  kcg_real BuckCylPosEPD;    /* 24 */
  kcg_real PivotHeight;      /* 25 */
  kcg_real FLength;          /* 26 */
  kcg_real FPos;             /* 27 */
  kcg_int BuckSensState;     /* 28 */
  kcg_int GammaSensState;    /* 29 */
  /* Appears as in30 in the argument list of opEH. Likewise 36 and 37 are in36 and in37 there, and
     42, 43, 53 and 54 follow the same pattern, so match these by number and not by name. */
  kcg_real LiftSpeedPercent; /* 30 */
  kcg_real TravelSpd;        /* 31 */
  /* The suffix In on the three EPD modes keeps them apart from the outputs EPDModeLiftUp,
     EPDModeBuckUp and EPDModeBuckDn. */
  kcg_int EPDModeLiftUpIn;   /* 32 */
  kcg_int EPDModeBuckUpIn;   /* 33 */
  kcg_int EPDModeBuckDnIn;   /* 34 */
  kcg_int CurrLimMode;       /* 35 */
  kcg_real LiftAutoUpper;    /* 36 */
  kcg_real LiftAutoLower;    /* 37 */
  kcg_real BuckRetTarget;    /* 38 */
  kcg_real LPBuckAngle;      /* 39 */
  kcg_real unused_40;        /* 40 */
  kcg_real LPLiftCylPos;     /* 41 */
  kcg_real LiftAutoIn10;     /* 42 */
  kcg_real LiftAutoIn11;     /* 43 */
  kcg_bool MechStopSwitch;   /* 44 */
  kcg_real TeleLiftDnLim;    /* 45 */
  kcg_real TeleLiftUpLim;    /* 46 */
  kcg_real TeleLoadMoment;   /* 47 */
  kcg_real TeleBuckUpLim;    /* 48 */
  kcg_real TeleBuckDnLim;    /* 49 */
  kcg_bool EPDForce;         /* 50 */
  kcg_real BuckCylPress;     /* 51 */
  kcg_real LiftCylPress;     /* 52 */
  kcg_real Inclination;      /* 53 */
  kcg_real LiftAutoIn12;     /* 54 */
  kcg_bool VXRCmdValid;      /* 55 */
  kcg_int VXRCmd;            /* 56 */
  kcg_bool BuckImpEnable;    /* 57 */
  kcg_bool TeleCompEnable;   /* 58 */
} inC_opEH;

/* A measurement window a cylinder crosses: the time from entering it, after having been outside
 * by more than one percent, until leaving it. */
typedef struct {
  /* Demands a clear departure first, so that a position trembling at the window edge does not
     start a measurement. With an edge at 20 percent, 19.5 would not arm it but 18.9 would. */
  kcg_bool armed;
  kcg_bool started;
  /* Whole milliseconds, while the observables lift_travel_ms and buck_travel_ms are kcg_real. */
  kcg_int counter_ms;
} EHTravelTime;

/* Outputs, observables, memories and embedded operators share this one struct. Clearing or copying
   it between cycles therefore changes the control behaviour and not just the reported values. */
typedef struct {
  /* ---- outputs ---- */
  kcg_real LiftUpCurr;
  kcg_real LiftDnCurr;
  kcg_real BuckUpCurr;
  kcg_real BuckDnCurr;
  kcg_bool RideCtrlReq;
  kcg_real LiftCylVel;
  kcg_real BuckCylVel;
  kcg_real BuckAngleVel;
  kcg_real FPosVel;
  kcg_bool MechStop;
  /* Not the same field as the observable lift_valve_pct; BuckValvePct and buck_valve_pct are a
     similar pair. The spelling is the only hint, so check which one a reader uses. */
  kcg_real LiftValvePct;
  kcg_real BuckValvePct;
  kcg_real TotIncFactor;
  kcg_bool EPDResetActive;
  kcg_int EPDModeLiftUp;
  kcg_int EPDModeBuckUp;
  kcg_int EPDModeBuckDn;
  kcg_real TankPreloadCurr;
  kcg_int BuckCylOverload;

  /* ---- intermediate signals (observables) ---- */
  kcg_real lift_up_epd_limit;
  kcg_real lift_valve_pct;
  kcg_real sw_error;
  kcg_real sw_target;
  kcg_real pg_cyl_vel_req;
  kcg_real buck_signal_req;
  kcg_real ff_buck_req;
  kcg_real pid_out;
  kcg_real pg_buck_req;
  kcg_real lift_red_1;
  kcg_real lift_red_2;
  kcg_real sw_error_filt;
  /* Tilt-stroke target for the lift position after the look-ahead time; the next field is the
     target for the present position. */
  kcg_real lkz_target_look_pct;
  kcg_real lkz_target_now_pct;
  kcg_real pg_correction;
  kcg_real buck_ret_distance;
  kcg_real buck_ret_req;
  kcg_real buck_valve_pct;
  kcg_bool lp_reached;
  kcg_bool rc_spd_fwd;
  kcg_bool rc_spd_bwd;
  kcg_bool sw_window_reached;
  kcg_bool lp_spd_fwd;
  kcg_real curr_lift_up;
  kcg_real curr_lift_dn;
  kcg_real curr_buck_up;
  kcg_real curr_buck_dn;
  kcg_real lift_travel_ms;
  kcg_real buck_travel_ms;
  kcg_real vel[EH_VEL_SIGNALS];

  /* ---- memories ---- */
  kcg_bool init;
  /* Parts with a first-run flag of their own can start later than the whole block. By then the
     general init is long cleared and could not tell them to begin from fresh values. */
  kcg_bool ptn_cyl_init[WE_PTN_ORDERS];
  kcg_bool ptn_err_init[WE_PTN_ORDERS];
  kcg_bool ff_init;
  kcg_bool epd_block_init;
  kcg_bool impulse_init[EH_IMPULSE_MODES];
  /* Entry 0 is the previous sample and entry 19 the oldest, matching h[j] = x[-(j+1)] in
     opEH_velocity. A symmetric window estimates the slope at its middle: 5 samples describe the
     motion two cycles ago, 21 samples ten cycles ago, so more smoothing costs more delay. */
  kcg_real history[EH_VEL_SIGNALS][EH_VEL_HISTORY]; /* x[-1] ... x[-20], newest first */
  kcg_real ptn_cyl[WE_PTN_STATES];
  kcg_real ptn_err[WE_PTN_STATES];
  kcg_int param_set;
  kcg_bool buck_differs;
  kcg_bool impulse_feedback[EH_IMPULSE_MODES];
  kcg_real lift_impulse_req;
  kcg_real stored_red_1;
  kcg_real stored_red_2;
  /* Lift and bucket need separate records, since both cylinders can be inside their windows at the
     same time. */
  EHTravelTime lift_travel;
  EHTravelTime buck_travel;
  kcg_bool lp_latch;
  kcg_bool sw_latch;
  kcg_bool upper_latch;
  kcg_bool mode3_latch;
  kcg_bool prev_lp_spd_fwd;
  kcg_bool prev_rc_spd_bwd;
  kcg_bool prev_rc_spd_fwd;
  kcg_real transition[2];
  kcg_real prev_buck_req;
  kcg_real prev_ff;
  kcg_bool prev_lift_auto_state;
  kcg_bool tele_enable_comp;
  kcg_bool tele_enable_buck;
  kcg_bool epd_block_enable;
  kcg_bool lift_epd_enable;
  kcg_bool en_bucket_up_auto;
  kcg_bool en_parallel;
  kcg_bool en_look_ahead;
  kcg_bool en_range;
  kcg_bool en_epd_table;
  kcg_bool en_polynomial;

  /* ---- embedded operators ---- */
  outC_TON_ValidatedFunctions impulse_low[EH_IMPULSE_MODES];
  outC_ImpulsGenLowStart_EHFunctions lift_impulse;
  outC_BuckCylOverload_EHFunctions overload;
  outC_ReduceLiftSpd_PaEx reduce_lift;
  outC_DC_TOTIncrease_EHFunctions tot;
  outC_CheckMechStop_EHFunctions mech_stop;
  /* Same operator type as lift_valve, but a separate instance, because each valve carries its own
     state. */
  outC_ValveControl_pkValveControl buck_valve;
  outC_TeleBuckCurrComp_EHFunctions tele_buck;
  outC_TON_ValidatedFunctions impulse_high[EH_IMPULSE_MODES];
  outC_EPDPoly2_EHFunctions epd_poly;
  outC_EPDContAcc_EHFunctions epd_table;
  outC_PIDControlDir_Regler pid;
  outC_SigFiltVarCycles_EHFunctions sw_filter;
  outC_PaExCalcBuckSiglReq_Itera_EHFunctions_3 buck_signal;
  /* The target angle becomes a tilt-cylinder length in two stages, bucket angle to omega and then
     omega to length. The chain exists twice, for the look-ahead position and for the present one,
     and each needs its own operator instances. */
  outC_Vor_Omega_Gama2LKZ_geoF_Z lkz_look;
  outC_Rueck_Gamma_SW2Omega_geoF_Z omega_look;
  outC_Vor_Omega_Gama2LKZ_geoF_Z lkz_now;
  outC_Rueck_Gamma_SW2Omega_geoF_Z omega_now;
  outC_SWTarget_PaEx sw_target_op;
  /* Supplies the bucket-angle and tilt-stroke limits that belong to the smallest and largest F at
     a lift angle. */
  outC_LKZ_SW_MinMax_pkCalcGeoLF ranges;
  outC_BucketUpEPDAuto_EHFunctions bucket_up_auto;
  outC_Gamma_OmegaLF_pkCalcGeoLF look_ahead;
  outC_ValveControl_pkValveControl lift_valve;
  outC_TeleLiftCurrComp_EHFunctions tele_lift;
  outC_LiftCurrMax_EHFunctions lift_curr_max;
  outC_OffDelay auto_end_45;
  outC_FallingEdge_digital auto_edge;
  outC_HystComp_pkValveControl hyst_comp;
  outC_LiftDnFilter_HLPos_EHFunctions lift_dn_filter;
  outC_TOFF_ValidatedFunctions vxr_pulse;
  outC_RisingEdge_digital vxr_edge;
  outC_TON_ValidatedFunctions rc_timers[EH_RC_TIMERS];
  outC_Lift_Automatic_EHFunctions lift_auto;
  outC_JoyReqFilt_LookF_EHFunctions joy_filter;
  outC_TON_ValidatedFunctions lp_timers[EH_LP_TIMERS];
  outC_BucketAggr_EHFunctions aggr;
  outC_OffDelay auto_func_end;
  outC_Ramp1Time buck_ramp;
  outC_OffDelay buck_ramp_hold;
} outC_opEH;

/* Run this on new memory before the first opEH_step or opEH. */
void opEH_init(outC_opEH *outC);
void opEH_reset(outC_opEH *outC);
/* One cycle on the inputs in their record. */
void opEH_step(const inC_opEH *in, outC_opEH *outC);
/* One cycle with the 58 inputs in their order, as the root wires them. */
void opEH(kcg_real LiftJoyReq, kcg_real BuckJoyReq, kcg_real Gamma, kcg_bool RCEnable, kcg_real EngSpd,
          kcg_real BuckAggrFactUp, kcg_real BuckAggrFactDn, kcg_bool LiftAutoReq1, kcg_bool LiftAutoReq2,
          kcg_bool LiftAutoDn, kcg_bool BuckRetUp, kcg_bool BuckRetDn, kcg_bool BuckUpForce, kcg_bool LiftAutoHold,
          kcg_bool AutoFuncActive, kcg_bool LiftFloat, kcg_bool in17, kcg_int RCMode, kcg_real in19,
          kcg_real LiftCylPos, kcg_real BuckAngle, kcg_real BuckCylLen, kcg_real BuckCylPos, kcg_real BuckCylPosEPD,
          kcg_real PivotHeight, kcg_real FLength, kcg_real FPos, kcg_int BuckSensState, kcg_int GammaSensState,
          kcg_real in30, kcg_real TravelSpd, kcg_int EPDModeLiftUpIn, kcg_int EPDModeBuckUpIn,
          kcg_int EPDModeBuckDnIn, kcg_int CurrLimMode, kcg_real in36, kcg_real in37, kcg_real BuckRetTarget,
          kcg_real LPBuckAngle, kcg_real in40, kcg_real LPLiftCylPos, kcg_real in42, kcg_real in43,
          kcg_bool MechStopSwitch, kcg_real TeleLiftDnLim, kcg_real TeleLiftUpLim, kcg_real TeleLoadMoment,
          kcg_real TeleBuckUpLim, kcg_real TeleBuckDnLim, kcg_bool EPDForce, kcg_real BuckCylPress,
          kcg_real LiftCylPress, kcg_real in53, kcg_real in54, kcg_bool VXRCmdValid, kcg_int VXRCmd,
          kcg_bool BuckImpEnable, kcg_bool TeleCompEnable, outC_opEH *outC);

/* Velocity of a history (x[0] now, h[j] = x[-(j+1)]) for the window size w in samples per
 * second 1/dt: the symmetric first-derivative smoothing of odd windows 5 ... 21, the two-point
 * difference for any other window. */
kcg_real opEH_velocity(kcg_real x0, const kcg_real *h, kcg_int w, kcg_real dt);

CTL_EXTERN_C_END

#endif
