// Move-begin current by engine speed through three points.
#include "working_equipment/pkValveControl.h"

// Looks up a current from three points at the engine speed, held within speed_1 to speed_3;
// offsets add to move_begin, not each other: 400, -10, -20 gives 400, 390, 380.
kcg_real MoveBeginEngSpdComp3P_pkValveControl(kcg_real engine_speed, kcg_real speed_1, kcg_real speed_2,
                                              kcg_real speed_3, kcg_real move_begin, kcg_real offset_2,
                                              kcg_real offset_3) {
  const kcg_real speeds[3] = {speed_1, speed_2, speed_3};
  const kcg_real currents[3] = {move_begin, move_begin + offset_2, move_begin + offset_3};
  return we_breakpoints(ctl_clamp_real(engine_speed, speed_1, speed_3), speeds, currents, 3);
}
