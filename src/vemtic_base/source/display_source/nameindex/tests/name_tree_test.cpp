/*
 * Exercises the name tree through its C interface, checking results, error codes and, in places,
 * the exact node layout. The first fixture creates an empty tree per test and frees it afterwards.
 * The second one fills that tree with six keys and heap values, then packs it into one memory
 * block, the image, which is opened, relocated, extended, repacked or damaged. The image tests
 * compare an opened image with the source tree, so the source must outlive the comparison. Offsets
 * written as numbers, such as 24 and 20, pin the binary layout, and a layout change has to be
 * carried into them.
 */
#include "nameindex/name_tree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "vemtic_crc/crc.h"

namespace {

// Makes a distinct marker pointer out of a number. It is only compared, not dereferenced, so tests
// using it must not call the variants that free values.
void* Value(int n) { return reinterpret_cast<void*>(static_cast<uintptr_t>(n)); }

// Collects the keys in walk order by asking for each position. Positions start at 1, because 0
// yields an empty string. Keys of 256 characters or more would come back cut by the buffer.
std::vector<std::string> Keys(name_tree_t tree) {
  std::vector<std::string> keys;
  char buffer[256];
  for (uint32_t i = 1; i <= name_tree_count_keys(tree); ++i) {
    name_tree_key_at(i, buffer, sizeof(buffer), tree);
    keys.emplace_back(buffer);
  }
  return keys;
}

class NameTree : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(name_tree_create(&tree_), 0u); }
  // A test may free the tree itself, which sets the pointer to null; the check avoids a second
  // free, which would answer an error code.
  void TearDown() override {
    if (tree_ != nullptr) {
      EXPECT_EQ(name_tree_free(&tree_), 0u);
    }
  }
  name_tree_t tree_ = nullptr;
};

// The fragments are read directly because the split is what is under test: "ab" and "ac" must
// become one node "a" with the children "b" and "c".
TEST_F(NameTree, CommonPrefixSharesANode) {
  ASSERT_EQ(name_tree_insert("ab", tree_, Value(1), 1), 0u);
  ASSERT_EQ(name_tree_insert("ac", tree_, Value(2), 2), 0u);
  // dummy, then a with the child level b, c
  name_tree_node_t* a = tree_->sibling;
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->fragment, "a");
  // No key ends at "a", so the node exists but a lookup of "a" fails.
  EXPECT_EQ(a->end, 0);
  ASSERT_NE(a->child, nullptr);
  EXPECT_STREQ(a->child->fragment, "b");
  ASSERT_NE(a->child->sibling, nullptr);
  EXPECT_STREQ(a->child->sibling->fragment, "c");
  EXPECT_EQ(name_tree_find("a", tree_, nullptr, nullptr), 0);
  void* v = nullptr;
  uint16_t size = 0;
  EXPECT_EQ(name_tree_find("ab", tree_, &v, &size), 1);
  EXPECT_EQ(v, Value(1));
  EXPECT_EQ(size, 1);
  // The four nodes are the dummy, a, b and c. The dummy counts as a node, while the levels are
  // two: the one with a and the one with b and c.
  EXPECT_EQ(name_tree_count_nodes(tree_), 4u);
  EXPECT_EQ(name_tree_count_levels(tree_), 2u);
}

// Inserting "ab" after "abc" cuts the node "abc" in two. The front part takes the new value, and
// the old value has to move down with the rest "c".
TEST_F(NameTree, ShorterKeySplitsANode) {
  ASSERT_EQ(name_tree_insert("abc", tree_, Value(1), 0), 0u);
  ASSERT_EQ(name_tree_insert("ab", tree_, Value(2), 0), 0u);
  name_tree_node_t* ab = tree_->sibling;
  EXPECT_STREQ(ab->fragment, "ab");
  EXPECT_EQ(ab->end, 1);
  EXPECT_EQ(ab->value, Value(2));
  ASSERT_NE(ab->child, nullptr);
  EXPECT_STREQ(ab->child->fragment, "c");
  EXPECT_EQ(ab->child->value, Value(1));
  // A split with a different continuation: both keys below the common part.
  ASSERT_EQ(name_tree_insert("abd", tree_, Value(3), 0), 0u);
  // This cuts "ab" again: "a" becomes an inner node over "b" and "xe", and "b" keeps "c" and "d"
  // below it. The pointer ab is not used from here on, since the split may change what it refers
  // to.
  ASSERT_EQ(name_tree_insert("axe", tree_, Value(4), 0), 0u);
  EXPECT_EQ(Keys(tree_), (std::vector<std::string>{"ab", "abc", "abd", "axe"}));
  for (const char* k : {"ab", "abc", "abd", "axe"}) EXPECT_EQ(name_tree_contains(k, tree_), 1) << k;
  // The misses cover an inner node ("a"), a key running past a leaf ("abcd"), a stop inside a
  // fragment ("ax"), a fragment that is not at the top ("b") and the empty key.
  for (const char* k : {"a", "abcd", "ax", "b", ""}) EXPECT_EQ(name_tree_contains(k, tree_), 0) << k;
}

