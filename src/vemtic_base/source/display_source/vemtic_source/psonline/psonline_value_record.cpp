/*
 * Packs a value record into a fixed-size byte message for a queue and unpacks it again. Addresses,
 * texts and callbacks stay out of the bytes: encoding parks them in a table in this process and
 * writes only their 32-bit handles. Decoding removes the parked entries, so a message yields them
 * once, and only in the process that encoded it. One mutex guards the table and the handle
 * counter.
 */
#include "vemtic_source/psonline_value_record.h"

#include <cstring>
#include <map>
#include <mutex>

#include "syscheck/errorcode.h"

namespace {

// Records lost in a queue never give their handles back; the table is bounded so that such
// losses cannot grow it without end.
constexpr size_t kMaxHandles = 4096;

struct Entry {
  void* address = nullptr;
  std::string text;
  // Tells an empty text apart from no text at all.
  bool has_text = false;
  PsOnlineCallback callback = nullptr;
  uintptr_t argument = 0;
};

std::mutex g_lock;
std::map<uint32_t, Entry> g_entries;
uint32_t g_next = 1;

// Returns 0 when the table is full, so 0 is never a real handle. The search skips 0 and handles
// still held once the counter wraps; it ends because the table is bounded.
uint32_t Put(Entry entry) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_entries.size() >= kMaxHandles) return 0;
  uint32_t handle = g_next;
  while (handle == 0 || g_entries.count(handle)) ++handle;
  g_next = handle + 1;
  g_entries.emplace(handle, std::move(entry));
  return handle;
}

// Hands the entry over and erases it under one lock, so two takers cannot both get it. An unknown
// handle leaves *out untouched.
bool Take(uint32_t handle, Entry* out) {
  if (handle == 0) return false;
  std::lock_guard<std::mutex> hold(g_lock);
  auto it = g_entries.find(handle);
  if (it == g_entries.end()) return false;
  *out = std::move(it->second);
  g_entries.erase(it);
  return true;
}

void Release(uint32_t handle) {
  Entry ignored;
  Take(handle, &ignored);
}

void PutU32(uint8_t* out, size_t offset, uint32_t value) { std::memcpy(out + offset, &value, 4); }
uint32_t GetU32(const uint8_t* in, size_t offset) {
  uint32_t value;
  std::memcpy(&value, in + offset, 4);
  return value;
}

}  // namespace

// Returns false when the name was cut: kPsOnlineNameSize - 1 characters fit whole, one more loses
// its last.
bool psonline_record_set_name(psonline_value_record* record, const char* name) {
  const char* text = name ? name : "";
  const size_t length = strnlen(text, kPsOnlineNameSize);
  const size_t kept = length < kPsOnlineNameSize ? length : kPsOnlineNameSize - 1;
  std::memset(record->name, 0, sizeof record->name);
  std::memcpy(record->name, text, kept);
  return kept == length;
}

errorcode_t psonline_record_encode(const psonline_value_record& record, uint8_t out[kPsOnlineRecordSize]) {
  std::memset(out, 0, kPsOnlineRecordSize);
  std::memcpy(out + 4, record.name, kPsOnlineNameSize - 1);
  PutU32(out, 68, record.type);
  PutU32(out, 72, static_cast<uint32_t>(record.inline_value));
  uint32_t value_handle = 0;
  if (record.has_text || record.address) {
    Entry entry;
    entry.address = record.address;
    entry.text = record.text;
    entry.has_text = record.has_text;
    value_handle = Put(std::move(entry));
    if (value_handle == 0) return kPsoTooManyFields;
  }
  uint32_t callback_handle = 0;
  if (record.callback) {
    Entry entry;
    entry.callback = record.callback;
    entry.argument = record.callback_argument;
    callback_handle = Put(std::move(entry));
    if (callback_handle == 0) {
      // No message will carry this handle now, so it is given back here; 0 is ignored.
      Release(value_handle);
      return kPsoTooManyFields;
    }
  }
  PutU32(out, 76, value_handle);
  std::memcpy(out + 80, &record.real_value, 8);
  PutU32(out, 88, callback_handle);
  return 0;
}

errorcode_t psonline_record_decode(const uint8_t* bytes, size_t length, psonline_value_record* record) {
  if (!bytes || !record || length != kPsOnlineRecordSize) return kApiNameLength;
  *record = psonline_value_record{};
  std::memcpy(record->name, bytes + 4, kPsOnlineNameSize - 1);
  record->name[kPsOnlineNameSize - 1] = '\0';
  record->type = GetU32(bytes, 68);
  record->inline_value = static_cast<int32_t>(GetU32(bytes, 72));
  std::memcpy(&record->real_value, bytes + 80, 8);
  Entry value;
  // Handle 0 or one already taken is no error; the fields keep their defaults.
  if (Take(GetU32(bytes, 76), &value)) {
    record->address = value.address;
    record->text = std::move(value.text);
    record->has_text = value.has_text;
  }
  Entry callback;
  if (Take(GetU32(bytes, 88), &callback)) {
    record->callback = callback.callback;
    record->callback_argument = callback.argument;
  }
  return 0;
}

// A record with both a value and a callback counts as two.
size_t psonline_record_handles_in_use() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_entries.size();
}
