#pragma once
// A runtime container stand-in for the table tests: records variable reports and offers a
// variable-table lock that a test can hold.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/PSVars.h"
#include "vemtic_engine/ps_runtime_host.h"

class FakeRuntimeHost : public PsRuntimeHost {
 public:
  bool RestrictsVariableReports() const override { return restrict_reports; }
  void OnVariableChanged(const char* name, const PostScript::GenericValue& value) override {
    reports.emplace_back(name, value);
  }
  CPSVars* GetRuntimeVariables() override { return runtime; }
  const CPSTab* GetPSTab() const override { return table; }
  int TakeVariableTableLock(int timeout_ms) override {
    if (lock_blocked) return -1;
    (void)timeout_ms;
    ++lock_takes;
    return 0;
  }
  void GiveVariableTableLock() override { ++lock_gives; }
  bool HasProjectRecords() const override { return has_records; }
  std::string GetCurrentProjectName() const override { return project; }

  bool restrict_reports = false;
  bool lock_blocked = false;
  bool has_records = false;
  std::string project = "HOME";
  CPSVars* runtime = nullptr;
  const CPSTab* table = nullptr;
  int lock_takes = 0;
  int lock_gives = 0;
  std::vector<std::pair<std::string, PostScript::GenericValue>> reports;
};

// Registers a host for one test and removes it again.
class ScopedRegistration {
 public:
  explicit ScopedRegistration(PsRuntimeHost* host) { PsRuntimeHost::SetRegistered(host); }
  ~ScopedRegistration() { PsRuntimeHost::SetRegistered(nullptr); }
};
