// The main root's table reader: what it makes of a sound table, and that a faulty table is refused
// with the line and the reason, never turned into code.
#include "root_tables.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using ctl_tables::ObservableRow;
using ctl_tables::PersistedRow;

// One faulty table and the piece of the error it must bring. The piece is matched as a substring,
// so a case about the reason alone can leave out the line number.
struct Refused {
  const char* table;
  const char* error;
};

// Every table of the cases is refused, and the error names the expected line and reason.
template <typename Row, typename Read, size_t N>
void ExpectRefused(const Refused (&cases)[N], Read read) {
  // Rows and error are new for each case, so a message left by one table cannot satisfy the next.
  for (const Refused& c : cases) {
    std::istringstream in(c.table);
    std::vector<Row> rows;
    std::string error;
    EXPECT_FALSE(read(in, &rows, &error)) << c.table;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.table << " -> " << error;
  }
}

// Comment and blank lines take no number: the first row is 1 although it stands on the third line.
// Row 2 has two spaces and ends in a carriage return; the expected text has the closing
// parenthesis right after the field, so neither may reach the generated code.
TEST(RootTables, ObservablesInNumberOrderBecomeOffsetLines) {
  std::istringstream in("# comment\n\n1 bool a.done\n2 int  b[3].count\r\n3 real c.d[0][1].e\n");
  std::vector<ObservableRow> rows;
  std::string error;
  ASSERT_TRUE(ctl_tables::ReadObservables(in, &rows, &error)) << error;
  const std::string code = ctl_tables::ObservablesCode(rows);
  EXPECT_NE(code.find("CTL_ROOT_OBSERVABLE(1, OBS_TYPE_BOOL, a.done)\n"), std::string::npos) << code;
  EXPECT_NE(code.find("CTL_ROOT_OBSERVABLE(2, OBS_TYPE_INT, b[3].count)\n"), std::string::npos) << code;
  EXPECT_NE(code.find("CTL_ROOT_OBSERVABLE(3, OBS_TYPE_REAL, c.d[0][1].e)\n"), std::string::npos) << code;
  // Counts go by type, so three rows of three types give 1 each. The line end in the expected text
  // keeps 1 from matching 10 or more.
  const std::string counts = ctl_tables::CountsCode(rows, {});
  EXPECT_NE(counts.find("CTL_ROOT_OBSERVABLE_BOOLS 1\n"), std::string::npos) << counts;
  EXPECT_NE(counts.find("CTL_ROOT_OBSERVABLE_REALS 1\n"), std::string::npos) << counts;
}

// A row's number must equal its position, so a wrong start, a repeat and a gap all fail, and so
// does 0000000001 despite its value of 1. A field becomes a macro argument in the generated code:
// a.b)+(c would close the parenthesis early.
TEST(RootTables, FaultyObservablesAreRefusedWithTheLine) {
  const Refused cases[] = {
      {"", "no observables"},
      {"2 bool a\n", "line 1: number 2 out of order"},
      {"1 bool a\n1 bool b\n", "line 2: number 1 out of order"},
      {"1 bool a\n3 bool b\n", "line 2: number 3 out of order"},
      {"1 float a\n", "line 1: type float"},
      {"1 bool\n", "line 1: expected"},
      {"1 bool a b\n", "line 1: expected"},
      {"1 bool a\n2 int a\n", "line 2: a has a number already"},
      {"1 bool a.b)+(c\n", "line 1: 'a.b)+(c' is not a field"},
      {"1 bool a[x]\n", "not a field"},
      {"1 bool a[1\n", "not a field"},
      {"1 bool a..b\n", "not a field"},
      {"1 bool 9a\n", "not a field"},
      {"-1 bool a\n", "out of order"},
      {"0000000001 bool a\n", "out of order"},
  };
  ExpectRefused<ObservableRow>(cases, ctl_tables::ReadObservables);
}

// The index counts within a kind, not over the table, and '-' adds a row to the slot above it. So
// 1964 and 1965 share kSlotMs, which starts at real 0 and has 2 rows, and kSlotBrake starts at
// real 2. The cell lists keep table order: 1970 stands before 1820.
TEST(RootTables, PersistedSlotsCountPerKindInTableOrder) {
  std::istringstream in(
      "1964 real kSlotMs engine running ms\n1965 real - engine off ms\n1970 int kSlotS engine running s\n"
      "1982 real kSlotBrake second request\n1820 int kSlotCount the driver's stops\n");
  std::vector<PersistedRow> rows;
  std::string error;
  ASSERT_TRUE(ctl_tables::ReadPersistence(in, &rows, &error)) << error;
  // By row: 1964 is real 0, 1965 real 1, 1970 int 0, 1982 real 2, 1820 int 1.
  const int index[] = {0, 1, 0, 2, 1};
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].index, index[i]) << i;
  const std::string code = ctl_tables::PersistenceCode(rows);
  for (const char* line : {"{\"engine off ms\", 1965, PersistedKind::kReal, 1},",
                           "{\"the driver's stops\", 1820, PersistedKind::kInt, 1},",
                           "inline constexpr RealSlot kSlotMs{0};", "inline constexpr int kSlotMsRows = 2;",
                           "inline constexpr RealSlot kSlotBrake{2};", "inline constexpr IntSlot kSlotCount{1};",
                           "kPersistedIntCells[] = { 1970, 1820,};", "kPersistedRealCells[] = { 1964, 1965, 1982,};"})
    EXPECT_NE(code.find(line), std::string::npos) << line << "\n" << code;
  EXPECT_EQ(code.find("kSlotSRows"), std::string::npos) << "a group of one has no row count";
  const std::string counts = ctl_tables::CountsCode({}, rows);
  EXPECT_NE(counts.find("CTL_ROOT_PERSISTED_INTS 2\n"), std::string::npos) << counts;
  EXPECT_NE(counts.find("CTL_ROOT_PERSISTED_REALS 3\n"), std::string::npos) << counts;
}

// A cell may be kept once only, even under another kind, and '-' needs a row of its own kind
// before it. The description ends up in a string literal, where a quote would end it and a
// backslash start an escape.
TEST(RootTables, FaultyPersistenceIsRefusedWithTheLine) {
  const Refused cases[] = {
      {"", "no persisted values"},
      {"1964 real kSlotA\n", "line 1: expected"},
      {"x real kSlotA a\n", "line 1: cell x"},
      {"70000 real kSlotA a\n", "cell 70000"},
      {"1964 bool kSlotA a\n", "kind bool"},
      {"1964 real - a\n", "'-' continues no group"},
      {"1964 real kSlotA a\n1965 int - b\n", "line 2: '-' continues no group of kind int"},
      {"1964 real kSlotA a\n1965 real kSlotA b\n", "line 2: slot kSlotA"},
      {"1964 real k-Slot a\n", "slot k-Slot"},
      {"1964 real kSlotA a\n1964 int kSlotB b\n", "line 2: cell 1964 is kept twice"},
      {"1964 real kSlotA a \"b\n", "no quote"},
      {"1964 real kSlotA a\\b\n", "no quote or backslash"},
      {"1964 real kSlotA a\tb\n", "printable"},
  };
  ExpectRefused<PersistedRow>(cases, ctl_tables::ReadPersistence);
}

}  // namespace
