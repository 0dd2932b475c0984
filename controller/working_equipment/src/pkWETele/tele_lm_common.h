// Shared by the load-moment limits: the argument of the speed tables and the request mappings.
#pragma once

#include "operators/math_functions.h"
#include "working_equipment/pkWETele.h"

// Speed-table argument of a load-moment margin: (margin - offset) x 20 / scale.
inline kcg_real TeleTableArgument(kcg_real margin, kcg_real offset, kcg_real scale) {
  return DivSave_ValidatedFunctions((margin - offset) * 20.0f, scale);
}

// Load-moment margin in percent, 0 ... 100.
inline kcg_real TeleMargin(kcg_real load_moment) { return ctl_clamp_real(100.0f - load_moment, 0.0f, 100.0f); }

// Speed table value, 50 % while the load-moment sensing is faulty.
inline kcg_real TeleTableSpeed(kcg_int error, kcg_int table, kcg_real argument, outC_LUT_2D_QTX_Lib *lut) {
  if (error != 0) return 50.0f;
  LUT_2D_QTX_Lib(table, argument, lut);
  return lut->y;
}

// A request limited to -100 ... 100, mapped linearly to -negative_end ... positive_end.
inline kcg_real TeleMapRequest(kcg_real request, kcg_real negative_end, kcg_real positive_end) {
  const kcg_real r = ctl_clamp_real(request, -100.0f, 100.0f);
  return r >= 0.0f ? r * positive_end / 100.0f : r * negative_end / 100.0f;
}
