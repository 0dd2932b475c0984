// Globals that the project defines on first use instead of declaring them.
#include "display_std_lib/logging.h"
#include "vemtic_engine/PSVars.h"
#include "vemtic_engine/RuntimeContainer.h"
#include "vemtic_engine/psd.h"

errorcode_t PsByteCodeInterpreter::psd_def_cvn_glodemand() {
  PsStackEntry& deeper = stk[stkpnt - 2];
  PsStackEntry& top = stk[stkpnt - 1];
  const PsStackEntry value = top;
  top = deeper;
  deeper = value;
  // top: the name or the index of an existing variable; deeper: the value.
  if (top.valtype != IS_STRING) {
    if (top.v.i >= 0) {
      stkpnt -= 2;
      return 0;
    }
    top.valtype = IS_NUM;
    return psd_def();
  }
  PsVariableTableHold hold(container_, -1);
  CPSVars* vars = container_ ? container_->GetRuntimeVariables() : nullptr;
  top.v.s[PS_STACK_TEXT_SIZE - 1] = '\0';
  int index = -1;
  errorcode_t rc = vars ? vars->Add(top.v.s, &index) : PS_ERR_BAD_VARIABLE;
  if (rc != 0) {
    // No variable to hold the value: nothing is defined and nothing is announced.
    stkpnt -= 2;
    return rc;
  }
  StoreEntryInVariable(index, deeper);
  vars->SetScope(index, PSVAR_SCOPE_GLOBAL, true);
  VLOGF_INFO("cvn def; added new global: %s (%d)", top.v.s, index);
  const PostScript::GenericValue announced = StackEntryToGenericValue(deeper);
  hold.Release();
  container_->OnGlodemandRegistered(top.v.s, announced);
  top.valtype = IS_NUM;
  top.v.i = index;
  return psd_def();
}
