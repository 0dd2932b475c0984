/* Driver profiles: the list of driver keys with a stored profile, the profile load of a presented
 * key through database script 2 and the deletion of a stored profile through script 3. */
#ifndef CTL_MACHINE_OPDRIVERPROFILE_H
#define CTL_MACHINE_OPDRIVERPROFILE_H

#include "operators/kcg_types.h"
#include "operators/timers.h"
#include "platform/qtx_values.h"

CTL_EXTERN_C_BEGIN

enum {
  DRIVER_PROFILE_KEYS = 10,
  DRIVER_PROFILE_SHOWN = 5,
  DRIVER_PROFILE_LOAD_SCRIPT = 2,
  DRIVER_PROFILE_DELETE_SCRIPT = 3
};

/* One place of removing a key from a list. */
void opCopyKeyNr_pkDriverProfile(kcg_bool found_so_far, kcg_int key, kcg_int element, kcg_int next_element,
                                 kcg_bool *found, kcg_int *result);
/* number / 1,000,000 and number mod 1,000,000, truncating toward zero. */
void ConvSNIntto2Int_pkInitFunctions(kcg_int number, kcg_int *high, kcg_int *low);

typedef struct {
  kcg_int active_key;                          /* 1 */
  kcg_bool reevaluate;                         /* 2 */
  kcg_int delete_key;                          /* 3 */
  kcg_bool enabled;                            /* 4 */
  kcg_bool busy;                               /* 5 */
  kcg_int profile_count;                       /* 6 */
  kcg_int shown_keys[2 * DRIVER_PROFILE_SHOWN]; /* 7-16: high, low of the first five keys */
  kcg_int script_result;                       /* 17 */
  kcg_int state_code;                          /* 18 */
  kcg_bool init;
  kcg_int top_state;
  kcg_int profile_state;
  kcg_bool profile_reset;
  kcg_int key_state;
  kcg_bool key_reset;
  kcg_int key_list[DRIVER_PROFILE_KEYS];
  kcg_bool load_start;
  kcg_bool delete_start;
  outC_DatabaseScript_QTX_Lib load_script;
  outC_DatabaseScript_QTX_Lib delete_script;
  outC_FallingEdge_digital load_end;
  outC_FallingEdge_digital delete_end;
} outC_opDriverProfile;

void opDriverProfile_init(outC_opDriverProfile *outC);
void opDriverProfile_reset(outC_opDriverProfile *outC);
/* stored_keys: inputs 5-14; delete_position: 1 to 10, anything else no request. */
void opDriverProfile(kcg_int active_key, kcg_int presented_key, kcg_bool reevaluate, kcg_int stored_count,
                     const kcg_int stored_keys[DRIVER_PROFILE_KEYS], kcg_int delete_position,
                     outC_opDriverProfile *outC);

CTL_EXTERN_C_END

#endif
