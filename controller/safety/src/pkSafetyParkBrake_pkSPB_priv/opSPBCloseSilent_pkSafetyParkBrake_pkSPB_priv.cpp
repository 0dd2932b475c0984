// Closing the park brake without a message.
#include "safety/pkSafetyParkBrake.h"

kcg_bool opSPBCloseSilent_pkSafetyParkBrake_pkSPB_priv(kcg_bool a, kcg_bool b, kcg_bool c) { return c || (b && !a); }
