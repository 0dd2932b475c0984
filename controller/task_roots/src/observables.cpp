// The observables table the run-time's diagnostic tools read and write by number, and the
// hardware configuration of CAN lines and CAN I/O modules.
#include <cstring>

#include "ctl/task_frame.h"
#include "ctl_rt/cell_access.h"
#include "task_roots/task_roots.h"

namespace {

// The task-root context an observable belongs to: no access may leave it.
struct Extent {
  const uint8_t* begin = nullptr;
  size_t size = 0;
};

constexpr uint32_t kLastEntry = OBS_TABLE_SLOTS - 1;  // 1637
constexpr uint32_t kFirstInitEntry = OBS_MAIN_ROOT_FIELDS + 1, kFirstEventEntry = 1605, kFirstSlowEntry = 1611;

Extent g_extents[4];  // main, initialisation, event, slow

template <typename T>
Extent ExtentOf(const T& context) {
  return {reinterpret_cast<const uint8_t*>(&context), sizeof context};
}

const Extent& ExtentOfEntry(uint32_t number) {
  if (number >= kFirstSlowEntry) return g_extents[3];
  if (number >= kFirstEventEntry) return g_extents[2];
  if (number >= kFirstInitEntry) return g_extents[1];
  return g_extents[0];
}

template <typename T>
observable_slot_t Entry(const T& field, uintptr_t type) {
  return {reinterpret_cast<uintptr_t>(&field), type};
}

// The main root's share, as last put in (observables_use_main_root).
main_root_observables_fn g_main_root = nullptr;

// Fills the other tasks' entries at load; the main root's share joins when the program hands its
// task roots over, and the bound stays 1 until observables_init.
bool BuildTable() {
  observables[0] = {0, 1};
  g_extents[1] = ExtentOf(Ctxt_QTXlink_SCADE1_QTXIntegration_Toplevel);
  g_extents[2] = ExtentOf(Ctxt_QTXlink_SCADE2_QTXIntegration_Toplevel);
  g_extents[3] = ExtentOf(Ctxt_QTXlink_SCADE3_QTXIntegration_Toplevel);

  const outC_opInitCorrValuesCFunc_pkInitFunctions& init = Ctxt_QTXlink_SCADE1_QTXIntegration_Toplevel.init.corr_values;
  const outC_opApplication_Event& event = Ctxt_QTXlink_SCADE2_QTXIntegration_Toplevel.event;
  const outC_opWGHTAlgEvent& weighing = event.weighing;
  const outC_Application_Cyclic& slow = Ctxt_QTXlink_SCADE3_QTXIntegration_Toplevel.cyclic;
  const outC_opCheckMsgStack_pkShFMsgStack& s = slow.stack;
  const observable_slot_t tail[] = {
      // 1603, 1604: the software-update import
      Entry(init.import_error, OBS_TYPE_INT), Entry(init.imported, OBS_TYPE_INT),
      // 1605 to 1610: the weighing evaluation and the profile store
      Entry(weighing.library_status, OBS_TYPE_INT), Entry(weighing.minimum_force, OBS_TYPE_REAL),
      Entry(weighing.lift_speed_spread, OBS_TYPE_REAL), Entry(weighing.maximum_force, OBS_TYPE_REAL),
      Entry(weighing.mean_lift_speed, OBS_TYPE_REAL), Entry(event.save.result_2, OBS_TYPE_INT),
      // 1611 to 1636: the fault-message stack
      Entry(s.code, OBS_TYPE_INT), Entry(s.open_messages, OBS_TYPE_INT), Entry(s.position, OBS_TYPE_INT),
      Entry(s.display_mode, OBS_TYPE_INT), Entry(s.display_word_1, OBS_TYPE_INT),
      Entry(s.display_word_2, OBS_TYPE_INT), Entry(s.loop_position, OBS_TYPE_INT),
      Entry(s.loop_subgroup_bits, OBS_TYPE_INT), Entry(s.loop_group_bits, OBS_TYPE_INT),
      Entry(s.loop_code, OBS_TYPE_INT), Entry(s.spn, OBS_TYPE_INT), Entry(s.conversion_status, OBS_TYPE_INT),
      Entry(s.fmi, OBS_TYPE_INT), Entry(s.dm1_result, OBS_TYPE_INT), Entry(s.dm1_count, OBS_TYPE_INT),
      Entry(s.dm1_first_spn, OBS_TYPE_INT), Entry(s.dm1_first_fmi, OBS_TYPE_INT), Entry(s.state, OBS_TYPE_INT),
      Entry(s.check.total, OBS_TYPE_INT), Entry(s.check.second, OBS_TYPE_INT), Entry(s.check.third, OBS_TYPE_INT),
      Entry(s.check.oldest, OBS_TYPE_INT), Entry(s.check.newest, OBS_TYPE_INT),
      Entry(s.shown, OBS_TYPE_BOOL), Entry(s.new_message, OBS_TYPE_BOOL), Entry(s.entering, OBS_TYPE_BOOL),
      // 1637
      Entry(slow.second_input_copy, OBS_TYPE_BOOL),
  };
  static_assert(sizeof tail / sizeof tail[0] == kLastEntry - OBS_MAIN_ROOT_FIELDS, "entries 1603 to 1637");
  std::memcpy(&observables[kFirstInitEntry], tail, sizeof tail);
  return true;
}

// Bits a request copies for an entry's type code, 0 when refused. Code 17 would copy any size
// from anywhere; no entry has it, so it is refused with the unknown codes.
uint32_t BitsToCopy(uintptr_t type, uint32_t bit_size) {
  if (type == 1) return bit_size == 1 ? 8 : 0;
  if (type >= 2 && type <= 4) return bit_size == 8 ? 8 : 0;
  if (type >= 5 && type <= 7) return bit_size == 16 ? 16 : 0;
  if (type >= 8 && type <= 15) return bit_size == 32 ? 32 : 0;
  if (type == 16) return bit_size == 64 ? 64 : 0;
  return 0;
}

// The variable's bytes a request names, nullptr when refused.
uint8_t* Locate(uint32_t table, uint32_t number, uint32_t element, uint32_t bit_size, size_t* bytes) {
  if (table == 0 || number == 0) return nullptr;
  if (table >= __obj__table[0] || __obj__table[table] == 0) return nullptr;
  const auto* slots = reinterpret_cast<const observable_slot_t*>(__obj__table[table]);
  if (number >= slots[0].type || number > kLastEntry) return nullptr;
  const observable_slot_t& entry = slots[number];
  const uint32_t bits = BitsToCopy(entry.type, bit_size);
  if (bits == 0 || entry.address == 0) return nullptr;
  *bytes = bits / 8;
  // In 64 bits the offset cannot wrap; the access must end inside the entry's task-root context.
  const uint64_t offset = static_cast<uint64_t>(bits) * element / 8;
  const Extent& extent = ExtentOfEntry(number);
  const uintptr_t begin = reinterpret_cast<uintptr_t>(extent.begin);
  if (entry.address < begin || entry.address - begin > extent.size) return nullptr;
  const uint64_t start = entry.address - begin;
  if (offset > extent.size - start || *bytes > extent.size - start - offset) return nullptr;
  return reinterpret_cast<uint8_t*>(entry.address) + offset;
}

// One move of the copy's width, so that 32 bits or less never tear.
void Move(void* to, const void* from, size_t bytes) {
  switch (bytes) {
    case 1: *static_cast<volatile uint8_t*>(to) = *static_cast<const volatile uint8_t*>(from); break;
    case 2: { uint16_t v; std::memcpy(&v, from, 2); std::memcpy(to, &v, 2); break; }
    case 4: { uint32_t v; std::memcpy(&v, from, 4); std::memcpy(to, &v, 4); break; }
    default: { uint64_t v; std::memcpy(&v, from, 8); std::memcpy(to, &v, 8); break; }
  }
}

}  // namespace

