/* Ride control of the lift arm by travel speed, and the switched outputs of the working hydraulics
 * that the lock blocks. */
#ifndef CTL_WORKING_EQUIPMENT_PKLFD_H
#define CTL_WORKING_EQUIPMENT_PKLFD_H

#include "operators/timers.h"
#include "platform/qtx_messages.h"

/* RideControlAH_pkLFD decides by signed travel speed whether the ride-control valve is on, with
   separate thresholds, latches and delays for each direction, and opAH embeds it as speed beside
   its message and monitoring timers. Both keep their state in outC, so they need initialising once
   and then one call per cycle. */
CTL_EXTERN_C_BEGIN

enum { WE_MONITORED_SWITCH_MSG = 0x334E /* monitored switch on for 15 s */ };

typedef struct {
  kcg_bool valve;
  kcg_bool condition;
  kcg_bool init;
  /* Holds the decision between the two backward thresholds, so a speed hovering near one of them
     does not make the valve chatter. The forward latch does the same: with on at 15 and off at 12,
     a speed of 13 keeps the last state. */
  kcg_bool backward_latch;
  kcg_bool forward_latch;
  outC_TON_ValidatedFunctions backward_delay;
  outC_TON_ValidatedFunctions forward_delay;
} outC_RideControlAH_pkLFD;
void RideControlAH_init_pkLFD(outC_RideControlAH_pkLFD *outC);
void RideControlAH_reset_pkLFD(outC_RideControlAH_pkLFD *outC);
/* Speed signed, positive forward. */
void RideControlAH_pkLFD(kcg_bool enable, kcg_real speed, kcg_real backward_off, kcg_real backward_on,
                         kcg_real forward_off, kcg_real forward_on, kcg_int delay, outC_RideControlAH_pkLFD *outC);

typedef struct {
  kcg_bool locked;           /* 1 */
  kcg_bool g_state;          /* 2 */
  kcg_bool g_release;        /* 3 */
  kcg_bool monitored_key;    /* 4 */
  kcg_bool g_block;          /* 5 */
  kcg_bool e_state;          /* 6 */
  kcg_bool lift_off_state;   /* 7 */
  kcg_bool lift_off_release; /* 8 */
  kcg_bool e_release;        /* 9 */
  kcg_bool ride_active;      /* 10 */
  kcg_bool ride_elsewhere;   /* 11 */
  /* Signed like the speed of RideControlAH_pkLFD, positive forward. */
  kcg_real travel_speed;     /* 12 */
  kcg_bool ride_mode;        /* 13: speed-dependent operation */
} inC_opAH;

typedef struct {
  kcg_bool g;
  kcg_bool e;
  kcg_bool ride_selected;
  kcg_bool lift_off;
  kcg_bool ride_valve;
  kcg_bool init;
  kcg_bool msg_latch;
  kcg_bool monitoring_timeout;
  kcg_bool ride_latch;
  outC_msg_put_IntInt_QTX_Lib msg;
  outC_FallingEdge_digital msg_falling;
  outC_TON_ValidatedFunctions msg_delay;
  /* Times how long the monitored switch stays on, for the 15 s message. */
  outC_TON_ValidatedFunctions monitoring_timer;
  outC_ToggleAdvanced_ValidatedFunctions monitored;
  outC_RideControlAH_pkLFD speed;
} outC_opAH;
void opAH_init(outC_opAH *outC);
void opAH_reset(outC_opAH *outC);
void opAH(const inC_opAH *in, outC_opAH *outC);

CTL_EXTERN_C_END

#endif
