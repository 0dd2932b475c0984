// Driver profiles and the parameter import over the run-time's database tables.
#include <cstdio>
#include <cstring>

#include "ctl_rt/cell_access.h"
#include "ctl_rt/runtime_interface.h"
#include "platform/profile_db.h"

namespace {

// Stores the values of the profile variables under a numeric key in one table, and copies
// parameter values from another table into program variables when their version is newer. For a
// profile, the variable names are read first, then the value rows are matched to them by key and
// name, and only then are values written; each step relies on what the one before left in the
// shared info structure. The parameter import finds its columns by name and then walks the rows
// once. Rows count from 1, which lets 0 stand for no row.
const char kProfileTable[] = "DriverProfile";
const char kValuesTable[] = "DriverPrValues";
const char kParameterTable[] = "Parameter";
const char kVersionColumn[] = "IntroTableVersion";
const char kValueColumnPrefix[] = "VarValue_";
// The longest variable name the import looks up; a longer name cannot be a variable.
constexpr size_t kNameChars = 127;

// Id and size of a table; 0 or the run-time's code.
int32_t OpenTable(const char* name, int32_t* id, uint32_t* columns, uint32_t* rows) {
  *id = database_get_table_id(name);
  if (*id < 0) return *id;
  uint32_t reserved1 = 0, reserved2 = 0;
  *columns = 0;
  *rows = 0;
  return database_get_table_info(name, columns, rows, &reserved1, &reserved2);
}

// The text of a present cell of a text column, nullptr when the cell is missing.
const char* CellText(int32_t table, uint32_t column, uint32_t row) {
  const lzs_mem_t* v = database_get_value(table, column, row);
  return v != nullptr ? ctl_rt::HolderText(v) : nullptr;
}

bool CellInt(int32_t table, uint32_t column, uint32_t row, int32_t* out) {
  const lzs_mem_t* v = database_get_value(table, column, row);
  if (v == nullptr) return false;
  *out = ctl_rt::LoadS32(v->bytes);
  return true;
}

int32_t SetCellInt(int32_t table, uint32_t column, uint32_t row, int32_t value) {
  lzs_mem_t holder{};
  ctl_rt::StoreU32(holder.bytes, static_cast<uint32_t>(value));
  return database_set_value(table, column, row, holder, -1);
}

int32_t SetCellText(int32_t table, uint32_t column, uint32_t row, const char* text) {
  lzs_mem_t holder{};
  ctl_rt::SetHolderPointer(&holder, text);
  return database_set_value(table, column, row, holder, -1);
}

void AddKey(_db_profile_info_t& info, kcg_int key) {
  for (uint32_t i = 0; i < info.key_count; ++i)
    if (info.keys[i] == key) return;
  if (info.key_count < DB_PROFILE_KEYS) info.keys[info.key_count++] = key;
}

void AddFreeRow(_db_profile_info_t& info, uint32_t row) {
  if (info.free_rows.count < DB_PROFILE_FREE_ROWS) info.free_rows.rows[info.free_rows.count++] = row;
}

int32_t ReadProfileVariables(_db_profile_info_t& info) {
  uint32_t rows = 0;
  const int32_t status = OpenTable(kProfileTable, &info.profile_table, &info.profile_columns, &rows);
  if (status != 0) return status;
  // The limit is checked on the raw row count before anything is stored, so repeated names count
  // towards it too; it keeps the variables array from overrunning.
  if (rows > DB_PROFILE_VARIABLES) return DB_ERR_PROFILE_TOO_LONG;
  info.profile_count = 0;
  for (uint32_t r = 1; r <= rows; ++r) {
    const char* name = CellText(info.profile_table, 1, r);
    if (name == nullptr || *name == '\0') return DB_ERR_PROFILE_NO_NAME;
    bool listed = false;
    for (uint32_t i = 0; i < info.profile_count && !listed; ++i) listed = std::strcmp(info.variables[i].name, name) == 0;
    if (listed) continue;
    // Row 0 means not yet matched to a value row. Only the pointer to the name is kept, not a copy
    // of the text.
    info.variables[info.profile_count++] = {name, 0, kcg_false};
  }
  return 0;
}

_db_profile_variable_t* FindVariable(_db_profile_info_t& info, const char* name) {
  for (uint32_t i = 0; i < info.profile_count; ++i)
    if (std::strcmp(info.variables[i].name, name) == 0) return &info.variables[i];
  return nullptr;
}

int32_t ReadValuesForKey(_db_profile_info_t& info, kcg_int key) {
  info.values_used = 0;
  info.free_rows.count = 0;
  info.key_count = 0;
  const int32_t status = OpenTable(kValuesTable, &info.values_table, &info.values_columns, &info.values_rows);
  if (status != 0) return status;
  for (uint32_t r = 1; r <= info.values_rows; ++r) {
    int32_t row_key = 0;
    const bool has_key = CellInt(info.values_table, 1, r, &row_key);
    const char* name = CellText(info.values_table, 2, r);
    // A row without a key or a name, or with a key of 0 or below, is free; this is why writing 0
    // into the key cell is enough to release a row.
    if (!has_key || name == nullptr || row_key <= 0 || *name == '\0') {
      AddFreeRow(info, r);
      continue;
    }
    // Keys are gathered before the filter on the wanted key, so the list covers the whole table
    // and not just this profile.
    AddKey(info, row_key);
    ++info.values_used;
    if (row_key != key) continue;
    _db_profile_variable_t* v = FindVariable(info, name);
    if (v == nullptr) {
      AddFreeRow(info, r);
    } else if (v->row == 0) {
      // The first matching row wins; a later one with the same key and name is released.
      v->row = r;
      v->new_row = kcg_false;
    } else {
      // A second row of the same variable under this key: free it.
      const int32_t cleared = SetCellInt(info.values_table, 1, r, 0);
      if (cleared != 0) return cleared;
      AddFreeRow(info, r);
    }
  }
  uint32_t next_free = 0;
  for (uint32_t i = 0; i < info.profile_count; ++i) {
    _db_profile_variable_t& v = info.variables[i];
    if (v.row != 0) continue;
    // Without a free row left the variable keeps row 0; the store stops there.
    if (next_free < info.free_rows.count) {
      // Variables without a row take free rows in the order they were found; new_row tells
      // StoreProfile to write name and key as well as the value.
      v.row = info.free_rows.rows[next_free++];
      v.new_row = kcg_true;
    }
  }
  return 0;
}

int32_t StoreProfile(_db_profile_info_t& info, kcg_int key) {
  for (uint32_t i = 0; i < info.profile_count; ++i) {
    const _db_profile_variable_t& v = info.variables[i];
    iec_vars_t var{};
    // A name that iec_vars_check refuses is skipped. This comes before the row check, so such a
    // name can't cause DB_ERR_NO_FREE_ROW.
    if (iec_vars_check(v.name, &var) != 0) continue;
    if (v.row == 0) return DB_ERR_NO_FREE_ROW;
    int32_t status = 0;
    if (v.new_row) {
      status = SetCellText(info.values_table, 2, v.row, v.name);
      if (status == 0) status = SetCellInt(info.values_table, 1, v.row, key);
      if (status != 0) return status;
    }
    char text[DB_PROFILE_VALUE_CHARS + 1] = {0};
    status = iec_vars_to_string(&var, text, sizeof text);
    if (status != 0) return status;
    if (text[0] == '\0') return DB_ERR_EMPTY_VALUE;
    const char* stored = CellText(info.values_table, 3, v.row);
    if (stored != nullptr && std::strcmp(stored, text) == 0) continue;
    char cell_name[64];
    // The value cell is addressed as a variable by path, such as
    // database.DriverPrValues.VarValue.7, so the text goes through the same conversion as other
    // variables. The path has 33 characters before the row number and at most 10 digits after
    // them, which fits in 64.
    std::snprintf(cell_name, sizeof cell_name, "database.%s.VarValue.%u", kValuesTable, static_cast<unsigned>(v.row));
    iec_vars_t cell{};
    status = iec_vars_check(cell_name, &cell);
    if (status == 0) status = iec_vars_string_to_iec(text, &cell, -1, 0);
    if (status != 0) return status;
  }
  // A key stored for the first time was not met in the table scan, so it is added here for the key
  // list returned to the caller.
  AddKey(info, key);
  return 0;
}

// The variable name of a parameter path "<prefix>.<name>.base"; false for any other path.
bool ParameterName(const char* path, char (&name)[kNameChars + 1]) {
  const char* first = std::strchr(path, '.');
  if (first == nullptr) return false;
  const char* second = std::strchr(first + 1, '.');
  // Only a path with exactly two dots can match, because the rest after the second must be base
  // alone. For DB.Speed.base the dots are at 2 and 8, the length is 8 - 2 - 1 = 5 and the name is
  // Speed.
  if (second == nullptr || std::strcmp(second + 1, "base") != 0) return false;
  const size_t length = static_cast<size_t>(second - first - 1);
  if (length > kNameChars) return false;
  std::memcpy(name, first + 1, length);
  name[length] = '\0';
  return true;
}

int32_t FindParameterColumns(_db_corrval_info_t& info, kcg_int variant) {
  const int32_t status = OpenTable(kParameterTable, &info.table, &info.columns, &info.rows);
  if (status != 0) return status;
  char value_column[32];
  std::snprintf(value_column, sizeof value_column, "%s%d", kValueColumnPrefix, static_cast<int>(variant));
  info.version_column = 0;
  info.value_column = 0;
  // Searches from the last column down and stops as soon as both are found; if a name occurs twice
  // the rightmost column wins. Column 1 is left out since it holds the parameter path. The
  // unsigned counter ends at 1 at the lowest, so it can't wrap below 0.
  for (uint32_t c = info.columns; c >= 2 && (info.version_column == 0 || info.value_column == 0); --c) {
    const char* name = nullptr;
    iec_size_t kind = IEC_NONE;
    uint32_t reserved1 = 0, reserved2 = 0;
    const int32_t found = database_get_column_info(info.table, c, &name, &kind, &reserved1, &reserved2);
    if (found != 0) return found;
    if (name == nullptr) continue;
    if (info.version_column == 0 && std::strcmp(name, kVersionColumn) == 0) info.version_column = c;
    if (info.value_column == 0 && std::strcmp(name, value_column) == 0) info.value_column = c;
  }
  if (info.version_column == 0) return DB_ERR_NO_VERSION_COLUMN;
  if (info.value_column == 0) return DB_ERR_NO_VALUE_COLUMN;
  return 0;
}

}  // namespace

