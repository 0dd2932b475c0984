// Fixing buttons to functions: on a telescopic machine the shift input selects the second pair.
#include "ctl/parameters.h"
#include "working_equipment/JoystickFunctions_pkSIWEFunctions.h"

void TeleJSFixButtonMap_pkSIWEFunctions(kcg_bool b1, kcg_bool b2, kcg_bool b3, kcg_bool b4, kcg_bool b5, kcg_bool b6,
                                        kcg_bool shift, kcg_bool *o1, kcg_bool *o2, kcg_bool *o3, kcg_bool *o4,
                                        kcg_bool *o5, kcg_bool *o6) {
  if (CXTeleEnable) {
    *o1 = b1 && !shift;
    *o2 = b2 && !shift;
    *o3 = b3 && shift;
    *o4 = b4 && shift;
    *o5 = *o6 = kcg_false;
  } else {
    *o1 = b1;
    *o2 = b2;
    *o3 = b3;
    *o4 = b4;
    *o5 = b6;
    *o6 = b5;
  }
}
