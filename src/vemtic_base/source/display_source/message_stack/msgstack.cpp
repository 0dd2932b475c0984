// The ring of the last 14744 messages and the name tables.
#include <mqueue.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "display_osal/display_osal.h"
#include "message_component/msg_put.h"
#include "message_stack/msgstack.h"
#include "msgstack_internal.h"
#include "syscheck/errorcode.h"
#include "utilities/system_record.h"

namespace {

// The ring block: six header words (magic first, the running count of entries last) and
// the entries.
struct Ring {
  // Only word 0 (the magic) and word 5 (the count) are used in this file; the other words are just
  // zeroed with the block.
  uint32_t header[6];
  msgstack_entry_t entries[MSGSTACK_ENTRIES];
};

Ring g_ring;
bool g_initialised = false;
uint32_t g_startup_count = 0;
mqd_t g_queue = 0;
uint8_t g_occurrences[16][16];

// The count is not wrapped at the ring size; only the slot is, as count % MSGSTACK_ENTRIES.
uint32_t& Total() { return g_ring.header[5]; }

// Absolute index of a numbered entry, or false when it is out of range.
bool Locate(uint32_t number, uint32_t mode, uint32_t* index) {
  // Numbers start at 1, so 0 names no entry. Any mode but MSGSTACK_SINCE_STARTUP numbers from the
  // first entry ever counted.
  if (number == 0) return false;
  const uint64_t base = mode == MSGSTACK_SINCE_STARTUP ? g_startup_count : 0;
  // The sum is taken in 64 bits, so a large number cannot wrap round into the valid range.
  const uint64_t abs = base + number - 1;
  // With 20000 entries counted, the lowest readable index is 20000 - 14743 = 5257, which is entry
  // number 5258.
  const uint64_t total = Total();
  if (abs >= total) return false;
  // Only the newest 14743 are readable: the next entry's slot is not read.
  if (total > MSGSTACK_ENTRIES - 1 && abs < total - (MSGSTACK_ENTRIES - 1)) return false;
  *index = static_cast<uint32_t>(abs);
  return true;
}

}  // namespace

errorcode_t msgstack_init() {
  if (g_initialised) return MSGSTACK_ERR_INITIALISED;
  // Entries appended before this call have set the magic. They stay, and the count so far becomes
  // the base for numbering since start-up.
  if (g_ring.header[0] == MSGSTACK_MAGIC) {
    g_startup_count = Total();
  } else {
    memset(&g_ring, 0, sizeof g_ring);
    g_ring.header[0] = MSGSTACK_MAGIC;
    g_startup_count = 0;
  }
  memset(g_occurrences, 0, sizeof g_occurrences);
  if (system_record()->msgstack_position > Total()) system_record()->msgstack_position = 0;
  // The queue is shared with the programs that put messages and with the message store:
  // it is opened with the records' own size and count and never removed here.
  g_queue = msgQCreate(MSG_PUT_QUEUE, MSG_PUT_QUEUE_MSGS, MSG_RECORD_SIZE, 0);
  // A failed open has to answer something other than 0, hence EIO when errno is not set.
  // g_initialised stays false, so init can be called again.
  if (g_queue == 0) return static_cast<errorcode_t>(errno != 0 ? errno : EIO);
  g_initialised = true;
  return 0;
}

errorcode_t msgstack_exit() {
  if (!g_initialised) return 0;
  // The state is reset before the close, so init is possible again even if mq_close fails. The
  // ring keeps its entries.
  g_initialised = false;
  mqd_t q = g_queue;
  g_queue = 0;
  if (q != 0 && mq_close(q) != 0) return static_cast<errorcode_t>(errno);
  return 0;
}

void msgstack_append(const msgstack_entry_t* entry) {
  if (entry == nullptr) return;
  // Appending works before msgstack_init; a ring without the magic is zeroed first, so counting
  // starts at 0.
  if (g_ring.header[0] != MSGSTACK_MAGIC) {
    memset(&g_ring, 0, sizeof g_ring);
    g_ring.header[0] = MSGSTACK_MAGIC;
  }
  // The count before this entry picks the slot: index 14744 lands in slot 0 again, over the oldest
  // entry.
  g_ring.entries[Total() % MSGSTACK_ENTRIES] = *entry;
  ++Total();
}

void msgstack_clear() {
  // This wipes the magic too; the next init or append sets it again.
  memset(&g_ring, 0, sizeof g_ring);
  g_startup_count = 0;
}

