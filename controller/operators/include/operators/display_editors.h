/* Display buttons, setting editors and keyboard LED feedback.
 *
 * The cab display reports the code of the key or soft button that is pressed;
 * these operators turn it into one-cycle commands and into settings a user
 * edits and confirms. An editor's output differs from the stored value only in
 * the cycle in which accept falls: the caller stores it then. An LED pattern
 * is an int whose bits 2, 1 and 0 stand for a key's first, second and third
 * LED. Inputs named spare are accepted and have no effect. */
#ifndef CTL_OPERATORS_DISPLAY_EDITORS_H
#define CTL_OPERATORS_DISPLAY_EDITORS_H

#include "operators/kcg_types.h"
#include "operators/timers.h"

CTL_EXTERN_C_BEGIN

/* ---- buttons ---- */

typedef struct {
  kcg_bool out;
  outC_RisingEdge_digital press_edge;
} outC_DispButton_Display;
typedef outC_DispButton_Display outC_DispButton1_Display;
void DispButton_init_Display(outC_DispButton_Display *outC);
void DispButton_reset_Display(outC_DispButton_Display *outC);
void DispButton_Display(kcg_int pressed_key, kcg_int button_code, outC_DispButton_Display *outC);
void DispButton1_init_Display(outC_DispButton1_Display *outC);
void DispButton1_reset_Display(outC_DispButton1_Display *outC);
void DispButton1_Display(kcg_int pressed_key, kcg_bool extra_press, kcg_int button_code,
                         outC_DispButton1_Display *outC);

typedef struct {
  kcg_bool out;
  outC_RisingEdge_digital held_edge;
  outC_TON_ValidatedFunctions hold_timer;
} outC_DispButtonwithOn_Display;
typedef outC_DispButtonwithOn_Display outC_DispButtonwithOn1_Display;
void DispButtonwithOn_init_Display(outC_DispButtonwithOn_Display *outC);
void DispButtonwithOn_reset_Display(outC_DispButtonwithOn_Display *outC);
/* One pulse once the button has been held longer than hold_time. */
void DispButtonwithOn_Display(kcg_int pressed_key, kcg_int button_code, kcg_int hold_time,
                              outC_DispButtonwithOn_Display *outC);
void DispButtonwithOn1_init_Display(outC_DispButtonwithOn1_Display *outC);
void DispButtonwithOn1_reset_Display(outC_DispButtonwithOn1_Display *outC);
void DispButtonwithOn1_Display(kcg_int pressed_key, kcg_bool extra_press, kcg_int button_code, kcg_int hold_time,
                               outC_DispButtonwithOn1_Display *outC);

typedef struct {
  kcg_bool out;
  kcg_bool init;
  kcg_bool repeat_pulse;
  outC_RisingEdge_digital press_edge;
  outC_TON_ValidatedFunctions repeat_timer;
  outC_TON_ValidatedFunctions hold_timer;
} outC_DispButtonwithHold_Display;
typedef outC_DispButtonwithHold_Display outC_DispButtonwithHold1_Display;
void DispButtonwithHold_init_Display(outC_DispButtonwithHold_Display *outC);
void DispButtonwithHold_reset_Display(outC_DispButtonwithHold_Display *outC);
/* A pulse at the press and, once held for a second, one every
 * floor(repeat_time / c) + 2 cycles. */
void DispButtonwithHold_Display(kcg_int pressed_key, kcg_int button_code, kcg_int repeat_time,
                                outC_DispButtonwithHold_Display *outC);
void DispButtonwithHold1_init_Display(outC_DispButtonwithHold1_Display *outC);
void DispButtonwithHold1_reset_Display(outC_DispButtonwithHold1_Display *outC);
void DispButtonwithHold1_Display(kcg_int pressed_key, kcg_bool extra_press, kcg_int button_code,
                                 kcg_int repeat_time, outC_DispButtonwithHold1_Display *outC);

/* ---- bool editors ---- */

