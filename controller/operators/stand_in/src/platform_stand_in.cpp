/*
 * Answers the platform's cycle-time and look-up calls from process-wide settings, which last from
 * test to test until they are set again.
 */
#include "platform_stand_in.h"

#include <cmath>
#include <cstring>

#include "platform/qtx_values.h"

namespace ctl_test {
namespace {
int32_t g_cycle_ms = 15;
bool g_flag = true;
}  // namespace

void SetReportedCycleTimeMs(int32_t ms) { g_cycle_ms = ms; }

std::vector<LookUp>& LookUps() {
  static std::vector<LookUp> calls;
  return calls;
}

void SetLookUpFlag(bool flag) { g_flag = flag; }

}  // namespace ctl_test

extern "C" {

kcg_int ProcessCycleTime_QTX_Lib(void) { return ctl_test::g_cycle_ms; }

void LUT_2D_init_QTX_Lib(outC_LUT_2D_QTX_Lib *) {}
void LUT_2D_reset_QTX_Lib(outC_LUT_2D_QTX_Lib *) {}

void LUT_2D_QTX_Lib(kcg_int table, kcg_real x, outC_LUT_2D_QTX_Lib *outC) {
  constexpr double kDeg = 57.29577951308232;
  ctl_test::LookUps().push_back({table, x});
  double y = 0.0;
  switch (table) {
    case 5000: y = std::sin(x / kDeg); break;
    // Rounding can leave a ratio just above 1, where the arcsine would be NaN; the cap gives 90
    // degrees.
    case 5001: y = std::asin(x > 1.0f ? 1.0 : x) * kDeg; break;
    case 5002: y = std::atan(x) * kDeg; break;
    // An unknown table is still recorded, but y and aux1 keep their old values.
    default: outC->status = -1; return;
  }
  outC->y = static_cast<float>(y);
  outC->aux1 = 0;
  uint8_t first = ctl_test::g_flag ? 1 : 0;
  std::memcpy(&outC->aux1, &first, 1);
  outC->status = 0;
}

}  // extern "C"
