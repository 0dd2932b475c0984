/* Driver profiles and the parameter import in the run-time's database.
 *
 * A driver profile is the set of run-time variables named in table
 * "DriverProfile"; WriteProfile2DB_pkInitFunctions stores their current values
 * under a profile key in table "DriverPrValues" and lists the keys found.
 * InitCorrValsOnSWUpd_pkInitFunctions imports, after a software update, the
 * parameter values of one machine variant from table "Parameter". Both read
 * the tables afresh in every call, keep nothing between calls and allocate
 * nothing. */
#ifndef CTL_PLATFORM_PROFILE_DB_H
#define CTL_PLATFORM_PROFILE_DB_H

#include "operators/kcg_types.h"

CTL_EXTERN_C_BEGIN

/* Result codes; any other nonzero result is the run-time's own, passed on. */
#define DB_ERR_PROFILE_TOO_LONG 0xAFFE001
#define DB_ERR_EMPTY_VALUE 0xAFFE002
#define DB_ERR_NO_FREE_ROW 0xAFFE003 /* more new profile variables than free rows */
#define DB_ERR_PROFILE_NO_NAME 0xAFFE005
#define DB_ERR_NO_VERSION_COLUMN 0xAFFE010
#define DB_ERR_NO_VALUE_COLUMN 0xAFFE020
#define DB_ERR_NO_VERSION_VALUE 0xAFFE040

#define DB_PROFILE_VARIABLES 100
#define DB_PROFILE_FREE_ROWS 100
#define DB_PROFILE_KEYS 10
/* A profile value as text: at most this many characters. */
#define DB_PROFILE_VALUE_CHARS 30

typedef struct {
  const char *name; /* the database's text */
  uint32_t row;     /* row in "DriverPrValues", 0 = none yet */
  kcg_bool new_row;
} _db_profile_variable_t;

typedef struct {
  uint32_t rows[DB_PROFILE_FREE_ROWS]; /* ascending */
  uint32_t count;
} _empty_rows_t;

typedef struct {
  int32_t profile_table;
  uint32_t profile_count, profile_columns;
  int32_t values_table;
  uint32_t values_rows, values_columns, values_used;
  _db_profile_variable_t variables[DB_PROFILE_VARIABLES];
  _empty_rows_t free_rows;
  kcg_int keys[DB_PROFILE_KEYS]; /* in order of first appearance */
  uint32_t key_count;
} _db_profile_info_t;

typedef struct {
  int32_t table;
  uint32_t rows, columns;
  kcg_int written;
  uint32_t version_column, value_column;
} _db_corrval_info_t;

/* Stores the profile under key (when write) and lists the keys found (when
 * read_keys). done only after a complete store; on a failure error holds its
 * code and the key outputs keep what they held. */
void WriteProfile2DB_pkInitFunctions(kcg_bool write, kcg_int key, kcg_bool read_keys, kcg_bool *done, kcg_int *error,
                                     kcg_int *key_count, kcg_int keys[DB_PROFILE_KEYS]);

/* Imports the values introduced after installed_version for the variant; rows
 * it cannot write are skipped and the first failure reported (count is then
 * the values written before it, done false). */
void InitCorrValsOnSWUpd_pkInitFunctions(kcg_bool start, kcg_int variant, kcg_int installed_version, kcg_int *count,
                                         kcg_bool *done, kcg_int *error);

CTL_EXTERN_C_END

#endif
