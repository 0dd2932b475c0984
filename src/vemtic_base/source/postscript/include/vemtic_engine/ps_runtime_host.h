#pragma once
// What the engine tables need of the runtime container that owns a running project: the
// variable reports to the host, the runtime variable table and its lock, the table being run
// and the project record list. The runtime container implements it and registers itself, so
// the tables never depend on the container's own header.
#include <string>

#include "ps_types.h"

class CPSTab;
class CPSVars;

class PsRuntimeHost {
 public:
  virtual ~PsRuntimeHost() = default;

  // The registered container, null when none.
  static PsRuntimeHost* GetRegistered();
  static void SetRegistered(PsRuntimeHost* host);

  // Set while variable changes are reported only for global (scope 3) variables.
  virtual bool RestrictsVariableReports() const = 0;
  // The change forwarder: hands one variable change to the host's handlers.
  virtual void OnVariableChanged(const char* name, const PostScript::GenericValue& value) = 0;
  // The working copy of the variables, null while none exists.
  virtual CPSVars* GetRuntimeVariables() = 0;
  // The byte-code table being run (not owned), null while none is installed.
  virtual const CPSTab* GetPSTab() const = 0;
  // The variable-table lock: 0 when taken (-1 waits without limit, 0 only tries), non-zero
  // otherwise; the thread that took it gives it back, and may take it again meanwhile.
  // Thread rule: the PS task and the host's threads share the runtime variable table. Every
  // access from a host thread, and every access of the PS task that reads or writes an entry
  // (the variable operators), holds this lock; so does replacing the table.
  virtual int TakeVariableTableLock(int timeout_ms) = 0;
  virtual void GiveVariableTableLock() = 0;
  // True when the project record list exists and is not empty.
  virtual bool HasProjectRecords() const = 0;
  // The current project name, or "HOME" when there is no interpreter.
  virtual std::string GetCurrentProjectName() const = 0;
};

// Holds a host's variable-table lock for one scope; a null host holds nothing.
class PsVariableTableHold {
 public:
  PsVariableTableHold(PsRuntimeHost* host, int timeout_ms)
      : host_(host), result_(host ? host->TakeVariableTableLock(timeout_ms) : 0) {}
  ~PsVariableTableHold() { Release(); }
  // Gives the lock back before the end of the scope.
  void Release() {
    if (host_ && result_ == 0) host_->GiveVariableTableLock();
    host_ = nullptr;
  }
  PsVariableTableHold(const PsVariableTableHold&) = delete;
  PsVariableTableHold& operator=(const PsVariableTableHold&) = delete;
  // 0 when held.
  int result() const { return result_; }

 private:
  PsRuntimeHost* host_;
  int result_;
};
