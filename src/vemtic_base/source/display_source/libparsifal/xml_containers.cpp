/*
 * Three containers share this code: a growing byte buffer, a vector of fixed-size items and a pool
 * that hands out equal items from larger blocks. A text buffer may start in a pool item and moves
 * to the heap once its text no longer fits; after that the pool plays no part in it. Sizes are
 * worked out in 64 bits and rejected when they exceed the 32-bit fields. Calls that can reallocate
 * may move the storage, so pointers taken earlier must be fetched again. A pool has to outlive the
 * buffers that still hold its items.
 */
#include "libparsifal/xml_containers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Smallest multiple of the block size that holds n bytes; one block for n == 0.
// -1 when the result would not fit a 32-bit size.
int64_t RoundedSize(int32_t block_size, int64_t n) {
  // A block size of zero or less counts as 1, which keeps the division valid. For block 16, n = 17
  // gives (17 + 15) / 16 * 16 = 32.
  const int64_t block = block_size > 0 ? block_size : 1;
  if (n <= 0) return block;
  const int64_t rounded = (n + block - 1) / block * block;
  return rounded > std::numeric_limits<int32_t>::max() ? -1 : rounded;
}

// Makes room for `extra` more bytes behind the current length.
bool Reserve(xml_text_buffer_t* b, int64_t extra) {
  // On failure the buffer keeps its old text, length and capacity, because the fields change only
  // after the allocation has succeeded.
  const int64_t need = static_cast<int64_t>(b->length) + extra;
  if (b->pooled) {
    if (need <= static_cast<int64_t>(b->pool->item_size)) return true;
    // The text outgrew its pool item: move it to the heap and give the item back.
    const int64_t size = RoundedSize(b->block_size, need);
    if (size < 0) return false;
    char* heap = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
    if (heap == nullptr) return false;
    // The copy must precede the release, which overwrites the item's first word with a free-list
    // link.
    if (b->length > 0) std::memcpy(heap, b->text, static_cast<size_t>(b->length));
    xml_block_pool_release(b->pool, b->text);
    b->text = heap;
    b->capacity = static_cast<int32_t>(size);
    b->pooled = 0;
    b->pool = nullptr;
    return true;
  }
  // A buffer without storage goes on even when need is 0 and gets one block, so a successful call
  // always leaves text non-null.
  if (b->text != nullptr && need <= b->capacity) return true;
  int64_t size = RoundedSize(b->block_size, need);
  if (size < 0) return false;
  // Grow to at least twice the storage held (still whole blocks), so that a long text costs a
  // few reallocations instead of one per block. Near the 32-bit limit only the need counts.
  if (b->text != nullptr) size = std::max(size, RoundedSize(b->block_size, 2 * static_cast<int64_t>(b->capacity)));
  // With block size 10, capacity 30 and need 31, the need rounds to 40 and doubling gives 60, so
  // 60 is requested. If the doubled size does not fit, RoundedSize yields -1 and the maximum keeps
  // the plain need.
  char* grown = static_cast<char*>(std::realloc(b->text, static_cast<size_t>(size)));
  if (grown == nullptr) return false;
  b->text = grown;
  b->capacity = static_cast<int32_t>(size);
  return true;
}

// No bounds check here: append passes index == length to reach the first unused slot. Widening to
// size_t keeps the byte offset from overflowing 32 bits.
char* ItemAt(const xml_item_vector_t* v, int32_t index) {
  return static_cast<char*>(v->items) + static_cast<size_t>(index) * static_cast<size_t>(v->item_size);
}

// Whole steps (at least one) that hold n items.
int32_t StepsFor(const xml_item_vector_t* v, int64_t n) {
  // The result is a capacity in items, not a number of steps: with step 6, n = 7 gives 12 and n =
  // 0 gives 6. The -1 for overflow is turned into a failure by SetCapacity.
  const int64_t step = v->capacity_step > 0 ? v->capacity_step : 1;
  int64_t steps = (n + step - 1) / step;
  if (steps < 1) steps = 1;
  const int64_t capacity = steps * step;
  return capacity > std::numeric_limits<int32_t>::max() ? -1 : static_cast<int32_t>(capacity);
}

