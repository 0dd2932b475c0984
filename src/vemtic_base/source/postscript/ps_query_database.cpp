/*
 * Thin layer between the query slots and the table database, which hands the database's error
 * codes back unchanged. An answer is loaded as XML, its table is looked up by name, and the cells
 * of column 1 are then read row by row.
 */
#include "ps_query_database.h"

#include "database/database.h"
#include "database/database_xml.h"

namespace query_db {

errorcode_t Create() {
  database_set_modified(0);
  database_t* database = nullptr;
  errorcode_t rc = database_create(database_current_slot(), &database);
  if (rc != 0) return rc;
  return database_activate();
}

void Destroy() { (void)database_destroy(); }  // cannot be refused

bool HasTable(const char* name) { return database_find_table(name) != nullptr; }

errorcode_t DeleteTable(const char* name) {
  const database_table_t* table = database_find_table(name);
  if (!table) return DATABASE_ERR_NO_TABLE;
  return database_delete_table(table->id, 1);
}

errorcode_t LoadString(const char* xml) { return database_load_xml_string(xml); }

errorcode_t LoadFile(const char* path) {
  // The loader delivers a checksum, which is not needed here.
  uint32_t checksum = 0;
  return database_load_xml_file(path, &checksum);
}

errorcode_t DescribeColumnOne(const char* table, ColumnOne* out) {
  const database_table_t* found = database_find_table(table);
  if (!found) return DATABASE_ERR_NO_TABLE;
  // The call also delivers the name and the access words; just the type is passed on.
  char name[65];
  database_datatype_t type = DB_TYPE_BOOL;
  uint32_t read = 0, write = 0;
  errorcode_t rc = database_get_column_info(found->id, 1, name, &type, &read, &write);
  if (rc != 0) return rc;
  // out is written on success alone.
  out->table_id = found->id;
  out->capacity = found->capacity;
  out->type = static_cast<uint32_t>(type);
  return 0;
}

bool CellOfColumnOne(int32_t tableId, uint32_t row, uint32_t type, uint32_t* word, const char** text) {
  const database_cell_t* cell = database_get_cell(tableId, 1, row);
  if (!cell) return false;
  // The text is handed out as a pointer into the cell, not as a copy: use it before the table is
  // deleted.
  if (type == DB_TYPE_STRING || type == DB_TYPE_VARIABLE) {
    *text = cell->text;
    *word = 0;
  } else {
    *word = cell->word;
    *text = nullptr;
  }
  return true;
}

}  // namespace query_db
