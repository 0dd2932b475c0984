/* Distance and track measurement: total forward and reverse odometers, a trip counter the driver
 * resets with a display button, and the distance, average and top speed of each run in one
 * direction. A counter is whole kilometres plus a remainder in micrometres (0 .. 999,999,999); the
 * caller stores the counters and feeds them back. */
#ifndef CTL_MACHINE_PKDISTANCE_H
#define CTL_MACHINE_PKDISTANCE_H

#include "operators/display_editors.h"
#include "operators/kcg_types.h"

CTL_EXTERN_C_BEGIN

enum { DISTANCE_TRIP_RESET_KEY = 9200, DISTANCE_UM_PER_KM = 1000000000 };
enum { TRACK_STANDSTILL = 0, TRACK_REVERSE = 1, TRACK_FORWARD = 2 };

/* A stored remainder outside 0 .. 999,999,999 (a corrupt retained cell) reads as 0. */
static inline kcg_int DistanceRemainder(kcg_int um) { return (um < 0 || um >= DISTANCE_UM_PER_KM) ? 0 : um; }

typedef struct {
  kcg_int forward_km;
  kcg_int forward_um;
  kcg_real forward;
  kcg_int reverse_km;
  kcg_int reverse_um;
  kcg_real reverse;
  kcg_real total;
  outC_DispButton_Display reset_button;
} outC_opCalcDistance_pkDistance;

typedef struct {
  kcg_real last_distance;
  kcg_real current_distance;
  kcg_real last_average;
  kcg_real current_average;
  kcg_real last_top;
  kcg_real current_top;
  kcg_bool reset_reverse;
  kcg_bool reset_forward;
  kcg_bool init;
  kcg_int reverse_time_ms;
  kcg_real reverse_min_speed;
  kcg_real reverse_distance;
  kcg_int forward_time_ms;
  kcg_real forward_max_speed;
  kcg_real forward_distance;
  kcg_int state;
  kcg_bool state_reset;
} outC_opCalcTrack_pkDistance;

typedef struct {
  kcg_int total_forward_km;   /* 1 */
  kcg_int total_forward_um;   /* 2 */
  kcg_real total_forward;     /* 3 */
  kcg_int total_reverse_km;   /* 4 */
  kcg_int total_reverse_um;   /* 5 */
  kcg_real total_reverse;     /* 6 */
  kcg_real total;             /* 7 */
  kcg_real total_copy;        /* 8 */
  kcg_int trip_forward_km;    /* 9 */
  kcg_int trip_forward_um;    /* 10 */
  kcg_int trip_reverse_km;    /* 11 */
  kcg_int trip_reverse_um;    /* 12 */
  kcg_real trip_forward;      /* 13 */
  kcg_real trip_reverse;      /* 14 */
  kcg_real trip_total;        /* 15 */
  kcg_bool trip_enabled;      /* 16 */
  kcg_real last_distance_m;   /* 17 */
  kcg_real last_average_kmh;  /* 18 */
  kcg_real last_top_kmh;      /* 19 */
  kcg_real run_distance_m;    /* 20 */
  kcg_real run_top_kmh;       /* 21 */
  kcg_real run_average_kmh;   /* 22 */
  outC_opCalcDistance_pkDistance total_counter;
  outC_opCalcTrack_pkDistance track;
  outC_opCalcDistance_pkDistance trip_counter;
} outC_opDistance;

void opDistance_init(outC_opDistance *outC);
void opDistance_reset(outC_opDistance *outC);
void opDistance(kcg_int total_forward_km, kcg_int total_forward_um, kcg_int total_reverse_km,
                kcg_int total_reverse_um, kcg_int trip_forward_km, kcg_int trip_forward_um, kcg_int trip_reverse_km,
                kcg_int trip_reverse_um, kcg_real speed_kmh, kcg_int pressed_key, outC_opDistance *outC);

void opCalcDistance_init_pkDistance(outC_opCalcDistance_pkDistance *outC);
void opCalcDistance_reset_pkDistance(outC_opCalcDistance_pkDistance *outC);
void opCalcDistance_pkDistance(kcg_int forward_km, kcg_int forward_um, kcg_int reverse_km, kcg_int reverse_um,
                               kcg_real speed_kmh, kcg_int pressed_key, outC_opCalcDistance_pkDistance *outC);

/* One integration step: the remainder grows by the distance of one cycle at the speed; reaching a
 * kilometre carries one (at most one per cycle). */
void opSumDist_pkDistance(kcg_int km, kcg_int um, kcg_real speed_kmh, kcg_int *out_km, kcg_int *out_um);
kcg_real opCalcRealVal_pkDistance(kcg_int km, kcg_int um);

void opCalcTrack_init_pkDistance(outC_opCalcTrack_pkDistance *outC);
void opCalcTrack_reset_pkDistance(outC_opCalcTrack_pkDistance *outC);
void opCalcTrack_pkDistance(kcg_real speed_kmh, outC_opCalcTrack_pkDistance *outC);

CTL_EXTERN_C_END

#endif
