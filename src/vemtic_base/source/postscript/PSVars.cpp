/*
 * Keeps a table of variables that are addressed by index, with a hash index beside it that leads
 * from a name to the entry. Entries are added at the end by Grow and then entered in the name
 * index, so an entry's index does not change while the table grows. Plain setters only store a
 * value, while the Store methods also report it to the owner. Changes can also be posted to two
 * queues, one by index and one by name, each under its own semaphore, and are later applied to the
 * owner's runtime table. The force list is guarded by a hold taken through the owner, and a flag
 * decides whether forced state is read from its snapshot or from the entries.
 */
#include "vemtic_engine/PSVars.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string_view>

#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/ps_errors.h"
#include "vemtic_engine/ps_runtime_host.h"

using PostScript::GenericValue;
using PostScript::GenericValueArray;
using PostScript::GenericValueType;

namespace {

constexpr int kNamedQueueWaitMs = 100;
constexpr int kForceListWaitMs = 100;
constexpr int kInitialCapacity = 4000;
constexpr int kCapacityStep = 1000;

// Shared by all tables in the process, so dummy names from different tables differ as well.
std::atomic<int> g_dummy_counter{0};

// Bounded copy into a fixed field: at most size - 1 characters, always terminated.
void CopyField(char* field, std::size_t size, const char* text) {
  if (!text) text = "";
  std::size_t n = strnlen(text, size - 1);
  std::memcpy(field, text, n);
  field[n] = '\0';
}

// Copies the bits without converting: 1.0f becomes 0x3F800000, not 1. CPSVarEntry::AsReal is the
// way back.
uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The value an array element without a value reads as. Types without a case of their own,
// Undefined among them, give Integer 0.
GenericValue ZeroOf(GenericValueType::Enum type) {
  switch (type) {
    case GenericValueType::Real: return GenericValue::Real(0.0f);
    case GenericValueType::Boolean: return GenericValue::Boolean(false);
    case GenericValueType::String: return GenericValue::String("");
    default: return GenericValue::Integer(0);
  }
}

// Check 0 accepts everything, 1 also lets Integer mix with Real or Boolean in both directions, and
// another value demands equal types. Real and Boolean never mix unless check is 0; an array
// without an element type takes any value.
bool ElementTypesCompatible(GenericValueType::Enum arrayType, GenericValueType::Enum valueType, int check) {
  if (check == 0 || arrayType == GenericValueType::Undefined || arrayType == valueType) return true;
  if (check != 1) return false;
  using T = GenericValueType;
  return (arrayType == T::Real && valueType == T::Integer) || (arrayType == T::Integer && valueType == T::Real) ||
         (arrayType == T::Boolean && valueType == T::Integer) || (arrayType == T::Integer && valueType == T::Boolean);
}

}  // namespace

// Short texts live inside the object, longer ones in memory it owns. In both branches the source
// may be part of the text being replaced, so the old memory is freed only after the copy.
PsVarText& PsVarText::assign(const char* text, std::size_t length) {
  if (length <= kInPlace) {
    // The pointer lies in the same bytes the text is about to overwrite, so it has to be read out
    // first.
    char* held = InPlace() ? nullptr : Held();  // the text may lie in it: freed after the copy
    std::memmove(bytes_, text, length);
    SetInPlace(length);
    delete[] held;
    return *this;
  }
  // The length of a held text is stored in 32 bits.
  if (length >= UINT32_MAX) throw std::length_error("variable text too long");
  // Allocated before the old text is released: if this throws, the object still has its old text.
  char* fresh = new char[length + 1];
  std::memcpy(fresh, text, length);
  fresh[length] = '\0';
  Release();
  const uint32_t size = static_cast<uint32_t>(length);
  // The bytes now hold the pointer, then the length; the mark in the last byte tells this layout
  // from a text in place.
  std::memcpy(bytes_, &fresh, sizeof fresh);
  std::memcpy(bytes_ + sizeof fresh, &size, sizeof size);
  bytes_[kInPlace] = static_cast<char>(kHeld);
  return *this;
}

std::ostream& operator<<(std::ostream& out, const PsVarText& text) { return out << std::string_view(text); }

void CPSVarEntry::AssignText(PsVarText& target, const char* text, std::size_t field) {
  if (!text) text = "";
  // The field size counts the terminating zero, so at most field - 1 characters are taken.
  target.assign(text, strnlen(text, field - 1));
}

int32_t CPSVarEntry::AsInteger() const { return static_cast<int32_t>(value); }

float CPSVarEntry::AsReal() const {
  float real;
  std::memcpy(&real, &value, sizeof real);
  return real;
}

// ---------------------------------------------------------------------------------------------
// Name index

namespace {

// The steps of a name's hash: eight bytes at a time, each mixed in by one multiplication, and the
// low bits (the slot) made to depend on every byte at the end.
constexpr uint64_t kHashMix = 0xbf58476d1ce4e5b9ULL;
// The length is part of the start value, so a name and the same name with zero bytes after it
// start from different values even though their padded last words agree.
inline uint64_t HashStart(std::size_t length) { return 0x9e3779b97f4a7c15ULL ^ length; }
inline uint64_t HashStep(uint64_t h, uint64_t word) {
  h = (h ^ word) * kHashMix;
  // A multiplication carries changes only towards the high bits; this folds them back down for the
  // next step.
  return h ^ (h >> 31);
}
// The name's whole words mixed into h; `at` is then where its last one to seven bytes start.
inline uint64_t HashWholeWords(uint64_t h, const char* name, std::size_t length, std::size_t& at) {
  // For a length of 13 one word is mixed in and at ends at 8, with five bytes left.
  for (at = 0; at + 8 <= length; at += 8) {
    uint64_t word;
    std::memcpy(&word, name + at, sizeof word);
    h = HashStep(h, word);
  }
  return h;
}
inline uint32_t HashEnd(uint64_t h) {
  h = (h ^ (h >> 29)) * 0x94d049bb133111ebULL;
  return static_cast<uint32_t>(h ^ (h >> 32));
}

}  // namespace

