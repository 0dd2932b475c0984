/*
 * Checks capacity arithmetic, boundary results and ownership for three C containers: a growable
 * text buffer, a vector of fixed-size items and a pool that hands out items from blocks. The tests
 * drive them through their C functions and read the struct fields directly, so field values such
 * as capacity and items_free are part of the tested contract. Buffer and pool meet in the pooled
 * tests, where a buffer borrows one pool item and returns it on outgrowing it; the buffer is
 * released before its pool is freed.
 */
#include "libparsifal/xml_containers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(XmlTextBuffer, GrowsInWholeBlocks) {
  xml_text_buffer_t b;
  ASSERT_EQ(xml_text_buffer_init(&b, 256, 0), 1);
  EXPECT_EQ(b.capacity, 0);
  ASSERT_NE(xml_text_buffer_append_char(&b, 'x'), nullptr);
  EXPECT_EQ(b.capacity, 256);
  const std::string more(255, 'y');
  // 1 + 255 characters fill the block of 256 exactly. No room is kept back for a terminator, so
  // the capacity stays at 256 until one more character arrives.
  ASSERT_NE(xml_text_buffer_append(&b, more.data(), 255), nullptr);
  EXPECT_EQ(b.length, 256);
  EXPECT_EQ(b.capacity, 256);
  ASSERT_NE(xml_text_buffer_append_char(&b, 'z'), nullptr);
  EXPECT_EQ(b.capacity, 512);
  // The terminator is written only when the text is asked for, and length does not count it.
  const char* text = xml_text_buffer_text(&b);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::strlen(text), 257u);
  EXPECT_EQ(text[0], 'x');
  EXPECT_EQ(text[256], 'z');
  xml_text_buffer_release(&b);
  EXPECT_EQ(b.text, nullptr);
  EXPECT_EQ(b.length, 0);
  EXPECT_EQ(b.capacity, 0);
}

TEST(XmlTextBuffer, TextOfEmptyBufferAllocatesOneBlock) {
  xml_text_buffer_t b;
  xml_text_buffer_init(&b, 64, 0);
  // Even an empty text needs a byte for its terminator, so this call allocates the first block of
  // 64 while length stays 0.
  const char* text = xml_text_buffer_text(&b);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(b.capacity, 64);
  EXPECT_EQ(b.length, 0);
  xml_text_buffer_release(&b);
}

TEST(XmlTextBuffer, InitialSizeIsRoundedToBlocks) {
  xml_text_buffer_t b;
  // With blocks of 100, an initial size of 150 takes two blocks, hence 200.
  xml_text_buffer_init(&b, 100, 150);
  EXPECT_EQ(b.capacity, 200);
  xml_text_buffer_release(&b);
}

TEST(XmlTextBuffer, SetLengthShrinksHeapStorage) {
  xml_text_buffer_t b;
  xml_text_buffer_init(&b, 16, 0);
  EXPECT_EQ(xml_text_buffer_set_length(&b, 5), 1);  // no storage: nothing changes
  EXPECT_EQ(b.length, 0);
  const std::string text(40, 'a');
  xml_text_buffer_append(&b, text.data(), 40);
  EXPECT_EQ(b.capacity, 48);
  // 40 characters in blocks of 16 took three blocks (48). Cutting to 0 gives back two of them and
  // keeps one, so the storage does not disappear.
  EXPECT_EQ(xml_text_buffer_set_length(&b, 0), 1);
  EXPECT_EQ(b.length, 0);
  EXPECT_EQ(b.capacity, 16);
  EXPECT_EQ(xml_text_buffer_set_length(&b, -1), 0);
  xml_text_buffer_release(&b);
}

