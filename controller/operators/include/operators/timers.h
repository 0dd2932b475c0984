/* Time base, timers, edges, toggles and counters of the operator library.
 *
 * Every stateful operator has a record outC_<operator> that its caller embeds,
 * a reset that makes the record start afresh at its next call, an init that
 * sets every field, and a cycle function that performs one cycle of the
 * calling task. Times are int milliseconds; an operator that is not called in
 * a cycle does not advance. */
#ifndef CTL_OPERATORS_TIMERS_H
#define CTL_OPERATORS_TIMERS_H

#include "operators/kcg_types.h"

/* Declares the operators whose result depends on earlier cycles: delays, pulses, blinkers, edge
   detectors, toggles and counters. The caller owns a record for each use, passes it last to the
   cycle function, and reads the result from the record afterwards, from out or, for counters, from
   count. Composite records embed simpler ones by value, so the blinkers and toggles carry their
   inner timers and edges with them and need no allocation. A record serves one signal: sharing it
   between two call sites would mix their histories. */
CTL_EXTERN_C_BEGIN

/* Cycle time of the calling task in ms, at least 1. */
kcg_int GetCycleTimeMs(void);
/* The same in seconds. */
kcg_real GetCycleTime(void);

/* ---- timers ---- */

typedef struct {
  kcg_bool out;
  /* True from init or reset until the next cycle call, which then takes its first-cycle path
     instead of relying on the stored history. */
  kcg_bool init;
  kcg_int elapsed;
} outC_TON_ValidatedFunctions;
void TON_init_ValidatedFunctions(outC_TON_ValidatedFunctions *outC);
void TON_reset_ValidatedFunctions(outC_TON_ValidatedFunctions *outC);
/* The answer is left in out. The crossed-sensor status debounce relies on it turning true once in
   has stayed true for longer than preset. */
void TON_ValidatedFunctions(kcg_bool in, kcg_int preset, outC_TON_ValidatedFunctions *outC);

/* An alias, not a type of its own: the compiler accepts this record in the TON functions too, so a
   mix-up of the two goes unnoticed. */
typedef outC_TON_ValidatedFunctions outC_TOFF_ValidatedFunctions;
void TOFF_init_ValidatedFunctions(outC_TOFF_ValidatedFunctions *outC);
void TOFF_reset_ValidatedFunctions(outC_TOFF_ValidatedFunctions *outC);
void TOFF_ValidatedFunctions(kcg_bool in, kcg_int preset, outC_TOFF_ValidatedFunctions *outC);

typedef struct {
  kcg_bool out;
  kcg_bool init;
  kcg_int elapsed;
  /* Makes this record differ from the TON record, so the two delay families cannot stand in for
     each other. */
  kcg_bool previous_out;
} outC_OnDelay;
void OnDelay_init(outC_OnDelay *outC);
void OnDelay_reset(outC_OnDelay *outC);
void OnDelay(kcg_bool in, kcg_int time, outC_OnDelay *outC);

typedef outC_OnDelay outC_OffDelay;
void OffDelay_init(outC_OffDelay *outC);
void OffDelay_reset(outC_OffDelay *outC);
/* The crossed-sensor buzzer feeds the delayed output into a falling-edge detector to find the late
   end of an activity. */
void OffDelay(kcg_bool in, kcg_int time, outC_OffDelay *outC);

typedef struct {
  kcg_bool out;
  kcg_bool init;
  /* Two independent timers, so the off and on times are kept apart although the cycle function
     takes a single time. */
  outC_TON_ValidatedFunctions off_timer;
  outC_TON_ValidatedFunctions on_timer;
} outC_OnOffDelay_ValidatedFunctions;
void OnOffDelay_init_ValidatedFunctions(outC_OnOffDelay_ValidatedFunctions *outC);
void OnOffDelay_reset_ValidatedFunctions(outC_OnOffDelay_ValidatedFunctions *outC);
void OnOffDelay_ValidatedFunctions(kcg_bool in, kcg_int time, outC_OnOffDelay_ValidatedFunctions *outC);

typedef struct {
  kcg_bool out;
  /* Holds the first-cycle flag as well, since this record has none at its own level. */
  outC_OnDelay on_delay;
} outC_Impuls;
void Impuls_init(outC_Impuls *outC);
void Impuls_reset(outC_Impuls *outC);
void Impuls(kcg_bool in, kcg_int time, outC_Impuls *outC);

typedef struct {
  kcg_bool out;
  kcg_bool init;
  kcg_int elapsed;
  kcg_bool period_running;
} outC_ImpulsPeriodic;
void ImpulsPeriodic_init(outC_ImpulsPeriodic *outC);
void ImpulsPeriodic_reset(outC_ImpulsPeriodic *outC);
/* Both times are int milliseconds with the pulse first, so swapped arguments still compile. */
void ImpulsPeriodic(kcg_bool in, kcg_int pulse_time, kcg_int period, outC_ImpulsPeriodic *outC);

typedef struct {
  kcg_bool out;
  kcg_bool init;
  kcg_bool previous_off_phase;
  outC_TON_ValidatedFunctions off_phase;
  outC_TON_ValidatedFunctions on_phase;
} outC_sysTimerVar;
void sysTimerVar_init(outC_sysTimerVar *outC);
void sysTimerVar_reset(outC_sysTimerVar *outC);
void sysTimerVar(kcg_bool enable, kcg_int phase_time, outC_sysTimerVar *outC);