typedef struct {
  kcg_bool out;
  kcg_bool edited;
  kcg_bool change_pending;
  kcg_bool init;
  outC_FallingEdge_digital accept_edge;
  outC_RisingEdge_digital toggle_edge;
  outC_TON_ValidatedFunctions timeout_timer;
} outC_SetBoolValue_Display;
void SetBoolValue_init_Display(outC_SetBoolValue_Display *outC);
void SetBoolValue_reset_Display(outC_SetBoolValue_Display *outC);
/* A time-out of 0 or less never discards an edit; cancel discards it. */
void SetBoolValue_Display(kcg_bool current, kcg_bool accept, kcg_bool cancel, kcg_bool toggle_key, kcg_int timeout,
                          outC_SetBoolValue_Display *outC);

typedef struct {
  kcg_bool out;
  kcg_int display_state; /* 0 off, 1 on, 2 off with a change pending, 3 on with a change pending */
  kcg_bool change_pending;
  kcg_bool init;
  kcg_bool restart_request;
  outC_TON_ValidatedFunctions timeout_timer;
  outC_ToggleSimple_Display toggle;
  outC_FallingEdge_digital accept_edge;
} outC_SetBoolValueState_Display;
void SetBoolValueState_init_Display(outC_SetBoolValueState_Display *outC);
void SetBoolValueState_reset_Display(outC_SetBoolValueState_Display *outC);
void SetBoolValueState_Display(kcg_bool current, kcg_bool accept, kcg_bool toggle_key, kcg_int timeout,
                               outC_SetBoolValueState_Display *outC);

typedef struct {
  kcg_bool out;
  kcg_bool window_open;
  outC_FallingEdge_digital window_edge;
  outC_OffDelay window;
  outC_RisingEdge_digital select_edge;
  outC_RisingEdge_digital enter_edge;
} outC_SetBoolValueOnce_Enter_Display;
void SetBoolValueOnce_Enter_init_Display(outC_SetBoolValueOnce_Enter_Display *outC);
void SetBoolValueOnce_Enter_reset_Display(outC_SetBoolValueOnce_Enter_Display *outC);
/* Select opens a window; an Enter within it closes the window with one pulse. */
void SetBoolValueOnce_Enter_Display(kcg_bool select, kcg_bool enter, kcg_int window,
                                    outC_SetBoolValueOnce_Enter_Display *outC);

/* ---- number editors ---- */

typedef struct {
  kcg_int out;
  outC_RisingEdge_digital button_edge;
} outC_DispNumChangeValue_ValidatedFunctionsPriv_int;
void DispNumChangeValue_init_ValidatedFunctionsPriv_int(outC_DispNumChangeValue_ValidatedFunctionsPriv_int *outC);
void DispNumChangeValue_reset_ValidatedFunctionsPriv_int(outC_DispNumChangeValue_ValidatedFunctionsPriv_int *outC);
/* value + step in the cycle of the button's rising edge, else value. */
void DispNumChangeValue_ValidatedFunctionsPriv_int(kcg_int value, kcg_bool button, kcg_int step, kcg_int spare,
                                                   outC_DispNumChangeValue_ValidatedFunctionsPriv_int *outC);

typedef struct {
  kcg_int out;
  kcg_bool init;
  kcg_int offset; /* accumulated change to the stored value */
  outC_DispNumChangeValue_ValidatedFunctionsPriv_int down_step;
  outC_DispNumChangeValue_ValidatedFunctionsPriv_int up_step;
} outC_DispNumValue_ValidatedFunctionsPriv_int;
void DispNumValue_init_ValidatedFunctionsPriv_int(outC_DispNumValue_ValidatedFunctionsPriv_int *outC);
void DispNumValue_reset_ValidatedFunctionsPriv_int(outC_DispNumValue_ValidatedFunctionsPriv_int *outC);
/* Stored value plus the accumulated change, kept within [minimum, maximum];
 * the lower limit is applied last, so it wins when minimum > maximum. */