// Grows or shrinks the storage but leaves length alone, so a caller that shrinks must keep length
// within the new capacity itself.
bool SetCapacity(xml_item_vector_t* v, int32_t capacity) {
  if (capacity < 0) return false;
  if (capacity == v->capacity && v->items != nullptr) return true;
  void* items = std::realloc(v->items, static_cast<size_t>(capacity) * static_cast<size_t>(v->item_size));
  if (items == nullptr) return false;
  v->items = items;
  v->capacity = capacity;
  return true;
}

}  // namespace

// Overwrites the fields without freeing anything, so a buffer in use must be released first. With
// no initial size, storage is allocated on first use.
int xml_text_buffer_init(xml_text_buffer_t* buffer, int32_t block_size, int32_t initial_size) {
  buffer->capacity = 0;
  buffer->block_size = block_size > 0 ? block_size : 1;
  buffer->length = 0;
  buffer->pooled = 0;
  buffer->text = nullptr;
  buffer->pool = nullptr;
  if (initial_size <= 0) return 1;
  return Reserve(buffer, initial_size) ? 1 : 0;
}

int xml_text_buffer_init_pooled(xml_text_buffer_t* buffer, int32_t block_size, int32_t initial_size,
                                xml_block_pool_t* pool) {
  // Without a pool, or when the initial size exceeds one item, the buffer simply starts on the
  // heap.
  if (pool == nullptr || initial_size < 0 || static_cast<uint32_t>(initial_size) > pool->item_size) {
    return xml_text_buffer_init(buffer, block_size, initial_size);
  }
  // Setting the fields first leaves a valid empty buffer if the pool cannot supply an item.
  xml_text_buffer_init(buffer, block_size, 0);
  void* item = xml_block_pool_alloc(pool);
  if (item == nullptr) return 0;
  buffer->text = static_cast<char*>(item);
  buffer->capacity = static_cast<int32_t>(pool->item_size);
  buffer->pooled = 1;
  buffer->pool = pool;
  return 1;
}

char* xml_text_buffer_append(xml_text_buffer_t* buffer, const void* bytes, int32_t n) {
  if (n < 0) return nullptr;
  // This may move the text, so bytes must not point into this same buffer.
  if (!Reserve(buffer, n)) return nullptr;
  if (n > 0) std::memcpy(buffer->text + buffer->length, bytes, static_cast<size_t>(n));
  buffer->length += n;
  return buffer->text;
}

char* xml_text_buffer_append_char(xml_text_buffer_t* buffer, char byte) {
  // Skips Reserve while there is room, as this runs once per byte.
  if (buffer->text == nullptr || buffer->length >= buffer->capacity) {
    if (!Reserve(buffer, 1)) return nullptr;
  }
  buffer->text[buffer->length++] = byte;
  return buffer->text;
}

char* xml_text_buffer_text(xml_text_buffer_t* buffer) {
  // The terminator needs room but is not counted in length, so the next append overwrites it. Text
  // that exactly fills its pool item therefore moves to the heap here.
  if (!Reserve(buffer, 1)) return nullptr;
  buffer->text[buffer->length] = '\0';
  return buffer->text;
}

int xml_text_buffer_set_length(xml_text_buffer_t* buffer, int32_t n) {
  if (n < 0) return 0;
  if (buffer->pooled) {
    if (static_cast<uint32_t>(n) > buffer->pool->item_size) return 0;
    buffer->length = n;
    return 1;
  }
  if (buffer->text == nullptr || n == buffer->length) return 1;
  // Heap storage is fitted to the new length in both directions, which also gives up the doubling
  // reserve: with block 16 and capacity 64, n = 5 leaves 16. Bytes exposed by a longer length are
  // not initialised.
  const int64_t size = RoundedSize(buffer->block_size, n);
  if (size < 0) return 0;
  if (size != buffer->capacity) {
    char* resized = static_cast<char*>(std::realloc(buffer->text, static_cast<size_t>(size)));
    if (resized == nullptr) return 0;
    buffer->text = resized;
    buffer->capacity = static_cast<int32_t>(size);
  }
  buffer->length = n;
  return 1;
}