TEST_F(NameTree, DuplicateKeyKeepsFirstValue) {
  ASSERT_EQ(name_tree_add("key", tree_, Value(1), 0), 0u);
  EXPECT_EQ(name_tree_add("key", tree_, Value(2), 0), NAME_TREE_ERR_KEY_PRESENT);
  void* v = nullptr;
  ASSERT_EQ(name_tree_find("key", tree_, &v, nullptr), 1);
  EXPECT_EQ(v, Value(1));
  // An empty key and a null key give the same code, a null tree gives another one, and a lookup in
  // a null tree is a plain miss.
  EXPECT_EQ(name_tree_insert("", tree_, nullptr, 0), NAME_TREE_ERR_KEY_EMPTY);
  EXPECT_EQ(name_tree_add(nullptr, tree_, nullptr, 0), NAME_TREE_ERR_KEY_EMPTY);
  EXPECT_EQ(name_tree_add("x", nullptr, nullptr, 0), NAME_TREE_ERR_NODE_MEMORY);
  EXPECT_EQ(name_tree_find("key", nullptr, nullptr, nullptr), 0);
}

TEST_F(NameTree, RemoveKeepsInnerNodes) {
  EXPECT_EQ(name_tree_insert("ab", tree_, Value(1), 0), 0u);
  EXPECT_EQ(name_tree_insert("ac", tree_, Value(2), 0), 0u);
  const uint32_t nodes = name_tree_count_nodes(tree_);
  EXPECT_EQ(name_tree_remove("ab", tree_, nullptr), 1);
  EXPECT_EQ(name_tree_count_nodes(tree_), nodes - 1);  // b is freed, a stays
  EXPECT_EQ(name_tree_contains("ab", tree_), 0);
  EXPECT_EQ(name_tree_contains("ac", tree_), 1);
  EXPECT_STREQ(tree_->sibling->fragment, "a");
  // A second removal finds nothing and answers 0, so the return value tells whether a key was
  // really removed.
  EXPECT_EQ(name_tree_remove("ab", tree_, nullptr), 0);
  EXPECT_EQ(name_tree_remove("a", tree_, nullptr), 0);  // no key ends there
  // Removing a key whose node has a child leaves the node as an inner node.
  EXPECT_EQ(name_tree_insert("x", tree_, Value(3), 0), 0u);
  EXPECT_EQ(name_tree_insert("xy", tree_, Value(4), 0), 0u);
  EXPECT_EQ(name_tree_remove("x", tree_, nullptr), 1);
  EXPECT_EQ(name_tree_contains("xy", tree_), 1);
}

// The value comes from malloc because the tree releases it here. After the call the pointer text
// must not be used.
TEST_F(NameTree, RemoveAndFreeValue) {
  char* text = static_cast<char*>(std::malloc(8));
  std::strcpy(text, "record");
  EXPECT_EQ(name_tree_insert("t.c", tree_, text, 8), 0u);
  EXPECT_EQ(name_tree_remove_and_free_value("t.c", tree_, nullptr), 1);  // ASan reports a leak otherwise
  EXPECT_EQ(name_tree_count_keys(tree_), 0u);
}

