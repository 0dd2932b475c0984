#pragma once
// The value record of the PS-online queues ("/qid_psonline_send",
// "/qid_psonline_add_variables_external"). In memory it holds pointers at full width and owns
// the text of a String; in a queue it is 96 bytes:
//
//   0  4  not used            68 4  type (1 Integer, 2 Real, 3 String, 4 Boolean)
//   4  64 name, NUL-ended     72 4  inline value (Integer, Boolean)
//                             76 4  value handle (0: the inline value is used)
//                             80 8  real value (type 2)
//                             88 4  callback handle (0: none)
//                             92 4  not used
//
// The two handles are numbers of a process-local table, never addresses: encoding puts the
// text or storage address and the callback into the table, decoding takes them out again, so
// every handle is used once.
#include <cstddef>
#include <cstdint>
#include <string>

#include "display_osal/base_types.h"

constexpr size_t kPsOnlineRecordSize = 96;
constexpr size_t kPsOnlineNameSize = 64;

constexpr uint32_t kPsOnlineInteger = 1;
constexpr uint32_t kPsOnlineReal = 2;
constexpr uint32_t kPsOnlineString = 3;
constexpr uint32_t kPsOnlineBoolean = 4;

// Told whether the write or query went through, with the name or the value text.
using PsOnlineCallback = void (*)(uint32_t valid, const char* text, uintptr_t argument);

struct psonline_value_record {
  char name[kPsOnlineNameSize] = {};
  uint32_t type = 0;
  int32_t inline_value = 0;
  void* address = nullptr;     // storage of an external variable (not owned)
  std::string text;            // the text of a String (owned)
  bool has_text = false;       // a String carries text rather than an address
  double real_value = 0.0;
  PsOnlineCallback callback = nullptr;
  uintptr_t callback_argument = 0;
};

// Copies the name (at most 63 characters); false when it was longer and was cut.
bool psonline_record_set_name(psonline_value_record* record, const char* name);

// Writes the 96 bytes; the address, text and callback go into the handle table. 0, or
// kPsoTooManyFields when the table is full.
errorcode_t psonline_record_encode(const psonline_value_record& record, uint8_t out[kPsOnlineRecordSize]);
// Reads a queued record of the given length (anything but 96 bytes is refused with
// kApiNameLength) and takes its handles out of the table; an unknown handle reads as none.
errorcode_t psonline_record_decode(const uint8_t* bytes, size_t length, psonline_value_record* record);
// Handles in the table now (tests).
size_t psonline_record_handles_in_use();