typedef struct {
  kcg_bool out;
  kcg_bool init;
  outC_TON_ValidatedFunctions off_phase;
  outC_TON_ValidatedFunctions on_phase;
} outC_sysTimer0_5;
void sysTimer0_5_init(outC_sysTimer0_5 *outC);
void sysTimer0_5_reset(outC_sysTimer0_5 *outC);
/* Takes nothing but the record, so the caller cannot choose the phase length as it can with
   sysTimerVar. */
void sysTimer0_5(outC_sysTimer0_5 *outC);

/* ---- edges ---- */

typedef struct {
  kcg_bool out;
  kcg_bool init;
  /* Edges are found between calls: an input that rises and falls again between two calls leaves no
     trace here. */
  kcg_bool previous_in;
} outC_RisingEdge_digital;
/* The edge records share one layout under several names. The function called decides which change
   counts, so a record must stay with one family. */
typedef outC_RisingEdge_digital outC_FallingEdge_digital;
typedef outC_RisingEdge_digital outC_EitherEdge_digital;
typedef outC_RisingEdge_digital outC_RisingEdgeWQT;
typedef outC_RisingEdge_digital outC_RisingEdgeWQT_ValidatedFunctions;

void RisingEdge_init_digital(outC_RisingEdge_digital *outC);
void RisingEdge_reset_digital(outC_RisingEdge_digital *outC);
void RisingEdge_digital(kcg_bool in, outC_RisingEdge_digital *outC);
void FallingEdge_init_digital(outC_FallingEdge_digital *outC);
void FallingEdge_reset_digital(outC_FallingEdge_digital *outC);
void FallingEdge_digital(kcg_bool in, outC_FallingEdge_digital *outC);
void EitherEdge_init_digital(outC_EitherEdge_digital *outC);
void EitherEdge_reset_digital(outC_EitherEdge_digital *outC);
void EitherEdge_digital(kcg_bool in, outC_EitherEdge_digital *outC);
void RisingEdgeWQT_init(outC_RisingEdgeWQT *outC);
void RisingEdgeWQT_reset(outC_RisingEdgeWQT *outC);
void RisingEdgeWQT(kcg_bool in, outC_RisingEdgeWQT *outC);
void RisingEdgeWQT_init_ValidatedFunctions(outC_RisingEdgeWQT_ValidatedFunctions *outC);
void RisingEdgeWQT_reset_ValidatedFunctions(outC_RisingEdgeWQT_ValidatedFunctions *outC);
void RisingEdgeWQT_ValidatedFunctions(kcg_bool in, outC_RisingEdgeWQT_ValidatedFunctions *outC);

/* ---- toggles ---- */

typedef struct {
  kcg_bool out;
  kcg_bool init;
  outC_RisingEdge_digital key_edge;
} outC_ToggleSimple_Display;
void ToggleSimple_init_Display(outC_ToggleSimple_Display *outC);
void ToggleSimple_reset_Display(outC_ToggleSimple_Display *outC);
void ToggleSimple_Display(kcg_bool key, kcg_bool initial_value, outC_ToggleSimple_Display *outC);

typedef struct {
  kcg_bool out;
  kcg_bool init;
  /* The edge inputs and the toggle input have history here; the two level inputs have no record of
     their own. */
  outC_RisingEdgeWQT_ValidatedFunctions reset_edge;
  outC_RisingEdgeWQT_ValidatedFunctions set_edge;
  outC_RisingEdgeWQT_ValidatedFunctions toggle_edge;
} outC_ToggleAdvanced_ValidatedFunctions;
void ToggleAdvanced_init_ValidatedFunctions(outC_ToggleAdvanced_ValidatedFunctions *outC);
void ToggleAdvanced_reset_ValidatedFunctions(outC_ToggleAdvanced_ValidatedFunctions *outC);
void ToggleAdvanced_ValidatedFunctions(kcg_bool toggle, kcg_bool set_edge, kcg_bool set_level,
                                       kcg_bool reset_edge, kcg_bool reset_level,
                                       outC_ToggleAdvanced_ValidatedFunctions *outC);

/* ---- counters ---- */

typedef struct {
  /* Single precision: from 16777216 on, adding 1 no longer changes the count. */
  kcg_real count;
  kcg_bool init;
} outC_Counter_pwlinear_real;
void Counter_init_pwlinear_real(outC_Counter_pwlinear_real *outC);
void Counter_reset_pwlinear_real(outC_Counter_pwlinear_real *outC);
void Counter_pwlinear_real(kcg_real increment, kcg_bool reset, outC_Counter_pwlinear_real *outC);

typedef struct {
  kcg_int count;
  kcg_bool init;
} outC_Counter_pwlinear_int;
/* Same record as the integer counter, but the cycle function takes no increment from the caller. */
typedef outC_Counter_pwlinear_int outC_ClockCounter_pwlinear;
void Counter_init_pwlinear_int(outC_Counter_pwlinear_int *outC);
void Counter_reset_pwlinear_int(outC_Counter_pwlinear_int *outC);
void Counter_pwlinear_int(kcg_int increment, kcg_bool reset, outC_Counter_pwlinear_int *outC);
void ClockCounter_init_pwlinear(outC_ClockCounter_pwlinear *outC);
void ClockCounter_reset_pwlinear(outC_ClockCounter_pwlinear *outC);
void ClockCounter_pwlinear(kcg_bool reset, outC_ClockCounter_pwlinear *outC);

CTL_EXTERN_C_END

#endif
