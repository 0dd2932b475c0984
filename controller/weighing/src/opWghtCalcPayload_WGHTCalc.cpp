// The payload of a finished lift and the calibration of the weighing curves, in the event task,
// from the sample history the main task's estimation records: a weighing fits the lift's load
// line and interpolates it between the enclosing curves; a calibration lift fits a parabola; three
// check lifts give the lift-speed correction; completing writes the calibration into the curve set.
#include <cmath>
#include <cstring>

#include "weighing/wght_estimation.h"

namespace {

constexpr kcg_tag_tWGHTCurve_WGHTCalc kClearedCurve = {0, 0, 0.0f, 0.0f, 0.0f};

int32_t get_wghtcrv(_wght_crv_data_t *data, const kcg_tag_tWGHTCurve_WGHTCalc curves[WGHT_CURVES], kcg_int id) {
  data->count = 0;
  for (int k = 0; k < WGHT_CURVES; ++k) {
    const kcg_tag_tWGHTCurve_WGHTCalc &c = curves[k];
    if (c.identifier != id) continue;
    if (c.weight < WGHT_SPEED_CURVE_VALUE) {
      data->curves[data->count++] = {c.weight, {c.coefficient_0, c.coefficient_1, c.coefficient_2}};
    } else {
      data->speed[0] = c.coefficient_0;
      data->speed[1] = c.coefficient_1;
      data->speed[2] = c.coefficient_2;
    }
  }
  if (data->count < 2) return WGHT_FEW_CURVES;
  data->id = static_cast<uint8_t>(id);
  return 0;
}

// Loads the curve set of this id (published to the main task's estimation) and interpolates the
// lift's load line between the two curves that enclose the last sample.
int32_t calc_payload(_wght_estimation_t *s, const kcg_tag_tWGHTCurve_WGHTCalc curves[WGHT_CURVES], kcg_int id,
                     _wght_crv_data_t *data, double *payload) {
  // The set starts from what the main task holds now, as the loading overwrites it in place.
  uint32_t index = s->curves_index.load(std::memory_order_acquire) & 1u;
  *data = s->curves[index];
  const int32_t loaded = get_wghtcrv(data, curves, id);
  wght::PublishCurves(s, *data);
  if (loaded != 0) return loaded;
  const _aw_databuf_t &h = s->history;
  _poly_params_t line{};
  const int32_t fitted = PolynomRegLin(h.position, h.load, h.count, &line);
  if (fitted != 0) return fitted;
  const _wght_crv_t *lower = nullptr;
  const _wght_crv_t *upper = nullptr;
  select_curves(data, h.position[h.count - 1], h.load[h.count - 1], &lower, &upper);
  double sum = 0.0;
  const kcg_real line_c[3] = {line.c0, line.c1, line.c2};
  for (int i = 0; i < h.count; ++i) {
    const kcg_real x = h.position[i];
    sum += interpolate(f_poly2(lower->c, x), static_cast<kcg_real>(lower->value), f_poly2(upper->c, x),
                       static_cast<kcg_real>(upper->value), f_poly2(line_c, x));
  }
  *payload = sum / h.count;
  return 0;
}

// Seconds between two samples of the history, in the time of the task that recorded them.
double SampleSeconds(const _aw_databuf_t &h) {
  const double cycle = h.cycle_s > 0.0f ? h.cycle_s : 0.001;
  return (h.decimation > 0 ? h.decimation : 1) * cycle;
}

int32_t calcLiftSpeedDelta(const _aw_databuf_t &h, kcg_real *spread, kcg_real *mean) {
  if (h.count == 0) return WGHT_NO_SAMPLES;
  const double window_s = 10.0 * SampleSeconds(h);
  double lo = 0.0, hi = 0.0, sum = 0.0;
  int windows = 0;
  for (int start = 0; start + 10 < h.count; start += 10, ++windows) {
    const double v = (static_cast<double>(h.position[start + 10]) - h.position[start]) / window_s;
    lo = windows == 0 || v < lo ? v : lo;
    hi = windows == 0 || v > hi ? v : hi;
    sum += v;
  }
  *spread = static_cast<kcg_real>(hi - lo);
  *mean = static_cast<kcg_real>(windows > 0 ? sum / windows : 0.0);
  return 0;
}

// Takes the history from the main task without waiting: the freeze mark and the main task's
// in-flight mark are each set before the other is looked at, so one of the two sides sees the
// other. A main task interrupted inside its history step (on one core it cannot go on while this
// task runs) keeps the history: false, and the history is not touched.
bool Freeze(_aw_databuf_t &h) {
  h.freeze.store(1, std::memory_order_seq_cst);
  if (h.recording.load(std::memory_order_seq_cst) == 0) return true;
  h.freeze.store(0, std::memory_order_release);
  return false;
}

void Release(_aw_databuf_t &h) {
  h.count = 0;
  h.freeze.store(0, std::memory_order_release);
}

// Completes the calibration into curves_out: the context's curves of this set, in slot order,
// each over the next slot that holds this set or no set of 1 to 5; later slots of the set cleared.
void MergeCalibration(const outC_opWghtCalcPayload_WGHTCalc &c, kcg_int id,
                      const kcg_tag_tWGHTCurve_WGHTCalc curves_in[WGHT_CURVES], kcg_tag_tWGHTCurve_WGHTCalc *out) {
  auto reusable = [&](int j) {
    const kcg_int owner = curves_in[j].identifier;
    return owner == id || owner < 1 || owner > 5;
  };
  int j = 0;
  for (const kcg_tag_tWGHTCurve_WGHTCalc &r : c.slots) {
    if (r.identifier != id) continue;
    while (j < WGHT_CURVES && !reusable(j)) ++j;
    if (j >= WGHT_CURVES) break;
    out[j++] = r;
  }
  for (; j < WGHT_CURVES; ++j)
    if (curves_in[j].identifier == id) out[j] = kClearedCurve;
}

}  // namespace

