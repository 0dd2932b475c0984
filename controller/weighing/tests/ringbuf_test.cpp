// The ring of the last 20 samples and the median of up to five values.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "weighing/ringbuf.h"

namespace {

// rb_insert hands out the slot and the caller fills it afterwards, so the entry already counts in
// the length before its values are written. A failed ASSERT here leaves only this helper, not the
// calling test.
void Insert(_aw_ringbuf_t* rb, float load) {
  _ribu_entry* e = nullptr;
  ASSERT_EQ(rb_insert(rb, &e), 0);
  ASSERT_NE(e, nullptr);
  *e = {load, load * 2.0f, 0.0f};
}

TEST(RingBuffer, EmptyReadHandsOutNull) {
  _aw_ringbuf_t rb;
  EXPECT_EQ(rb_init(&rb), 0);
  EXPECT_EQ(rb_length(&rb), 0);
  // Starts as a non-null pointer so that the null below can only come from rb_read. It is never
  // dereferenced.
  _ribu_entry* e = reinterpret_cast<_ribu_entry*>(&rb);
  EXPECT_EQ(rb_read(&rb, &e), 0);
  EXPECT_EQ(e, nullptr);
}

TEST(RingBuffer, FillsToTwentyThenOverwritesTheOldest) {
  _aw_ringbuf_t rb;
  rb_init(&rb);
  // Stops one short of capacity: the 20th insert, not the 19th, sets the full flag.
  for (int i = 0; i < 19; ++i) Insert(&rb, static_cast<float>(i));
  EXPECT_EQ(rb_length(&rb), 19);
  EXPECT_EQ(rb.full, 0u);
  Insert(&rb, 19.0f);
  EXPECT_EQ(rb_length(&rb), 20);
  EXPECT_EQ(rb.full, 1u);
  for (int i = 20; i < 45; ++i) Insert(&rb, static_cast<float>(i));
  EXPECT_EQ(rb_length(&rb), 20);
  // The 20 newest remain, oldest first.
  std::vector<float> got;
  _ribu_entry* e = nullptr;
  // Each read removes the entry it hands out, and null marks the empty ring. After 45 inserts of 0
  // to 44 this yields 25 to 44 and leaves length 0.
  for (rb_read(&rb, &e); e != nullptr; rb_read(&rb, &e)) got.push_back(e->load);
  ASSERT_EQ(got.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(got[static_cast<size_t>(i)], static_cast<float>(25 + i));
  EXPECT_EQ(rb_length(&rb), 0);
}

TEST(RingBuffer, ReadClearsFullAndLengthWraps) {
  _aw_ringbuf_t rb;
  rb_init(&rb);
  // Values 0 to 4 are overwritten, so the oldest entry left is 5.
  for (int i = 0; i < 25; ++i) Insert(&rb, static_cast<float>(i));
  _ribu_entry* e = nullptr;
  rb_read(&rb, &e);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->load, 5.0f);
  EXPECT_EQ(rb.full, 0u);
  EXPECT_EQ(rb_length(&rb), 19);  // write index behind the read index: the difference wraps
  // Takes the one slot the read freed, which brings back length 20 and the full flag.
  Insert(&rb, 99.0f);
  EXPECT_EQ(rb_length(&rb), 20);
  EXPECT_EQ(rb.full, 1u);
}

// An even count gives the mean of the two middle values: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and gives
// 2.5. A single outlier such as 5000 among four 1000s has no effect.
TEST(Median, OfOneToFiveValues) {
  struct Case {
    std::vector<float> values;
    float median;
  } cases[] = {
      {{7}, 7},
      {{1, 4}, 2.5f},
      {{3, 1, 2}, 2},
      {{4, 1, 3, 2}, 2.5f},
      {{5, 1, 4, 2, 3}, 3},
      {{1000, 1000, 1000, 1000, 5000}, 1000},
      {{-2, -2, 8}, -2},
  };
  for (const Case& c : cases) {
    std::vector<float> copy = c.values;
    EXPECT_EQ(calcMedian(copy.data(), static_cast<uint8_t>(copy.size())), c.median);
    EXPECT_EQ(copy, c.values);  // the input stays as it was
  }
  EXPECT_EQ(calcMedian(nullptr, 0), 0.0f);
}

TEST(Median, NotANumberStillGivesAValueOfTheSet) {
  const float values[] = {1.0f, NAN, 3.0f};
  const float m = calcMedian(values, 3);
  // NaN has no place in an ordering, so any member may end up in the middle. It needs isnan
  // because NaN never equals itself.
  EXPECT_TRUE(std::isnan(m) || m == 1.0f || m == 3.0f);
}

TEST(Compare, Ordering) {
  const float a = 1.0f, b = 2.0f;
  EXPECT_EQ(compare(&a, &b), -1);
  EXPECT_EQ(compare(&b, &a), 1);
  EXPECT_EQ(compare(&a, &a), 0);
}

}  // namespace
