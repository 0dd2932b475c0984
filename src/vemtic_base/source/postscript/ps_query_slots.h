#pragma once
// Query slots: typed value arrays filled from the host's answers to table queries. A slot is
// bound to the result table "S<number>"; a query started on a slot goes to a host handler;
// the answer (a Database XML document) is posted from any thread and processed later on the
// engine's thread, where column 1 of the answer table is copied into the slot element by
// element. The slots and the bridge are one set for the process: slot numbers are what the
// project and the master's answers name, whichever container runs the query.
#include <cstdint>
#include <string>

#include "vemtic_engine/ps_base.h"
#include "vemtic_engine/ps_types.h"

// Value types of a slot.
enum : uint32_t {
  QUERY_SLOT_UNTYPED = 1,
  QUERY_SLOT_BYTE = 2,
  QUERY_SLOT_INTEGER = 3,
  QUERY_SLOT_FLOAT = 4,
  QUERY_SLOT_STRING = 5,
};
// Query states of a slot.
enum : uint32_t { QUERY_SLOT_DONE = 0, QUERY_SLOT_RUNNING = 1, QUERY_SLOT_FAILED = 2 };

// Elements of a slot that is first written without a count.
constexpr uint32_t QUERY_SLOT_DEFAULT_COUNT = 11;

// The host side of a query: its third operation starts the query on the slot's table.
struct query_slot_handler {
  void* reserved_first;
  void* reserved_second;
  errorcode_t (*start)(query_slot_handler* handler, uint32_t number, const char* arg1, const char* arg2,
                       const char* arg3, const char* table);
};

errorcode_t query_bridge_init();
errorcode_t query_bridge_shutdown();
errorcode_t query_bridge_reset();
errorcode_t query_bridge_reload(const char* path);
errorcode_t query_bridge_process();
void query_bridge_answer(int ok, const char* xml, uint32_t number);

errorcode_t query_slot_alloc(uint32_t count, uint32_t* number);
errorcode_t query_slot_alloc_keyed(uint32_t count, int32_t key, uint32_t* number);
errorcode_t query_slot_free(uint32_t number);
errorcode_t query_slot_set_byte(uint32_t number, uint32_t index, uint8_t value);
errorcode_t query_slot_set_int(uint32_t number, uint32_t index, int32_t value);
errorcode_t query_slot_set_float(uint32_t number, uint32_t index, float value);
errorcode_t query_slot_set_string(uint32_t number, uint32_t index, const char* value);
errorcode_t query_slot_get_byte(uint32_t number, uint32_t index, uint8_t* value);
errorcode_t query_slot_get_int(uint32_t number, uint32_t index, int32_t* value);
errorcode_t query_slot_get_float(uint32_t number, uint32_t index, float* value);
errorcode_t query_slot_get_string(uint32_t number, uint32_t index, char* buffer, uint32_t size);
errorcode_t query_slot_set_word(uint32_t number, uint32_t value);
errorcode_t query_slot_release_table(uint32_t number);
errorcode_t query_slot_start(uint32_t number, const char* arg1, const char* arg2, const char* arg3,
                             query_slot_handler* handler);
errorcode_t query_slot_post_answer(uint32_t number, const char* xml);
void query_slot_format(uint32_t number, std::string& out);

// What a caller may look at of a slot (tests, diagnostics).
struct query_slot_status {
  uint32_t count;
  uint32_t type;
  uint32_t is_new;
  uint32_t query_state;
  errorcode_t last_error;
  uint32_t slot_state;  // 1 free, 2 in use
  int32_t key;
  uint32_t word;
};
errorcode_t query_slot_get_status(uint32_t number, query_slot_status* status);
uint8_t query_slot_changed(uint32_t number, uint32_t index);

// value in the given radix (2 to 36) with the digits 0-9a-z; only radix 10 shows a sign.
// buffer must hold 34 bytes.
char* int_to_text(int32_t value, char* buffer, int radix);

// Loads an answer document under the table name and copies column 1 into the array by the
// column's type (the runtime's query path).
errorcode_t query_answer_to_array(const char* xml, const char* table, PostScript::GenericValueArray& out);