extern "C" {

int32_t PolynomRegLin(const kcg_real *x, const kcg_real *y, int32_t n, _poly_params_t *out) {
  out->c0 = 0.0f;
  double mx = 0.0, my = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    mx += x[i];
    my += y[i];
  }
  if (n > 0) {
    mx /= n;
    my /= n;
  }
  double sxy = 0.0, sxx = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    sxy += (x[i] - mx) * (y[i] - my);
    sxx += (x[i] - mx) * (x[i] - mx);
  }
  // A spread that is not a number (a sensor's NaN or infinity) makes no line either.
  if (!(sxx != 0.0) || !std::isfinite(sxx) || !std::isfinite(sxy)) {
    out->c1 = out->c2 = 0.0f;
    return WGHT_LINE_DEGENERATE;
  }
  const double slope = sxy / sxx;
  out->c1 = static_cast<kcg_real>(slope);
  out->c2 = static_cast<kcg_real>(my - slope * mx);
  return 0;
}

int32_t PolynomRegSQ(const kcg_real *x, const kcg_real *y, int32_t n, _poly_params_t *out) {
  double s[5] = {0, 0, 0, 0, 0};
  double t[3] = {0, 0, 0};
  for (int32_t i = 0; i < n; ++i) {
    const double xi = x[i];
    double p = 1.0;
    for (int k = 0; k < 5; ++k, p *= xi) {
      s[k] += p;
      if (k < 3) t[k] += p * y[i];
    }
  }
  double m[3][4];
  double scale = 0.0;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      m[r][c] = s[r + c];
      scale = std::fmax(scale, std::fabs(m[r][c]));
    }
    m[r][3] = t[r];
  }
  static const int32_t kZeroPivot[3] = {WGHT_PARABOLA_COLUMN_0, WGHT_PARABOLA_COLUMN_1, WGHT_PARABOLA_COLUMN_2};
  // A pivot counts as zero below this share of the largest sum: what is left of a column that
  // the others span is rounding only (samples at two positions leave no third column).
  const double zero = 1e-12 * scale;
  for (int col = 0; col < 3; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 3; ++r)
      if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
    const double p = m[pivot][col];
    if (!(std::fabs(p) > zero) || !std::isfinite(p) || !std::isfinite(m[pivot][3])) return kZeroPivot[col];
    if (pivot != col)
      for (int c = 0; c < 4; ++c) std::swap(m[pivot][c], m[col][c]);
    for (int c = col; c < 4; ++c) m[col][c] /= p;
    for (int r = 0; r < 3; ++r) {
      if (r == col) continue;
      const double f = m[r][col];
      for (int c = col; c < 4; ++c) m[r][c] -= f * m[col][c];
    }
  }
  out->c0 = static_cast<kcg_real>(m[2][3]);
  out->c1 = static_cast<kcg_real>(m[1][3]);
  out->c2 = static_cast<kcg_real>(m[0][3]);
  return 0;
}

int32_t cal_calc_lift_speed_cmp(kcg_int id, const _wght_speed_cmp_t *points, kcg_tag_tWGHTCurve_WGHTCalc *out) {
  if (points->count != 3) return WGHT_SPEED_POINTS_INCOMPLETE;
  if (points->payload[0] == points->payload[1] && points->payload[1] == points->payload[2])
    return WGHT_SPEED_POINTS_EQUAL;
  kcg_real differences[3];
  for (int i = 0; i < 3; ++i) differences[i] = points->payload[i] - points->payload[0];
  _poly_params_t line{};
  const int32_t fitted = PolynomRegLin(points->speed, differences, 3, &line);
  if (fitted != 0) return fitted;
  *out = {id, WGHT_SPEED_CURVE_VALUE, 0.0f, line.c1, line.c2};
  return 0;
}

void opWghtCalcPayload_reset_WGHTCalc(outC_opWghtCalcPayload_WGHTCalc *outC) {
  for (int k = 0; k < WGHT_CURVES; ++k) outC->slots[k] = {-1, k == 7 ? WGHT_SPEED_CURVE_VALUE : 0, 0.0f, 0.0f, 0.0f};
  outC->speed_points = _wght_speed_cmp_t{};
  outC->calibrated = 0;
}

