#ifndef DISPLAY_OSAL_BASE_TYPES_H
#define DISPLAY_OSAL_BASE_TYPES_H
/* Types shared by every C-style module of the display programs. Usable from C and C++. */
#include <stdint.h>

/* Result code of the C-style functions; 0 is success.
 * bits 28-31 group, bits 24-27 subgroup, bits 0-23 number (0x43000001: group 4, subgroup 3, number 1). */
typedef uint32_t errorcode_t;

/* Result of the operating-system layer calls: 0 success, -1 failure. */
typedef int STATUS;
#define STATUS_OK 0
#define STATUS_ERROR (-1)

/* The display's system state; sysstate_set accepts only the changes its transition table allows. */
typedef enum {
  SYSSTATE_INIT = 0,
  SYSSTATE_CONNECTING = 1,
  SYSSTATE_CONNECTING_IP1 = 2,
  SYSSTATE_CONNECTING_IP2 = 3,
  SYSSTATE_CONNECTING_IP3 = 4,
  SYSSTATE_CONNECTING_USER = 5,
  SYSSTATE_CONNECTED = 6,
  SYSSTATE_DATA_RECEIVED = 7,
  SYSSTATE_DATA_DOWNLOAD = 8,
  SYSSTATE_DATA_WAITING = 9,
  SYSSTATE_PS_PREPARE = 10,
  SYSSTATE_PS_RUN = 11,
  SYSSTATE_PS_EXIT = 12,
  SYSSTATE_CLEAR_SCREEN = 13,
  SYSSTATE_DONT_DISTURB_VISUALISATION_SHOW_KEYBOARD = 14,
  SYSSTATE_DONT_DISTURB_VISUALISATION = 15,
  SYSSTATE_LOAD_NEW_PS_PROJECT = 16,
  SYSSTATE_POWER_DOWN = 17,
  SYSSTATE_POWER_OFF = 18,
  SYSSTATE_ALERT = 19
} sysstate_t;

#define SYSSTATE_COUNT 20

#endif