// Siblings keep insertion order and are not sorted, and children come before the next sibling.
// Inserting "tbx" splits "tbl" into "tb" over "l" and "x", so "tbx" is walked before "other"
// although it was inserted later.
TEST_F(NameTree, KeyAtFollowsWalkOrder) {
  for (const char* k : {"tbl", "tbl.a", "tbl.#1", "other", "tbx"}) EXPECT_EQ(name_tree_insert(k, tree_, nullptr, 0), 0u);
  // The junk proves that position 0 writes an empty string rather than leaving the buffer alone.
  // Position 99, past the last key, does the same.
  char buffer[32] = "junk";
  name_tree_key_at(0, buffer, sizeof(buffer), tree_);
  EXPECT_STREQ(buffer, "");
  name_tree_key_at(1, buffer, sizeof(buffer), tree_);
  EXPECT_STREQ(buffer, "tbl");
  EXPECT_EQ(Keys(tree_), (std::vector<std::string>{"tbl", "tbl.a", "tbl.#1", "tbx", "other"}));
  name_tree_key_at(99, buffer, sizeof(buffer), tree_);
  EXPECT_STREQ(buffer, "");
  // A key longer than the buffer is cut to fit.
  char small[4];
  // Position 2 is "tbl.a"; four bytes hold three characters and the terminator, leaving "tbl".
  name_tree_key_at(2, small, sizeof(small), tree_);
  EXPECT_STREQ(small, "tbl");
  std::vector<std::string> seen;
  // The callback is a plain function pointer, so the lambda cannot capture. A static pointer
  // carries the local vector to it and is valid only while this test runs.
  static std::vector<std::string>* sink;
  sink = &seen;
  name_tree_for_each(buffer, sizeof(buffer),
                     [](uint32_t n, const char* key, void*, uint16_t) { sink->push_back(std::to_string(n) + key); },
                     tree_);
  EXPECT_EQ(seen, (std::vector<std::string>{"1tbl", "2tbl.a", "3tbl.#1", "4tbx", "5other"}));
}

TEST_F(NameTree, FreeCodes) {
  name_tree_t none = nullptr;
  EXPECT_EQ(name_tree_free(&none), NAME_TREE_ERR_FREE_NULL);
  EXPECT_EQ(name_tree_free(nullptr), NAME_TREE_ERR_FREE_NULL);
  name_tree_t with_values = nullptr;
  EXPECT_EQ(name_tree_create(&with_values), 0u);
  // These values are heap blocks because the call below frees them with the tree. The key "a" also
  // has a child, so values on inner positions are covered as well as those on leaves.
  EXPECT_EQ(name_tree_insert("a", with_values, std::malloc(4), 4), 0u);
  EXPECT_EQ(name_tree_insert("ab", with_values, std::malloc(4), 4), 0u);
  EXPECT_EQ(name_tree_free_with_values(&with_values), 0u);
  EXPECT_EQ(with_values, nullptr);
}

// The tree against a map under random inserts and removes.
TEST_F(NameTree, RandomOperationsAgreeWithAMap) {
  // The fixed seed makes a failure repeatable. Five characters and lengths of 1 to 6 make shared
  // prefixes, splits and repeated keys frequent.
  std::mt19937 rng(7);
  std::map<std::string, int> model;
  for (int step = 0; step < 4000; ++step) {
    std::string key;
    const int len = 1 + static_cast<int>(rng() % 6);
    for (int i = 0; i < len; ++i) key.push_back("abc.#"[rng() % 5]);
    // About one step in three removes. The map's erase count, 0 or 1, is the answer the tree must
    // give too.
    if (rng() % 3 == 0) {
      EXPECT_EQ(name_tree_remove(key.c_str(), tree_, nullptr), model.erase(key) ? 1 : 0) << key;
    } else {
      // Like the tree, emplace keeps the first value of a key that is already there, so the step
      // stored in the map stays the expected value.
      const bool fresh = model.emplace(key, step).second;
      // The offset of 1 keeps the value of step 0 from being a null pointer.
      EXPECT_EQ(name_tree_insert(key.c_str(), tree_, Value(step + 1), 0), fresh ? 0u : NAME_TREE_ERR_KEY_PRESENT);
      if (!fresh) continue;
    }
  }
  EXPECT_EQ(name_tree_count_keys(tree_), model.size());
  for (const auto& [key, step] : model) {
    void* v = nullptr;
    ASSERT_EQ(name_tree_find(key.c_str(), tree_, &v, nullptr), 1) << key;
    EXPECT_EQ(v, Value(step + 1));
  }
}

// ----- images -----

struct Record {
  char text[24];
};

