// Free-space management of log and data folders, and the event timers.
#include <mqueue.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include <string>

#include "display_osal/display_osal.h"
#include "message_component/msg_put.h"
#include "utilities/chunklist.h"
#include "utilities/file_util.h"
#include "utilities/system_record.h"

namespace {

// Stored in place of a real modification time, so a record needs no separate flag.
constexpr uint32_t kHandled = 0xFFFFFFFFu;

struct SpaceRecord {
  int64_t size;
  uint32_t mtime;  // kHandled once the record was handed over
  char path[260];
  bool is_dir;
};

// State shared between file_make_space and its walk callback. The current pointer may be kept
// across appends because chunk list items never move.
struct Collect {
  chunklist_t* records;
  SpaceRecord* current;  // the depth-0 entry whose contents are being summed
  bool failed;
};

// Builds one record per depth-0 entry and adds the sizes of deeper files to the latest one. This
// depends on FILE_WALK_DIRS_FIRST: a directory must be reported before its contents, or their
// sizes would go to the wrong record.
int CollectEntry(const char* folder, const file_walk_entry_t* entry, const char*, void* user, int depth) {
  auto* c = static_cast<Collect*>(user);
  if (depth == 0) {
    auto* r = static_cast<SpaceRecord*>(chunklist_append(c->records));
    if (r == nullptr) {
      c->failed = true;
      return FILE_ERR_NO_MEMORY;
    }
    r->mtime = static_cast<uint32_t>(entry->mtime);
    r->is_dir = S_ISDIR(entry->mode);
    // A directory starts at 0 because its own inode size is not counted, only the files found
    // below it.
    r->size = r->is_dir ? 0 : entry->size;
    snprintf(r->path, sizeof r->path, "%s%s", folder, entry->name);
    c->current = r;
  } else if (c->current != nullptr && !S_ISDIR(entry->mode)) {
    c->current->size += entry->size;
  }
  return 0;
}

bool FreeBytes(const std::string& path, uint64_t* free_bytes) {
  struct statfs fs;
  if (statfs(path.c_str(), &fs) != 0) return false;
  *free_bytes = static_cast<uint64_t>(fs.f_bfree) * static_cast<uint64_t>(fs.f_bsize);
  return true;
}

event_timer_t g_fixed[TIMER_FIXED_COUNT] = {{0, TIMER_IDLE, 0, 0, 0}, {0, TIMER_IDLE, 0, 0, 0}, {0, TIMER_IDLE, 0, 0, 0}};
// Zero-initialised, so an untouched slot does not read as idle. That is harmless because only
// slots below g_slots_in_use are polled, and timer_reserve_slot sets a new one idle before
// counting it.
event_timer_t g_slots[TIMER_SLOT_COUNT];
uint32_t g_slots_in_use = 0;
mqd_t g_timer_queue = 0;

void Fire(event_timer_t* t, bool fixed, uint64_t now) {
  if (t->next_expiry == TIMER_IDLE || now < t->next_expiry) return;
  if (fixed || t->periodic == 1) {
    // The next expiry is counted from the previous one, not from now, so late polls cause no
    // drift. With expiry 1000, period 100 and now 1250, this poll sends once and sets 1100; the
    // following polls catch up one period each.
    t->next_expiry += t->period_ms;
  } else {
    t->next_expiry = TIMER_IDLE;
  }
  eventSend(t->task_id, t->events);
}

}  // namespace

