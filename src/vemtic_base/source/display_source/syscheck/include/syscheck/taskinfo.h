#ifndef SYSCHECK_TASKINFO_H
#define SYSCHECK_TASKINFO_H
/* Run records of the program's cyclic tasks and the watchdog queue "/msg_wd_ps".
 * Usable from C and C++. */
#include <stdint.h>

#include "display_osal/base_types.h"
#include "syscheck/errorcode.h"

#define TASKINFO_COUNT 20
/* The PS task (the interpreter's thread). */
#define TASKINFO_ID_PS 14
/* Queue of task ids (little-endian int32) whose watchdog is to be suspended. */
#define TASKINFO_WD_QUEUE "/msg_wd_ps"
#define TASKINFO_WD_QUEUE_MSGS 100

#ifdef __cplusplus
extern "C" {
#endif

/* Resets every record, the hold-off and the interval limit (200 ms) and opens the watchdog queue. */
ERRORCODE_NODISCARD errorcode_t taskinfo_init(void);
/* Records a pass of the task; SYSCHECK_ERR_TASK_ID for an id outside 0-19. */
ERRORCODE_NODISCARD errorcode_t taskinfo_set_last_run(int id, uint32_t value);
/* Takes the task out of watching and posts its id to the watchdog queue; SYSCHECK_ERR_TASK_ID when the
 * id is outside 0-19 (it is posted all the same) or the post fails. */
ERRORCODE_NODISCARD errorcode_t taskinfo_reset_last_run(int id);
uint64_t taskinfo_get_last_run(int id);
uint64_t taskinfo_get_interval(int id);
uint64_t taskinfo_get_min_interval(int id);
uint64_t taskinfo_get_max_interval(int id);
uint32_t taskinfo_get_count(int id);
uint32_t taskinfo_get_count_at_max(int id);
uint32_t taskinfo_get_value(int id);
/* Name of ids 0-8; null for the others. */
const char* taskinfo_get_name(int id);
void taskinfo_set_interval_limit(int ms);
/* Checks pass for the next ms milliseconds (0-5000). */
void taskinfo_hold_off(int ms);
/* 0 when no task is late; else the code of the first late task, with its value in *value. */
ERRORCODE_NODISCARD errorcode_t taskinfo_check(uint32_t* value);

#ifdef __cplusplus
}
#endif

#endif
