// Fuzz target: a Database XML document from arbitrary bytes loaded into a fresh database,
// then every table read back, selected from and destroyed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "database/database.h"
#include "database/database_xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  (void)database_destroy();
  (void)database_create(nullptr, nullptr);
  (void)database_load_xml_string(text.c_str());
  char buffer[64];
  for (const char* name = database_next_table_name(nullptr); name[0] != '\0'; name = database_next_table_name(name)) {
    const database_table_t* t = database_find_table(name);
    if (t == nullptr) break;
    for (uint32_t c = 1; c <= t->column_count; ++c) {
      database_datatype_t type;
      char column[65];
      if (database_get_column_info(t->id, c, column, &type, nullptr, nullptr) != 0) continue;
      for (uint32_t r = 1; r <= t->used_rows && r <= 64; ++r) cell_format(buffer, database_get_cell(t->id, c, r), type, sizeof buffer);
    }
    if (t->first_column != nullptr) {
      const database_select_pair_t pair{t->id, t->first_column->name};
      (void)database_select(1, &pair, "Result", t->first_column->name, "<>", "1");
      break;  // the result table joins the list
    }
  }
  (void)database_activate();
  (void)database_destroy();
  return 0;
}
