/* The operator's switches of the working equipment: the lock (which also blocks the additional
 * circuits), return to carry, lift-off, two further switchable functions, the ride-control
 * selection with its speed-parameter check and the ride-control mode, each with its keyboard LED. */
#ifndef CTL_WORKING_EQUIPMENT_PKRETURNTOCARRY_H
#define CTL_WORKING_EQUIPMENT_PKRETURNTOCARRY_H

#include "operators/display_editors.h"
#include "operators/output_diagnostics.h"
#include "operators/timers.h"
#include "platform/qtx_messages.h"

/* opWE_CommonFunctions turns key presses, set commands and levels into switch states and LED
   codes, mostly through toggles and edge detectors that live in its outC.
   ShortPress_pkReturnToCarry filters keys by how long they are held, and
   ReturnToCarry_pkReturnToCarry combines such a key with a toggle for one function. Edges are
   found by comparing with the previous call, so each instance must be called exactly once per
   cycle: a second call would already see the edge as past. */
CTL_EXTERN_C_BEGIN

enum {
  WE_SPECIAL_MODE_MSG = 0x208C,     /* special mode of the lock switched on */
  /* Equal speeds also count as wrong, because they leave no hysteresis: on at 15 and off at 15
     would let the valve switch back and forth around 15. */
  WE_RIDE_CTRL_SPEEDS_MSG = 0x2048  /* ride-control switch-on speed not above its switch-off speed */
};

/* A key released within a second of being pressed. */
typedef struct {
  /* Can only be decided at the release, so it stays false while the key is still held. */
  kcg_bool out;
  /* Opened by the rising edge for one second; a falling edge counts only while it is open. A key
     held for 0.4 s gives a short press, one held for 1.5 s gives none. */
  outC_OffDelay window;
  outC_RisingEdge_digital rising;
  outC_FallingEdge_digital falling;
} outC_ShortPress_pkReturnToCarry;
void ShortPress_init_pkReturnToCarry(outC_ShortPress_pkReturnToCarry *outC);
void ShortPress_reset_pkReturnToCarry(outC_ShortPress_pkReturnToCarry *outC);
void ShortPress_pkReturnToCarry(kcg_bool key, outC_ShortPress_pkReturnToCarry *outC);

typedef struct {
  kcg_bool on;    /* output 1: the switch */
  kcg_bool state; /* output 2 */
  kcg_int led;    /* output 3 */
  outC_ToggleAdvanced_ValidatedFunctions toggle;
  outC_FallingEdge_digital release_falling;
  outC_ShortPress_pkReturnToCarry key;
} outC_ReturnToCarry_pkReturnToCarry;
void ReturnToCarry_init_pkReturnToCarry(outC_ReturnToCarry_pkReturnToCarry *outC);
void ReturnToCarry_reset_pkReturnToCarry(outC_ReturnToCarry_pkReturnToCarry *outC);
void ReturnToCarry_pkReturnToCarry(kcg_bool set, kcg_bool key, kcg_bool release, kcg_bool alternative_value,
                                   kcg_bool alternative_mode, kcg_bool angle_sensor,
                                   outC_ReturnToCarry_pkReturnToCarry *outC);

typedef struct {
  kcg_bool e_set;              /* 1 */
  kcg_bool e_key;              /* 2 */
  kcg_bool e_level;            /* 3 */
  kcg_bool lock_set;           /* 4 */
  kcg_bool special_set;        /* 5 */
  kcg_bool enable_key;         /* 6 */
  kcg_bool lock_hold;          /* 7 */
  kcg_bool lock_l35;           /* 8 */
  kcg_bool lock_l36;           /* 9 */
  kcg_bool lock_l37;           /* 10 */
  kcg_bool lock_key;           /* 11 */
  kcg_bool ride_key;           /* 12 */
  kcg_bool ride_set;           /* 13 */
  kcg_bool g_level;            /* 14 */
  kcg_bool g_key;              /* 15 */
  kcg_bool g_set;              /* 16 */
  kcg_bool lift_off_level;     /* 17 */
  kcg_bool lift_off_key;       /* 18 */
  kcg_bool lift_off_set;       /* 19 */
  kcg_bool carry_set;          /* 20 */
  kcg_bool carry_key;          /* 21 */
  kcg_bool carry_release;      /* 22 */
  kcg_bool special_key;        /* 23 */
  kcg_bool alt_lift_off;       /* 24 */
  kcg_bool alt_carry;          /* 25 */
  kcg_bool alt_g;              /* 26 */
  kcg_bool alt_e;              /* 27 */
  /* Goes with the alt_ values above, as alternative_mode goes with alternative_value in
     ReturnToCarry_pkReturnToCarry. */
  kcg_bool alt_mode;           /* 28 */
  /* An integer, unlike the other alternative values, so it cannot be treated as a plain on/off
     flag. */
  kcg_int alt_ride;            /* 29 */
  kcg_bool park_brake_lock;    /* 30 */
  kcg_bool ride_mode_set;      /* 31 */
  /* The thresholds stand here forward first and on before off, whereas RideControlAH_pkLFD takes
     them backward first and off before on. Passing them along in this order would swap them
     without a compiler message. */
  kcg_real ride_forward_on;    /* 32 */
  kcg_real ride_forward_off;   /* 33 */
  kcg_real ride_backward_on;   /* 34 */
  kcg_real ride_backward_off;  /* 35 */
} inC_opWE_CommonFunctions;

