/* The security library: registers itself and the immobiliser's message texts with the run-time,
 * starts the immobiliser and binds its link and key functions to the dataflow operators. */
#ifndef CTL_IMMOBILISER_SECURITY_LIB_H
#define CTL_IMMOBILISER_SECURITY_LIB_H

#include <stdint.h>

#include "operators/kcg_types.h"
#include "operators/timers.h"

CTL_EXTERN_C_BEGIN

enum { SECURITY_KEY_LINE = 3, SECURITY_KEY_MODULE = 107, SECURITY_START_DELAY_MS = 2000 };

void security_lib_init(void);
/* Text of one of the immobiliser's message codes; null for any other code. */
const char *msg_code_lib_security(uint32_t code);
/* The library's identification as registered: name, version, environment, date, time. */
extern char security_lib_name[17], security_lib_version[17], security_lib_environment[17], security_lib_date[17],
    security_lib_time[17];

typedef struct {
  kcg_bool busy;
  kcg_int status;
  kcg_int match_index;
} outC_SecurityImmo_security_lib;
void SecurityImmo_init_security_lib(outC_SecurityImmo_security_lib *outC);
void SecurityImmo_reset_security_lib(outC_SecurityImmo_security_lib *outC);
void SecurityImmo_security_lib(kcg_bool match, kcg_bool remove, kcg_bool remove_all, outC_SecurityImmo_security_lib *outC);

void SecurityKeyType_security_lib(kcg_int index_in, kcg_int byte_in, kcg_int *index_out, kcg_int *byte_out,
                                  kcg_bool *data_valid, kcg_bool *detected, kcg_bool *matched, kcg_int *serial_number,
                                  kcg_int *priority_level, kcg_int *key_type);
void SecurityKey_security_lib(kcg_int index_in, kcg_int byte_in, kcg_int *index_out, kcg_int *byte_out,
                              kcg_bool *data_valid, kcg_bool *detected, kcg_bool *matched, kcg_int *serial_number,
                              kcg_int *priority_level);

typedef struct {
  kcg_int index_out;
  kcg_int byte_out;
  kcg_bool detected;
  kcg_bool matched;
  kcg_int serial_number;
  kcg_int key_type;
  kcg_int status;
  kcg_bool master;
  kcg_bool busy;
  /* memories */
  kcg_int mem_priority_level;
  kcg_int mem_status, mem_key_type, mem_serial_number;
  kcg_bool mem_busy, mem_detected, mem_matched;
  kcg_int mem_match_index;
  kcg_bool data_valid;
  kcg_bool first;
  kcg_int match_index;
  outC_TON_ValidatedFunctions start_delay;
  outC_SecurityImmo_security_lib requests;
} outC_CANConnection_pkImmobilizer;
void CANConnection_init_pkImmobilizer(outC_CANConnection_pkImmobilizer *outC);
void CANConnection_reset_pkImmobilizer(outC_CANConnection_pkImmobilizer *outC);
void CANConnection_pkImmobilizer(kcg_int index_in, kcg_int byte_in, kcg_bool hold, kcg_bool match, kcg_bool remove_all,
                                 outC_CANConnection_pkImmobilizer *outC);

CTL_EXTERN_C_END

#endif
