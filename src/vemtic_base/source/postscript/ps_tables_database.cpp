// The engine's use of the table database: query answers are loaded as tables and column 1 of
// their rows goes into the target array.
#include <string>

#include "database/database.h"
#include "database/database_xml.h"
#include "syscheck/errorcode.h"
#include "vemtic_engine/TargetRuntime.h"

using PostScript::GenericValue;

namespace {
}  // namespace

errorcode_t ps_tables_open() {
  if (database_is_active()) return 0;
  const errorcode_t rc = database_create(nullptr, nullptr);
  if (rc != 0) return rc;
  return database_activate();
}

void ps_tables_close() { (void)database_destroy(); }  // cannot be refused

errorcode_t ps_tables_load_answer(const char* text, const char* name, PostScript::GenericValueArray& target) {
  const int32_t old_id = database_find_table_id(name);
  // The table was just found; the answer's load below reports any trouble with its name.
  if (old_id != 0 && database_find_table(name) != nullptr) (void)database_delete_table(old_id, 1);
  if (database_load_xml_string(text) != 0) return DATABASE_ERR_NO_TABLE;

  const uint32_t rows = database_get_row_count(name);
  const int32_t id = database_find_table_id(name);
  char column_name[65];
  database_datatype_t type;
  uint32_t read = 0, write = 0;
  if (database_find_table(name) == nullptr ||
      database_get_column_info(id, 1, column_name, &type, &read, &write) != 0) {
    return kNoFirstColumn;
  }
  try {
    target.Resize(rows);
    for (uint32_t r = 1; r <= rows; ++r) {
      const database_cell_t* cell = database_get_cell(id, 1, r);
      if (!cell) continue;
      GenericValue& element = target.At(r - 1);
      switch (type) {
        case DB_TYPE_BOOL:
          element = GenericValue::Boolean((cell->word & 0xFF) != 0);
          break;
        case DB_TYPE_UINT32:
        case DB_TYPE_INT32:
          element = GenericValue::Integer(cell->integer);
          break;
        case DB_TYPE_FLOAT:
          element = GenericValue::Real(cell->real);
          break;
        case DB_TYPE_STRING:
          element = GenericValue::String(cell->text ? cell->text : "");
          break;
        default:
          break;  // other cell types leave the element as it is
      }
    }
  } catch (const std::exception&) {
    return DATABASE_ERR_NO_TABLE;
  }
  return 0;
}
