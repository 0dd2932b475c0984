// Correction values, retained values, clocks, CAN module state, look-up
// tables, database scripts, the remote-access flag and the library's
// registration.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "ctl/binding.h"
#include "ctl/iec_memory.h"
#include "ctl_rt/cell_access.h"
#include "platform/qtx_values.h"

extern "C" {
// Gives the control program plain functions over memory cells and run-time services. Correction
// and retained cells are read straight from the shared memory areas but written through separate
// calls, so the two directions take different routes. Reading a cell number out of range gives
// zero or false. The look-up and script blocks leave their results in an outC that the caller
// supplies; the script block also keeps its last start input there, and so has to be called
// cyclically to follow a script. The clock readings wrap, and the elapsed functions are the
// matching way to subtract them.
char qtx_lib_name[17];
char qtx_lib_version[17];
char qtx_lib_environment_version[17];
char qtx_lib_date_of_creation[17];
char qtx_lib_time_of_creation[17];
}

namespace {

constexpr int kCorrectionBank = 1;
constexpr int kRetainBank = 2;

void CopyText(char (&field)[17], const char *text) {
  // Cuts the text to 16 characters and always ends it with a zero byte; __DATE__ has 11 characters
  // and __TIME__ 8, so both fit.
  std::snprintf(field, sizeof field, "%s", text);
}

// Cell n of a bank; reads of a cell outside 1 to 2,048 give nothing rather
// than memory beside the area.
const uint8_t *Cell(const lzs_mem_area_t &area, int bank, kcg_int cell) {
  return ctl_rt::ValidCell(cell) ? ctl_rt::CellAt(area, bank, cell) : nullptr;
}

kcg_bool ReadBool(int bank, kcg_int cell) {
  const uint8_t *at = Cell(lzs_X_mem, bank, cell);
  return at != nullptr ? ctl_rt::LoadU8(at) : kcg_false;
}

kcg_int ReadInt(int bank, kcg_int cell) {
  // Integers and reals of one bank share lzs_D_mem, so integer cell 7 and real cell 7 are the same
  // bytes read in two ways. A cell number can therefore serve only one of the two types; bools
  // live apart in lzs_X_mem.
  const uint8_t *at = Cell(lzs_D_mem, bank, cell);
  return at != nullptr ? ctl_rt::LoadS32(at) : 0;
}

kcg_real ReadReal(int bank, kcg_int cell) {
  const uint8_t *at = Cell(lzs_D_mem, bank, cell);
  return at != nullptr ? ctl_rt::LoadReal(at) : 0.0f;
}

lzs_mem_t BoolHolder(kcg_bool v) {
  lzs_mem_t h{};
  ctl_rt::StoreU8(h.bytes, v);
  return h;
}

lzs_mem_t IntHolder(kcg_int v) {
  lzs_mem_t h{};
  ctl_rt::StoreU32(h.bytes, static_cast<uint32_t>(v));
  return h;
}

lzs_mem_t RealHolder(kcg_real v) {
  lzs_mem_t h{};
  ctl_rt::StoreReal(h.bytes, v);
  return h;
}

kcg_int Configure(int32_t type, const lzs_mem_area_t &area, kcg_int cell, const lzs_mem_t &def,
                  const lzs_mem_t &min, const lzs_mem_t &max) {
  // An address outside the bank is no cell: the run-time refuses a null one.
  void *address = ctl_rt::ValidCell(cell) ? ctl_rt::CellAt(area, kCorrectionBank, cell) : nullptr;
  return ctl::CallCore<ctl_rt::slot::kCorrectionConfigure>(type, address, &def, &min, &max, 0x8000u);
}

kcg_int Write(kcg_int cell, int32_t type, const lzs_mem_t &value, kcg_bool enable) {
  // Without enable nothing is sent, and the 0 returned says nothing about the cell.
  if (!enable) return 0;
  return ctl::CallCore<ctl_rt::slot::kCorrectionWrite>(static_cast<uint16_t>(cell), type, &value, 0u);
}

bool RetainCell(kcg_int cell) { return ctl_rt::ValidCell(cell); }

void StoreFirstByte(uint32_t *word, uint8_t value) { std::memcpy(word, &value, 1); }

}  // namespace