// Fills the tree with values the fixture owns. The keys include a prefix of an earlier key ("Tab"
// after "Table") and nodes that both end a key and have children.
class TreeImage : public NameTree {
 protected:
  void SetUp() override {
    NameTree::SetUp();
    const char* keys[] = {"Table", "Table.Col", "Table.#1", "Tab", "Other", "Other.x"};
    int i = 0;
    for (const char* k : keys) {
      auto* r = static_cast<Record*>(std::malloc(sizeof(Record)));
      std::snprintf(r->text, sizeof(r->text), "v%d", i++);
      values_.push_back(r);
      // The size passed is the text with its terminator, for example 3 for "v0", and not the 24
      // bytes of the record. This is how much of the value an image has to carry.
      ASSERT_EQ(name_tree_insert(k, tree_, r, static_cast<uint16_t>(std::strlen(r->text) + 1)), 0u);
    }
  }
  void TearDown() override {
    // The plain tree free leaves the values alone, so they are released here, once each, from the
    // fixture's own list.
    NameTree::TearDown();
    for (Record* r : values_) std::free(r);
  }
  // Every key of the original tree is in the other one with an equal value text.
  void ExpectSameContent(name_tree_t other) {
    // Comparing the lists also proves the walk order and that the other tree has no extra keys.
    EXPECT_EQ(Keys(other), Keys(tree_));
    for (const std::string& k : Keys(tree_)) {
      void* v = nullptr;
      uint16_t size = 0;
      ASSERT_EQ(name_tree_find(k.c_str(), other, &v, &size), 1) << k;
      void* original = nullptr;
      name_tree_find(k.c_str(), tree_, &original, nullptr);
      EXPECT_STREQ(static_cast<const char*>(v), static_cast<const char*>(original)) << k;
      EXPECT_EQ(size, std::strlen(static_cast<const char*>(original)) + 1);
    }
  }
  std::vector<Record*> values_;
};

// Reads through memcpy, so the address needs no alignment and no type is aliased.
uint32_t Get32(const void* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// A base of 0 asks for an image whose links fit the address it was created at. Links are 32 bits
// wide, hence the casts of the address. The root link points just behind the 24-byte header.
TEST_F(TreeImage, LiveImageOpensInPlace) {
  name_tree_image_t* image = nullptr;
  ASSERT_EQ(name_tree_image_create(&image, 0, tree_), 0u);
  EXPECT_EQ(image->format, 3u);
  EXPECT_EQ(image->root, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(image)) + 24);
  EXPECT_EQ(image->base, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(image)));
  EXPECT_EQ(image->size % 4, 0u);
  const auto* bytes = reinterpret_cast<const uint8_t*>(image);
  // The header checksum covers bytes 4 to 23, leaving out the first word, and the body checksum
  // covers everything from byte 24 to the end.
  EXPECT_EQ(image->header_crc, crc32_memory(bytes + 4, 20, crc32_init()));
  EXPECT_EQ(image->body_crc, crc32_memory(bytes + 24, image->size - 24, crc32_init()));
  const uint32_t body_crc = image->body_crc;
  name_tree_t opened = nullptr;
  ASSERT_EQ(name_tree_image_open(image, &opened, 0), 0u);
  EXPECT_EQ(image->body_crc, body_crc);  // no relocation needed
  ExpectSameContent(opened);
  EXPECT_EQ(name_tree_image_close(&image), 0u);
  EXPECT_EQ(image, nullptr);
}

