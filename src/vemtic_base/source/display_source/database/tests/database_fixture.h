#pragma once
// A fresh current database for each test, destroyed afterwards.
#include <gtest/gtest.h>

#include "database/database.h"

namespace dbtest {

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EXPECT_EQ(database_destroy(), 0u);
    database_set_modified(0);
    ASSERT_EQ(database_create(nullptr, &db_), 0u);
  }
  void TearDown() override { EXPECT_EQ(database_destroy(), 0u); }

  // A table with columns of the given types and cells for rows.
  int32_t MakeTable(int32_t id, const char* name, std::initializer_list<database_datatype_t> types, uint32_t rows,
                    uint32_t interpolation = 0) {
    EXPECT_EQ(database_create_table(id, name, 1, interpolation, 0, 0, 0), 0u);
    int n = 0;
    for (database_datatype_t t : types) {
      const std::string column = "c" + std::to_string(++n);
      EXPECT_EQ(database_add_column(id, column.c_str(), 0, 0, t, 0, nullptr, 0, 0), 0u);
    }
    EXPECT_EQ(database_alloc_cells(id, rows), 0u);
    return id;
  }

  database_t* db_ = nullptr;
};

}  // namespace dbtest
