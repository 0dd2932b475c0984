// The controller clock written from six numbers: the date first, the time only once the date
// was taken.
#include <cstdio>

#include "ctl_rt/runtime_interface.h"
#include "machine/pkUsertime.h"

extern "C" {

void ChangeUsertime_init_pkUsertime(outC_ChangeUsertime_pkUsertime *outC) {
  outC->error = 0;
  outC->previous_set = 0;
}

void ChangeUsertime_reset_pkUsertime(outC_ChangeUsertime_pkUsertime *outC) { ChangeUsertime_init_pkUsertime(outC); }

void ChangeUsertime_pkUsertime(kcg_bool set, kcg_int year, kcg_int month, kcg_int day, kcg_int hour, kcg_int minute,
                               kcg_int second, outC_ChangeUsertime_pkUsertime *outC) {
  if (set && !outC->previous_set) {
    char date[48];
    char time[48];
    std::snprintf(date, sizeof date, "%d-%d-%d", year, month, day);
    std::snprintf(time, sizeof time, "%d:%d:%d", hour, minute, second);
    int32_t result = usertime_set_date(date);
    if (result == 0) result = usertime_set_time(time);
    outC->error = result;
    // A refused write is tried again in the next cycle while set stays true.
    outC->previous_set = result == 0 ? 1 : 0;
    return;
  }
  outC->error = 0;
  outC->previous_set = set ? 1 : 0;
}

}  // extern "C"