TEST(XmlTextBuffer, PooledBufferMovesToHeapAndFreesItsItem) {
  xml_block_pool_t* pool = xml_block_pool_create(128, 8);
  ASSERT_NE(pool, nullptr);
  xml_text_buffer_t b;
  // The pool's items hold 128 bytes. Taking one makes the pool allocate its first block of eight,
  // which leaves seven free.
  ASSERT_EQ(xml_text_buffer_init_pooled(&b, 64, 16, pool), 1);
  EXPECT_EQ(b.pooled, 1);
  EXPECT_EQ(pool->items_free, 7u);
  const std::string first(128, 'p');
  ASSERT_NE(xml_text_buffer_append(&b, first.data(), 128), nullptr);
  EXPECT_EQ(b.pooled, 1);  // exactly the item size still fits
  EXPECT_EQ(xml_text_buffer_set_length(&b, 129), 0);  // longer than the item: refused
  // The 129th character no longer fits the item. The text is copied to the heap, 129 rounds up to
  // three blocks of 64 (192), and the item goes back, so all eight are free again.
  ASSERT_NE(xml_text_buffer_append_char(&b, 'q'), nullptr);
  EXPECT_EQ(b.pooled, 0);
  EXPECT_EQ(b.capacity, 192);
  EXPECT_EQ(pool->items_free, 8u);
  const char* text = xml_text_buffer_text(&b);
  EXPECT_EQ(std::string(text), first + "q");
  xml_text_buffer_release(&b);
  xml_block_pool_free(pool);
}

TEST(XmlTextBuffer, PooledInitFallsBackToHeapForLargeInitialSize) {
  xml_block_pool_t* pool = xml_block_pool_create(32, 2);
  xml_text_buffer_t b;
  // 100 characters exceed the 32-byte item, so the buffer starts on the heap with two blocks of
  // 64, and the pool does not allocate a block at all.
  ASSERT_EQ(xml_text_buffer_init_pooled(&b, 64, 100, pool), 1);
  EXPECT_EQ(b.pooled, 0);
  EXPECT_EQ(b.capacity, 128);
  EXPECT_EQ(pool->blocks, 0u);
  xml_text_buffer_release(&b);
  xml_block_pool_free(pool);
}

struct Item {
  int a;
  int b;
};

TEST(XmlItemVector, CreateAppendInsertGet) {
  xml_item_vector_t* v = nullptr;
  // An initial capacity of 0 selects the default of 6, which also becomes the growth step.
  ASSERT_NE(xml_item_vector_create(&v, 0, sizeof(Item)), nullptr);
  EXPECT_EQ(v->capacity, 6);
  EXPECT_EQ(v->capacity_step, 6);
  // The seventh item exceeds the first six slots, and one more step gives 12.
  for (int i = 0; i < 7; ++i) {
    Item item{i, i * 10};
    ASSERT_NE(xml_item_vector_append(v, &item), nullptr);
  }
  EXPECT_EQ(v->length, 7);
  EXPECT_EQ(v->capacity, 12);
  Item front{-1, -1};
  // Inserting shifts the later items up by one: the item with a == 0 moves to index 1 and the one
  // with a == 6 to index 7. The returned pointer addresses the new item's slot.
  auto* inserted = static_cast<Item*>(xml_item_vector_insert(v, 0, &front));
  ASSERT_NE(inserted, nullptr);
  EXPECT_EQ(inserted->a, -1);
  EXPECT_EQ(static_cast<Item*>(xml_item_vector_get(v, 1))->a, 0);
  EXPECT_EQ(static_cast<Item*>(xml_item_vector_get(v, 7))->a, 6);
  EXPECT_EQ(xml_item_vector_insert(v, 8, &front), nullptr);  // index == length
  EXPECT_EQ(xml_item_vector_insert(v, -1, &front), nullptr);
  EXPECT_EQ(xml_item_vector_get(v, -1), nullptr);
  EXPECT_EQ(xml_item_vector_get(v, v->length), nullptr);
  xml_item_vector_free(v);
}

