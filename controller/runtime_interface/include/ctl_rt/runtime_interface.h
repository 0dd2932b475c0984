// The contract between ctlmodule and the controller run-time that loads it.
//
// The run-time serves the module through numbered core slots (a table of entry points handed to
// sc_app_init) and through functions and data the module links by name. On the controller every
// argument is a 32-bit word; this host build keeps pointers at their full width, so the slot
// signatures below use real pointer types wherever the controller passes an address.
//
// IEC memory cells and value holders keep the controller's big-endian byte order; read and write
// them only through the accessors in ctl_rt/cell_access.h.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---- Value holders and memory areas ---------------------------------------------------------

// Kind codes of a value holder.
typedef int32_t iec_size_t;
enum {
  IEC_NONE = 0,
  IEC_BOOL = 1,   // X
  IEC_BYTE = 2,   // B
  IEC_SINT = 3,   // S
  IEC_WORD = 4,   // W
  IEC_INT = 5,    // I
  IEC_DWORD = 6,  // D
  IEC_DINT = 7,   // T
  IEC_REAL = 8,   // R
  IEC_DATE = 9,
  IEC_TIME_OF_DAY = 10,
  IEC_TEXT_RECORD = 11,
  IEC_DATE_AND_TIME = 12,
  IEC_STRING = 13,
  IEC_WSTRING = 14,
};

// A typed value holder. On the controller it is one 32-bit word; here it is as wide as a pointer
// so that the text kinds (11, 13, 14) can hold a host pointer. Numeric content lies at the start
// in the controller's byte order (booleans and bytes in byte 0, 16-bit values in bytes 0-1).
typedef union lzs_mem_t {
  uint8_t bytes[sizeof(void*)];
  const void* pointer;
} lzs_mem_t;

// One memory area: the base addresses of its four banks, in bank order.
typedef struct lzs_mem_area_t {
  uint8_t* bank[4];
} lzs_mem_area_t;

// The memory map. The run-time owns the memory and publishes these descriptors; the module reads
// them at every access, so a run-time may place its areas wherever it likes.
extern lzs_mem_area_t lzs_X_mem, lzs_B_mem, lzs_W_mem, lzs_D_mem;
extern lzs_mem_area_t lzs_X_mem_retain, lzs_B_mem_retain, lzs_W_mem_retain, lzs_D_mem_retain;
extern lzs_mem_area_t lzs_X_mem_retain_inv, lzs_B_mem_retain_inv, lzs_W_mem_retain_inv,
    lzs_D_mem_retain_inv;
// Base of the raw input/output image.
extern uint8_t* lzs_io_buffer;

// ---- CAN ------------------------------------------------------------------------------------

typedef struct can_message_t {
  uint32_t reserved;  // belongs to the run-time; the module neither reads nor writes it
  uint32_t flags;     // 17 on every frame the module sends
  uint8_t length;     // 0 to 8
  uint8_t data[8];
} can_message_t;

// ---- Variables ------------------------------------------------------------------------------

// Description of one run-time variable, filled by iec_vars_check and by namespace look-ups.
typedef struct iec_vars_t {
  void* data;        // where the value lives
  iec_size_t kind;   // its kind code
  uint32_t size;     // bytes of storage at data (texts: capacity including the terminator)
  uint32_t flags;
} iec_vars_t;

// Look-up callback of a variable namespace: fills var for the name inside the namespace
// (the text after "<namespace>.") and returns 0 when it exists.
typedef int32_t (*iec_vars_lookup_fn)(const char* name, iec_vars_t* var);

// ---- Tables the module hands to the run-time ---------------------------------------------------

typedef void (*ma_task_body_fn)(void);

// The application table, filled by sc_app_init: seven words in this order.
typedef struct ma_appif_app_t {
  uintptr_t interface_version;
  // (module entries, line bit rates, counts) -> 0
  int32_t (*hardware_config)(void* can_modul_conf, void* can_line_conf, void* max_struct);
  void (*program_entry)(void);
  // (table number, observable number, element index, bit size, buffer) -> 1 copied, 0 refused
  int32_t (*read_sc_obj)(uint32_t table, uint32_t number, uint32_t element, uint32_t bit_size,
                         void* destination);
  int32_t (*write_sc_obj)(uint32_t table, uint32_t number, uint32_t element, uint32_t bit_size,
                          const void* source);
  const void* object_directory;
  void (*get_debug_position)(uint32_t unused, uint32_t* pou_id, uint32_t* debug_id);
} ma_appif_app_t;