uint32_t msgstack_count(uint32_t mode) {
  if (mode == MSGSTACK_SINCE_STARTUP) return Total() - g_startup_count;
  if (mode == MSGSTACK_ALL) return Total();
  return 0;
}

errorcode_t msgstack_get_raw(uint32_t number, uint32_t mode, msgstack_entry_t* entry) {
  uint32_t index = 0;
  if (!Locate(number, mode, &index)) return MSGSTACK_ERR_RANGE;
  // A null entry makes the call a mere range check.
  if (entry != nullptr) *entry = g_ring.entries[index % MSGSTACK_ENTRIES];
  return 0;
}

errorcode_t msgstack_get_entry(uint32_t number, uint32_t mode, uint32_t* code, uint32_t* group, uint32_t* subgroup,
                               uint32_t* priority, uint32_t* state, uint32_t* info1, uint32_t* info2,
                               uint32_t* occurrences) {
  msgstack_entry_t e;
  errorcode_t rc = msgstack_get_raw(number, mode, &e);
  // On a range error the caller's outputs stay untouched.
  if (rc != 0) return rc;
  if (code) *code = e.code;
  // Flags 0x43FEA08B come apart as group 4, subgroup 3, occurrence field 254, priority 10 and
  // state 0x8B.
  if (group) *group = (e.flags >> 28) & 0xF;
  if (subgroup) *subgroup = (e.flags >> 24) & 0xF;
  if (priority) *priority = (e.flags >> 12) & 0xF;
  if (state) *state = e.flags & 0xFF;
  if (info1) *info1 = e.info1;
  if (info2) *info2 = e.info2;
  // The field counts repeats after the first occurrence, so 254 means 255 occurrences.
  if (occurrences) *occurrences = ((e.flags >> 16) & 0xFF) + 1;
  return 0;
}

uint32_t msgstack_stack_index(uint32_t number, uint32_t mode) {
  uint32_t index = 0;
  return Locate(number, mode, &index) ? index : 0xFFFFFFFFu;
}

const char* msg_group_name(errorcode_t code) { return errorcode_group_name(code); }

const char* msg_subgroup_name(errorcode_t code, uint32_t subgroup) {
  // A larger subgroup would spill into the group bits above it.
  if (subgroup > 15) return "";
  return errorcode_subgroup_name((code & 0xF0000000u) | (subgroup << 24));
}

const char* msg_priority_name(uint32_t level) {
  if (level > 15) return "";
  return errorcode_priority_name(level << 12);
}

errorcode_t msg_group_by_name(const char* name, uint32_t* group) {
  // An empty name is refused first, or it would match a group whose name is empty.
  if (name == nullptr || name[0] == '\0') return MSGSTACK_ERR_GROUP_NAME;
  for (uint32_t g = 0; g < 16; ++g) {
    if (strcmp(errorcode_group_name(g << 28), name) == 0) {
      if (group) *group = g;
      return 0;
    }
  }
  return MSGSTACK_ERR_GROUP_NAME;
}

errorcode_t msg_subgroup_by_name(uint32_t group, const char* name, uint32_t* subgroup) {
  if (name == nullptr || name[0] == '\0' || group > 15) return MSGSTACK_ERR_SUBGROUP_NAME;
  for (uint32_t s = 0; s < 16; ++s) {
    if (strcmp(msg_subgroup_name(group << 28, s), name) == 0) {
      if (subgroup) *subgroup = s;
      return 0;
    }
  }
  return MSGSTACK_ERR_SUBGROUP_NAME;
}

errorcode_t msg_append_text_to_file(const char* folder, const char* name, const char* text) {
  // The name must be a plain file name; the folder is taken as given.
  if (folder == nullptr || name == nullptr || strchr(name, '/') || strchr(name, '\\') || strstr(name, "..")) {
    return MSG_ERR_APPEND_FILE;
  }
  std::string path = std::string(folder) + "/" + name;
  FILE* f = fopen(path.c_str(), "ab");
  if (f == nullptr) return MSG_ERR_APPEND_FILE;
  bool ok = text == nullptr || fputs(text, f) >= 0;
  // fclose comes first in the condition so that the file is closed even after a failed write. It
  // also reports errors of buffered data.
  ok = fclose(f) == 0 && ok;
  return ok ? 0 : MSG_ERR_APPEND_FILE;
}
