/* Types the travel-drive operators share: demand influences, the clutch's coupling phase, the
 * gearshift modes of the gear logic, the drive range and direction. */
#ifndef CTL_DRIVE_DRIVE_TYPES_H
#define CTL_DRIVE_DRIVE_TYPES_H

#include "operators/kcg_types.h"

CTL_EXTERN_C_BEGIN

/* One influence on a drive demand: while active the drive uses value in place of its own. */
typedef struct {
  kcg_real value;
  kcg_bool active;
} kcg_tag_tDemandInfluence;

/* Coupling phase of the 2+1 drive's clutch. */
typedef kcg_int kcg_tag_tCoupleState;
enum {
  COUPLE_NOT_COUPLED = 0,
  COUPLE_COUPLED = 1,
  COUPLE_START = 2,
  COUPLE_RELEASED_MIN = 3,
  COUPLE_MODULATION = 4,
  COUPLE_CLOSING = 5
};

/* Gearshift mode of the gear logic, 0 to 9: 0 first gear, 3 second gear (and the shift to it),
 * 6 the shift that uses the gear-shift speed, 9 automatic shifting off. */
typedef kcg_int kcg_tag_tGearshiftMode;

/* State of the clutch fill-point adjustment as the caller feeds it back. */
typedef kcg_int kcg_tag_tAdjClutchState;
enum {
  ADJ_CLUTCH_ABORTED = 0,
  ADJ_CLUTCH_ADJUSTING = 1,
  ADJ_CLUTCH_PRE_STATE_1 = 2,
  ADJ_CLUTCH_PRE_STATE_2 = 3,
  ADJ_CLUTCH_PRE_STATE_3 = 4,
  ADJ_CLUTCH_IDLE = 5,
  ADJ_CLUTCH_ENDING = 6
};

/* Selected drive range; 0, 1 and 4 matter to the gear choice. */
typedef kcg_int kcg_tag_tDirveRange;

/* Driving direction: 1 forward, 2 neutral, 3 reverse. */
typedef kcg_int kcg_tag_tDirection;
enum { DIRECTION_FORWARD = 1, DIRECTION_NEUTRAL = 2, DIRECTION_REVERSE = 3 };

/* A real with its error flag (set: not available); the drive reads only the value. The engine
 * state declares the same record; whichever header comes first defines it. */
#ifndef CTL_KCG_TAG_REAL_STATE
#define CTL_KCG_TAG_REAL_STATE
typedef struct {
  kcg_real value;
  kcg_bool error;
} kcg_tag_tRealState;
#endif

CTL_EXTERN_C_END

#endif
