// The alternative joystick's two CAN axes: requests with latched axis errors and their messages.
#include <cmath>

#include "ctl/parameters.h"
#include "working_equipment/pkSIWE.h"

// Each call converts both raw axis values into signed percent requests, latches an error that
// lasts, and outputs either the request with good status or 0 with fault status. Both axes pass
// through the same three steps: Candidate, then Latch, then Output, which reads the latch set in
// that same call. Timers, latches and message states are kept per axis in the output structure, so
// a fault on one axis leaves the other usable. Init or reset must come before the first cyclic
// call.
void JSRRCANAxes_init_pkSIWEFunctions(outC_JSRRCANAxes_pkSIWEFunctions *outC) {
  outC->x_request = 0.0f;
  outC->x_status = 0;
  outC->y_request = 0.0f;
  outC->y_status = 0;
  outC->init = kcg_true;
  outC->x_latch = kcg_true;
  outC->y_latch = kcg_true;
  msg_put_IntInt_init_QTX_Lib(&outC->x_msg);
  TON_init_ValidatedFunctions(&outC->x_msg_timer);
  msg_put_IntInt_init_QTX_Lib(&outC->y_msg);
  TON_init_ValidatedFunctions(&outC->y_msg_timer);
  TON_init_ValidatedFunctions(&outC->x_release);
  TON_init_ValidatedFunctions(&outC->x_error);
  TON_init_ValidatedFunctions(&outC->y_release);
  TON_init_ValidatedFunctions(&outC->y_error);
}

// Requests, statuses and latches keep their old values here; the next cyclic call clears the
// latches through the init flag.
void JSRRCANAxes_reset_pkSIWEFunctions(outC_JSRRCANAxes_pkSIWEFunctions *outC) {
  outC->init = kcg_true;
  msg_put_IntInt_reset_QTX_Lib(&outC->x_msg);
  TON_reset_ValidatedFunctions(&outC->x_msg_timer);
  msg_put_IntInt_reset_QTX_Lib(&outC->y_msg);
  TON_reset_ValidatedFunctions(&outC->y_msg_timer);
  TON_reset_ValidatedFunctions(&outC->x_release);
  TON_reset_ValidatedFunctions(&outC->x_error);
  TON_reset_ValidatedFunctions(&outC->y_release);
  TON_reset_ValidatedFunctions(&outC->y_error);
}

namespace {

struct Axis {
  kcg_real candidate;
  kcg_bool error;
};

// A raw value that is not a finite number is an axis error with the axis at rest, so that neither
// a request nor the release can come from it.
Axis Candidate(kcg_real raw, kcg_bool error) {
  if (!std::isfinite(raw)) return {0.0f, kcg_true};
  // The sign is reversed here, so a raw value of 1000 becomes a candidate of -120.
  return {-JSRRDB_pkSIWEFunctions(raw), error};
}

void Latch(bool first, const Axis &axis, kcg_int error_delay, kcg_int release_time, outC_TON_ValidatedFunctions *error,
           outC_TON_ValidatedFunctions *release, kcg_bool *latch) {
  // The error must last for error_delay before it latches. Until then a finite raw value still
  // passes through as a request.
  TON_ValidatedFunctions(axis.error, error_delay, error);
  // Release needs an error-free axis at exactly 0 for release_time. An error that is still timed
  // out wins over the release, because it is or-ed in last.
  TON_ValidatedFunctions(!axis.error && axis.candidate == 0.0f, release_time, release);
  *latch = first ? kcg_false : ((*latch && !release->out) || error->out);
}

void Output(const Axis &axis, kcg_bool latch, kcg_int code, outC_TON_ValidatedFunctions *timer,
            outC_msg_put_IntInt_QTX_Lib *msg, kcg_real *request, kcg_int *status) {
  *request = latch ? 0.0f : axis.candidate;
  *status = latch ? JS_STATUS_FAULT : JS_STATUS_GOOD;
  // This delay starts with the latch, so the message follows the fault status by
  // CDDigitalInErrorDelay.
  TON_ValidatedFunctions(latch, CDDigitalInErrorDelay, timer);
  msg_put_IntInt_QTX_Lib(timer->out, code, group_applicat_QTX_Lib, subgroup_applicat_sensor_QTX_Lib,
                         priority_10_error_QTX_Lib, 0, 0, msg);
}

}  // namespace

void JSRRCANAxes_pkSIWEFunctions(kcg_real x_raw, kcg_bool x_error, kcg_real y_raw, kcg_bool y_error,
                                 kcg_int error_delay, kcg_int release_time, outC_JSRRCANAxes_pkSIWEFunctions *outC) {
  // Read before the flag is cleared, because both axes need it to start with a clear latch.
  const bool first = outC->init != 0;
  outC->init = kcg_false;
  const Axis y = Candidate(y_raw, y_error);
  const Axis x = Candidate(x_raw, x_error);
  Latch(first, y, error_delay, release_time, &outC->y_error, &outC->y_release, &outC->y_latch);
  Latch(first, x, error_delay, release_time, &outC->x_error, &outC->x_release, &outC->x_latch);
  Output(x, outC->x_latch, JSRR_X_AXIS_MSG, &outC->x_msg_timer, &outC->x_msg, &outC->x_request, &outC->x_status);
  Output(y, outC->y_latch, JSRR_Y_AXIS_MSG, &outC->y_msg_timer, &outC->y_msg, &outC->y_request, &outC->y_status);
}
