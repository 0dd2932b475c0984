/* Signal functions of the telescopic machine: the load-moment filter, the telescope length
 * estimate, the operator's deactivation of the load-moment control with its blocking outputs, and
 * the supervision of the link to the load-moment system. */
#ifndef CTL_WORKING_EQUIPMENT_PKSIWEFUNCTIONSTELE_H
#define CTL_WORKING_EQUIPMENT_PKSIWEFUNCTIONSTELE_H

#include "operators/output_diagnostics.h"
#include "operators/signal_shaping.h"
#include "operators/timers.h"
#include "working_equipment/we_common.h"

/* Conditions the signals around the load moment and the telescope in four operators that have no
   state in common. Each leaves its results and its memories in a struct owned by the caller.
   Initialise the struct once, then pass the same one in every cycle, because filter, ramps, timers
   and edge detectors build on what the previous call left. */
CTL_EXTERN_C_BEGIN

enum {
  /* The hex value exceeds the largest signed 32-bit number, so it is written unsigned and cast to
     fit an enumerator. With a 32-bit kcg_int it reads as -2063555587 in a log or debugger. */
  TELE_LMC_DEACTIVATED_MSG = (kcg_int)0x8500A3FDu, /* information: load-moment control deactivated */
  VXR_ALIVE_PERIOD_MS = 2500,
  VXR_ALIVE_COUNTER_TOP = 10
};

typedef struct {
  kcg_real out;
  /* One flag for each filter order, 1 to 6 as the chains in pkValveControl.h are numbered; the
     chains keep their values together in states. */
  kcg_bool chain_init[WE_PTN_ORDERS];
  kcg_real states[WE_PTN_STATES];
} outC_TeleLMFilt_pkSIWEFunctions;
void TeleLMFilt_init_pkSIWEFunctions(outC_TeleLMFilt_pkSIWEFunctions *outC);
void TeleLMFilt_reset_pkSIWEFunctions(outC_TeleLMFilt_pkSIWEFunctions *outC);
void TeleLMFilt_pkSIWEFunctions(kcg_real load_moment, kcg_real travel_speed, outC_TeleLMFilt_pkSIWEFunctions *outC);

typedef struct {
  /* An estimate, not a measurement: the cycle call receives only a switch, a request and a
     blocking flag, so the course between switch changes has to come from memory. */
  kcg_real length;    /* output 1 */
  kcg_real extension; /* output 2 */
  kcg_bool init;
  outC_RampSimple_ValidatedFunctions ramp;
} outC_TeleLength_pkSIWEFunctions;
void TeleLength_init_pkSIWEFunctions(outC_TeleLength_pkSIWEFunctions *outC);
void TeleLength_reset_pkSIWEFunctions(outC_TeleLength_pkSIWEFunctions *outC);
void TeleLength_pkSIWEFunctions(kcg_bool indicator, kcg_real tele_request, kcg_bool extension_blocked,
                                outC_TeleLength_pkSIWEFunctions *outC);

typedef struct {
  kcg_bool deactivated;       /* output 1 */
  /* The boundary itself belongs to this side: 35.0 degrees counts as low, 35.1 as high. */
  kcg_bool lift_block_low;    /* output 2: boom at or below 35 degrees */
  kcg_bool lift_block_high;   /* output 3: boom above 35 degrees */
  kcg_bool overload_block;    /* output 4 */
  kcg_bool limit_reached;     /* output 5 */
  /* The fault code 101 is the same number as TELE_LM_SENSING_FAULT in pkWETele.h. */
  kcg_int state;              /* output 6: 0, -1 with the indicator switch, 101 sensing fault */
  kcg_bool init_normal;
  kcg_bool init_fault;
  kcg_bool latch;
  kcg_bool fault_latch;
  outC_MsgPutRepeat_IntInt_ValidatedFunctions message;
  outC_RisingEdge_digital key_rise;
  outC_FallingEdge_digital key_fall;
} outC_TeleLLMCDeactivated_pkSIWEFunctions;
void TeleLLMCDeactivated_init_pkSIWEFunctions(outC_TeleLLMCDeactivated_pkSIWEFunctions *outC);
void TeleLLMCDeactivated_reset_pkSIWEFunctions(outC_TeleLLMCDeactivated_pkSIWEFunctions *outC);
void TeleLLMCDeactivated_pkSIWEFunctions(kcg_real load_moment, kcg_bool key, kcg_bool indicator, kcg_real boom_angle,
                                         kcg_int error, kcg_real lift_request, kcg_real tele_request, kcg_real unused,
                                         outC_TeleLLMCDeactivated_pkSIWEFunctions *outC);

typedef struct {
  kcg_int selected;          /* output 1 */
  kcg_bool source_active;    /* output 2 */
  kcg_bool lm_active;        /* output 3 */
  kcg_int expected_previous;
  kcg_bool blocking;
  /* The alive fault and the value fault are kept apart, each with a timer of its own, so one can
     be pending while the other is not. */
  kcg_bool alive_fault;
  kcg_bool value_fault;
  kcg_bool init;
  kcg_bool lm_latch;
  kcg_bool pulse_previous;
  kcg_int expected;
  kcg_bool second_latch;
  outC_TON_ValidatedFunctions alive_timer;
  outC_RisingEdge_digital presence_edge;
  outC_TON_ValidatedFunctions value_timer;
  outC_RisingEdge_digital second_edge;
} outC_VXRConnection;
void VXRConnection_init(outC_VXRConnection *outC);
void VXRConnection_reset(outC_VXRConnection *outC);
void VXRConnection(kcg_bool second_active, kcg_int second_value, kcg_bool lm_present, kcg_int lm_value,
                   kcg_int alive_counter, kcg_bool blocking, outC_VXRConnection *outC);

CTL_EXTERN_C_END

#endif
