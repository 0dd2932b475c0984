// Chunk list: items stay where they were created while the list grows.
#include "utilities/chunklist.h"

#include <cstdlib>
#include <cstring>

struct chunklist_chunk_t {
  chunklist_chunk_t* next;
  unsigned char* items;
};

namespace {

// Items start behind the chunk header, aligned for any type.
constexpr size_t kItemsOffset =
    (sizeof(chunklist_chunk_t) + alignof(max_align_t) - 1) / alignof(max_align_t) * alignof(max_align_t);

// Header and items share one calloc block, so a single free releases both, and the zeroing leaves
// next null and the items cleared.
chunklist_chunk_t* NewChunk(const chunklist_t* list) {
  size_t bytes = static_cast<size_t>(list->items_per_chunk) * list->item_size;
  auto* chunk = static_cast<chunklist_chunk_t*>(calloc(1, kItemsOffset + bytes));
  if (chunk != nullptr) chunk->items = reinterpret_cast<unsigned char*>(chunk) + kItemsOffset;
  return chunk;
}

}  // namespace

errorcode_t chunklist_init(chunklist_t* list, uint32_t items_per_chunk, uint32_t item_size) {
  if (list == nullptr) return CHUNKLIST_ERR_NULL_LIST;
  memset(list, 0, sizeof *list);
  // chunklist_get divides by this value, so it must not stay 0.
  list->items_per_chunk = items_per_chunk == 0 ? 1 : items_per_chunk;
  list->item_size = item_size;
  list->first = NewChunk(list);
  if (list->first == nullptr) return CHUNKLIST_ERR_NO_MEMORY;
  list->capacity = list->items_per_chunk;
  return 0;
}

// Follows the chain from the first chunk, so the cost grows with the index. With 240 items per
// chunk, index 500 skips 500 / 240 = 2 chunks and takes item 20 of the third.
void* chunklist_get(const chunklist_t* list, uint32_t index) {
  if (list == nullptr || list->items_per_chunk == 0) return nullptr;
  chunklist_chunk_t* chunk = list->first;
  for (uint32_t n = index / list->items_per_chunk; chunk != nullptr && n > 0; --n) chunk = chunk->next;
  if (chunk == nullptr) return nullptr;
  return chunk->items + static_cast<size_t>(index % list->items_per_chunk) * list->item_size;
}

errorcode_t chunklist_count(const chunklist_t* list, uint32_t* count) {
  if (list == nullptr) return CHUNKLIST_ERR_NULL_LIST;
  if (count == nullptr) return CHUNKLIST_ERR_NULL_OUT;
  *count = list->count;
  return 0;
}

void* chunklist_append(chunklist_t* list) {
  if (list == nullptr || list->items_per_chunk == 0) return nullptr;
  // The first chunk is missing here when chunklist_init ran out of memory after setting the sizes;
  // the allocation is then tried again.
  if (list->first == nullptr) {
    list->first = NewChunk(list);
    if (list->first == nullptr) return nullptr;
    list->capacity = list->items_per_chunk;
  }
  if (list->count >= list->capacity) {
    chunklist_chunk_t* last = list->first;
    while (last->next != nullptr) last = last->next;
    // Capacity grows only after the new chunk is linked, so a failed allocation leaves the list as
    // it was and a later append can retry.
    last->next = NewChunk(list);
    if (last->next == nullptr) return nullptr;
    list->capacity += list->items_per_chunk;
  }
  // The old count is the index of the new item; the increment makes it part of the list.
  return chunklist_get(list, list->count++);
}

errorcode_t chunklist_free(chunklist_t* list) {
  if (list == nullptr) return CHUNKLIST_ERR_NULL_LIST;
  for (chunklist_chunk_t* chunk = list->first; chunk != nullptr;) {
    // The link lies inside the block about to be freed, so it is read first.
    chunklist_chunk_t* next = chunk->next;
    free(chunk);
    chunk = next;
  }
  memset(list, 0, sizeof *list);
  return 0;
}
