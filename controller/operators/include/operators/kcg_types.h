/* Value types of the controller's dataflow operators.
 *
 * A bool is one byte holding 0 or 1, an int a signed 32-bit integer, a real an
 * IEEE single. Every operator record and signature of the module is written in
 * these types so that records keep the same layout on the controller and here. */
#ifndef CTL_OPERATORS_KCG_TYPES_H
#define CTL_OPERATORS_KCG_TYPES_H

#include <stdint.h>

typedef uint8_t kcg_bool;
typedef int32_t kcg_int;
typedef float kcg_real;

#define kcg_true ((kcg_bool)1)
#define kcg_false ((kcg_bool)0)

#ifdef __cplusplus
#define CTL_EXTERN_C_BEGIN extern "C" {
#define CTL_EXTERN_C_END }
#else
#define CTL_EXTERN_C_BEGIN
#define CTL_EXTERN_C_END
#endif

#endif
