// Idle: the engine turns slowly, warm, with no load.
#include "ctl/parameters.h"
#include "machine/opEngineState.h"

extern "C" {

kcg_bool opDetectIdle(kcg_bool enable, kcg_real speed, kcg_real torque, kcg_real coolant_temperature, kcg_real value) {
  return enable && speed < CREngIdleSpeed && value < 0.8f && coolant_temperature > CREngIdleCoolWTemp &&
         torque < CREngIdleTorque;
}

}  // extern "C"
