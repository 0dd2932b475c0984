/*
 * Keeps an in-memory set of tables, columns and cells, with one name index per database that finds
 * tables by name and columns by "table.column". Lookups work on the database of the selected slot.
 * A table is built in a fixed order: create it, add its columns, allocate its cells, then set
 * values. The index's remove call also frees a record, while linked lists through the same records
 * keep the creation order. Activation publishes the registered queries and runs the waiting init
 * callbacks; destroying releases everything in the selected slot.
 */
#include "database/database.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "display_std_lib/settings.h"
#include "nameindex/name_tree.h"

namespace {

// Serves until another slot is selected, and again when a null slot is selected. The -1 is the
// first id for internal tables, which count downwards.
database_slot_t g_default_slot{nullptr, -1, nullptr, 0};
database_slot_t* g_slot = &g_default_slot;
bool g_active = false;
bool g_modified = false;
// Raised when a fixed table gets its rows and lowered when such a table is deleted;
// database_alloc_cells checks it against the limit.
uint32_t g_fixed_tables = 0;
database_on_init_t g_on_init[DATABASE_MAX_ON_INIT];
uint32_t g_on_init_count = 0;
database_cell_t g_computed_cell;     // carries the value of a computed or stored column
database_table_t* g_last_table = nullptr;  // the table the last lookup by id found

database_t* Db() { return g_slot->database; }
name_tree_t Index() { return static_cast<name_tree_t>(Db()->index); }

bool IsStringType(uint32_t type) { return type == DB_TYPE_STRING || type == DB_TYPE_VARIABLE; }

// Id 0 stands for "no table". The last hit is remembered because cell access tends to repeat the
// same id; whoever frees a table or changes the slot must clear g_last_table, or this returns a
// stale record.
database_table_t* TableById(int32_t id) {
  if (Db() == nullptr || id == 0) return nullptr;
  if (g_last_table != nullptr && g_last_table->id == id) return g_last_table;
  for (database_table_t* t = Db()->first_table; t != nullptr; t = t->next) {
    if (t->id == id) {
      g_last_table = t;
      return t;
    }
  }
  return nullptr;
}

std::string AliasKey(const char* table, uint32_t number);

// A column by its number. The first few are found by walking the list; further ones through
// their "table.#n" alias in the index, so that a wide table costs no walk per cell.
database_column_t* ColumnByNumber(const database_table_t* table, uint32_t number) {
  // Columns 1 to 16 are found by the list walk; column 17 of table T is looked up as "T.#17".
  constexpr uint32_t kWalked = 16;
  if (table == nullptr || number == 0 || number > table->column_count) return nullptr;
  if (number > kWalked) {
    void* record = nullptr;
    if (!name_tree_find(AliasKey(table->name, number).c_str(), Index(), &record, nullptr)) return nullptr;
    const auto* alias = static_cast<const database_alias_t*>(record);
    return alias->kind == DATABASE_KIND_ALIAS ? alias->column : nullptr;
  }
  for (database_column_t* c = table->first_column; c != nullptr; c = c->next) {
    if (c->number == number) return c;
  }
  return nullptr;
}

// A name cut to the field and always terminated.
void CopyName(char* out, const char* name) {
  const size_t n = strnlen(name, DATABASE_NAME_SIZE - 1);
  std::memcpy(out, name, n);
  out[n] = '\0';
}

std::string ColumnKey(const char* table, const char* column) {
  // Room for two names of full length, the dot and the terminator.
  char key[2 * DATABASE_NAME_SIZE + 2];
  std::snprintf(key, sizeof key, "%s.%s", table, column);
  return key;
}

std::string AliasKey(const char* table, uint32_t number) {
  char key[DATABASE_NAME_SIZE + 16];
  std::snprintf(key, sizeof key, "%s.%c%i", table, '#', static_cast<int>(number));
  return key;
}

// Position of a cell in the table's array: row-major, or column-major for interpolated tables.
size_t CellIndex(const database_table_t* t, uint32_t column, uint32_t row) {
  // Both layouts turn 1-based numbers into a 0-based index. Column 2, row 3 lies at 2 + 10 * 1 =
  // 12 in an interpolated table with capacity 10, and at 1 + 4 * 2 = 9 in a plain table with 4
  // columns.
  if (t->interpolation != 0) return (row - 1) + static_cast<size_t>(t->capacity) * (column - 1);
  return (column - 1) + static_cast<size_t>(t->column_count) * (row - 1);
}

// The value of a cell, including those of fixed tables (null pointer when there is none).
const database_cell_t* CellOf(const database_table_t* t, const database_column_t* c, uint32_t row) {
  if (t->fixed) {
    // Values of fixed tables all pass through this one shared cell, so the returned pointer is
    // good until the next read of a fixed table. A caller that needs two values must use up the
    // first before it fetches the second.
    g_computed_cell.raw = 0;
    if (c->callback != nullptr) {
      g_computed_cell.word = c->callback(row);
    } else if (c->storage != nullptr) {
      // The stride counts 32-bit words between rows: with stride 4, row 3 is read from storage[8].
      g_computed_cell.word = c->storage[static_cast<size_t>(row - 1) * c->stride];
    } else {
      return nullptr;
    }
    return &g_computed_cell;
  }
  if (t->cells == nullptr) return nullptr;
  return &t->cells[CellIndex(t, c->number, row)];
}

void FreeStringCells(database_table_t* t) {
  if (t->cells == nullptr) return;
  for (database_column_t* c = t->first_column; c != nullptr; c = c->next) {
    if (!IsStringType(c->type)) continue;
    // Runs over the capacity and not just the used rows. Cells never set hold a null pointer from
    // calloc, which free accepts.
    for (uint32_t r = 1; r <= t->capacity; ++r) {
      database_cell_t& cell = t->cells[CellIndex(t, c->number, r)];
      std::free(cell.text);
      cell.text = nullptr;
    }
  }
}

// Shared by the three public column functions. It registers two records, the column under its name
// and an alias under its number, and links the column into the table once both are in the index,
// so a failure leaves the table as it was.
errorcode_t AddColumn(int32_t table_id, const char* name, int primary_key, int monotony, database_datatype_t type,
                      int32_t foreign_table_id, const char* foreign_column, uint32_t read, uint32_t write,
                      database_value_callback_t callback, const uint32_t* storage, uint32_t stride) {
  database_table_t* t = TableById(table_id);
  if (t == nullptr) return DATABASE_ERR_NO_TABLE;
  // The column count is the row width of the cell array, so a later column would shift the
  // position of cells already stored.
  if (t->cells_allocated) return DATABASE_ERR_CELLS_ALLOCATED;
  if (t->fixed && callback == nullptr && storage == nullptr) return DATABASE_ERR_FIXED_STORAGE;
  // A leading '#' is reserved for the number aliases; a column named "#2" would clash with the
  // alias key of column 2.
  if (name == nullptr || name[0] == '\0' || name[0] == '#' || std::strlen(name) > DATABASE_NAME_SIZE - 1) {
    return DATABASE_ERR_COLUMN;
  }
  // Fetched before the count grows; null for the first column, which then becomes the head of the
  // list.
  database_column_t* last = ColumnByNumber(t, t->column_count);
  auto* c = static_cast<database_column_t*>(std::calloc(1, sizeof(database_column_t)));
  auto* alias = static_cast<database_alias_t*>(std::calloc(1, sizeof(database_alias_t)));
  if (c == nullptr || alias == nullptr) {
    std::free(c);
    std::free(alias);
    return DATABASE_ERR_NO_MEMORY;
  }
  c->kind = DATABASE_KIND_COLUMN;
  c->number = t->column_count + 1;
  CopyName(c->name, name);
  c->primary_key = primary_key;
  c->monotony = monotony;
  c->type = type;
  c->foreign_table_id = foreign_table_id;
  if (foreign_column != nullptr) CopyName(c->foreign_column, foreign_column);
  c->read = read;
  c->write = write;
  c->callback = callback;
  c->storage = storage;
  c->stride = stride;
  alias->kind = DATABASE_KIND_ALIAS;
  CopyName(alias->name, name);
  alias->column = c;
  const std::string key = ColumnKey(t->name, c->name);
  errorcode_t rc = name_tree_add(key.c_str(), Index(), c, sizeof(database_column_t));
  if (rc != 0) {
    std::free(c);
    std::free(alias);
    return rc;
  }
  rc = name_tree_add(AliasKey(t->name, c->number).c_str(), Index(), alias, sizeof(database_alias_t));
  if (rc != 0) {
    // The index already holds the column, so this removal also frees c; just the alias is left to
    // free by hand.
    name_tree_remove_and_free_value(key.c_str(), Index(), nullptr);
    std::free(alias);
    return rc;
  }
  (last != nullptr ? last->next : t->first_column) = c;
  ++t->column_count;
  return 0;
}

// Collects every record of the index: the walk hands values to a plain callback.
std::vector<void*>* g_collect = nullptr;
// The walk's callback has no parameter for caller data, so the target vector is passed through
// g_collect, which is set for the duration of the walk.
void Collect(uint32_t, const char*, void* value, uint16_t) { g_collect->push_back(value); }

}  // namespace

