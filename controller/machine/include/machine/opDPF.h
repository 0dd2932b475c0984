/* The diesel particulate filter's status codes from the engine as display flags: copies of a, b,
 * d and e; c = 1 and c = 4; flags 1 to 6 from d, f, g and h. */
#ifndef CTL_MACHINE_OPDPF_H
#define CTL_MACHINE_OPDPF_H

#include "operators/kcg_types.h"

CTL_EXTERN_C_BEGIN

void opDPF(kcg_bool a, kcg_int b, kcg_int c, kcg_int d, kcg_bool e, kcg_int f, kcg_int g, kcg_bool h,
           kcg_bool *a_out, kcg_int *b_out, kcg_bool *c_is_1, kcg_bool *c_is_4, kcg_int *d_out, kcg_bool *e_out,
           kcg_bool *flag_1, kcg_bool *flag_2, kcg_bool *flag_3, kcg_bool *flag_4, kcg_bool *flag_5,
           kcg_bool *flag_6);

CTL_EXTERN_C_END

#endif
