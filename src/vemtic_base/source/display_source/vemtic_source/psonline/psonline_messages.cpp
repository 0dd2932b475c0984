// The master-message cache. The terminal thread writes received values into each entry's
// incoming fields and then calls the entry's callback, which takes them over under the cache
// lock when the name still belongs to the entry; an answer that arrives after its entry was
// given to another number finds no entry and is dropped.
#include "vemtic_source/psonline_messages.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "display_osal/display_osal.h"
#include "message_component/msg_put.h"
#include "syscheck/errorcode.h"
#include "vemtic_engine/engine.h"
#include "vemtic_source/monitor_settings.h"
#include "vemtic_source/monitor_functions.h"
#include "vemtic_source/psonline.h"

namespace {

constexpr uint32_t kText = 1, kActive = 2, kAck = 4, kAll = 7;

struct MessageEntry {
  int32_t number = 0;
  uint32_t acknowledged = 0, active = 0;
  uint32_t received = 0, answered = 0;
  bool in_use = false;
  char text[kMessageTextSize] = {};
  // Written by the terminal thread before it calls back.
  int32_t acknowledged_in = 0, active_in = 0;
  char text_in[kMessageTextSize] = {};
};

// The cache and the terminal that fills it. The entries and the generation are guarded by
// lock; the state words are written by the terminal thread (through their registered
// addresses) and read by the project's thread, as the master's values always were.
struct MessageCache {
  std::atomic<psonline*> terminal{nullptr};
  std::mutex lock;
  MessageEntry entries[kMessageCacheEntries];
  uint32_t next = 0;
  uint32_t generation = 0;
  bool generation_known = false;
  int32_t state_words[5] = {};
  uint32_t state_generation = 0;
  bool state_known = false;
};

// The program's one cache: the master's messages are the display's, whichever container shows
// them.
MessageCache& Cache() {
  static MessageCache cache;
  return cache;
}

// The message pool of the container the cache's terminal serves ("0" without one).
std::string Pool() {
  psonline* term = Cache().terminal.load();
  const char* pool = MonitorParameters(term ? term->runtime() : nullptr).MessagePool();
  return pool ? std::string(pool).substr(0, 33) : std::string("0");
}

// The master's name of a message value: kind "SZ3" with level 2 (text), "SX3" with 2 (active)
// or 3 (acknowledged).
std::string MessageName(const char* kind, int level, int32_t number, const std::string& pool) {
  char name[96];
  if (pool.empty() || pool == "0") {
    std::snprintf(name, sizeof name, "%%%s.%d.%d", kind, level, number);
  } else {
    std::snprintf(name, sizeof name, "%%%s.%s.%d.%d", kind, pool.c_str(), level, number);
  }
  return name;
}

// Takes the incoming value of the entry whose name of this kind is `name`.
void Answered(uint32_t bit, uint32_t valid, const char* name) {
  const std::string pool = Pool();
  MessageCache& cache = Cache();
  std::lock_guard<std::mutex> hold(cache.lock);
  for (MessageEntry& e : cache.entries) {
    if (!e.in_use) continue;
    const std::string own = bit == kText ? MessageName("SZ3", 2, e.number, pool)
                                         : MessageName("SX3", bit == kActive ? 2 : 3, e.number, pool);
    if (own != name) continue;
    if (valid == 1) {
      e.received |= bit;
      if (bit == kText) std::memcpy(e.text, e.text_in, sizeof e.text);
      if (bit == kActive) e.active = static_cast<uint32_t>(e.active_in);
      if (bit == kAck) e.acknowledged = static_cast<uint32_t>(e.acknowledged_in);
    } else {
      e.received &= ~bit;
    }
    e.answered |= bit;
    return;
  }
}

void message_text_answered(uint32_t valid, const char* name, uintptr_t) { Answered(kText, valid, name); }
void message_active_answered(uint32_t valid, const char* name, uintptr_t) { Answered(kActive, valid, name); }
void message_ack_answered(uint32_t valid, const char* name, uintptr_t) { Answered(kAck, valid, name); }
void message_ack_written(uint32_t, const char*, uintptr_t) {}

errorcode_t RegisterFlags(psonline& term, MessageEntry& e, const std::string& pool) {
  errorcode_t rc = term.register_external_variable(MessageName("SX3", 2, e.number, pool).c_str(), kPsOnlineBoolean,
                                                   &e.active_in, message_active_answered);
  if (rc != 0) return rc;
  return term.register_external_variable(MessageName("SX3", 3, e.number, pool).c_str(), kPsOnlineBoolean,
                                         &e.acknowledged_in, message_ack_answered);
}

}  // namespace

