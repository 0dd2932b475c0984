// The main root's own retained cells: one map, clear of the cells the packages' records name.
#pragma once

namespace ctl_root {

// The values the root keeps across a power cycle in retained cells of its own (D area, bank 2):
// read into the context each cycle and written back only when they changed. The operating-time
// pairs of the machine data (millisecond remainder as a real, seconds as an int; pair 0 is the
// engine's, the stored operating time the service access reads and writes).
enum class PersistedKind { kInt, kReal };
struct PersistedValue {
  const char* name;
  int cell;
  PersistedKind kind;
  int slot;  // index into persisted_int or persisted_real
};
constexpr int kOpTimeFirstMsCell = 1964;
constexpr int kOpTimeFirstSecondsCell = 1970;
constexpr PersistedValue kPersistenceMap[] = {
    {"engine running ms", kOpTimeFirstMsCell + 0, PersistedKind::kReal, 0},
    {"engine off ms", kOpTimeFirstMsCell + 1, PersistedKind::kReal, 1},
    {"idle ms", kOpTimeFirstMsCell + 2, PersistedKind::kReal, 2},
    {"carried ms", kOpTimeFirstMsCell + 3, PersistedKind::kReal, 3},
    {"working ms", kOpTimeFirstMsCell + 4, PersistedKind::kReal, 4},
    {"trip ms", kOpTimeFirstMsCell + 5, PersistedKind::kReal, 5},
    {"engine running s (stored operating time)", kOpTimeFirstSecondsCell + 0, PersistedKind::kInt, 0},
    {"engine off s", kOpTimeFirstSecondsCell + 1, PersistedKind::kInt, 1},
    {"idle s", kOpTimeFirstSecondsCell + 2, PersistedKind::kInt, 2},
    {"carried s", kOpTimeFirstSecondsCell + 3, PersistedKind::kInt, 3},
    {"working s", kOpTimeFirstSecondsCell + 4, PersistedKind::kInt, 4},
    {"trip s", kOpTimeFirstSecondsCell + 5, PersistedKind::kInt, 5},
    // The safety park brake's holding check: due-date stamps and pass counters per direction.
    {"park brake check stamp forward", 1976, PersistedKind::kInt, 6},
    {"park brake check stamp backward", 1977, PersistedKind::kInt, 7},
    {"park brake check passes forward", 1978, PersistedKind::kInt, 8},
    {"park brake check passes backward", 1979, PersistedKind::kInt, 9},
    // The fan reversal: the driver's selection (0 or 1) and the interval in minutes.
    {"fan reversal selected", 1980, PersistedKind::kInt, 10},
    {"fan reversal interval", 1981, PersistedKind::kInt, 11},
    // The service brake's second request (percent), a setting the root reads.
    {"service brake second request", 1982, PersistedKind::kReal, 6},
    // The travel drive: the gear choice's date stamp, the rattle, uncouple and shift counters.
    {"gear choice date stamp", 1870, PersistedKind::kInt, 12},
    {"gear rattles up", 1871, PersistedKind::kInt, 13},
    {"gear rattles down", 1872, PersistedKind::kInt, 14},
    {"short uncouples first gear", 1873, PersistedKind::kInt, 15},
    {"short uncouples second gear", 1874, PersistedKind::kInt, 16},
    {"shifts up", 1875, PersistedKind::kInt, 17},
    {"shifts down", 1876, PersistedKind::kInt, 18},
};
constexpr int kPersistedInts = 19, kPersistedReals = 7;
constexpr int kSlotSecondBrakeRequest = 6;
constexpr int kSlotFanReversal = 10, kSlotFanInterval = 11;
// The payload weighing module's stored column, one cell a word in the column's order, and the
// loading statistics' three sets the same way; both checked as records at start.
constexpr int kWeighingFirstCell = 1911;    // 1911 .. 1957
constexpr int kWeighingCells = 47;
constexpr int kStatisticsFirstCell = 1880;  // 1880 .. 1899
constexpr int kStatisticsCells = 20;
// The bit of the run-time's memory (X area, bank 0) the service tool sets to run the valve adjustment.
constexpr int kValveAdjustRequestCell = 200;
constexpr int kSlotStampFwd = 6, kSlotStampBwd = 7, kSlotCountFwd = 8, kSlotCountBwd = 9;

}  // namespace ctl_root
