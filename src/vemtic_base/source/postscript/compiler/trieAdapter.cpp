#include "trieAdapter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "vemtic_engine/PSVars.h"

namespace {
struct TrieValue {
  void* data;
  uint16_t size;
};
struct TrieElement {
  TrieValue value;
  bool live;
};
}  // namespace

// Looked up once per token of a project: an open-addressing index over the keys, so that a
// project with tens of thousands of names costs about as much per look-up as a small one.
// A look-up reads the index and the element's value only; the keys, needed to write the trie
// out, lie apart, so that the values of a large project stay dense in the processor's cache.
// Removed elements stay in the list, marked, until the trie goes.
struct trie_adapter_t {
  PsNameIndex index;  // key -> position in elements
  std::vector<TrieElement> elements;
  std::vector<std::string> keys;  // the key of each element, by position

  const TrieElement* Find(const char* key) const {
    const int at = index.Find(key);
    return at < 0 ? nullptr : &elements[static_cast<std::size_t>(at)];
  }
  // False when the key is there already (or the index can take no more).
  bool Insert(const char* key, TrieValue value) {
    const std::size_t length = std::strlen(key);
    const std::size_t at = elements.size();
    // The index tells by itself whether the key is there: one look-up, not two.
    if (!index.Insert(key, length, static_cast<int>(at))) return false;
    try {
      keys.emplace_back(key, length);
      elements.push_back(TrieElement{value, true});
    } catch (...) {
      index.Erase(key);
      if (keys.size() > at) keys.pop_back();
      throw;
    }
    return true;
  }
};

