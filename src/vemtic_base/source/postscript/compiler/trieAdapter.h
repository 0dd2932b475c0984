#pragma once
// Name trie: the compiler's map from names (operators, special comments, the project's own
// procedures and variables) to values. A C-style adapter over a hash map, with a flat byte
// form in key order that can be written and read back.
#include <cstdint>

#include "syscheck/errorcode.h"

struct trie_adapter_t;

// A flat byte form: allocated by trie_serialize, released with trie_buffer_free.
struct trie_buffer_t {
  uint32_t size;
  uint8_t* data;
};

constexpr uint32_t TRIE_MAX_KEY = 127;

uint32_t trie_create(trie_adapter_t** out);
// Frees every value's data with free() first when freeValues is set; sets *trie to null.
uint32_t trie_destroy(trie_adapter_t** trie, int freeValues);
// Adds the key when absent; an existing key keeps its value (and the call still succeeds).
uint32_t trie_insert(const char* key, trie_adapter_t* trie, void* data, uint16_t size);
uint32_t trie_insert_empty(const char* key, trie_adapter_t* trie);
// 1 found (data and size stored; either pointer may be null), 0 absent, TRIE_ERR_NULL.
uint32_t trie_lookup(const char* key, const trie_adapter_t* trie, void** data, uint16_t* size);
bool trie_contains(const char* key, const trie_adapter_t* trie);
// Asks the processor for the memory a look-up of the key will read, so that a look-up a
// little later does not wait for it.
void trie_prefetch(const char* key, const trie_adapter_t* trie);
// 1 removed, 0 absent or null trie; the removed value's data is not freed.
uint32_t trie_remove(const char* key, trie_adapter_t* trie);
// A new trie with the source's keys; value data is shared, not duplicated.
uint32_t trie_copy(trie_adapter_t** out, const trie_adapter_t* source);
uint32_t trie_count(const trie_adapter_t* trie);
// Memory for `count` elements in all, asked for ahead of many insertions; nothing else changes.
void trie_reserve(trie_adapter_t* trie, uint32_t count);

// Byte form: per element in key order, uint32 key length (below 128), the key bytes, uint16
// value size and the value bytes, all little-endian, nothing else.
uint32_t trie_serialized_size(const trie_adapter_t* trie);
uint32_t trie_serialize(trie_buffer_t** out, const trie_adapter_t* trie);
void trie_buffer_free(trie_buffer_t** buffer);
// Reads a whole buffer into a new trie whose values are fresh malloc() blocks (destroy it with
// the free-values flag). A bad length stops the reading with TRIE_ERR_BAD_BUFFER; the
// elements read so far stay in *out.
uint32_t trie_deserialize(const trie_buffer_t* buffer, trie_adapter_t** out);
// Reads one element at *offset of data[0..size) and advances *offset past it.
uint32_t trie_deserialize_one_element(const uint8_t* data, uint32_t size, uint32_t* offset, trie_adapter_t* trie);
