#pragma once
// A growable array of fixed-size items whose items never move: storage grows by whole
// chunks linked in a chain, so item pointers stay valid while the list grows.
#include <cstddef>
#include <cstdint>

#include "display_osal/base_types.h"
#include "syscheck/errorcode.h"

struct chunklist_chunk_t;

struct chunklist_t {
  uint32_t items_per_chunk;
  uint32_t capacity;   // items in all chunks so far
  uint32_t item_size;  // bytes
  uint32_t count;      // items in use
  chunklist_chunk_t* first;
};

// Items per chunk 0 counts as 1. Allocates the first chunk.
[[nodiscard]] errorcode_t chunklist_init(chunklist_t* list, uint32_t items_per_chunk, uint32_t item_size);
// The item at a 0-based index (zeroed when never appended); nullptr when the chain ends
// first. The index is not compared with the count.
void* chunklist_get(const chunklist_t* list, uint32_t index);
[[nodiscard]] errorcode_t chunklist_count(const chunklist_t* list, uint32_t* count);
// A new zeroed item at the end; nullptr for a null list or when memory runs out.
void* chunklist_append(chunklist_t* list);
// Frees every chunk and zeroes the list.
[[nodiscard]] errorcode_t chunklist_free(chunklist_t* list);