namespace {
void PutLe(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
uint32_t GetLe(const uint8_t* at, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint32_t>(at[i]) << (8 * i);
  return value;
}

// The positions of the live elements in the order of the byte form: std::string orders bytes
// as unsigned characters and a prefix before its extensions.
std::vector<std::size_t> InKeyOrder(const trie_adapter_t& trie) {
  std::vector<std::size_t> ordered;
  ordered.reserve(trie.index.Size());
  for (std::size_t i = 0; i < trie.elements.size(); ++i) {
    if (trie.elements[i].live) ordered.push_back(i);
  }
  std::sort(ordered.begin(), ordered.end(), [&trie](std::size_t a, std::size_t b) { return trie.keys[a] < trie.keys[b]; });
  return ordered;
}
}  // namespace

uint32_t trie_create(trie_adapter_t** out) {
  if (!out) return TRIE_ERR_NULL;
  *out = new (std::nothrow) trie_adapter_t();
  return *out ? 0 : TRIE_ERR_NULL;
}

uint32_t trie_destroy(trie_adapter_t** trie, int freeValues) {
  if (!trie || !*trie) return TRIE_ERR_NULL;
  if (freeValues) {
    for (TrieElement& element : (*trie)->elements) {
      if (element.live) std::free(element.value.data);
    }
  }
  delete *trie;
  *trie = nullptr;
  return 0;
}

uint32_t trie_insert(const char* key, trie_adapter_t* trie, void* data, uint16_t size) {
  if (!trie || !key) return TRIE_ERR_NULL;
  trie->Insert(key, TrieValue{data, size});
  return 0;
}

uint32_t trie_insert_empty(const char* key, trie_adapter_t* trie) { return trie_insert(key, trie, nullptr, 0); }

uint32_t trie_lookup(const char* key, const trie_adapter_t* trie, void** data, uint16_t* size) {
  if (!trie) return TRIE_ERR_NULL;
  if (!key) return 0;
  const TrieElement* element = trie->Find(key);
  if (!element) return 0;
  if (data) *data = element->value.data;
  if (size) *size = element->value.size;
  return 1;
}

bool trie_contains(const char* key, const trie_adapter_t* trie) {
  return trie && key && trie->Find(key) != nullptr;
}

void trie_prefetch(const char* key, const trie_adapter_t* trie) {
  if (trie && key) trie->index.HashAhead(key, std::strlen(key));
}

uint32_t trie_remove(const char* key, trie_adapter_t* trie) {
  if (!trie || !key) return 0;
  const int at = trie->index.Find(key);
  if (at < 0) return 0;
  trie->index.Erase(key);
  trie->elements[static_cast<std::size_t>(at)].live = false;
  return 1;
}

uint32_t trie_copy(trie_adapter_t** out, const trie_adapter_t* source) {
  if (!out || !source) return TRIE_ERR_NULL;
  *out = new (std::nothrow) trie_adapter_t(*source);
  return *out ? 0 : TRIE_ERR_NULL;
}

uint32_t trie_count(const trie_adapter_t* trie) { return trie ? static_cast<uint32_t>(trie->index.Size()) : 0; }

void trie_reserve(trie_adapter_t* trie, uint32_t count) {
  if (!trie || count <= trie->elements.capacity()) return;
  try {
    // Twice the memory at least, as the lists grow by themselves.
    const std::size_t room = std::max<std::size_t>(count, 2 * trie->elements.capacity());
    trie->elements.reserve(room);
    trie->keys.reserve(room);
  } catch (const std::exception&) {
    // Only asked for: the elements are added one by one as before.
  }
}

uint32_t trie_serialized_size(const trie_adapter_t* trie) {
  if (!trie) return 0;
  uint32_t size = 0;
  for (std::size_t i = 0; i < trie->elements.size(); ++i) {
    const TrieElement& element = trie->elements[i];
    if (element.live) size += 4 + static_cast<uint32_t>(trie->keys[i].size()) + 2 + element.value.size;
  }
  return size;
}

uint32_t trie_serialize(trie_buffer_t** out, const trie_adapter_t* trie) {
  if (!out || !trie) return TRIE_ERR_NULL;
  for (std::size_t i = 0; i < trie->elements.size(); ++i) {
    // A key the byte form cannot carry would make the whole buffer unreadable.
    if (trie->elements[i].live && trie->keys[i].size() > TRIE_MAX_KEY) return TRIE_ERR_BAD_BUFFER;
  }
  const uint32_t size = trie_serialized_size(trie);
  auto* buffer = static_cast<trie_buffer_t*>(std::malloc(sizeof(trie_buffer_t)));
  if (!buffer) return TRIE_ERR_NULL;
  buffer->size = size;
  buffer->data = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (!buffer->data) {
    std::free(buffer);
    return TRIE_ERR_NULL;
  }
  uint8_t* at = buffer->data;
  for (const std::size_t position : InKeyOrder(*trie)) {
    const std::string& key = trie->keys[position];
    const TrieValue& value = trie->elements[position].value;
    const auto length = static_cast<uint32_t>(key.size());
    PutLe(at, length, 4);
    std::memcpy(at + 4, key.data(), length);
    at += 4 + length;
    PutLe(at, value.size, 2);
    if (value.size) std::memcpy(at + 2, value.data, value.size);
    at += 2 + value.size;
  }
  *out = buffer;
  return 0;
}

void trie_buffer_free(trie_buffer_t** buffer) {
  if (!buffer || !*buffer) return;
  std::free((*buffer)->data);
  std::free(*buffer);
  *buffer = nullptr;
}

uint32_t trie_deserialize_one_element(const uint8_t* data, uint32_t size, uint32_t* offset, trie_adapter_t* trie) {
  if (!data || !offset || !trie) return TRIE_ERR_NULL;
  uint32_t at = *offset;
  if (at > size || size - at < 4) return TRIE_ERR_BAD_BUFFER;
  const uint32_t length = GetLe(data + at, 4);
  at += 4;
  if (length > TRIE_MAX_KEY || size - at < length) return TRIE_ERR_BAD_BUFFER;
  char key[TRIE_MAX_KEY + 1];
  std::memcpy(key, data + at, length);
  key[length] = '\0';
  at += length;
  if (size - at < 2) return TRIE_ERR_BAD_BUFFER;
  const uint16_t valueSize = static_cast<uint16_t>(GetLe(data + at, 2));
  at += 2;
  if (size - at < valueSize) return TRIE_ERR_BAD_BUFFER;
  // A key with a zero byte inside cannot be looked up by its text; it is read past like any
  // other, under the text up to that byte.
  if (!trie->Find(key)) {
    void* value = std::malloc(valueSize ? valueSize : 1);
    if (!value) return TRIE_ERR_NULL;
    if (valueSize) std::memcpy(value, data + at, valueSize);
    if (!trie->Insert(key, TrieValue{value, valueSize})) {
      std::free(value);
      return TRIE_ERR_NULL;
    }
  }
  at += valueSize;
  *offset = at;
  return 0;
}

uint32_t trie_deserialize(const trie_buffer_t* buffer, trie_adapter_t** out) {
  if (!buffer || !out) return TRIE_ERR_NULL;
  if (buffer->size && !buffer->data) return TRIE_ERR_NULL;
  const uint32_t rc = trie_create(out);
  if (rc) return rc;
  uint32_t offset = 0;
  while (offset < buffer->size) {
    const uint32_t result = trie_deserialize_one_element(buffer->data, buffer->size, &offset, *out);
    if (result) return result;
  }
  return 0;
}
