#pragma once
// Small containers the XML parser is built on, also used by its callers: a byte buffer
// that grows in whole blocks (and may start inside a pooled item), an array of
// fixed-size items that grows in whole steps, and a pool of fixed-size items.
// No locks: one owner thread per container.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct xml_block_pool_t xml_block_pool_t;

typedef struct xml_text_buffer_t {
  int32_t capacity;        // bytes of storage held
  int32_t block_size;      // growth unit
  int32_t length;          // bytes in use
  int32_t pooled;          // 1 while the storage is an item of a block pool
  char* text;              // storage, null when none; not NUL-terminated by itself
  xml_block_pool_t* pool;  // pool of a pooled buffer
} xml_text_buffer_t;

typedef struct xml_item_vector_t {
  int32_t length;
  int32_t capacity;
  int32_t capacity_step;
  int32_t item_size;
  void* items;
} xml_item_vector_t;

struct xml_block_pool_t {
  uint32_t item_size;        // requested size rounded up to whole link words
  uint32_t items_per_block;
  uint32_t items_allocated;  // items carved out of all blocks so far
  uint32_t items_free;
  uint32_t blocks;
  uint32_t block_size;       // bytes of one block: the link to the previous block, then the items
  void* free_head;
  void* block_head;
};

// Text buffer. Growth is always to the smallest multiple of the block size that holds
// the need (one block for a need of 0). Results of 0 / null mean "no memory".
int xml_text_buffer_init(xml_text_buffer_t* buffer, int32_t block_size, int32_t initial_size);
int xml_text_buffer_init_pooled(xml_text_buffer_t* buffer, int32_t block_size, int32_t initial_size,
                                xml_block_pool_t* pool);
char* xml_text_buffer_append(xml_text_buffer_t* buffer, const void* bytes, int32_t n);
char* xml_text_buffer_append_char(xml_text_buffer_t* buffer, char byte);
// The text with a NUL behind its length (the length is unchanged).
char* xml_text_buffer_text(xml_text_buffer_t* buffer);
int xml_text_buffer_set_length(xml_text_buffer_t* buffer, int32_t n);
void xml_text_buffer_release(xml_text_buffer_t* buffer);

// Item vector.
xml_item_vector_t* xml_item_vector_create(xml_item_vector_t** out, int32_t initial_capacity,
                                          int32_t item_size);
void* xml_item_vector_append(xml_item_vector_t* vector, const void* item);
void* xml_item_vector_insert(xml_item_vector_t* vector, int32_t index, const void* item);
void* xml_item_vector_get(const xml_item_vector_t* vector, int32_t index);
int xml_item_vector_remove(xml_item_vector_t* vector, int32_t index);
int xml_item_vector_resize(xml_item_vector_t* vector, int32_t n);
void xml_item_vector_free(xml_item_vector_t* vector);

// Block pool.
xml_block_pool_t* xml_block_pool_create(uint32_t item_size, uint32_t items_per_block);
void* xml_block_pool_alloc(xml_block_pool_t* pool);
void xml_block_pool_release(xml_block_pool_t* pool, void* item);
void xml_block_pool_free(xml_block_pool_t* pool);

#ifdef __cplusplus
}
#endif