extern "C" {

observable_slot_t observables[OBS_TABLE_SLOTS];
const uintptr_t __obj__table[3] = {3, 0, reinterpret_cast<uintptr_t>(observables)};

}  // extern "C"

namespace {
const bool g_table_built = BuildTable();
}  // namespace

extern "C" {

void observables_init(void) { observables[0].type = OBS_BOUND; }

void observables_use_main_root(main_root_observables_fn publish) {
  if (publish == g_main_root) return;  // the same share: the table holds it already
  const void* context = nullptr;
  size_t size = 0;
  publish(&observables[1], &context, &size);
  g_extents[0] = {static_cast<const uint8_t*>(context), size};
  g_main_root = publish;
}

int32_t read_SC_Obj(uint32_t table, uint32_t number, uint32_t element, uint32_t bit_size, void* destination) {
  size_t bytes = 0;
  const uint8_t* at = Locate(table, number, element, bit_size, &bytes);
  if (at == nullptr || destination == nullptr) return 0;
  Move(destination, at, bytes);
  return 1;
}

int32_t write_SC_Obj(uint32_t table, uint32_t number, uint32_t element, uint32_t bit_size, const void* source) {
  size_t bytes = 0;
  uint8_t* at = Locate(table, number, element, bit_size, &bytes);
  if (at == nullptr || source == nullptr) return 0;
  Move(at, source, bytes);
  return 1;
}

int32_t hardware_config(void* can_modul_conf, void* can_line_conf, void* max_struct) {
  static const uint32_t kBitRates[3] = {1000000, 1000000, 250000};
  static const uint32_t kCounts[3] = {3, 48, 0};
  struct Module {
    uint8_t line;
    uint16_t node, type;
  };
  static const Module kModules[48] = {
      {1, 9, 13},   {1, 10, 13},  {1, 11, 13},  {1, 12, 13},  {1, 33, 0},   {1, 34, 0},   {1, 35, 0},
      {1, 36, 0},   {1, 45, 33},  {1, 46, 33},  {1, 47, 33},  {1, 48, 33},  {1, 57, 65},  {1, 58, 65},
      {1, 59, 65},  {1, 60, 65},  {1, 61, 66},  {1, 62, 66},  {1, 63, 66},  {1, 64, 66},  {1, 21, 30},
      {1, 22, 30},  {1, 23, 30},  {1, 24, 30},  {1, 125, 30}, {1, 5, 29},   {1, 8, 29},   {1, 105, 51},
      {2, 45, 33},  {2, 46, 33},  {2, 82, 34},  {2, 54, 32},  {2, 48, 33},  {2, 56, 32},  {2, 84, 34},
      {2, 65, 21},  {2, 66, 62},  {2, 67, 21},  {2, 68, 62},  {2, 57, 65},  {3, 46, 33},  {3, 54, 32},
      {3, 63, 21},  {3, 64, 62},  {3, 97, 36},  {3, 106, 37}, {3, 107, 54}, {3, 112, 38},
  };
  auto* lines = static_cast<uint8_t*>(can_line_conf);
  auto* counts = static_cast<uint8_t*>(max_struct);
  for (int i = 0; i < 3; ++i) {
    ctl_rt::StoreU32(lines + 4 * i, kBitRates[i]);
    ctl_rt::StoreU32(counts + 4 * i, kCounts[i]);
  }
  auto* modules = static_cast<uint8_t*>(can_modul_conf);
  for (int i = 0; i < 48; ++i) {
    uint8_t* m = modules + 8 * i;
    m[0] = kModules[i].line;
    ctl_rt::StoreU16(m + 2, kModules[i].node);
    ctl_rt::StoreU16(m + 4, kModules[i].type);
    ctl_rt::StoreU16(m + 6, static_cast<uint16_t>(ctl_rt::LoadU16(m + 6) & 0x7FFFu));
  }
  return 0;
}

}  // extern "C"