TEST_F(TreeImage, CorruptBodyIsRefusedUnlessCheckSkipped) {
  name_tree_image_t* image = nullptr;
  ASSERT_EQ(name_tree_image_create(&image, 0, tree_), 0u);
  uint8_t* bytes = reinterpret_cast<uint8_t*>(image);
  // Flip a fragment byte of the first real node.
  bytes[24 + 20 + 19] ^= 0x01;
  name_tree_t opened = nullptr;
  EXPECT_EQ(name_tree_image_open(image, &opened, 0), NAME_TREE_ERR_IMAGE_CRC);
  EXPECT_EQ(opened, nullptr);
  EXPECT_EQ(name_tree_image_open(image, &opened, 1), 0u);
  EXPECT_NE(opened, nullptr);
  EXPECT_EQ(name_tree_image_close(&image), 0u);
  // Header damage, format 2 and format 1 images.
  ASSERT_EQ(name_tree_image_create(&image, 0, tree_), 0u);
  bytes = reinterpret_cast<uint8_t*>(image);
  // Byte 5 lies in the range of the header checksum. The same exclusive-or afterwards restores it,
  // so the format tests start from an intact header.
  bytes[5] ^= 0x10;
  EXPECT_EQ(name_tree_image_open(image, &opened, 0), NAME_TREE_ERR_IMAGE_CRC);
  bytes[5] ^= 0x10;
  image->format = 2;
  // The checksum is renewed so that the format itself is the reason for the refusal, not a
  // mismatch.
  image->header_crc = crc32_memory(bytes + 4, 20, crc32_init());
  EXPECT_EQ(name_tree_image_open(image, &opened, 0), NAME_TREE_ERR_IMAGE_FORMAT);
  image->format = 1;
  // For format 1 the sum is taken from byte 8 to the end of the image. The answer must still be
  // the format code and not the checksum code.
  image->header_crc = crc32_memory(bytes + 8, image->size - 8, crc32_init());
  EXPECT_EQ(name_tree_image_open(image, &opened, 0), NAME_TREE_ERR_IMAGE_FORMAT);
  EXPECT_EQ(name_tree_image_free(&image), 0u);
  EXPECT_EQ(name_tree_image_free(&image), NAME_TREE_ERR_IMAGE_NULL);
  EXPECT_EQ(name_tree_image_close(nullptr), NAME_TREE_ERR_IMAGE_NULL);
  EXPECT_EQ(name_tree_image_open(nullptr, &opened, 0), NAME_TREE_ERR_IMAGE_OPEN_NULL);
  EXPECT_EQ(name_tree_image_create(&image, 0, nullptr), TRIE_ERR_NULL);
}

TEST_F(TreeImage, CopiedImageIsRelocated) {
  name_tree_image_t* image = nullptr;
  ASSERT_EQ(name_tree_image_create(&image, 0, tree_), 0u);
  // Copy to another address, as a file read back into memory would be.
  auto* copy = static_cast<name_tree_image_t*>(std::malloc(image->size));
  std::memcpy(copy, image, image->size);
  EXPECT_EQ(name_tree_image_free(&image), 0u);
  name_tree_t opened = nullptr;
  ASSERT_EQ(name_tree_image_open(copy, &opened, 0), 0u);
  EXPECT_EQ(copy->root, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(copy)) + 24);
  const auto* bytes = reinterpret_cast<const uint8_t*>(copy);
  // Relocation rewrites links inside the body and the root in the header, so both checksums must
  // have been renewed.
  EXPECT_EQ(copy->body_crc, crc32_memory(bytes + 24, copy->size - 24, crc32_init()));
  EXPECT_EQ(copy->header_crc, crc32_memory(bytes + 4, 20, crc32_init()));
  ExpectSameContent(opened);
  // Every value lies in the block.
  void* v = nullptr;
  name_tree_find("Table.Col", opened, &v, nullptr);
  EXPECT_GE(static_cast<uint8_t*>(v), reinterpret_cast<uint8_t*>(copy) + 24);
  EXPECT_LT(static_cast<uint8_t*>(v), reinterpret_cast<uint8_t*>(copy) + copy->size);
  EXPECT_EQ(name_tree_image_close(&copy), 0u);
}

TEST_F(TreeImage, StoredImageKeepsItsBaseUntilOpened) {
  name_tree_image_t* image = nullptr;
  // A base other than 0 writes links for that address instead of the block's own. The root becomes
  // 0x10000000 + 24 = 0x10000018.
  ASSERT_EQ(name_tree_image_create(&image, 0x10000000u, tree_), 0u);
  EXPECT_EQ(image->base, 0x10000000u);
  EXPECT_EQ(image->root, 0x10000018u);
  // The first node's sibling link is valid at the base.
  const uint8_t* first = reinterpret_cast<const uint8_t*>(image) + 24;
  // The first word of a node is its sibling link, here 0x1000002C, the node right behind the
  // dummy.
  EXPECT_EQ(Get32(first), 0x10000000u + 24 + 20);  // the dummy node occupies 20 bytes
  // Two images of the same tree at the same base are byte for byte equal.
  name_tree_image_t* again = nullptr;
  ASSERT_EQ(name_tree_image_create(&again, 0x10000000u, tree_), 0u);
  ASSERT_EQ(again->size, image->size);
  // Equality holds only if no heap address and no unset padding byte gets into an image.
  EXPECT_EQ(std::memcmp(again, image, image->size), 0);
  EXPECT_EQ(name_tree_image_free(&again), 0u);
  name_tree_t opened = nullptr;
  ASSERT_EQ(name_tree_image_open(image, &opened, 0), 0u);
  ExpectSameContent(opened);
  // Back to stored form at another base and open again.
  image->base = 0x20000000u;
  ASSERT_EQ(name_tree_image_relocate(image), 0u);
  EXPECT_EQ(image->root, 0x20000018u);
  EXPECT_EQ(Get32(first), 0x20000000u + 24 + 20);
  EXPECT_EQ(name_tree_image_close(&image), 0u);
}

