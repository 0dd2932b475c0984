#pragma once
// Text extents remembered for one scaled font. A PS-online page measures the same short texts
// at every page end (text boxes while recording, ink boxes while redrawing regions), so the
// look-up must cost far less than cairo's measuring: an open-addressed table with the texts
// stored in place, a cheap hash and forgetting in constant time.
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TextMeasureCache {
 public:
  // Texts remembered before the cache starts over, by default.
  static constexpr size_t kLimit = 4096;

  explicit TextMeasureCache(size_t limit = kLimit) : limit_(limit) {}

  // The remembered extents of the text of the given length, or null.
  const cairo_text_extents_t* find(const char* text, size_t length) const;
  // Remembers the extents; forgets everything first when the limit is reached.
  void insert(const char* text, size_t length, const cairo_text_extents_t& extents);
  // Forgets every text, keeping the table's storage.
  void clear();
  size_t size() const { return count_; }

 private:
  struct Slot {
    uint64_t hash = 0;
    uint32_t generation = 0;  // the slot is in use while it equals the cache's generation
    std::string text;
    cairo_text_extents_t extents{};
  };
  static uint64_t hashOf(const char* text, size_t length);
  size_t slotOf(const char* text, size_t length, uint64_t hash) const;
  void grow();

  size_t limit_;
  std::vector<Slot> slots_;
  uint32_t generation_ = 1;
  size_t count_ = 0;
};
