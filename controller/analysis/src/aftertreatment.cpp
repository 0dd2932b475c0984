// DEF consumption per cycle and the records of the last particulate-filter regeneration.
#include <cmath>
#include <limits>

#include "analysis/aftertreatment.h"
#include "platform/qtx_values.h"

namespace {

// Truncated toward zero; held inside the int range so that no rate can overflow the conversion.
kcg_int TruncInt(double v) {
  const double t = std::trunc(v);
  if (!(t == t)) return 0;
  if (t >= 2147483647.0) return std::numeric_limits<kcg_int>::max();
  if (t <= -2147483648.0) return std::numeric_limits<kcg_int>::min();
  return static_cast<kcg_int>(t);
}

kcg_int AddSat(kcg_int a, kcg_int b) {
  const int64_t s = static_cast<int64_t>(a) + b;
  return s > INT32_MAX ? INT32_MAX : s < INT32_MIN ? INT32_MIN : static_cast<kcg_int>(s);
}

}  // namespace

extern "C" {

void opTB_DEF_Calc(kcg_real remainder, kcg_real rate, kcg_int, kcg_real *remainder_out, kcg_int *increment_out) {
  // Grams per hour and milliseconds to microlitres: 3600 s an hour, 1.09 g per millilitre.
  const kcg_int c = ProcessCycleTime_QTX_Lib();
  const kcg_real increment = static_cast<kcg_real>(static_cast<double>(rate) * (c / 3924.0000000000005));
  const kcg_int whole = TruncInt(increment);
  const kcg_real total = remainder + (increment - static_cast<kcg_real>(whole));
  const kcg_int carry = TruncInt(total);
  *increment_out = AddSat(whole, carry);
  *remainder_out = total - static_cast<kcg_real>(carry);
}

void opCalcRegInterval_init_pkMachineAnalysis(outC_opCalcRegInterval_pkMachineAnalysis *outC) {
  outC->mode_stamp = outC->finished_mode = 0;
  outC->start_time = outC->start_soot = outC->end_time = outC->end_soot = 0.0f;
  outC->init = kcg_true;
  outC->any = kcg_false;
  RisingEdge_init_digital(&outC->end_edge);
  RisingEdge_init_digital(&outC->start_edge);
  Counter_init_pwlinear_int(&outC->running_ms);
  RisingEdge_init_digital(&outC->restart_edge);
}

void opCalcRegInterval_reset_pkMachineAnalysis(outC_opCalcRegInterval_pkMachineAnalysis *outC) {
  outC->init = kcg_true;
  RisingEdge_reset_digital(&outC->end_edge);
  RisingEdge_reset_digital(&outC->start_edge);
  Counter_reset_pwlinear_int(&outC->running_ms);
  RisingEdge_reset_digital(&outC->restart_edge);
}

void opCalcRegInterval_pkMachineAnalysis(kcg_bool restart_request, kcg_bool active, kcg_bool inactive,
                                         kcg_real engine_speed, kcg_bool marker, kcg_int mode, kcg_real soot,
                                         kcg_int held_mode_stamp, kcg_real held_start_time, kcg_real held_start_soot,
                                         kcg_real held_end_time, kcg_int held_finished_mode, kcg_real held_end_soot,
                                         kcg_real hours_divisor, kcg_real minutes_divisor,
                                         outC_opCalcRegInterval_pkMachineAnalysis *outC) {
  const kcg_bool restart_in = outC->init ? kcg_false : outC->any;
  outC->init = kcg_false;
  RisingEdge_digital(restart_in, &outC->restart_edge);
  Counter_pwlinear_int(GetCycleTimeMs(), outC->restart_edge.out, &outC->running_ms);
  const kcg_real seconds = static_cast<kcg_real>(outC->running_ms.count) / 1000.0f;
  outC->any = restart_request || active || inactive;

  RisingEdge_digital(active, &outC->start_edge);
  const bool start = outC->start_edge.out;
  outC->start_soot = start ? soot : held_start_soot;
  outC->start_time = start ? seconds / hours_divisor : held_start_time;

  RisingEdge_digital(inactive, &outC->end_edge);
  const bool end = outC->end_edge.out;
  if (end && engine_speed < 400.0f) {
    outC->end_soot = 0.15f;
  } else if (end && marker) {
    outC->end_soot = 0.25f;
  } else {
    outC->end_soot = end ? soot : held_end_soot;
  }
  outC->finished_mode = end ? held_mode_stamp : held_finished_mode;
  outC->end_time = end ? seconds / minutes_divisor : held_end_time;
  outC->mode_stamp = start || end ? mode : held_mode_stamp;
}

}  // extern "C"