TEST_F(TreeImage, ExtendRemoveAndRepack) {
  name_tree_image_t* image = nullptr;
  ASSERT_EQ(name_tree_image_create(&image, 0, tree_), 0u);
  name_tree_t opened = nullptr;
  ASSERT_EQ(name_tree_image_open(image, &opened, 0), 0u);
  char* added = static_cast<char*>(std::malloc(6));
  std::strcpy(added, "heap!");
  // The opened tree now mixes nodes and values from the block with ones from the heap.
  ASSERT_EQ(name_tree_insert("Tables", opened, added, 6), 0u);
  ASSERT_EQ(name_tree_insert("Ta", opened, nullptr, 0), 0u);  // splits a node copied from the image
  // The image is passed along so that a value inside the block can be told from a heap value; a
  // pointer into the block must not go to free.
  EXPECT_EQ(name_tree_remove_and_free_value("Other", opened, image), 1);  // its value lies in the block
  name_tree_image_t* repacked = nullptr;
  ASSERT_EQ(name_tree_image_repack(&repacked, image), 0u);
  name_tree_t second = nullptr;
  ASSERT_EQ(name_tree_image_open(repacked, &second, 0), 0u);
  EXPECT_EQ(name_tree_contains("Other", second), 0);
  EXPECT_EQ(name_tree_contains("Other.x", second), 1);
  void* v = nullptr;
  ASSERT_EQ(name_tree_find("Tables", second, &v, nullptr), 1);
  EXPECT_STREQ(static_cast<const char*>(v), "heap!");
  // Both hold seven keys: six from the fixture, plus "Tables" and "Ta", less "Other".
  EXPECT_EQ(name_tree_count_keys(second), name_tree_count_keys(opened));
  EXPECT_EQ(name_tree_image_close(&repacked), 0u);
  // Closing with values frees the heap value added after opening, not the block's.
  EXPECT_EQ(name_tree_image_close_and_free_values(&image), 0u);
  name_tree_image_t* none = nullptr;
  EXPECT_EQ(name_tree_image_repack(&none, nullptr), NAME_TREE_ERR_REPACK_NULL);
}

TEST_F(TreeImage, DamagedImagesNeverCrash) {
  name_tree_image_t* image = nullptr;
  ASSERT_EQ(name_tree_image_create(&image, 0, tree_), 0u);
  const uint32_t size = image->size;
  // The bytes are kept in a vector, so every round starts from the same undamaged image.
  std::vector<uint8_t> pristine(reinterpret_cast<uint8_t*>(image), reinterpret_cast<uint8_t*>(image) + size);
  EXPECT_EQ(name_tree_image_free(&image), 0u);
  std::mt19937 rng(3);
  for (int round = 0; round < 500; ++round) {
    auto* damaged = static_cast<name_tree_image_t*>(std::malloc(size));
    std::memcpy(damaged, pristine.data(), size);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(damaged);
    // Overwrites 1 to 4 bytes per round, always behind the header, so size and format stay true
    // while links, ends and texts may become nonsense.
    for (int k = 0; k < 1 + round % 4; ++k) bytes[24 + rng() % (size - 24)] = static_cast<uint8_t>(rng());
    name_tree_t opened = nullptr;
    // The checksum test is skipped, otherwise it would refuse nearly every round and the checks on
    // the structure would not be reached.
    const errorcode_t rc = name_tree_image_open(damaged, &opened, 1);
    if (rc == 0) {
      // The results are dropped because changed bytes may change the keys. The point is that an
      // accepted tree can be walked to the end.
      name_tree_count_keys(opened);
      name_tree_contains("Table", opened);
    } else {
      EXPECT_EQ(rc, NAME_TREE_ERR_IMAGE_CRC);
    }
    // A refused image still belongs to the caller and is closed the same way as an opened one.
    EXPECT_EQ(name_tree_image_close(&damaged), 0u);
  }
}

}  // namespace
