/* Anti-theft code lock: with CXAntiThCodeLock the machine stays locked after each start of the
 * module until the driver enters the stored code (0 to 9,999) and confirms it. Wrong entries
 * are counted in total and in a row; after three in a row confirmations are ignored for a
 * while (30 s, doubling with each further wrong entry up to 15 minutes), timed on the process
 * clock so that a restart waits again. A stored code outside 0 to 9,999, or one whose record was
 * refused at start, is no code: the machine stays locked and the cell is not written back.
 *
 * The stored, valid and entered codes are never published, put into messages or traced. */
#ifndef CTL_ANALYSIS_OPIMMOCODELOCK_H
#define CTL_ANALYSIS_OPIMMOCODELOCK_H

#include "operators/timers.h"
#include "platform/qtx_messages.h"

CTL_EXTERN_C_BEGIN

/* Retained cells (D area, bank 2). */
#define CL_CELL_CODE 67
#define CL_CELL_WRONG_TOTAL 175
#define CL_CELL_WRONG_IN_A_ROW 176
#define CL_CODE_MAX 9999
/* Information message while the code lock is configured and no valid code is stored. */
#define CL_MSG_NO_CODE 0x7E430001

/* The lock-out after wrong entries in a row: a provisioned setting. */
typedef struct {
  kcg_int wrong_in_a_row_limit; /* the lock-out starts at this many */
  kcg_int first_lockout_ms;
  kcg_int longest_lockout_ms;
} cl_lockout_setting_t;
const cl_lockout_setting_t *opImmoCodeLock_DefaultLockout(void);
/* Takes effect at once; null restores the defaults. */
void opImmoCodeLock_SetLockout(const cl_lockout_setting_t *setting);
/* The lock-out time after `in_a_row` wrong entries in a row (0 below the limit). */
kcg_int opImmoCodeLock_LockoutMs(kcg_int in_a_row);

typedef struct {
  kcg_int valid_code;   /* the stored code when it is valid, else the input unchanged */
  kcg_int wrong_total;
  kcg_int wrong_in_a_row;
  kcg_bool unlocked;
  kcg_bool locked;
  kcg_int displayed_code;
  kcg_int wrong_in_a_row_copy;
  kcg_bool code_valid;  /* false: no code; the root does not write the code cell back */
  kcg_bool locked_out;  /* confirmations are ignored now */
  /* memories */
  kcg_bool init;
  kcg_bool latch;
  kcg_int lockout_for;  /* the in-a-row count whose lock-out was started, 0 for none */
  kcg_int lockout_start_ms;
  outC_OffDelay blank;
  outC_RisingEdge_digital confirm_edge;
  outC_msg_put_IntInt_QTX_Lib no_code_message;
} outC_opImmoCodeLock;

void opImmoCodeLock_init(outC_opImmoCodeLock *outC);
void opImmoCodeLock_reset(outC_opImmoCodeLock *outC);
/* record_sound: the stored record passed its check at start. */
void opImmoCodeLock(kcg_int stored_code, kcg_int wrong_total, kcg_int wrong_in_a_row, kcg_int entered_code,
                    kcg_bool confirm, kcg_bool record_sound, outC_opImmoCodeLock *outC);

/* The stored records of the analysis: DEF remainder, regeneration and code lock. Checked once at
 * start; a refused code-lock record leaves no code. Returns a bit per refused record (1 DEF,
 * 2 regeneration, 4 code lock). */
kcg_int AnalysisRecordsCheck(void);

CTL_EXTERN_C_END

#endif
