// In-memory services of the host run-time: message list, CAN queues, variables, database, files
// and the module loader.
#include <dirent.h>
#include <dlfcn.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "ctl_host/host_runtime.h"

namespace ctl_host {

// ---- messages -----------------------------------------------------------------------------------

namespace {
constexpr uint32_t kCleared = 0x1;
constexpr uint32_t kAcknowledged = 0x8;
// The mask leaves out the cleared and acknowledged bits, so a put cannot bring them into a new
// entry through its class word.
constexpr uint32_t kClassMask = 0xFF00F000;  // group, subgroup, priority
}  // namespace

MessageList::MessageList() {
  lines["CAN1"] = 0x201;
  lines["LAN3"] = 0x203;
}

// Counts one owner's entries and finds the positions of its first and last in the list, -1 when it
// has none.
void MessageList::State(uint32_t owner, int32_t words[5]) const {
  int32_t total = 0, acknowledged = 0, cleared = 0, oldest = -1, newest = -1;
  for (size_t i = 0; i < entries.size(); ++i) {
    const MessageEntry& e = entries[i];
    if (e.owner != owner) continue;
    ++total;
    // Cleared wins over acknowledged: entries with low bits 0x0, 0x8 and 0x9 give total 3,
    // acknowledged 1, cleared 1. Total less the other two is what is still open and
    // unacknowledged.
    if (e.class_word & kCleared)
      ++cleared;
    else if (e.class_word & kAcknowledged)
      ++acknowledged;
    // These are positions in entries, not lasting identifiers: they shift when Bound or Apply
    // drops entries from the front.
    if (oldest < 0) oldest = static_cast<int32_t>(i);
    newest = static_cast<int32_t>(i);
  }
  words[0] = total;
  words[1] = acknowledged;
  words[2] = cleared;
  words[3] = oldest;
  words[4] = newest;
}

// A raise opens an entry (or refreshes the open one of that code); a clear closes the newest open
// entry of the code; an acknowledgement marks the newest unacknowledged one.
void MessageList::Bound(size_t entries_kept) {
  // Zero means no limit, and Apply then also records each put in puts. A limit drops that record
  // and stops it growing.
  bound_ = entries_kept;
  if (bound_ == 0) return;
  puts.clear();
  puts.shrink_to_fit();
  // The oldest entries go first: with 5 entries and a bound of 3, the first 2 are erased.
  if (entries.size() > bound_) entries.erase(entries.begin(), entries.end() - static_cast<long>(bound_));
  // Apply removes an entry before adding one at the bound, so with this reserve its push_back need
  // not reallocate.
  entries.reserve(bound_);
}

void MessageList::Apply(const MessagePut& put) {
  // Counts each put, including those that change no entry.
  ++put_count;
  if (bound_ == 0) puts.push_back(put);
  uint32_t class_word;
  uint32_t transition;
  // A stacked put carries its class and transition in one word, so it can raise or clear but not
  // acknowledge. Otherwise the class is joined from three fields and the transition has its own.
  if (put.stacked) {
    class_word = put.class1 & kClassMask;
    transition = (put.class1 & kCleared) ? 1u : 0u;
  } else {
    class_word = (put.group | put.subgroup | put.priority) & kClassMask;
    transition = put.transition;
  }
  const uint32_t v1 = put.stacked ? static_cast<uint32_t>(put.stacked_values[0]) : put.value1;
  const uint32_t v2 = put.stacked ? static_cast<uint32_t>(put.stacked_values[1]) : put.value2;
  // Searches from the back for this code among the host's own entries, passing over those that
  // have any bit of the given mask. Entries of other owners are not touched.
  auto newest = [&](uint32_t without) -> MessageEntry* {
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
      if (it->code == put.code && it->owner == kOwnOwner && !(it->class_word & without)) return &*it;
    return nullptr;
  };
  if (transition == 0) {
    // A refresh replaces the values and keeps the class word, so an acknowledged entry stays
    // acknowledged. Cleared entries are passed over, so a raise after a clear opens a new entry.
    if (MessageEntry* open = newest(kCleared)) {
      open->value1 = v1;
      open->value2 = v2;
      return;
    }
    // At the bound the oldest entry makes room, whatever its owner and even if it is still open.
    if (bound_ != 0 && entries.size() >= bound_) entries.erase(entries.begin());
    entries.push_back(MessageEntry{put.code, class_word, kOwnOwner, v1, v2});
  } else if (transition == 1) {
    // A clear without an open entry is ignored. The entry itself stays in the list, marked and
    // with the values of the clear.
    if (MessageEntry* open = newest(kCleared)) {
      open->class_word |= kCleared;
      open->value1 = v1;
      open->value2 = v2;
    }
  } else if (transition == 8) {
    // The search excludes the acknowledged bit alone, so a message already cleared can still be
    // acknowledged. Other transition values do nothing.
    if (MessageEntry* e = newest(kAcknowledged)) e->class_word |= kAcknowledged;
  }
}

// ---- variables ----------------------------------------------------------------------------------

Variables::Entry& Variables::Define(const std::string& name, iec_size_t kind, uint32_t size) {
  // Creates the variable or redefines it with a fresh zeroed buffer. A redefinition frees the
  // former buffer, so data pointers taken from it earlier must no longer be used.
  Entry& e = vars_[name];
  e.owned.reset(new uint8_t[size]());
  e.var.data = e.owned.get();
  e.var.kind = kind;
  e.var.size = size;
  e.var.flags = 0;
  return e;
}

// Variable data keeps the controller's byte order, like cells and holders: the module reads it
// through the typed accessors.
void Variables::DefineBool(const std::string& name, bool value) {
  Define(name, IEC_BOOL, 1).owned[0] = value ? 1 : 0;
}

void Variables::DefineInt(const std::string& name, int32_t value) {
  ctl_rt::StoreU32(Define(name, IEC_DINT, 4).owned.get(), static_cast<uint32_t>(value));
}

void Variables::DefineReal(const std::string& name, float value) {
  ctl_rt::StoreReal(Define(name, IEC_REAL, 4).owned.get(), value);
}

void Variables::DefineText(const std::string& name, const std::string& value, uint32_t capacity) {
  // The capacity includes the terminating zero: "abc" with capacity 2 gets 4 bytes.
  if (capacity < value.size() + 1) capacity = static_cast<uint32_t>(value.size() + 1);
  Entry& e = Define(name, IEC_STRING, capacity);
  std::memcpy(e.owned.get(), value.c_str(), value.size() + 1);
}

// Publishes storage that stays with the caller, which must keep it alive while the variable
// exists. A buffer owned under this name before is freed.
void Variables::Bind(const std::string& name, iec_size_t kind, void* data, uint32_t size) {
  Entry& e = vars_[name];
  e.owned.reset();
  e.var.data = data;
  e.var.kind = kind;
  e.var.size = size;
  e.var.flags = 0;
}

void Variables::Remove(const std::string& name) { vars_.erase(name); }

bool Variables::Find(const char* name, iec_vars_t* var) const {
  // The null test must come first, as a string_view cannot be built from a null pointer.
  return name != nullptr && FindTerminated(name, var);
}

bool Variables::Find(const std::string& name, iec_vars_t* var) const { return FindTerminated(name, var); }

// The view must be followed by a terminating zero, because the tail of the name is passed on as a
// C string. Both Find overloads ensure this; a name defined here wins over a namespace.
bool Variables::FindTerminated(std::string_view name, iec_vars_t* var) const {
  auto it = vars_.find(name);
  if (it != vars_.end()) {
    *var = it->second.var;
    return true;
  }
  // "<namespace>.<rest>": ask the namespace's look-up.
  const size_t dot = name.find('.');
  // Only the first dot splits: "AB.x.y" asks namespace "AB" for "x.y". A result of 0 from the
  // look-up means found.
  if (dot == std::string_view::npos) return false;
  auto ns = namespaces.find(name.substr(0, dot));
  if (ns == namespaces.end() || ns->second == nullptr) return false;
  return ns->second(name.data() + dot + 1, var) == 0;
}

void* Variables::Data(const char* name) const {
  // Gives the bare address without kind or size, so the caller has to know the type; null means
  // not found.
  iec_vars_t v{};
  return Find(name, &v) ? v.data : nullptr;
}

void* Variables::Data(const std::string& name) const {
  iec_vars_t v{};
  return Find(name, &v) ? v.data : nullptr;
}

// ---- database -----------------------------------------------------------------------------------

int32_t Database::AddTable(const std::string& name, std::vector<Column> columns, uint32_t rows) {
  // The returned id is the table's position in tables_. New tables go to the end, so earlier ids
  // keep their meaning.
  Table t;
  t.name = name;
  t.columns = std::move(columns);
  t.rows = rows;
  // One flat block, row after row. The cast makes the product size_t, so it does not overflow in
  // 32 bits.
  t.cells.resize(static_cast<size_t>(rows) * t.columns.size());
  tables_.push_back(std::move(t));
  return static_cast<int32_t>(tables_.size() - 1);
}

Database::Cell* Database::At(int32_t table, uint32_t column, uint32_t row) {
  // Shares the checks of the const version; dropping const is allowed since this object is not
  // const here.
  return const_cast<Cell*>(static_cast<const Database*>(this)->At(table, column, row));
}

const Database::Cell* Database::At(int32_t table, uint32_t column, uint32_t row) const {
  if (table < 0 || static_cast<size_t>(table) >= tables_.size()) return nullptr;
  const Table& t = tables_[table];
  if (column < 1 || column > t.columns.size() || row < 1 || row > t.rows) return nullptr;
  // Columns and rows count from 1. With 3 columns, row 2, column 3 is cell 1 * 3 + 2 = 5.
  return &t.cells[(row - 1) * t.columns.size() + (column - 1)];
}

void Database::SetInt(int32_t table, uint32_t column, uint32_t row, int32_t value) {
  if (Cell* c = At(table, column, row)) {
    // The whole holder is cleared first, so no bytes of a wider earlier content, such as a text
    // pointer, remain beside the new value. A position outside the table is ignored.
    std::memset(&c->holder, 0, sizeof c->holder);
    ctl_rt::StoreU32(c->holder.bytes, static_cast<uint32_t>(value));
    c->present = true;
  }
}

void Database::SetReal(int32_t table, uint32_t column, uint32_t row, float value) {
  if (Cell* c = At(table, column, row)) {
    std::memset(&c->holder, 0, sizeof c->holder);
    ctl_rt::StoreReal(c->holder.bytes, value);
    c->present = true;
  }
}

// Returns the cell's writable text buffer of kTextCapacity bytes, terminator included, and marks
// the cell present. The buffer is made once and reused, so its address stays the same over later
// writes.
char* Database::TextCell(int32_t table, uint32_t column, uint32_t row) {
  Cell* c = At(table, column, row);
  if (c == nullptr) return nullptr;
  if (!c->text) c->text.reset(new char[kTextCapacity]());
  ctl_rt::SetHolderPointer(&c->holder, c->text.get());
  c->present = true;
  return c->text.get();
}

void Database::SetText(int32_t table, uint32_t column, uint32_t row, const std::string& value) {
  if (char* text = TextCell(table, column, row)) {
    // Longer text is cut to kTextCapacity - 1 characters, whereas Store refuses it.
    std::snprintf(text, kTextCapacity, "%s", value.c_str());
  }
}

void Database::Erase(int32_t table, uint32_t column, uint32_t row) {
  if (Cell* c = At(table, column, row)) {
    // The text buffer is kept, so an address from TextCell stays valid; the readers go by the
    // present flag.
    c->present = false;
    std::memset(&c->holder, 0, sizeof c->holder);
  }
}

std::string Database::TextAt(int32_t table, uint32_t column, uint32_t row) const {
  const Cell* c = At(table, column, row);
  if (c == nullptr || !c->present || !c->text) return "";
  return c->text.get();
}

// Reads the holder as a signed 32-bit value without looking at the column's kind. An absent cell
// gives 0, just like a stored 0.
int32_t Database::IntAt(int32_t table, uint32_t column, uint32_t row) const {
  const Cell* c = At(table, column, row);
  if (c == nullptr || !c->present) return 0;
  return ctl_rt::LoadS32(c->holder.bytes);
}

int32_t Database::TableId(std::string_view name) const {
  // The first table of that exact name wins if two share it.
  for (size_t i = 0; i < tables_.size(); ++i)
    if (tables_[i].name == name) return static_cast<int32_t>(i);
  return -1;
}

bool Database::Info(std::string_view name, uint32_t* columns, uint32_t* rows) const {
  const int32_t id = TableId(name);
  if (id < 0) return false;
  // Either output may be null when the caller does not need it.
  if (columns) *columns = static_cast<uint32_t>(tables_[id].columns.size());
  if (rows) *rows = tables_[id].rows;
  return true;
}

bool Database::ColumnInfo(int32_t table, uint32_t column, const char** name,
                          iec_size_t* kind) const {
  if (table < 0 || static_cast<size_t>(table) >= tables_.size()) return false;
  const Table& t = tables_[table];
  if (column < 1 || column > t.columns.size()) return false;
  // This points into the table's own string, so it must not be used after the table is gone.
  if (name) *name = t.columns[column - 1].name.c_str();
  if (kind) *kind = t.columns[column - 1].kind;
  return true;
}

int32_t Database::FindColumn(int32_t table, std::string_view name) const {
  if (table < 0 || static_cast<size_t>(table) >= tables_.size()) return -1;
  const Table& t = tables_[table];
  // The result counts from 1, ready for At, so failure has to be -1 and not a valid column.
  for (size_t i = 0; i < t.columns.size(); ++i)
    if (t.columns[i].name == name) return static_cast<int32_t>(i + 1);
  return -1;
}

// Null stands for both an absent value and a position outside the table. Otherwise the pointer
// leads into the cell and shows later changes.
const lzs_mem_t* Database::Value(int32_t table, uint32_t column, uint32_t row) const {
  const Cell* c = At(table, column, row);
  return c != nullptr && c->present ? &c->holder : nullptr;
}

// Returns 0 when stored, -1 for a position outside the table and -2 for text that is null or too
// long. A refusal leaves the cell unchanged.
int32_t Database::Store(int32_t table, uint32_t column, uint32_t row, const lzs_mem_t& value) {
  Cell* c = At(table, column, row);
  if (c == nullptr) return -1;
  // At has already checked table and column, so the direct indexing here stays in range.
  const iec_size_t kind = tables_[table].columns[column - 1].kind;
  if (kind == IEC_STRING || kind == IEC_WSTRING) {
    const char* text = ctl_rt::HolderText(&value);
    // The test is >= because the terminating zero needs the last byte.
    if (text == nullptr || std::strlen(text) >= kTextCapacity) return -2;
    // Copy before TextCell: the value may point into this very cell.
    char copy[kTextCapacity];
    std::snprintf(copy, sizeof copy, "%s", text);
    std::memcpy(TextCell(table, column, row), copy, sizeof copy);
    return 0;
  }
  // Other kinds copy the holder as it is; text is copied into the cell's own buffer so that the
  // cell does not depend on the caller's pointer.
  c->holder = value;
  c->present = true;
  return 0;
}

// ---- files --------------------------------------------------------------------------------------

FileArea::FileArea(std::string root) : root_(std::move(root)) {
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

// Closes the streams that were opened here and not closed through Close.
FileArea::~FileArea() {
  for (void* handle : open_) std::fclose(static_cast<FILE*>(handle));
}

// Turns a controller path into a host path below root_: with root "/r", "CF2:\log\a.txt" becomes
// "/r/CF2/log/a.txt". An empty path or an empty root gives no result.
std::optional<std::string> FileArea::Map(const char* path, bool directory) const {
  if (path == nullptr || *path == '\0' || root_.empty()) return std::nullopt;
  std::string p = path;
  std::string device;
  const size_t colon = p.find(':');
  if (colon != std::string::npos) {
    device = p.substr(0, colon);
    p = p.substr(colon + 1);
    // Refuses names such as ":x" and "a/b:x". Only the first colon splits off a device; later ones
    // stay in the name.
    if (device.empty() || device.find('/') != std::string::npos) return std::nullopt;
  }
  std::string out = root_;
  if (!device.empty()) out += "/" + device;
  // The controller's own paths separate with "\\" ("CF2:\\raroda.cnf"); either separator counts.
  std::replace(p.begin(), p.end(), '\\', '/');
  size_t start = 0;
  bool any = false;
  // Rebuilds the path part by part, so doubled separators and "." drop out: "a//./b" adds "/a/b".
  // With <= an empty rest, as after "CF2:", runs once and adds nothing.
  while (start <= p.size()) {
    size_t end = p.find('/', start);
    if (end == std::string::npos) end = p.size();
    const std::string part = p.substr(start, end - start);
    // Any ".." part refuses the whole path, even "a/../b".
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") {
      out += "/" + part;
      any = true;
    }
    start = end + 1;
  }
  // A file needs a name; a directory may be the root or a device's top.
  if (!any && !directory) return std::nullopt;
  return out;
}

void* FileArea::Open(const char* path, const char* mode) {
  // Refuses a mode with any other letter, which also keeps out the C library's extensions to fopen
  // modes.
  if (mode == nullptr || *mode == '\0' || std::strspn(mode, "rwab+") != std::strlen(mode)) {
    return nullptr;
  }
  const std::optional<std::string> mapped = Map(path);
  // Map has refused a null path by now, so the std::string built from it below is valid.
  if (!mapped) return nullptr;
  // A device directory ("CF2:") exists from the start on the controller.
  const size_t colon = std::string(path).find(':');
  // The result is not checked since the directory usually exists already. Deeper directories are
  // not made, so fopen fails when one is missing.
  if (colon != std::string::npos) {
    ::mkdir((root_ + "/" + std::string(path, colon)).c_str(), 0755);
  }
  FILE* f = std::fopen(mapped->c_str(), mode);
  if (f != nullptr) open_.insert(f);
  return f;
}

int32_t FileArea::Close(void* handle) {
  // Only handles this area gave out are closed; anything else is refused, never passed on.
  auto it = open_.find(handle);
  if (it == open_.end()) return -1;
  // Forgotten before fclose, because the stream is gone even when fclose reports an error; the
  // destructor then cannot close it again.
  open_.erase(it);
  return std::fclose(static_cast<FILE*>(handle)) == 0 ? 0 : -1;
}

// No result means the pattern's directory could not be mapped; a directory that cannot be opened
// gives an empty list instead.
std::optional<std::vector<std::string>> FileArea::List(const char* pattern) const {
  if (pattern == nullptr) return std::nullopt;
  const std::string p = pattern;
  // The colon counts as a separator and stays with the directory, so "CF2:*.txt" splits into
  // "CF2:" and "*.txt" and Map still sees the device.
  const size_t slash = p.find_last_of("/:\\");
  const std::string dir = slash == std::string::npos ? "" : p.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  // Map refuses an empty path, so "." stands for the root; the true allows a result without a file
  // name.
  const std::optional<std::string> mapped_dir = Map(dir.empty() ? "." : dir.c_str(), true);
  if (!mapped_dir) return std::nullopt;
  std::vector<std::string> out;
  DIR* d = ::opendir(mapped_dir->c_str());
  if (d == nullptr) return out;
  while (dirent* e = ::readdir(d)) {
    const std::string entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    struct stat st {};
    // stat follows links, so a link to a regular file is listed; directories and entries that
    // cannot be examined are left out.
    if (::stat((*mapped_dir + "/" + entry).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // Wildcards work in the last part of the pattern alone. Without flags, "*" also matches names
    // that start with a dot.
    if (::fnmatch(name.c_str(), entry.c_str(), 0) == 0) out.push_back(entry);
  }
  ::closedir(d);
  // readdir gives no defined order; sorting makes the result repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

// ---- loader -------------------------------------------------------------------------------------

std::unique_ptr<LoadedModule> LoadedModule::Open(const std::string& path, std::string* error,
                                                 const std::string& private_dir) {
  // Held by the unique_ptr from the start, so each early return below runs the destructor, which
  // closes the library and removes the copy as far as they exist.
  std::unique_ptr<LoadedModule> m(new LoadedModule());
  std::string open_path = path;
  // dlopen hands back the library already loaded when the same file is opened again, with its
  // globals shared. A copy under its own name gives each load separate globals; process id and
  // counter keep the names apart.
  if (!private_dir.empty()) {
    static unsigned counter = 0;
    open_path = private_dir + "/ctlmodule-" + std::to_string(::getpid()) + "-" +
                std::to_string(++counter) + ".so";
    std::ifstream in(path, std::ios::binary);
    // The stream closes at the end of this block, so the copy is fully written before dlopen reads
    // it.
    std::ofstream out(open_path, std::ios::binary);
    out << in.rdbuf();
    // An empty source ends here too, since inserting no characters sets the fail state of out. The
    // copy is removed by hand because copy_ is not set yet.
    if (!in || !out) {
      if (error) *error = "cannot copy " + path + " to " + open_path;
      ::unlink(open_path.c_str());
      return nullptr;
    }
    m->copy_ = open_path;
  }
  // RTLD_NOW resolves the module's functions at once, so a missing one is reported here and not at
  // its first call. RTLD_LOCAL keeps its symbols from serving libraries loaded later.
  m->handle_ = ::dlopen(open_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (m->handle_ == nullptr) {
    if (error) *error = ::dlerror();
    return nullptr;
  }
  if (m->Entry() == nullptr) {
    if (error) *error = "no sc_app_init in " + path;
    return nullptr;
  }
  return m;
}

LoadedModule::~LoadedModule() {
  // Addresses obtained from the module must not be used after this.
  if (handle_ != nullptr) ::dlclose(handle_);
  if (!copy_.empty()) ::unlink(copy_.c_str());
}

void* LoadedModule::Symbol(const char* name) const {
  // A null handle must not reach dlsym, where it can mean the default search through the whole
  // process.
  return handle_ != nullptr ? ::dlsym(handle_, name) : nullptr;
}

}  // namespace ctl_host