uint32_t PsNameIndex::Hash(const char* name, std::size_t length) {
  std::size_t i = 0;
  uint64_t h = HashWholeWords(HashStart(length), name, length, i);
  if (i < length) {
    // The last one to seven bytes in at most three loads.
    uint64_t word = 0;
    int shift = 0;
    // Reads no byte past the name. Seven bytes are loaded as 4, 2 and 1 at shifts 0, 32 and 48;
    // three bytes as 2 and 1 at shifts 0 and 16.
    if (length - i >= 4) {
      uint32_t part;
      std::memcpy(&part, name + i, sizeof part);
      word = part;
      shift = 32;
      i += 4;
    }
    if (length - i >= 2) {
      uint16_t part;
      std::memcpy(&part, name + i, sizeof part);
      word |= static_cast<uint64_t>(part) << shift;
      shift += 16;
      i += 2;
    }
    if (i < length) word |= static_cast<uint64_t>(static_cast<unsigned char>(name[i])) << shift;
    h = HashStep(h, word);
  }
  return HashEnd(h);
}

// The same for a name in a field of kNameField bytes: its last bytes are read as one word of the
// field and cut to the name, which on a little-endian processor is the word Hash puts together.
[[gnu::always_inline]] inline uint32_t PsNameIndex::HashField(const char* field, std::size_t length) {
  // The result has to equal Hash for the same name, since names queued from fields are later
  // looked up through Hash. Where the byte order differs, Hash itself is used.
  if (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__) return Hash(field, length);
  std::size_t i = 0;
  uint64_t h = HashWholeWords(HashStart(length), field, length, i);
  if (i < length) {
    uint64_t word;
    // Reads eight bytes whatever is left of the name, so the field must be readable beyond the
    // name's end.
    std::memcpy(&word, field + i, sizeof word);
    // For length 13 five bytes remain and the mask keeps the low 40 bits. Between one and seven
    // bytes remain here, so the shift stays below 64, where it would be undefined.
    h = HashStep(h, word & ((uint64_t{1} << (8 * (length - i))) - 1));
  }
  return HashEnd(h);
}

void PsNameIndex::Clear() {
  slots_.clear();
  names_.clear();
  queued_.clear();
  keys_.clear();
  size_ = 0;
  used_ = 0;
}

void PsNameIndex::Reserve(std::size_t names) {
  // Slot counts start at 16 and double, so they stay powers of two; the probing relies on that
  // when it uses slots - 1 as a mask.
  std::size_t slots = 16;
  while (!Roomy(names, slots)) slots *= 2;
  // Only ever enlarges the slot array; an index that is already large enough is not rebuilt.
  if (slots > slots_.size()) Rehash(slots);
  // Entry names are short; room for the typical one.
  keys_.reserve(keys_.size() + names * 24);
  names_.reserve(names);
  queued_.reserve(names);
}

// Take, Locate and Place are on the path of every name a table takes: inlined into their
// loops, a name costs no calls.
[[gnu::always_inline]] inline void PsNameIndex::Take(Slot& slot, const Name& name) {
  // The slot refers to the name by its place in the list, so the place is read before the name is
  // appended.
  slot = Slot{name.hash, static_cast<int32_t>(names_.size())};
  names_.push_back(name);
  ++size_;
  ++used_;
}

// Rebuilds everything for the given slot count, which must be a power of two with room for all
// live names. Offsets into the name buffer change, for entered and queued names alike.
void PsNameIndex::Rehash(std::size_t slots) {
  // Erased names leave the slots, the names and the buffer here; the others keep their order.
  std::vector<Name> old;
  old.swap(names_);
  // As many names as the slots take before the next rebuild: the list is not moved meanwhile.
  names_.reserve(std::max(size_, slots * 7 / 10 + 1));
  slots_.assign(slots, Slot{0, kEmpty});
  // The bytes are gathered in a second buffer, since the old offsets must stay readable until the
  // last name is moved.
  KeyBuffer keys;
  keys.reserve(keys_.room());
  const std::size_t mask = slots - 1;
  size_ = 0;
  used_ = 0;
  for (Name name : old) {
    if (name.key == kGone) continue;
    // The live names are known to differ, so the first empty slot will do and no name is compared.
    std::size_t k = static_cast<std::size_t>(name.hash) & mask;
    while (slots_[k].name != kEmpty) k = (k + 1) & mask;
    keys.append(keys_.data() + name.key, name.length);
    name.key = static_cast<uint32_t>(keys.size() - name.length);
    Take(slots_[k], name);
  }
  // Queued names keep their bytes in the same buffer; without this step their offsets would point
  // into the buffer that is dropped.
  for (Name& waiting : queued_) {
    keys.append(keys_.data() + waiting.key, waiting.length);
    waiting.key = static_cast<uint32_t>(keys.size() - waiting.length);
  }
  keys_.swap(keys);
}

// Returns the slot that holds the name or, failing that, the empty slot where it belongs; -1 only
// when there are no slots at all. The loop ends because some slot is always empty, which is why
// used_ also counts erased slots.
[[gnu::always_inline]] inline std::ptrdiff_t PsNameIndex::Locate(const char* name, std::size_t length,
                                                                 uint32_t hash) const {
  if (slots_.empty()) return -1;
  const std::size_t mask = slots_.size() - 1;
  std::size_t k = static_cast<std::size_t>(hash) & mask;
  for (;;) {
    const Slot& slot = slots_[k];
    if (slot.name == kEmpty) return static_cast<std::ptrdiff_t>(k);
    // The stored hash is compared first, so the name's bytes are read only for a likely match. An
    // erased slot has a negative name and is stepped over.
    if (slot.hash == hash && slot.name >= 0) {
      const Name& held = names_[static_cast<std::size_t>(slot.name)];
      // An empty name's bytes are none (the buffer of an index of empty names has no memory).
      if (held.length == length && (length == 0 || std::memcmp(keys_.data() + held.key, name, length) == 0)) {
        return static_cast<std::ptrdiff_t>(k);
      }
    }
    // Wraps at the end: with 16 slots, 15 is followed by 0.
    k = (k + 1) & mask;
  }
}

bool PsNameIndex::Insert(const char* name, int index) { return Insert(name, std::strlen(name), index); }

bool PsNameIndex::Insert(const char* name, std::size_t length, int index) {
  return Insert(name, length, Hash(name, length), index);
}

// Lets a caller hash a name some steps before inserting it, so that its slot is on the way to the
// cache by then. The hash does not depend on the slot count and stays valid if the index is
// rebuilt in between.
uint32_t PsNameIndex::HashAhead(const char* name, std::size_t length) const {
  const uint32_t hash = Hash(name, length);
  if (!slots_.empty()) __builtin_prefetch(&slots_[static_cast<std::size_t>(hash) & (slots_.size() - 1)]);
  return hash;
}

