// Host access to the project's variables through the monitor emulation, and the list of the
// project's variable names that a host with its own variable interface gets at project start.
#include "display_std_lib/logging.h"
#include "vemtic_engine/PSVars.h"
#include "vemtic_engine/engine.h"
#include "vemtic_source/monitor_emulation.h"
#include "vemtic_source/monitor_variables.h"
#include "vemtic_source/variable_access.h"

// Gives the host access to project variables by name and hands over the list of names. Reads and
// type queries check the name and then go to the shared access functions, while a write is only
// posted for the interpreter. A host that reads straight after writing may therefore still get the
// old value.
errorcode_t MonitorEmulationPrivate::ExtVarInterfaceGetVariable(const char* name, PostScript::GenericValue& value) {
  RuntimeContainer* container = container_.get();
  if (!container || !name) return kApiBadArgument;
  if (const errorcode_t rc = CheckVariableName(name)) return rc;
  return ReadVariable(*container, name, value);
}

errorcode_t MonitorEmulationPrivate::ExtVarInterfaceSetVariable(const char* name, const char* text) {
  RuntimeContainer* container = container_.get();
  if (!container || !name || !text) return kApiBadArgument;
  // Held until the return, so that the index from Find and the type read with it belong to the
  // same table state.
  VariableTableLock table(*container);
  int index = -1;
  if (const errorcode_t rc = table.Find(name, &index)) return rc;
  // The change is queued; the interpreter applies it between two operators.
  table.vars()->PostValueChangeFromString(name, table.vars()->GetType(index), text);
  return 0;
}

errorcode_t MonitorEmulationPrivate::GetVariableType(const char* name, uint32_t* code) {
  // Cleared before the checks, so a caller that ignores the result code finds 0 after an early
  // failure.
  if (code) *code = 0;
  if (!name) return kApiBadArgument;
  if (const errorcode_t rc = CheckVariableName(name)) return rc;
  if (!container_) return kApiUnknownVariable;
  return ReadVariableScope(*container_, name, code);
}

errorcode_t MonitorEmulationPrivate::GetVariableIdentifiers(std::vector<std::string>& names, uint32_t filter) {
  RuntimeContainer* container = container_.get();
  if (!container) return kApiBadArgument;
  return vemtic::engine::VariableIdentifiers(*container, names, filter != 0);
}

errorcode_t MonitorEmulationPrivate::GetVariableIndex(const char* name, int32_t* index) {
  int32_t found = -1;
  if (container_ && name) {
    VariableTableLock table(*container_);
    if (table.status() == 0 && table.vars()) found = table.vars()->FindIndex(name);
  }
  // The index is optional, so a caller can pass null to test only whether the name exists. On
  // failure it receives -1.
  if (index) *index = found;
  return found < 0 ? kApiUnknownVariable : 0;
}

errorcode_t monitor_transfer_variable_names(RuntimeContainer& container) {
  PostScript::VariableAccessCallbackHandler* handler = vemtic::engine::VariableAccessHandler(container);
  // Without an external interface or a handler there is nobody to tell, which counts as success.
  if (!vemtic::engine::ExternalVariableInterface(container) || !handler) return 0;
  std::vector<std::string> names;
  if (const errorcode_t rc = vemtic::engine::VariableIdentifiers(container, names, true)) return rc;
  std::string text;
  for (const std::string& name : names) text += name + "\n";
  // The whole list travels in the name argument, each name ended by a line feed, with a
  // default-constructed value. The handler is called even when the list is empty.
  handler->OnVariableAccess(text.c_str(), PostScript::GenericValue());
  return 0;
}