// Core slot table. Every slot is stored as a plain function pointer and called through the
// signature that CoreSlot<N> gives it.
enum { MA_CORE_SLOT_COUNT = 160 };
typedef void (*ma_core_entry_t)(void);
typedef struct ma_appif_core_t {
  ma_core_entry_t slot[MA_CORE_SLOT_COUNT];
} ma_appif_core_t;

// Kept by the module, never called.
typedef struct ma_appif_os_t {
  void* reserved[4];
} ma_appif_os_t;
typedef struct ma_appif_ansic_t {
  void* reserved[4];
} ma_appif_ansic_t;

typedef int32_t (*sc_app_init_fn)(uint32_t, uint32_t, ma_appif_core_t*, ma_appif_app_t*,
                                  ma_appif_os_t*, ma_appif_ansic_t*);

// Message-text callback a library registers through slot 12: (code) -> text, null = not its code.
typedef const char* (*ma_message_text_fn)(uint32_t code);

// Callback the safety library registers through slot 146: (test value, entry index) -> 0.
typedef int32_t (*ma_safety_callback_fn)(uint32_t value, int32_t entry_index);
// Per-file callback of filetools_dirx: (user pointer, file name without directory) -> 0 goes on.
typedef int32_t (*filetools_file_fn)(void* user, const char* file_name);

// ---- Functions the module links by name ---------------------------------------------------------

int32_t iec_vars_register_namespace(const char* name, iec_vars_lookup_fn lookup, uint32_t zero);
int32_t iec_vars_get_data(const char* name, void** data, uint32_t* word);
int32_t iec_vars_check(const char* name, iec_vars_t* var);
// Converts text into the variable's kind and stores it; length -1 means zero-terminated.
int32_t iec_vars_string_to_iec(const char* text, iec_vars_t* var, int32_t length, uint32_t flags);
// Writes the variable's value as text (at most size - 1 characters); 0 = converted.
int32_t iec_vars_to_string(const iec_vars_t* var, char* text, uint32_t size);

// A table id is 0 or more; a missing table gives a negative id.
int32_t database_get_table_id(const char* name);
int32_t database_get_table_info(const char* name, uint32_t* columns, uint32_t* rows,
                                uint32_t* reserved1, uint32_t* reserved2);
int32_t database_get_column_info(int32_t table, uint32_t column, const char** name,
                                 iec_size_t* kind, uint32_t* reserved1, uint32_t* reserved2);
// Pointer to the cell's value (rows and columns count from 1); null when the cell is missing.
const lzs_mem_t* database_get_value(int32_t table, uint32_t column, uint32_t row);
int32_t database_set_value(int32_t table, uint32_t column, uint32_t row, lzs_mem_t value,
                           int32_t flags);

int32_t filetools_dirx(const char* pattern, const char* options, uint32_t* count, uint32_t zero,
                       uint32_t* word, void* user, filetools_file_fn per_file);
// Removes a file; renames one (both inside the file area) -> 0 = done.
int32_t filetools_remove(const char* path);
int32_t filetools_rename(const char* from, const char* to);
int32_t usertime_set_date(const char* date_text);
int32_t usertime_set_time(const char* time_text);
int32_t taskDelay(int32_t ticks);
int32_t sysClkRateGet(void);

#ifdef __cplusplus
}  // extern "C"