void psonline_register_terminal(psonline* terminal) { Cache().terminal.store(terminal); }
psonline* psonline_registered_terminal() { return Cache().terminal.load(); }

void message_cache_clear() {
  MessageCache& cache = Cache();
  std::lock_guard<std::mutex> hold(cache.lock);
  for (MessageEntry& e : cache.entries) {
    e.number = 0;
    e.acknowledged = e.active = e.received = e.answered = 0;
    e.in_use = false;
    e.text[0] = 0;
  }
  cache.next = 0;
}

errorcode_t psonline_getmessagestate(uint32_t state[5]) {
  MessageCache& cache = Cache();
  psonline* term = cache.terminal.load();
  if (!term) {
    for (int i = 0; i < 5; ++i) state[i] = 0;
    return 0;
  }
  if (!cache.state_known || cache.state_generation != term->generation()) {
    if (!term->runtime()) return kRomNoContainer;
    const std::string pool = Pool();
    bool all = true;
    for (int i = 0; i < 5; ++i) {
      char name[96];
      if (term->protocol_option() == 1) {
        std::snprintf(name, sizeof name, "%%SD4.1.%d", 20 + i);
      } else {
        std::snprintf(name, sizeof name, "%%SD4.%s.%d", pool.c_str(), 20 + i);
      }
      all = term->register_external_variable(name, kPsOnlineInteger, &cache.state_words[i], nullptr) == 0 && all;
    }
    if (all) {
      cache.state_generation = term->generation();
      cache.state_known = true;
    }
  }
  static const int kOrder[5] = {0, 4, 3, 1, 2};
  for (int i = 0; i < 5; ++i) state[i] = static_cast<uint32_t>(cache.state_words[kOrder[i]]);
  return 0;
}

errorcode_t psonline_getmessage(int32_t number, char* text, uint32_t* acknowledged, uint32_t* active,
                                uint32_t* valid, uint32_t* known, int32_t copy_text) {
  *acknowledged = *active = *valid = *known = 0;
  if (text) text[0] = 0;
  MessageCache& cache = Cache();
  psonline* term = cache.terminal.load();
  if (!term || number == 0) return 0;
  const std::string pool = Pool();
  std::lock_guard<std::mutex> hold(cache.lock);
  if (!cache.generation_known || cache.generation != term->generation()) {
    cache.generation = term->generation();
    cache.generation_known = true;
    for (MessageEntry& e : cache.entries) {
      if (!e.in_use) continue;
      const errorcode_t rc = RegisterFlags(*term, e, pool);
      if (rc != 0) return rc;
    }
  }
  for (MessageEntry& e : cache.entries) {
    if (!e.in_use || e.number != number) continue;
    if (e.answered != kAll) return 0;
    *known = 1;
    if (e.received != kAll) return 0;
    *valid = 1;
    if (copy_text == 1 && text) std::memcpy(text, e.text, kMessageTextSize);
    *acknowledged = e.acknowledged != 0 ? 1 : 0;
    if (e.active != 0) {
      *active = 1;
    } else if (*acknowledged == 1) {
      *acknowledged = 0;
      *valid = 0;
    }
    return 0;
  }
  MessageEntry& e = cache.entries[cache.next];
  // The entry goes to the new number before the answers can come back.
  e.in_use = false;
  errorcode_t rc = term->post_query(MessageName("SZ3", 2, number, pool).c_str(), kPsOnlineString, e.text_in,
                                    message_text_answered, 0);
  if (rc == 0) {
    e.number = number;
    rc = RegisterFlags(*term, e, pool);
  }
  if (rc != 0) return rc;
  e.number = number;
  e.text[0] = 0;
  e.acknowledged = e.active = e.received = e.answered = 0;
  e.in_use = true;
  cache.next = (cache.next + 1) % kMessageCacheEntries;
  return 0;
}

errorcode_t psonline_setmessageack(int32_t number) {
  if (!Cache().terminal.load()) return 0;
  psonline_value_record record;
  psonline_record_set_name(&record, MessageName("SX3", 3, number, Pool()).c_str());
  record.type = kPsOnlineBoolean;
  record.inline_value = 1;
  record.callback = message_ack_written;
  psonline_queue_record("/qid_psonline_send", monitor_queue_depths().psonline_send, record);
  return 0;
}
