#ifndef SYSCHECK_ERRORCODE_H
#define SYSCHECK_ERRORCODE_H
/* Names of the parts of an errorcode_t and of a message priority. Usable from C and C++. */
#include <stdint.h>

#include "display_osal/base_types.h"

/* Priority words of message records and message calls (bits 12-15 of the flags word). */
#define MSG_PRIORITY_INFO 0x4000u
#define MSG_PRIORITY_WARNING 0x8000u
#define MSG_PRIORITY_ERROR 0xA000u

/* Codes of the syscheck family (0x43). */
#define SYSCHECK_ERR_TASK_ID 0x43000001u
#define SYSCHECK_ERR_CLOCK_BACK 0x43000015u
#define SYSCHECK_ERR_TASK0_LATE 0x43000017u
#define SYSCHECK_ERR_STATE_TRANSITION 0x4300001eu
#define SYSCHECK_ERR_TASK7_LATE 0x43000067u
#define SYSCHECK_ERR_TASK9_LATE 0x43000068u
#define SYSCHECK_ERR_TASK8_LATE 0x43000069u
#define SYSCHECK_ERR_TASK10_LATE 0x4300006au
#define SYSCHECK_ERR_PS_TASK_LATE 0x4300006cu
#define SYSCHECK_ERR_TASK15_18_LATE 0x4300006du
#define SYSCHECK_ERR_TASK12_LATE 0x43000071u
#define SYSCHECK_ERR_TASK13_LATE 0x43000072u

#ifdef __cplusplus
extern "C" {
#endif

/* Group name of a code (bits 28-31): "undefined", "os", ..., "" for groups 12-15. */
const char* errorcode_group_name(errorcode_t code);
/* Subgroup name of a code: the code's group's table at bits 24-27 ("" where none). */
const char* errorcode_subgroup_name(errorcode_t code);
/* Priority name of a flags word (bits 12-15): 0xA000 gives "error". */
const char* errorcode_priority_name(uint32_t flags);

#ifdef __cplusplus
}
#endif

#endif
