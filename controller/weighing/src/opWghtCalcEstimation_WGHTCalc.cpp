// The live payload estimation: each main cycle the sample goes into the ring of the last 20 and,
// every decimation cycles, into the history the event task's regression reads; the payload is
// interpolated between the two weighing curves that enclose the ring's mean, corrected for the
// lift speed and, during a steady lift, averaged over the buckets of 20 samples.
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "operators/numeric.h"
#include "platform/qtx_values.h"
#include "weighing/wght_estimation.h"

namespace wght {

double CycleSeconds() {
  const kcg_int ms = ProcessCycleTime_QTX_Lib();
  return (ms > 0 ? ms : 1) / 1000.0;
}

kcg_int SaturateInt(double value) { return std::isnan(value) ? 0 : ctl_trunc_to_int(value); }

kcg_int RoundTo50(double value) {
  // Saturated to the outermost multiples of 50, so that a payload stays one.
  constexpr double kMostSteps = 42949672.0;  // 50 × this is the last multiple of 50 below 2^31
  if (std::isnan(value)) return 0;
  const double steps = std::trunc(value / 50.0 + 0.5);
  return static_cast<kcg_int>(50.0 * std::fmax(-kMostSteps, std::fmin(kMostSteps, steps)));
}

void PublishCurves(_wght_estimation_t *state, const _wght_crv_data_t &curves) {
  const uint32_t live = state->curves_index.load(std::memory_order_acquire) & 1u;
  // The buffer the main task does not read first; the main task holds at most one of the two.
  for (uint32_t target : {live ^ 1u, live}) {
    if (state->curves_claim[target].exchange(1, std::memory_order_acquire) != 0) continue;
    state->curves[target] = curves;
    state->curves_index.store(target, std::memory_order_release);
    state->curves_claim[target].store(0, std::memory_order_release);
    return;
  }
}

}  // namespace wght

namespace {

// Ring entries from the oldest to the newest.
template <typename Visit>
void ForEachEntry(const _aw_ringbuf_t *rb, Visit visit) {
  const int32_t n = rb_length(rb);
  for (int32_t i = 0; i < n; ++i) visit(rb->entries[(rb->read_index + i) % RB_ENTRIES]);
}

const _wght_crv_data_t *ClaimCurves(_wght_estimation_t *s, uint32_t *held) {
  const uint32_t index = s->curves_index.load(std::memory_order_acquire) & 1u;
  if (s->curves_claim[index].exchange(1, std::memory_order_acquire) != 0) return nullptr;
  *held = index;
  return &s->curves[index];
}

void ReleaseCurves(_wght_estimation_t *s, uint32_t held) {
  s->curves_claim[held].store(0, std::memory_order_release);
}

void RecordHistory(_wght_estimation_t *s, bool start, kcg_int decimation, kcg_real load, kcg_real position) {
  _aw_databuf_t &h = s->history;
  // Marked in flight before the freeze flag is looked at: the event task either sees the mark
  // and waits for the step to end, or this step sees its freeze and records nothing.
  h.recording.store(1, std::memory_order_seq_cst);
  if (h.freeze.load(std::memory_order_seq_cst) == 0) {
    const uint16_t divider = static_cast<uint16_t>(decimation < 1 ? 1 : (decimation > 65535 ? 65535 : decimation));
    if (start || h.count >= WGHT_HISTORY) {
      h.count = 0;
      h.counter = 0;
    }
    if (h.counter == 0) {
      h.load[h.count] = load;
      h.position[h.count] = position;
      ++h.count;
    }
    ++h.counter;
    if (h.counter >= divider) h.counter = 0;
    h.decimation = divider;
    h.cycle_s = static_cast<kcg_real>(wght::CycleSeconds());
    s->samples = h.count;
  }
  h.recording.store(0, std::memory_order_release);
}

}  // namespace

