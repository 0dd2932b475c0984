// Ride-control mode from the operator's requests and the machine's options: 1 standard, 2 with the
// geometry condition, 3 always on.
#include "ctl/parameters.h"
#include "working_equipment/pkSafetyWEAutoFunction.h"

kcg_int RideControlMode_pkSafetyWEAutoFunction(kcg_int mode, kcg_bool b1, kcg_bool b2, kcg_bool b3) {
  kcg_int m = mode;
  if (CXEHLFDGeoCondition && b2) {
    m = 2;
  } else if (CXWERideControlAlwaysON && b3) {
    m = 3;
  }
  if (b1 || CXWEBPValveLiftDnEna || (m == 2 && !CXEHLFDGeoCondition)) m = 1;
  const kcg_int highest = CXWERideControlAlwaysON ? 3 : 2;
  return m < 1 ? 1 : (m > highest ? highest : m);
}
