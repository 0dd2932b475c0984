/* The UDS library's frame: start-up, the trace file, events with the shared
 * result codes, small operating-system helpers, the cycle-time scheduler, the
 * saturating arithmetic helpers and the developer test entry. The engines
 * (transport, service manager, security access, diagnosis) have their own
 * headers beside this one. */
#ifndef CTL_UDS_UDSLIB_H
#define CTL_UDS_UDSLIB_H

#include <stdint.h>

#include "j1939/can_access.h"

CTL_EXTERN_C_BEGIN

/* Result codes; 0 = success. */
#define UDS_OK 0u
#define UDS_ERR_BUSY 0x6a000001u
#define UDS_ERR_SECURITY 0x6a000002u
#define UDS_ERR_TP_REFUSED 0x6a000003u
#define UDS_ERR_TIMEOUT 0x6a000005u
#define UDS_ERR_UNKNOWN_VAR 0x6a000006u
#define UDS_ERR_INV_PTR 0x6a000007u
#define UDS_ERR_DIAG_STATE 0x6a000008u
#define UDS_ERR_NEGATIVE 0x6a000009u
#define UDS_ERR_READ_DID 0x6a00000au
#define UDS_ERR_FILE_OPEN 0x6a00000bu
#define UDS_ERR_FILE_IO 0x6a00000cu
#define UDS_ERR_IMAGE_FORMAT 0x6a00000du
#define UDS_ERR_TCU_RANGE 0x6a00000eu
#define UDS_ERR_SERVICE 0x6a000010u
#define UDS_ERR_CONDITIONS 0x6a000011u
#define UDS_ERR_BOOT_ONLY 0x6a000012u
#define UDS_ERR_NOT_FITTING 0x6a000013u

/* Trace reasons. */
#define UDS_TRACE_CAN 0
#define UDS_TRACE_TIMERS 1
#define UDS_TRACE_STATES 3
#define UDS_TRACE_INV_PTR 4
#define UDS_TRACE_RECEIVED 5
#define UDS_TRACE_TIMEOUT 7
#define UDS_TRACE_ENTRY 9
#define UDS_TRACE_IMAGE 10
#define UDS_TRACE_STARTUP 18

/* Longest additional text a trace line carries. */
#define UDS_TRACE_TEXT_MAX 155
#define UDS_LOGFILE_MAX 255

extern char udslib_name[17];
extern char udslib_version[17];
extern char udslib_environment_version[17];
extern char udslib_date_of_creation[17];
extern char udslib_time_of_creation[17];

extern uint8_t z_curTraceLevel;
extern void *ptrLogFileInstance;
extern char cLogfile[UDS_LOGFILE_MAX + 1];

void udslib_init(void);
/* The engines of the later layers, started by udslib_init after the diagnosis engine. */
void reprogEng__Init(void);
void upload_manager__Init(void);

void udslib_Trace(uint8_t level, uint8_t reason, uint32_t data_1, uint32_t data_2, const char *text);
void raroda_set_trace_level(uint8_t level, const char *file_name);
int32_t udslib_LogEvent(uint32_t code, uint32_t value_1, uint32_t value_2);
void udslib_TraceOutgoingCANMsg(uint32_t identifier, const uint8_t data[8], uint8_t length);
void udslib_TraceIncommingCANMsg(uint32_t identifier, const uint8_t data[8], uint8_t length);

uint32_t raroda_get_ostime(void);
void raroda_delayms(uint32_t milliseconds);
void *raroda_fopen(const char *name, const char *mode);
int32_t raroda_fclose(void *handle);
void raroda_os_sync(void);

/* Scheduler: measures the time between cycles; never waits. */
enum { UDS_SCHED_OFF = 0, UDS_SCHED_CYCLIC = 1, UDS_SCHED_SYNC = 2 };
typedef int32_t eSchedulerMode; /* any value can be stored and is handled */
#define UDS_SYNC_PERIOD_US 80000u
extern eSchedulerMode z_CurMode;
extern uint64_t t_LastSend, t_Current, t_LastSync;
extern uint32_t t_realTimeslice;
void uds_Scheduler__Init(void);
void uds_Scheduler__SetSchedulerMode(eSchedulerMode mode);
uint32_t uds_Scheduler__WaitForNextCycle(void);
uint32_t uds_Scheduler__GetCurTimeslice(void);

/* Saturating arithmetic. */
int8_t Add_I8(int8_t a, int8_t b);
uint8_t Add_W8(uint8_t a, uint8_t b);
int16_t Add_I(int16_t a, int16_t b);
int16_t Sub_I(int16_t a, int16_t b);
uint16_t Add_W(uint16_t a, uint16_t b);
uint16_t Sub_W(uint16_t a, uint16_t b);
int32_t Add_I32(int32_t a, int32_t b);
int32_t Sub_I32(int32_t a, int32_t b);
uint32_t Add_W32(uint32_t a, uint32_t b);
uint32_t Sub_W32(uint32_t a, uint32_t b);
uint32_t Sub_W64(uint64_t a, uint64_t b);
int32_t Mul_IIL(int16_t a, int16_t b);
int32_t Mul_LIL(int32_t a, int16_t b);
int32_t Div_LIL(int32_t a, int16_t b);
uint32_t Div_W_LIL(uint32_t a, uint16_t b);
int16_t Div_LII(int32_t a, int16_t b);
int16_t MulDiv_I(int16_t a, int16_t b, int16_t c);
uint16_t MulDiv_W(uint16_t a, uint16_t b, uint16_t c);
int32_t Pow_LBL(int32_t base, int8_t exponent);

/* Copies a text into a field of size bytes: cut to size - 1 characters and terminated; a missing
 * text leaves the field empty. */
void udslib_CopyText(char *field, uint32_t size, const char *text);

int32_t raroda_GettingStarted(uint8_t line, uint32_t test_case, const char *file_name);

CTL_EXTERN_C_END

#endif