extern "C" {

database_slot_t* database_current_slot(void) { return g_slot; }

void database_select_slot(database_slot_t* slot) {
  g_slot = slot != nullptr ? slot : &g_default_slot;
  // Ids are unique within one database at most, so a table remembered from the old slot could
  // answer for a different table in the new one.
  g_last_table = nullptr;
}

int database_is_active(void) { return g_active ? 1 : 0; }
int database_is_modified(void) { return g_modified ? 1 : 0; }
void database_set_modified(int modified) { g_modified = modified != 0; }

// A null slot means the current one. If the slot already has a database, that one is handed out
// and the call counts as a success.
errorcode_t database_create(database_slot_t* slot, database_t** out) {
  if (slot == nullptr) slot = g_slot;
  if (slot->database != nullptr) {
    // A second create would lose every table of the first database.
    if (out != nullptr) *out = slot->database;
    return 0;
  }
  auto* db = static_cast<database_t*>(std::calloc(1, sizeof(database_t)));
  name_tree_t index = nullptr;
  if (db == nullptr || name_tree_create(&index) != 0) {
    std::free(db);
    if (out != nullptr) *out = nullptr;
    return DATABASE_ERR_NO_MEMORY;
  }
  db->kind = DATABASE_KIND_DATABASE;
  db->index = index;
  slot->database = db;
  // Internal ids start over with each new database.
  slot->next_internal_id = -1;
  if (out != nullptr) *out = db;
  return 0;
}

errorcode_t database_activate(void) {
  // Set before the callbacks run, so that a callback which registers another one has it called at
  // once instead of queued.
  g_active = true;
  database_slot_t* slot = g_slot;
  // Activation may be repeated: the old table is dropped and rebuilt from the query list, taking
  // in queries added since.
  std::free(slot->query_table);
  slot->query_table = nullptr;
  slot->query_count = 0;
  uint32_t count = 0;
  if (Db() != nullptr) {
    for (database_query_t* q = Db()->queries; q != nullptr; q = q->next) ++count;
  }
  if (count > 0) {
    slot->query_table = static_cast<database_query_entry_t*>(std::calloc(count, sizeof(database_query_entry_t)));
    if (slot->query_table == nullptr) return DATABASE_ERR_NO_MEMORY;
    uint32_t i = 0;
    for (database_query_t* q = Db()->queries; q != nullptr; q = q->next, ++i) {
      slot->query_table[i].id = q->id;
      // The entry borrows the script text; it stays owned by the query record and is freed with it
      // in database_destroy.
      slot->query_table[i].script = q->script;
    }
    slot->query_count = count;
  }
  errorcode_t rc = 0;
  // The first callback that fails ends the run and its code is returned. The queue is emptied in
  // either case.
  for (uint32_t i = 0; i < g_on_init_count && rc == 0; ++i) rc = g_on_init[i]();
  g_on_init_count = 0;
  return rc;
}

// Before activation the callback is queued; afterwards it runs immediately and its result is
// passed on.
errorcode_t database_register_on_init(database_on_init_t callback) {
  if (callback == nullptr) return 0;
  if (g_active) return callback();
  if (g_on_init_count >= DATABASE_MAX_ON_INIT) return DATABASE_ERR_TOO_MANY;
  g_on_init[g_on_init_count++] = callback;
  return 0;
}

errorcode_t database_destroy(void) {
  database_t* db = Db();
  if (db == nullptr) return 0;
  for (database_table_t* t = db->first_table; t != nullptr; t = t->next) {
    // The string cells must go first: finding them needs the column records, which are freed
    // further down.
    FreeStringCells(t);
    std::free(t->cells);
    t->cells = nullptr;
  }
  std::vector<void*> records;
  // Pointers are gathered before anything is freed, so the walk never runs over an index whose
  // records are already gone.
  records.reserve(name_tree_count_keys(Index()));
  g_collect = &records;
  char key[2 * DATABASE_NAME_SIZE + 8];
  name_tree_for_each(key, sizeof key, Collect, Index());
  g_collect = nullptr;
  for (void* r : records) std::free(r);
  for (database_query_t* q = db->queries; q != nullptr;) {
    database_query_t* next = q->next;
    std::free(q->script);
    std::free(q);
    q = next;
  }
  name_tree_t index = Index();
  // The index is the database's own and not null here; nothing is left to free on a refusal.
  (void)name_tree_free(&index);
  std::free(db);
  g_slot->database = nullptr;
  std::free(g_slot->query_table);
  g_slot->query_table = nullptr;
  g_slot->query_count = 0;
  g_active = false;
  g_fixed_tables = 0;
  g_on_init_count = 0;
  g_last_table = nullptr;
  return 0;
}

errorcode_t database_create_table(int32_t id, const char* name, int writeable, uint32_t interpolation,
                                  int select_result, int fixed, int32_t version) {
  if (id == 0) return DATABASE_ERR_TABLE_ID_ZERO;
  // The index lives in the database, so a table cannot exist without one.
  if (Db() == nullptr) return DATABASE_ERR_NO_TABLE;
  if (TableById(id) != nullptr) return DATABASE_ERR_TABLE_EXISTS;
  char generated[DATABASE_NAME_SIZE];
  if (name == nullptr || name[0] == '\0') {
    // Gives names such as "tblInternal-1" for internal ids and "tblInternal12" for a given id 12.
    std::snprintf(generated, sizeof generated, "tblInternal%i", static_cast<int>(id));
    name = generated;
  } else {
    // database_find_table_id reads a leading digit as a table number, so a table with such a name
    // could not be found by it.
    if (name[0] >= '0' && name[0] <= '9') return DATABASE_ERR_NAME_DIGIT;
    if (std::strpbrk(name, " \t\r\n") != nullptr) return DATABASE_ERR_NAME_SPACE;
    if (std::strlen(name) > DATABASE_NAME_SIZE - 1) return DATABASE_ERR_NAME_LONG;
  }
  if (database_find_table_id(name) != 0) return DATABASE_ERR_TABLE_EXISTS;
  auto* t = static_cast<database_table_t*>(std::calloc(1, sizeof(database_table_t)));
  if (t == nullptr) return DATABASE_ERR_NO_MEMORY;
  t->kind = DATABASE_KIND_TABLE;
  t->id = id;
  CopyName(t->name, name);
  t->writeable = writeable;
  t->interpolation = interpolation;
  t->select_result = select_result;
  t->fixed = fixed;
  t->version = version;
  const errorcode_t rc = name_tree_add(t->name, Index(), t, sizeof(database_table_t));
  if (rc != 0) {
    std::free(t);
    return rc;
  }
  // Appending at the end keeps the creation order, which database_next_table_name follows.
  database_table_t** link = &Db()->first_table;
  while (*link != nullptr) link = &(*link)->next;
  *link = t;
  return 0;
}

errorcode_t database_create_internal_table(int32_t* id, const char* name, int writeable, uint32_t interpolation) {
  if (Db() == nullptr) return DATABASE_ERR_NO_TABLE;
  // Takes -1, then -2 and so on. The number is used up even if creating the table fails.
  const int32_t next = g_slot->next_internal_id--;
  if (id != nullptr) *id = next;
  // Internal tables are created as fixed: their values come from callbacks or storage, so each
  // column needs one of the two.
  return database_create_table(next, name, writeable, interpolation, 0, 1, 0);
}

errorcode_t database_add_column(int32_t table_id, const char* name, int primary_key, int monotony,
                                database_datatype_t type, int32_t foreign_table_id, const char* foreign_column,
                                uint32_t read, uint32_t write) {
  return AddColumn(table_id, name, primary_key, monotony, type, foreign_table_id, foreign_column, read, write,
                   nullptr, nullptr, 0);
}

errorcode_t database_add_computed_column(int32_t table_id, const char* name, int primary_key, int monotony,
                                         database_datatype_t type, int32_t foreign_table_id,
                                         const char* foreign_column, uint32_t read, uint32_t write,
                                         database_value_callback_t callback) {
  return AddColumn(table_id, name, primary_key, monotony, type, foreign_table_id, foreign_column, read, write,
                   callback, nullptr, 0);
}

errorcode_t database_add_stored_column(int32_t table_id, const char* name, database_datatype_t type,
                                       const uint32_t* storage, uint32_t stride) {
  return AddColumn(table_id, name, 0, 0, type, 0, nullptr, 0, 0, nullptr, storage, stride);
}

errorcode_t database_alloc_cells(int32_t table_id, uint32_t rows) {
  database_table_t* t = TableById(table_id);
  if (t == nullptr) return DATABASE_ERR_NO_TABLE;
  // A second allocation would drop the stored values.
  if (t->cells_allocated) return DATABASE_ERR_CELLS_ALLOCATED;
  // An interpolated table gets at least two rows, even when fewer are asked for.
  if (t->interpolation != 0 && rows < 2) rows = 2;
  if (t->fixed) {
    if (g_fixed_tables >= DATABASE_MAX_FIXED_TABLES) return DATABASE_ERR_TOO_MANY;
    ++g_fixed_tables;
    t->capacity = rows;
    // A fixed table has no cell array; its values exist as soon as the row count is known, so all
    // rows count as used at once. An ordinary table starts with no used rows and grows in
    // database_set_cell.
    t->used_rows = rows;
    t->cells_allocated = 1;
    return 0;
  }
  // The product is formed in 64 bits and compared with the address range before it becomes a byte
  // size.
  const uint64_t count = static_cast<uint64_t>(rows) * t->column_count;
  if (count > SIZE_MAX / sizeof(database_cell_t) / 2) return DATABASE_ERR_NO_MEMORY;
  // calloc may return null for zero elements, which would look like lack of memory, so at least
  // one cell is requested.
  auto* cells = static_cast<database_cell_t*>(std::calloc(count == 0 ? 1 : count, sizeof(database_cell_t)));
  if (cells == nullptr) return DATABASE_ERR_NO_MEMORY;
  t->cells = cells;
  t->capacity = rows;
  t->cells_allocated = 1;
  return 0;
}

errorcode_t database_delete_table(int32_t table_id, int flag) {
  database_table_t* t = TableById(table_id);
  if (t == nullptr) return DATABASE_ERR_NO_TABLE;
  // Needs the column list, so it comes before the columns are removed.
  FreeStringCells(t);
  std::free(t->cells);
  t->cells = nullptr;
  if (t->fixed && t->cells_allocated && g_fixed_tables > 0) --g_fixed_tables;
  for (database_column_t* c = t->first_column; c != nullptr;) {
    database_column_t* next = c->next;
    // The alias goes first, as its key is built from the column record, which the next removal
    // frees. The link to the next column is saved above for the same reason.
    name_tree_remove_and_free_value(AliasKey(t->name, c->number).c_str(), Index(), nullptr);
    name_tree_remove_and_free_value(ColumnKey(t->name, c->name).c_str(), Index(), nullptr);
    c = next;
  }
  for (database_table_t** link = &Db()->first_table; *link != nullptr; link = &(*link)->next) {
    if (*link == t) {
      *link = t->next;
      break;
    }
  }
  // The lookup at the top left this table in the cache; it must be forgotten before the record is
  // freed.
  g_last_table = nullptr;
  char name[DATABASE_NAME_SIZE];
  // The key is copied out because the name lies inside the record that the call releases.
  CopyName(name, t->name);
  name_tree_remove_and_free_value(name, Index(), nullptr);  // frees the table record
  if (flag != 1) g_modified = true;
  return 0;
}

// Appends a copy of the script, an empty one for null. The slot's query table does not show the
// query until the next activation.
errorcode_t database_add_query(const char* script, uint32_t query_id) {
  if (Db() == nullptr) return DATABASE_ERR_NO_TABLE;
  auto* q = static_cast<database_query_t*>(std::calloc(1, sizeof(database_query_t)));
  char* copy = strdup(script != nullptr ? script : "");
  if (q == nullptr || copy == nullptr) {
    std::free(q);
    std::free(copy);
    return DATABASE_ERR_NO_MEMORY;
  }
  q->id = query_id;
  q->script = copy;
  database_query_t** link = &Db()->queries;
  while (*link != nullptr) link = &(*link)->next;
  *link = q;
  return 0;
}

int32_t database_find_table_id(const char* name) {
  if (Db() == nullptr || Db()->first_table == nullptr || name == nullptr) return 0;
  // A text starting with a digit is taken as the id itself, without checking that such a table
  // exists: "12" returns 12. database_find_table does the check through TableById.
  if (name[0] >= '0' && name[0] <= '9') return static_cast<int32_t>(std::strtol(name, nullptr, 10));
  void* record = nullptr;
  if (!name_tree_find(name, Index(), &record, nullptr)) return 0;
  const auto* t = static_cast<const database_table_t*>(record);
  // Tables, columns and aliases share one index, so the kind decides whether the record found is a
  // table at all.
  return t->kind == DATABASE_KIND_TABLE ? t->id : 0;
}

database_table_t* database_find_table(const char* name) {
  const int32_t id = database_find_table_id(name);
  return id != 0 ? TableById(id) : nullptr;
}

database_column_t* database_find_column(const database_table_t* table, const char* column, uint32_t* number) {
  if (table == nullptr || column == nullptr || Db() == nullptr) return nullptr;
  void* record = nullptr;
  if (!name_tree_find(ColumnKey(table->name, column).c_str(), Index(), &record, nullptr)) return nullptr;
  auto* c = static_cast<database_column_t*>(record);
  // A text such as "#2" leads to an alias record, which is refused here.
  if (c->kind != DATABASE_KIND_COLUMN) return nullptr;
  if (number != nullptr) *number = c->number;
  return c;
}

// Steps through the tables in creation order: start with null or an empty name and pass each
// result back in until an empty string is returned. An unknown name also ends the walk.
const char* database_next_table_name(const char* name) {
  if (Db() == nullptr) return "";
  if (name == nullptr || name[0] == '\0') return Db()->first_table != nullptr ? Db()->first_table->name : "";
  for (database_table_t* t = Db()->first_table; t != nullptr; t = t->next) {
    if (std::strcmp(t->name, name) == 0) return t->next != nullptr ? t->next->name : "";
  }
  return "";
}

errorcode_t database_get_table_info(const char* name, uint32_t* columns, uint32_t* capacity, int* fixed,
                                    int* select_result) {
  const database_table_t* t = database_find_table(name);
  if (t == nullptr) return DATABASE_ERR_NO_TABLE;
  if (columns != nullptr) *columns = t->column_count;
  if (capacity != nullptr) *capacity = t->capacity;
  if (fixed != nullptr) *fixed = t->fixed;
  if (select_result != nullptr) *select_result = t->select_result;
  return 0;
}

uint32_t database_get_row_count(const char* name) {
  const database_table_t* t = database_find_table(name);
  return t != nullptr ? t->used_rows : 0;
}

errorcode_t database_get_column_info(int32_t table_id, uint32_t column, char* name, database_datatype_t* type,
                                     uint32_t* read, uint32_t* write) {
  const database_table_t* t = TableById(table_id);
  if (t == nullptr) return DATABASE_ERR_NO_TABLE;
  const database_column_t* c = ColumnByNumber(t, column);
  if (c == nullptr) return DATABASE_ERR_COLUMN;
  if (name != nullptr) {
    // strncpy does not terminate a text that fills the length, hence the explicit zero. The
    // caller's buffer must have room for 65 bytes.
    std::strncpy(name, c->name, 64);
    name[64] = '\0';
  }
  if (type != nullptr) *type = c->type;
  if (read != nullptr) *read = c->read;
  if (write != nullptr) *write = c->write;
  return 0;
}

void database_get_version(char* buffer) {
  if (buffer == nullptr) return;
  buffer[0] = '\0';
  if (Db() != nullptr) {
    // Takes up to 5 characters and the terminator, so the buffer needs 6 bytes.
    std::strncpy(buffer, Db()->version, 5);
    buffer[5] = '\0';
  }
}

void database_set_version(const char* version) {
  if (Db() == nullptr || version == nullptr) return;
  std::strncpy(Db()->version, version, 5);
  Db()->version[5] = '\0';
}

database_cell_t* database_get_cell(int32_t table_id, uint32_t column, uint32_t row) {
  database_table_t* t = TableById(table_id);
  const database_column_t* c = ColumnByNumber(t, column);
  // ColumnByNumber returns null for a missing table, so this test covers an unknown table, column
  // or row alike. Rows beyond the highest one set are refused even if memory for them exists.
  if (c == nullptr || row == 0 || row > t->used_rows) return nullptr;
  return const_cast<database_cell_t*>(CellOf(t, c, row));
}

errorcode_t database_set_cell(int32_t table_id, uint32_t column, uint32_t row, database_value_t value) {
  database_table_t* t = TableById(table_id);
  if (t == nullptr) return DATABASE_ERR_NO_TABLE;
  const database_column_t* c = ColumnByNumber(t, column);
  if (c == nullptr) return DATABASE_ERR_COLUMN;
  // Also the answer for fixed tables, which never own a cell array and so cannot be written here.
  if (t->cells == nullptr) return DATABASE_ERR_NO_CELLS;
  if (row == 0 || row > t->capacity) return DATABASE_ERR_ROW;
  database_cell_t& cell = t->cells[CellIndex(t, column, row)];
  const uint32_t word = static_cast<uint32_t>(value);
  if (IsStringType(c->type)) {
    const char* text = reinterpret_cast<const char*>(value);
    char* copy = nullptr;
    if (text != nullptr) {
      // Copying before the old text is freed keeps the old value when memory runs out, and lets a
      // cell be set from its own text.
      copy = strdup(text);
      if (copy == nullptr) return DATABASE_ERR_NO_MEMORY;
    }
    std::free(cell.text);
    cell.text = copy;
  } else {
    cell.raw = 0;
    switch (c->type) {
      case DB_TYPE_UINT8:
      case DB_TYPE_INT8:
        cell.word = word & 0xFFu;  // a byte type keeps its byte
        break;
      case DB_TYPE_UINT16:
      case DB_TYPE_INT16:
        cell.word = word & 0xFFFFu;
        break;
      case DB_TYPE_BOOL:
      case DB_TYPE_UINT32:
      case DB_TYPE_INT32:
      case DB_TYPE_FLOAT:
      case DB_TYPE_DATE:
      case DB_TYPE_TIME:
      case DB_TYPE_COUNTED_TEXT:
      case DB_TYPE_DATETIME:
        cell.word = word;
        break;
      default:
        break;  // no such type: the cell stays 0
    }
  }
  // Rows may be set out of order: setting row 5 after row 2 makes 5 rows used, and rows 3 and 4
  // read as zero until they are filled.
  if (row > t->used_rows) t->used_rows = row;
  return 0;
}

errorcode_t database_set_cell_by_name(int32_t table_id, const char* column, uint32_t row, database_value_t value) {
  database_table_t* t = TableById(table_id);
  if (t == nullptr) return DATABASE_ERR_NO_TABLE;
  uint32_t number = 0;
  if (database_find_column(t, column, &number) == nullptr) return DATABASE_ERR_COLUMN;
  return database_set_cell(table_id, number, row, value);
}

// Builds a new table with one column per pair, holding copies of the source cells. The optional
// condition is tested on a column of the first pair's table, and the row numbers that match are
// taken from each source table. Matching rows are packed together, so hits in rows 2 and 5 become
// result rows 1 and 2.
errorcode_t database_select(uint32_t count, const database_select_pair_t* pairs, const char* result_name,
                            const char* condition_column, const char* op, const char* value) {
  if (count == 0 || pairs == nullptr) return DATABASE_ERR_SELECT_EMPTY;
  if (Db() == nullptr) return DATABASE_ERR_NO_TABLE;
  int32_t id;
  const char* name = result_name;
  if (result_name != nullptr && result_name[0] >= '0' && result_name[0] <= '9') {
    // A numeric name fixes the id of the result; otherwise the next internal id is taken.
    id = static_cast<int32_t>(std::strtol(result_name, nullptr, 10));
    name = nullptr;  // "tblInternal<id>"
  } else {
    id = g_slot->next_internal_id--;
  }
  errorcode_t rc = database_create_table(id, name, 0, 0, 1, 0, 0);
  if (rc != 0) return rc;
  std::vector<std::pair<database_table_t*, database_column_t*>> sources;
  uint32_t rows = 0;
  for (uint32_t k = 0; k < count; ++k) {
    database_table_t* t = TableById(pairs[k].table_id);
    if (t == nullptr) return DATABASE_ERR_NO_TABLE;
    database_column_t* c = database_find_column(t, pairs[k].column, nullptr);
    if (c == nullptr) return DATABASE_ERR_COLUMN;
    rc = database_add_column(id, c->name, 0, 0, c->type, 0, nullptr, c->read, c->write);
    if (rc != 0) return rc;
    sources.emplace_back(t, c);
    // The result is sized for the largest source, enough for the case that no row is filtered out.
    if (t->capacity > rows) rows = t->capacity;
  }
  rc = database_alloc_cells(id, rows);
  if (rc != 0) return rc;
  database_table_t* result = TableById(id);
  const uint32_t allocated = result->capacity;

  using Compare = int (*)(uint32_t, const database_cell_t*, const database_cell_t*);
  Compare compare = nullptr;
  const database_column_t* condition = nullptr;
  database_cell_t wanted{};
  wanted.raw = 0;
  // A null or empty operator means that all rows are taken; condition column and value are then
  // ignored.
  const bool filtered = op != nullptr && op[0] != '\0';
  if (filtered) {
    condition = database_find_column(sources[0].first, condition_column, nullptr);
    if (condition == nullptr) return DATABASE_ERR_COLUMN;
    if (std::strcmp(op, "=") == 0) compare = cell_equal;
    else if (std::strcmp(op, "<>") == 0) compare = cell_not_equal;
    else if (std::strcmp(op, "<") == 0) compare = cell_less;
    else if (std::strcmp(op, ">") == 0) compare = cell_greater;
    else if (std::strcmp(op, "<=") == 0) compare = cell_less_equal;
    else if (std::strcmp(op, ">=") == 0) compare = cell_greater_equal;
    else return DATABASE_ERR_OPERATOR;
    // With both check flags 0 and a target given, the value is stored; for a string type wanted
    // then owns a copy that is freed at the end.
    rc = cell_parse(value != nullptr ? value : "", &wanted, condition->type, 0, 0);
    if (rc != 0) return rc;
  }
  const database_table_t* first = sources[0].first;
  for (uint32_t k = 0; k < count && rc == 0; ++k) {
    database_table_t* t = sources[k].first;
    const database_column_t* c = sources[k].second;
    // Every pair may fill the rows that were allocated for the largest table.
    result->capacity = allocated;
    uint32_t n = 0;
    for (uint32_t r = 1; r <= t->capacity && rc == 0; ++r) {
      if (filtered) {
        if (r > first->capacity) continue;
        // If the table is fixed, the probe lies in the shared cell; it is compared before the next
        // CellOf call overwrites it.
        const database_cell_t* probe = CellOf(first, condition, r);
        if (probe == nullptr || !compare(condition->type, probe, &wanted)) continue;
      }
      const database_cell_t* cell = CellOf(t, c, r);
      // Counted before the null test, so a missing value leaves a blank cell instead of moving the
      // later rows of this column up.
      ++n;
      if (cell == nullptr) continue;
      if (IsStringType(c->type)) {
        // database_set_cell duplicates the text, so the result does not depend on the source
        // table's strings.
        if (cell->text != nullptr) rc = database_set_cell(id, k + 1, n, reinterpret_cast<database_value_t>(cell->text));
      } else {
        rc = database_set_cell(id, k + 1, n, cell->word);
      }
    }
    // Cuts the capacity to the rows found for this pair; the next pair restores it first, since
    // database_set_cell refuses rows above it.
    result->capacity = n;
  }
  if (filtered && IsStringType(condition->type)) std::free(wanted.text);
  return rc;
}

void database_default_descriptor(const char** path, uint32_t* checksum, const char** version, int* flag,
                                 int* present) {
  // Static, because the caller gets a pointer into this string; it holds until the next call
  // assigns the path again. Each output may be null if it is not wanted.
  static std::string default_path;
  default_path = vemtic::settings::SystemPath("/usr/share/korvalde/hmi/Database.xml");
  if (path != nullptr) *path = default_path.c_str();
  if (checksum != nullptr) *checksum = 0x8c42f478u;
  if (version != nullptr) *version = "00014";
  if (flag != nullptr) *flag = 0;
  if (present != nullptr) *present = 1;
}

}  // extern "C"