bool PsNameIndex::Insert(const char* name, std::size_t length, uint32_t hash, int index) {
  // Offsets into the name buffer are 32-bit (and kGone is none); a table that large does not
  // fit in memory anyway.
  if (keys_.size() + length >= UINT32_MAX || names_.size() >= INT32_MAX) return false;
  // Fullness is judged with erased slots counted in, but the new size follows from the live names
  // alone. An index with many erased names may therefore be rebuilt without growing.
  if (!Roomy(used_ + 1, slots_.size())) {
    std::size_t slots = 16;
    while (!Roomy(2 * (size_ + 1), slots)) slots *= 2;
    Rehash(slots);
  }
  Slot& slot = slots_[static_cast<std::size_t>(Locate(name, length, hash))];
  // The first entry of a name wins; a later one with the same name is refused and the index stays
  // as it was.
  if (slot.name >= 0) return false;
  // The offset is the buffer's size before the append, which is where the bytes land on the next
  // line.
  Take(slot, Name{hash, static_cast<uint32_t>(keys_.size()), static_cast<uint32_t>(length), index});
  keys_.append(name, length);
  return true;
}

void PsNameIndex::KeyBuffer::Grow(std::size_t bytes) {
  // At least doubles, so that many small appends copy the buffer only rarely, and leaves
  // kNameField bytes beyond what was asked for.
  const std::size_t capacity = std::max(bytes + kNameField, 2 * capacity_);
  std::unique_ptr<char[]> grown(new char[capacity]);
  if (size_ > 0) std::memcpy(grown.get(), bytes_.get(), size_);
  bytes_ = std::move(grown);
  capacity_ = capacity;
}

// Notes the current end of the buffer as the name's offset, so the caller must append the name's
// bytes right after this call and nothing before them.
[[gnu::always_inline]] inline void PsNameIndex::Queue(uint32_t hash, std::size_t length, int index) {
  // Field by field into the list: a name made apart and copied in as a whole is read back
  // before its four parts are written, which stalls the processor.
  Name& name = queued_.emplace_back();
  name.hash = hash;
  name.key = static_cast<uint32_t>(keys_.size());
  name.length = static_cast<uint32_t>(length);
  name.index = index;
}

// A queued name cannot be found until InsertQueued runs. Whether an equal name exists is not
// tested here, but when the queue is emptied.
void PsNameIndex::QueueInsert(const char* name, std::size_t length, int index) {
  if (keys_.size() + length >= UINT32_MAX) return;  // as Insert: no room for its offset
  Queue(Hash(name, length), length, index);
  keys_.append(name, length);
}

void PsNameIndex::QueueInsertField(const char* field, std::size_t length, int index) {
  if (keys_.size() + length >= UINT32_MAX) return;
  Queue(HashField(field, length), length, index);
  // Takes the whole field for the copy, so like HashField it needs a field of kNameField bytes,
  // not just a terminated string.
  keys_.append_field(field, length);
}

// For names that come from the queue into an index that has names already: the bytes are in the
// buffer, and only the slot and the list entry are added.
[[gnu::always_inline]] inline void PsNameIndex::Place(const Name& name) {
  Slot& slot = slots_[static_cast<std::size_t>(Locate(keys_.data() + name.key, name.length, name.hash))];
  if (slot.name >= 0) return;  // an equal name came first; its bytes stay until a rehash
  Take(slot, name);
}

// For names already standing in the list: the slot is pointed at that place and nothing is
// appended.
[[gnu::always_inline]] inline void PsNameIndex::PlaceAt(std::size_t place) {
  Name& name = names_[place];
  Slot& slot = slots_[static_cast<std::size_t>(Locate(keys_.data() + name.key, name.length, name.hash))];
  if (slot.name >= 0) {
    name.key = kGone;  // an equal name came first: this one stays erased until a rehash
    return;
  }
  slot = Slot{name.hash, static_cast<int32_t>(place)};
  ++size_;
  ++used_;
}

// Enters all queued names with one size check in front, so the slot array cannot be rebuilt
// halfway through.
void PsNameIndex::InsertQueued() {
  if (queued_.empty()) return;
  if (!Roomy(used_ + queued_.size(), slots_.size())) {
    std::size_t slots = 16;
    while (!Roomy(2 * (size_ + queued_.size()), slots)) slots *= 2;
    Rehash(slots);
  }
  // Both are read after the possible rebuild and before the swap: a rebuild drops erased names and
  // can leave the list empty, and the swap empties the queue.
  const std::size_t queued = queued_.size();
  const bool adopted = names_.empty();
  if (adopted) {
    // An index that had no names keeps the queued ones where they are (the names' list of a
    // table that is read): each slot is given a name's place in that list.
    names_.swap(queued_);
  } else {
    names_.reserve(names_.size() + queued);
  }
  if (slots_.size() * sizeof(Slot) <= kSlotsInCache) {
    // A slot array this small stays in the processor's cache while the names go in: in the
    // order they came.
    if (adopted) {
      for (std::size_t place = 0; place < queued; ++place) PlaceAt(place);
    } else {
      for (const Name& waiting : queued_) Place(waiting);
    }
    queued_.clear();
    return;
  }
  // A larger one is filled in the order of its slots. Counted into groups of eight neighbouring
  // home slots (one cache line of slots), each group in the order the names came.
  const std::vector<Name>& waiting = adopted ? names_ : queued_;
  const std::size_t mask = slots_.size() - 1;
  const std::size_t groups = (slots_.size() + 7) / 8;
  // One counter more than groups: each count is stored one place further on, so that the running
  // sum turns starts[g] into the first place of group g. Counts of 2, 0 and 3 become 0, 2, 2, 5.
  std::vector<uint32_t> starts(groups + 1, 0);
  for (const Name& name : waiting) ++starts[((name.hash & mask) >> 3) + 1];
  for (std::size_t g = 0; g < groups; ++g) starts[g + 1] += starts[g];
  // Every place of the ordered list is written once below: it is not cleared first.
  const std::unique_ptr<uint32_t[]> ordered(new uint32_t[queued]);
  // Each name takes the next place of its group, so names keep their order within a group. Equal
  // names have equal hashes and share a group, hence the one queued first still wins.
  for (std::size_t q = 0; q < queued; ++q) ordered[starts[(waiting[q].hash & mask) >> 3]++] = static_cast<uint32_t>(q);
  if (adopted) {
    for (std::size_t q = 0; q < queued; ++q) PlaceAt(ordered[q]);
  } else {
    for (std::size_t q = 0; q < queued; ++q) Place(queued_[ordered[q]]);
  }
  queued_.clear();
}

int PsNameIndex::Find(const char* name) const { return Find(name, std::strlen(name)); }

int PsNameIndex::Find(const char* name, std::size_t length) const { return Find(name, length, Hash(name, length)); }

