// The six elements of the date and time being set, each counted up with its own wrap.
#include "machine/pkUsertime.h"
#include "operators/numeric.h"

namespace {

// Above its range an element starts again at its first value.
kcg_int Wrap(kcg_int v, kcg_int last, kcg_int first) { return v > last ? first : v; }

}  // namespace

extern "C" {

void opSetTimeElements_init_pkUsertime(outC_opSetTimeElements_pkUsertime *outC) {
  outC->year = outC->month = outC->day = outC->hour = outC->minute = outC->second = 0;
  outC->init = kcg_true;
  RisingEdge_init_digital(&outC->increase_edge);
}

void opSetTimeElements_reset_pkUsertime(outC_opSetTimeElements_pkUsertime *outC) {
  outC->init = kcg_true;
  RisingEdge_reset_digital(&outC->increase_edge);
}

void opSetTimeElements_pkUsertime(kcg_int year, kcg_int month, kcg_int day, kcg_int hour, kcg_int minute,
                                  kcg_int second, kcg_bool increase, kcg_bool active, kcg_int index,
                                  outC_opSetTimeElements_pkUsertime *outC) {
  kcg_int e[USERTIME_ELEMENTS] = {year, month, day, hour, minute, second};
  if (!outC->init) {
    e[0] = outC->year;
    e[1] = outC->month;
    e[2] = outC->day;
    e[3] = outC->hour;
    e[4] = outC->minute;
    e[5] = outC->second;
  }
  outC->init = kcg_false;
  RisingEdge_digital(increase, &outC->increase_edge);
  if (outC->increase_edge.out && active && index >= 1 && index <= USERTIME_ELEMENTS)
    e[index - 1] = ctl_wrap_add(e[index - 1], 1);
  outC->year = Wrap(e[0], 2049, 2017);
  outC->month = Wrap(e[1], 12, 1);
  outC->day = Wrap(e[2], 31, 1);
  outC->hour = Wrap(e[3], 23, 0);
  outC->minute = Wrap(e[4], 59, 0);
  outC->second = Wrap(e[5], 59, 0);
}

}  // extern "C"