extern "C" {

void WriteProfile2DB_pkInitFunctions(kcg_bool write, kcg_int key, kcg_bool read_keys, kcg_bool *done, kcg_int *error,
                                     kcg_int *key_count, kcg_int keys[DB_PROFILE_KEYS]) {
  *done = kcg_false;
  *error = 0;
  if (!write && !read_keys) {
    *key_count = 0;
    return;
  }
  _db_profile_info_t info;
  info.profile_count = 0;
  info.key_count = 0;
  int32_t status = ReadProfileVariables(info);
  if (status == 0) status = ReadValuesForKey(info, key);
  if (status == 0 && write) status = StoreProfile(info, key);
  if (status != 0) {
    *error = status;
    return;
  }
  *done = write ? kcg_true : kcg_false;
  if (!read_keys) {
    *key_count = 0;
    return;
  }
  for (uint32_t i = 0; i < DB_PROFILE_KEYS; ++i) keys[i] = i < info.key_count ? info.keys[i] : 0;
  *key_count = static_cast<kcg_int>(info.key_count);
}

void InitCorrValsOnSWUpd_pkInitFunctions(kcg_bool start, kcg_int variant, kcg_int installed_version, kcg_int *count,
                                         kcg_bool *done, kcg_int *error) {
  *count = 0;
  *error = 0;
  *done = kcg_false;
  if (!start) return;
  _db_corrval_info_t info{};
  const int32_t status = FindParameterColumns(info, variant);
  if (status != 0) {
    *error = status;
    return;
  }
  // The first error is kept together with the number of rows written up to it; rows imported after
  // a failed value do not show in count.
  int32_t first_failure = 0;
  kcg_int written_before_failure = 0;
  for (uint32_t r = 1; r <= info.rows; ++r) {
    int32_t version = 0;
    // A missing version cell ends the walk, unlike a failed value, after which the next row is
    // tried.
    if (!CellInt(info.table, info.version_column, r, &version)) {
      if (first_failure == 0) {
        first_failure = DB_ERR_NO_VERSION_VALUE;
        written_before_failure = info.written;
      }
      break;
    }
    // Only rows newer than the installed version are applied: with 5 installed, version 5 is
    // skipped and 6 is written. A version of 0 or below never applies.
    if (version <= 0 || version <= installed_version) continue;
    const char* path = CellText(info.table, 1, r);
    const char* value = CellText(info.table, info.value_column, r);
    if (path == nullptr || value == nullptr) continue;
    char name[kNameChars + 1];
    if (!ParameterName(path, name)) continue;
    iec_vars_t var{};
    int32_t result = iec_vars_check(name, &var);
    if (result == 0) result = iec_vars_string_to_iec(value, &var, -1, 0);
    if (result == 0) {
      ++info.written;
    } else if (first_failure == 0) {
      first_failure = result;
      written_before_failure = info.written;
    }
  }
  if (first_failure != 0) {
    *error = first_failure;
    *count = written_before_failure;
    return;
  }
  *count = info.written;
  *done = kcg_true;
}

}  // extern "C"