void DispNumValue_ValidatedFunctionsPriv_int(kcg_bool reload, kcg_bool up, kcg_bool down, kcg_int current,
                                             kcg_int spare, kcg_int step, kcg_int minimum, kcg_int maximum,
                                             outC_DispNumValue_ValidatedFunctionsPriv_int *outC);

typedef struct {
  kcg_int out;
  kcg_int edited;
  kcg_bool change_pending;
  kcg_bool init;
  kcg_bool restart_request;
  outC_FallingEdge_digital accept_edge;
  outC_DispNumValue_ValidatedFunctionsPriv_int editor;
  outC_TON_ValidatedFunctions timeout_timer;
} outC_SetNumValue_Display_int;
void SetNumValue_init_Display_int(outC_SetNumValue_Display_int *outC);
void SetNumValue_reset_Display_int(outC_SetNumValue_Display_int *outC);
/* out is always clamped to [minimum, maximum]; a pause without up or down
 * longer than the time-out, or reload, discards the edit. */
void SetNumValue_Display_int(kcg_int current, kcg_bool accept, kcg_bool reload, kcg_bool up, kcg_bool down,
                             kcg_int step, kcg_int spare, kcg_int timeout, kcg_int minimum, kcg_int maximum,
                             outC_SetNumValue_Display_int *outC);

typedef struct {
  kcg_real out;
  outC_RisingEdge_digital down_edge;
  outC_RisingEdge_digital up_edge;
} outC_SetRealValueDirect_Display;
void SetRealValueDirect_init_Display(outC_SetRealValueDirect_Display *outC);
void SetRealValueDirect_reset_Display(outC_SetRealValueDirect_Display *outC);
void SetRealValueDirect_Display(kcg_real current, kcg_bool up, kcg_bool down, kcg_real step, kcg_real minimum,
                                kcg_real maximum, outC_SetRealValueDirect_Display *outC);

typedef struct {
  kcg_real out;
  outC_RisingEdge_digital key_edge;
} outC_DispChangeValue_ValidatedFunctionsPriv;
void DispChangeValue_init_ValidatedFunctionsPriv(outC_DispChangeValue_ValidatedFunctionsPriv *outC);
void DispChangeValue_reset_ValidatedFunctionsPriv(outC_DispChangeValue_ValidatedFunctionsPriv *outC);
void DispChangeValue_ValidatedFunctionsPriv(kcg_real base, kcg_bool key, kcg_real step, kcg_int spare,
                                            outC_DispChangeValue_ValidatedFunctionsPriv *outC);

/* ---- keyboard LEDs ---- */

kcg_int KeybLED2Int_ValidatedFunctions(kcg_bool led_1, kcg_bool led_2, kcg_bool led_3);
kcg_int KeybAllLED2Int_ValidatedFunctions(kcg_bool all_on);
void KeybInt2LED_ValidatedFunctions(kcg_int pattern, kcg_bool *led_1, kcg_bool *led_2, kcg_bool *led_3);

typedef struct {
  kcg_int pattern;
  kcg_bool any_enter;
  kcg_bool init;
  kcg_bool blocked;
  outC_TON_ValidatedFunctions off_timer;
  outC_TON_ValidatedFunctions on_timer;
} outC_KeybMergeEnterFeedb_ValidatedFunctions_7;
void KeybMergeEnterFeedb_init_ValidatedFunctions_7(outC_KeybMergeEnterFeedb_ValidatedFunctions_7 *outC);
void KeybMergeEnterFeedb_reset_ValidatedFunctions_7(outC_KeybMergeEnterFeedb_ValidatedFunctions_7 *outC);
/* While an Enter key is held the LEDs light once it has been held longer than
 * time, then alternate lit and dark phases; force lights them at once. */
void KeybMergeEnterFeedb_ValidatedFunctions_7(const kcg_bool enter[7], kcg_bool force, kcg_int time,
                                              outC_KeybMergeEnterFeedb_ValidatedFunctions_7 *outC);

CTL_EXTERN_C_END

#endif
