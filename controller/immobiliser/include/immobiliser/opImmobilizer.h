/* The immobiliser operator: switched by CXAntiTheftEnable, runs the key-device connection,
 * follows a key's presence with a one-second removal debounce and judges the key: checking,
 * teaching (an unmatched key is matched), accepted, master key. */
#ifndef CTL_IMMOBILISER_OPIMMOBILIZER_H
#define CTL_IMMOBILISER_OPIMMOBILIZER_H

#include "immobiliser/security_lib.h"
#include "operators/kcg_types.h"
#include "operators/timers.h"

CTL_EXTERN_C_BEGIN

enum { IMMO_REMOVAL_DEBOUNCE_MS = 1000 };
enum { IMMO_KEY_TEACHING = 0, IMMO_KEY_CHECKING = 1, IMMO_KEY_ACCEPTED = 2, IMMO_KEY_MASTER = 3 };

typedef struct {
  /* outputs */
  kcg_bool permit;          /* 1 */
  kcg_int serial_matched;   /* 2 */
  kcg_int index_out;        /* 3 */
  kcg_int byte_out;         /* 4 */
  kcg_bool accepted;        /* 5 */
  kcg_int key_type;         /* 6 */
  kcg_bool on;              /* 7 */
  kcg_bool checking;        /* 8 */
  kcg_bool no_accepted_key; /* 9 */
  kcg_int serial_high;      /* 10 */
  kcg_int serial_low;       /* 11 */
  kcg_int status;           /* 12 */
  kcg_bool master_stopped;  /* 13 */
  kcg_bool busy;            /* 14 */
  kcg_bool master_permit;   /* 15 */
  /* memories */
  kcg_int main_state;
  kcg_bool main_first;
  kcg_int active_main_state;
  kcg_int presence;
  kcg_bool presence_first;
  kcg_bool presence_entered;
  kcg_int key_state;
  kcg_bool key_first;
  kcg_bool req_match;
  kcg_bool req_remove_all;
  kcg_bool req_clear;
  kcg_bool oem;
  outC_FallingEdge_digital busy_falls;
  outC_TON_ValidatedFunctions removal;
  outC_CANConnection_pkImmobilizer connection;
} outC_opImmobilizer;

void opImmobilizer_init(outC_opImmobilizer *outC);
void opImmobilizer_reset(outC_opImmobilizer *outC);
void opImmobilizer(kcg_bool permit, kcg_int index_in, kcg_int byte_in, kcg_bool engine_running, kcg_bool permit_2,
                   kcg_bool remove_all, outC_opImmobilizer *outC);

CTL_EXTERN_C_END

#endif