void xml_text_buffer_release(xml_text_buffer_t* buffer) {
  if (buffer->pooled) {
    xml_block_pool_release(buffer->pool, buffer->text);
  } else {
    std::free(buffer->text);
  }
  // The cleared fields make a second release harmless and let the buffer be filled again, now on
  // the heap with the same block size.
  buffer->text = nullptr;
  buffer->pool = nullptr;
  buffer->pooled = 0;
  buffer->length = 0;
  buffer->capacity = 0;
}

xml_item_vector_t* xml_item_vector_create(xml_item_vector_t** out, int32_t initial_capacity,
                                          int32_t item_size) {
  if (out != nullptr) *out = nullptr;
  if (item_size <= 0 || initial_capacity < 0) return nullptr;
  auto* v = static_cast<xml_item_vector_t*>(std::calloc(1, sizeof(xml_item_vector_t)));
  if (v == nullptr) return nullptr;
  // StepsFor and SetCapacity read the step and the item size, so both are set before the first
  // allocation.
  v->capacity_step = 6;
  v->item_size = item_size;
  if (!SetCapacity(v, StepsFor(v, initial_capacity == 0 ? 6 : initial_capacity))) {
    std::free(v);
    return nullptr;
  }
  if (out != nullptr) *out = v;
  return v;
}

void* xml_item_vector_append(xml_item_vector_t* vector, const void* item) {
  if (vector->length >= vector->capacity) {
    // Capacity grows by one step at a time: a full vector of 6 goes to 12, then 18.
    if (!SetCapacity(vector, StepsFor(vector, static_cast<int64_t>(vector->length) + 1))) return nullptr;
  }
  char* slot = ItemAt(vector, vector->length);
  // A null item reserves the slot without initialising it; the caller fills it through the
  // returned pointer.
  if (item != nullptr) std::memcpy(slot, item, static_cast<size_t>(vector->item_size));
  ++vector->length;
  return slot;
}

void* xml_item_vector_insert(xml_item_vector_t* vector, int32_t index, const void* item) {
  if (index == 0 && vector->length == 0) return xml_item_vector_append(vector, item);
  // An index equal to length is refused unless the vector is empty; adding at the end is the job
  // of append.
  if (index < 0 || index >= vector->length) return nullptr;
  if (vector->length >= vector->capacity) {
    if (!SetCapacity(vector, StepsFor(vector, static_cast<int64_t>(vector->length) + 1))) return nullptr;
  }
  // The slot is computed after growing, because realloc may have moved the items.
  char* slot = ItemAt(vector, index);
  // The ranges overlap, hence memmove. Inserting at 1 in a vector of 4 shifts 3 items up.
  std::memmove(slot + vector->item_size, slot,
               static_cast<size_t>(vector->length - index) * static_cast<size_t>(vector->item_size));
  if (item != nullptr) std::memcpy(slot, item, static_cast<size_t>(vector->item_size));
  ++vector->length;
  return slot;
}

void* xml_item_vector_get(const xml_item_vector_t* vector, int32_t index) {
  if (vector == nullptr || index < 0 || index >= vector->length) return nullptr;
  return ItemAt(vector, index);
}

int xml_item_vector_remove(xml_item_vector_t* vector, int32_t index) {
  if (index < 0 || index >= vector->length) return 0;
  char* slot = ItemAt(vector, index);
  std::memmove(slot, slot + vector->item_size,
               static_cast<size_t>(vector->length - index - 1) * static_cast<size_t>(vector->item_size));
  --vector->length;
  // Storage shrinks with the length, so item pointers may go stale here too. A 0 from this line
  // means the reallocation failed, while the item is already gone.
  return SetCapacity(vector, StepsFor(vector, vector->length)) ? 1 : 0;
}

