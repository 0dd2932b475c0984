/* Joystick functions of the working equipment: the fixing of a function at full request or at a
 * stored deflection, the assignment of the two auxiliary axes to telescope and additional circuits,
 * and the error handlers that keep a faulty axis at 0 until the operator returns it to neutral. */
#ifndef CTL_WORKING_EQUIPMENT_JOYSTICKFUNCTIONS_PKSIWEFUNCTIONS_H
#define CTL_WORKING_EQUIPMENT_JOYSTICKFUNCTIONS_PKSIWEFUNCTIONS_H

#include "operators/timers.h"

/* Each stateful operator here runs once per control cycle and keeps its outputs, latches and
   nested timer and edge records together in one outC record owned by the caller. That record must
   go through init or reset before the first cycle and then be passed unchanged to every later one,
   or delays and edges lose their history. Two instances of an operator need two records. The
   button map is the exception: it takes no record and writes its results through six pointers. */
CTL_EXTERN_C_BEGIN

/* ---- joystick fixing ---- */

void TeleJSFixButtonMap_pkSIWEFunctions(kcg_bool b1, kcg_bool b2, kcg_bool b3, kcg_bool b4, kcg_bool b5, kcg_bool b6,
                                        kcg_bool shift, kcg_bool *o1, kcg_bool *o2, kcg_bool *o3, kcg_bool *o4,
                                        kcg_bool *o5, kcg_bool *o6);

/* One constant sizes both the pulse input and the latch memory. C passes the array parameter as a
   pointer, so the compiler does not enforce the six elements and the caller has to supply them. */
enum { JS_FIX_DIRECTIONS = 6 };

typedef struct {
  kcg_bool latch[JS_FIX_DIRECTIONS];
  kcg_bool init;
} outC_JSFixPreSelect_pkSIWEFunctions;
void JSFixPreSelect_init_pkSIWEFunctions(outC_JSFixPreSelect_pkSIWEFunctions *outC);
void JSFixPreSelect_reset_pkSIWEFunctions(outC_JSFixPreSelect_pkSIWEFunctions *outC);
void JSFixPreSelect_pkSIWEFunctions(const kcg_bool pulse[JS_FIX_DIRECTIONS], kcg_bool clear,
                                    outC_JSFixPreSelect_pkSIWEFunctions *outC);

/* One record serves one axis with both its directions. Each direction has its own latch, timer and
   edge detectors, so the history of one cannot disturb the other. The preselection arrives as two
   plain flags, which leaves the caller to connect it. */
typedef struct {
  kcg_bool down_active;
  kcg_bool up_active;
  kcg_bool latched;
  kcg_real request;
  kcg_bool init;
  kcg_bool up_latch;
  kcg_bool down_latch;
  /* An on-delay output rises only after its input has stayed true for the whole set time, so a
     brief condition does not count. */
  outC_TON_ValidatedFunctions down_timer;
  outC_FallingEdge_digital down_falling;
  outC_RisingEdge_digital down_rising;
  outC_TON_ValidatedFunctions up_timer;
  outC_FallingEdge_digital up_falling;
  outC_RisingEdge_digital up_rising;
} outC_JSFixActivation_pkSIWEFunctions;
void JSFixActivation_init_pkSIWEFunctions(outC_JSFixActivation_pkSIWEFunctions *outC);
void JSFixActivation_reset_pkSIWEFunctions(outC_JSFixActivation_pkSIWEFunctions *outC);
void JSFixActivation_pkSIWEFunctions(kcg_real request, kcg_int error_state, kcg_bool down_preselected,
                                     kcg_bool up_preselected, kcg_bool cancel, kcg_bool hold_enable,
                                     outC_JSFixActivation_pkSIWEFunctions *outC);

/* States of the fixing with memory. */
enum {
  /* The numbers do not group the axes: axis 1 is 1 and axis 2 is 4, with the stored and limited
     states between them. Compare against the names, not against ranges. */
  JS_FIX_MEM_IDLE = 0,
  JS_FIX_MEM_AXIS_1 = 1,
  JS_FIX_MEM_STORED = 2,
  JS_FIX_MEM_LIMITED = 3,
  JS_FIX_MEM_AXIS_2 = 4
};

/* Both axes share a single state, while the fixed flags, requests, stored values and re-engage
   timers exist per axis. The two axes therefore cannot be split over two records. */
