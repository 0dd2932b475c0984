// The immobiliser's run-time variables: a look-up that resolves a name to a cell and a size code,
// and a write that takes a key-reload request and the trace switch. The cells hold copies in the
// controller's byte order, refreshed at the end of each immobiliser entry of the main task.
#include <cstring>

#include "ctl_rt/cell_access.h"
#include "immo_internal.h"

namespace immo {
namespace {

struct Name {
  const char* name;
  iec_size_t size;
};

// In the order the names are compared.
constexpr Name kNames[IMMO_NAMES] = {
    {"valid", IEC_BOOL},       {"userid", IEC_DWORD},    {"keyid", IEC_DWORD},      {"keypriority", IEC_DWORD},
    {"keycount", IEC_DWORD},   {"progress", IEC_DWORD},  {"keyreload", IEC_BOOL},   {"position", IEC_DWORD},
    {"errno", IEC_DWORD},      {"keydata", IEC_DWORD},   {"job.count", IEC_DWORD},  {"job.id", IEC_DWORD},
    {"cmd.count", IEC_DWORD},  {"cmd.id", IEC_BYTE},     {"cmd.param3", IEC_BYTE},  {"cmd.param2", IEC_BYTE},
    {"cmd.param1", IEC_BYTE},  {"cmd.param0", IEC_BYTE}, {"debug", IEC_BOOL},
};
enum { kUserId = 1, kDebug = 18 };

// One 4-byte cell per name.
alignas(4) uint8_t g_cells[IMMO_NAMES][4];

int32_t Find(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < IMMO_NAMES; ++i) {
    if (std::strcmp(name, kNames[i].name) == 0) return i;
  }
  return -1;
}

int32_t CheckIdentifier(const char* name, uint32_t, iec_size_t* size, void** location, void*, int32_t* found) {
  const int32_t i = Find(name);
  if (found != nullptr) *found = i < 0 ? 1 : 2;
  if (i >= 0) {
    if (size != nullptr) *size = kNames[i].size;
    if (location != nullptr) *location = g_cells[i];
  }
  return 0;
}

int32_t SetIdentifier(const char* name, uint32_t, void*, lzs_mem_t value, iec_size_t size, int32_t* found) {
  int32_t result_found = 1;
  const int32_t i = Find(name);
  if (i == kUserId && size == IEC_DWORD) {
    // The written value is only a trigger; the main task serves it at its next link call.
    result_found = 2;
    g_reload_mailbox.store(true);
  } else if (i == kDebug) {
    result_found = 2;
    const bool on = ctl_rt::LoadS16(value.bytes) > 0;
    g_debug.store(on);
    g_cells[kDebug][0] = on ? 1 : 0;
  }
  if (found != nullptr) *found = result_found;
  return 0;
}

void Word(int i, uint32_t v) { ctl_rt::StoreU32(g_cells[i], v); }
void Byte(int i, uint8_t v) {
  std::memset(g_cells[i], 0, 4);
  g_cells[i][0] = v;
}

}  // namespace

void Publish() {
  const immo_cmd_tag& head = g.cmds[0];
  Byte(0, g.data_in_valid_lzs);
  Word(1, g.namespace_userid);
  Word(2, g.namespace_serial_number);
  Word(3, g.data_in.priority_level == 0 ? 1 : g.data_in.priority_level);
  Word(4, g.admission_count);
  Word(5, g.progress);
  Byte(6, g.keyreload);
  Word(7, static_cast<uint32_t>(g.position));
  Word(8, g.namespace_errno);
  Word(9, g.key_operator_data);
  Word(10, g.job_count);
  Word(11, g.jobs[0]);
  Word(12, g.cmd_count);
  Byte(13, head.id);
  Byte(14, head.param3);
  Byte(15, head.param2);
  Byte(16, head.param1);
  Byte(17, head.param0);
  Byte(kDebug, g_debug.load() ? 1 : 0);
}

void RegisterNamespace(int32_t* result) {
  *result =
      ctl::CallCore<ctl_rt::slot::kImmobiliserFunctions>(reinterpret_cast<ma_core_entry_t>(&immo_check_identifier),
                                                         reinterpret_cast<ma_core_entry_t>(&immo_set_identifier));
}

}  // namespace immo

extern "C" {

int32_t immo_check_identifier(const char *name, uint32_t identifier, iec_size_t *size, void **location, void *memory,
                              int32_t *found) {
  return immo::CheckIdentifier(name, identifier, size, location, memory, found);
}

int32_t immo_set_identifier(const char *name, uint32_t identifier, void *memory, lzs_mem_t value, iec_size_t size,
                            int32_t *found) {
  return immo::SetIdentifier(name, identifier, memory, value, size, found);
}

}  // extern "C"
