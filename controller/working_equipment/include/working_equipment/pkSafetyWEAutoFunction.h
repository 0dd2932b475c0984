/* Automatic working-equipment functions: the equipment-change sequence, saving the equipment's
 * positions as correction values on the operator's confirmation (with the bucket-return setting
 * and the ride-control mode), and the automatic telescope retraction before a return to carry. */
#ifndef CTL_WORKING_EQUIPMENT_PKSAFETYWEAUTOFUNCTION_H
#define CTL_WORKING_EQUIPMENT_PKSAFETYWEAUTOFUNCTION_H

#include "operators/display_editors.h"
#include "operators/timers.h"

CTL_EXTERN_C_BEGIN

/* ---- equipment change ---- */

typedef struct {
  kcg_bool out1, out2, out3, out4;
  kcg_int out5;
  kcg_bool out6;
  kcg_bool hold; /* output 7 */
  kcg_bool init;
  kcg_int state; /* 0 ... 4 */
  outC_TON_ValidatedFunctions state3_timer;
  outC_TON_ValidatedFunctions state4_timer;
  outC_RisingEdge_digital a6_rising;
  outC_TON_ValidatedFunctions a6_delay;
  outC_TOFF_ValidatedFunctions hold_delay;
} outC_EquipChange_pkSafetyWEAutoFunction;
void EquipChange_init_pkSafetyWEAutoFunction(outC_EquipChange_pkSafetyWEAutoFunction *outC);
void EquipChange_reset_pkSafetyWEAutoFunction(outC_EquipChange_pkSafetyWEAutoFunction *outC);
void EquipChange_pkSafetyWEAutoFunction(kcg_bool a1, kcg_bool a2, kcg_bool a3, kcg_bool a4, kcg_bool a5,
                                        kcg_bool a6, outC_EquipChange_pkSafetyWEAutoFunction *outC);

/* ---- saving positions ---- */

enum { SAVE_POSITION_REQUESTS = 5, SAVE_POSITION_VALUES = 6, SAVE_POSITION_IDS = 8 };

typedef struct {
  kcg_bool request[SAVE_POSITION_REQUESTS];    /* 1 to 5 */
  kcg_bool permission[SAVE_POSITION_REQUESTS]; /* 6 to 10 */
  kcg_real value[SAVE_POSITION_VALUES];        /* 11 to 16 */
  kcg_int id[SAVE_POSITION_IDS];               /* 17 to 24: correction-value numbers */
  kcg_int ride_mode;                           /* 25 */
  kcg_bool ride_b2, ride_b3, ride_b1;          /* 26 to 28 */
  kcg_bool bucket_return;                      /* 29 */
  kcg_bool bucket_return_key;                  /* 30 */
  kcg_bool enter;                              /* 31 */
  kcg_bool block;                              /* 32 */
  kcg_real position_default;                   /* 33 */
} inC_SavePositionsEquipDisp_pkSafetyWEAutoFunction;

typedef struct {
  kcg_bool window_open[SAVE_POSITION_REQUESTS];
  kcg_bool busy;
  kcg_bool saved;
  kcg_bool refused;
  kcg_int ride_mode;
  kcg_bool bucket_return;
  kcg_int bucket_return_state;
  kcg_real position;
  outC_SetBoolValueState_Display bucket_return_editor;
  outC_SetBoolValueOnce_Enter_Display confirm[SAVE_POSITION_REQUESTS]; /* requests 5, 4, 3, 2, 1 */
} outC_SavePositionsEquipDisp_pkSafetyWEAutoFunction;
void SavePositionsEquipDisp_init_pkSafetyWEAutoFunction(outC_SavePositionsEquipDisp_pkSafetyWEAutoFunction *outC);
void SavePositionsEquipDisp_reset_pkSafetyWEAutoFunction(outC_SavePositionsEquipDisp_pkSafetyWEAutoFunction *outC);
/* A save counts only when the run-time took every write of it; a refused write gives the refused
 * pulse instead. */
void SavePositionsEquipDisp_pkSafetyWEAutoFunction(const inC_SavePositionsEquipDisp_pkSafetyWEAutoFunction *in,
                                                   outC_SavePositionsEquipDisp_pkSafetyWEAutoFunction *outC);

kcg_int RideControlMode_pkSafetyWEAutoFunction(kcg_int mode, kcg_bool b1, kcg_bool b2, kcg_bool b3);

/* ---- automatic telescope retraction ---- */

typedef struct {
  kcg_bool active; /* output 1 */
  kcg_bool abort;  /* output 2 */
  kcg_bool init;
  kcg_bool rest;
  outC_TON_ValidatedFunctions timeout;
  outC_TON_ValidatedFunctions retracted;
} outC_TeleDnAuto_pkSafetyWEAutoFunction;
void TeleDnAuto_init_pkSafetyWEAutoFunction(outC_TeleDnAuto_pkSafetyWEAutoFunction *outC);
void TeleDnAuto_reset_pkSafetyWEAutoFunction(outC_TeleDnAuto_pkSafetyWEAutoFunction *outC);
void TeleDnAuto_pkSafetyWEAutoFunction(kcg_bool start, kcg_bool indicator_switch, kcg_real request,
                                       kcg_int error_state, kcg_bool stop, kcg_bool fault_1, kcg_bool fault_2,
                                       kcg_int stop_state, outC_TeleDnAuto_pkSafetyWEAutoFunction *outC);

CTL_EXTERN_C_END

#endif