extern "C" {

void qtx_lib_init(void) {
  CopyText(qtx_lib_name, "qtx_lib");
  CopyText(qtx_lib_version, "1.503");
  CopyText(qtx_lib_environment_version, "06500");
  CopyText(qtx_lib_date_of_creation, __DATE__);
  CopyText(qtx_lib_time_of_creation, __TIME__);
  ctl::CallCore<ctl_rt::slot::kLibraryRegister>(qtx_lib_name, qtx_lib_version, qtx_lib_environment_version,
                                                qtx_lib_date_of_creation, qtx_lib_time_of_creation);
}

kcg_int CorrConfig_Bool_QTX_Lib(kcg_int cell, kcg_bool default_value, kcg_bool minimum, kcg_bool maximum) {
  return Configure(QTX_TYPE_BOOL, lzs_X_mem, cell, BoolHolder(default_value), BoolHolder(minimum),
                   BoolHolder(maximum));
}
kcg_int CorrConfig_Int_QTX_Lib(kcg_int cell, kcg_int default_value, kcg_int minimum, kcg_int maximum) {
  return Configure(QTX_TYPE_INT, lzs_D_mem, cell, IntHolder(default_value), IntHolder(minimum),
                   IntHolder(maximum));
}
kcg_int CorrConfig_Real_QTX_Lib(kcg_int cell, kcg_real default_value, kcg_real minimum, kcg_real maximum) {
  return Configure(QTX_TYPE_REAL, lzs_D_mem, cell, RealHolder(default_value), RealHolder(minimum),
                   RealHolder(maximum));
}

kcg_bool CorrValue_Bool_QTX_Lib(kcg_int cell) { return ReadBool(kCorrectionBank, cell); }
kcg_int CorrValue_Int_QTX_Lib(kcg_int cell) { return ReadInt(kCorrectionBank, cell); }
kcg_real CorrValue_Real_QTX_Lib(kcg_int cell) { return ReadReal(kCorrectionBank, cell); }

kcg_int CorrWrite_Bool_QTX_Lib(kcg_int cell, kcg_bool value, kcg_bool enable) {
  return Write(cell, QTX_TYPE_BOOL, BoolHolder(value), enable);
}
kcg_int CorrWrite_Int_QTX_Lib(kcg_int cell, kcg_int value, kcg_bool enable) {
  return Write(cell, QTX_TYPE_INT, IntHolder(value), enable);
}
kcg_int CorrWrite_Real_QTX_Lib(kcg_int cell, kcg_real value, kcg_bool enable) {
  return Write(cell, QTX_TYPE_REAL, RealHolder(value), enable);
}

kcg_bool RetainRead_Bool_QTX_Lib(kcg_int cell) { return ReadBool(kRetainBank, cell); }
kcg_int RetainRead_Int_QTX_Lib(kcg_int cell) { return ReadInt(kRetainBank, cell); }
kcg_real RetainRead_Real_QTX_Lib(kcg_int cell) { return ReadReal(kRetainBank, cell); }

void RetainWrite_Bool_QTX_Lib(kcg_int cell, kcg_bool value) {
  // The range is checked on the full number before narrowing: 65,537 cast to 16 bits would be 1
  // and would overwrite that cell. A cell out of range is ignored without notice.
  if (RetainCell(cell)) ST_M_X3(static_cast<uint16_t>(cell), value);
}
void RetainWrite_Int_QTX_Lib(kcg_int cell, kcg_int value) {
  if (RetainCell(cell)) ST_M_T3(static_cast<uint16_t>(cell), value);
}
void RetainWrite_Real_QTX_Lib(kcg_int cell, kcg_real value) {
  if (RetainCell(cell)) ST_M_R3(static_cast<uint16_t>(cell), value);
}

kcg_int ReadProz_ms_QTX_Lib(void) { return static_cast<kcg_int>(ctl::CallCore<ctl_rt::slot::kProcessTimeMs>()); }
kcg_int ReadReal_ms_QTX_Lib(void) { return static_cast<kcg_int>(ctl::CallCore<ctl_rt::slot::kRealTimeClockMs>()); }

kcg_int ReadReal_us_QTX_Lib(void) {
  const uint64_t count = ctl::CallCore<ctl_rt::slot::kMicroseconds>();
  // Keeps the low 31 bits so that the reading is never negative. It returns to 0 after
  // 2,147,483,648 microseconds, about 36 minutes, so longer spans can't be measured with it.
  return static_cast<kcg_int>(static_cast<uint32_t>(count) & 0x7FFFFFFFu);
}

kcg_int ProcessCycleTime_QTX_Lib(void) { return ctl::CallCore<ctl_rt::slot::kTaskCycleMs>(); }

kcg_int qtx_lib_elapsed_us(kcg_int now, kcg_int earlier) {
  // The mask matches the 31-bit reading. From 0x7FFFFFF0 to 0x10 the plain difference is
  // 0x80000020, and the mask leaves 32, the true distance across the wrap.
  return static_cast<kcg_int>((static_cast<uint32_t>(now) - static_cast<uint32_t>(earlier)) & 0x7FFFFFFFu);
}

kcg_int qtx_lib_elapsed_ms(kcg_int now, kcg_int earlier) {
  // Subtracting as unsigned wraps instead of overflowing: from -10 to 5 gives 15. All 32 bits
  // count here, so no mask is applied; spans of 2^31 ms or more, about 25 days, come out negative.
  return static_cast<kcg_int>(static_cast<uint32_t>(now) - static_cast<uint32_t>(earlier));
}

kcg_int GetDateTime_QTX_Lib(void) { return static_cast<kcg_int>(ctl::CallCore<ctl_rt::slot::kCalendarSeconds>(0)); }

void DateTimeDetailed_QTX_Lib(kcg_int seconds, kcg_int *year, kcg_int *month, kcg_int *day, kcg_int *hour,
                              kcg_int *minute, kcg_int *second) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm local {};
  // A time that can't be converted leaves a zeroed structure, which the offsets below turn into
  // year 1900, month 1, day 0; no real date has day 0. Otherwise the fields are in the system's
  // local time zone.
  if (localtime_r(&t, &local) == nullptr) local = tm{};
  *year = local.tm_year + 1900;
  *month = local.tm_mon + 1;
  *day = local.tm_mday;
  *hour = local.tm_hour;
  *minute = local.tm_min;
  *second = local.tm_sec;
}

