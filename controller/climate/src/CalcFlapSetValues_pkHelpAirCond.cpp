// Air-distribution set values: each selected flap of the standard unit opens fully; the Konvekta
// unit has one flap, half open when selections 1 and 3 are both made.
#include "climate/pkHelpAirCond.h"
#include "ctl/parameters.h"

extern "C" {

void CalcFlapSetValues_pkHelpAirCond(kcg_bool selector, kcg_bool a, kcg_bool b, kcg_bool c, kcg_real *o1,
                                     kcg_real *o2, kcg_real *o3) {
  if (CXACSysKonvekta && selector) {
    *o1 = a && c ? 50.0f : (a ? 100.0f : 0.0f);
    *o2 = 0.0f;
    *o3 = 0.0f;
  } else {
    *o1 = a ? 100.0f : 0.0f;
    *o2 = b ? 100.0f : 0.0f;
    *o3 = c ? 100.0f : 0.0f;
  }
}

kcg_int _ACKeybAllLED2Int_pkHelpAirCond(kcg_bool on) { return on ? 7 : 0; }

}  // extern "C"
