#ifndef SYSCHECK_ERRORCODE_H
#define SYSCHECK_ERRORCODE_H
/* Names of the parts of an errorcode_t and of a message priority. Usable from C and C++. */
#include <stdint.h>

#include "display_osal/base_types.h"

/* Priority words of message records and message calls (bits 12-15 of the flags word). */
#define MSG_PRIORITY_INFO 0x4000u
#define MSG_PRIORITY_WARNING 0x8000u
#define MSG_PRIORITY_ERROR 0xA000u
#define MSG_PRIORITY_CRITICAL 0xD000u

/* A function that answers an errorcode_t says so to the compiler: a caller handles the code or
 * drops it on purpose, with (void) and the reason beside the call. */
#ifdef __cplusplus
#define ERRORCODE_NODISCARD [[nodiscard]]
#else
#define ERRORCODE_NODISCARD __attribute__((warn_unused_result))
#endif

/* The codes of every family, made from the family tables (codes.def). */
#ifdef __cplusplus
#define ERRORCODE_ROW(code, name, priority, text) constexpr errorcode_t name = code;
#include "syscheck/codes.def"
#undef ERRORCODE_ROW
#else
enum {
#define ERRORCODE_ROW(code, name, priority, text) name = code,
#include "syscheck/codes.def"
#undef ERRORCODE_ROW
};
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Group name of a code (bits 28-31): "undefined", "os", ..., "" for groups 12-15. */
const char* errorcode_group_name(errorcode_t code);
/* Subgroup name of a code: the code's group's table at bits 24-27 ("" where none). */
const char* errorcode_subgroup_name(errorcode_t code);
/* Priority name of a flags word (bits 12-15): 0xA000 gives "error". */
const char* errorcode_priority_name(uint32_t flags);

/* From the family tables: the code's name as logs and messages show it ("SYSCHECK_ERR_TASK_ID"),
 * its priority word (MSG_PRIORITY_*) and its log text; "", 0 and "" for a code no table has
 * (0, success, included). */
const char* errorcode_name(errorcode_t code);
uint32_t errorcode_priority(errorcode_t code);
const char* errorcode_log_text(errorcode_t code);

#ifdef __cplusplus
}
#endif

#endif
