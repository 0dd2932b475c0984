/*
 * Looks up runtime variables by name for host calls and reads their value or scope. Both readers
 * hold a VariableTableLock for the whole call, so an index found by name stays valid until the
 * value is read. Failures come back as error codes.
 */
#include "vemtic_source/variable_access.h"

#include <cstring>

#include "vemtic_engine/PSVars.h"
#include "vemtic_engine/RuntimeContainer.h"

namespace {
// Long enough for any host call; a table held longer than this is reported as busy.
constexpr int kTableLockMs = 1000;
}  // namespace

errorcode_t CheckVariableName(const char* name) {
  if (!name) return kApiBadArgument;
  // The scan stops at 64 characters, so an unterminated name is not read further; 63 is the
  // longest accepted.
  const size_t length = strnlen(name, 64);
  if (length == 0 || length >= 64) return kApiNameLength;
  return 0;
}

VariableTableLock::VariableTableLock(RuntimeContainer& container)
    : container_(container), status_(container.TakeVariableTableLock(kTableLockMs) == 0 ? 0 : kApiTableBusy) {
  // The table is fetched only once the lock is held.
  if (status_ == 0) vars_ = container_.GetRuntimeVariables();
}

VariableTableLock::~VariableTableLock() {
  if (status_ == 0) container_.GiveVariableTableLock();
}

// A bad name is reported before a busy table, and index is written only on success.
errorcode_t VariableTableLock::Find(const char* name, int* index) const {
  if (const errorcode_t rc = CheckVariableName(name)) return rc;
  if (status_ != 0) return status_;
  const int found = vars_ ? vars_->FindIndex(name) : -1;
  if (found < 0) return kApiUnknownVariable;
  *index = found;
  return 0;
}

errorcode_t ReadVariable(RuntimeContainer& container, const char* name, PostScript::GenericValue& value) {
  using PostScript::GenericValue;
  VariableTableLock table(container);
  int index = -1;
  if (const errorcode_t rc = table.Find(name, &index)) return rc;
  CPSVars& vars = *table.vars();
  switch (vars.GetType(index)) {
    case PSVAR_INTEGER:
      value = GenericValue::Integer(vars.GetInteger(index));
      return 0;
    case PSVAR_REAL:
      value = GenericValue::Real(vars.GetReal(index));
      return 0;
    case PSVAR_STRING:
      value = GenericValue::String(vars.GetString(index));
      return 0;
    case PSVAR_BOOLEAN:
      value = GenericValue::Boolean(vars.GetInteger(index) != 0);
      return 0;
    case PSVAR_ARRAY:
      value = vars.GetValue(index);
      // A failed array read returns its error code, and value then holds the error too.
      return value.GetType() == PostScript::GenericValueType::Error ? value.GetErrorCode() : 0;
    default:
      value = GenericValue();
      return 0;
  }
}

errorcode_t ReadVariableScope(RuntimeContainer& container, const char* name, uint32_t* scope) {
  // Cleared first, so a failed lookup leaves 0 and not an old scope.
  if (scope) *scope = 0;
  VariableTableLock table(container);
  int index = -1;
  if (const errorcode_t rc = table.Find(name, &index)) return rc;
  const uint32_t stored = table.vars()->GetScope(index);
  // Scopes outside 1 to 8 and 10 read as 0: a stored 9 gives 0, with success returned.
  if (scope) *scope = (stored >= 1 && stored <= 8) || stored == 10 ? stored : 0;
  return 0;
}
