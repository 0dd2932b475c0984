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
    // The cab functions' settings and counters (bools as 0 or 1), from slot kCabFirstSlot on.
    {"engine auto stop idle time ms (display setting)", 1820, PersistedKind::kInt, 12},
    {"engine auto stop switched on", 1821, PersistedKind::kInt, 13},
    {"engine auto stops", 1822, PersistedKind::kInt, 14},
    {"driver profiles stored", 1823, PersistedKind::kInt, 15},
    {"services done", 1824, PersistedKind::kInt, 16},
    {"hours at the last regular service", 1825, PersistedKind::kInt, 17},
    {"hours at the last customer service", 1826, PersistedKind::kInt, 18},
    {"hours at the driver's last service acknowledgement", 1827, PersistedKind::kInt, 19},
    {"LED dimming level", 1828, PersistedKind::kInt, 20},
    {"distance total forward km", 1829, PersistedKind::kInt, 21},
    {"distance total forward um", 1830, PersistedKind::kInt, 22},
    {"distance total reverse km", 1831, PersistedKind::kInt, 23},
    {"distance total reverse um", 1832, PersistedKind::kInt, 24},
    {"distance trip forward km", 1833, PersistedKind::kInt, 25},
    {"distance trip forward um", 1834, PersistedKind::kInt, 26},
    {"distance trip reverse km", 1835, PersistedKind::kInt, 27},
    {"distance trip reverse um", 1836, PersistedKind::kInt, 28},
    {"climate mode request", 1837, PersistedKind::kInt, 29},
    {"climate previous mode", 1838, PersistedKind::kInt, 30},
    {"climate A/C toggle", 1839, PersistedKind::kInt, 31},
    {"climate fan step", 1840, PersistedKind::kInt, 32},
    {"climate temperature step", 1841, PersistedKind::kInt, 33},
    {"climate air distribution 1", 1842, PersistedKind::kInt, 34},
    {"climate air distribution 2", 1843, PersistedKind::kInt, 35},
    {"climate air distribution 3", 1844, PersistedKind::kInt, 36},
    {"climate toggle 4", 1845, PersistedKind::kInt, 37},
    // The joystick fixing's stored deflections of the two auxiliary axes (percent).
    {"joystick fixing stored axis 1", 1996, PersistedKind::kReal, 7},
    {"joystick fixing stored axis 2", 1997, PersistedKind::kReal, 8},
    // The travel drive: the gear choice's date stamp, the rattle, uncouple and shift counters.
    {"gear choice date stamp", 1870, PersistedKind::kInt, 38},
    {"gear rattles up", 1871, PersistedKind::kInt, 39},
    {"gear rattles down", 1872, PersistedKind::kInt, 40},
    {"short uncouples first gear", 1873, PersistedKind::kInt, 41},
    {"short uncouples second gear", 1874, PersistedKind::kInt, 42},
    {"shifts up", 1875, PersistedKind::kInt, 43},
    {"shifts down", 1876, PersistedKind::kInt, 44},
};
constexpr int kCabFirstSlot = 12, kCabSlots = 26;
// The travel drive's stamp and counters follow the cab functions' slots.
constexpr int kDriveFirstSlot = kCabFirstSlot + kCabSlots, kDriveSlots = 7;
constexpr int kPersistedInts = kDriveFirstSlot + kDriveSlots, kPersistedReals = 9;
constexpr int kSlotFixStored1 = 7, kSlotFixStored2 = 8;
// The cab functions' slots, in the map's order.
enum CabSlot {
  kSlotAutoStopTime = kCabFirstSlot, kSlotAutoStopSwitch, kSlotAutoStopCount, kSlotProfileCount,
  kSlotServiceCount, kSlotServiceRegular, kSlotServiceCustomer, kSlotServiceAcknowledge, kSlotLedLevel,
  kSlotDistance,                     // eight: total forward, total reverse, trip forward, trip reverse (km, um)
  kSlotClimate = kSlotDistance + 8,  // nine: opAirCond's fed-back outputs 1 .. 9
};
static_assert(kSlotClimate + 9 == kDriveFirstSlot, "the cab functions' slots");
// The cell that keeps a slot (-1 for a slot the map does not have).
constexpr int PersistedCell(PersistedKind kind, int slot) {
  for (const PersistedValue& v : kPersistenceMap)
    if (v.kind == kind && v.slot == slot) return v.cell;
  return -1;
}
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
constexpr int kSlotStampFwd = 6, kSlotStampBwd = 7, kSlotCountFwd = 8, kSlotCountBwd = 9;

}  // namespace ctl_root
