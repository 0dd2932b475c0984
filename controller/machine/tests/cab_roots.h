// Roots of the cab-function tests: each wires one operator as the machine's root does, with its
// stored inputs in retained cells and the rest from the player's script.
#pragma once

#include <string>

#include "machine/pkLEDDimmable.h"
#include "machine_roots.h"

namespace machine_test {

// A real as the cycle table shows it: two decimals.
inline std::string Fix(double v, int decimals = 2) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

// Retained cell of the dimming level (D).
constexpr int kDimLevelCell = 140;

struct LedRoot {
  outC_opLEDDimmable op;
  RootPlayer::Root Make() {
    return {[this] { Load(&op, opLEDDimmable_init, opLEDDimmable_reset); },
            [this](RootPlayer& p) {
              const int32_t level = RetainRead_Int_QTX_Lib(kDimLevelCell);
              p.Record("stored", level);
              opLEDDimmable(p.InBool("on"), p.InReal("y"), p.InReal("angle"), p.InInt("status"), p.InReal("speed"),
                            level, p.InInt("key"), &op);
              RetainWrite_Int_QTX_Lib(kDimLevelCell, op.level);
              std::string duty;
              for (int g = 0; g < LED_GROUPS; ++g) duty += (g ? "/" : "") + Fix(op.duty[g], 0);
              p.Record("duty", duty);
              p.Record("level", op.level);
              p.Record("c1", Fix(op.curve_group1));
              p.Record("c3", Fix(op.curve_group3));
              p.Record("cf", Fix(op.curve_front));
            }};
  }
};

}  // namespace machine_test