namespace ctl_rt {

// The core slots by name: each value is the slot's index in the core table.
namespace slot {
enum : int {
  kRealTimeClockMs = 1,
  kCalendarSeconds = 2,
  kTaskCreate = 3,
  kProcessTimeMs = 4,
  kFileOpen = 5,
  kFileClose = 6,
  kMessagePut = 8,
  kCorrectionConfigure = 9,
  kVariableFind = 10,
  kCanModuleState = 11,
  kMessageTextsRegister = 12,
  kLibraryRegister = 18,
  kApplicationRegister = 19,
  kMessageLineHandle = 20,
  kMessageListState = 21,
  kMessageListEntry = 22,
  kMessageAcknowledge = 23,
  kGpsPosition = 46,
  kTaskBodyInstall = 69,
  kMicroseconds = 98,
  kLookup1 = 101,
  kLookup2 = 102,
  kBindingStart = 109,
  kMessagePutStacked = 111,
  kCanSend = 112,
  kCanReceive = 113,
  kTaskCycleMs = 114,
  kCorrectionWrite = 115,
  kOwnMessageOwner = 116,
  kRemoteAccessSet = 118,
  kRemoteAccessGet = 119,
  kImmobiliserKeyChange = 120,
  kDisplayAdmissionSet = 121,
  kDatabaseScript = 124,
  kLookup3 = 132,
  kImmobiliserFunctions = 133,
  kDisplayAdmissionQuery = 135,
  kDisplayClient = 137,
  kSafetyCallbackRegister = 146,
};
}  // namespace slot

// Signature of each core slot the module calls.
template <int N>
struct CoreSlot;

#define CTL_RT_CORE_SLOT(number, signature) \
  template <>                               \
  struct CoreSlot<number> {                 \
    using type = signature;                 \
  }

// Clocks: real-time clock ms, process time ms, 64-bit microseconds, the calling task's cycle in
// ms, seconds since 1970 (argument 0).
CTL_RT_CORE_SLOT(slot::kRealTimeClockMs, uint32_t (*)(void));
CTL_RT_CORE_SLOT(slot::kProcessTimeMs, uint32_t (*)(void));
CTL_RT_CORE_SLOT(slot::kMicroseconds, uint64_t (*)(void));
CTL_RT_CORE_SLOT(slot::kTaskCycleMs, int32_t (*)(void));
CTL_RT_CORE_SLOT(slot::kCalendarSeconds, uint32_t (*)(int32_t));
// Tasks: create (index, name, 0, period, trigger or null, priority); install body
// (index, description, body) -> 0 = installed.
CTL_RT_CORE_SLOT(slot::kTaskCreate, int32_t (*)(int32_t, const char*, int32_t, int32_t, const uint8_t*, int32_t));
CTL_RT_CORE_SLOT(slot::kTaskBodyInstall, int32_t (*)(int32_t, const char*, ma_task_body_fn));
// Files: open (path, mode) -> handle, null = failure; close (handle).
CTL_RT_CORE_SLOT(slot::kFileOpen, void* (*)(const char*, const char*));
CTL_RT_CORE_SLOT(slot::kFileClose, int32_t (*)(void*));
// Messages: put (code, group, subgroup, priority, transition 0/1/8, value 1, value 2).
CTL_RT_CORE_SLOT(slot::kMessagePut, int32_t (*)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t));
// Stacked put (code, class word 1, a, b, c, class word 2, d, e).
CTL_RT_CORE_SLOT(slot::kMessagePutStacked,
                 int32_t (*)(uint32_t, uint32_t, int32_t, int32_t, int32_t, uint32_t, int32_t, int32_t));
// Owner word of the module's own messages.
CTL_RT_CORE_SLOT(slot::kOwnMessageOwner, uint32_t (*)(void));
// Message list of a line: (out handle, line name) -> 0 = found.
CTL_RT_CORE_SLOT(slot::kMessageLineHandle, int32_t (*)(uint32_t*, const char*));
// List state (handle, five out words) -> 0 = valid.
CTL_RT_CORE_SLOT(slot::kMessageListState, int32_t (*)(uint32_t, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*));
// Entry (position, out class word, out owner, 0, 0, out code, out further word, 0) ->
// nonzero = present.
CTL_RT_CORE_SLOT(slot::kMessageListEntry,
                 int32_t (*)(int32_t, uint32_t*, uint32_t*, void*, void*, uint32_t*, uint32_t*, void*));
// Acknowledge (handle, position).
CTL_RT_CORE_SLOT(slot::kMessageAcknowledge, int32_t (*)(uint32_t, int32_t));
// Correction values: configure (type, cell address, default, minimum, maximum, 0x8000);
// write (cell number, type, value, 0) -> status.
CTL_RT_CORE_SLOT(slot::kCorrectionConfigure,
                 int32_t (*)(int32_t, void*, const lzs_mem_t*, const lzs_mem_t*, const lzs_mem_t*, uint32_t));
