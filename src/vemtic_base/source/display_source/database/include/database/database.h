#ifndef DATABASE_DATABASE_H
#define DATABASE_DATABASE_H
/* The HMI's in-memory store of typed tables: lookup tables, parameter lists and the
 * result tables of queries. One process-wide current-database slot; every operation
 * works on it. No locks inside: callers serialise their use. Usable from C and C++.
 *
 * Cells are one word each. Numbers sit in the low 32 bits; string and variable cells
 * hold a pointer to a heap copy of their text, so a cell is as wide as a pointer. */
#include <stddef.h>
#include <stdint.h>

#include "display_osal/base_types.h"
#include "syscheck/errorcode.h"

#define DATABASE_NAME_SIZE 33        /* names of at most 32 characters */
#define DATABASE_MAX_FIXED_TABLES 5
#define DATABASE_MAX_ON_INIT 5

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
  DB_TYPE_BOOL = 1,
  DB_TYPE_UINT8 = 2,
  DB_TYPE_INT8 = 3,
  DB_TYPE_UINT16 = 4,
  DB_TYPE_INT16 = 5,
  DB_TYPE_UINT32 = 6,    /* "uinteger" */
  DB_TYPE_INT32 = 7,     /* "integer" */
  DB_TYPE_FLOAT = 8,     /* "float" */
  DB_TYPE_DATE = 9,      /* seconds since 1970 */
  DB_TYPE_TIME = 10,
  DB_TYPE_COUNTED_TEXT = 11,
  DB_TYPE_DATETIME = 12,
  DB_TYPE_STRING = 13,   /* "string" */
  DB_TYPE_VARIABLE = 14  /* "variable" */
} database_datatype_t;

typedef union database_cell_t {
  uint32_t word;   /* types 1 to 12 (types 1 to 5 in the low bytes) */
  int32_t integer;
  float real;
  char* text;      /* types 13 and 14: heap copy owned by the database, null when unset */
  uintptr_t raw;
} database_cell_t;

/* The value handed to database_set_cell: a 32-bit word, or for types 13 and 14 a pointer
 * to the text to copy. */
typedef uintptr_t database_value_t;

/* Inline counted text of type 11, as cell_parse fills it. */
typedef struct database_counted_text_t {
  uint16_t capacity;
  uint16_t length;
  char text[1];
} database_counted_text_t;

typedef uint32_t (*database_value_callback_t)(uint32_t row);
typedef errorcode_t (*database_on_init_t)(void);

enum { DATABASE_KIND_TABLE = 1, DATABASE_KIND_COLUMN = 2, DATABASE_KIND_ALIAS = 3, DATABASE_KIND_DATABASE = 3 };

typedef struct database_column_t {
  uint32_t kind;
  uint32_t number; /* 1-based, in the order of creation */
  char name[DATABASE_NAME_SIZE];
  int primary_key;
  int monotony;
  database_datatype_t type;
  int32_t foreign_table_id;
  char foreign_column[DATABASE_NAME_SIZE];
  uint32_t read;
  uint32_t write;
  struct database_column_t* next;
  const uint32_t* storage; /* fixed tables: external storage ... */
  uint32_t stride;         /* ... with its stride in 32-bit words */
  database_value_callback_t callback; /* or a value per row */
} database_column_t;

typedef struct database_alias_t {
  uint32_t kind;
  char name[DATABASE_NAME_SIZE];
  database_column_t* column;
} database_alias_t;

typedef struct database_table_t {
  uint32_t kind;
  int32_t id;
  char name[DATABASE_NAME_SIZE];
  int writeable;
  uint32_t interpolation; /* 0 None, 1 Linear, 2 Spline: column-major cells when not 0 */
  int cells_allocated;
  int select_result;
  int fixed;
  uint32_t column_count;
  uint32_t capacity;
  uint32_t used_rows;
  int32_t version;
  database_column_t* first_column;
  struct database_table_t* next;
  database_cell_t* cells;
} database_table_t;

typedef struct database_query_t {
  uint32_t id;
  struct database_query_t* next;
  char* script;
} database_query_t;

typedef struct database_t {
  uint32_t kind;
  char version[6];
  database_query_t* queries;
  void* index; /* name index: table, "table.column" and "table.#n" keys */
  database_table_t* first_table;
} database_t;

typedef struct database_query_entry_t {
  uint32_t id;
  uint32_t zero[2];
  const char* script;
} database_query_entry_t;

typedef struct database_slot_t {
  database_t* database;
  int32_t next_internal_id;
  database_query_entry_t* query_table;
  uint32_t query_count;
} database_slot_t;

typedef struct database_select_pair_t {
  int32_t table_id;
  const char* column;
} database_select_pair_t;

/* The current slot (a static default one unless another was selected). */
database_slot_t* database_current_slot(void);
void database_select_slot(database_slot_t* slot);