int PsNameIndex::Find(const char* name, std::size_t length, uint32_t hash) const {
  const std::ptrdiff_t k = Locate(name, length, hash);
  if (k < 0) return -1;
  // An empty slot has a negative name too, so a miss and an index without slots both end in -1.
  const int32_t held = slots_[static_cast<std::size_t>(k)].name;
  return held < 0 ? -1 : names_[static_cast<std::size_t>(held)].index;
}

void PsNameIndex::Erase(const char* name) {
  const std::size_t length = std::strlen(name);
  const std::ptrdiff_t k = Locate(name, length, Hash(name, length));
  if (k < 0) return;
  Slot& slot = slots_[static_cast<std::size_t>(k)];
  if (slot.name < 0) return;
  // The slot stays occupied for the probe sequences that pass it; the name's bytes stay in
  // the buffer until the index is rebuilt.
  names_[static_cast<std::size_t>(slot.name)].key = kGone;
  slot.name = kErased;
  // Only the live count falls; used_ still counts the slot, because it goes on lengthening the
  // probes.
  --size_;
}

// ---------------------------------------------------------------------------------------------
// Construction

CPSVars::CPSVars() : named_lock_(semBCreate(0, 1)), indexed_lock_(semBCreate(0, 1)) {}

// Copies the source's entries under a new owner; where the source has no value, the owner's
// running table may supply one. Pending named changes and the force list come along, while changes
// posted by index stay with the source.
CPSVars::CPSVars(const CPSVars& source, PsRuntimeHost* owner)
    : named_lock_(semBCreate(0, 1)), indexed_lock_(semBCreate(0, 1)), owner_(owner) {
  CPSVars* runtime = owner_ ? owner_->GetRuntimeVariables() : nullptr;
  // The owner may already point at the table being built, which cannot serve as a source for
  // itself.
  if (runtime == this) runtime = nullptr;
  const int sourceCount = source.GetCount();
  for (int i = 0; i < sourceCount; ++i) {
    const CPSVarEntry* from = source.GetEntry(i);
    if (!from) continue;
    // Runtime values survive a table change for variables the new table gives no value.
    if (runtime && from->type == PSVAR_NONE) {
      // A name the running table lacks gives index -1 and so no entry, and the source's entry is
      // used. On a hit the whole entry is taken, not just its value.
      const CPSVarEntry* kept = runtime->GetEntry(runtime->FindIndex(from->name));
      if (kept) from = kept;
    }
    if (Grow() != 0) break;
    CPSVarEntry& to = entries_[count_ - 1];
    to = *from;
    // Forcing and the one-time report belong to the old table's use and start anew.
    to.forced = 0;
    to.notify_once = 0;
    IndexName(to.name, count_ - 1);
  }
  {
    PsVariableTableHold hold(owner_, kForceListWaitMs);
    if (hold.result() == 0) force_list_ = source.force_list_;
  }
  force_list_changed_ = source.force_list_changed_;
  // If the semaphore does not come free in time, the copy simply starts with an empty queue.
  if (semTake(source.named_lock_, kNamedQueueWaitMs) == 0) {
    named_changes_ = source.named_changes_;
    semGive(source.named_lock_);
  }
}

CPSVars::~CPSVars() {
  semDelete(named_lock_);
  semDelete(indexed_lock_);
}

void CPSVars::ResetEntry(CPSVarEntry& entry) { entry = CPSVarEntry(); }

// Adds one empty entry at the end. This can move the whole array, so pointers and references to
// entries from before the call must not be used after it.
errorcode_t CPSVars::Grow() {
  // Grows one entry early: with a capacity of 4000 the step to 5000 comes at a count of 3999.
  if (count_ + 1 >= capacity_) {
    int capacity = capacity_ == 0 ? kInitialCapacity : capacity_ + kCapacityStep;
    while (capacity < count_ + 1) capacity += kCapacityStep;
    try {
      // The table's capacity grows in fixed steps; the storage under it doubles, so that a
      // project with tens of thousands of variables does not copy every entry again for each
      // step.
      if (static_cast<std::size_t>(capacity) > entries_.capacity()) {
        // Going from 4000 to 5000 reserves room for at least 8000 entries, so the next few steps
        // copy nothing.
        entries_.reserve(std::max(static_cast<std::size_t>(capacity), 2 * entries_.capacity()));
      }
    } catch (const std::exception&) {
      msg_put_info(PS_ERR_OUT_OF_MEMORY, PS_PRIO_ERROR, 0,
                   static_cast<uint32_t>(static_cast<std::size_t>(capacity) * sizeof(CPSVarEntry)), 0);
      return PS_ERR_GROW_FAILED;
    }
    capacity_ = capacity;
  }
  // The entry is new, or one left behind by a smaller count: either way it starts empty.
  if (static_cast<int>(entries_.size()) < count_ + 1) {
    entries_.resize(static_cast<std::size_t>(count_) + 1);
  } else {
    ResetEntry(entries_[static_cast<std::size_t>(count_)]);
  }
  ++count_;
  return 0;
}

// The index keeps the first entry of a name; a second entry with the same name can be reached only
// by its index.
void CPSVars::IndexName(const char* name, int index) { name_index_.Insert(name, index); }