typedef struct {
  kcg_bool e_state;
  kcg_bool e_switch;
  kcg_int e_led;
  kcg_bool ride_active;
  kcg_bool ride_selection;
  kcg_int ride_led;
  kcg_bool lock;
  kcg_bool lock_lamp;
  kcg_bool lock_toggle;
  kcg_bool special_mode[2];
  kcg_int lock_led;
  kcg_int g_led;
  kcg_bool g_switch;
  kcg_bool lift_off_switch;
  kcg_int lift_off_led;
  kcg_bool g_state;
  kcg_bool lift_off_state;
  kcg_bool carry_switch;
  kcg_bool carry_state;
  kcg_int carry_led;
  kcg_bool ride_mode[2];
  /* memories */
  kcg_bool init;
  /* Separate message latches, timers and edge detectors for backward and forward let a fault in
     one pair of speeds be reported independently of the other. */
  kcg_bool backward_msg_latch;
  kcg_bool forward_msg_latch;
  /* Stored levels belonging to the lock inputs lock_l35, lock_l36 and lock_l37, whose edges are
     detected separately below. */
  kcg_bool l35, l36, l37;
  kcg_bool previous_lock_latch;
  outC_msg_put_QTX_Lib backward_msg;
  /* An on-delay, so a wrong pair of speeds has to persist before it counts; a brief mismatch while
     both values are being changed restarts the time. */
  outC_TON_ValidatedFunctions backward_fault;
  outC_FallingEdge_digital backward_fault_falling;
  outC_msg_put_QTX_Lib forward_msg;
  outC_TON_ValidatedFunctions forward_fault;
  outC_FallingEdge_digital forward_fault_falling;
  outC_ToggleAdvanced_ValidatedFunctions switch_h, switch_g, switch_f, switch_e, switch_d;
  outC_ShortPress_pkReturnToCarry g_key, lift_off_key;
  outC_MsgPutRepeat_ValidatedFunctions special_msg;
  outC_sysTimer0_5 blink;
  outC_RisingEdgeWQT_ValidatedFunctions enable_rising;
  outC_RisingEdge_digital l35_rising, l36_rising, l37_rising, park_brake_rising;
  outC_FallingEdge_digital l35_falling, l36_falling, l37_falling, l37_latch_falling, e_falling, g_falling,
      lift_off_falling, ride_key_falling, ride_long_falling;
  /* Makes a sustained hold count, since an on-delay starts again from zero whenever its input
     drops. */
  outC_TON_ValidatedFunctions lock_hold_timer;
  outC_ReturnToCarry_pkReturnToCarry carry;
  outC_ToggleAdvanced_ValidatedFunctions switch_b;
  outC_TON_ValidatedFunctions special_timer;
  outC_ToggleAdvanced_ValidatedFunctions switch_a;
  /* Tells a long press of the ride key from a short one, so that a single key can serve two
     purposes. */
  outC_TON_ValidatedFunctions ride_long_press;
} outC_opWE_CommonFunctions;
void opWE_CommonFunctions_init(outC_opWE_CommonFunctions *outC);
void opWE_CommonFunctions_reset(outC_opWE_CommonFunctions *outC);
void opWE_CommonFunctions(const inC_opWE_CommonFunctions *in, outC_opWE_CommonFunctions *outC);

CTL_EXTERN_C_END

#endif
