/*
 * Holds numbered arrays of values, the query slots, filled either by setters or by the answer to a
 * query. Answers come in as XML, also from other threads: query_bridge_answer checks the slot and
 * queues the text on one of two lists. query_bridge_process swaps the lists, loads each text into
 * the table database and copies column 1 of the slot's table into the slot. A recursive lock
 * guards the slots and a semaphore the lists. query_bridge_init must come before posting or
 * processing.
 */
#include "ps_query_slots.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

#include "ps_query_database.h"
#include "syscheck/errorcode.h"
#include "vemtic_engine/TargetRuntime.h"
#include "vemtic_engine/ps_errors.h"

using PostScript::GenericValue;
using PostScript::GenericValueArray;

namespace {

// Refuses setting or freeing a slot that belongs to a query.
constexpr errorcode_t kSlotNotNew = 4095;

constexpr uint32_t kSlotFreeState = 1;
constexpr uint32_t kSlotInUse = 2;
// A post that times out does not queue its answer, while processing can try again on its next
// call, so posting waits longer.
constexpr int kPostWaitMs = 100;
constexpr int kProcessWaitMs = 10;
constexpr std::size_t kTextLimit = 639;

// One array with the state of its query. While is_new is 1 the setters may write it; afterwards it
// belongs to a query until query_slot_release_table. All three vectors have the same length, and
// type tells whether words or texts carries the values.
struct QuerySlot {
  // May be set long before the arrays exist, since the first store creates them.
  uint32_t count = 0;
  uint32_t type = QUERY_SLOT_UNTYPED;
  uint32_t is_new = 1;
  uint32_t query_state = QUERY_SLOT_DONE;
  errorcode_t last_error = 0;
  uint32_t slot_state = kSlotInUse;
  // -1 means no key; another value lets a later allocation find this slot again.
  int32_t key = -1;
  bool has_values = false;
  std::vector<uint32_t> words;     // byte, integer and float elements
  std::vector<std::string> texts;  // string elements
  // Set to 1 by each store and not set back while the element exists.
  std::vector<uint8_t> changed;
  // A word for the caller's use, returned with the status and without effect on the values.
  uint32_t word = 0;

