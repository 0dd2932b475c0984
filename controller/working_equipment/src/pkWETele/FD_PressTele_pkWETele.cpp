// The telescope has no pressure sensor: its load pressure is estimated from the boom angle, high
// when extending against a steep boom and when retracting a flat one.
#include "working_equipment/pkWETele.h"

kcg_real FD_PressTele_pkWETele(kcg_real request, kcg_real boom_angle) {
  static const kcg_real angles[6] = {0.0f, 20.0f, 40.0f, 60.0f, 80.0f, 100.0f};
  static const kcg_real extending[6] = {7.5f, 17.5f, 30.0f, 45.0f, 57.5f, 62.5f};
  static const kcg_real retracting[6] = {50.0f, 45.0f, 27.5f, 15.0f, 7.5f, 5.0f};
  return we_breakpoints(ctl_clamp_real(boom_angle, 0.0f, 100.0f), angles, request >= 0.0f ? extending : retracting, 6);
}
