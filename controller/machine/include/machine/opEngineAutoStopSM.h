/* Engine automatic stop: stops the engine after an idle time and, in the start-stop variant,
 * restarts it when the driver becomes active again or the supply voltage drops; also the display
 * editors of the function's switch and idle time. */
#ifndef CTL_MACHINE_OPENGINEAUTOSTOPSM_H
#define CTL_MACHINE_OPENGINEAUTOSTOPSM_H

#include "operators/display_editors.h"
#include "operators/kcg_types.h"
#include "operators/timers.h"

CTL_EXTERN_C_BEGIN

enum {
  AUTOSTOP_KEY_TIME_UP = 21801,
  AUTOSTOP_KEY_TIME_DOWN = 21802,
  AUTOSTOP_KEY_SWITCH = 1800,
  AUTOSTOP_RESTART_TIME_MS = 20000,
  AUTOSTOP_MAX_RESTARTS = 3
};

/* Top-level states. */
enum {
  AUTOSTOP_STOPPING = 0,
  AUTOSTOP_STOPPED = 1,
  AUTOSTOP_INITIAL = 2,
  AUTOSTOP_SUPERVISE = 3,
  AUTOSTOP_RESTARTING = 4
};
/* Sub-states: Supervise MinRun/Counting, Stopping WaitPermit/StopCommanded, Stopped
 * RestartArmed/NoRestart (each machine's initial sub-state first). */
enum { AUTOSTOP_SUB_FIRST = 0, AUTOSTOP_SUB_SECOND = 1 };

typedef struct {
  kcg_int idle_time_store;      /* 1, ms */
  kcg_bool switch_store;        /* 2 */
  kcg_int counter_store;        /* 3 */
  kcg_bool not_supervising;     /* 4 */
  kcg_bool stop_command;        /* 5 */
  kcg_bool start_request;       /* 6 */
  kcg_bool change_pending;      /* 7 */
  kcg_bool auto_stop_mode;      /* 8 */
  kcg_bool start_stop_mode;     /* 9 */
  kcg_bool shown_on;            /* 10 */
  kcg_bool switch_shown;        /* 11 */
  kcg_bool switch_pending;      /* 12 */
  kcg_int idle_time_edited;     /* 13, ms */
  kcg_int idle_time_min;        /* 14, ms */
  kcg_int idle_time_max;        /* 15, ms */
  kcg_bool time_pending;        /* 16 */
  kcg_int status_symbol;        /* 17 */
  kcg_int remaining_s;          /* 18 */
  kcg_bool stopping_command;    /* 19 */
  kcg_int state_code;           /* 20 */
  kcg_bool init;
  kcg_int state;
  kcg_bool state_reset;
  /* Sub-states of the nested machines; a state entered with reset starts its own anew. */
  kcg_int stopping_sub;
  kcg_int stopped_sub;
  kcg_int supervise_sub;
  kcg_bool restarting_reset; /* Restarting was entered in this cycle */
  kcg_bool presence;
  kcg_int restart_count;
  kcg_int previous_remaining_s;
  outC_TON_ValidatedFunctions restart_timer;
  outC_Counter_pwlinear_int idle_counter;
  outC_SetBoolValue_Display switch_editor;
  outC_DispButton_Display switch_button;
  outC_SetNumValue_Display_int time_editor;
  outC_DispButtonwithHold_Display time_up;
  outC_DispButtonwithHold_Display time_down;
  outC_TON_ValidatedFunctions min_run_timer;
} outC_opEngineAutoStopSM;

void opEngineAutoStopSM_init(outC_opEngineAutoStopSM *outC);
void opEngineAutoStopSM_reset(outC_opEngineAutoStopSM *outC);
void opEngineAutoStopSM(kcg_int stored_idle_time, kcg_bool stored_switch, kcg_int stored_counter,
                        kcg_bool edit_mode, kcg_bool stop_inhibit, kcg_bool engine_running, kcg_real supply_voltage,
                        kcg_bool stop_allowed, kcg_bool stop_permitted, kcg_bool door_open,
                        kcg_bool driver_activity, kcg_bool external_start, kcg_bool external_stop,
                        kcg_int pressed_key, outC_opEngineAutoStopSM *outC);

CTL_EXTERN_C_END

#endif
