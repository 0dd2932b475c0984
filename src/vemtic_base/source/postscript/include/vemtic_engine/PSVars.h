#pragma once
// The named variables of an HMI project. Every byte-code table owns one; the runtime
// container keeps a working copy (the runtime variable table) that the interpreter uses by
// index, the host by name, and whose changes are reported to the host.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ps_base.h"
#include "ps_types.h"

class PsRuntimeHost;

// Variable types; 0 means no value yet.
enum CPSVarType : uint32_t {
  PSVAR_NONE = 0,
  PSVAR_INTEGER = 1,
  PSVAR_REAL = 2,
  PSVAR_STRING = 3,
  PSVAR_BOOLEAN = 4,
  PSVAR_ARRAY = 5,
};

// Scopes of the entries this table treats specially.
constexpr uint32_t PSVAR_SCOPE_GLOBAL = 3;
constexpr uint32_t PSVAR_SCOPE_SCREEN = 4;
constexpr uint32_t PSVAR_SCOPE_GLOBAL_ON_DEMAND = 9;
constexpr uint32_t PSVAR_SCOPE_NEW = 10;

constexpr int PSVAR_NAME_SIZE = 64;
constexpr int PSVAR_TEXT_SIZE = 640;
constexpr int PSVAR_DECLARATION_SIZE = 80;

// The name index of a variable table: name -> entry index, an insertion never replaces a name
// that is there. Open addressing over one slot array, the names in one shared buffer, so that
// filling it for a large table costs no allocation per name.
class PsNameIndex {
 public:
  void Clear();
  void Reserve(std::size_t names);
  // False (and nothing changed) when the name is there already.
  bool Insert(const char* name, int index);
  // The same for a name whose length is known.
  bool Insert(const char* name, std::size_t length, int index);
  // The hash of a name, its slot asked into the processor's cache: a reader that inserts the
  // name a little later (Insert with the hash) does not wait for that memory.
  uint32_t HashAhead(const char* name, std::size_t length) const;
  bool Insert(const char* name, std::size_t length, uint32_t hash, int index);
  // Filling in bulk: each name goes into the name buffer as it comes and into the slots with
  // all the others at the end: in the order they came while the slot array fits in the
  // processor's cache, else in the order of their slots, so that a large slot array is walked
  // once from end to end instead of at random. Equal names keep the order they came in (the
  // first keeps the name); names still queued are not found.
  void QueueInsert(const char* name, std::size_t length, int index);
  // The same for a name (length at most kNameField) that lies in a field of kNameField bytes,
  // all of which may be read.
  static constexpr std::size_t kNameField = 64;
  void QueueInsertField(const char* field, std::size_t length, int index);
  void InsertQueued();
  // The index, or -1.
  int Find(const char* name) const;
  int Find(const char* name, std::size_t length) const;
  // The same with the name's hash (from HashAhead), for a caller that inserts the name next.
  int Find(const char* name, std::size_t length, uint32_t hash) const;
  void Erase(const char* name);
  std::size_t Size() const { return size_; }

 private:
  static constexpr int32_t kEmpty = -1;
  static constexpr int32_t kErased = -2;
  static constexpr uint32_t kGone = UINT32_MAX;  // the key of an erased name
  // The largest slot array filled in the order the names come (a small core's second-level
  // cache).
  static constexpr std::size_t kSlotsInCache = std::size_t{256} << 10;
  // A slot is 8 bytes, so that the slots of a large table take half the processor's cache they
  // would take with the name's place in them: a probe reads the slot alone, and the name only
  // when the hashes agree.
  struct Slot {
    uint32_t hash;
    int32_t name;  // kEmpty, kErased or the name's place in names_
  };
  struct Name {
    uint32_t hash;
    uint32_t key;  // offset of the name in keys_, kGone once erased
    uint32_t length;
    int32_t index;  // the entry index
  };
  // The names' bytes, one after the other, without terminators. Room for a whole name field is
  // kept past the end, so that a name from such a field is appended in whole words, without the
  // set-up a copy of its exact length costs.
  class KeyBuffer {
   public:
    KeyBuffer() = default;
    KeyBuffer(const KeyBuffer& other) {
      reserve(other.size_);
      if (other.size_ > 0) std::memcpy(bytes_.get(), other.bytes_.get(), other.size_);
      size_ = other.size_;
    }
    KeyBuffer& operator=(const KeyBuffer& other) {
      KeyBuffer copy(other);
      swap(copy);
      return *this;
    }
    KeyBuffer(KeyBuffer&&) noexcept = default;
    KeyBuffer& operator=(KeyBuffer&&) noexcept = default;
    const char* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    // The bytes of names it holds without growing.
    std::size_t room() const { return capacity_ > kNameField ? capacity_ - kNameField : 0; }
    void clear() { size_ = 0; }
    void reserve(std::size_t bytes) {
      if (bytes > room()) Grow(bytes);
    }
    void append(const char* name, std::size_t length) {
      if (length == 0) return;  // an index of empty names holds no memory
      reserve(size_ + length);
      std::memcpy(bytes_.get() + size_, name, length);
      size_ += length;
    }
    // The first `length` bytes of a field of kNameField bytes.
    void append_field(const char* field, std::size_t length) {
      if (size_ + kNameField > capacity_) Grow(size_);
      std::memcpy(bytes_.get() + size_, field, kNameField);
      size_ += length;
    }
    void swap(KeyBuffer& other) noexcept {
      bytes_.swap(other.bytes_);
      std::swap(size_, other.size_);
      std::swap(capacity_, other.capacity_);
    }

