/* J1939 diagnostics of the library: the trouble-code maps that relate SPN/FMI
 * pairs to the run-time's machine messages, the controller's own DM1 and its
 * software identification broadcast, and the reception of the DM1s of the
 * engine and the transmission into a shared error table whose codes become
 * machine messages. */
#ifndef CTL_J1939_DIAGNOSTICS_H
#define CTL_J1939_DIAGNOSTICS_H

#include "j1939/dispatch.h"

CTL_EXTERN_C_BEGIN

/* ---- trouble-code maps ---- */

/* One map entry: code word SPN x 256 + FMI, then the machine message it stands for. */
typedef struct {
  uint32_t code_word;
  uint32_t message_code;
  uint32_t group;
  uint32_t subgroup;
  uint32_t priority;
} __raroda_error_t;

#define J1939_ENGINE_MAP_ENTRIES 476
#define J1939_TRANSMISSION_MAP_ENTRIES 189
#define J1939_APPL_MAP_ENTRIES 187
#define J1939_ERROR_LOOKUP_ENTRIES 852
#define J1939_TRANSMISSION_ADDRESS 3

/* Sorted by code word (SPN, then FMI). */
extern const __raroda_error_t engine_error_map[J1939_ENGINE_MAP_ENTRIES];
extern const __raroda_error_t transmission_error_map[J1939_TRANSMISSION_MAP_ENTRIES];
/* The controller's own messages, in no particular order. */
extern const __raroda_error_t appl_error_map[J1939_APPL_MAP_ENTRIES];
/* Every entry of the three maps by message code, ascending as unsigned values. */
extern const __raroda_error_t *const _error_lookup[J1939_ERROR_LOOKUP_ENTRIES];

/* The transmission map for address 3, the engine map for every other; 0. */
kcg_int getErrMap_J1939(kcg_int source_address, const __raroda_error_t **map, kcg_int *count);
kcg_int getErrMap_Appl(const __raroda_error_t **map, kcg_int *count);
kcg_int getErrLookup(const __raroda_error_t *const **index, kcg_int *count);

/* ---- code conversion and the own DM1 ---- */

#define J1939_CODE_UNKNOWN 250

typedef struct {
  kcg_int spn;
  kcg_int fmi;
} kcg_tag_tSPN_FMI_Entry_SharedFunc;

#define J1939_OWN_DM1_ENTRIES 10

/* SPN/FMI of a message code: status 0 for an exact match, +0x10 when the
 * group word differs, +1 when the subgroup word differs; (-1, -1, 250) for a
 * code no map holds. */
void opMsgCode_to_SPNFMI_SharedFunc(kcg_int code, kcg_int group, kcg_int subgroup, kcg_int *spn, kcg_int *fmi,
                                    kcg_int *status);

/* Sends the first `count` entries (at most 10) as a DM1 with the amber lamp on:
 * one frame for one entry, else a broadcast transfer whose data frames all
 * leave in this call. Returns the status of the last send, 0 when nothing was
 * to send. */
kcg_int opSendAppDM1_SharedFunc(kcg_bool enable, kcg_int line, kcg_int priority, kcg_int source_address,
                                const kcg_tag_tSPN_FMI_Entry_SharedFunc entries[J1939_OWN_DM1_ENTRIES],
                                kcg_int count);

/* ---- software identification broadcast ---- */

#define J1939_SOFT_FIELD 12
#define J1939_SOFT_SIZE 40

typedef struct {
  kcg_bool done;
  kcg_bool error;
  __multipacket_t transfer; /* its sequence number is the step, 0 to 7 */
  char field[J1939_SOFT_FIELD + 1];
} outC_opSendSOFT_PGNs;

/* One step per call: the announce, then one data frame per call; the step
 * repeats until its send succeeds; after the sixth frame it waits for enable
 * to drop. Fields: "L<c or b>_<a>", "p<d>.<e>" (three digits each), "<f>.<g>". */
void opSendSOFT_PGNs(kcg_bool enable, kcg_int line, kcg_int priority, kcg_int a, kcg_int b, kcg_int c, kcg_int d,
                     kcg_int e, kcg_int f, kcg_int g, outC_opSendSOFT_PGNs *outC);
void opSendSOFT_init_PGNs(outC_opSendSOFT_PGNs *outC);
void opSendSOFT_reset_PGNs(outC_opSendSOFT_PGNs *outC);
/* Makes the text exactly 12 characters (spaces appended, or cut); the buffer
 * holds 13. Returns the length before. */
kcg_int padField(char *text);

/* ---- DM1 reception ---- */

#define J1939_ERROR_TABLE_ENTRIES 20
#define J1939_DTC_REJECTED 0x100AFF01u
#define J1939_ERROR_TABLE_FULL 0x100AFF02u
/* Machine message of a code the map of its source does not hold. */
#define J1939_UNMAPPED_CODE 0x20001FFFu

typedef struct {
  uint32_t code_word; /* SPN x 256 + FMI */
  uint8_t source_address; /* 0xFF: free since initialisation */
  kcg_bool active; /* reported since the last evaluation of its source */
  kcg_bool previously_active; /* active at that evaluation */
  uint8_t conversion_method;
  uint8_t occurrence_count;
  const __raroda_error_t *map_entry; /* none for a code the maps do not hold */
} __error_entry_t;

typedef struct {
  __error_entry_t entry[J1939_ERROR_TABLE_ENTRIES];
  uint16_t mapped; /* counters of the last evaluation, over the whole table */
  uint16_t mapped_critical;
  uint16_t unmapped;
  /* Sources whose DM1 completed since the last evaluation: only their entries
   * are evaluated, so that one node's DM1 never clears another node's codes. */
  uint32_t completed_sources[8];
} __error_data_t;

typedef struct {
  kcg_int priority, source_address; /* of the last DM1 */
  kcg_int protect_lamp, amber_lamp, red_lamp, malfunction_lamp;
  kcg_int protect_flash, amber_flash, red_flash, malfunction_flash;
  kcg_bool received; /* a DM1 completed in this cycle */
  kcg_int reported_faults; /* critical mapped codes plus unmapped codes */
  kcg_int spn; /* being assembled from a broadcast */
  uint8_t fmi;
  __error_data_t table;
} outC_opRcvDM1_PGNs;

extern outC_opRcvDM1_PGNs *pDM1Data_out;

void opRcvDM1_PGNs(kcg_bool done, kcg_bool enable, kcg_int value_2, outC_opRcvDM1_PGNs *outC);
void opRcvDM1_init_PGNs(outC_opRcvDM1_PGNs *outC);
void opRcvDM1_reset_PGNs(outC_opRcvDM1_PGNs *outC);
/* UnpackDM1, UnpackDM1_mp_data and setDM1_Rcvd: see dispatch.h. */

void InitErrorHandler(__error_data_t *table);
uint32_t setErrorActive(__error_data_t *table, uint8_t source_address, uint32_t spn, uint8_t fmi,
                        uint8_t conversion_method, uint8_t occurrence_count);
void setMessages(__error_data_t *table, kcg_int value_2);
const __raroda_error_t *findError2(uint8_t source_address, uint32_t spn, uint8_t fmi);

CTL_EXTERN_C_END

#endif
