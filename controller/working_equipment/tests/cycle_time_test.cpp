// The operators at the cycle times the run-time may report: 15 ms, 5 ms and 0 ms (a task whose
// cycle time is not known: the timers stand, the rates use at least 1 ms).
#include <gtest/gtest.h>

#include <cmath>

#include "we_roots.h"
#include "working_equipment/EHFunctions.h"
#include "working_equipment/pkValveControl.h"

namespace we_test {
namespace {

struct Root {
  outC_JoyReqFilt_LookF_EHFunctions filter;
  outC_ImpulsGenLowStart_EHFunctions impulse;
  outC_ValveControl_pkValveControl valve;
  RootPlayer::Root Make() {
    return {[this] {
              Load(&filter, JoyReqFilt_LookF_init_EHFunctions, JoyReqFilt_LookF_reset_EHFunctions);
              Load(&impulse, ImpulsGenLowStart_init_EHFunctions, ImpulsGenLowStart_reset_EHFunctions);
              Load(&valve, ValveControl_init_pkValveControl, ValveControl_reset_pkValveControl);
            },
            [this](RootPlayer& p) {
              const float x = p.InReal("x");
              JoyReqFilt_LookF_EHFunctions(x, 0.001f, 0, 0, kcg_false, &filter);
              ImpulsGenLowStart_EHFunctions(0, kcg_true, 80, 20, 60, 30, &impulse);
              ValveControl_pkValveControl(x, kcg_true, kcg_false, 0, 30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200, 500, 1000,
                                          200, 500, 1000, 100, 100, 900, 850, 5, 5, &valve);
              p.Record("filter", filter.out);
              p.Record("impulse", impulse.out);
              p.Record("up", valve.CurrUp);
            }};
  }
};

TEST(CycleTimes, RatesTimersAndBoostsFollowTheReportedCycleTime) {
  struct Case {
    int ms;
    const char* filter;   // 0 -> 20 -> 40 with 1 ms look-ahead: x + 0.001 x 20 / dt
    const char* impulse;  // low for 60 ms, high for 30 ms
    const char* boost;    // cycles 2 to 5 after the start from 0 in cycle 1
  } cases[] = {// 45 ms low (the timer counts from the first cycle), 30 ms high; the boost lasts the
               // start cycle and 30 ms after it
               {15, "21.3333 41.3333 40", "20 20 20 80 80 20 20 20", "900 900 555.556 555.556"},
               {5, "24 44 40", "20 20 20 20 20 20 20 20", "900 900 900 900"},
               // No cycle time: the on-delays stand (no impulse, no re-boost permission, so no
               // boost), the look-ahead takes 1 ms for its rate.
               {0, "40 60 40", "20 20 20 20 20 20 20 20", "666.667 666.667 555.556 555.556"}};
  for (const Case& c : cases) {
    RootPlayer p;
    p.SetCycleMs(c.ms);
    Root root;
    p.SetRoot(root.Make());
    p.script().Set("x", 0, 0).Set("x", 1, 20).Set("x", 2, 40).Set("x", 4, 20);
    p.Run(8);
    EXPECT_EQ(p.table().Column("filter", 1, 3), c.filter) << c.ms;
    EXPECT_EQ(p.table().Column("impulse"), c.impulse) << c.ms;
    EXPECT_EQ(p.table().Column("up", 2, 4), c.boost) << c.ms;
  }
}

}  // namespace
}  // namespace we_test