kcg_int CANModuleState_QTX_Lib(kcg_int line, kcg_int module, kcg_bool used, kcg_bool flag_a, kcg_bool flag_b,
                               kcg_bool *state_1, kcg_bool *state_2) {
  // Only a flag of exactly 1 counts as set.
  const int32_t mode = (flag_a == 1 || flag_b == 1) ? 0 : 1;
  // Set to 0 so that the two states are defined even if the call leaves them unfilled. Just the
  // low byte of each word is passed on; 0x100 would read as 0.
  uint32_t word_1 = 0, word_2 = 0;
  const int32_t status = ctl::CallCore<ctl_rt::slot::kCanModuleState>(
      static_cast<uint8_t>(line), static_cast<uint16_t>(module), used, mode, &word_1, &word_2);
  *state_1 = static_cast<kcg_bool>(word_1 & 0xFFu);
  *state_2 = static_cast<kcg_bool>(word_2 & 0xFFu);
  return status;
}

// Nothing is prepared here, so the outputs mean nothing until the first LUT_2D_QTX_Lib call. The
// name counts the result as a dimension: 2D takes one input, 3D two and 4D three.
void LUT_2D_init_QTX_Lib(outC_LUT_2D_QTX_Lib *) {}
void LUT_2D_reset_QTX_Lib(outC_LUT_2D_QTX_Lib *) {}
void LUT_2D_QTX_Lib(kcg_int table, kcg_real x, outC_LUT_2D_QTX_Lib *outC) {
  outC->status = ctl::CallCore<ctl_rt::slot::kLookup1>(table, &outC->y, &outC->aux1, &outC->aux2, x);
}