   private:
    void Grow(std::size_t bytes);
    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;  // the field's room past the names included
  };
  static uint32_t Hash(const char* name, std::size_t length);
  static uint32_t HashField(const char* field, std::size_t length);
  void Queue(uint32_t hash, std::size_t length, int index);
  // True when `used` slots fill at most 70 % of `slots`: probe sequences stay short and the
  // table small enough for the processor's caches.
  static bool Roomy(std::size_t used, std::size_t slots) { return used * 10 <= slots * 7; }
  // The slot holding the name, or the end of its probe sequence (an empty slot); -1 when the
  // table has no slots.
  std::ptrdiff_t Locate(const char* name, std::size_t length, uint32_t hash) const;
  void Rehash(std::size_t slots);
  // Gives a free slot the name: its place in names_ is the next one.
  void Take(Slot& slot, const Name& name);
  // Puts a queued name into its slot unless an equal name is there.
  void Place(const Name& name);
  // The same for a name in names_ (at `place`) that has no slot yet; erased when an equal name
  // is there.
  void PlaceAt(std::size_t place);

  std::vector<Slot> slots_;
  std::vector<Name> names_;   // in the order they came; erased ones until a rehash
  std::vector<Name> queued_;  // names in keys_ that have no slot yet
  KeyBuffer keys_;
  std::size_t size_ = 0;  // live names
  std::size_t used_ = 0;  // live and erased slots
};

// A text of a variable entry, held at its length in 16 bytes: up to 15 characters in place, a
// longer one in memory of its own. Most texts of a table are empty or a few characters long, so
// that an entry with four of them stays small and is made, read and dropped without calls.
class PsVarText {
 public:
  PsVarText() noexcept { SetInPlace(0); }
  PsVarText(const PsVarText& other) : PsVarText() { assign(other.c_str(), other.size()); }
  PsVarText(PsVarText&& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.SetInPlace(0);
  }
  PsVarText& operator=(const PsVarText& other) {
    if (this != &other) assign(other.c_str(), other.size());
    return *this;
  }
  PsVarText& operator=(PsVarText&& other) noexcept {
    if (this != &other) {
      Release();
      std::memcpy(bytes_, other.bytes_, sizeof bytes_);
      other.SetInPlace(0);
    }
    return *this;
  }
  PsVarText& operator=(const char* text) { return assign(text, std::strlen(text)); }
  PsVarText& operator=(const std::string& text) { return assign(text.data(), text.size()); }
  ~PsVarText() { Release(); }

  const char* c_str() const { return InPlace() ? bytes_ : Held(); }
  std::size_t size() const { return InPlace() ? kInPlace - Tag() : HeldSize(); }
  bool empty() const { return size() == 0; }
  void clear() {
    Release();
    SetInPlace(0);
  }
  // Any bytes, the text they give may hold NULs (std::length_error above 4 GiB).
  PsVarText& assign(const char* text, std::size_t length);
  // The same for an empty text, from bytes of which at least 16 may be read.
  void AssignToEmpty(const char* bytes, std::size_t length) {
    if (length > kInPlace) {
      assign(bytes, length);
      return;
    }
    std::memcpy(bytes_, bytes, sizeof bytes_);  // the bytes past the text are never read
    SetInPlace(length);
  }
  // NOLINTNEXTLINE(google-explicit-constructor): read as the text it is wherever one is asked for
  operator std::string_view() const { return std::string_view(c_str(), size()); }

