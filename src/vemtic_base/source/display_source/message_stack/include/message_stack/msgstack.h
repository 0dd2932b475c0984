#pragma once
// The message stack: the last 14744 messages in a ring, their texts from per-language
// message pool files or from text providers, eleven text layouts and the "MessageStack"
// XML export.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "display_osal/base_types.h"
#include "syscheck/errorcode.h"

// Result codes (MSGSTACK_ERR_*, MSGPOOL_ERR_*): the message family's table
// (syscheck/codes_message.def).

constexpr uint32_t MSGSTACK_MAGIC = 0x16527adf;
constexpr uint32_t MSGSTACK_ENTRIES = 14744;

// State flags (bits 0-7 of the flags word).
enum : uint32_t {
  MSGSTACK_DEACTIVATED = 0x01,
  MSGSTACK_FIRST_SINCE_STARTUP = 0x02,
  MSGSTACK_SERVICE_ACK = 0x04,
  MSGSTACK_USER_ACK = 0x08,
  MSGSTACK_STACKED = 0x80,  // the next entry belongs to this one
};

// Number modes: count from the first entry since start-up, or from the oldest ever.
enum : uint32_t {
  MSGSTACK_SINCE_STARTUP = 1,
  MSGSTACK_ALL = 2,
};

// Result flags of the text lookups.
enum : uint32_t {
  MSGTEXT_FOUND = 0x1,
  MSGTEXT_POOL_EXISTS = 0x2,  // the pool file of the language exists
  MSGTEXT_FALLBACK = 0x4,     // the text came under the fallback language
  MSGTEXT_FROM_POOL = 0x8,
};

// One message: flags word (bits 28-31 group, 24-27 subgroup, 16-23 occurrences - 1,
// 12-15 priority, 0-7 state flags), time in seconds, code, two additional values.
struct msgstack_entry_t {
  uint32_t flags;
  uint32_t time;
  uint32_t code;
  uint32_t info1;
  uint32_t info2;
};

// ---- The ring ------------------------------------------------------------------------

[[nodiscard]] errorcode_t msgstack_init();
[[nodiscard]] errorcode_t msgstack_exit();
// Stores an entry as the newest (the message store's feed and tests).
void msgstack_append(const msgstack_entry_t* entry);
// Forgets every entry (tests: the ring then has no magic).
void msgstack_clear();
// MSGSTACK_SINCE_STARTUP: entries since start-up; MSGSTACK_ALL: entries ever; else 0.
uint32_t msgstack_count(uint32_t mode);
// Entry number counts from 1. Group, subgroup and priority come as numbers 0-15.
[[nodiscard]] errorcode_t msgstack_get_entry(uint32_t number, uint32_t mode, uint32_t* code, uint32_t* group, uint32_t* subgroup,
                               uint32_t* priority, uint32_t* state, uint32_t* info1, uint32_t* info2,
                               uint32_t* occurrences);
[[nodiscard]] errorcode_t msgstack_get_raw(uint32_t number, uint32_t mode, msgstack_entry_t* entry);
// The absolute entry index of a numbered entry; 0xFFFFFFFF when there is none.
uint32_t msgstack_stack_index(uint32_t number, uint32_t mode);

// ---- Names ---------------------------------------------------------------------------

const char* msg_group_name(errorcode_t code);
const char* msg_subgroup_name(errorcode_t code, uint32_t subgroup);
const char* msg_priority_name(uint32_t level);
[[nodiscard]] errorcode_t msg_group_by_name(const char* name, uint32_t* group);
[[nodiscard]] errorcode_t msg_subgroup_by_name(uint32_t group, const char* name, uint32_t* subgroup);

// ---- Texts ---------------------------------------------------------------------------

// A text provider answers for one group and subgroup: (code, subgroup, flags word or 0)
// -> wording or nullptr.
typedef const char* (*msg_text_provider_fn)(errorcode_t code, uint32_t subgroup, uint32_t flags);
void msg_text_provider_register(uint32_t group, uint32_t subgroup, msg_text_provider_fn provider);

// The folder that holds the "message" folder of the pool files ("" = working directory; null,
// and until a folder is named: "/usr/share/korvalde/hmi" under the settings' root).
void msg_pool_set_directory(const char* directory);
// Turns the pool files on (until then texts come only from the providers).
[[nodiscard]] errorcode_t msg_pool_enable();
// Turns them off again and forgets what was read (tests).
void msg_pool_disable();

// The wording of one message expanded with its values; language_code gets 3 letters.
[[nodiscard]] errorcode_t msg_text_lookup(char* text, size_t size, const msgstack_entry_t* record, const char* language,
                            char* language_code, uint32_t* result_flags);
// One message in a layout (0-10) followed by its wording and that of its stacked
// successors (records[1] ...). number is the entry number (0 for a lone record).
[[nodiscard]] errorcode_t msg_format_record(char* text, size_t size, uint32_t mode, const msgstack_entry_t* records,
                              uint32_t record_count, uint32_t number, uint32_t number_mode, const char* language,
                              uint32_t* result_flags);
[[nodiscard]] errorcode_t msg_format_text(char* text, size_t size, uint32_t mode, const msgstack_entry_t* record,
                            const char* language, uint32_t* result_flags);
[[nodiscard]] errorcode_t msgstack_format_entry(char* text, size_t size, uint32_t mode, uint32_t number, uint32_t number_mode,
                                  const char* language, uint32_t* result_flags);

// ---- Export --------------------------------------------------------------------------

typedef void (*msgstack_progress_fn)(void* argument, uint32_t done);
// Writes the whole "MessageStack" document (version 2) of the entries first..last.
[[nodiscard]] errorcode_t msgstack_export_xml(FILE* file, uint32_t first, uint32_t last, uint32_t number_mode, const char* language,
                                msgstack_progress_fn progress, void* argument);
// The same without the XML declaration and comment, which the caller has written.
[[nodiscard]] errorcode_t msgstack_export_xml_indented(FILE* file, uint32_t first, uint32_t last, uint32_t number_mode,
                                         const char* language, msgstack_progress_fn progress, void* argument);

// Appends a text to a file of a folder (binary mode).
[[nodiscard]] errorcode_t msg_append_text_to_file(const char* folder, const char* name, const char* text);
