// The diesel particulate filter's status codes from the engine as display flags.
#include "machine/opDPF.h"

extern "C" {

void opDPF(kcg_bool a, kcg_int b, kcg_int c, kcg_int d, kcg_bool e, kcg_int f, kcg_int g, kcg_bool h,
           kcg_bool *a_out, kcg_int *b_out, kcg_bool *c_is_1, kcg_bool *c_is_4, kcg_int *d_out, kcg_bool *e_out,
           kcg_bool *flag_1, kcg_bool *flag_2, kcg_bool *flag_3, kcg_bool *flag_4, kcg_bool *flag_5,
           kcg_bool *flag_6) {
  *a_out = a;
  *b_out = b;
  *c_is_1 = c == 1;
  *c_is_4 = c == 4;
  *d_out = d;
  *e_out = e;
  *flag_1 = d == 3 || f == 1;
  *flag_2 = d == 4 || d == 5 || f == 4;
  *flag_3 = g == 1 || h;
  *flag_4 = g == 3 || g == 5;
  *flag_5 = d == 4;
  *flag_6 = g == 1 || g == 3 || g == 5;
}

}  // extern "C"