void LUT_3D_init_QTX_Lib(outC_LUT_3D_QTX_Lib *) {}
void LUT_3D_reset_QTX_Lib(outC_LUT_3D_QTX_Lib *) {}
void LUT_3D_QTX_Lib(kcg_int table, kcg_real x, kcg_real y, outC_LUT_3D_QTX_Lib *outC) {
  outC->status = ctl::CallCore<ctl_rt::slot::kLookup2>(table, &outC->y, &outC->aux1, &outC->aux2, x, y);
}

void LUT_4D_init_mathFunction(outC_LUT_4D_mathFunction *outC) {
  outC->y = 0.0f;
  // Only the byte of aux1 at the lowest address is written; its other bytes and aux2 keep their
  // contents.
  StoreFirstByte(&outC->aux1, 1);
  outC->status = 0;
}
void LUT_4D_reset_mathFunction(outC_LUT_4D_mathFunction *outC) { LUT_4D_init_mathFunction(outC); }
void LUT_4D_mathFunction(kcg_int table, kcg_real x, kcg_real y, kcg_real z, outC_LUT_4D_mathFunction *outC) {
  outC->status = ctl::CallCore<ctl_rt::slot::kLookup3>(table, &outC->y, &outC->aux1, &outC->aux2, x, y, z);
}

void DatabaseScript_init_QTX_Lib(outC_DatabaseScript_QTX_Lib *outC) {
  outC->busy = kcg_false;
  outC->error = kcg_false;
  outC->result = 0;
  outC->previous_start = 0;
}
// A restarted caller's first start is a new request, also when its last call had start set.
void DatabaseScript_reset_QTX_Lib(outC_DatabaseScript_QTX_Lib *outC) { outC->previous_start = 0; }

void DatabaseScript_QTX_Lib(kcg_int script, kcg_bool start, outC_DatabaseScript_QTX_Lib *outC) {
  // Requested once per rising start, polled with start flag 0 in every other cycle.
  const int32_t edge = (start && outC->previous_start == 0) ? 1 : 0;
  // Stored before the call, so a call that fails also uses up the start; the caller must drop
  // start and set it again for a new request.
  outC->previous_start = start ? 1 : 0;
  int32_t state = 0, result = 0;
  const int32_t rc = ctl::CallCore<ctl_rt::slot::kDatabaseScript>(script, edge, &state, &result);
  if (rc != 0) {
    outC->result = rc;
    outC->error = kcg_true;
    return;
  }
  switch (state) {
    case 4:
      outC->error = kcg_true;
      outC->busy = kcg_false;
      break;
    case 1:
    case 2:
      outC->busy = kcg_true;
      outC->error = kcg_false;
      break;
    // Any state other than 1, 2 or 4 counts as neither busy nor failed, including the 0 that state
    // starts with.
    default:
      outC->busy = kcg_false;
      outC->error = kcg_false;
      break;
  }
  outC->result = result;
}

void RemoteAccessSet_QTX_Lib(kcg_bool permission) { ctl::CallCore<ctl_rt::slot::kRemoteAccessSet>(permission); }

kcg_bool RemoteAccessGet_QTX_Lib(void) {
  // Bits above the low byte are dropped, as in CANModuleState_QTX_Lib.
  return static_cast<kcg_bool>(ctl::CallCore<ctl_rt::slot::kRemoteAccessGet>() & 0xFFu);
}

}  // extern "C"