TEST(XmlItemVector, InsertAtZeroOfEmptyVectorAppends) {
  xml_item_vector_t* v = nullptr;
  xml_item_vector_create(&v, 3, sizeof(Item));
  Item item{5, 6};
  // Index 0 equals the length here and is accepted, but only because the vector is empty. With one
  // item, index 1 is refused again.
  ASSERT_NE(xml_item_vector_insert(v, 0, &item), nullptr);
  EXPECT_EQ(v->length, 1);
  EXPECT_EQ(xml_item_vector_insert(v, 1, &item), nullptr);
  xml_item_vector_free(v);
}

TEST(XmlItemVector, RemoveShrinksToWholeSteps) {
  xml_item_vector_t* v = nullptr;
  xml_item_vector_create(&v, 0, sizeof(Item));
  Item item{1, 2};
  xml_item_vector_append(v, &item);
  EXPECT_EQ(xml_item_vector_remove(v, 1), 0);
  EXPECT_EQ(xml_item_vector_remove(v, 0), 1);
  EXPECT_EQ(v->length, 0);
  EXPECT_EQ(v->capacity, 6);
  for (int i = 0; i < 13; ++i) {
    item.a = i;
    xml_item_vector_append(v, &item);
  }
  // 13 items need three steps of 6. Removing one leaves 12, which fit two steps exactly, so a step
  // is given back and the remaining items move down by one index.
  EXPECT_EQ(v->capacity, 18);
  ASSERT_EQ(xml_item_vector_remove(v, 0), 1);
  EXPECT_EQ(v->capacity, 12);
  EXPECT_EQ(static_cast<Item*>(xml_item_vector_get(v, 0))->a, 1);
  EXPECT_EQ(static_cast<Item*>(xml_item_vector_get(v, 11))->a, 12);
  xml_item_vector_free(v);
}

TEST(XmlItemVector, Resize) {
  xml_item_vector_t* v = nullptr;
  xml_item_vector_create(&v, 0, sizeof(Item));
  // The step is changed after creation, when the capacity is already 6. Shrinking then rounds to
  // the new step: 5 items need two steps of 4, and 0 items still keep one.
  v->capacity_step = 4;
  Item item{1, 2};
  for (int i = 0; i < 10; ++i) xml_item_vector_append(v, &item);
  ASSERT_EQ(xml_item_vector_resize(v, 5), 1);
  EXPECT_EQ(v->length, 5);
  EXPECT_EQ(v->capacity, 8);
  ASSERT_EQ(xml_item_vector_resize(v, 0), 1);
  EXPECT_EQ(v->length, 0);
  EXPECT_EQ(v->capacity, 4);
  xml_item_vector_free(v);
}

TEST(XmlBlockPool, SecondBlockForNinthItemHeld) {
  xml_block_pool_t* pool = xml_block_pool_create(10, 8);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->blocks, 0u);
  EXPECT_EQ(pool->item_size % 4, 0u);
  EXPECT_GE(pool->item_size, 10u);
  std::vector<void*> items;
  for (int i = 0; i < 8; ++i) items.push_back(xml_block_pool_alloc(pool));
  EXPECT_EQ(pool->blocks, 1u);
  // The ninth item forces a second block of eight: 16 allocated, 9 held, 7 free.
  items.push_back(xml_block_pool_alloc(pool));
  EXPECT_EQ(pool->blocks, 2u);
  EXPECT_EQ(pool->items_allocated, 16u);
  EXPECT_EQ(pool->items_free, 7u);
  // Items are distinct and usable.
  for (size_t i = 0; i < items.size(); ++i) std::memset(items[i], static_cast<int>(i), 10);
  for (void* item : items) xml_block_pool_release(pool, item);
  EXPECT_EQ(pool->items_free, 16u);
  // A release beyond the number allocated is ignored.
  xml_block_pool_release(pool, items[0]);
  EXPECT_EQ(pool->items_free, 16u);
  // Freed items come back before a new block is taken.
  for (int i = 0; i < 16; ++i) xml_block_pool_alloc(pool);
  EXPECT_EQ(pool->blocks, 2u);
  xml_block_pool_free(pool);
}

}  // namespace
