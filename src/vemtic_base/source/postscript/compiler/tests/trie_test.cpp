/*
 * Checks the trie through its C functions: insertion, look-up, removal, copying and the byte form
 * written and read back. Insertion stores the caller's pointer, while reading the byte form
 * allocates a block for each value. That decides the second argument of trie_destroy: 1 for tries
 * that were read back, 0 for those that point at a test's own variables, which must not be freed.
 * Look-ups answer 1 or 0 for found or not, and an error code for a null trie.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "trieAdapter.h"

namespace {

// A second insertion under the same key still returns 0, so only the look-up shows that the first
// pointer stayed. Keys match exactly: neither another case nor a mere prefix is found.
TEST(Trie, InsertKeepsFirstValue) {
  trie_adapter_t* trie = nullptr;
  ASSERT_EQ(trie_create(&trie), 0u);
  int first = 1;
  int second = 2;
  EXPECT_EQ(trie_insert("moveto", trie, &first, sizeof first), 0u);
  EXPECT_EQ(trie_insert("moveto", trie, &second, sizeof second), 0u);
  void* data = nullptr;
  uint16_t size = 0;
  EXPECT_EQ(trie_lookup("moveto", trie, &data, &size), 1u);
  EXPECT_EQ(data, &first);
  EXPECT_EQ(trie_lookup("Moveto", trie, &data, &size), 0u);
  EXPECT_EQ(trie_lookup("movet", trie, &data, &size), 0u);
  EXPECT_TRUE(trie_contains("moveto", trie));
  EXPECT_EQ(trie_remove("moveto", trie), 1u);
  EXPECT_EQ(trie_remove("moveto", trie), 0u);
  EXPECT_FALSE(trie_contains("moveto", trie));
  EXPECT_EQ(trie_destroy(&trie, 0), 0u);
  EXPECT_EQ(trie, nullptr);
}

// Look-up, insertion and the byte form report a null trie as an error, while trie_contains and
// trie_remove treat it as a key not found. The failing calls return before they write their
// output, so nothing needs destroying.
TEST(Trie, NullArguments) {
  EXPECT_EQ(trie_lookup("x", nullptr, nullptr, nullptr), TRIE_ERR_NULL);
  EXPECT_EQ(trie_insert("x", nullptr, nullptr, 0), TRIE_ERR_NULL);
  EXPECT_FALSE(trie_contains("x", nullptr));
  EXPECT_EQ(trie_remove("x", nullptr), 0u);
  trie_buffer_t* buffer = nullptr;
  EXPECT_EQ(trie_serialize(&buffer, nullptr), TRIE_ERR_NULL);
  trie_adapter_t* out = nullptr;
  EXPECT_EQ(trie_deserialize(nullptr, &out), TRIE_ERR_NULL);
  EXPECT_EQ(trie_copy(&out, nullptr), TRIE_ERR_NULL);
}

TEST(Trie, SerialisesInKeyOrder) {
  trie_adapter_t* trie = nullptr;
  ASSERT_EQ(trie_create(&trie), 0u);
  const uint8_t value[2] = {0xAA, 0xBB};
  trie_insert("b", trie, const_cast<uint8_t*>(value), 2);
  trie_insert_empty("ab", trie);
  // Each element takes 4 bytes of key length, the key, 2 bytes of value size and the value: 8 for
  // "ab" without a value and 9 for "b" with two bytes.
  EXPECT_EQ(trie_serialized_size(trie), 17u);
  trie_buffer_t* buffer = nullptr;
  ASSERT_EQ(trie_serialize(&buffer, trie), 0u);
  const std::vector<uint8_t> bytes(buffer->data, buffer->data + buffer->size);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{2, 0, 0, 0, 'a', 'b', 0, 0, 1, 0, 0, 0, 'b', 2, 0, 0xAA, 0xBB}));

  trie_adapter_t* copy = nullptr;
  ASSERT_EQ(trie_deserialize(buffer, &copy), 0u);
  void* data = nullptr;
  // Starts at 99 so that the 0 expected below must have been written by the look-up.
  uint16_t size = 99;
  EXPECT_EQ(trie_lookup("ab", copy, &data, &size), 1u);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(trie_lookup("b", copy, &data, &size), 1u);
  ASSERT_EQ(size, 2u);
  EXPECT_EQ(std::memcmp(data, value, 2), 0);
  trie_destroy(&copy, 1);
  trie_buffer_free(&buffer);
  trie_destroy(&trie, 0);
}

TEST(Trie, ByteFormLengthsAreChecked) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t keptElements;
  };
  const Case cases[] = {
      {"key_128", {128, 0, 0, 0}, 0},
      {"key_past_end", {5, 0, 0, 0, 'a', 'b'}, 0},
      {"value_past_end", {1, 0, 0, 0, 'a', 9, 0, 1, 2}, 0},
      {"size_cut", {1, 0, 0, 0, 'a', 0}, 0},
      {"second_element_bad", {1, 0, 0, 0, 'a', 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = c.bytes;
    trie_buffer_t buffer{static_cast<uint32_t>(bytes.size()), bytes.data()};
    trie_adapter_t* trie = nullptr;
    EXPECT_EQ(trie_deserialize(&buffer, &trie), TRIE_ERR_BAD_BUFFER);
    // A failed read still hands out the trie with the elements read before the bad one, so the
    // caller has to destroy it on this path too.
    ASSERT_NE(trie, nullptr);
    EXPECT_EQ(trie_count(trie), c.keptElements);
    trie_destroy(&trie, 1);
  }
}

TEST(Trie, EmptyBufferGivesEmptyTrieAndDuplicatesAreDropped) {
  // A null pointer is accepted here only because the size is 0.
  trie_buffer_t empty{0, nullptr};
  trie_adapter_t* trie = nullptr;
  ASSERT_EQ(trie_deserialize(&empty, &trie), 0u);
  EXPECT_EQ(trie_count(trie), 0u);
  trie_destroy(&trie, 1);
  std::vector<uint8_t> bytes = {1, 0, 0, 0, 'a', 1, 0, 7, 1, 0, 0, 0, 'a', 1, 0, 8};
  trie_buffer_t twice{static_cast<uint32_t>(bytes.size()), bytes.data()};
  ASSERT_EQ(trie_deserialize(&twice, &trie), 0u);
  void* data = nullptr;
  ASSERT_EQ(trie_lookup("a", trie, &data, nullptr), 1u);
  EXPECT_EQ(*static_cast<uint8_t*>(data), 7);
  trie_destroy(&trie, 1);
}

// Keys and values stay paired through removals and keys added again: the byte form carries each
// live key with its own value, and a trie read back from it finds every one.
TEST(Trie, ManyKeysRemovedAndAddedAgainKeepTheirValues) {
  trie_adapter_t* trie = nullptr;
  ASSERT_EQ(trie_create(&trie), 0u);
  constexpr int kCount = 3000;
  // Twice as many values as keys, so that a key added again gets a different value, kCount + i.
  // The trie keeps pointers into this vector, so it must not grow after the first insertion.
  std::vector<uint16_t> values(2 * kCount);
  for (int i = 0; i < 2 * kCount; ++i) values[i] = static_cast<uint16_t>(i);
  auto key = [](int i) { return "k" + std::to_string(i); };
  for (int i = 0; i < kCount; ++i) trie_insert(key(i).c_str(), trie, &values[i], sizeof(uint16_t));
  for (int i = 0; i < kCount; i += 3) ASSERT_EQ(trie_remove(key(i).c_str(), trie), 1u);
  for (int i = 0; i < kCount; i += 6) trie_insert(key(i).c_str(), trie, &values[kCount + i], sizeof(uint16_t));
  // Every third key is removed and every sixth added again: key 6 now has 3006, key 3 is gone (-1)
  // and key 4 still has 4. The count is 3000 - 1000 + 500 = 2500.
  auto expected = [](int i) -> int { return i % 6 == 0 ? kCount + i : (i % 3 == 0 ? -1 : i); };
  EXPECT_EQ(trie_count(trie), static_cast<uint32_t>(kCount - kCount / 3 + kCount / 6));

  trie_buffer_t* buffer = nullptr;
  ASSERT_EQ(trie_serialize(&buffer, trie), 0u);
  trie_adapter_t* copy = nullptr;
  ASSERT_EQ(trie_deserialize(buffer, &copy), 0u);
  for (trie_adapter_t* t : {trie, copy}) {
    for (int i = 0; i < kCount; ++i) {
      void* data = nullptr;
      uint16_t size = 0;
      const uint32_t found = trie_lookup(key(i).c_str(), t, &data, &size);
      if (expected(i) < 0) {
        EXPECT_EQ(found, 0u) << key(i);
        continue;
      }
      ASSERT_EQ(found, 1u) << key(i);
      ASSERT_EQ(size, sizeof(uint16_t));
      uint16_t value = 0;
      std::memcpy(&value, data, sizeof value);
      EXPECT_EQ(value, expected(i)) << key(i);
    }
  }
  trie_destroy(&copy, 1);
  trie_buffer_free(&buffer);
  trie_destroy(&trie, 0);
}

// A copy has its own elements but the same value pointers. With values on the heap, only one of
// the two tries may free them.
TEST(Trie, CopySharesValues) {
  trie_adapter_t* trie = nullptr;
  trie_create(&trie);
  int v = 5;
  trie_insert("k", trie, &v, sizeof v);
  trie_adapter_t* copy = nullptr;
  ASSERT_EQ(trie_copy(&copy, trie), 0u);
  void* data = nullptr;
  EXPECT_EQ(trie_lookup("k", copy, &data, nullptr), 1u);
  EXPECT_EQ(data, &v);
  trie_destroy(&copy, 0);
  trie_destroy(&trie, 0);
}

}  // namespace
