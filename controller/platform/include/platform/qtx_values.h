/* Platform library qtx_lib: correction values, retained values, clocks and the
 * task cycle time, CAN module state, the run-time's look-up tables, database
 * scripts and the remote-access flag. Each wrapper is a thin call into the
 * controller run-time; cell numbers run from 1 to 2,048. */
#ifndef CTL_PLATFORM_QTX_VALUES_H
#define CTL_PLATFORM_QTX_VALUES_H

#include "operators/kcg_types.h"

CTL_EXTERN_C_BEGIN

/* Type codes the run-time expects for correction values. */
enum { QTX_TYPE_BOOL = 1, QTX_TYPE_INT = 7, QTX_TYPE_REAL = 8 };

/* Registration texts, valid for the module's lifetime once qtx_lib_init ran. */
extern char qtx_lib_name[17];
extern char qtx_lib_version[17];
extern char qtx_lib_environment_version[17];
extern char qtx_lib_date_of_creation[17];
extern char qtx_lib_time_of_creation[17];

void qtx_lib_init(void);

kcg_int CorrConfig_Bool_QTX_Lib(kcg_int cell, kcg_bool default_value, kcg_bool minimum, kcg_bool maximum);
kcg_int CorrConfig_Int_QTX_Lib(kcg_int cell, kcg_int default_value, kcg_int minimum, kcg_int maximum);
kcg_int CorrConfig_Real_QTX_Lib(kcg_int cell, kcg_real default_value, kcg_real minimum, kcg_real maximum);

kcg_bool CorrValue_Bool_QTX_Lib(kcg_int cell);
kcg_int CorrValue_Int_QTX_Lib(kcg_int cell);
kcg_real CorrValue_Real_QTX_Lib(kcg_int cell);

kcg_int CorrWrite_Bool_QTX_Lib(kcg_int cell, kcg_bool value, kcg_bool enable);
kcg_int CorrWrite_Int_QTX_Lib(kcg_int cell, kcg_int value, kcg_bool enable);
kcg_int CorrWrite_Real_QTX_Lib(kcg_int cell, kcg_real value, kcg_bool enable);

kcg_bool RetainRead_Bool_QTX_Lib(kcg_int cell);
kcg_int RetainRead_Int_QTX_Lib(kcg_int cell);
kcg_real RetainRead_Real_QTX_Lib(kcg_int cell);

void RetainWrite_Bool_QTX_Lib(kcg_int cell, kcg_bool value);
void RetainWrite_Int_QTX_Lib(kcg_int cell, kcg_int value);
void RetainWrite_Real_QTX_Lib(kcg_int cell, kcg_real value);

kcg_int ReadProz_ms_QTX_Lib(void);
kcg_int ReadReal_ms_QTX_Lib(void);
/* Low 31 bits of the run-time's microsecond count: wraps to 0 every 2^31 us. */
kcg_int ReadReal_us_QTX_Lib(void);
kcg_int ProcessCycleTime_QTX_Lib(void);

/* Time from `earlier` to `now` of the clocks above, taken with wrap-around
 * arithmetic: correct across the wrap of the microsecond count (every 2^31 us)
 * and of the millisecond clocks (every 2^32 ms), never a signed overflow. */
kcg_int qtx_lib_elapsed_us(kcg_int now, kcg_int earlier);
kcg_int qtx_lib_elapsed_ms(kcg_int now, kcg_int earlier);
kcg_int GetDateTime_QTX_Lib(void);
void DateTimeDetailed_QTX_Lib(kcg_int seconds, kcg_int *year, kcg_int *month, kcg_int *day,
                              kcg_int *hour, kcg_int *minute, kcg_int *second);

kcg_int CANModuleState_QTX_Lib(kcg_int line, kcg_int module, kcg_bool used, kcg_bool flag_a,
                               kcg_bool flag_b, kcg_bool *state_1, kcg_bool *state_2);

/* Look-up record: y and the two auxiliary words are written by the run-time,
 * status is the run-time call's result. The first auxiliary word carries a
 * bool in its first byte (qtx_lut_flag reads it). */
typedef struct {
  kcg_real y;
  uint32_t aux1;
  kcg_int status;
  uint32_t aux2;
} outC_LUT_2D_QTX_Lib;
typedef outC_LUT_2D_QTX_Lib outC_LUT_3D_QTX_Lib;
typedef outC_LUT_2D_QTX_Lib outC_LUT_4D_mathFunction;

/* The bool in the first byte of a look-up record's first auxiliary word. */
static inline kcg_bool qtx_lut_flag(const outC_LUT_2D_QTX_Lib *outC) {
  return *(const uint8_t *)&outC->aux1 != 0;
}

void LUT_2D_init_QTX_Lib(outC_LUT_2D_QTX_Lib *outC);
void LUT_2D_reset_QTX_Lib(outC_LUT_2D_QTX_Lib *outC);
void LUT_2D_QTX_Lib(kcg_int table, kcg_real x, outC_LUT_2D_QTX_Lib *outC);
void LUT_3D_init_QTX_Lib(outC_LUT_3D_QTX_Lib *outC);
void LUT_3D_reset_QTX_Lib(outC_LUT_3D_QTX_Lib *outC);
void LUT_3D_QTX_Lib(kcg_int table, kcg_real x, kcg_real y, outC_LUT_3D_QTX_Lib *outC);
void LUT_4D_init_mathFunction(outC_LUT_4D_mathFunction *outC);
void LUT_4D_reset_mathFunction(outC_LUT_4D_mathFunction *outC);
void LUT_4D_mathFunction(kcg_int table, kcg_real x, kcg_real y, kcg_real z, outC_LUT_4D_mathFunction *outC);

typedef struct {
  kcg_bool busy;
  kcg_bool error;
  kcg_int result;
  kcg_int previous_start;
} outC_DatabaseScript_QTX_Lib;

void DatabaseScript_init_QTX_Lib(outC_DatabaseScript_QTX_Lib *outC);
void DatabaseScript_reset_QTX_Lib(outC_DatabaseScript_QTX_Lib *outC);
void DatabaseScript_QTX_Lib(kcg_int script, kcg_bool start, outC_DatabaseScript_QTX_Lib *outC);

void RemoteAccessSet_QTX_Lib(kcg_bool permission);
kcg_bool RemoteAccessGet_QTX_Lib(void);

CTL_EXTERN_C_END

#endif
