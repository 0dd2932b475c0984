// Outside input through every cab function at once: speeds, angles, keys, stored values, look-up
// answers and clock values at the ends of their types (NaN, infinities, failure statuses, the int
// range), under the sanitizers. The functions must not fault and keep what they store and show
// within its domain.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "cab_roots.h"

namespace machine_test {
namespace {

// Six roots run side by side in each player cycle and share one script, so a signal such as
// "speed" or "key" feeds each operator that reads it. Player and roots are built anew for each
// cycle time, and all start from the same bad cells.
TEST(CabExtremes, EveryFunctionKeepsItsDomains) {
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  const double reals[] = {nan, inf, -inf, 3.4e38, -3.4e38, 0.0, -0.0, 1e-30, 36.0, -12.0};
  const double ints[] = {0, 1, -1, INT_MAX, INT_MIN, 2147483640, 9200, 7303, 23402, 200, 3271, 21801};
  for (int32_t cycle_ms : {15, 0, 100000}) {
    SCOPED_TRACE(cycle_ms);
    RootPlayer p;
    LedRoot led;
    DisplayRoot display;
    DistanceRoot distance;
    UsertimeRoot usertime;
    CabSupervisionRoot supervision;
    DriveRangeRoot range;
    const RootPlayer::Root parts[] = {led.Make(),      display.Make(),     distance.Make(),
                                      usertime.Make(), supervision.Make(), range.Make()};
    p.SetCycleMs(cycle_ms);
    p.SetParameter("CXMDistanceEnable", 1);
    p.SetParameter("CXSeatBeltSwEnable", 1);
    p.SetParameter("CRLEDFilterAggr", 0.5);
    p.SetParameter("CRLEDDimVelRedBeg", 10);
    p.SetParameter("CRLEDDimVelRedEnd", 10);  // an empty speed range
    p.SetParameter("CRLEDDimVelRedFactor", inf);
    p.SetParameter("CRWEGeo_gammaMax", nan);
    // The look-up answers are bad too: one table gives NaN, the other minus infinity for a
    // negative second input and 1e30 otherwise.
    p.OnPowerUp([nan, inf](ctl_host::HostRuntime& rt) {
      rt.LookupTables()[4200] = [nan](const float*, int) { return static_cast<float>(nan); };
      rt.LookupTables()[4201] = [inf](const float* in, int) { return in[1] < 0 ? static_cast<float>(-inf) : 1e30f; };
      rt.SetCalendarSeconds(0xFFFFFFFFu);  // the run-time's date-time reads -1
    });
    int violations = 0;
    std::string first_violation;
    // Only the first broken rule is kept by name, so hundreds of failing cycles give one message
    // at the end.
    auto check = [&](bool ok, const char* what) {
      if (!ok && violations++ == 0) first_violation = what;
    };
    p.SetRoot({[&] {
                 for (const auto& r : parts) r.load();
               },
               [&](RootPlayer& q) {
                 for (const auto& r : parts) r.cycle(q);
                 for (int s = 0; s < 4; ++s) check(display.op.page[s] >= 1, "page");
                 check(display.op.three_way_a >= 0 && display.op.three_way_a <= 2, "three-way");
                 check(display.op.cycle >= 0 && display.op.cycle <= 3, "cycle");
                 check(distance.op.total_forward_um >= 0 && distance.op.total_reverse_um >= 0, "remainder");
                 check(distance.op.trip_forward_um >= 0 && distance.op.trip_reverse_um >= 0, "trip remainder");
                 check(usertime.op.element_index >= 1 && usertime.op.element_index <= 6, "element index");
                 check(usertime.op.edited_month <= 12 && usertime.op.edited_second <= 59, "elements");
                 // NaN passes because a table may answer NaN; any other duty must be exactly 0 or
                 // from 500 to 1e30, so an infinity from the table counts as a violation.
                 for (float d : led.op.duty) check(std::isnan(d) || (d == 0.0f || (d >= 500.0f && d <= 1e30f)), "duty");
               }});
    DisplayRoot::Store(INT_MAX, true, true, INT_MIN, INT_MAX, -1, INT_MIN, INT_MAX, true, INT_MAX,
                       {INT_MIN, INT_MAX, 0, -1});
    // The trip remainders start at 999999999 and 1000000000, just below and exactly at the
    // micrometres of one kilometre.
    DistanceRoot::Store({INT_MAX, INT_MAX, INT_MIN, INT_MIN, INT_MAX, 999999999, -1, 1000000000});
    RetainWrite_Int_QTX_Lib(kDimLevelCell, INT_MIN);
    RetainWrite_Int_QTX_Lib(kEditedValueCell, INT_MAX);
    const char* real_signals[] = {"speed", "angle", "y", "pedal", "r1", "r2", "r3", "val"};
    const char* int_signals[] = {"key", "status", "sel", "range", "index", "step", "min", "max", "t1", "t2"};
    const char* bool_signals[] = {"on", "inc", "inhibit", "belt", "engine", "up", "down", "reload", "suppress"};
    int cycle = 0;
    for (size_t i = 0; i < 40; ++i, ++cycle) {
      // The step of 3 gives the eight signals different entries in any one cycle: in cycle 0 speed
      // is NaN, angle 3.4e38 and y -0.0. Ten cycles take a signal through the whole list.
      for (size_t k = 0; k < std::size(real_signals); ++k)
        p.script().Set(real_signals[k], cycle, reals[(i + 3 * k) % std::size(reals)]);
      // 7 and the list length 12 have no common factor, so each signal meets all 12 values in 12
      // cycles; key goes from 0 to 7303 in cycle 1.
      for (size_t k = 0; k < std::size(int_signals); ++k)
        p.script().Set(int_signals[k], cycle, ints[(i * 7 + k) % std::size(ints)]);
      // Bits 0, 1 and 2 of the cycle number give all eight combinations in eight cycles; signals
      // three apart, such as on, belt and down, switch together.
      for (size_t k = 0; k < std::size(bool_signals); ++k)
        p.script().Set(bool_signals[k], cycle, ((i >> (k % 3)) & 1) != 0);
    }
    p.script().Set("sel", 40, 1);  // the clock setting opens while held
    // After the 40 scripted cycles the other signals hold their last values, speed for example
    // -12, for 400 cycles more.
    p.Run(40 + 400);
    EXPECT_EQ(violations, 0) << first_violation;
  }
}

}  // namespace
}  // namespace machine_test
