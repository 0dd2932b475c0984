/* Clutch of the 2+1 drive: the couple sequence, the clutch current and the gearshift permission.
 * The caller keeps the couple state (starting with 1) and feeds it back every cycle. */
#ifndef CTL_DRIVE_CLUTCH_COUPLE_H
#define CTL_DRIVE_CLUTCH_COUPLE_H

#include "drive/drive_types.h"
#include "operators/signal_shaping.h"
#include "operators/timers.h"

CTL_EXTERN_C_BEGIN

typedef struct {
  kcg_tag_tCoupleState state;
  outC_TON_ValidatedFunctions full_current_wait;
  outC_TON_ValidatedFunctions couple_start_wait;
  outC_TON_ValidatedFunctions modulation_hold;
} outC_opClutchProcess_privDrive_pkDrive2p1_pkClutch;

void opClutchProcess_init_privDrive_pkDrive2p1_pkClutch(outC_opClutchProcess_privDrive_pkDrive2p1_pkClutch *outC);
void opClutchProcess_reset_privDrive_pkDrive2p1_pkClutch(outC_opClutchProcess_privDrive_pkDrive2p1_pkClutch *outC);
/* 0 -> 2 on the request, 2 -> 4 after the couple-start time, 4 -> 5 after the hold time (at once
 * at low speed or a high speed percentage), 5 -> 1 once the full current has held. */
void opClutchProcess_privDrive_pkDrive2p1_pkClutch(kcg_tag_tCoupleState state, kcg_bool couple_request,
                                                   kcg_real speed_percentage, kcg_int couple_start_time,
                                                   kcg_int previous_current, kcg_real machine_speed,
                                                   outC_opClutchProcess_privDrive_pkDrive2p1_pkClutch *outC);

typedef struct {
  kcg_int current; /* mA */
  kcg_bool override_active;
  kcg_real override_value;
  kcg_int computed;
  kcg_bool init;
  outC_Ramp1Time closing_ramp;
  outC_TON_ValidatedFunctions purge_wait;
} outC_opClutchSetCur_privDrive_pkDrive2p1_pkClutch;

void opClutchSetCur_init_privDrive_pkDrive2p1_pkClutch(outC_opClutchSetCur_privDrive_pkDrive2p1_pkClutch *outC);
void opClutchSetCur_reset_privDrive_pkDrive2p1_pkClutch(outC_opClutchSetCur_privDrive_pkDrive2p1_pkClutch *outC);
/* The clutch current of the couple state; an active override wins, truncated to whole mA. */
void opClutchSetCur_privDrive_pkDrive2p1_pkClutch(kcg_tag_tCoupleState state, kcg_real machine_speed,
                                                  kcg_int previous_current, kcg_int modulation_base,
                                                  kcg_tag_tGearshiftMode mode, kcg_bool unused,
                                                  kcg_bool override_active, kcg_real override_current,
                                                  outC_opClutchSetCur_privDrive_pkDrive2p1_pkClutch *outC);

/* The next mode when the gear logic may move on, else the fallback mode; modes 9 and above never. */
kcg_tag_tGearshiftMode opGearshift_privDrive_pkDrive2p1_pkGearshift(kcg_tag_tGearshiftMode current,
                                                                    kcg_tag_tGearshiftMode next,
                                                                    kcg_tag_tCoupleState couple_state,
                                                                    kcg_real speed_a, kcg_real speed_b,
                                                                    kcg_tag_tGearshiftMode fallback);

CTL_EXTERN_C_END

#endif
