/* Clutch fast-drain measurement of the 2+1 drive: with the engine at its minimum speed and the
 * pump and motor currents forced, the clutch is stepped to 1100 mA and the time until the high
 * pressure reaches its threshold is measured. The caller stores the result as correction values. */
#ifndef CTL_DRIVE_CLUTCH_FAST_DRAIN_H
#define CTL_DRIVE_CLUTCH_FAST_DRAIN_H

#include "drive/drive_types.h"
#include "operators/timers.h"
#include "platform/qtx_messages.h"

CTL_EXTERN_C_BEGIN

enum { FAST_DRAIN_STORED_VALUES = 10 };

typedef struct {
  kcg_bool active;
  kcg_bool start_or_finish;
  kcg_bool refused_or_aborted;
  kcg_bool init;
  outC_RisingEdge_digital request_edge;
  outC_RisingEdge_digital cold_oil_edge;
  outC_RisingEdge_digital start_edge;
  outC_RisingEdge_digital finish_edge;
  outC_RisingEdge_digital refused_edge;
  outC_RisingEdge_digital aborted_edge;
  outC_RisingEdge_digital finished_edge;
  outC_RisingEdge_digital abort_edge;
  outC_msg_put_QTX_Lib cold_oil_message;
} outC_opAdjustFastDrainStartCond_privDrive_pkDrive2p1_pkClutch;

void opAdjustFastDrainStartCond_init_privDrive_pkDrive2p1_pkClutch(
    outC_opAdjustFastDrainStartCond_privDrive_pkDrive2p1_pkClutch *outC);
void opAdjustFastDrainStartCond_reset_privDrive_pkDrive2p1_pkClutch(
    outC_opAdjustFastDrainStartCond_privDrive_pkDrive2p1_pkClutch *outC);
void opAdjustFastDrainStartCond_privDrive_pkDrive2p1_pkClutch(
    kcg_bool request, kcg_bool finished, kcg_bool abort, kcg_bool drive_fault, kcg_bool enable,
    kcg_bool engine_running, kcg_real oil_temperature, kcg_bool standstill, kcg_bool blocking,
    kcg_real minimum_temperature, outC_opAdjustFastDrainStartCond_privDrive_pkDrive2p1_pkClutch *outC);

typedef struct {
  kcg_tag_tDemandInfluence engine; /* rpm */
  kcg_tag_tDemandInfluence pump;   /* mA */
  kcg_tag_tDemandInfluence clutch; /* mA */
  kcg_tag_tDemandInfluence motor;  /* mA */
  kcg_bool switching;
  kcg_int fill_time; /* ms */
  kcg_real temperature; /* hydraulic oil at the measurement, degrees C */
  kcg_bool valid;
  kcg_bool init;
  kcg_bool ready;
  kcg_int measured_time; /* ms */
  outC_OnDelay ready_delay;
  outC_Counter_pwlinear_int clutch_time;
  outC_RisingEdge_digital pressure_edge;
  outC_RisingEdge_digital active_edge;
} outC_opAdjustClutchFastDrain_privDrive_pkDrive2p1_pkClutch;

void opAdjustClutchFastDrain_init_privDrive_pkDrive2p1_pkClutch(
    outC_opAdjustClutchFastDrain_privDrive_pkDrive2p1_pkClutch *outC);
void opAdjustClutchFastDrain_reset_privDrive_pkDrive2p1_pkClutch(
    outC_opAdjustClutchFastDrain_privDrive_pkDrive2p1_pkClutch *outC);
void opAdjustClutchFastDrain_privDrive_pkDrive2p1_pkClutch(
    kcg_bool active, kcg_real high_pressure, kcg_real pump_current, kcg_real motor_current, kcg_bool switching,
    kcg_real engine_speed, kcg_int clutch_current, kcg_real oil_temperature,
    outC_opAdjustClutchFastDrain_privDrive_pkDrive2p1_pkClutch *outC);

typedef struct {
  outC_RisingEdge_digital store_edge;
} outC_opClutchFastDrainSaveValue_privDrive_pkDrive2p1;

void opClutchFastDrainSaveValue_init_privDrive_pkDrive2p1(outC_opClutchFastDrainSaveValue_privDrive_pkDrive2p1 *outC);
void opClutchFastDrainSaveValue_reset_privDrive_pkDrive2p1(outC_opClutchFastDrainSaveValue_privDrive_pkDrive2p1 *outC);
/* On the rising edge of the store request, value i is written as correction value cells[i]. */
void opClutchFastDrainSaveValue_privDrive_pkDrive2p1(kcg_bool store,
                                                     const kcg_real values[FAST_DRAIN_STORED_VALUES],
                                                     const kcg_int cells[FAST_DRAIN_STORED_VALUES],
                                                     outC_opClutchFastDrainSaveValue_privDrive_pkDrive2p1 *outC);

/* percentage x base / 100 (the base itself when not above 0), plus the fast-drain offset unless
 * no_offset. */
kcg_real opClutchFastDrainPercCalc_privDrive_pkDrive2p1(kcg_real percentage, kcg_int unused, kcg_real base,
                                                        kcg_bool no_offset);

CTL_EXTERN_C_END

#endif
