// The GPS position from the run-time: a valid fix replaces the four parts, an invalid one leaves
// the last position; the counter counts valid fixes whose first part moved.
#include "machine_data/privMachineData.h"
#include "operators/numeric.h"
#include "platform/common_lib.h"

extern "C" {

void opHandleGPSData_privMachineData(kcg_bool, kcg_int previous_part_2, kcg_int previous_part_3,
                                     kcg_int previous_part_4, kcg_int previous_part_1, kcg_int previous_counter,
                                     kcg_bool *valid, kcg_int *part_2, kcg_int *part_3, kcg_int *part_4,
                                     kcg_int *part_1, kcg_int *counter) {
  kcg_bool fix = kcg_false;
  kcg_int p[4] = {0, 0, 0, 0};
  GPS_Coordinate(&fix, &p[0], &p[1], &p[2], &p[3]);
  // The run-time's validity byte may hold any value; every non-zero one is a valid fix.
  *valid = fix != 0 ? kcg_true : kcg_false;
  if (*valid) {
    *part_1 = p[0];
    *part_2 = p[1];
    *part_3 = p[2];
    *part_4 = p[3];
    *counter = p[0] != previous_part_1 ? ctl_wrap_add(previous_counter, 1) : previous_counter;
  } else {
    *part_1 = previous_part_1;
    *part_2 = previous_part_2;
    *part_3 = previous_part_3;
    *part_4 = previous_part_4;
    *counter = previous_counter;
  }
}

}  // extern "C"
