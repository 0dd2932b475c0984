// The controller clock set with two cab buttons.
#include "machine/pkUsertime.h"
#include "operators/numeric.h"
#include "platform/qtx_values.h"

extern "C" {

void opChangeUsertime_init_pkUsertime(outC_opChangeUsertime_pkUsertime *outC) {
  outC->active = outC->set_request = kcg_true;
  outC->element_value = 0;
  outC->element_index = 0;
  outC->edited_minute = outC->edited_hour = 0;
  outC->current_month = outC->current_second = outC->current_day = 0;
  outC->current_date_time = outC->current_minute = 0;
  outC->clock_result = 0;
  outC->current_year = outC->current_hour = 0;
  outC->edited_year = outC->edited_month = outC->edited_day = outC->edited_second = 0;
  outC->init = kcg_true;
  outC->armed = kcg_false;
  ChangeUsertime_init_pkUsertime(&outC->clock);
  opSetTimeElements_init_pkUsertime(&outC->elements);
  TON_init_ValidatedFunctions(&outC->hold_timer);
  FallingEdge_init_digital(&outC->select_release);
  RisingEdge_init_digital(&outC->select_press);
}

void opChangeUsertime_reset_pkUsertime(outC_opChangeUsertime_pkUsertime *outC) {
  outC->init = kcg_true;
  ChangeUsertime_reset_pkUsertime(&outC->clock);
  opSetTimeElements_reset_pkUsertime(&outC->elements);
  TON_reset_ValidatedFunctions(&outC->hold_timer);
  FallingEdge_reset_digital(&outC->select_release);
  RisingEdge_reset_digital(&outC->select_press);
}

void opChangeUsertime_pkUsertime(kcg_bool select, kcg_bool increase, kcg_bool start_inhibit,
                                 outC_opChangeUsertime_pkUsertime *outC) {
  const bool first = outC->init != 0;
  const bool was_active = first ? false : outC->active != 0;
  kcg_int index = first ? 1 : outC->element_index;

  RisingEdge_digital(select, &outC->select_press);
  FallingEdge_digital(select, &outC->select_release);
  // Only a press that starts while the setting is open moves on at its release: the release of
  // the hold that opened the setting does not.
  outC->armed = !first && (outC->armed || (was_active && outC->select_press.out)) && was_active;
  if (outC->armed && outC->select_release.out) index = ctl_wrap_add(index, 1);
  const bool set = index >= 7;
  outC->set_request = set;
  outC->element_index = (index >= 7 || index <= 1) ? 1 : index;

  outC->current_date_time = GetDateTime_QTX_Lib();
  DateTimeDetailed_QTX_Lib(outC->current_date_time, &outC->current_year, &outC->current_month,
                           &outC->current_day, &outC->current_hour, &outC->current_minute, &outC->current_second);

  TON_ValidatedFunctions(select, USERTIME_OPEN_HOLD_MS, &outC->hold_timer);
  outC->active = !first && (was_active || (!start_inhibit && outC->hold_timer.out)) && !set;
  outC->init = kcg_false;

  // While closed the elements follow the clock, so an edit starts from the time it opens at.
  if (!was_active) opSetTimeElements_reset_pkUsertime(&outC->elements);
  outC_opSetTimeElements_pkUsertime *e = &outC->elements;
  opSetTimeElements_pkUsertime(outC->current_year, outC->current_month, outC->current_day, outC->current_hour,
                               outC->current_minute, outC->current_second, increase, outC->active,
                               outC->element_index, e);
  outC->edited_year = e->year;
  outC->edited_month = e->month;
  outC->edited_day = e->day;
  outC->edited_hour = e->hour;
  outC->edited_minute = e->minute;
  outC->edited_second = e->second;
  switch (outC->element_index) {
    case 1: outC->element_value = e->year; break;
    case 2: outC->element_value = e->month; break;
    case 3: outC->element_value = e->day; break;
    case 4: outC->element_value = e->hour; break;
    case 5: outC->element_value = e->minute; break;
    default: outC->element_value = e->second; break;
  }

  ChangeUsertime_pkUsertime(set, e->year, e->month, e->day, e->hour, e->minute, e->second, &outC->clock);
  // The result of the last write stays until the next one, so the display can show a refusal.
  if (set) outC->clock_result = outC->clock.error;
}

}  // extern "C"
