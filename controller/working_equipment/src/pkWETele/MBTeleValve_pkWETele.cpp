// Move-begin currents of the telescope valve by engine speed and boom angle; while the arm is
// lifted at the same time the extending side needs more current to start.
#include "ctl/parameters.h"
#include "operators/sensor_checks.h"
#include "working_equipment/pkWETele.h"

namespace {

kcg_real BySpeed(kcg_real engine_speed, kcg_real base, kcg_real offset_1500, kcg_real offset_2500) {
  return MoveBeginEngSpdComp3P_pkValveControl(engine_speed, 900.0f, 1500.0f, 2500.0f, base, offset_1500,
                                              offset_2500);
}

}  // namespace

void MBTeleValve_pkWETele(kcg_real engine_speed, kcg_real boom_angle, kcg_real lift_request, kcg_real *move_begin_up,
                          kcg_real *move_begin_dn) {
  const kcg_real u = CRWETeleUpCurrMoveBeg, d = CRWETeleDnCurrMoveBeg;
  const kcg_real up_low = BySpeed(engine_speed, u - 170.0f, -10.0f, -20.0f);
  const kcg_real up_high = BySpeed(engine_speed, u, -170.0f, -190.0f);
  const kcg_real dn_low = BySpeed(engine_speed, d, -90.0f, -100.0f);
  const kcg_real dn_high = BySpeed(engine_speed, d - 100.0f, -15.0f, -30.0f);
  const kcg_real up = ScaleAI_ValidatedFunctions(boom_angle, 25.0f, 45.0f, up_low, up_high);
  *move_begin_up = ScaleAI_ValidatedFunctions(lift_request, 0.0f, 10.0f, up, 550.0f);
  *move_begin_dn = ScaleAI_ValidatedFunctions(boom_angle, 25.0f, 45.0f, dn_low, dn_high);
}