// Gathers the records with one walk, then hands over the oldest in a loop that checks both limits
// before each step. The entries' total is lowered by arithmetic from the recorded sizes, while the
// free space is measured again each time.
errorcode_t file_make_space(const char* folder, uint32_t free_limit_kb, uint32_t size_limit_kb,
                            const char* sub_folder, errorcode_t result, errorcode_t message_code,
                            uint32_t message_flags, void* /*user*/, int64_t* freed) {
  int64_t scratch = 0;
  if (freed == nullptr) freed = &scratch;
  *freed = 0;
  std::string joined = folder ? folder : "";
  if (joined.empty() || (joined.back() != '\\' && joined.back() != '/')) joined += '\\';
  joined += sub_folder ? sub_folder : "";
  // statfs needs '/' separators, and the conversion works in place, so it gets its own copy; the
  // walk accepts either separator.
  std::string fs_path = joined;
  file_path_to_slashes(&fs_path[0]);
  uint64_t free_bytes = 0;
  if (!FreeBytes(fs_path, &free_bytes)) return FILE_ERR_SET_TIMES;

  chunklist_t records;
  if (chunklist_init(&records, 240, sizeof(SpaceRecord)) != 0) return FILE_ERR_NO_MEMORY;
  Collect collect{&records, nullptr, false};
  uint32_t count = 0;
  int64_t ignored = 0;
  int rc = file_find((joined + "\\*").c_str(), "", &count, FILE_WALK_DESCEND | FILE_WALK_DIRS_FIRST, &ignored,
                     &collect, CollectEntry);
  if (rc != 0) {
    // The list is this function's own: freeing it cannot be refused.
    (void)chunklist_free(&records);
    return static_cast<errorcode_t>(rc);
  }
  int64_t total = 0;
  for (uint32_t i = 0; i < records.count; ++i) total += static_cast<SpaceRecord*>(chunklist_get(&records, i))->size;

  errorcode_t outcome = result;
  uint32_t unvisited = records.count;
  for (;;) {
    // Both limits must hold at once. A free limit of 500 asks for 500 x 1000 = 500000 bytes, not
    // 512000.
    if (free_bytes >= static_cast<uint64_t>(free_limit_kb) * 1000 &&
        total <= static_cast<int64_t>(size_limit_kb) * 1000) {
      outcome = 0;
      break;
    }
    // The last remaining record is not handed over, so with 0 or 1 entries and a limit missed the
    // caller gets the result it passed in.
    if (unvisited < 2) break;
    // The oldest record not yet handed over.
    SpaceRecord* oldest = nullptr;
    for (uint32_t i = 0; i < records.count; ++i) {
      auto* r = static_cast<SpaceRecord*>(chunklist_get(&records, i));
      // The strict comparison keeps the record collected first when two times are equal.
      if (r->mtime != kHandled && (oldest == nullptr || r->mtime < oldest->mtime)) oldest = r;
    }
    if (oldest == nullptr) break;
    if (oldest->is_dir) {
      // The walk over the folder acts on no entry: the folder stays where it is.
      uint32_t n = 0;
      int64_t size = 0;
      int walk = file_walk((std::string(oldest->path) + "/").c_str(), "*", "", &n,
                           FILE_WALK_DESCEND | FILE_WALK_DIRS_FIRST, 0, &size, nullptr, nullptr);
      // A folder that cannot be listed ends the loop before its message is put and before its size
      // is counted.
      if (walk != 0) {
        outcome = static_cast<errorcode_t>(walk);
        break;
      }
    }
    msg_put_info(message_code, message_flags, 0, oldest->mtime, 0);
    total -= oldest->size;
    *freed += oldest->size;
    // Set only after the message, which still carries the real time.
    oldest->mtime = kHandled;
    --unvisited;
    if (!FreeBytes(fs_path, &free_bytes)) {
      outcome = FILE_ERR_SET_TIMES;
      break;
    }
  }
  (void)chunklist_free(&records);  // as above
  return outcome;
}

event_timer_t* timer_fixed(int index) { return index >= 0 && index < TIMER_FIXED_COUNT ? &g_fixed[index] : nullptr; }

event_timer_t* timer_slot(int index) { return index >= 0 && index < TIMER_SLOT_COUNT ? &g_slots[index] : nullptr; }

uint32_t timer_slots_in_use() { return g_slots_in_use; }

void timer_poll() {
  // Read once, so that all timers in this pass are compared with the same moment.
  const uint64_t now = system_record()->current_time_ms;
  for (event_timer_t& t : g_fixed) Fire(&t, true, now);
  for (uint32_t i = 0; i < g_slots_in_use; ++i) Fire(&g_slots[i], false, now);
}

// Prefers an idle slot already in use and extends the table only when there is none. The returned
// slot is still idle, so the caller must set its next expiry before reserving another, or the same
// index comes back. A reused slot keeps its old period, task and events until they are
// overwritten.
int timer_reserve_slot() {
  for (uint32_t i = 0; i < g_slots_in_use; ++i) {
    if (g_slots[i].next_expiry == TIMER_IDLE) return static_cast<int>(i);
  }
  if (g_slots_in_use >= TIMER_SLOT_COUNT) return -1;
  g_slots[g_slots_in_use] = event_timer_t{0, TIMER_IDLE, 0, 0, 0};
  return static_cast<int>(g_slots_in_use++);
}

void timer_reset() {
  for (event_timer_t& t : g_fixed) t = event_timer_t{0, TIMER_IDLE, 0, 0, 0};
  for (event_timer_t& t : g_slots) t = event_timer_t{0, TIMER_IDLE, 0, 0, 0};
  g_slots_in_use = 0;
}

void timer_close() {
  // A handle of 0 stands for no open queue; clearing it afterwards keeps a second call from
  // closing it again.
  if (g_timer_queue != 0) mq_close(g_timer_queue);
  g_timer_queue = 0;
}