  friend bool operator==(const PsVarText& a, const PsVarText& b) { return std::string_view(a) == std::string_view(b); }
  friend bool operator!=(const PsVarText& a, const PsVarText& b) { return !(a == b); }
  friend bool operator==(const PsVarText& a, const char* b) { return std::string_view(a) == std::string_view(b); }
  friend bool operator!=(const PsVarText& a, const char* b) { return !(a == b); }
  friend std::ostream& operator<<(std::ostream& out, const PsVarText& text);

 private:
  static constexpr std::size_t kInPlace = 15;  // characters held in place
  // The last byte: 15 minus the length of a text in place (so that one of 15 characters ends in
  // its terminator), kHeld for one in memory of its own (its place, then its length).
  static constexpr unsigned char kHeld = 0xFF;
  unsigned char Tag() const { return static_cast<unsigned char>(bytes_[kInPlace]); }
  bool InPlace() const { return Tag() != kHeld; }
  char* Held() const {
    char* held;
    std::memcpy(&held, bytes_, sizeof held);
    return held;
  }
  std::size_t HeldSize() const {
    uint32_t size;
    std::memcpy(&size, bytes_ + sizeof(char*), sizeof size);
    return size;
  }
  void SetInPlace(std::size_t length) {
    bytes_[length] = '\0';
    bytes_[kInPlace] = static_cast<char>(kInPlace - length);
  }
  void Release() {
    if (!InPlace()) delete[] Held();
  }

  alignas(8) char bytes_[16];
};

// The texts of an entry are held at their length and cut to their field size minus one
// (string value and initial text 639, second text 63, declaration 79 characters), so that
// large tables stay small in memory.
struct alignas(64) CPSVarEntry {
  // Written out (not defaulted) so that a new entry is made by its member initialisers alone:
  // a defaulted one would have the whole entry cleared first, padding included, which is most
  // of the cost of appending an entry when a snapshot of many variables is read.
  CPSVarEntry() {}  // NOLINT(modernize-use-equals-default)

  // Laid out in 192 bytes (three cache lines): a large table is read, copied and dropped in as
  // few lines of memory as the fields take. What dropping an entry reads (each text's last byte
  // and the array value's type) lies in the second and third line alone.
  char name[PSVAR_NAME_SIZE] = {};
  PsVarText string_value;
  PsVarText second_text;
  PsVarText declaration;
  PsVarText initial_text;
  PostScript::GenericValue array_value;
  uint32_t value = 0;  // int32, float bits or 0/1 by the current type
  uint32_t read = 0;
  uint32_t written = 0;
  uint32_t reserved = 0;
  int32_t forced = 0;  // 1 forced, -1 not forced, 0 never set
  uint32_t type = PSVAR_NONE;
  uint32_t scope = PSVAR_SCOPE_NEW;
  uint32_t declared_type = PSVAR_NONE;
  uint32_t initial_value = 0;
  uint8_t pending = 0;  // 1 while a posted change waits
  uint8_t notify_once = 0;

  int32_t AsInteger() const;
  float AsReal() const;
  // Stores text cut to a field of `field` bytes.
  static void AssignText(PsVarText& target, const char* text, std::size_t field);
};
static_assert(sizeof(void*) != 8 || sizeof(CPSVarEntry) == 192, "a variable entry fills three cache lines");
static_assert(sizeof(CPSVarEntry::name) == PsNameIndex::kNameField, "an entry's name is a field of the name index");

class CPSVars {
 public:
  CPSVars();
  // A working copy for a runtime container (owner may be null).
  CPSVars(const CPSVars& source, PsRuntimeHost* owner);
  CPSVars(const CPSVars& source) : CPSVars(source, nullptr) {}
  CPSVars& operator=(const CPSVars&) = delete;
  ~CPSVars();

  PsRuntimeHost* GetOwner() const { return owner_; }