CTL_RT_CORE_SLOT(slot::kCorrectionWrite, int32_t (*)(uint16_t, int32_t, const lzs_mem_t*, uint32_t));
// Variables: find (name, out address, out word) -> 0 = found.
CTL_RT_CORE_SLOT(slot::kVariableFind, int32_t (*)(const char*, void**, uint32_t*));
// CAN: module state (line, node, used, mode, out state, out error) -> status; send (line,
// identifier, frame) -> status; receive (line, out identifier, frame, out flag) -> nonzero =
// one frame taken.
CTL_RT_CORE_SLOT(slot::kCanModuleState, int32_t (*)(uint8_t, uint16_t, uint8_t, int32_t, uint32_t*, uint32_t*));
CTL_RT_CORE_SLOT(slot::kCanSend, int32_t (*)(int32_t, uint32_t, const can_message_t*));
CTL_RT_CORE_SLOT(slot::kCanReceive, int32_t (*)(int32_t, uint32_t*, can_message_t*, uint32_t*));
// Registration: library (name, version, environment, date, time); application (version,
// environment, date, time).
CTL_RT_CORE_SLOT(slot::kLibraryRegister, int32_t (*)(const char*, const char*, const char*, const char*, const char*));
CTL_RT_CORE_SLOT(slot::kApplicationRegister, int32_t (*)(const char*, const char*, const char*, const char*));
// GPS (out validity, four out position words) -> status.
CTL_RT_CORE_SLOT(slot::kGpsPosition, int32_t (*)(uint32_t*, int32_t*, int32_t*, int32_t*, int32_t*));
// Look-up tables (table, out value, two out words, then 1, 2 or 3 reals) -> status.
CTL_RT_CORE_SLOT(slot::kLookup1, int32_t (*)(int32_t, float*, uint32_t*, uint32_t*, float));
CTL_RT_CORE_SLOT(slot::kLookup2, int32_t (*)(int32_t, float*, uint32_t*, uint32_t*, float, float));
CTL_RT_CORE_SLOT(slot::kLookup3, int32_t (*)(int32_t, float*, uint32_t*, uint32_t*, float, float, float));
// Called with 1 at binding.
CTL_RT_CORE_SLOT(slot::kBindingStart, int32_t (*)(int32_t));
// Remote access: set (flag); get -> flag in the low byte.
CTL_RT_CORE_SLOT(slot::kRemoteAccessSet, int32_t (*)(uint8_t));
CTL_RT_CORE_SLOT(slot::kRemoteAccessGet, uint32_t (*)(void));
// Database script (script, start flag, out state, out result) -> 0 = accepted.
CTL_RT_CORE_SLOT(slot::kDatabaseScript, int32_t (*)(int32_t, int32_t, int32_t*, int32_t*));
// The immobiliser's variable look-up and set functions.
CTL_RT_CORE_SLOT(slot::kImmobiliserFunctions, int32_t (*)(ma_core_entry_t, ma_core_entry_t));
// Message texts: register a text callback for (callback, group code, subgroup code).
CTL_RT_CORE_SLOT(slot::kMessageTextsRegister, int32_t (*)(ma_message_text_fn, uint32_t, uint32_t));
// The immobiliser's key-change value (0, out value) -> status.
CTL_RT_CORE_SLOT(slot::kImmobiliserKeyChange, int32_t (*)(int32_t, uint32_t*));
// Operator-display admissions: set (client, priority level, user id); query (client, out level,
// out user id) -> 0 = answered, else an error code; the current display client -> handle or -1.
CTL_RT_CORE_SLOT(slot::kDisplayAdmissionSet, int32_t (*)(int32_t, uint32_t, uint32_t));
CTL_RT_CORE_SLOT(slot::kDisplayAdmissionQuery, int32_t (*)(int32_t, uint32_t*, uint32_t*));
CTL_RT_CORE_SLOT(slot::kDisplayClient, int32_t (*)(void));
// Safety callback registration.
CTL_RT_CORE_SLOT(slot::kSafetyCallbackRegister, int32_t (*)(ma_safety_callback_fn));

#undef CTL_RT_CORE_SLOT

// The typed entry point of slot N in a core table.
template <int N>
inline typename CoreSlot<N>::type SlotOf(const ma_appif_core_t* table) {
  return reinterpret_cast<typename CoreSlot<N>::type>(table->slot[N]);
}

// Stores fn as slot N of a core table; the signature must be the slot's own.
template <int N>
inline void SetSlot(ma_appif_core_t* table, typename CoreSlot<N>::type fn) {
  table->slot[N] = reinterpret_cast<ma_core_entry_t>(fn);
}

}  // namespace ctl_rt
#endif  // __cplusplus
