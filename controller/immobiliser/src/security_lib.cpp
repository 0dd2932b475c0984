// The security library: start-up, message texts and the immobiliser's library operators.
#include "immobiliser/security_lib.h"

#include <cstring>

#include "ctl/binding.h"
#include "ctl/parameters.h"
#include "immobiliser/immo.h"
#include "platform/qtx_values.h"

extern "C" {

// Room for 16 characters and the terminator, the limit that CopyId works to.
char security_lib_name[17], security_lib_version[17], security_lib_environment[17], security_lib_date[17],
    security_lib_time[17];

namespace {

struct MessageText {
  uint32_t code;
  const char* text;
};

// The codes are the two values registered in security_lib_init combined, 0x60000000 + 0x09000000,
// plus a running number. Whoever formats a text must supply unsigned values in the order of its
// placeholders.
constexpr MessageText msg_code_text_lib_security[6] = {
    {0x69000001u, "actual key match disabled (SN: %u)"},
    {0x69000002u, "all key match removed"},
    {0x69000003u, "match actual key (SN: %u)"},
    {0x69000004u, "failure during admission of priority level to operator display"},
    {0x69000005u, "admission is set for operator display (priority level %u, user id %u)"},
    {0x69000006u, "operator key detected (priority level %u, user ID %u)"},
};

// strncpy leaves no terminator when the source has 16 characters or more, so the last byte is set
// by hand. Longer texts are cut.
void CopyId(char* to, const char* from) {
  std::strncpy(to, from, 16);
  to[16] = '\0';
}

}  // namespace

// Returns a pointer to constant text that the caller must not free, or null for a code outside the
// table.
const char *msg_code_lib_security(uint32_t code) {
  for (const MessageText& m : msg_code_text_lib_security) {
    if (m.code == code) return m.text;
  }
  return nullptr;
}

// The identification strings have to be filled before their registration, and the immobiliser is
// started last, once the library and its texts are registered.
void security_lib_init(void) {
  CopyId(security_lib_name, "security_lib");
  CopyId(security_lib_version, "1.501");
  CopyId(security_lib_environment, "06500");
  CopyId(security_lib_date, __DATE__);
  CopyId(security_lib_time, __TIME__);
  ctl::CallCore<ctl_rt::slot::kLibraryRegister>(security_lib_name, security_lib_version, security_lib_environment,
                                                security_lib_date, security_lib_time);
  ctl::CallCore<ctl_rt::slot::kMessageTextsRegister>(&msg_code_lib_security, 0x60000000u, 0x09000000u);
  immo_init();
}

void SecurityImmo_reset_security_lib(outC_SecurityImmo_security_lib *outC) {
  outC->busy = kcg_false;
  outC->status = 0;
  outC->match_index = 0;
}
void SecurityImmo_init_security_lib(outC_SecurityImmo_security_lib *outC) { SecurityImmo_reset_security_lib(outC); }

void SecurityImmo_security_lib(kcg_bool match, kcg_bool remove, kcg_bool remove_all, outC_SecurityImmo_security_lib *outC) {
  int32_t busy = 0;
  // The argument order is the reverse of this operator's own: remove_all, remove, match. Since all
  // three are plain integers, a swap would compile unnoticed.
  immo_immobiliser_functions(remove_all ? 1 : 0, remove ? 1 : 0, match ? 1 : 0, &busy, &outC->status, &outC->match_index);
  outC->busy = busy != 0;
}

void SecurityKeyType_security_lib(kcg_int index_in, kcg_int byte_in, kcg_int *index_out, kcg_int *byte_out,
                                  kcg_bool *data_valid, kcg_bool *detected, kcg_bool *matched, kcg_int *serial_number,
                                  kcg_int *priority_level, kcg_int *key_type) {
  // The three flags change order here, with data_valid last. All are pointers of one type, so the
  // compiler would not catch a mix-up.
  immo_base(index_in, byte_in, index_out, byte_out, detected, matched, data_valid, serial_number, priority_level,
            key_type);
}

// Same link step without the key type. Each call sends and takes one byte of the shared link, so
// only one of the two operators may run per cycle.
void SecurityKey_security_lib(kcg_int index_in, kcg_int byte_in, kcg_int *index_out, kcg_int *byte_out,
                              kcg_bool *data_valid, kcg_bool *detected, kcg_bool *matched, kcg_int *serial_number,
                              kcg_int *priority_level) {
  kcg_int key_type = 0;
  SecurityKeyType_security_lib(index_in, byte_in, index_out, byte_out, data_valid, detected, matched, serial_number,
                               priority_level, &key_type);
}

// Outputs keep their values until the next call, where the first flag replaces them with defaults
// unless valid data is taken over.
void CANConnection_reset_pkImmobilizer(outC_CANConnection_pkImmobilizer *outC) {
  outC->first = kcg_true;
  TON_reset_ValidatedFunctions(&outC->start_delay);
  SecurityImmo_reset_security_lib(&outC->requests);
}

void CANConnection_init_pkImmobilizer(outC_CANConnection_pkImmobilizer *outC) {
  std::memset(outC, 0, sizeof *outC);
  TON_init_ValidatedFunctions(&outC->start_delay);
  SecurityImmo_init_security_lib(&outC->requests);
  outC->first = kcg_true;
}

// Serves the key requests, steps the link by one byte, then decides whether the fresh values reach
// the outputs or the last ones are held.
void CANConnection_pkImmobilizer(kcg_int index_in, kcg_int byte_in, kcg_bool hold, kcg_bool match, kcg_bool remove_all,
                                 outC_CANConnection_pkImmobilizer *outC) {
  SecurityImmo_security_lib(match, MXImmoKeyRemove != 0, MXImmoKeyRemoveAll != 0 || remove_all, &outC->requests);
  outC->mem_busy = outC->requests.busy;
  outC->mem_status = outC->requests.status;
  outC->mem_match_index = outC->requests.match_index;
  outC->busy = outC->requests.busy;

  SecurityKeyType_security_lib(index_in, byte_in, &outC->index_out, &outC->byte_out, &outC->data_valid,
                               &outC->mem_detected, &outC->mem_matched, &outC->mem_serial_number,
                               &outC->mem_priority_level, &outC->mem_key_type);

  // The input is constantly true, so the timer output comes on once after a reset and stays on.
  TON_ValidatedFunctions(kcg_true, SECURITY_START_DELAY_MS, &outC->start_delay);
  // Valid data passes freely during the start delay. After it, hold freezes the outputs, so a key
  // read at start-up remains reported while hold is on.
  const bool take_over = outC->data_valid && !(outC->start_delay.out && hold);
  // Hold forces the match index to 0 even during the start delay, so master is off for as long as
  // it lasts. Without hold, invalid data leaves the last index in place.
  if (hold) {
    outC->match_index = 0;
  } else if (take_over) {
    outC->match_index = outC->mem_match_index;
  } else if (outC->first) {
    outC->match_index = 0;
  }
  // With no take-over after the first cycle, neither branch runs and the previous values stay.
  if (take_over) {
    outC->detected = outC->mem_detected;
    outC->matched = outC->mem_matched;
    outC->serial_number = outC->mem_serial_number;
    outC->status = outC->mem_status;
    outC->key_type = outC->mem_key_type;
  } else if (outC->first) {
    outC->detected = outC->matched = kcg_false;
    outC->serial_number = outC->status = outC->key_type = 0;
  }
  outC->first = kcg_false;
  // Index 1 is the master key; other indices are ordinary matches or none.
  outC->master = outC->match_index == 1;
  kcg_bool state_1 = kcg_false, state_2 = kcg_false;
  CANModuleState_QTX_Lib(SECURITY_KEY_LINE, SECURITY_KEY_MODULE, kcg_true, kcg_false, kcg_true, &state_1, &state_2);
}

}  // extern "C"
