#pragma once
// The few table-database operations that the query slots use, on the current database.
#include <cstdint>

#include "vemtic_engine/ps_base.h"

namespace query_db {

// Cell types of the table database that answers carry.
enum : uint32_t { TYPE_BOOL = 1, TYPE_UINT32 = 6, TYPE_INT32 = 7, TYPE_FLOAT = 8, TYPE_STRING = 13 };

errorcode_t Create();   // a new, active, empty database (also the modified flag cleared)
void Destroy();
// Deletes the named table without marking the database modified; the table code of the
// database when there is none.
errorcode_t DeleteTable(const char* name);
bool HasTable(const char* name);
errorcode_t LoadString(const char* xml);
errorcode_t LoadFile(const char* path);

struct ColumnOne {
  int32_t table_id;
  uint32_t capacity;
  uint32_t type;
};
errorcode_t DescribeColumnOne(const char* table, ColumnOne* out);
// The cell of column 1 in row (1-based): its word, and for text types its text (null when
// unset); false when there is no such cell.
bool CellOfColumnOne(int32_t tableId, uint32_t row, uint32_t type, uint32_t* word, const char** text);

}  // namespace query_db
