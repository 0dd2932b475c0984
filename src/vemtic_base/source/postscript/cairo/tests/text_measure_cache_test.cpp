// The table of remembered text extents: look-up by content, growth, forgetting and its limit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ps_cairo/text_measure_cache.h"

namespace {

cairo_text_extents_t Extents(double advance) { return cairo_text_extents_t{0, -7, advance, 7, advance, 0}; }

const cairo_text_extents_t* Find(const TextMeasureCache& cache, const std::string& text) {
  return cache.find(text.c_str(), text.size());
}

void Insert(TextMeasureCache& cache, const std::string& text, double advance) {
  cache.insert(text.c_str(), text.size(), Extents(advance));
}

// Texts that share a length, a prefix or their first eight bytes are told apart by content.
TEST(TextMeasureCache, TextsAreToldApartByContent) {
  const std::string texts[] = {"",         "A",          "B",         "AB",        "P001     1", "P001     2",
                               "P002     1", "12345678",  "12345679",  "123456789", "Öl 80°C",
                               "a text longer than sixteen bytes", "a text longer than sixteen bytez"};
  TextMeasureCache cache;
  EXPECT_EQ(Find(cache, "A"), nullptr);
  double advance = 1;
  for (const std::string& text : texts) Insert(cache, text, advance++);
  EXPECT_EQ(cache.size(), sizeof(texts) / sizeof(texts[0]));
  advance = 1;
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const cairo_text_extents_t* found = Find(cache, text);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->x_advance, advance++);
  }
  EXPECT_EQ(Find(cache, "P001     3"), nullptr);
  EXPECT_EQ(Find(cache, "12345"), nullptr);
  // Only the given length counts: a longer buffer holding the text finds it.
  const char buffer[] = "ABC";
  ASSERT_NE(cache.find(buffer, 2), nullptr);
  EXPECT_EQ(cache.find(buffer, 2)->x_advance, 4);
}

TEST(TextMeasureCache, InsertingAgainReplacesTheExtents) {
  TextMeasureCache cache;
  Insert(cache, "Pump", 10);
  Insert(cache, "Pump", 12);
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(Find(cache, "Pump")->x_advance, 12);
}

// Growing keeps every text; clearing forgets them all and the table is used again.
TEST(TextMeasureCache, GrowsAndClears) {
  TextMeasureCache cache;
  for (int k = 0; k < 3000; ++k) Insert(cache, "Item " + std::to_string(k), k);
  for (int k = 0; k < 3000; ++k) {
    const cairo_text_extents_t* found = Find(cache, "Item " + std::to_string(k));
    ASSERT_NE(found, nullptr) << k;
    ASSERT_EQ(found->x_advance, k);
  }
  cache.clear();
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(Find(cache, "Item 7"), nullptr);
  Insert(cache, "Item 7", 70);
  EXPECT_EQ(Find(cache, "Item 7")->x_advance, 70);
  EXPECT_EQ(Find(cache, "Item 8"), nullptr);
}

// A page that shows a new value each frame does not grow the table without end: at the limit
// everything is forgotten and the new text is kept.
TEST(TextMeasureCache, StartsOverAtItsLimit) {
  for (size_t limit : {size_t{3}, size_t{1024}, TextMeasureCache::kLimit}) {
    SCOPED_TRACE(limit);
    TextMeasureCache cache(limit);
    for (size_t k = 0; k < limit; ++k) Insert(cache, "Value " + std::to_string(k), 1);
    EXPECT_EQ(cache.size(), limit);
    ASSERT_NE(Find(cache, "Value 0"), nullptr);
    Insert(cache, "one more", 2);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(Find(cache, "Value 0"), nullptr);
    ASSERT_NE(Find(cache, "one more"), nullptr);
  }
}

}  // namespace