  void Release() {
    has_values = false;
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<uint32_t>().swap(words);
    std::vector<std::string>().swap(texts);
    std::vector<uint8_t>().swap(changed);
  }
  // Resizes the value arrays; new elements are 0 or empty, dropped texts are freed.
  bool ResizeValues(uint32_t n) {
    try {
      words.resize(n);
      texts.resize(n);
      changed.resize(n);
    } catch (const std::exception&) {
      // count and has_values keep their old values here, so count still lies within the arrays.
      return false;
    }
    has_values = true;
    count = n;
    return true;
  }
};

struct Request {
  uint32_t number;
  std::string text;
};

struct Bridge {
  // Slots are numbered from 1; a deque keeps each slot in place while others are added.
  std::deque<QuerySlot> slots;
  // Guards the slots: answers are reported from other threads.
  std::recursive_mutex slots_lock;
  // New answers go to lists[receiving] while the other list is being processed.
  std::vector<Request> lists[2];
  int receiving = 0;
  // Made by query_bridge_init and deleted by query_bridge_shutdown; null in between means that no
  // answer can be posted.
  semaphore* list_lock = nullptr;
  bool initialised = false;
};

Bridge& State() {
  static Bridge bridge;
  return bridge;
}

// The answer for slot 3 must therefore bring a table named "S3".
std::string TableName(uint32_t number) { return "S" + std::to_string(number); }

errorcode_t CheckNumber(const Bridge& b, uint32_t number) {
  if (b.slots.empty()) return kNoSlots;
  if (number == 0 || number > b.slots.size()) return kBadNumber;
  return 0;
}

// Stores one element; the common part of the setters and of answer processing.
template <typename Assign>
errorcode_t Store(QuerySlot& s, uint32_t index, uint32_t type, Assign assign) {
  // A count of 0 without values means that no length was chosen, so the default applies; a count
  // of 0 with values is an empty array that takes no element.
  const uint32_t count = s.has_values || s.count != 0 ? s.count : QUERY_SLOT_DEFAULT_COUNT;
  if (index >= count) return kBadNumber;
  // The first store fixes the type, and later stores of another type are refused.
  if (s.type == QUERY_SLOT_UNTYPED) {
    s.type = type;
  } else if (s.type != type) {
    return kWrongType;
  }
  if (!s.has_values && !s.ResizeValues(count)) return kOutOfMemory;
  assign(s);
  s.changed[index] = 1;
  return 0;
}

template <typename Assign>
errorcode_t SetElement(uint32_t number, uint32_t index, uint32_t type, Assign assign) {
  Bridge& b = State();
  std::lock_guard<std::recursive_mutex> hold(b.slots_lock);
  errorcode_t rc = CheckNumber(b, number);
  if (rc != 0) return rc;
  QuerySlot& s = b.slots[number - 1];
  // A count of 0 passes here because Store applies the default length to it.
  if (s.count != 0 && index >= s.count) return kBadNumber;
  if (s.slot_state == kSlotFreeState) return kSlotFree;
  if (!s.is_new) return kSlotNotNew;
  return Store(s, index, type, assign);
}

// The slot of a getter, or the getter's error.
errorcode_t ReadableSlot(Bridge& b, uint32_t number, uint32_t index, uint32_t type, QuerySlot** out) {
  errorcode_t rc = CheckNumber(b, number);
  if (rc != 0) return rc;
  QuerySlot& s = b.slots[number - 1];
  if (s.slot_state == kSlotFreeState) return kSlotFree;
  if (index >= s.count) return kBadNumber;
  // A slot that has a length but has never been stored to gives an error rather than zeros.
  if (!s.has_values) return kNoSlots;
  if (s.type != type) return kWrongType;
  *out = &s;
  return 0;
}

uint32_t SlotTypeOfColumn(uint32_t cellType) {
  switch (cellType) {
    case query_db::TYPE_BOOL: return QUERY_SLOT_BYTE;
    // Signed and unsigned share one slot type, since the word keeps the same bits.
    case query_db::TYPE_UINT32:
    case query_db::TYPE_INT32: return QUERY_SLOT_INTEGER;
    case query_db::TYPE_FLOAT: return QUERY_SLOT_FLOAT;
    case query_db::TYPE_STRING: return QUERY_SLOT_STRING;
    default: return QUERY_SLOT_UNTYPED;
  }
}

void ProcessRequest(Bridge& b, const Request& request) {
  std::lock_guard<std::recursive_mutex> hold(b.slots_lock);
  // An answer for a number that has no slot is dropped silently.
  if (request.number == 0 || request.number > b.slots.size()) return;
  QuerySlot& s = b.slots[request.number - 1];
  const std::string table = TableName(request.number);
  // A table left from an earlier answer must go first, so that the rows read below come from this
  // answer.
  if (query_db::HasTable(table.c_str())) query_db::DeleteTable(table.c_str());
  // Set before loading, so that a slot whose answer fails also belongs to the query.
  s.is_new = 0;
  errorcode_t rc = query_db::LoadString(request.text.c_str());
  query_db::ColumnOne column{};
  // Well-formed XML without this slot's table fails here and is treated like a load error.
  if (rc == 0) rc = query_db::DescribeColumnOne(table.c_str(), &column);
  if (rc != 0) {
    s.last_error = rc;
    s.query_state = QUERY_SLOT_FAILED;
    return;
  }
  s.query_state = QUERY_SLOT_DONE;
  // A type fixed earlier stays, and cells of another type are then refused by Store.
  if (s.type == QUERY_SLOT_UNTYPED) s.type = SlotTypeOfColumn(column.type);
  // An answer may not make a slot larger than the longest array of the engine.
  if (column.capacity > PostScript::MAX_ALLOWED_CONSTANT_ARRAY_LENGHT || !s.ResizeValues(column.capacity)) {
    s.last_error = kOutOfMemory;
    query_db::DeleteTable(table.c_str());
    return;
  }
  const uint32_t columnType = SlotTypeOfColumn(column.type);
  // Rows count from 1 and elements from 0, so row 1 fills index 0. A missing cell leaves its
  // element as it is.
  for (uint32_t row = 1; row <= s.count; ++row) {
    uint32_t word = 0;
    const char* text = nullptr;
    if (!query_db::CellOfColumnOne(column.table_id, row, column.type, &word, &text)) continue;
    const uint32_t index = row - 1;
    errorcode_t stored;
    if (columnType == QUERY_SLOT_STRING) {
      // The text is copied because the table is deleted at the end.
      stored = Store(s, index, columnType, [&](QuerySlot& t) { t.texts[index] = text ? text : ""; });
    } else if (columnType == QUERY_SLOT_BYTE) {
      stored = Store(s, index, columnType, [&](QuerySlot& t) { t.words[index] = word & 0xFF; });
    } else {
      stored = Store(s, index, columnType, [&](QuerySlot& t) { t.words[index] = word; });
    }
    // A refused cell does not end the loop; last_error keeps the last refusal.
    if (stored != 0) s.last_error = stored;
  }
  query_db::DeleteTable(table.c_str());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Bridge life cycle

errorcode_t query_bridge_init() {
  Bridge& b = State();
  errorcode_t rc = query_db::Create();
  if (rc != 0) return rc;
  // Answers still waiting belong to the database before and are dropped.
  b.lists[0].clear();
  b.lists[1].clear();
  b.receiving = 0;
  // A semaphore from an earlier call is kept. A new one starts available, so the first taker does
  // not block.
  if (!b.list_lock) b.list_lock = semBCreate(0, 1);
  if (!b.list_lock) return kSemaphoreCreate;
  b.initialised = true;
  return 0;
}

errorcode_t query_bridge_shutdown() {
  Bridge& b = State();
  {
    std::lock_guard<std::recursive_mutex> hold(b.slots_lock);
    for (QuerySlot& s : b.slots) s.Release();
    b.slots.clear();
  }
  b.lists[0].clear();
  b.lists[1].clear();
  // A failed deletion is reported, but the rest is torn down all the same.
  errorcode_t rc = 0;
  if (b.list_lock && semDelete(b.list_lock) != 0) rc = kSemaphoreDelete;
  b.list_lock = nullptr;
  b.initialised = false;
  query_db::Destroy();
  return rc;
}

errorcode_t query_bridge_reset() {
  errorcode_t rc = query_bridge_shutdown();
  errorcode_t init = query_bridge_init();
  // Setting up runs even after a failed shutdown, and the earlier error wins.
  return rc != 0 ? rc : init;
}

errorcode_t query_bridge_reload(const char* path) {
  Bridge& b = State();
  query_db::Destroy();
  errorcode_t rc = query_db::Create();
  if (rc != 0) return rc;
  {
    std::lock_guard<std::recursive_mutex> hold(b.slots_lock);
    for (uint32_t n = 1; n <= b.slots.size(); ++n) {
      const QuerySlot& s = b.slots[n - 1];
      // Slots holding query results become new and untyped again. Their tables went with the old
      // database, so the code for a missing table is expected and ignored. The call takes
      // slots_lock again, which needs the recursive lock.
      if (s.slot_state == kSlotInUse && !s.is_new) query_slot_release_table(n);
    }
  }
  return query_db::LoadFile(path);
}

// ---------------------------------------------------------------------------------------------
// Slots

errorcode_t query_slot_alloc_keyed(uint32_t count, int32_t key, uint32_t* number) {
  Bridge& b = State();
  std::lock_guard<std::recursive_mutex> hold(b.slots_lock);
  // Without this test, -1 would match each slot that has no key.
  if (key != -1) {
    for (uint32_t n = 1; n <= b.slots.size(); ++n) {
      QuerySlot& s = b.slots[n - 1];
      if (s.slot_state != kSlotInUse || s.key != key) continue;
      // Existing arrays are resized and keep the values that still fit; otherwise only the length
      // is noted.
      if (s.has_values ? !s.ResizeValues(count) : false) return kOutOfMemory;
      s.count = count;
      if (number) *number = n;
      return 0;
    }
  }
  QuerySlot fresh;
  fresh.count = count;
  fresh.key = key;
  uint32_t n = 0;
  // The lowest free number is used again: with slots 1 to 3 and 2 free, the new slot is 2.
  for (uint32_t i = 0; i < b.slots.size(); ++i) {
    if (b.slots[i].slot_state == kSlotFreeState) {
      n = i + 1;
      break;
    }
  }
  try {
    if (n == 0) {
      b.slots.push_back(std::move(fresh));
      n = static_cast<uint32_t>(b.slots.size());
    } else {
      // The whole slot is replaced, so nothing of its former use remains.
      b.slots[n - 1] = std::move(fresh);
    }
  } catch (const std::exception&) {
    return kOutOfMemory;
  }
  if (number) *number = n;
  return 0;
}

errorcode_t query_slot_alloc(uint32_t count, uint32_t* number) { return query_slot_alloc_keyed(count, -1, number); }

errorcode_t query_slot_free(uint32_t number) {
  Bridge& b = State();
  std::lock_guard<std::recursive_mutex> hold(b.slots_lock);
  errorcode_t rc = CheckNumber(b, number);
  if (rc != 0) return rc;
  QuerySlot& s = b.slots[number - 1];
  if (s.slot_state == kSlotFreeState) return kSlotFree;
  // A slot owned by a query must pass through query_slot_release_table before it can be freed.
  if (!s.is_new) return kSlotNotNew;
  s.Release();
  // The entry stays in the deque so that the numbers of the slots behind it do not shift.
  s.slot_state = kSlotFreeState;
  return 0;
}

errorcode_t query_slot_set_byte(uint32_t number, uint32_t index, uint8_t value) {
  return SetElement(number, index, QUERY_SLOT_BYTE, [&](QuerySlot& s) { s.words[index] = value; });
}

errorcode_t query_slot_set_int(uint32_t number, uint32_t index, int32_t value) {
  // The cast keeps the bits, so -1 is stored as 0xFFFFFFFF and the getter turns it back into -1.
  return SetElement(number, index, QUERY_SLOT_INTEGER,
                    [&](QuerySlot& s) { s.words[index] = static_cast<uint32_t>(value); });
}

errorcode_t query_slot_set_float(uint32_t number, uint32_t index, float value) {
  // The bits are copied, not converted: 1.0f is stored as 0x3F800000.
  return SetElement(number, index, QUERY_SLOT_FLOAT, [&](QuerySlot& s) { std::memcpy(&s.words[index], &value, 4); });
}

errorcode_t query_slot_set_string(uint32_t number, uint32_t index, const char* value) {
  return SetElement(number, index, QUERY_SLOT_STRING,
                    [&](QuerySlot& s) { s.texts[index] = value ? value : ""; });
}

// Runs `read` on the slot of a getter under the slots lock, or gives the getter's error.
template <typename Read>
errorcode_t GetElement(uint32_t number, uint32_t index, uint32_t type, Read read) {
  Bridge& b = State();
  std::lock_guard<std::recursive_mutex> hold(b.slots_lock);
  QuerySlot* s = nullptr;
  errorcode_t rc = ReadableSlot(b, number, index, type, &s);
  // Runs with the lock held, so no answer can resize the arrays during the read.
  if (rc == 0) read(*s);
  return rc;
}

errorcode_t query_slot_get_byte(uint32_t number, uint32_t index, uint8_t* value) {
  return GetElement(number, index, QUERY_SLOT_BYTE, [&](const QuerySlot& s) {
    // With a null pointer the call just tells whether the element is readable.
    if (value) *value = static_cast<uint8_t>(s.words[index]);
  });
}

errorcode_t query_slot_get_int(uint32_t number, uint32_t index, int32_t* value) {
  return GetElement(number, index, QUERY_SLOT_INTEGER, [&](const QuerySlot& s) {
    if (value) *value = static_cast<int32_t>(s.words[index]);
  });
}

errorcode_t query_slot_get_float(uint32_t number, uint32_t index, float* value) {
  return GetElement(number, index, QUERY_SLOT_FLOAT, [&](const QuerySlot& s) {
    if (value) std::memcpy(value, &s.words[index], 4);
  });
}

errorcode_t query_slot_get_string(uint32_t number, uint32_t index, char* buffer, uint32_t size) {
  return GetElement(number, index, QUERY_SLOT_STRING, [&](const QuerySlot& s) {
    // Nothing is copied but the call succeeds; the test also keeps size - 1 below from wrapping.
    if (!buffer || size == 0) return;
    const std::string& text = s.texts[index];
    // One byte is kept for the terminator: "hello" in a buffer of 4 becomes "hel".
    const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  });
}

errorcode_t query_slot_set_word(uint32_t number, uint32_t value) {
  Bridge& b = State();
  std::lock_guard<std::recursive_mutex> hold(b.slots_lock);
  errorcode_t rc = CheckNumber(b, number);
  if (rc != 0) return rc;
  QuerySlot& s = b.slots[number - 1];
  if (s.slot_state == kSlotFreeState) return kSlotFree;
  // Unlike the element setters, this also works on a slot that a query owns.
  s.word = value;
  return 0;
}

errorcode_t query_slot_release_table(uint32_t number) {
  Bridge& b = State();
  std::lock_guard<std::recursive_mutex> hold(b.slots_lock);
  errorcode_t rc = CheckNumber(b, number);
  if (rc != 0) return rc;
  QuerySlot& s = b.slots[number - 1];
  if (s.slot_state == kSlotFreeState) return kSlotFree;
  if (s.is_new) return kSlotNew;
  const std::string table = TableName(number);
  // A missing table only changes the result code; the slot is reset below in either case.
  rc = query_db::HasTable(table.c_str()) ? query_db::DeleteTable(table.c_str()) : kBadNumber;
  s.Release();
  s.count = 0;
  // From here on the slot can be set, started or freed again.
  s.is_new = 1;
  s.type = QUERY_SLOT_UNTYPED;
  return rc;
}

errorcode_t query_slot_start(uint32_t number, const char* arg1, const char* arg2, const char* arg3,
                             query_slot_handler* handler) {
  Bridge& b = State();
  std::unique_lock<std::recursive_mutex> hold(b.slots_lock);
  errorcode_t rc = CheckNumber(b, number);
  if (rc != 0) return rc;
  QuerySlot& s = b.slots[number - 1];
  if (s.slot_state == kSlotFreeState) return kSlotFree;
  if (s.is_new) {
    // Once a setter has given a new slot its type, no query can start on it. A slot that a query
    // already owns may be started again.
    if (s.type != QUERY_SLOT_UNTYPED) return kNotDynamicArray;
    s.is_new = 0;
  }
  // Without a start function the slot is still handed to the query side, and its state stays as it
  // was.
  if (!handler || !handler->start) return 0;
  // Set before the handler runs; set afterwards, it could overwrite the result of an answer that
  // came in meanwhile.
  s.query_state = QUERY_SLOT_RUNNING;
  hold.unlock();  // the handler may answer at once, from this or another thread
  // The table name is a temporary, valid only during this call: a handler that needs it later must
  // copy it.
  rc = handler->start(handler, number, arg1, arg2, arg3, TableName(number).c_str());
  if (rc != 0) {
    hold.lock();
    b.slots[number - 1].query_state = QUERY_SLOT_FAILED;
  }
  return rc;
}

errorcode_t query_slot_post_answer(uint32_t number, const char* xml) {
  Bridge& b = State();
  // A missing semaphore and a wait that times out give the same code.
  if (!b.list_lock || semTake(b.list_lock, kPostWaitMs) != 0) return kListsMissing;
  try {
    // The text is copied, so the caller may release xml after the call.
    b.lists[b.receiving].push_back({number, xml ? xml : ""});
  } catch (const std::exception&) {
    // Without this, later posts would time out on the semaphore.
    semGive(b.list_lock);
    return kOutOfMemory;
  }
  semGive(b.list_lock);
  return 0;
}

void query_bridge_answer(int ok, const char* xml, uint32_t number) {
  Bridge& b = State();
  std::lock_guard<std::recursive_mutex> hold(b.slots_lock);
  errorcode_t rc = CheckNumber(b, number);
  if (ok == 1) {
    if (rc == 0 && b.slots[number - 1].slot_state == kSlotInUse) {
      rc = query_slot_post_answer(number, xml);
      if (rc == 0) {
        // The answer is only queued; query_bridge_process sets the final state.
        b.slots[number - 1].query_state = QUERY_SLOT_RUNNING;
        return;
      }
    } else if (rc == 0) {
      rc = kSlotFree;
    }
  } else {
    // A value of ok other than 1 replaces even the error of a bad number.
    rc = DATABASE_ERR_OPERATOR;
  }
  msg_put_info(rc, PS_PRIO_ERROR, 0, number, 0);
  // rc has been overwritten by now, so the number is checked afresh before the slot is touched.
  if (CheckNumber(b, number) == 0) {
    b.slots[number - 1].last_error = rc;
    b.slots[number - 1].query_state = QUERY_SLOT_FAILED;
  }
}

errorcode_t query_bridge_process() {
  Bridge& b = State();
  if (!b.initialised) return kNotInitialised;
  if (!b.list_lock) return kListsMissing;
  if (semTake(b.list_lock, kProcessWaitMs) != 0) return 0;  // busy: the answers wait for the next call
  // The reference is bound before the index flips, so it keeps naming the filled list while
  // posters move to the other one. Calls must come one at a time: a second one would make this
  // list receive again while it is being read.
  std::vector<Request>& taken = b.lists[b.receiving];
  b.receiving = 1 - b.receiving;
  // Given back before ProcessRequest takes slots_lock. query_bridge_answer takes the two in the
  // order slots, then list, so holding the semaphore here could block both sides.
  semGive(b.list_lock);
  for (const Request& request : taken) ProcessRequest(b, request);
  // Must be empty before the next swap makes it the receiving list.
  taken.clear();
  return 0;
}

void query_slot_format(uint32_t number, std::string& out) {
  Bridge& b = State();
  std::lock_guard<std::recursive_mutex> hold(b.slots_lock);
  if (CheckNumber(b, number) != 0) return;
  const QuerySlot& s = b.slots[number - 1];
  // out is appended to, never cleared; without values it stays unchanged.
  if (s.slot_state == kSlotFreeState || !s.has_values) return;
  char text[64];
  for (uint32_t i = 0; i < s.count; ++i) {
    if (i) out += ", ";
    switch (s.type) {
      case QUERY_SLOT_STRING:
        // Longer texts are cut to the limit, per element and not for the whole output.
        out.append(s.texts[i], 0, kTextLimit);
        break;
      case QUERY_SLOT_FLOAT: {
        float value;
        std::memcpy(&value, &s.words[i], 4);
        std::snprintf(text, sizeof text, "%.5g", static_cast<double>(value));
        out += text;
        break;
      }
      case QUERY_SLOT_BYTE:
        out += std::to_string(s.words[i] & 0xFF);
        break;
      default:
        // Printed as signed, so 0xFFFFFFFF appears as -1. Untyped slots come here too.
        out += std::to_string(static_cast<int32_t>(s.words[i]));
        break;
    }
  }
}

errorcode_t query_slot_get_status(uint32_t number, query_slot_status* status) {
  Bridge& b = State();
  std::lock_guard<std::recursive_mutex> hold(b.slots_lock);
  errorcode_t rc = CheckNumber(b, number);
  // With a null status the call only checks the number. A free slot is reported like the others,
  // with its state in slot_state.
  if (rc != 0 || !status) return rc;
  const QuerySlot& s = b.slots[number - 1];
  *status = {s.count, s.type, s.is_new, s.query_state, s.last_error, s.slot_state, s.key, s.word};
  return 0;
}

uint8_t query_slot_changed(uint32_t number, uint32_t index) {
  Bridge& b = State();
  std::lock_guard<std::recursive_mutex> hold(b.slots_lock);
  if (CheckNumber(b, number) != 0) return 0;
  const QuerySlot& s = b.slots[number - 1];
  // An index beyond the array counts as unchanged.
  return s.has_values && index < s.changed.size() ? s.changed[index] : 0;
}

// ---------------------------------------------------------------------------------------------
// Helpers

char* int_to_text(int32_t value, char* buffer, int radix) {
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  if (!buffer) return buffer;
  buffer[0] = '\0';
  // A radix outside 2 to 36 leaves an empty text.
  if (radix < 2 || radix > 36) return buffer;
  // Just radix 10 shows a minus sign; other radices show the bits, so -1 in radix 16 is
  // "ffffffff".
  const bool negative = radix == 10 && value < 0;
  // Negating unsigned also works for INT32_MIN, whose magnitude does not fit an int32_t.
  uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  // Radix 2 needs up to 32 digits, so the caller's buffer needs 33 bytes for the longest result.
  char reversed[33];
  int n = 0;
  // The loop runs at least once, so 0 gives "0". Digits come out lowest first: 26 in radix 16
  // yields 'a' then '1', reversed below to "1a".
  do {
    reversed[n++] = digits[magnitude % static_cast<uint32_t>(radix)];
    magnitude /= static_cast<uint32_t>(radix);
  } while (magnitude != 0);
  int out = 0;
  if (negative) buffer[out++] = '-';
  while (n > 0) buffer[out++] = reversed[--n];
  buffer[out] = '\0';
  return buffer;
}

errorcode_t query_answer_to_array(const char* xml, const char* table, GenericValueArray& out) {
  // Only the null name is caught here; other errors come from the loader.
  if (!table) return DATABASE_ERR_NO_TABLE;
  return ps_tables_load_answer(xml, table, out);
}
