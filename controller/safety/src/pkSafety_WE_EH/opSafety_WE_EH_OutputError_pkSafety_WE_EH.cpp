// Output states: 0 and 103 are good, every other value a fault.
#include "safety/pkSafety_WE_EH.h"

// True means a fault: 0 and 103 give false, -1 gives true.
kcg_bool opEqOKorBlw_pkSafety_WE_AddEq(kcg_int state) { return state != 0 && state != 103; }

// s5 and s6 are accepted but have no influence; one fault among s1 to s4 is enough.
kcg_bool opSafety_WE_EH_OutputError_pkSafety_WE_EH(kcg_int s1, kcg_int s2, kcg_int s3, kcg_int s4, kcg_int /*s5*/,
                                                   kcg_int /*s6*/) {
  return opEqOKorBlw_pkSafety_WE_AddEq(s1) || opEqOKorBlw_pkSafety_WE_AddEq(s2) ||
         opEqOKorBlw_pkSafety_WE_AddEq(s3) || opEqOKorBlw_pkSafety_WE_AddEq(s4);
}

// out2 is constantly false, which shifts the later inputs by one: in2 goes to out3 and in6 to
// out7.
void opSafety_WE_AH_main_pkSafety_WE_AH(kcg_bool in1, kcg_bool in2, kcg_bool in3, kcg_bool in4, kcg_bool in5,
                                        kcg_bool in6, kcg_bool *out1, kcg_bool *out2, kcg_bool *out3,
                                        kcg_bool *out4, kcg_bool *out5, kcg_bool *out6, kcg_bool *out7) {
  *out1 = in1;
  *out2 = kcg_false;
  *out3 = in2;
  *out4 = in3;
  *out5 = in4;
  *out6 = in5;
  *out7 = in6;
}
