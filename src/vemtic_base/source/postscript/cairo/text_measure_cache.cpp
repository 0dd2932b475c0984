#include "ps_cairo/text_measure_cache.h"

#include <cstring>
#include <utility>

namespace {
constexpr size_t kFirstSize = 256;  // slots; a power of two
constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;

uint64_t mix(uint64_t h) {
  h ^= h >> 32;
  h *= kMultiplier;
  return h ^ (h >> 29);
}
}  // namespace

// Eight bytes at a time: display texts are short, and the hash only spreads the slots.
uint64_t TextMeasureCache::hashOf(const char* text, size_t length) {
  uint64_t h = length * kMultiplier;
  size_t at = 0;
  for (; at + 8 <= length; at += 8) {
    uint64_t chunk;
    std::memcpy(&chunk, text + at, 8);
    h = mix(h ^ chunk);
  }
  if (at < length) {
    uint64_t chunk = 0;
    std::memcpy(&chunk, text + at, length - at);
    h = mix(h ^ chunk);
  }
  return h;
}

// The slot that holds the text, or the free slot where it would go.
size_t TextMeasureCache::slotOf(const char* text, size_t length, uint64_t hash) const {
  const size_t mask = slots_.size() - 1;
  for (size_t at = static_cast<size_t>(hash) & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.generation != generation_) return at;
    if (slot.hash == hash && slot.text.size() == length && std::memcmp(slot.text.data(), text, length) == 0) {
      return at;
    }
  }
}

const cairo_text_extents_t* TextMeasureCache::find(const char* text, size_t length) const {
  if (count_ == 0) return nullptr;
  const Slot& slot = slots_[slotOf(text, length, hashOf(text, length))];
  return slot.generation == generation_ ? &slot.extents : nullptr;
}

void TextMeasureCache::insert(const char* text, size_t length, const cairo_text_extents_t& extents) {
  if (count_ >= limit_) clear();
  // At most half the slots are used, so that a search ends soon at a free one.
  if ((count_ + 1) * 2 > slots_.size()) grow();
  const uint64_t hash = hashOf(text, length);
  Slot& slot = slots_[slotOf(text, length, hash)];
  if (slot.generation != generation_) {
    slot.generation = generation_;
    slot.hash = hash;
    slot.text.assign(text, length);
    ++count_;
  }
  slot.extents = extents;
}

void TextMeasureCache::clear() {
  count_ = 0;
  if (++generation_ == 0) {
    // After four billion clears the stamps of old slots could match again.
    for (Slot& slot : slots_) slot.generation = 0;
    generation_ = 1;
  }
}

void TextMeasureCache::grow() {
  std::vector<Slot> old(slots_.empty() ? kFirstSize : slots_.size() * 2);
  old.swap(slots_);
  const uint32_t live = generation_;
  for (Slot& slot : slots_) slot.generation = 0;
  for (Slot& slot : old) {
    if (slot.generation != live) continue;
    Slot& into = slots_[slotOf(slot.text.data(), slot.text.size(), slot.hash)];
    into = std::move(slot);
  }
}
