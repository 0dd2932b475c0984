/*
 * Exercises the table database from creating tables and columns through writing cells to deleting,
 * activating and selecting. Most tests work on the one current database, which the shared fixture
 * destroys and recreates around them, so ids and names can be reused from test to test. Order
 * matters within a test: a table first, then its columns, then its cells, then values. The select
 * tests add a filled source table and read the result tables back as text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "database/database.h"
#include "database_fixture.h"

namespace {

using dbtest::DatabaseTest;

TEST_F(DatabaseTest, TableNamesAreChecked) {
  EXPECT_EQ(database_create_table(0, "x", 0, 0, 0, 0, 0), DATABASE_ERR_TABLE_ID_ZERO);
  EXPECT_EQ(database_create_table(1, "1abc", 0, 0, 0, 0, 0), DATABASE_ERR_NAME_DIGIT);
  EXPECT_EQ(database_create_table(1, "a b", 0, 0, 0, 0, 0), DATABASE_ERR_NAME_SPACE);
  EXPECT_EQ(database_create_table(1, "a\tb", 0, 0, 0, 0, 0), DATABASE_ERR_NAME_SPACE);
  EXPECT_EQ(database_create_table(1, std::string(33, 'n').c_str(), 0, 0, 0, 0, 0), DATABASE_ERR_NAME_LONG);
  // 32 characters is the longest name accepted. Id 1 is still free here because the refused
  // attempts above left no table behind.
  EXPECT_EQ(database_create_table(1, std::string(32, 'n').c_str(), 0, 0, 0, 0, 0), 0u);
  // An empty name is replaced by tblInternal plus the id; the null name for id 9 below is treated
  // the same way.
  EXPECT_EQ(database_create_table(7, "", 0, 0, 0, 0, 0), 0u);
  EXPECT_NE(database_find_table("tblInternal7"), nullptr);
  EXPECT_EQ(database_find_table_id("tblInternal7"), 7);
  EXPECT_EQ(database_create_table(7, "other", 0, 0, 0, 0, 0), DATABASE_ERR_TABLE_EXISTS);
  // Id 8 is unused, but the generated name of table 7 is already taken, and a clash of either id
  // or name is enough to refuse the table.
  EXPECT_EQ(database_create_table(8, "tblInternal7", 0, 0, 0, 0, 0), DATABASE_ERR_TABLE_EXISTS);
  EXPECT_EQ(database_create_table(9, nullptr, 0, 0, 0, 0, 0), 0u);
  // Null starts the walk and tables follow in order of creation. The empty string marks the end,
  // and an unknown name gives it too, so a loop over the names cannot tell the two apart.
  EXPECT_STREQ(database_next_table_name(nullptr), std::string(32, 'n').c_str());
  EXPECT_STREQ(database_next_table_name(std::string(32, 'n').c_str()), "tblInternal7");
  EXPECT_STREQ(database_next_table_name("tblInternal9"), "");
  EXPECT_STREQ(database_next_table_name("missing"), "");
}

TEST_F(DatabaseTest, NumericNamesAreTakenAsIds) {
  EXPECT_EQ(database_find_table_id("42"), 0);  // no table at all yet
  MakeTable(3, "t", {DB_TYPE_INT32}, 1);
  // A numeric text is returned as the id without a check that such a table exists: only table 3 is
  // present, yet 42 comes back. A non-zero result is therefore no proof that the table is there.
  EXPECT_EQ(database_find_table_id("42"), 42);
  EXPECT_EQ(database_find_table_id("t"), 3);
  EXPECT_EQ(database_find_table_id("t.c1"), 0);  // a column key is no table
  EXPECT_EQ(database_find_table_id("absent"), 0);
}

TEST_F(DatabaseTest, NoDatabase) {
  EXPECT_EQ(database_destroy(), 0u);
  // Without a database the create call reports DATABASE_ERR_NO_TABLE, while destroying a second
  // time below still succeeds.
  EXPECT_EQ(database_create_table(1, "t", 0, 0, 0, 0, 0), DATABASE_ERR_NO_TABLE);
  EXPECT_EQ(database_find_table_id("t"), 0);
  EXPECT_EQ(database_destroy(), 0u);
  // Refreshes db_, which pointed at the database destroyed above.
  ASSERT_EQ(database_create(nullptr, &db_), 0u);
}

TEST_F(DatabaseTest, CreateKeepsAnExistingDatabase) {
  MakeTable(1, "t", {DB_TYPE_INT32}, 1);
  database_t* again = nullptr;
  // A second create hands back the existing database with its tables, which is why the fixture
  // must destroy before it creates.
  EXPECT_EQ(database_create(nullptr, &again), 0u);
  EXPECT_EQ(again, db_);
  EXPECT_NE(database_find_table("t"), nullptr);
}

TEST_F(DatabaseTest, ColumnsAfterCellsAndBadNames) {
  ASSERT_EQ(database_create_table(1, "t", 0, 0, 0, 0, 0), 0u);
  EXPECT_EQ(database_add_column(2, "c", 0, 0, DB_TYPE_INT32, 0, nullptr, 0, 0), DATABASE_ERR_NO_TABLE);
  EXPECT_EQ(database_add_column(1, "", 0, 0, DB_TYPE_INT32, 0, nullptr, 0, 0), DATABASE_ERR_COLUMN);
  EXPECT_EQ(database_add_column(1, nullptr, 0, 0, DB_TYPE_INT32, 0, nullptr, 0, 0), DATABASE_ERR_COLUMN);
  // A leading # is refused in column names; the name index uses keys of the form table.#n for
  // columns by number.
  EXPECT_EQ(database_add_column(1, "#1", 0, 0, DB_TYPE_INT32, 0, nullptr, 0, 0), DATABASE_ERR_COLUMN);
  EXPECT_EQ(database_add_column(1, std::string(33, 'c').c_str(), 0, 0, DB_TYPE_INT32, 0, nullptr, 0, 0),
            DATABASE_ERR_COLUMN);
  ASSERT_EQ(database_add_column(1, "a", 1, 0, DB_TYPE_UINT16, 5, "fk", 11, 22), 0u);
  // A repeated column name is refused even when the other attributes differ.
  EXPECT_EQ(database_add_column(1, "a", 0, 0, DB_TYPE_INT32, 0, nullptr, 0, 0), 0x4b00002bu);
  ASSERT_EQ(database_alloc_cells(1, 3), 0u);
  // The column count fixes the layout of the cell array, so columns are refused once cells are
  // allocated.
  EXPECT_EQ(database_add_column(1, "b", 0, 0, DB_TYPE_INT32, 0, nullptr, 0, 0), DATABASE_ERR_CELLS_ALLOCATED);
  char name[65];
  database_datatype_t type;
  uint32_t read, write;
  ASSERT_EQ(database_get_column_info(1, 1, name, &type, &read, &write), 0u);
  EXPECT_STREQ(name, "a");
  EXPECT_EQ(type, DB_TYPE_UINT16);
  EXPECT_EQ(read, 11u);
  EXPECT_EQ(write, 22u);
  // Column 2 must be absent: neither the duplicate nor the late column may leave a record behind.
  EXPECT_EQ(database_get_column_info(1, 2, name, &type, &read, &write), DATABASE_ERR_COLUMN);
  EXPECT_EQ(database_get_column_info(2, 1, name, &type, &read, &write), DATABASE_ERR_NO_TABLE);
  uint32_t number = 0;
  database_column_t* c = database_find_column(database_find_table("t"), "a", &number);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(number, 1u);
  EXPECT_EQ(c->foreign_table_id, 5);
  EXPECT_STREQ(c->foreign_column, "fk");
  EXPECT_EQ(c->primary_key, 1);
}

TEST_F(DatabaseTest, RowsAndCapacity) {
  MakeTable(1, "t", {DB_TYPE_INT32, DB_TYPE_INT32}, 4);
  // Rows count from 1 up to the capacity of 4, so both 5 and 0 are outside.
  EXPECT_EQ(database_set_cell(1, 1, 5, 1), DATABASE_ERR_ROW);
  EXPECT_EQ(database_set_cell(1, 1, 0, 1), DATABASE_ERR_ROW);
  EXPECT_EQ(database_set_cell(1, 3, 1, 1), DATABASE_ERR_COLUMN);
  EXPECT_EQ(database_set_cell(2, 1, 1, 1), DATABASE_ERR_NO_TABLE);
  // Writing row 3 first raises the used row count from 0 to 3, so rows 1 and 2 become readable
  // without having been written.
  ASSERT_EQ(database_set_cell(1, 2, 3, static_cast<uint32_t>(-5)), 0u);
  EXPECT_EQ(database_get_row_count("t"), 3u);
  // Reading is bounded by the used rows, not by the capacity: row 4 is allocated but gives null
  // because nothing beyond row 3 was written.
  EXPECT_EQ(database_get_cell(1, 2, 4), nullptr);
  EXPECT_EQ(database_get_cell(1, 2, 0), nullptr);
  ASSERT_NE(database_get_cell(1, 2, 3), nullptr);
  EXPECT_EQ(database_get_cell(1, 2, 3)->integer, -5);
  // Row 2 was never written in this column, so it shows the zero that allocation left there.
  EXPECT_EQ(database_get_cell(1, 1, 2)->word, 0u);
  uint32_t columns, capacity;
  int fixed, select;
  ASSERT_EQ(database_get_table_info("t", &columns, &capacity, &fixed, &select), 0u);
  EXPECT_EQ(columns, 2u);
  EXPECT_EQ(capacity, 4u);
  EXPECT_EQ(database_get_table_info("u", &columns, &capacity, &fixed, &select), DATABASE_ERR_NO_TABLE);
  ASSERT_EQ(database_create_table(2, "nocells", 0, 0, 0, 0, 0), 0u);
  ASSERT_EQ(database_add_column(2, "c", 0, 0, DB_TYPE_INT32, 0, nullptr, 0, 0), 0u);
  // Having a column is not enough; a write before database_alloc_cells fails with its own code.
  EXPECT_EQ(database_set_cell(2, 1, 1, 1), DATABASE_ERR_NO_CELLS);
  // A second allocation would drop the values.
  EXPECT_EQ(database_alloc_cells(1, 10), DATABASE_ERR_CELLS_ALLOCATED);
  EXPECT_EQ(database_get_cell(1, 2, 3)->integer, -5);
}

// One row is requested but the interpolated table gets two. The index is (column - 1) * capacity +
// (row - 1), so column 2, row 1 lands at 1 * 2 + 0 = 2 and holds 21.
TEST_F(DatabaseTest, InterpolatedTableIsColumnMajorWithTwoRows) {
  MakeTable(1, "curve", {DB_TYPE_FLOAT, DB_TYPE_FLOAT}, 1, 1);
  const database_table_t* t = database_find_table("curve");
  EXPECT_EQ(t->capacity, 2u);
  EXPECT_EQ(database_set_cell(1, 1, 1, 11), 0u);
  EXPECT_EQ(database_set_cell(1, 1, 2, 12), 0u);
  EXPECT_EQ(database_set_cell(1, 2, 1, 21), 0u);
  EXPECT_EQ(database_set_cell(1, 2, 2, 22), 0u);
  EXPECT_EQ(t->cells[0].word, 11u);
  EXPECT_EQ(t->cells[1].word, 12u);
  EXPECT_EQ(t->cells[2].word, 21u);
  EXPECT_EQ(t->cells[3].word, 22u);
}

// Every type keeps the value written, masked to its width.
TEST_F(DatabaseTest, CellsOfEveryTypeKeepTheirValue) {
  // The rows run through types 1 to 12 in order, so the table id counted up below equals the type
  // number. Narrow types drop the upper bits: 0x12345 written as uint16 keeps 0x2345.
  struct Case {
    database_datatype_t type;
    uint32_t written;
    uint32_t kept;
  } cases[] = {
      {DB_TYPE_BOOL, 1, 1},           {DB_TYPE_UINT8, 0x1FF, 0xFF},       {DB_TYPE_INT8, 0xFFFFFF80u, 0x80},
      {DB_TYPE_UINT16, 0x12345, 0x2345}, {DB_TYPE_INT16, 0xFFFF8000u, 0x8000}, {DB_TYPE_UINT32, 0xDEADBEEF, 0xDEADBEEF},
      {DB_TYPE_INT32, 0x80000000u, 0x80000000u}, {DB_TYPE_FLOAT, 0x3DCCCCCD, 0x3DCCCCCD},
      {DB_TYPE_DATE, 1262304000, 1262304000}, {DB_TYPE_TIME, 3600, 3600},
      {DB_TYPE_COUNTED_TEXT, 0x00030010, 0x00030010}, {DB_TYPE_DATETIME, 1700000000, 1700000000},
  };
  int32_t id = 1;
  for (const Case& c : cases) {
    MakeTable(id, ("t" + std::to_string(id)).c_str(), {c.type}, 1);
    ASSERT_EQ(database_set_cell(id, 1, 1, c.written), 0u);
    EXPECT_EQ(database_get_cell(id, 1, 1)->word, c.kept) << "type " << c.type;
    ++id;
  }
  char buffer[32];
  // Tables 3 and 5 are the int8 and int16 ones. Their cells hold 0x80 and 0x8000 without sign
  // extension, and the sign is applied only when formatting.
  EXPECT_STREQ(cell_format(buffer, database_get_cell(3, 1, 1), DB_TYPE_INT8, sizeof buffer), "-128");
  EXPECT_STREQ(cell_format(buffer, database_get_cell(5, 1, 1), DB_TYPE_INT16, sizeof buffer), "-32768");
}

TEST_F(DatabaseTest, StringCellsAreCopiedAndFreed) {
  MakeTable(1, "s", {DB_TYPE_STRING, DB_TYPE_VARIABLE}, 2);
  std::string text = "first";
  ASSERT_EQ(database_set_cell(1, 1, 1, reinterpret_cast<database_value_t>(text.c_str())), 0u);
  // Changing the source after the write shows that the cell holds its own copy and not the
  // caller's pointer.
  text = "XXXXX";
  EXPECT_STREQ(database_get_cell(1, 1, 1)->text, "first");
  ASSERT_EQ(database_set_cell(1, 1, 1, reinterpret_cast<database_value_t>("second")), 0u);
  EXPECT_STREQ(database_get_cell(1, 1, 1)->text, "second");
  ASSERT_EQ(database_set_cell_by_name(1, "c2", 2, reinterpret_cast<database_value_t>("var")), 0u);
  EXPECT_STREQ(database_get_cell(1, 2, 2)->text, "var");
  // Row 2 is in range because the other column was written there, but this cell itself is still
  // unset.
  EXPECT_EQ(database_get_cell(1, 1, 2)->text, nullptr);
  EXPECT_EQ(database_set_cell_by_name(1, "c9", 2, 0), DATABASE_ERR_COLUMN);
  // Deleting the table frees its texts and records (the leak check sees the rest).
  EXPECT_EQ(database_delete_table(1, 1), 0u);
  EXPECT_EQ(database_is_modified(), 0);
  EXPECT_EQ(database_find_table("s"), nullptr);
  EXPECT_EQ(database_delete_table(1, 0), DATABASE_ERR_NO_TABLE);
  // The names are free again.
  MakeTable(1, "s", {DB_TYPE_STRING}, 1);
  EXPECT_EQ(database_delete_table(1, 0), 0u);
  EXPECT_EQ(database_is_modified(), 1);
}

// Value callback for computed columns; it receives the row number counted from 1, so row 3 yields
// 9.
uint32_t Squares(uint32_t row) { return row * row; }

TEST_F(DatabaseTest, FixedTablesReadStorageAndCallbacks) {
  int32_t id = 0;
  ASSERT_EQ(database_create_internal_table(&id, "live", 0, 0), 0u);
  // Internal tables take their ids from a counter that runs downwards from -1, which keeps them
  // apart from the positive ids used elsewhere in these tests.
  EXPECT_EQ(id, -1);
  // A plain column has neither storage nor callback to read from, so a fixed table refuses it.
  EXPECT_EQ(database_add_column(id, "plain", 0, 0, DB_TYPE_INT32, 0, nullptr, 0, 0), DATABASE_ERR_FIXED_STORAGE);
  ASSERT_EQ(database_add_computed_column(id, "sq", 0, 0, DB_TYPE_UINT32, 0, nullptr, 0, 0, Squares), 0u);
  static const uint32_t storage[] = {10, 0, 20, 0, 30, 0};
  // Stride 2 skips every second word: row 2 reads index (2 - 1) * 2 = 2, which is 20.
  ASSERT_EQ(database_add_stored_column(id, "st", DB_TYPE_UINT32, storage, 2), 0u);
  ASSERT_EQ(database_alloc_cells(id, 3), 0u);
  // For a fixed table the requested rows count as used at once, since there are no cell writes
  // that could raise the number.
  EXPECT_EQ(database_get_row_count("live"), 3u);
  EXPECT_EQ(database_get_cell(id, 1, 3)->word, 9u);
  EXPECT_EQ(database_get_cell(id, 2, 2)->word, 20u);
  EXPECT_EQ(database_get_cell(id, 2, 4), nullptr);
  int32_t second = 0;
  ASSERT_EQ(database_create_internal_table(&second, nullptr, 0, 0), 0u);
  EXPECT_EQ(second, -2);
  EXPECT_NE(database_find_table("tblInternal-2"), nullptr);
  // At most five fixed tables.
  for (int i = 0; i < 4; ++i) {
    int32_t t = 0;
    ASSERT_EQ(database_create_internal_table(&t, nullptr, 0, 0), 0u);
    ASSERT_EQ(database_add_computed_column(t, "v", 0, 0, DB_TYPE_UINT32, 0, nullptr, 0, 0, Squares), 0u);
    EXPECT_EQ(database_alloc_cells(t, 1), i < 4 ? 0u : DATABASE_ERR_TOO_MANY);
  }
  int32_t sixth = 0;
  ASSERT_EQ(database_create_internal_table(&sixth, nullptr, 0, 0), 0u);
  ASSERT_EQ(database_add_computed_column(sixth, "v", 0, 0, DB_TYPE_UINT32, 0, nullptr, 0, 0, Squares), 0u);
  // The limit is applied when rows are requested, not at creation. The table with id -2 never
  // asked for rows and does not count, so live and the four from the loop make five and this one
  // is refused.
  EXPECT_EQ(database_alloc_cells(sixth, 1), DATABASE_ERR_TOO_MANY);
}

// Counts the runs of InitOk. It outlives a single test, so it is reset before its value matters.
int g_init_calls = 0;
errorcode_t InitOk() {
  ++g_init_calls;
  return 0;
}
// Returns a recognisable code and leaves the counter alone, so tests can see it passed on
// unchanged.
errorcode_t InitFails() { return 0x45001234; }

TEST_F(DatabaseTest, ActivateBuildsQueriesAndRunsCallbacks) {
  g_init_calls = 0;
  ASSERT_EQ(database_add_query("on init", 0), 0u);
  ASSERT_EQ(database_add_query("select", 17), 0u);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(database_register_on_init(InitOk), 0u);
  EXPECT_EQ(database_register_on_init(InitOk), DATABASE_ERR_TOO_MANY);
  EXPECT_EQ(database_activate(), 0u);
  EXPECT_EQ(g_init_calls, 5);
  EXPECT_EQ(database_is_active(), 1);
  const database_slot_t* slot = database_current_slot();
  // Activation turns the added queries into an array in the order they were added, so the query
  // with id 17 stands at index 1.
  ASSERT_EQ(slot->query_count, 2u);
  EXPECT_EQ(slot->query_table[1].id, 17u);
  EXPECT_STREQ(slot->query_table[1].script, "select");
  // Once active, a callback runs at once.
  EXPECT_EQ(database_register_on_init(InitFails), 0x45001234u);
  // Destroying also drops the registered callbacks; otherwise the five slots would still be full
  // and the registrations below would fail.
  EXPECT_EQ(database_destroy(), 0u);
  EXPECT_EQ(database_is_active(), 0);
  ASSERT_EQ(database_create(nullptr, &db_), 0u);
  ASSERT_EQ(database_register_on_init(InitFails), 0u);
  ASSERT_EQ(database_register_on_init(InitOk), 0u);
  g_init_calls = 0;
  // Callbacks run in order of registration and the first error ends the activation, so InitOk
  // behind it is not reached.
  EXPECT_EQ(database_activate(), 0x45001234u);
  EXPECT_EQ(g_init_calls, 0);
}

TEST_F(DatabaseTest, Version) {
  // The version field holds five characters and a terminator, so the last two digits are cut off.
  database_set_version("0001499");
  char v[6];
  database_get_version(v);
  EXPECT_STREQ(v, "00014");
}

// Provides the source table par with four rows for the queries. The value 5 appears twice, so a
// filter can match several rows, and one name is null to show how an unset text travels into a
// result.
class Select : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    MakeTable(1, "par", {DB_TYPE_INT32, DB_TYPE_STRING, DB_TYPE_FLOAT}, 4);
    const int values[] = {5, -3, 10, 5};
    const char* names[] = {"five", "minus", nullptr, "five again"};
    const float reals[] = {0.5f, 1.5f, 2.5f, 3.5f};
    for (uint32_t r = 1; r <= 4; ++r) {
      EXPECT_EQ(database_set_cell(1, 1, r, static_cast<uint32_t>(values[r - 1])), 0u);
      EXPECT_EQ(database_set_cell(1, 2, r, reinterpret_cast<database_value_t>(names[r - 1])), 0u);
      uint32_t bits;
      // The setter takes a 32-bit word, so the float goes in as its bit pattern; a plain
      // conversion would turn 0.5 into 0.
      std::memcpy(&bits, &reals[r - 1], 4);
      EXPECT_EQ(database_set_cell(1, 3, r, bits), 0u);
    }
  }
  // Reads a column of a result table as text. The table must exist, as t is used without a null
  // check.
  std::vector<std::string> Column(const char* table, uint32_t column) {
    std::vector<std::string> out;
    const database_table_t* t = database_find_table(table);
    database_datatype_t type;
    EXPECT_EQ(database_get_column_info(t->id, column, nullptr, &type, nullptr, nullptr), 0u);
    // Runs to the capacity and not just the used rows, so comparing the vector also checks that
    // the result was sized to the number of matching rows.
    for (uint32_t r = 1; r <= t->capacity; ++r) {
      char buffer[32];
      // Goes to the array directly with the row-major layout: with two columns, column 2 of row 3
      // is index 1 + 2 * 2 = 5. It would not suit interpolated or fixed tables.
      const database_cell_t* cell = t->cells + (column - 1) + t->column_count * (r - 1);
      out.emplace_back(cell_format(buffer, cell, type, sizeof buffer));
    }
    return out;
  }
};

TEST_F(Select, EveryOperator) {
  const database_select_pair_t pairs[] = {{1, "c1"}, {1, "c2"}};
  struct Case {
    const char* op;
    const char* value;
    std::vector<std::string> numbers;
    std::vector<std::string> texts;
  } cases[] = {
      {"=", "5", {"5", "5"}, {"five", "five again"}},
      {"<>", "5", {"-3", "10"}, {"minus", ""}},
      {"<", "5", {"-3"}, {"minus"}},
      {">", "5", {"10"}, {""}},
      {"<=", "5", {"5", "-3", "5"}, {"five", "minus", "five again"}},
      {">=", "5", {"5", "10", "5"}, {"five", "", "five again"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "res" + std::to_string(n++);
    ASSERT_EQ(database_select(2, pairs, name.c_str(), "c1", c.op, c.value), 0u) << c.op;
    EXPECT_EQ(Column(name.c_str(), 1), c.numbers) << c.op;
    EXPECT_EQ(Column(name.c_str(), 2), c.texts) << c.op;
    EXPECT_EQ(database_find_table(name.c_str())->select_result, 1);
  }
  EXPECT_EQ(database_select(2, pairs, "bad", "c1", "!=", "5"), DATABASE_ERR_OPERATOR);
  // The condition value is parsed with the type of the condition column, so x fails for the int32
  // column c1 with the parser's own code.
  EXPECT_EQ(database_select(2, pairs, "bad2", "c1", "=", "x"), CELL_ERR_SYNTAX);
  EXPECT_EQ(database_select(2, pairs, "bad3", "nope", "=", "5"), DATABASE_ERR_COLUMN);
  EXPECT_EQ(database_select(0, pairs, "none", nullptr, nullptr, nullptr), DATABASE_ERR_SELECT_EMPTY);
}

TEST_F(Select, StringConditionAndWholeColumns) {
  const database_select_pair_t by_text[] = {{1, "c3"}};
  // The condition column need not be among the selected ones: c2 picks row 2, and only its c3
  // value 1.5 is returned.
  ASSERT_EQ(database_select(1, by_text, "r1", "c2", "=", "minus"), 0u);
  EXPECT_EQ(Column("r1", 1), (std::vector<std::string>{"1.5"}));
  const database_select_pair_t all[] = {{1, "c2"}, {1, "c1"}};
  // A result name starting with a digit gets the prefix tblInternal, whereas database_create_table
  // refuses such a name. Null conditions select all rows, and the result columns follow the order
  // of the pairs.
  ASSERT_EQ(database_select(2, all, "123", nullptr, nullptr, nullptr), 0u);
  EXPECT_NE(database_find_table("tblInternal123"), nullptr);
  EXPECT_EQ(Column("tblInternal123", 1), (std::vector<std::string>{"five", "minus", "", "five again"}));
  EXPECT_EQ(Column("tblInternal123", 2), (std::vector<std::string>{"5", "-3", "10", "5"}));
  const database_select_pair_t missing[] = {{9, "c1"}};
  EXPECT_EQ(database_select(1, missing, "r3", nullptr, nullptr, nullptr), DATABASE_ERR_NO_TABLE);
}

TEST_F(Select, PairsFromTablesOfDifferentSizes) {
  ASSERT_EQ(database_create_table(2, "small", 0, 0, 0, 0, 0), 0u);
  ASSERT_EQ(database_add_column(2, "s1", 0, 0, DB_TYPE_INT32, 0, nullptr, 0, 0), 0u);
  ASSERT_EQ(database_alloc_cells(2, 2), 0u);
  EXPECT_EQ(database_set_cell(2, 1, 1, 100), 0u);
  EXPECT_EQ(database_set_cell(2, 1, 2, 200), 0u);
  // Columns of one name from two tables cannot stand side by side in the result.
  const database_select_pair_t same_name[] = {{1, "c1"}, {1, "c1"}};
  EXPECT_EQ(database_select(2, same_name, "dup", nullptr, nullptr, nullptr), 0x4b00002bu);
  const database_select_pair_t pairs[] = {{2, "s1"}, {1, "c1"}};
  ASSERT_EQ(database_select(2, pairs, "mixed", nullptr, nullptr, nullptr), 0u);
  const database_table_t* t = database_find_table("mixed");
  // The result takes the row count of the larger source, 4 against 2, although the smaller table
  // comes first in the pairs.
  EXPECT_EQ(t->capacity, 4u);
  EXPECT_EQ(database_get_cell(t->id, 2, 4)->integer, 5);
}

TEST(DatabaseDefaults, Descriptor) {
  const char* path = nullptr;
  const char* version = nullptr;
  uint32_t checksum = 0;
  // Both start from values other than the expected 0 and 1, so the checks prove that the call
  // wrote them.
  int flag = -1, present = 0;
  database_default_descriptor(&path, &checksum, &version, &flag, &present);
  EXPECT_EQ(checksum, 0x8c42f478u);
  EXPECT_STREQ(version, "00014");
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(present, 1);
  EXPECT_NE(std::string(path).find("Database.xml"), std::string::npos);
}

}  // namespace
