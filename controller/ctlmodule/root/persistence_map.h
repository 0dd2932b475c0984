// The main root's own retained cells: one map, clear of the cells the packages' records name.
#pragma once

#include "ctl_root/table_counts.h"

namespace ctl_root {

// The values the root keeps across a power cycle in retained cells of its own (D area, bank 2):
// read into the context each cycle and written back only when they changed. The table
// persistence.tab names them; the build makes the map, the cells per slot and the slots from it.
enum class PersistedKind { kInt, kReal };
struct PersistedValue {
  const char* name;
  int cell;
  PersistedKind kind;
  int slot;  // index into persisted_int or persisted_real
};
// A slot of each kind: the kind is the slot's type, so a value goes to its own kind's array.
struct IntSlot {
  int index;
};
struct RealSlot {
  int index;
};
// The slot n places further in a group of the table.
constexpr IntSlot operator+(IntSlot s, int n) { return {s.index + n}; }
constexpr RealSlot operator+(RealSlot s, int n) { return {s.index + n}; }

#include "ctl_root/persistence.inc"

static_assert(sizeof kPersistedIntCells / sizeof kPersistedIntCells[0] == CTL_ROOT_PERSISTED_INTS, "int slots");
static_assert(sizeof kPersistedRealCells / sizeof kPersistedRealCells[0] == CTL_ROOT_PERSISTED_REALS, "real slots");
constexpr int kPersistedInts = CTL_ROOT_PERSISTED_INTS, kPersistedReals = CTL_ROOT_PERSISTED_REALS;

// The cell that keeps a slot.
constexpr int PersistedCell(IntSlot s) { return kPersistedIntCells[s.index]; }
constexpr int PersistedCell(RealSlot s) { return kPersistedRealCells[s.index]; }
// The operating-time pairs of the machine data (pair 0 the engine's, the stored operating time).
constexpr int kOpTimeFirstMsCell = PersistedCell(kSlotOpTimeMs);
constexpr int kOpTimeFirstSecondsCell = PersistedCell(kSlotOpTimeSeconds);
// The payload weighing module's stored column, one cell a word in the column's order, and the
// loading statistics' three sets the same way; both checked as records at start.
constexpr int kWeighingFirstCell = 1911;    // 1911 .. 1957
constexpr int kWeighingCells = 47;
constexpr int kStatisticsFirstCell = 1880;  // 1880 .. 1899
constexpr int kStatisticsCells = 20;
// The bit of the run-time's memory (X area, bank 0) the service tool sets to run the valve adjustment.
constexpr int kValveAdjustRequestCell = 200;
// Run-time cells of bank 0 the display and the service tool write for the cab functions.
constexpr int kUnivScalingFirstCell = 1600;  // D: 64 reals, four per current input
constexpr int kEnteredCodeCell = 1664;       // D: the code the driver entered
constexpr int kCodeConfirmCell = 1600;       // X: the driver confirms the entered code
constexpr int kServiceResetCell = 1601;      // X: the service tool reports a service done
// The event task saves the profile whose number stands here (D area, bank 2).
constexpr int kActiveDriverKeyCell = 104;
// The cells of the run-time's memory (D area, bank 0) the load-moment system writes: its status
// value and its alive counter.
constexpr int kLmsStatusCell = 290;
constexpr int kLmsAliveCell = 291;

}  // namespace ctl_root