// Empties the table and makes room for count entries, but adds none: the count is still 0
// afterwards. With count 0 or less the capacity stays 0, and the first Grow starts at the usual
// size.
errorcode_t CPSVars::BeginReading(int count) {
  entries_.clear();
  name_index_.Clear();
  count_ = 0;
  capacity_ = 0;
  if (count <= 0) return 0;
  try {
    entries_.reserve(static_cast<std::size_t>(count));
    name_index_.Reserve(static_cast<std::size_t>(count));
  } catch (const std::exception&) {
    msg_put_info(PS_ERR_OUT_OF_MEMORY, PS_PRIO_ERROR, 0,
                 static_cast<uint32_t>(static_cast<std::size_t>(count) * sizeof(CPSVarEntry)), 0);
    return PS_ERR_OUT_OF_MEMORY;
  }
  capacity_ = count;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Entries

errorcode_t CPSVars::Add(const char* name, int* index) {
  // Names are not checked for duplicates; adding one that exists makes a second entry, and
  // FindIndex goes on giving the first.
  if (Grow() != 0) return PS_ERR_VARIABLE_TABLE_FULL;
  const int i = count_ - 1;
  if (index) *index = i;
  changed_ = 1;
  CPSVarEntry& entry = entries_[i];
  CopyField(entry.name, sizeof entry.name, name);
  // Indexed from the entry, not from the argument, so a name that was cut to the field is indexed
  // in the form that is stored.
  IndexName(entry.name, i);
  return 0;
}

errorcode_t CPSVars::AddDummy(int* index) {
  char name[PSVAR_NAME_SIZE];
  std::snprintf(name, sizeof name, "dmyVar%d", g_dummy_counter.fetch_add(1));
  return Add(name, index);
}

int CPSVars::FindIndex(const char* name) const {
  if (!name) return -1;
  return name_index_.Find(name);
}

// Compares the names in the entries themselves and does not depend on the name index.
int CPSVars::FindIndexLinear(const char* name) const {
  if (!name) return -1;
  // Takes the smaller of the two sizes, so the loop cannot run past the stored entries.
  const int n = count_ < static_cast<int>(entries_.size()) ? count_ : static_cast<int>(entries_.size());
  for (int i = 0; i < n; ++i) {
    if (std::strcmp(entries_[i].name, name) == 0) return i;
  }
  return -1;
}

// The pointer leads into the entry array and is good only until the table grows or is cleared.
CPSVarEntry* CPSVars::GetEntry(int index) { return Valid(index) ? &entries_[index] : nullptr; }
const CPSVarEntry* CPSVars::GetEntry(int index) const { return Valid(index) ? &entries_[index] : nullptr; }
const char* CPSVars::GetName(int index) const { return Valid(index) ? entries_[index].name : ""; }
uint32_t CPSVars::GetType(int index) const { return Valid(index) ? entries_[index].type : 0; }
uint32_t CPSVars::GetDeclaredType(int index) const { return Valid(index) ? entries_[index].declared_type : 0; }
uint32_t CPSVars::GetScope(int index) const { return Valid(index) ? entries_[index].scope : 0; }

const char* CPSVars::GetTypeName(uint32_t type) {
  switch (type) {
    case PSVAR_INTEGER: return "DINT";
    case PSVAR_REAL: return "REAL";
    case PSVAR_STRING: return "STRI";
    case PSVAR_BOOLEAN: return "BOOL";
    case PSVAR_ARRAY: return "ARR";
    default: return "undefined";
  }
}

// Marks the variable as read, hence not const. The type is not looked at: a Real holding 1.0 comes
// back as its bits, 1065353216.
int32_t CPSVars::GetInteger(int index) {
  if (!Valid(index)) return 0;
  entries_[index].read = 1;
  return entries_[index].AsInteger();
}

float CPSVars::GetReal(int index) {
  if (!Valid(index)) return 0.0f;
  entries_[index].read = 1;
  return entries_[index].AsReal();
}

// The text belongs to the entry; the pointer is good until the variable gets another text or the
// table grows.
const char* CPSVars::GetString(int index) {
  if (!Valid(index)) return "";
  entries_[index].read = 1;
  return entries_[index].string_value.c_str();
}

const char* CPSVars::GetInitialText(int index) {
  if (!Valid(index)) return "";
  entries_[index].read = 1;
  return entries_[index].initial_text.c_str();
}

// The buffer must have room for PSVAR_TEXT_SIZE bytes. A variable without a value and an array
// give an empty text, and unlike the getters this does not mark the variable as read.
void CPSVars::FormatValue(int index, char* out) const {
  if (!out) return;
  out[0] = '\0';
  if (!Valid(index)) return;
  const CPSVarEntry& e = entries_[index];
  switch (e.type) {
    case PSVAR_INTEGER: std::snprintf(out, PSVAR_TEXT_SIZE, "%i", e.AsInteger()); break;
    case PSVAR_REAL: std::snprintf(out, PSVAR_TEXT_SIZE, "%f", static_cast<double>(e.AsReal())); break;
    case PSVAR_STRING: CopyField(out, PSVAR_TEXT_SIZE, e.string_value.c_str()); break;
    case PSVAR_BOOLEAN: std::snprintf(out, PSVAR_TEXT_SIZE, "%i", e.value != 0 ? 1 : 0); break;
    default: break;
  }
}

// For four names of the screen scope the value just set is replaced by one that follows from the
// bounding box. Setting MDmaxMsgPixX to 700 leaves 640 on a width of 800, while on a width of 1024
// the 700 stays.
void CPSVars::ApplyScreenParameterRule(CPSVarEntry& e) {
  if (e.scope != PSVAR_SCOPE_SCREEN || !owner_) return;
  const CPSTab* table = owner_->GetPSTab();
  if (!table) return;
  const int32_t width = table->GetBoundingBox(2);
  const int32_t height = table->GetBoundingBox(3);
  if (std::strcmp(e.name, "MDscreenPixX") == 0) {
    e.value = static_cast<uint32_t>(width);
  } else if (std::strcmp(e.name, "MDscreenPixY") == 0) {
    e.value = static_cast<uint32_t>(height);
  } else if (std::strcmp(e.name, "MDmaxMsgPixX") == 0) {
    if (width == 640 || width == 800) e.value = 640;
    if (width == 960) e.value = 960;
  } else if (std::strcmp(e.name, "MDmaxMsgPixY") == 0) {
    if (height == 480) e.value = 400;
    if (height == 720) e.value = 557;
  }
}

void CPSVars::SetInteger(int index, int32_t value) {
  if (!Valid(index)) return;
  CPSVarEntry& e = entries_[index];
  e.value = static_cast<uint32_t>(value);
  e.type = PSVAR_INTEGER;
  e.pending = 0;
  // Must come after the value is stored, because it overwrites it.
  ApplyScreenParameterRule(e);
}

void CPSVars::SetReal(int index, float value) {
  if (!Valid(index)) return;
  CPSVarEntry& e = entries_[index];
  e.value = FloatBits(value);
  e.type = PSVAR_REAL;
  e.pending = 0;
}

void CPSVars::SetBoolean(int index, bool value) {
  if (!Valid(index)) return;
  CPSVarEntry& e = entries_[index];
  e.value = value ? 1 : 0;
  e.type = PSVAR_BOOLEAN;
  e.pending = 0;
}

void CPSVars::SetString(int index, const char* text) {
  if (!Valid(index)) return;
  CPSVarEntry& e = entries_[index];
  CPSVarEntry::AssignText(e.string_value, text, PSVAR_TEXT_SIZE);
  e.type = PSVAR_STRING;
  e.pending = 0;
}

errorcode_t CPSVars::SetFromText(int index, const char* text, bool* changed) {
  if (changed) *changed = false;
  if (!Valid(index)) return PS_ERR_BAD_VARIABLE;
  if (!text) text = "";
  CPSVarEntry& e = entries_[index];
  const uint32_t old_value = e.value;
  bool new_text = false;
  // The text is converted by the declared type, not by the type of the present value, so this also
  // works after ResetType.
  switch (e.declared_type) {
    // A text without a leading number gives 0, here and for reals.
    case PSVAR_INTEGER: e.value = static_cast<uint32_t>(static_cast<int32_t>(std::strtol(text, nullptr, 10))); break;
    case PSVAR_REAL: e.value = FloatBits(static_cast<float>(std::strtod(text, nullptr))); break;
    case PSVAR_STRING:
      // Compared before the assignment, and only over the characters that would be stored.
      new_text = std::strncmp(e.string_value.c_str(), text, PSVAR_TEXT_SIZE - 1) != 0;
      CPSVarEntry::AssignText(e.string_value, text, PSVAR_TEXT_SIZE);
      break;
    // Only the first character counts: "1" gives true, while "true" gives false.
    case PSVAR_BOOLEAN: e.value = text[0] == '1' ? 1 : 0; break;
    // Without a declared type to convert to, nothing is stored, and changed stays false.
    default: return 0;
  }
  // Giving a value to a variable that had none counts as a change, even when the bits are the
  // same.
  if (changed) *changed = new_text || e.value != old_value || e.type != e.declared_type;
  e.type = e.declared_type;
  return 0;
}

void CPSVars::SetFromTextByName(const char* name, const char* text) {
  const int index = FindIndex(name);
  if (index >= 0) SetFromText(index, text);
}

void CPSVars::SetType(int index, uint32_t type) {
  if (!Valid(index)) return;
  entries_[index].type = type;
  entries_[index].declared_type = type;
  entries_[index].pending = 0;
}

// Differs from SetType only in the pending mark, which the plain and the Store setters clear when
// a value arrives.
void CPSVars::DeclareType(int index, uint32_t type) {
  if (!Valid(index)) return;
  entries_[index].type = type;
  entries_[index].declared_type = type;
  entries_[index].pending = 1;
}

// Only the current type goes; the declared type and the value bits stay.
void CPSVars::ResetType(int index) {
  if (!Valid(index)) return;
  entries_[index].type = PSVAR_NONE;
  entries_[index].pending = 0;
}

void CPSVars::SetScope(int index, uint32_t scope, bool notifyOnce) {
  // Scopes run from 0 to 10; a larger number leaves both the scope and the one-time mark
  // unchanged.
  if (!Valid(index) || scope >= 11) return;
  entries_[index].scope = static_cast<uint8_t>(scope);
  entries_[index].notify_once = notifyOnce ? 1 : 0;
}

// Sets the initial value and both types but not the current value, which keeps its bits.
void CPSVars::SetInitialInteger(int index, int32_t value) {
  if (!Valid(index)) return;
  CPSVarEntry& e = entries_[index];
  e.initial_value = static_cast<uint32_t>(value);
  e.declared_type = e.type = PSVAR_INTEGER;
}

void CPSVars::SetInitialBoolean(int index, bool value) {
  if (!Valid(index)) return;
  CPSVarEntry& e = entries_[index];
  e.initial_value = value ? 1 : 0;
  e.declared_type = e.type = PSVAR_BOOLEAN;
}

void CPSVars::SetInitialReal(int index, float value) {
  if (!Valid(index)) return;
  CPSVarEntry& e = entries_[index];
  e.initial_value = FloatBits(value);
  e.declared_type = e.type = PSVAR_REAL;
}

// Removes one pair of parentheses, each side on its own: "(abc)" becomes "abc" and "((a))" becomes
// "(a)".
void CPSVars::SetInitialText(int index, const char* text) {
  if (!Valid(index)) return;
  if (!text) text = "";
  CPSVarEntry& e = entries_[index];
  std::size_t length = std::strlen(text);
  if (length > 0 && text[0] == '(') {
    ++text;
    --length;
  }
  // The length is tested again because a lone "(" is empty by now.
  if (length > 0 && text[length - 1] == ')') --length;
  // The limit applies after the parentheses are gone, so they do not cost any characters of the
  // text.
  if (length > PSVAR_TEXT_SIZE - 1) length = PSVAR_TEXT_SIZE - 1;
  e.initial_text.assign(text, length);
  e.written = 0;
  e.declared_type = e.type = PSVAR_STRING;
}

int CPSVars::SetDeclaration(const char* name, const char* text, uint32_t scope, uint32_t type) {
  const int index = FindIndex(name);
  if (!Valid(index)) return -1;
  CPSVarEntry& e = entries_[index];
  CPSVarEntry::AssignText(e.declaration, text, PSVAR_DECLARATION_SIZE);
  // Scope and current type are replaced along with the text; the declared type and the value are
  // left alone.
  e.scope = scope;
  e.type = type;
  changed_ = 1;
  return 0;
}

int CPSVars::ClearName(const char* name) {
  const int index = FindIndex(name);
  if (!Valid(index)) return -1;
  // The entry itself stays in its place, so the indexes of the other variables do not shift.
  entries_[index].name[0] = '\0';
  return 0;
}

int CPSVars::Rename(const char* oldName, const char* newName) {
  const int index = FindIndex(oldName);
  if (!Valid(index)) return -1;
  // Erased before the new name is copied in: oldName may point at the entry's own field, which the
  // copy overwrites.
  name_index_.Erase(oldName);
  CPSVarEntry& e = entries_[index];
  CopyField(e.name, sizeof e.name, newName);
  IndexName(e.name, index);
  changed_ = 1;
  return 0;
}

// Compares what defines the variables, entry by entry and in order; their values play no part, so
// two tables that differ only in values count as equal.
int CPSVars::Differs(const CPSVars& other) const {
  if (this == &other) return 0;
  if (count_ != other.count_) return 1;
  for (int i = 0; i < count_; ++i) {
    const CPSVarEntry* a = GetEntry(i);
    const CPSVarEntry* b = other.GetEntry(i);
    if (!a || !b) {
      if (a != b) return 1;
      continue;
    }
    if (std::strcmp(a->name, b->name) != 0 || a->type != b->type ||
        a->declaration != b->declaration || a->scope != b->scope || a->pending != b->pending) {
      return 1;
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Array values

errorcode_t CPSVars::SetArray(int index, const GenericValue& value) {
  if (!Valid(index)) return PS_ERR_BAD_VARIABLE;
  CPSVarEntry& e = entries_[index];
  e.array_value = value;
  // A value that is no array is kept as well, but does not turn the variable into an array.
  if (value.GetType() == GenericValueType::Array) e.type = PSVAR_ARRAY;
  return 0;
}

bool CPSVars::MayReport(const CPSVarEntry& entry) const {
  // An owner that restricts reports hears only about global variables. Report uses the owner
  // without a test, so this has to be asked first.
  return owner_ && (!owner_->RestrictsVariableReports() || entry.scope == PSVAR_SCOPE_GLOBAL);
}

void CPSVars::Report(const CPSVarEntry& entry, const GenericValue& value) const {
  owner_->OnVariableChanged(entry.name, value);
}

errorcode_t CPSVars::SetArrayReporting(int index, const GenericValue& value) {
  if (!Valid(index)) return PS_ERR_BAD_VARIABLE;
  CPSVarEntry& e = entries_[index];
  // An equal value is neither stored nor reported.
  if (e.array_value == value) return 0;
  const bool storedIsArray = e.type == PSVAR_ARRAY && e.array_value.GetType() == GenericValueType::Array;
  // The new value replaces the old one as a whole unless both are arrays and the new one has no
  // element type.
  if (value.GetType() != GenericValueType::Array || !storedIsArray ||
      value.GetArray().ElementType() != GenericValueType::Undefined) {
    SetArray(index, value);
    if (MayReport(e)) Report(e, e.array_value);
    return 0;
  }
  // An untyped array only gives the variable its size; the stored elements stay.
  const GenericValueArray& stored = e.array_value.GetArray();
  const uint32_t newSize = value.GetArray().Size();
  if (stored.Size() == newSize) return 0;
  // Starts from the incoming array to get its size, then takes over the old elements that fit.
  // Going from 5 elements to 3 keeps the first 3; going to 8 keeps all 5 and leaves the rest
  // without a value.
  GenericValueArray resized(value.GetArray());
  const uint32_t keep = stored.Size() < newSize ? stored.Size() : newSize;
  try {
    for (uint32_t k = 0; k < keep; ++k) {
      const GenericValue& element = stored.At(k);
      if (element.GetType() != GenericValueType::Undefined || k < resized.GetStoredCount()) resized.At(k) = element;
    }
  } catch (const std::out_of_range&) {
    return PS_ERR_BAD_OPERAND;
  }
  // A change of size alone is stored without a report.
  e.array_value.SetArray(resized);
  return 0;
}

errorcode_t CPSVars::SetArrayElement(int index, int element, const GenericValue& value, int check) {
  if (!Valid(index) || element < 0) return PS_ERR_BAD_OPERAND;
  CPSVarEntry& e = entries_[index];
  if (e.type != PSVAR_ARRAY) return PS_ERR_WRONG_TYPE;
  // The variable may be declared an array before it has an array value; the first element written
  // creates it.
  if (e.array_value.GetType() != GenericValueType::Array) e.array_value = GenericValue::NewArray();
  GenericValueArray& array = e.array_value.GetArray();
  if (!ElementTypesCompatible(array.ElementType(), value.GetType(), check)) return PS_ERR_WRONG_TYPE;
  try {
    // The const reference makes the comparison use the reading form of At; the writing form is
    // called only when the element really changes.
    const GenericValueArray& reading = array;
    if (reading.At(static_cast<uint32_t>(element)) == value) return 0;
    array.At(static_cast<uint32_t>(element)) = value;
  } catch (const std::out_of_range&) {
    return PS_ERR_BAD_OPERAND;
  }
  // The owner gets the whole array, not just the element that changed.
  if (MayReport(e)) Report(e, e.array_value);
  return 0;
}

GenericValue CPSVars::GetValue(int index) const {
  if (!Valid(index)) return GenericValue();
  // Gaps are filled in a copy, so the stored array still shows which elements were never set.
  GenericValue copy(entries_[index].array_value);
  if (copy.GetType() != GenericValueType::Array) return copy;
  GenericValueArray& array = copy.GetArray();
  const GenericValueType::Enum type = array.ElementType();
  // Without an element type there is no zero to choose, and the gaps stay undefined.
  if (type == GenericValueType::Undefined) return copy;
  const uint32_t size = array.Size();
  for (uint32_t k = 0; k < size; ++k) {
    GenericValue& element = array.At(k);
    if (element.GetType() == GenericValueType::Undefined) element = ZeroOf(type);
  }
  return copy;
}

const GenericValue& CPSVars::GetArrayValue(int index) const {
  // The result is a reference, so the "nothing" case needs an object that outlives the call.
  static const GenericValue undefined;
  if (!Valid(index) || entries_[index].type != PSVAR_ARRAY) return undefined;
  return entries_[index].array_value;
}

GenericValue CPSVars::GetArrayElement(int index, int element) const {
  if (!Valid(index) || element < 0) return GenericValue::Error(PS_ERR_BAD_OPERAND);
  const CPSVarEntry& e = entries_[index];
  if (e.type != PSVAR_ARRAY) return GenericValue::Error(PS_ERR_WRONG_TYPE);
  const GenericValueArray& array = e.array_value.GetArray();
  try {
    const GenericValue& value = array.At(static_cast<uint32_t>(element));
    if (value.GetType() != GenericValueType::Undefined) return value;
    // An element never written reads as the zero of the array's type, matching what GetValue fills
    // in.
    return ZeroOf(array.ElementType());
  } catch (const std::out_of_range&) {
    return GenericValue::Error(PS_ERR_BAD_OPERAND);
  }
}

// ---------------------------------------------------------------------------------------------
// Reporting setters

// Reports a new value when the owner wants it, then stores it as written.
void CPSVars::StoreReported(CPSVarEntry& e, uint32_t type, bool changed, const GenericValue& value) {
  // An unchanged value is still reported once if notify_once is set. That mark is cleared only by
  // a report, so it waits while the owner does not want any.
  if (MayReport(e) && (e.type != type || changed || e.notify_once != 0)) {
    e.notify_once = 0;
    Report(e, value);
  }
  e.type = type;
  e.pending = 0;
  e.written = 1;
}

void CPSVars::StoreInteger(int index, int32_t value) {
  if (!Valid(index)) return;
  CPSVarEntry& e = entries_[index];
  // The comparison needs the old value, so the new one is stored only afterwards; the owner is
  // thus told before the entry holds it.
  StoreReported(e, PSVAR_INTEGER, e.AsInteger() != value, GenericValue::Integer(value));
  e.value = static_cast<uint32_t>(value);
}

void CPSVars::StoreReal(int index, float value) {
  if (!Valid(index)) return;
  CPSVarEntry& e = entries_[index];
  // Written as a negated equality so that NaN, which equals nothing, always counts as a change.
  StoreReported(e, PSVAR_REAL, !(e.AsReal() == value), GenericValue::Real(value));
  e.value = FloatBits(value);
}

void CPSVars::StoreBoolean(int index, bool value) {
  if (!Valid(index)) return;
  CPSVarEntry& e = entries_[index];
  const uint32_t word = value ? 1 : 0;
  // The stored word is compared, not its truth: a word of 5 left by another type counts as changed
  // against 1.
  StoreReported(e, PSVAR_BOOLEAN, e.value != word, GenericValue::Boolean(value));
  e.value = word;
}

void CPSVars::StoreString(int index, const char* text) {
  if (!Valid(index)) return;
  if (!text) text = "";
  CPSVarEntry& e = entries_[index];
  const bool changed = std::strncmp(e.string_value.c_str(), text, PSVAR_TEXT_SIZE) != 0;
  CPSVarEntry::AssignText(e.string_value, text, PSVAR_TEXT_SIZE);
  // Here the text is stored first, so that the report carries the cut text the entry really holds;
  // the comparison was made before that.
  StoreReported(e, PSVAR_STRING, changed, GenericValue::String(e.string_value.c_str()));
}

// ---------------------------------------------------------------------------------------------
// Force list

int CPSVars::AddToForceList(const char* name) {
  // From now on IsForced answers from the snapshot, so the new name takes effect there only after
  // SnapshotForceList. The flag is set even when the hold below fails.
  force_list_changed_ = 1;
  PsVariableTableHold hold(owner_, kForceListWaitMs);
  if (hold.result() != 0) return hold.result();
  force_list_.emplace_back(name ? name : "");
  return 0;
}

int CPSVars::ClearForceList() {
  PsVariableTableHold hold(owner_, kForceListWaitMs);
  if (hold.result() != 0) return hold.result();
  force_list_.clear();
  return 0;
}

int CPSVars::SnapshotForceList() {
  // While the flag is down IsForced reads the entries, and a snapshot would not be used.
  if (!force_list_changed_) return 0;
  PsVariableTableHold hold(owner_, kForceListWaitMs);
  if (hold.result() != 0) return hold.result();
  // IsForced walks this copy without taking the hold. The flag stays up; only SetForced lowers it.
  force_snapshot_ = force_list_;
  return 0;
}

void CPSVars::SetForced(int index, bool on) {
  // Switches IsForced from the list to the marks in the entries, even when the index is not valid.
  force_list_changed_ = 0;
  if (!Valid(index)) return;
  entries_[index].forced = on ? 1 : -1;
}

// Gives 1 for forced and -1 for not forced. When the entries are asked, 0 means never set or
// unknown; when the snapshot is asked, an unknown name gives -1.
int CPSVars::IsForced(const char* name) const {
  if (!force_list_changed_) {
    const CPSVarEntry* e = GetEntry(FindIndex(name));
    return e ? e->forced : 0;
  }
  for (const std::string& forced : force_snapshot_) {
    if (name && forced == name) return 1;
  }
  return -1;
}

// ---------------------------------------------------------------------------------------------
// Change queues

int CPSVars::PostValueChange(int index, const GenericValue& value) {
  // Waits without a limit, whereas the named queue gives up after kNamedQueueWaitMs.
  const int rc = semTake(indexed_lock_, -1);
  if (rc != 0) return rc;
  indexed_changes_.emplace(index, value);  // an earlier change for the index is kept
  semGive(indexed_lock_);
  return 0;
}

void CPSVars::ApplyChange(int index, const GenericValue& value) {
  // The change goes into the owner's runtime table, which need not be this one. The owner is not
  // tested here; both callers return early without one.
  CPSVars* runtime = owner_->GetRuntimeVariables();
  if (!runtime || !runtime->Valid(index)) return;
  CPSVarEntry& e = runtime->entries_[index];
  switch (value.GetType()) {
    case GenericValueType::Real:
      e.value = FloatBits(value.GetReal());
      e.type = PSVAR_REAL;
      e.pending = 0;
      break;
    case GenericValueType::Integer:
      // Goes through the setter so that the rule for screen parameters applies to posted values
      // too.
      runtime->SetInteger(index, value.GetInteger());
      break;
    case GenericValueType::Boolean:
      e.value = value.GetBoolean() ? 1 : 0;
      e.type = PSVAR_BOOLEAN;
      e.pending = 0;
      break;
    case GenericValueType::String:
      runtime->SetString(index, value.GetString().c_str());
      break;
    case GenericValueType::Array:
      runtime->SetArray(index, value);
      break;
    default:
      // An undefined or other value without a case here leaves the variable as it is.
      break;
  }
}

int CPSVars::ApplyPendingChanges() {
  if (!owner_) return 0;
  const int rc = semTake(indexed_lock_, -1);
  if (rc != 0) return rc;
  // Applied and cleared under one hold of the semaphore, so a change posted meanwhile waits for
  // the next round and is not cleared unapplied.
  for (const auto& change : indexed_changes_) ApplyChange(change.first, change.second);
  indexed_changes_.clear();
  semGive(indexed_lock_);
  return 0;
}

int CPSVars::PostValueChangeFromString(const char* name, uint32_t type, const char* text) {
  NamedChange change;
  CopyField(change.name, sizeof change.name, name);
  // Converted before the semaphore is taken, which keeps the time it is held short.
  change.value = GenericValue::FromString(text ? text : "", GenericValueType::FromVariableType(type));
  const int rc = semTake(named_lock_, kNamedQueueWaitMs);
  if (rc != 0) return rc;
  // All changes are kept in the order they came, so for one name the last posted wins, unlike in
  // the indexed queue, where the first does.
  named_changes_.push_back(std::move(change));
  semGive(named_lock_);
  return 0;
}

int CPSVars::ApplyNamedChanges() {
  if (!owner_) return 0;
  const int rc = semTake(named_lock_, kNamedQueueWaitMs);
  // When the semaphore is not free in time the queue stays as it is, and the next call can apply
  // it.
  if (rc != 0) return rc;
  CPSVars* runtime = owner_->GetRuntimeVariables();
  for (const NamedChange& change : named_changes_) {
    // Names are looked up only now, so a change can be posted before its variable exists. One
    // still unknown at this point is dropped with the rest of the queue.
    const int index = runtime ? runtime->FindIndex(change.name) : -1;
    if (index >= 0) ApplyChange(index, change.value);
  }
  named_changes_.clear();
  semGive(named_lock_);
  return 0;
}
