/*
 * Provides one zero-initialised record for all callers, created on first use.
 */
#include "utilities/system_record.h"

system_record_t* system_record() {
  static system_record_t record{};
  return &record;
}
