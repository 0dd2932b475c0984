#pragma once
// Reading and writing a runtime container's project variables by name, for the host: the
// name rules, the typed value of a variable, its scope. The runtime handle and the monitor
// emulation's external-variable access share these.
#include <cstdint>

#include "display_osal/base_types.h"
#include "syscheck/errorcode.h"
#include "vemtic_engine/ps_types.h"

class CPSVars;
class RuntimeContainer;

// Null: kApiBadArgument; empty or 64 characters and more: kApiNameLength; else 0.
[[nodiscard]] errorcode_t CheckVariableName(const char* name);

// Holds the container's variable-table lock, so the table cannot be replaced (rebuilt) while
// the host reads or writes it.
class VariableTableLock {
 public:
  explicit VariableTableLock(RuntimeContainer& container);
  ~VariableTableLock();
  VariableTableLock(const VariableTableLock&) = delete;
  VariableTableLock& operator=(const VariableTableLock&) = delete;
  // 0 when held, else the busy code.
  [[nodiscard]] errorcode_t status() const { return status_; }
  // The runtime variables (null when the container has none).
  CPSVars* vars() const { return vars_; }
  // Checks the name and finds the variable: 0 and *index, or the name's error code.
  [[nodiscard]] errorcode_t Find(const char* name, int* index) const;

 private:
  RuntimeContainer& container_;
  errorcode_t status_;
  CPSVars* vars_ = nullptr;
};

// The variable's value by its current type (Integer, Real, String, Boolean, Array; a variable
// without a value yet gives Undefined). An Array that cannot be read gives its error code.
[[nodiscard]] errorcode_t ReadVariable(RuntimeContainer& container, const char* name, PostScript::GenericValue& value);

// The variable's scope: 1 to 8 or 10 as stored, 0 for any other scope and on every error.
[[nodiscard]] errorcode_t ReadVariableScope(RuntimeContainer& container, const char* name, uint32_t* scope);
