// The J1939 library's start-up: it registers itself with the run-time, then starts the UDS library
// that runs over it.
#include <cstdio>

#include "ctl/binding.h"
#include "j1939/can_access.h"

namespace {

void CopyText(char (&field)[17], const char *text) { std::snprintf(field, sizeof field, "%s", text); }

}  // namespace

extern "C" {

char j1939_lib_name[17];
char j1939_lib_version[17];
char j1939_lib_environment_version[17];
char j1939_lib_date_of_creation[17];
char j1939_lib_time_of_creation[17];

void j1939_lib_init(void) {
  CopyText(j1939_lib_name, "j1939_lib");
  CopyText(j1939_lib_version, "1.529");
  CopyText(j1939_lib_environment_version, "06508");
  CopyText(j1939_lib_date_of_creation, "Jun  8 2020");
  CopyText(j1939_lib_time_of_creation, "08:56:17");
  ctl::CallCore<ctl_rt::slot::kLibraryRegister>(j1939_lib_name, j1939_lib_version, j1939_lib_environment_version,
                                                j1939_lib_date_of_creation, j1939_lib_time_of_creation);
  udslib_init();
}

}  // extern "C"
