// Chunk list: items never move while the list grows.
#include <gtest/gtest.h>

#include "utilities/chunklist.h"

namespace {

// The 64-bit member gives the record an alignment that the test below checks on an item of the
// second chunk.
struct Record {
  int64_t size;
  uint32_t time;
  char path[20];
};

// Holds the pointer to the first item across the append that exceeds the four items of the first
// chunk. Capacity must go from 4 to 8 while that pointer and its value stay good.
TEST(Chunklist, FifthAppendLinksASecondChunkAndItemsStayPut) {
  chunklist_t list;
  ASSERT_EQ(chunklist_init(&list, 4, sizeof(Record)), 0u);
  EXPECT_EQ(list.capacity, 4u);
  Record* first = static_cast<Record*>(chunklist_append(&list));
  ASSERT_NE(first, nullptr);
  first->size = 11;
  for (int i = 1; i < 4; ++i) static_cast<Record*>(chunklist_append(&list))->size = 11 + i;
  EXPECT_EQ(list.capacity, 4u);
  Record* fifth = static_cast<Record*>(chunklist_append(&list));
  ASSERT_NE(fifth, nullptr);
  fifth->size = 15;
  EXPECT_EQ(list.capacity, 8u);
  EXPECT_EQ(chunklist_get(&list, 0), first);
  EXPECT_EQ(first->size, 11);
  EXPECT_EQ(chunklist_get(&list, 4), fifth);
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(static_cast<Record*>(chunklist_get(&list, i))->size, 11 + i);
  uint32_t count = 0;
  EXPECT_EQ(chunklist_count(&list, &count), 0u);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(fifth) % alignof(Record), 0u);
  EXPECT_EQ(chunklist_free(&list), 0u);
  EXPECT_EQ(list.first, nullptr);
  EXPECT_EQ(list.count, 0u);
}

// Lookup is bounded by the chunks and not by the count: with one item appended, index 3 still
// gives a zeroed item, so callers must check the count themselves.
TEST(Chunklist, GetBeyondCountInsideTheLastChunkGivesAnItemNeverAppended) {
  chunklist_t list;
  ASSERT_EQ(chunklist_init(&list, 4, sizeof(int)), 0u);
  chunklist_append(&list);
  int* unused = static_cast<int*>(chunklist_get(&list, 3));
  ASSERT_NE(unused, nullptr);
  EXPECT_EQ(*unused, 0);
  EXPECT_EQ(chunklist_get(&list, 4), nullptr);  // the chain ends first
  EXPECT_EQ(chunklist_free(&list), 0u);
}

TEST(Chunklist, ZeroItemsPerChunkCountsAsOneAndNullArgumentsAreRefused) {
  chunklist_t list;
  ASSERT_EQ(chunklist_init(&list, 0, 8), 0u);
  EXPECT_EQ(list.items_per_chunk, 1u);
  // With one item per chunk each append links a new chunk, so 100 appends give a capacity of
  // exactly 100.
  for (int i = 0; i < 100; ++i) ASSERT_NE(chunklist_append(&list), nullptr);
  EXPECT_EQ(list.capacity, 100u);
  EXPECT_EQ(chunklist_free(&list), 0u);

  // A null list and a null output have separate error codes, while append can only answer with
  // nullptr.
  uint32_t count;
  EXPECT_EQ(chunklist_init(nullptr, 4, 4), CHUNKLIST_ERR_NULL_LIST);
  EXPECT_EQ(chunklist_count(nullptr, &count), CHUNKLIST_ERR_NULL_LIST);
  EXPECT_EQ(chunklist_count(&list, nullptr), CHUNKLIST_ERR_NULL_OUT);
  EXPECT_EQ(chunklist_free(nullptr), CHUNKLIST_ERR_NULL_LIST);
  EXPECT_EQ(chunklist_append(nullptr), nullptr);
}

}  // namespace
