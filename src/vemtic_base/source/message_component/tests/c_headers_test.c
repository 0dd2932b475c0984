/* Built as C: the C-style modules' headers must serve C sources as they are. */
#include "display_osal/base_types.h"
#include "display_osal/display_osal.h"
#include "message_component/msg_put.h"
#include "syscheck/errorcode.h"
#include "syscheck/sysstate.h"
#include "syscheck/taskinfo.h"

uint32_t c_headers_own_address(void) { return msg_address_make(MSG_OWN_TYPE, MSG_OWN_ID); }

int c_headers_state_is_init(void) { return sysstate_get() == SYSSTATE_INIT; }

uint64_t c_headers_tick(void) { return tickGet(); }

const char* c_headers_task_name(void) { return taskinfo_get_name(TASKINFO_ID_PS - 14); }
