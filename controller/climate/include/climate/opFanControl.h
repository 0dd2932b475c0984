/* Cooling fan control: four PID controllers (charge air, coolant, hydraulic oil and the second
 * hydraulic oil circuit) each ask for a fan speed; the largest becomes the valve current of the
 * hydraulically driven fan through an inverse characteristic (more current, slower fan). The
 * periodic reversal blows the coolers clean: the driver selects it with a key and sets its interval
 * in 5-minute steps; a timed sequence switches the reversing valve. The VXR option module can block
 * the reversal or override the fan current. */
#ifndef CTL_CLIMATE_OPFANCONTROL_H
#define CTL_CLIMATE_OPFANCONTROL_H

#include "operators/display_editors.h"
#include "operators/kcg_types.h"
#include "operators/signal_shaping.h"
#include "operators/timers.h"
#include "platform/qtx_messages.h"

CTL_EXTERN_C_BEGIN

enum {
  FAN_KEY_REVERSAL = 6100,
  FAN_KEY_INTERVAL_UP = 26101,
  FAN_KEY_INTERVAL_DOWN = 26102,
  FAN_MSG_HYDOIL_TEMP = (kcg_int)0x8500A37C,
  FAN_INTERVAL_MIN = 5,
  FAN_INTERVAL_MAX = 90,
  FAN_INTERVAL_STEP = 5,
  FAN_VXR_BLOCK = 1,
  FAN_VXR_FULL_SPEED = 3000,
  FAN_VXR_STOP = 3001
};

/* Reversal states and the controllers' indices. */
enum { FAN_REV_IDLE = 0, FAN_REV_SEQUENCE = 1, FAN_REV_ENGINE_STOPPED = 2, FAN_REV_ABORT = 3 };
enum { FAN_SEQ_END = 5 };
enum { FAN_CHARGE_AIR = 0, FAN_COOLANT = 1, FAN_HYDOIL = 2, FAN_EC2_HYDOIL = 3, FAN_CONTROLLERS = 4 };

void VXRFanReverse_VXROption(kcg_bool fitted, kcg_bool release, kcg_int code, kcg_bool reversing, kcg_real current,
                             kcg_bool *enabled, kcg_bool *report, kcg_bool *override_on, kcg_real *override_current);

typedef struct {
  kcg_bool reversal_selected;
  kcg_int interval;
  kcg_real current;
  kcg_bool coolant_temp_error;
  kcg_bool hydoil_temp_error;
  kcg_bool reversing_valve;
  kcg_bool reversal_enabled;
  kcg_bool reversing_valve_copy;
  kcg_bool interval_change_mode;
  kcg_int dominant;
  kcg_bool vxr_report;
  /* not read by the caller */
  kcg_real inputs[10]; /* inputs 3 to 12, as reals */
  kcg_real raw[FAN_CONTROLLERS];
  kcg_real limited[FAN_CONTROLLERS];
  kcg_real speed[FAN_CONTROLLERS];
  kcg_real charge_air_target;
  kcg_real combined_speed;
  kcg_real current_before_override;
  /* memories */
  kcg_bool init;
  kcg_bool state_entry;
  kcg_bool sequence_entry;
  kcg_int state;
  kcg_int next_state;
  kcg_bool next_entry;
  kcg_int substate;
  kcg_bool substate_entered;
  kcg_bool valve;
  kcg_bool running;
  kcg_real sequence_current;
  kcg_int interval_work;
  kcg_bool change_latch;
  kcg_bool request_latch;
  kcg_bool step_timer_previous;
  kcg_bool stored_release;
  kcg_int stored_code;
  /* embedded operators */
  outC_TON_ValidatedFunctions idle_timer;
  outC_TON_ValidatedFunctions hold_timer;
  outC_TON_ValidatedFunctions release_timer;
  outC_TON_ValidatedFunctions step_timer;
  outC_TON_ValidatedFunctions interval_timer;
  outC_TON_ValidatedFunctions wait_timer;
  outC_TON_ValidatedFunctions abort_timer;
  outC_TON_ValidatedFunctions sequence_timer[5];
  outC_RisingEdge_digital selection_edge;
  outC_RisingEdge_digital interval_edge;
  outC_FallingEdge_digital key_release;
  outC_FallingEdge_digital step_edge;
  outC_msg_put_QTX_Lib hydoil_message;
  outC_DispButtonwithHold_Display interval_up;
  outC_DispButtonwithHold_Display interval_down;
  outC_DispButton_Display reversal_key;
  outC_ToggleAdvanced_ValidatedFunctions selection;
  outC_Ramp1Time current_ramp;
  outC_PIDControlDir_Regler pid[FAN_CONTROLLERS];
} outC_opFanControl;

void opFanControl_init(outC_opFanControl *outC);
void opFanControl_reset(outC_opFanControl *outC);
void opFanControl(kcg_bool stored_selection, kcg_int stored_interval, kcg_real charge_air_temp,
                  kcg_bool charge_air_fault, kcg_real hydoil_temp, kcg_bool hydoil_fault, kcg_real coolant_temp,
                  kcg_bool coolant_fault, kcg_real outside_temp, kcg_bool outside_invalid, kcg_real ec2_hydoil_temp,
                  kcg_bool ec2_hydoil_fault, kcg_real engine_speed, kcg_bool engine_running, kcg_bool reversal_key,
                  kcg_bool compressor_running, kcg_bool regeneration, kcg_bool reversal_key_2, kcg_bool vxr_release,
                  kcg_int vxr_code, kcg_int display_key, outC_opFanControl *outC);

CTL_EXTERN_C_END

#endif
