// The TCU's diagnostic record, the "tcu" namespace over it, and the oil-dilution reader.
#include "uds/tcu_diag.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "ctl/binding.h"
#include "ctl_rt/cell_access.h"
#include "uds/udslib.h"

extern "C" {

// Points at the record last passed to opReadDiagVars_reset_UDS_Lib. While it is null, every
// look-up reports a miss and raroda_diag_take_soft does nothing.
outC_opReadDiagVars_UDS_Lib *pGlobDiag = nullptr;

}  // extern "C"

namespace {

using Record = outC_opReadDiagVars_UDS_Lib;

// A text entry holds the offset of the p_ pointer, not of the character array, so the address
// found for it has to be dereferenced once more. The size is that of the array behind the pointer.
#define TEXT_ENTRY(name, field) \
  { name, IEC_STRING, offsetof(Record, p_##field), sizeof(Record::field) }
// A plain value is addressed directly in the record. Its text size stays 0 because LookUp derives
// the size from the type.
#define VALUE_ENTRY(name, type, field) \
  { name, type, offsetof(Record, field), 0 }
// The keyword counts from 1 and the array from 0: CurrentAIM11 reads current_aim[10].
#define AIM_ENTRY(n) VALUE_ENTRY("CurrentAIM" #n, IEC_WORD, current_aim[n - 1])

// The keywords at their slots; empty slots have no name.
const raroda_ns_entry_t kSlots[TCU_NS_SLOTS] = {
    {}, {}, {}, {}, {}, {}, {}, {},
    TEXT_ENTRY("ECUSerNr", ecu_serial),                  // 8
    TEXT_ENTRY("BLVersion", bl_version),                 // 9
    {},
    VALUE_ENTRY("EngineSpeed", IEC_WORD, engine_speed),  // 11
    VALUE_ENTRY("N1Speed", IEC_WORD, n1_speed),          // 12
    TEXT_ENTRY("SparePartInfo", spare_part_info),        // 13
    TEXT_ENTRY("SoftwarePartnr", sw_partnr),             // 14
    TEXT_ENTRY("SoftwareVersion", sw_version),           // 15
    AIM_ENTRY(1),                                        // 16
    AIM_ENTRY(11),                                       // 17
    {},
    AIM_ENTRY(9),                                        // 19
    AIM_ENTRY(2),                                        // 20
    TEXT_ENTRY("DataVersion", data_version),             // 21
    TEXT_ENTRY("SysSupECUSVN", sys_sup_ecu_sw_version),  // 22
    VALUE_ENTRY("TCUOpHrs", IEC_REAL, tcu_op_hours),     // 23
    TEXT_ENTRY("HardwarePartnr", hw_partnr),             // 24
    AIM_ENTRY(10),                                       // 25
    VALUE_ENTRY("TransmOpHrs", IEC_REAL, transm_op_hours),  // 26
    VALUE_ENTRY("N3Speed", IEC_WORD, n3_speed),          // 27
    {},
    AIM_ENTRY(8),                                        // 29
    {},
    AIM_ENTRY(3),                                        // 31
    TEXT_ENTRY("HardwarePartnrZFD", zf_hw_partnr),       // 32
    {},
    AIM_ENTRY(7),                                        // 34
    {},
    TEXT_ENTRY("SysSupIdent", sys_sup_ident),            // 36
    AIM_ENTRY(5),                                        // 37
    {},
    AIM_ENTRY(6),                                        // 39
    {},
    VALUE_ENTRY("TCUZFOpmode", IEC_BYTE, tcu_opmode),    // 41
    AIM_ENTRY(4),                                        // 42
};

#undef AIM_ENTRY
#undef VALUE_ENTRY
#undef TEXT_ENTRY

// Weights of the second and last characters; 43 for every character no name uses there.
struct Weights {
  // One weight for each 7-bit character. The table belongs to the keyword set: a new or renamed
  // keyword needs weights that lead to a free slot, and its entry must stand at exactly that slot.
  uint8_t w[128];
  constexpr Weights() : w() {
    // The last keyword sits at slot 42, so a single weight of 43 already pushes the sum past every
    // keyword.
    for (auto &v : w) v = 43;
    // The digits spread out names that differ only in their last character: CurrentAIM1 gives 11 +
    // 0 + 5 = 16, CurrentAIM9 gives 11 + 0 + 8 = 19.
    const uint8_t digits[10] = {13, 5, 9, 20, 31, 26, 28, 23, 18, 8};
    for (int i = 0; i < 10; ++i) w['0' + i] = digits[i];
    const char zero[] = "CLNdnopru";
    // These characters do occur in keywords at the weighted places, and for them the length alone
    // decides: ECUSerNr has C and r, so its slot is 8.
    for (int i = 0; zero[i] != '\0'; ++i) w[static_cast<uint8_t>(zero[i])] = 0;
    w[uint8_t{'D'}] = 5;
    w[uint8_t{'a'}] = w[uint8_t{'y'}] = 10;
    w[uint8_t{'s'}] = w[uint8_t{'t'}] = 15;
    w[uint8_t{'e'}] = 30;
  }
};
// Built at compile time, so look-ups do not depend on any start-up order.
constexpr Weights kWeights;

template <size_t N>
void SetText(char (&field)[N], char *&reference, const char *text) {
  udslib_CopyText(field, N, text);
  reference = field;
}

// The namespace's look-up as the run-time calls it: texts are handed out by their text.
int32_t LookUp(const char *name, iec_vars_t *var) {
  // The search runs twice: raroda_check_identifier delivers type and address, and the second
  // search fetches the entry for its text size. The second cannot miss once the first has reported
  // 2, as both use the same name and table.
  iec_size_t type = 0;
  void *address = nullptr;
  int32_t found = 0;
  raroda_check_identifier(name, 0, &type, &address, nullptr, &found);
  if (found != 2 || var == nullptr) return -1;
  const raroda_ns_entry_t *e = raroda_ns_in_word_set(name, static_cast<uint32_t>(std::strlen(name)));
  var->kind = type;
  var->flags = 0;
  if (type == IEC_STRING) {
    // The address is that of the p_ pointer, so one dereference yields the text itself. The caller
    // gets a pointer into the live record, not a copy.
    var->data = *static_cast<char **>(address);
    var->size = e->text_size;
  } else {
    var->data = address;
    var->size = type == IEC_REAL ? 4 : type == IEC_WORD ? 2 : 1;
  }
  return 0;
}

}  // namespace

extern "C" {

// A perfect hash: length plus the weights of the second and last characters names the one slot
// where the keyword can be. HardwarePartnrZFD gives 17 + 10 + 5 = 32. One comparison then settles
// it, with no probing of further slots.
const raroda_ns_entry_t *raroda_ns_in_word_set(const char *name, uint32_t length) {
  if (name == nullptr || length < TCU_NS_MIN_LENGTH || length > TCU_NS_MAX_LENGTH) return nullptr;
  const auto second = static_cast<uint8_t>(name[1]);
  const auto last = static_cast<uint8_t>(name[length - 1]);
  // The weight table has 128 entries, so characters outside the 7-bit range must be turned away
  // before they are used as an index.
  if (second >= 128 || last >= 128) return nullptr;
  const uint32_t slot = length + kWeights.w[second] + kWeights.w[last];
  if (slot >= TCU_NS_SLOTS) return nullptr;
  const raroda_ns_entry_t &e = kSlots[slot];
  // Foreign names can hash to a used slot too, so length and characters are compared in full. The
  // length comes first, which keeps memcmp within the stored name.
  if (e.name == nullptr || std::strlen(e.name) != length || std::memcmp(e.name, name, length) != 0) return nullptr;
  return &e;
}

// The outcome is in *found, 2 for a hit and 1 for a miss; the return value is 0 either way. On a
// miss type and address stay untouched, and each output pointer may be null.
int32_t raroda_check_identifier(const char *name, uint32_t, iec_size_t *type, void **address, void *,
                                int32_t *found) {
  const raroda_ns_entry_t *e =
      name != nullptr ? raroda_ns_in_word_set(name, static_cast<uint32_t>(strnlen(name, 32))) : nullptr;
  if (e == nullptr || pGlobDiag == nullptr) {
    if (found != nullptr) *found = 1;
    return 0;
  }
  if (found != nullptr) *found = 2;
  if (type != nullptr) *type = e->type;
  if (address != nullptr) *address = reinterpret_cast<uint8_t *>(pGlobDiag) + e->offset;
  return 0;
}

int32_t raroda_register_namespace(void) { return iec_vars_register_namespace("tcu", LookUp, 0); }

// Clears the record, then makes it the one that the namespace and the ring buffer work on. The
// record must outlive that use, since only its address is kept. Values gathered earlier are lost.
void opReadDiagVars_reset_UDS_Lib(outC_opReadDiagVars_UDS_Lib *outC) {
  if (outC == nullptr) return;
  // Has to come before the texts, because it also wipes the p_ references that SetText fills in.
  std::memset(outC, 0, sizeof *outC);
  SetText(outC->sys_sup_ident, outC->p_sys_sup_ident, "not set");
  SetText(outC->ecu_serial, outC->p_ecu_serial, "not set");
  SetText(outC->sys_sup_ecu_sw_version, outC->p_sys_sup_ecu_sw_version, "not set");
  SetText(outC->hw_partnr, outC->p_hw_partnr, "not set");
  SetText(outC->zf_hw_partnr, outC->p_zf_hw_partnr, "not set");
  SetText(outC->sw_partnr, outC->p_sw_partnr, "not set");
  SetText(outC->sw_version, outC->p_sw_version, "not set");
  SetText(outC->data_version, outC->p_data_version, "not set");
  SetText(outC->bl_version, outC->p_bl_version, "not set");
  SetText(outC->spare_part_info, outC->p_spare_part_info, "");
  // Published only after the texts and their references are set, so a look-up through the pointer
  // does not meet null text references.
  pGlobDiag = outC;
  praroda_diag_ring_buf = &outC->ring;
  raroda_diag_buf_init(&outC->ring);
  raroda_register_namespace();
}

void opReadDiagVars_init_UDS_Lib(outC_opReadDiagVars_UDS_Lib *outC) { opReadDiagVars_reset_UDS_Lib(outC); }

void opReadDiagVars_UDS_Lib(outC_opReadDiagVars_UDS_Lib *) {}

int32_t set_transm_feedback(float) { return 0; }

void tcu_diag_set_word(uint16_t *field, uint16_t value) { ctl_rt::StoreU16(field, value); }
void tcu_diag_set_real(float *field, float value) { ctl_rt::StoreReal(field, value); }
uint16_t tcu_diag_word(const uint16_t *field) { return ctl_rt::LoadU16(field); }
float tcu_diag_real(const float *field) { return ctl_rt::LoadReal(field); }

// Overwrites the characters in place, so the p_ references stay valid. A null argument keeps the
// text already held, and longer text is cut to the field.
void raroda_diag_take_soft(const char *first_field, const char *third_field) {
  if (pGlobDiag == nullptr) return;
  if (first_field != nullptr) udslib_CopyText(pGlobDiag->sw_partnr, sizeof pGlobDiag->sw_partnr, first_field);
  if (third_field != nullptr) udslib_CopyText(pGlobDiag->zf_hw_partnr, sizeof pGlobDiag->zf_hw_partnr, third_field);
}

void opReadECUOilDilution_UDS_init_jCANModules(outC_opReadECUOilDilution_UDS_jCANModules *outC) {
  opReadECUOilDilution_UDS_reset_jCANModules(outC);
}

void opReadECUOilDilution_UDS_reset_jCANModules(outC_opReadECUOilDilution_UDS_jCANModules *outC) {
  if (outC != nullptr) std::memset(outC, 0, sizeof *outC);
}

// Handles at most one received frame per call. The values and their valid flags stay as they are
// until a matching frame overwrites them or the reset clears them, so a set flag does not mean the
// value came in this cycle.
void opReadECUOilDilution_UDS_jCANModules(kcg_int line, kcg_int, outC_opReadECUOilDilution_UDS_jCANModules *outC) {
  uint32_t identifier = 0, taken = 0;
  can_message_t frame{};
  const int32_t status = ctl::CallCore<ctl_rt::slot::kCanReceive>(line, &identifier, &frame, &taken);
  // Stored before the early returns, so the status is fresh even in a cycle without a usable
  // frame.
  outC->last_receive_status = status;
  // The run-time's status says a frame was taken; without one the cycle has nothing to read.
  if (taken == 0) return;
  const uint8_t *d = frame.data;
  // 0x62 is the positive answer to ReadDataByIdentifier and 0x1F the high byte of the identifier.
  // Its low byte, in d[3], picks the value below.
  if (identifier != OIL_DILUTION_ID || frame.length < 4 || d[0] != 0x02 || d[1] != 0x62 || d[2] != 0x1F) return;
  if (d[3] == 0x8B && frame.length >= 5) {
    outC->oil_dilution = static_cast<float>(d[4]);
    outC->oil_dilution_valid = 1;
  } else if (d[3] == 0x8C && frame.length >= 8) {
    // Low byte first: 78 56 34 12 in d[4] to d[7] becomes 0x12345678. Widening before the shift
    // keeps a high bit in d[7] out of signed arithmetic.
    outC->second_value = uint32_t{d[4]} | uint32_t{d[5]} << 8 | uint32_t{d[6]} << 16 | uint32_t{d[7]} << 24;
    outC->second_value_valid = 1;
  }
}

}  // extern "C"