void opWghtCalcPayload_init_WGHTCalc(outC_opWghtCalcPayload_WGHTCalc *outC) { opWghtCalcPayload_reset_WGHTCalc(outC); }

void opWghtCalcPayload_WGHTCalc(kcg_int, kcg_int, kcg_int id, kcg_int calibration_payload, kcg_int mode,
                                const kcg_tag_tWGHTCurve_WGHTCalc curves_in[WGHT_CURVES], kcg_int *payload,
                                kcg_real *speed_spread, kcg_real *mean_lift_speed, kcg_real *load_minimum,
                                kcg_real *load_maximum, kcg_bool *done, kcg_tag_tWGHTCurve_WGHTCalc *curves_out,
                                kcg_int *status, outC_opWghtCalcPayload_WGHTCalc *outC) {
  if (curves_out != nullptr && curves_out != curves_in)
    std::memmove(curves_out, curves_in, sizeof(kcg_tag_tWGHTCurve_WGHTCalc) * WGHT_CURVES);
  *done = kcg_false;
  *payload = 0;
  *status = 0;
  _wght_estimation_t *s = pGlobWghtCalc;
  if (s == nullptr) {
    *status = WGHT_NO_STATE;
    return;
  }
  _aw_databuf_t &h = s->history;
  if (!Freeze(h)) {
    *speed_spread = *mean_lift_speed = *load_minimum = *load_maximum = 0.0f;
    *status = WGHT_HISTORY_BUSY;
    return;
  }
  if (h.count > WGHT_HISTORY) h.count = WGHT_HISTORY;

  kcg_real step_mean = 0.0f;
  if (h.count > 10) {
    calcLiftSpeedDelta(h, speed_spread, &step_mean);
    kcg_real lo = h.load[0], hi = h.load[0];
    for (int i = 1; i < h.count; ++i) {
      lo = h.load[i] < lo ? h.load[i] : lo;
      hi = h.load[i] > hi ? h.load[i] : hi;
    }
    *load_minimum = lo;
    *load_maximum = hi;
  } else {
    *speed_spread = *load_minimum = *load_maximum = 0.0f;
  }
  *mean_lift_speed = step_mean;

  _wght_crv_data_t loaded;
  double p = 0.0;
  int32_t result = 0;
  if (mode < 10) {
    result = calc_payload(s, curves_in, id, &loaded, &p);
    if (result == 0) {
      const double v = h.count > 1 ? (static_cast<double>(h.position[h.count - 1]) - h.position[0]) /
                                         ((h.count - 1) * SampleSeconds(h))
                                   : 0.0;
      p -= f_poly2(loaded.speed, static_cast<kcg_real>(v));
      *mean_lift_speed = static_cast<kcg_real>(v);
      *payload = wght::RoundTo50(p);
    }
  } else if (mode < 200) {
    const int k = mode % 10;
    _poly_params_t fit{};
    if (k >= 8) {
      result = WGHT_BAD_SLOT;
    } else if ((result = PolynomRegSQ(h.position, h.load, h.count, &fit)) == 0) {
      outC->slots[k] = {id, calibration_payload, fit.c0, fit.c1, fit.c2};
      outC->calibrated = k + 1;
      // A warning only: the curve stays stored and the activation counts as done.
      if (k == 0 && fit.c2 < 0.0f) *status = WGHT_NEGATIVE_CONSTANT;
    }
  } else if (mode <= 202) {
    const int i = mode - 200;
    result = calc_payload(s, outC->calibrated > 0 ? outC->slots : curves_in, id, &loaded, &p);
    if (result == 0) {
      outC->speed_points.speed[i] = step_mean;
      outC->speed_points.payload[i] = static_cast<kcg_real>(p);
      outC->speed_points.count = i + 1;
      *payload = wght::SaturateInt(p);
    }
  } else if (mode == 300) {
    result = cal_calc_lift_speed_cmp(id, &outC->speed_points, &outC->slots[7]);
    if (result == 0 && curves_out == nullptr) result = WGHT_NO_CURVES_OUT;
    if (result == 0) {
      if (outC->calibrated > 0) {
        MergeCalibration(*outC, id, curves_in, curves_out);
      } else {
        for (int j = 0; j < WGHT_CURVES; ++j) {
          if (curves_in[j].identifier == id && curves_in[j].weight == WGHT_SPEED_CURVE_VALUE) {
            curves_out[j] = outC->slots[7];
            break;
          }
        }
      }
      opWghtCalcPayload_reset_WGHTCalc(outC);
    }
  } else if (mode == 400) {
    opWghtCalcPayload_reset_WGHTCalc(outC);
  }

  Release(h);
  if (result != 0) {
    *status = result;
    return;
  }
  *done = kcg_true;
}

}  // extern "C"