  // Entries
  int GetCount() const { return count_; }
  // Sets the count without touching the entries; entries that do not exist read as empty.
  void SetCount(int count) { count_ = count; }
  int GetCapacity() const { return capacity_; }
  errorcode_t Add(const char* name, int* index);
  errorcode_t AddDummy(int* index);
  int FindIndex(const char* name) const;
  // Asks the processor for the part of the name index that a look-up or addition of the name
  // will read.
  void PrefetchName(const char* name, std::size_t length) const { name_index_.HashAhead(name, length); }
  int FindIndexLinear(const char* name) const;
  CPSVarEntry* GetEntry(int index);
  const CPSVarEntry* GetEntry(int index) const;
  const char* GetName(int index) const;
  uint32_t GetType(int index) const;
  uint32_t GetDeclaredType(int index) const;
  uint32_t GetScope(int index) const;
  static const char* GetTypeName(uint32_t type);
  int32_t GetInteger(int index);
  float GetReal(int index);
  const char* GetString(int index);
  const char* GetInitialText(int index);
  // out must hold PSVAR_TEXT_SIZE bytes.
  void FormatValue(int index, char* out) const;
  void SetInteger(int index, int32_t value);
  void SetReal(int index, float value);
  void SetBoolean(int index, bool value);
  void SetString(int index, const char* text);
  // `changed` (when given) tells whether the value or its type is now different.
  errorcode_t SetFromText(int index, const char* text, bool* changed = nullptr);
  void SetFromTextByName(const char* name, const char* text);
  void SetType(int index, uint32_t type);
  void DeclareType(int index, uint32_t type);
  void ResetType(int index);
  void SetScope(int index, uint32_t scope, bool notifyOnce);
  void SetInitialInteger(int index, int32_t value);
  void SetInitialBoolean(int index, bool value);
  void SetInitialReal(int index, float value);
  void SetInitialText(int index, const char* text);
  int SetDeclaration(const char* name, const char* text, uint32_t scope, uint32_t type);
  int ClearName(const char* name);
  int Rename(const char* oldName, const char* newName);
  int Differs(const CPSVars& other) const;
  bool IsChanged() const { return changed_ != 0; }
  void ClearChanged() { changed_ = 0; }

  // Array values
  errorcode_t SetArray(int index, const PostScript::GenericValue& value);
  errorcode_t SetArrayReporting(int index, const PostScript::GenericValue& value);
  errorcode_t SetArrayElement(int index, int element, const PostScript::GenericValue& value, int check);
  PostScript::GenericValue GetValue(int index) const;
  const PostScript::GenericValue& GetArrayValue(int index) const;
  PostScript::GenericValue GetArrayElement(int index, int element) const;

  // Setters that report changes to the owner (the interpreter's store operations).
  void StoreInteger(int index, int32_t value);
  void StoreReal(int index, float value);
  void StoreBoolean(int index, bool value);
  void StoreString(int index, const char* text);

  // Force list
  int AddToForceList(const char* name);
  int ClearForceList();
  int SnapshotForceList();
  void SetForced(int index, bool on);
  int IsForced(const char* name) const;
  bool ForceListChanged() const { return force_list_changed_ != 0; }
  std::vector<std::string> GetForceList() const { return force_list_; }

  // Value changes posted by other threads
  int PostValueChange(int index, const PostScript::GenericValue& value);
  int ApplyPendingChanges();
  int PostValueChangeFromString(const char* name, uint32_t type, const char* text);
  int ApplyNamedChanges();

  // The snapshot reader: drops every entry and makes room for count entries and their names,
  // then appends them one by one as it reads them, hands each name to the name index as soon as
  // it is read and has the index made at the end (the first of equal names keeps it), after the
  // reads that would push the slot array out of the processor's cache. A read that fails leaves
  // no index.
  errorcode_t BeginReading(int count);
  CPSVarEntry& AppendForReading() {
    entries_.emplace_back();
    count_ = static_cast<int>(entries_.size());
    return entries_.back();
  }
  void QueueReadName(int index, std::size_t length) {
    name_index_.QueueInsertField(entries_[index].name, length, index);
  }
  void EndReading() { name_index_.InsertQueued(); }
  void AbandonReading() { name_index_.Clear(); }

 private:
  struct NamedChange {
    char name[PSVAR_NAME_SIZE];
    PostScript::GenericValue value;
  };

  bool Valid(int index) const { return index >= 0 && index < count_ && index < static_cast<int>(entries_.size()); }
  errorcode_t Grow();
  void IndexName(const char* name, int index);
  bool MayReport(const CPSVarEntry& entry) const;
  void Report(const CPSVarEntry& entry, const PostScript::GenericValue& value) const;
  void StoreReported(CPSVarEntry& entry, uint32_t type, bool changed, const PostScript::GenericValue& value);
  void ApplyScreenParameterRule(CPSVarEntry& entry);
  void ApplyChange(int index, const PostScript::GenericValue& value);
  static void ResetEntry(CPSVarEntry& entry);

  std::vector<CPSVarEntry> entries_;
  int count_ = 0;
  int capacity_ = 0;
  uint32_t changed_ = 0;
  PsNameIndex name_index_;
  std::vector<std::string> force_list_;
  std::vector<std::string> force_snapshot_;
  uint8_t force_list_changed_ = 0;
  std::vector<NamedChange> named_changes_;
  semaphore* named_lock_ = nullptr;
  std::map<int, PostScript::GenericValue> indexed_changes_;
  semaphore* indexed_lock_ = nullptr;
  PsRuntimeHost* owner_ = nullptr;
};
