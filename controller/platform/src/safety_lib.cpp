// The safety library: test values from the run-time's safety layer, answered by key.
#include "ctl/binding.h"
#include "platform/common_lib.h"
#include "platform/lib_registration.h"

extern "C" {

char safety_lib_name[CTL_LIB_TEXT_FIELD], safety_lib_version[CTL_LIB_TEXT_FIELD],
    safety_lib_environment_version[CTL_LIB_TEXT_FIELD], safety_lib_date_of_creation[CTL_LIB_TEXT_FIELD],
    safety_lib_time_of_creation[CTL_LIB_TEXT_FIELD];

// The keys the safety layer tests with; every answer is the key of the next entry, so a chain of
// look-ups walks the whole table.
const safety_lib_tv_t safety_lib_tv_tab[SAFETY_LIB_ENTRIES] = {
    {0x5AC30001u, 0xA53C0002u}, {0xA53C0002u, 0x3C5A0003u}, {0x3C5A0003u, 0xC3A50004u},
    {0xC3A50004u, 0x69960005u}, {0x69960005u, 0x96690006u}, {0x96690006u, 0x0FF00007u},
    {0x0FF00007u, 0xF00F0008u}, {0xF00F0008u, 0x55AA0009u}, {0x55AA0009u, 0xAA55000Au},
    {0xAA55000Au, 0x5AC30001u},
};

volatile safety_lib_answer_t safety_lib_tv_output[SAFETY_LIB_ENTRIES];

void safety_lib_init(void) {
  ctl::RegisterLibrary({safety_lib_name, safety_lib_version, safety_lib_environment_version,
                        safety_lib_date_of_creation, safety_lib_time_of_creation},
                       {"safety_lib", "1.500", "06500", "Sep 19 2014", "09:28:11"});
  for (int i = 0; i < SAFETY_LIB_ENTRIES; ++i) {
    safety_lib_tv_output[i].value = safety_lib_tv_tab[i].answer;
    safety_lib_tv_output[i].arrival_ms = 0;
  }
  ctl::CallCore<ctl_rt::slot::kSafetyCallbackRegister>(SafetyCheck_TVouter2safelib);
}

int32_t SafetyCheck_TVouter2safelib(uint32_t value, int32_t entry_index) {
  // The run-time delivers indices 0 to 9 only; anything else would land outside the table.
  if (entry_index < 0 || entry_index >= SAFETY_LIB_ENTRIES) return 0;
  // Time first, then the value: a reader between the two sees an old value as fresh at worst
  // for one look-up, never a new value as stale.
  safety_lib_tv_output[entry_index].arrival_ms = ctl::CallCore<ctl_rt::slot::kProcessTimeMs>();
  safety_lib_tv_output[entry_index].value = value;
  return 0;
}

kcg_int SafetyCheck_safety_lib(kcg_int key) {
  for (int i = 0; i < SAFETY_LIB_ENTRIES; ++i) {
    if (safety_lib_tv_tab[i].key != static_cast<uint32_t>(key)) continue;
    const uint32_t now = ctl::CallCore<ctl_rt::slot::kProcessTimeMs>();
    const uint32_t arrival = safety_lib_tv_output[i].arrival_ms;
    const uint32_t value = safety_lib_tv_output[i].value;
    return now - arrival <= SAFETY_LIB_FRESH_MS ? static_cast<kcg_int>(value) : 0;
  }
  return 0;
}

}  // extern "C"
