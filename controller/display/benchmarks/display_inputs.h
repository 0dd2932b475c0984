// Inputs of the display operator in a machine's numbers for the benchmarks, moving with the cycle
// count: the page key now and then, engine speed and machine speed changing, lamps and blink
// selections switching, a message code shown for 9 s of every 30 s, a watched value changing.
#pragma once

#include <cstdint>

#include "display/privDisplayCAN.h"

namespace display_bench {

inline void MoveDisplayInputs(uint32_t n, inC_opDisplayCAN* in) {
  in->in2 = n % 300 < 5;
  in->in4 = static_cast<kcg_int>(800 + n % 1400);
  in->in6 = static_cast<kcg_int>(n / 4000);
  in->in7 = n % 90 < 40;
  in->in25 = n % 70 < 20;
  in->in71 = static_cast<kcg_real>(n % 400) * 0.1f;
  in->in70 = 60.0f;
  in->in48 = 70.0f;
  in->in74 = n % 1000 < 500;
  in->in100 = n % 2000 < 600;
  in->in101 = static_cast<kcg_int>(0x8700A100u + n / 2000);
  in->in102 = static_cast<kcg_int>(n / 1500 % 10);
}

}  // namespace display_bench
