/* Setting the controller clock with two cab buttons: holding the select button for 5 s opens the
 * setting, each further press moves on to the next element (year, month, day, hour, minute,
 * second), the increase button counts the element up, and leaving the sixth element writes the
 * date and time to the controller clock. */
#ifndef CTL_MACHINE_PKUSERTIME_H
#define CTL_MACHINE_PKUSERTIME_H

#include "operators/kcg_types.h"
#include "operators/timers.h"
#include "platform/common_lib.h" /* ChangeUsertime_pkUsertime, the common library's user clock */

CTL_EXTERN_C_BEGIN

enum { USERTIME_OPEN_HOLD_MS = 5000, USERTIME_ELEMENTS = 6 };

typedef struct {
  kcg_int year, month, day, hour, minute, second;
  kcg_bool init;
  outC_RisingEdge_digital increase_edge;
} outC_opSetTimeElements_pkUsertime;
void opSetTimeElements_init_pkUsertime(outC_opSetTimeElements_pkUsertime *outC);
void opSetTimeElements_reset_pkUsertime(outC_opSetTimeElements_pkUsertime *outC);
void opSetTimeElements_pkUsertime(kcg_int year, kcg_int month, kcg_int day, kcg_int hour, kcg_int minute,
                                  kcg_int second, kcg_bool increase, kcg_bool active, kcg_int index,
                                  outC_opSetTimeElements_pkUsertime *outC);

typedef struct {
  kcg_bool active;
  kcg_bool set_request;
  kcg_int element_value;
  kcg_int element_index; /* 1 year .. 6 second */
  kcg_int edited_minute, edited_hour;
  kcg_int current_month, current_second, current_day;
  kcg_int current_date_time;
  kcg_int current_minute;
  kcg_int clock_result;
  kcg_int current_year, current_hour;
  kcg_int edited_year, edited_month, edited_day, edited_second;
  kcg_bool init;
  kcg_bool armed;
  outC_ChangeUsertime_pkUsertime clock;
  outC_opSetTimeElements_pkUsertime elements;
  outC_TON_ValidatedFunctions hold_timer;
  outC_FallingEdge_digital select_release;
  outC_RisingEdge_digital select_press;
} outC_opChangeUsertime_pkUsertime;
void opChangeUsertime_init_pkUsertime(outC_opChangeUsertime_pkUsertime *outC);
void opChangeUsertime_reset_pkUsertime(outC_opChangeUsertime_pkUsertime *outC);
void opChangeUsertime_pkUsertime(kcg_bool select, kcg_bool increase, kcg_bool start_inhibit,
                                 outC_opChangeUsertime_pkUsertime *outC);

CTL_EXTERN_C_END

#endif
