/* The common library common_lib (user clock, three-point interpolation, GPS,
 * boot identification and supply voltage, a real's bit pattern) and the safety
 * library safety_lib, which keeps the test values the run-time's safety layer
 * delivers through a callback and answers the main task's look-ups by key. */
#ifndef CTL_PLATFORM_COMMON_LIB_H
#define CTL_PLATFORM_COMMON_LIB_H

#include "operators/kcg_types.h"

CTL_EXTERN_C_BEGIN

/* Registration texts: each a 17-byte field, filled at start-up, valid for the
 * module's lifetime. */
#define CTL_LIB_TEXT_FIELD 17
extern char common_lib_name[CTL_LIB_TEXT_FIELD], common_lib_version[CTL_LIB_TEXT_FIELD],
    common_lib_environment_version[CTL_LIB_TEXT_FIELD], common_lib_date_of_creation[CTL_LIB_TEXT_FIELD],
    common_lib_time_of_creation[CTL_LIB_TEXT_FIELD];
extern char safety_lib_name[CTL_LIB_TEXT_FIELD], safety_lib_version[CTL_LIB_TEXT_FIELD],
    safety_lib_environment_version[CTL_LIB_TEXT_FIELD], safety_lib_date_of_creation[CTL_LIB_TEXT_FIELD],
    safety_lib_time_of_creation[CTL_LIB_TEXT_FIELD];

void common_lib_init(void);

/* ---- user clock ---- */

typedef struct {
  kcg_int error;        /* the refusing call's result, 0 when set or idle */
  kcg_int previous_set; /* the set input once the clock took it */
} outC_ChangeUsertime_pkUsertime;
void ChangeUsertime_init_pkUsertime(outC_ChangeUsertime_pkUsertime *outC);
void ChangeUsertime_reset_pkUsertime(outC_ChangeUsertime_pkUsertime *outC);
/* Sets date and time on the rising edge of set; a refusal keeps the edge
 * pending, so the setting is tried again in every cycle while set holds. */
void ChangeUsertime_pkUsertime(kcg_bool set, kcg_int year, kcg_int month, kcg_int day, kcg_int hour,
                               kcg_int minute, kcg_int second, outC_ChangeUsertime_pkUsertime *outC);

/* ---- plain functions ---- */

/* The quadratic through three points, at x (single precision); two equal
 * abscissae give 0 and error. */
void InterpolatePoly2(kcg_real x, kcg_real x1, kcg_real y1, kcg_real x2, kcg_real y2, kcg_real x3, kcg_real y3,
                      kcg_real *y, kcg_bool *error);
/* The run-time's GPS fix: valid is the low byte of its status word. */
void GPS_Coordinate(kcg_bool *valid, kcg_int *part_1, kcg_int *part_2, kcg_int *part_3, kcg_int *part_4);
/* "boot.ident" and "boot.ident_index" as decimal integers and the supply
 * voltage; what is missing stays 0, and a missing identification ends the read. */
void ReadSWVersion_pkInitFunctions(kcg_int *boot_ident, kcg_int *boot_ident_index, kcg_real *supply_voltage);
kcg_int Real2IntRaw_mathFunction(kcg_real value);
kcg_int SetupShutdownTask_pkInitFunctions(void);

/* Longest boot identification text that is converted; longer texts give 0. */
#define CTL_BOOT_IDENT_DIGITS 16

/* ---- safety library ---- */

#define SAFETY_LIB_ENTRIES 10
#define SAFETY_LIB_FRESH_MS 700u

typedef struct {
  uint32_t key;
  uint32_t answer;
} safety_lib_tv_t;
typedef struct {
  uint32_t value;
  uint32_t arrival_ms;
} safety_lib_answer_t;

extern const safety_lib_tv_t safety_lib_tv_tab[SAFETY_LIB_ENTRIES];
/* Written by the run-time's callback from its own context while the main
 * task reads it: each word aligned and stored whole, no lock. */
extern volatile safety_lib_answer_t safety_lib_tv_output[SAFETY_LIB_ENTRIES];

void safety_lib_init(void);
/* Callback of the run-time (slot 146): an index outside the table is ignored. */
int32_t SafetyCheck_TVouter2safelib(uint32_t value, int32_t entry_index);
/* The value delivered for the key's entry while at most 700 ms old, else 0. */
kcg_int SafetyCheck_safety_lib(kcg_int key);

CTL_EXTERN_C_END

#endif