int xml_item_vector_resize(xml_item_vector_t* vector, int32_t n) {
  if (n < 0) return 0;
  if (n == 0) {
    vector->length = 0;
    return SetCapacity(vector, StepsFor(vector, 0)) ? 1 : 0;
  }
  // Sets room for n items and cuts a longer length, but never raises length; new items still come
  // in through append or insert.
  if (!SetCapacity(vector, StepsFor(vector, n))) return 0;
  if (vector->length > n) vector->length = n;
  return 1;
}

void xml_item_vector_free(xml_item_vector_t* vector) {
  if (vector == nullptr) return;
  // Only the item array is freed; memory that the items themselves point to stays with the caller.
  std::free(vector->items);
  std::free(vector);
}

// A block holds the link to the block allocated before it, then its items; a free item
// holds the link to the next free item in its first word. Items are rounded to whole
// link words so that every link is aligned.
xml_block_pool_t* xml_block_pool_create(uint32_t item_size, uint32_t items_per_block) {
  if (items_per_block == 0) return nullptr;
  constexpr uint32_t kLink = sizeof(void*);
  // With 8-byte pointers an item size of 20 becomes 24, and 10 such items need a block of 8 + 240
  // = 248 bytes. The 64-bit product cannot wrap for any 32-bit inputs, so the limit check below is
  // reliable.
  uint64_t size = item_size < kLink ? kLink : item_size;
  size = (size + kLink - 1) / kLink * kLink;
  const uint64_t block = kLink + size * items_per_block;
  if (block > std::numeric_limits<uint32_t>::max()) return nullptr;
  auto* pool = static_cast<xml_block_pool_t*>(std::calloc(1, sizeof(xml_block_pool_t)));
  if (pool == nullptr) return nullptr;
  pool->item_size = static_cast<uint32_t>(size);
  pool->items_per_block = items_per_block;
  pool->block_size = static_cast<uint32_t>(block);
  return pool;
}

void* xml_block_pool_alloc(xml_block_pool_t* pool) {
  // Blocks are allocated only when the free list is empty, so a new pool holds none.
  if (pool->free_head == nullptr) {
    char* block = static_cast<char*>(std::malloc(pool->block_size));
    if (block == nullptr) return nullptr;
    std::memcpy(block, &pool->block_head, sizeof(void*));
    pool->block_head = block;
    ++pool->blocks;
    // Chain the items so that the first one of the block is handed out first.
    char* items = block + sizeof(void*);
    // Runs from the last item to the first, each linking to the one chained before it. With 3
    // items the order is 2, 1, 0, leaving item 0 at the head.
    for (uint32_t i = pool->items_per_block; i-- > 0;) {
      char* item = items + static_cast<size_t>(i) * pool->item_size;
      std::memcpy(item, &pool->free_head, sizeof(void*));
      pool->free_head = item;
    }
    pool->items_allocated += pool->items_per_block;
    pool->items_free += pool->items_per_block;
  }
  void* item = pool->free_head;
  // The next link is read out of the item before it is handed over. The item is not cleared, so
  // its first word still holds that link.
  std::memcpy(&pool->free_head, item, sizeof(void*));
  --pool->items_free;
  return item;
}

void xml_block_pool_release(xml_block_pool_t* pool, void* item) {
  // The count only stops a release when no item is handed out; the caller must pass an item of
  // this pool, and pass it once.
  if (item == nullptr || pool->items_free >= pool->items_allocated) return;
  std::memcpy(item, &pool->free_head, sizeof(void*));
  pool->free_head = item;
  ++pool->items_free;
}

void xml_block_pool_free(xml_block_pool_t* pool) {
  if (pool == nullptr) return;
  void* block = pool->block_head;
  while (block != nullptr) {
    void* previous;
    // The link lies inside the block, so it has to be read before the block is freed. Items still
    // handed out become invalid along with their blocks.
    std::memcpy(&previous, block, sizeof(void*));
    std::free(block);
    block = previous;
  }
  std::free(pool);
}