typedef struct {
  kcg_bool fixed_1;
  kcg_bool fixed_2;
  kcg_real request_1;
  kcg_real request_2;
  /* The stored pair is both an argument and a result, so the caller carries it between the record
     and retained memory. An incoming -100 is still accepted, while 150 becomes 0; a stored
     deflection of exactly 0 cannot be told from an empty memory. */
  kcg_real stored_1;
  kcg_real stored_2;
  kcg_bool mode;
  kcg_bool entry_2;
  kcg_bool entry_1;
  kcg_bool init;
  kcg_int state;
  kcg_bool restart;
  outC_TON_ValidatedFunctions reengage_1;
  outC_TON_ValidatedFunctions reengage_2;
  /* A rising edge is true for one cycle only, so a button that is held down counts once. */
  outC_RisingEdge_digital button_edge;
  outC_OnOffDelay_ValidatedFunctions button_debounce;
} outC_JSFixKGMem_pkSIWEFunctions;
void JSFixKGMem_init_pkSIWEFunctions(outC_JSFixKGMem_pkSIWEFunctions *outC);
void JSFixKGMem_reset_pkSIWEFunctions(outC_JSFixKGMem_pkSIWEFunctions *outC);
/* Stored values come back from retained memory: one that is not a number or beyond +-100 counts as
 * 0 (nothing stored). */
void JSFixKGMem_pkSIWEFunctions(kcg_real request_1, kcg_real request_2, kcg_bool permitted_1, kcg_bool permitted_2,
                                kcg_bool button, kcg_int error_1, kcg_int error_2, kcg_real stored_1,
                                kcg_real stored_2, kcg_bool cancel, outC_JSFixKGMem_pkSIWEFunctions *outC);

/* ---- auxiliary joystick mapping ---- */

typedef struct {
  /* Two input axes serve four destinations, so the selection flags further down have to be
     remembered between cycles. Every request has a state beside it; read the two as a pair. */
  kcg_real cc3_request;
  kcg_real cc4_request;
  kcg_real cc5_request;
  kcg_int cc3_state;
  kcg_int cc4_state;
  kcg_int cc5_state;
  kcg_real tele_request;
  kcg_int tele_state;
  kcg_bool switched_over;
  kcg_bool cc5_init;
  kcg_bool tele_init;
  kcg_bool tele_selection;
  kcg_bool cc5_selection;
  outC_RisingEdge_digital tele_edge;
  outC_RisingEdge_digital cc5_edge;
  outC_FallingEdge_digital button_falling;
  outC_TOFF_ValidatedFunctions short_window;
  outC_RisingEdge_digital button_rising;
} outC_AddEquipMap_pkSIWEFunctions;
void AddEquipMap_init_pkSIWEFunctions(outC_AddEquipMap_pkSIWEFunctions *outC);
void AddEquipMap_reset_pkSIWEFunctions(outC_AddEquipMap_pkSIWEFunctions *outC);
void AddEquipMap_pkSIWEFunctions(kcg_real request_1, kcg_real request_2, kcg_int state_1, kcg_int state_2,
                                 kcg_bool no_switch_over, kcg_bool button, outC_AddEquipMap_pkSIWEFunctions *outC);

/* ---- error handlers ---- */

typedef struct {
  kcg_real out;
  kcg_bool init;
  /* The latch outlasts the fault itself: a lever still deflected when its signal recovers must not
     move the equipment at once. */
  kcg_bool fault_latch;
  outC_TON_ValidatedFunctions neutral;
} outC_JoystickErrorHandler_pkSIWEFunctions;
void JoystickErrorHandler_init_pkSIWEFunctions(outC_JoystickErrorHandler_pkSIWEFunctions *outC);
void JoystickErrorHandler_reset_pkSIWEFunctions(outC_JoystickErrorHandler_pkSIWEFunctions *outC);
/* A value that is not a finite number is a fault of the axis. */
void JoystickErrorHandler_pkSIWEFunctions(kcg_int state, kcg_real value,
                                          outC_JoystickErrorHandler_pkSIWEFunctions *outC);

enum { SRC_AXES = 4 };

/* Index i means the same axis in all three arrays. Every axis has its own latch and neutral timer,
   so returning one lever to neutral does not release another. */
typedef struct {
  kcg_real value[SRC_AXES];
  kcg_int state[SRC_AXES];
  outC_JoystickErrorHandler_pkSIWEFunctions axis[SRC_AXES];
} outC_SRCErrorHandler_pkSIWEFunctions;
void SRCErrorHandler_init_pkSIWEFunctions(outC_SRCErrorHandler_pkSIWEFunctions *outC);
void SRCErrorHandler_reset_pkSIWEFunctions(outC_SRCErrorHandler_pkSIWEFunctions *outC);
void SRCErrorHandler_pkSIWEFunctions(const kcg_real value[SRC_AXES], const kcg_int state[SRC_AXES],
                                     outC_SRCErrorHandler_pkSIWEFunctions *outC);

CTL_EXTERN_C_END

#endif
