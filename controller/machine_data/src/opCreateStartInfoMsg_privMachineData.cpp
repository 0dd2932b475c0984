// Start information: once the engine has run after a start of the module, one information message
// with the engine hours, rounded and as the bit pattern of the real value.
#include "machine_data/privMachineData.h"
#include "platform/common_lib.h"

extern "C" {

void opCreateStartInfoMsg_init_privMachineData(outC_opCreateStartInfoMsg_privMachineData *outC) {
  outC->sent = kcg_false;
  outC->first = kcg_true;
  msg_put_IntInt_init_QTX_Lib(&outC->message);
}

void opCreateStartInfoMsg_reset_privMachineData(outC_opCreateStartInfoMsg_privMachineData *outC) {
  outC->sent = kcg_false;
  outC->first = kcg_true;
  msg_put_IntInt_reset_QTX_Lib(&outC->message);
}

void opCreateStartInfoMsg_privMachineData(kcg_bool trigger, kcg_int value_1, kcg_real value_2,
                                          outC_opCreateStartInfoMsg_privMachineData *outC) {
  outC->sent = !outC->first && (outC->sent || trigger);
  outC->first = kcg_false;
  msg_put_IntInt_QTX_Lib(outC->sent, MSG_START_INFO, group_applicat_QTX_Lib, subgroup_applicat_machine_QTX_Lib,
                         priority_04_info_QTX_Lib, value_1, Real2IntRaw_mathFunction(value_2), &outC->message);
}

}  // extern "C"
