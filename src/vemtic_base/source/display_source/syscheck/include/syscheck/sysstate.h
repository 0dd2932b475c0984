#ifndef SYSCHECK_SYSSTATE_H
#define SYSCHECK_SYSSTATE_H
/* The display's system state, guarded by a fixed transition table. Usable from C and C++. */
#include "display_osal/base_types.h"
#include "syscheck/errorcode.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Told about every accepted state change, on the calling thread, after the state is stored.
 * Returns non-zero when a runtime container received the notice, 0 when none is registered.
 * The notified code may itself call sysstate_set (nested changes). */
typedef int (*sysstate_notify_hook_t)(sysstate_t new_state);

/* Installs the notification (null: no runtime container registered, nobody is told). */
void sysstate_set_notify_hook(sysstate_notify_hook_t hook);

/* 0 when the change was accepted; SYSCHECK_ERR_STATE_TRANSITION when the table refuses it (nothing changes). */
ERRORCODE_NODISCARD errorcode_t sysstate_set(sysstate_t new_state);
sysstate_t sysstate_get(void);
/* Name of the current state; "SYSSTATE_INVALID" outside 0-19. */
const char* sysstate_get_name(void);
/* Name of any state value; "SYSSTATE_INVALID" outside 0-19. */
const char* sysstate_name(int state);
/* 1 once the state was CONNECTED after a notified change; never cleared. */
int sysstate_was_connected(void);
int sysstate_set_mode(int mode);
int sysstate_get_mode(void);
/* 1 when the table allows the change from one state to another. */
int sysstate_transition_allowed(int from, int to);
/* Back to the start values: INIT, never connected, mode 0 (program restart, tests). */
void sysstate_reset(void);

#ifdef __cplusplus
}
#endif

#endif