/* Life cycle. database_create keeps an existing database of the slot. */
ERRORCODE_NODISCARD errorcode_t database_create(database_slot_t* slot, database_t** out);
ERRORCODE_NODISCARD errorcode_t database_activate(void);
ERRORCODE_NODISCARD errorcode_t database_register_on_init(database_on_init_t callback);
ERRORCODE_NODISCARD errorcode_t database_destroy(void);
int database_is_active(void);
int database_is_modified(void);
void database_set_modified(int modified);

/* Tables and columns. */
ERRORCODE_NODISCARD errorcode_t database_create_table(int32_t id, const char* name, int writeable, uint32_t interpolation,
                                  int select_result, int fixed, int32_t version);
ERRORCODE_NODISCARD errorcode_t database_create_internal_table(int32_t* id, const char* name, int writeable, uint32_t interpolation);
ERRORCODE_NODISCARD errorcode_t database_add_column(int32_t table_id, const char* name, int primary_key, int monotony,
                                database_datatype_t type, int32_t foreign_table_id, const char* foreign_column,
                                uint32_t read, uint32_t write);
ERRORCODE_NODISCARD errorcode_t database_add_computed_column(int32_t table_id, const char* name, int primary_key, int monotony,
                                         database_datatype_t type, int32_t foreign_table_id,
                                         const char* foreign_column, uint32_t read, uint32_t write,
                                         database_value_callback_t callback);
/* A column of a fixed table that reads external storage (stride in 32-bit words). */
ERRORCODE_NODISCARD errorcode_t database_add_stored_column(int32_t table_id, const char* name, database_datatype_t type,
                                       const uint32_t* storage, uint32_t stride);
ERRORCODE_NODISCARD errorcode_t database_alloc_cells(int32_t table_id, uint32_t rows);
ERRORCODE_NODISCARD errorcode_t database_delete_table(int32_t table_id, int flag);
ERRORCODE_NODISCARD errorcode_t database_add_query(const char* script, uint32_t query_id);

/* Lookups. */
int32_t database_find_table_id(const char* name);
database_table_t* database_find_table(const char* name);
database_column_t* database_find_column(const database_table_t* table, const char* column, uint32_t* number);
const char* database_next_table_name(const char* name);
ERRORCODE_NODISCARD errorcode_t database_get_table_info(const char* name, uint32_t* columns, uint32_t* capacity, int* fixed,
                                    int* select_result);
uint32_t database_get_row_count(const char* name);
ERRORCODE_NODISCARD errorcode_t database_get_column_info(int32_t table_id, uint32_t column, char* name /* 65 bytes */,
                                     database_datatype_t* type, uint32_t* read, uint32_t* write);
void database_get_version(char* buffer /* 6 bytes */);
void database_set_version(const char* version);

/* Cells. */
database_cell_t* database_get_cell(int32_t table_id, uint32_t column, uint32_t row);
ERRORCODE_NODISCARD errorcode_t database_set_cell(int32_t table_id, uint32_t column, uint32_t row, database_value_t value);
ERRORCODE_NODISCARD errorcode_t database_set_cell_by_name(int32_t table_id, const char* column, uint32_t row, database_value_t value);

/* Select: a new result table from columns of other tables, optionally filtered by a
 * condition on a column of the first pair's table ("=", "<>", "<", ">", "<=", ">="). */
ERRORCODE_NODISCARD errorcode_t database_select(uint32_t count, const database_select_pair_t* pairs, const char* result_name,
                            const char* condition_column, const char* op, const char* value);

/* Cell values. out is a database_cell_t, or a database_counted_text_t for type 11. */
ERRORCODE_NODISCARD errorcode_t cell_parse(const char* text, void* out, uint32_t type, int check_a, int check_b);
char* cell_format(char* buffer, const void* cell, uint32_t type, size_t size);
char* cell_format_fixed(char* buffer, const void* cell, uint32_t type, size_t size, int decimals);
int cell_equal(uint32_t type, const database_cell_t* cell, const database_cell_t* value);
int cell_not_equal(uint32_t type, const database_cell_t* cell, const database_cell_t* value);
int cell_less(uint32_t type, const database_cell_t* cell, const database_cell_t* value);
int cell_greater(uint32_t type, const database_cell_t* cell, const database_cell_t* value);
int cell_less_equal(uint32_t type, const database_cell_t* cell, const database_cell_t* value);
int cell_greater_equal(uint32_t type, const database_cell_t* cell, const database_cell_t* value);
void cell_sqrt(uint32_t type, database_cell_t* out, const database_cell_t* in);

/* The built-in default database file. */
void database_default_descriptor(const char** path, uint32_t* checksum, const char** version, int* flag,
                                 int* present);

#ifdef __cplusplus
}
#endif

#endif
