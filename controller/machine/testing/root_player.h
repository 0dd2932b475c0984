// The root player: a test main root for the machine-function operators.
//
// A test gives it a root: a load step (the operator records as a module load leaves them: zeroed,
// initialised, reset) and a cycle step that reads the operator's stored inputs from retained cells
// (bank 2, written back only through the RetainWrite functions, as the machine's root does), takes
// the other inputs from a script of signals and key codes, calls the operator and records what it
// passed and got. The player runs main cycles on the host run-time (parameter image first, then the
// root) under a settable cycle time and millisecond clock, and keeps a cycle table: cycle, ms, the
// inputs and outputs in the order the root recorded them, and the message puts of the cycle.
//
// PowerCycle() ends the run-time and starts a new one on the old one's non-volatile memory (bank 2
// comes back from its guard copies, the correction values written through the run-time from its
// parameter area), re-applies the parameters and the power-up steps and loads
// the root afresh, as a controller does after the key was off.
//
// With the environment variable CTL_CYCLE_TABLES set to a directory, each player writes its table
// there when it ends.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ctl_host/host_runtime.h"
#include "ctl_host/temp_dir.h"

namespace machine_testing {

// A record as a module load leaves it: zeroed, initialised, reset. The load zeroes the record's
// bytes, whatever its members (a library's state with atomics among them).
template <typename Record, typename Init, typename Reset>
void Load(Record* r, Init init, Reset reset) {
  std::memset(static_cast<void*>(r), 0, sizeof *r);
  init(r);
  reset(r);
}

// Signals scripted by their changes: a signal holds the value of its last change at or before
// the cycle asked for (0 before its first one).
class Script {
 public:
  Script& Set(const std::string& name, int from_cycle, double value);
  double At(const std::string& name, int cycle) const;

 private:
  std::map<std::string, std::map<int, double>> changes_;
};

class CycleTable {
 public:
  void BeginRow(int cycle, uint32_t ms);
  void Add(const std::string& column, const std::string& value);
  int Rows() const { return static_cast<int>(rows_.size()); }
  // The column's values of rows first .. first + count - 1 (to the end for a negative count),
  // separated by blanks; "-" for a row that has none.
  std::string Column(const std::string& name, int first = 0, int count = -1) const;
  std::string Value(const std::string& name, int row) const;
  // Rows whose column holds the value.
  std::vector<int> RowsWhere(const std::string& name, const std::string& value) const;
  // Rows first .. first + count - 1 (the whole table for a negative count), one line per cycle
  // under a header line.
  std::string Print(int first = 0, int count = -1) const;

 private:
  std::vector<std::string> columns_;
  std::vector<std::map<std::string, std::string>> rows_;
};

class RootPlayer {
 public:
  struct Root {
    std::function<void()> load;
    std::function<void(RootPlayer&)> cycle;
  };

  RootPlayer();
  ~RootPlayer();
  RootPlayer(const RootPlayer&) = delete;
  RootPlayer& operator=(const RootPlayer&) = delete;

  void SetRoot(Root root);
  ctl_host::HostRuntime& rt() { return *rt_; }
  Script& script() { return script_; }
  const CycleTable& table() const { return table_; }

  // A parameter of the image by name (correction, data or memory value); kept across power cycles.
  void SetParameter(const std::string& name, double value);
  void SetCycleMs(int32_t ms);
  // The run-time's millisecond clock reads the simulated time plus this offset (wrapping at 2^32).
  void SetClockOffsetMs(uint32_t offset);
  uint32_t ClockMs() const;
  // Run now and after every power cycle, before the root is loaded (database scripts, peers).
  void OnPowerUp(std::function<void(ctl_host::HostRuntime&)> step);

  // Calls of a core slot go into a column of their own, each as `describe` puts it.
  void Watch(int slot, const std::string& column, std::function<std::string(const ctl_host::Call&)> describe);

  void Run(int cycles);
  void PowerCycle();
  int cycle() const { return cycle_; }

  // For the root's cycle step: scripted inputs, recorded under their name.
  bool InBool(const std::string& name);
  int32_t InInt(const std::string& name);
  float InReal(const std::string& name);
  // Recorded values (inputs the root read elsewhere, outputs).
  void Record(const std::string& name, bool v);
  void Record(const std::string& name, int32_t v);
  void Record(const std::string& name, float v);
  void Record(const std::string& name, const std::string& v);

 private:
  void PowerUp(std::shared_ptr<const ctl_host::NonVolatileImage> image);

  ctl_host::TempDir dir_;
  std::unique_ptr<ctl_host::HostRuntime> rt_;
  Root root_;
  Script script_;
  CycleTable table_;
  std::vector<std::pair<std::string, double>> parameters_;
  std::vector<std::function<void(ctl_host::HostRuntime&)>> power_up_;
  struct Watched {
    int slot;
    std::string column;
    std::function<std::string(const ctl_host::Call&)> describe;
  };
  std::vector<Watched> watched_;
  int32_t cycle_ms_ = 15;
  uint32_t clock_offset_ = 0;
  int cycle_ = 0;
};

}  // namespace machine_testing