extern "C" {

_wght_estimation_t *pGlobWghtCalc = nullptr;

kcg_real f_poly2(const kcg_real c[3], kcg_real x) {
  double sum = 0.0;
  sum += static_cast<double>(c[0]) * x * x;
  sum += static_cast<double>(c[1]) * x;
  sum += static_cast<double>(c[2]);
  return static_cast<kcg_real>(sum);
}

kcg_real interpolate(kcg_real x0, kcg_real y0, kcg_real x1, kcg_real y1, kcg_real x) {
  // Curves that give the same value here cannot tell the payloads apart: the lower one's holds.
  if (x1 == x0) return y0;
  const double q = (static_cast<double>(x) - x0) / (static_cast<double>(x1) - x0);
  return static_cast<kcg_real>(y0 + (static_cast<double>(y1) - y0) * q);
}

int32_t select_curves(const _wght_crv_data_t *curves, kcg_real x, kcg_real y, const _wght_crv_t **lower,
                      const _wght_crv_t **upper) {
  const int n = curves->count > WGHT_CURVES ? WGHT_CURVES : curves->count;
  int i = 1;
  while (i < n - 1 && !(y < f_poly2(curves->curves[i].c, x))) ++i;
  *lower = &curves->curves[i - 1];
  *upper = &curves->curves[i];
  return 0;
}

int32_t calcBufferMean(const _aw_ringbuf_t *rb, int32_t count, kcg_real *mean_load, kcg_real *mean_position) {
  kcg_real load = 0.0f, position = 0.0f;
  ForEachEntry(rb, [&](const _ribu_entry &e) {
    load += e.load;
    position += e.position;
  });
  *mean_load = load / static_cast<kcg_real>(count);
  *mean_position = position / static_cast<kcg_real>(count);
  return 0;
}

int32_t calcBufferMinMax(const _aw_ringbuf_t *rb, kcg_real *minimum, kcg_real *maximum) {
  const _ribu_entry &first = rb->entries[rb->read_index % RB_ENTRIES];
  kcg_real lo = first.load, hi = first.load;
  ForEachEntry(rb, [&](const _ribu_entry &e) {
    if (e.load < lo) lo = e.load;
    if (e.load > hi) hi = e.load;
  });
  *minimum = lo;
  *maximum = hi;
  return 0;
}

int32_t calcLiftSpeed(const _aw_ringbuf_t *rb, int32_t count, kcg_real *short_speed, kcg_real *long_speed) {
  if (count < 2) return 0x0AFFE001;
  const int32_t k = count < 5 ? count : 5;
  const double t = wght::CycleSeconds();
  const int newest = (rb->write_index + RB_ENTRIES - 1) % RB_ENTRIES;
  const int before = (newest + RB_ENTRIES - (k - 1)) % RB_ENTRIES;
  const kcg_real p = rb->entries[newest].position;
  *short_speed = static_cast<kcg_real>((p - rb->entries[before].position) / ((k - 1) * t));
  *long_speed = static_cast<kcg_real>((p - rb->entries[rb->read_index % RB_ENTRIES].position) / ((count - 1) * t));
  return 0;
}

int32_t calcEstimationValue(const _aw_ringbuf_t *rb, int32_t count, const _wght_crv_data_t *curves, kcg_real speed,
                            kcg_real *estimate) {
  kcg_real mean_load = 0.0f, mean_position = 0.0f;
  calcBufferMean(rb, count, &mean_load, &mean_position);
  if (curves->count < 2) return 0x0AFFE005;
  const _wght_crv_t *lower = nullptr;
  const _wght_crv_t *upper = nullptr;
  select_curves(curves, mean_position, mean_load, &lower, &upper);
  kcg_real sum = 0.0f;
  ForEachEntry(rb, [&](const _ribu_entry &e) {
    sum += interpolate(f_poly2(lower->c, e.position), static_cast<kcg_real>(lower->value),
                       f_poly2(upper->c, e.position), static_cast<kcg_real>(upper->value), e.load);
  });
  *estimate = sum / static_cast<kcg_real>(count) - f_poly2(curves->speed, speed);
  return 0;
}

int32_t process_bucket(_t_avg_buffer *b, kcg_real value, kcg_bool lap, kcg_real *result) {
  if (b->count < 1) b->count = 1;
  if (b->count > WGHT_BUCKETS) b->count = WGHT_BUCKETS;
  b->slot %= WGHT_BUCKETS;
  b->values[b->slot] = value;
  if (lap) {
    b->slot = static_cast<uint8_t>((b->slot + 1) % WGHT_BUCKETS);
    if (b->count < WGHT_BUCKETS) ++b->count;
    b->values[b->slot] = value;
  }
  const kcg_real m = calcMedian(b->values, b->count);
  kcg_real deviation[WGHT_BUCKETS];
  for (uint8_t i = 0; i < b->count; ++i) deviation[i] = std::fabs(b->values[i] - m);
  const kcg_real d = calcMedian(deviation, b->count);
  static const kcg_real kWeights[WGHT_BUCKETS + 1][WGHT_BUCKETS] = {
      {0, 0, 0, 0, 0},          {0, 0, 0, 0, 0},          {0.45f, 0.55f, 0, 0, 0},
      {0.25f, 0.35f, 0.4f, 0, 0}, {0.1f, 0.25f, 0.3f, 0.35f, 0}, {0.05f, 0.15f, 0.25f, 0.25f, 0.3f}};
  if (b->count == 1) {
    *result = m;
    return 0;
  }
  kcg_real limited[WGHT_BUCKETS];
  for (uint8_t i = 0; i < b->count; ++i) {
    kcg_real v = b->values[i];
    if (v < m - 2.0f * d) v = m - 2.0f * d;
    if (v > m + 2.0f * d) v = m + 2.0f * d;
    limited[i] = v;
  }
  *result = vectors_dot_prod(limited, kWeights[b->count], b->count);
  return 0;
}

kcg_real vectors_dot_prod(const kcg_real *a, const kcg_real *b, int32_t n) {
  kcg_real sum = 0.0f;
  for (int32_t i = 0; i < n; ++i) sum += a[i] * b[i];
  return sum;
}

void opWghtCalcEstimation_reset_WGHTCalc(_wght_estimation_t *s) {
  s->payload = 0;
  s->lift_speed = 0.0f;
  s->spare = 0.0f;
  s->load_minimum = s->load_maximum = 0.0f;
  s->averaged = 0;
  s->samples = 0;
  s->status = -1;
  for (_wght_crv_data_t &c : s->curves) {
    c = _wght_crv_data_t{};
    c.count = 0;
    c.id = 255;
  }
  s->curves_index.store(0, std::memory_order_relaxed);
  s->curves_claim[0].store(0, std::memory_order_relaxed);
  s->curves_claim[1].store(0, std::memory_order_relaxed);
  rb_init(&s->ring);
  s->history.count = 0;
  s->history.decimation = 1;
  s->history.counter = 0;
  s->history.cycle_s = static_cast<kcg_real>(wght::CycleSeconds());
  s->history.freeze.store(0, std::memory_order_relaxed);
  s->history.recording.store(0, std::memory_order_relaxed);
  s->buckets.count = 1;
  s->buckets.slot = 0;
  for (kcg_real &v : s->buckets.values) v = 0.0f;
  s->lap_start = 0;
  // Set at the module's start, before the tasks run: the event task reaches the state through it.
  pGlobWghtCalc = s;
}

void opWghtCalcEstimation_init_WGHTCalc(_wght_estimation_t *s) { opWghtCalcEstimation_reset_WGHTCalc(s); }

void opWghtCalcEstimation_WGHTCalc(kcg_int start, kcg_int decimation, kcg_int, _wght_estimation_t *s, kcg_real load,
                                   kcg_real position, kcg_real third, kcg_real, kcg_real, kcg_real) {
  s->averaged = 0;
  if (start != 0) {
    s->buckets.count = 1;
    s->buckets.slot = 0;
    s->lap_start = s->ring.write_index;
  }
  _ribu_entry *entry = nullptr;
  rb_insert(&s->ring, &entry);
  *entry = {load, position, third};
  RecordHistory(s, start != 0, decimation, load, position);

  const int32_t n = rb_length(&s->ring);
  if (n < 10) return;
  calcBufferMinMax(&s->ring, &s->load_minimum, &s->load_maximum);
  kcg_real long_speed = 0.0f;
  calcLiftSpeed(&s->ring, n, &s->lift_speed, &long_speed);

  uint32_t held = 0;
  const _wght_crv_data_t *curves = ClaimCurves(s, &held);
  if (curves == nullptr) return;  // the event task is publishing a new set: outputs kept this cycle
  if (curves->count < 2) {
    s->status = WGHT_FEW_CURVES_LOADED;
    ReleaseCurves(s, held);
    return;
  }
  kcg_real estimate = 0.0f;
  s->status = calcEstimationValue(&s->ring, n, curves, long_speed, &estimate);
  ReleaseCurves(s, held);

  if (!(long_speed >= -20.0f)) {
    s->payload = wght::RoundTo50(estimate);
    return;
  }
  // An estimate that is not a number would spoil the five buckets until the next start.
  if (!std::isfinite(estimate)) return;
  kcg_real averaged = 0.0f;
  process_bucket(&s->buckets, estimate, s->ring.write_index == s->lap_start, &averaged);
  s->averaged = 1;
  s->payload = wght::RoundTo50(averaged);
}

}  // extern "C"
