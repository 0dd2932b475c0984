// The live payload estimation of the main task and the state it shares with the event task's
// regression. The main task fills the ring and the sample history; the event task freezes the
// history while it reads it and publishes the curve set it loads. The two tasks preempt each
// other, so the freeze flag and the curve set's publication are atomic (C++ only).
#ifndef CTL_WEIGHING_WGHT_ESTIMATION_H
#define CTL_WEIGHING_WGHT_ESTIMATION_H

#include <atomic>
#include <cstdint>

#include "weighing/ringbuf.h"
#include "weighing/wght_curve.h"

#define WGHT_HISTORY 280
#define WGHT_BUCKETS 5

typedef struct {
  int32_t value;
  kcg_real c[3]; /* c0, c1, c2 */
} _wght_crv_t;

typedef struct {
  _wght_crv_t curves[WGHT_CURVES];
  kcg_real speed[3]; /* c0, c1, c2 of the speed correction */
  uint8_t count;     /* curves in use: the first ones, ascending by value */
  uint8_t id;        /* 255 after reset */
} _wght_crv_data_t;

typedef struct {
  kcg_real load[WGHT_HISTORY];
  kcg_real position[WGHT_HISTORY];
  uint16_t count;
  uint16_t decimation;
  uint16_t counter;
  // Seconds of the main task's cycle at the recording: the history's speeds are per second of the
  // task that recorded it, whichever task evaluates them.
  kcg_real cycle_s;
  std::atomic<uint32_t> freeze;    // not 0: the event task reads the history, nothing is recorded
  std::atomic<uint32_t> recording; // not 0: the main task's history step is in flight
} _aw_databuf_t;

typedef struct {
  kcg_real values[WGHT_BUCKETS];
  uint8_t count;
  uint8_t slot;
} _t_avg_buffer;

typedef struct {
  kcg_int payload;     // a multiple of 50
  kcg_real lift_speed; // over the last five samples, per second
  kcg_real spare;
  kcg_real load_minimum, load_maximum;
  uint8_t averaged;    // 1 when this cycle's payload came from the bucket average
  kcg_int samples;
  kcg_int status;
  // The curve set, published whole: the event task writes a buffer the main task does not hold
  // and then switches the index; a buffer is held through its claim flag.
  _wght_crv_data_t curves[2];
  std::atomic<uint32_t> curves_index;
  std::atomic<uint8_t> curves_claim[2];
  _aw_ringbuf_t ring;
  _aw_databuf_t history;
  _t_avg_buffer buckets;
  uint16_t lap_start;
} _wght_estimation_t;

extern "C" {

// The state the event task's regression reaches; set by the estimation's reset.
extern _wght_estimation_t *pGlobWghtCalc;

void opWghtCalcEstimation_reset_WGHTCalc(_wght_estimation_t *state);
void opWghtCalcEstimation_init_WGHTCalc(_wght_estimation_t *state);
void opWghtCalcEstimation_WGHTCalc(kcg_int start, kcg_int decimation, kcg_int unused, _wght_estimation_t *state,
                                   kcg_real load, kcg_real position, kcg_real third, kcg_real unused_1,
                                   kcg_real unused_2, kcg_real unused_3);

kcg_real f_poly2(const kcg_real c[3], kcg_real x);
kcg_real interpolate(kcg_real x0, kcg_real y0, kcg_real x1, kcg_real y1, kcg_real x);
int32_t select_curves(const _wght_crv_data_t *curves, kcg_real x, kcg_real y, const _wght_crv_t **lower,
                      const _wght_crv_t **upper);
int32_t calcBufferMean(const _aw_ringbuf_t *rb, int32_t count, kcg_real *mean_load, kcg_real *mean_position);
int32_t calcBufferMinMax(const _aw_ringbuf_t *rb, kcg_real *minimum, kcg_real *maximum);
int32_t calcLiftSpeed(const _aw_ringbuf_t *rb, int32_t count, kcg_real *short_speed, kcg_real *long_speed);
int32_t calcEstimationValue(const _aw_ringbuf_t *rb, int32_t count, const _wght_crv_data_t *curves, kcg_real speed,
                            kcg_real *estimate);
int32_t process_bucket(_t_avg_buffer *buffer, kcg_real value, kcg_bool lap, kcg_real *result);
kcg_real vectors_dot_prod(const kcg_real *a, const kcg_real *b, int32_t n);

}  // extern "C"

namespace wght {

// The calling task's cycle time in seconds; 0 (a task on a trigger) counts as 1 ms. Only the main
// task, which records the samples, times them with it.
double CycleSeconds();
// 50 · trunc(value / 50 + 0.5) in double, saturating to ±2,147,483,600; not a number gives 0.
kcg_int RoundTo50(double value);
// Saturating conversion toward zero; not a number gives 0.
kcg_int SaturateInt(double value);
// Publishes a curve set to the main task whole (event task).
void PublishCurves(_wght_estimation_t *state, const _wght_crv_data_t &curves);

}  // namespace wght

#endif
