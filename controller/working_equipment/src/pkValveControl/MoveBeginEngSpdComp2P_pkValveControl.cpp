// Move-begin current by engine speed along a straight line.
#include "working_equipment/pkValveControl.h"

kcg_real MoveBeginEngSpdComp2P_pkValveControl(kcg_real engine_speed, kcg_real speed_1, kcg_real speed_2,
                                              kcg_real move_begin, kcg_real offset) {
  const kcg_real speeds[2] = {speed_1, speed_2};
  const kcg_real currents[2] = {move_begin, move_begin + offset};
  return we_breakpoints(ctl_clamp_real(engine_speed, speed_1, speed_2), speeds, currents, 2);
}
