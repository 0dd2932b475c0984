/*
 * Loads database documents from strings and files and compares the resulting tables, columns,
 * cells and queries with the text they came from. The builder functions assemble a document, the
 * file tests usually add a checksum and save it in a temporary directory, and the fixture reads
 * cells back as text. Refused documents are judged twice: by the returned code and by the first
 * record in the message store, which carries the detail. A loaded table stays until it is deleted,
 * so tests that reuse a table's ID and name delete it between loads.
 */
#include "database/database_xml.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "database/database.h"
#include "database_fixture.h"
#include "international/xml_write.h"
#include "message_component/test_message_store.h"
#include "utilities/output_stream.h"
#include "vemtic_crc/crc.h"
#include "vemtic_test/temp_root.h"
#include "xml/xml_readers.h"

namespace {

// Six columns of different types with three rows each, so one load covers each conversion. The
// rows hold deliberate edge values: an escaped ampersand, an empty text, a hexadecimal number, the
// largest unsigned 32-bit number and a negative number in an unsigned column. ReserveRows follows
// Writeable because it has no effect before it.
const char kParamTable[] = R"(
  <Table>
    <TableID>3</TableID>
    <TableName>Param</TableName>
    <TableVersion>2</TableVersion>
    <InterpolationMethod>None</InterpolationMethod>
    <Writeable>true</Writeable>
    <ReserveRows>2</ReserveRows>
    <Column>
      <ColumnName>Id</ColumnName>
      <PrimaryKey>true</PrimaryKey>
      <DataType><integer/></DataType>
      <Unit>mm</Unit><LowerLimit>0</LowerLimit>
      <Read>1</Read><Write>2</Write>
      <Row>1</Row><Row>-2</Row><Row>3</Row>
    </Column>
    <Column>
      <ColumnName>Name</ColumnName>
      <DataType><string/></DataType>
      <Row>a &amp; b</Row><Row>x</Row><Row></Row>
    </Column>
    <Column>
      <ColumnName>Mask</ColumnName>
      <DataType><uinteger/></DataType>
      <ForeignTableID>4</ForeignTableID>
      <ForeignColumnName>Other</ForeignColumnName>
      <Row>0x1F</Row><Row>4294967295</Row><Row>-7</Row>
    </Column>
    <Column>
      <ColumnName>On</ColumnName>
      <DataType><bool/></DataType>
      <Monotony>1</Monotony>
      <Row>true</Row><Row>0</Row><Row>1</Row>
    </Column>
    <Column>
      <ColumnName>Gain</ColumnName>
      <DataType><float/></DataType>
      <Row>0.1</Row><Row>-2.5</Row><Row>1e3</Row>
    </Column>
    <Column>
      <ColumnName>Var</ColumnName>
      <DataType><variable/></DataType>
      <Row>v1</Row><Row>v2</Row><Row>v3</Row>
    </Column>
  </Table>)";

std::string Document(const std::string& tables, const std::string& database_attributes = "",
                     const std::string& tail = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Database" + database_attributes +
         ">\n  <Version>0001499</Version>" + tables + tail + "\n</Database>\n";
}

// The document with a "Checksum" element holding its CRC-32 (or the given value).
std::string WithChecksum(const std::string& doc, const char* forced = nullptr) {
  vemtic::test::TempDir dir;
  vemtic::test::WriteFile(dir / "d.xml", doc);
  FILE* f = std::fopen((dir / "d.xml").c_str(), "rb");
  uint32_t computed = 0, stored = 0;
  int found = 0;
  // The reader works on an open file, hence the detour through a temporary one. Only the computed
  // value is used here; whether a checksum was already present does not matter, which lets a
  // caller apply this function twice.
  EXPECT_EQ(xml_file_checksum(f, &computed, &stored, &found, "Checksum"), 0u);
  std::fclose(f);
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08X", computed);
  // Searching from the end finds the root's closing tag, so the new element becomes the last child
  // of Database and the text before it stays unchanged.
  const size_t end = doc.rfind("</Database>");
  return doc.substr(0, end) + "  <Checksum>" + (forced != nullptr ? forced : hex) + "</Checksum>\n" + doc.substr(end);
}

class DatabaseXml : public dbtest::DatabaseTest {
 protected:
  // The counter gives each file its own name (db0.xml, db1.xml and so on), so one test can keep
  // several documents side by side.
  std::string Write(const std::string& text) {
    const std::string path = dir_ / ("db" + std::to_string(files_++) + ".xml");
    vemtic::test::WriteFile(path, text);
    return path;
  }
  // Finds the table, then the column, then the cell, and returns a marker in parentheses for the
  // first step that fails. A wrong expectation therefore shows which lookup failed instead of
  // following a null pointer. Rows count from 1.
  std::string Cell(const char* table, const char* column, uint32_t row) {
    const database_table_t* t = database_find_table(table);
    if (t == nullptr) return "(no table)";
    uint32_t number = 0;
    const database_column_t* c = database_find_column(t, column, &number);
    if (c == nullptr) return "(no column)";
    const database_cell_t* cell = database_get_cell(t->id, number, row);
    if (cell == nullptr) return "(no cell)";
    char buffer[64];
    // The returned string copies the formatted text before the local buffer goes out of scope.
    return cell_format(buffer, cell, c->type, sizeof buffer);
  }

  vemtic::test::TempDir dir_;
  int files_ = 0;
};

TEST_F(DatabaseXml, LoadsEveryColumnType) {
  const std::string path = Write(WithChecksum(Document(kParamTable, "", "\n  <OnInit>init()</OnInit>\n"
                                                                         "  <QueryID>5</QueryID><QueryScript>q5</QueryScript>")));
  uint32_t checksum = 0;
  ASSERT_EQ(database_load_xml_file(path.c_str(), &checksum), 0u);
  EXPECT_NE(checksum, 0u);
  const database_table_t* t = database_find_table("Param");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->id, 3);
  EXPECT_EQ(t->version, 2);
  EXPECT_EQ(t->writeable, 1);
  EXPECT_EQ(t->capacity, 5u);  // three rows and two reserve rows
  EXPECT_EQ(t->used_rows, 3u);
  EXPECT_EQ(t->column_count, 6u);
  EXPECT_EQ(Cell("Param", "Id", 2), "-2");
  EXPECT_EQ(Cell("Param", "Name", 1), "a & b");
  // An empty Row still makes a cell, so the columns keep equal row counts.
  EXPECT_EQ(Cell("Param", "Name", 3), "");
  // 0x1F is 1 * 16 + 15 = 31: the prefix selects hexadecimal, and the cell is printed back in
  // decimal.
  EXPECT_EQ(Cell("Param", "Mask", 1), "31");
  EXPECT_EQ(Cell("Param", "Mask", 2), "4294967295");
  // The source text is -7; a negative number in an unsigned column becomes 0 and does not wrap to
  // a large value.
  EXPECT_EQ(Cell("Param", "Mask", 3), "0");
  EXPECT_EQ(Cell("Param", "On", 1), "1");
  EXPECT_EQ(Cell("Param", "On", 2), "0");
  EXPECT_EQ(Cell("Param", "Gain", 1), "0.1");
  EXPECT_EQ(Cell("Param", "Gain", 3), "1000");
  EXPECT_EQ(Cell("Param", "Var", 3), "v3");
  // Row 4 lies within the capacity of 5 but beyond the 3 used rows, so reserve rows give no cell
  // until they are used.
  EXPECT_EQ(Cell("Param", "Var", 4), "(no cell)");
  uint32_t number = 0;
  const database_column_t* id = database_find_column(t, "Id", &number);
  EXPECT_EQ(id->primary_key, 1);
  EXPECT_EQ(id->read, 1u);
  EXPECT_EQ(id->write, 2u);
  const database_column_t* mask = database_find_column(t, "Mask", &number);
  EXPECT_EQ(mask->foreign_table_id, 4);
  EXPECT_STREQ(mask->foreign_column, "Other");
  EXPECT_EQ(database_find_column(t, "On", nullptr)->monotony, 1);
  // Room for five characters and the terminator: the document's 0001499 is cut to its first five,
  // 00014.
  char version[6];
  database_get_version(version);
  EXPECT_STREQ(version, "00014");
  // The queries are read from the current slot after activation. The OnInit script appears there
  // as the query with ID 0, ahead of the one with ID 5.
  ASSERT_EQ(database_activate(), 0u);
  const database_slot_t* slot = database_current_slot();
  ASSERT_EQ(slot->query_count, 2u);
  EXPECT_EQ(slot->query_table[0].id, 0u);
  EXPECT_STREQ(slot->query_table[0].script, "init()");
  EXPECT_EQ(slot->query_table[1].id, 5u);
  EXPECT_STREQ(slot->query_table[1].script, "q5");
}

TEST_F(DatabaseXml, ChecksumIsCheckedFirst) {
  vemtic::test::TempRoot queue_root;
  vemtic::test::MessageStore store;
  const std::string doc = Document(kParamTable);
  EXPECT_EQ(database_load_xml_file(Write(WithChecksum(doc, "12345678")).c_str(), nullptr), DATABASE_ERR_CHECKSUM);
  EXPECT_EQ(database_find_table("Param"), nullptr);
  EXPECT_EQ(database_load_xml_file(Write(doc).c_str(), nullptr), DATABASE_ERR_NO_CHECKSUM);
  EXPECT_EQ(database_find_table("Param"), nullptr);
  // A changed value after the checksum was made.
  std::string changed = WithChecksum(doc);
  // 13 is the length of the replaced element. The document stays well formed and only a cell value
  // differs, so the checksum alone can reveal the change.
  changed.replace(changed.find("<Row>-2</Row>"), 13, "<Row>-3</Row>");
  EXPECT_EQ(database_load_xml_file(Write(changed).c_str(), nullptr), DATABASE_ERR_CHECKSUM);
  EXPECT_EQ(database_load_xml_file((dir_ / "missing.xml").c_str(), nullptr), DATABASE_ERR_FILE_OPEN);
  // Two checksum elements: the reader's error comes back unchanged.
  const std::string twice = WithChecksum(WithChecksum(doc));
  EXPECT_EQ(database_load_xml_file(Write(twice).c_str(), nullptr), XML_READ_ERR_CHECKSUM_STOP);
  // The four refused loads before this one return their codes, yet the first record is the
  // reader's error, so none of them put a record ahead of it.
  const std::vector<msg_record_t> records = store.Records();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records[0].code, XML_READ_ERR_CHECKSUM_STOP);
}

TEST_F(DatabaseXml, VersionCompatible) {
  vemtic::test::TempRoot queue_root;
  vemtic::test::MessageStore store;
  // Format 2 is refused and format 1 accepted. The caller receives the general abort code, while
  // the specific reason is the second info value of the record.
  EXPECT_EQ(database_load_xml_string(Document(kParamTable, " VersionCompatible=\"2\"").c_str()), DATABASE_ERR_ABORTED);
  const std::vector<msg_record_t> records = store.Records();
  ASSERT_FALSE(records.empty());
  const msg_record_t r = records[0];
  EXPECT_EQ(r.code, DATABASE_ERR_ABORTED);
  EXPECT_EQ(r.flags & 0xF000u, 0xA000u);
  EXPECT_EQ(vemtic::test::MessageStore::Info(r, 0), 2u);  // the line of the Database start tag
  EXPECT_EQ(vemtic::test::MessageStore::Info(r, 1), DATABASE_ERR_NEWER_READER);
  EXPECT_EQ(database_find_table("Param"), nullptr);
  // The same tables load after the refusal, so an aborted load must leave nothing behind that
  // blocks the next one.
  EXPECT_EQ(database_load_xml_string(Document(kParamTable, " VersionCompatible=\"1\"").c_str()), 0u);
  EXPECT_NE(database_find_table("Param"), nullptr);
}

// One document that must be refused. The name becomes part of the test's name, so it must be
// unique and free of spaces; handler_error is compared with the record's detail, not with the
// load's return value.
struct Failure {
  const char* name;
  std::string table;
  errorcode_t handler_error;
};

// Leaves Writeable to the caller, since several tests depend on whether it is present and what
// stands before it. The fixed ID 9 and name T do not clash with the Param table, which has ID 3.
std::string SmallTable(const std::string& inside, const std::string& columns) {
  return "\n  <Table><TableID>9</TableID><TableName>T</TableName>" + inside + columns + "</Table>";
}

// Column a has three rows and column b four, which is what the row count check must notice.
const char kTwoColumns[] =
    "<Column><ColumnName>a</ColumnName><DataType><integer/></DataType><Row>1</Row><Row>2</Row><Row>3</Row></Column>"
    "<Column><ColumnName>b</ColumnName><DataType><integer/></DataType><Row>1</Row><Row>2</Row><Row>3</Row><Row>4</Row>"
    "</Column>";
const char kOneColumn[] =
    "<Column><ColumnName>a</ColumnName><DataType><integer/></DataType><Row>1</Row></Column>";

class LoaderFailures : public DatabaseXml, public ::testing::WithParamInterface<Failure> {};

TEST_P(LoaderFailures, StopWithTheHandlersCode) {
  vemtic::test::TempRoot queue_root;
  vemtic::test::MessageStore store;
  // A table loaded before stays as it is.
  ASSERT_EQ(database_load_xml_string(Document(kParamTable).c_str()), 0u);
  const Failure& f = GetParam();
  // The return value is the same for each case; only the record tells the causes apart.
  EXPECT_EQ(database_load_xml_string(Document(f.table).c_str()), DATABASE_ERR_ABORTED);
  const std::vector<msg_record_t> records = store.Records();
  ASSERT_FALSE(records.empty());
  const msg_record_t r = records[0];
  EXPECT_EQ(r.code, DATABASE_ERR_ABORTED);
  EXPECT_EQ(vemtic::test::MessageStore::Info(r, 1), f.handler_error);
  // Reads back a text and a number of the earlier table, so damage to either kind of cell by the
  // aborted load would show.
  EXPECT_EQ(Cell("Param", "Name", 1), "a & b");
  EXPECT_EQ(Cell("Param", "Gain", 2), "-2.5");
}

// The table_twice case reuses ID 3 and so depends on the Param table that the test body loads
// first. Leaving out Writeable is reported as a missing table, because the columns then have no
// table to go into. The script_without_id case puts its element directly under Database, since the
// text need not be a table.
INSTANTIATE_TEST_SUITE_P(
    All, LoaderFailures,
    ::testing::Values(
        Failure{"row_count_mismatch", SmallTable("<Writeable>1</Writeable>", kTwoColumns), DATABASE_ERR_ROW_COUNT},
        Failure{"writeable_missing", SmallTable("", kOneColumn), DATABASE_ERR_NO_TABLE},
        Failure{"cubic", SmallTable("<InterpolationMethod>Cubic</InterpolationMethod><Writeable>1</Writeable>", kOneColumn),
                DATABASE_ERR_INTERPOLATION},
        Failure{"empty_table_id", "<Table><TableID></TableID></Table>", DATABASE_ERR_EMPTY_TEXT},
        Failure{"empty_column_name",
                SmallTable("<Writeable>1</Writeable>", "<Column><ColumnName/></Column>"), DATABASE_ERR_EMPTY_VALUE},
        Failure{"empty_write", SmallTable("<Writeable>1</Writeable>", "<Column><Write/></Column>"),
                DATABASE_ERR_EMPTY_VALUE},
        Failure{"script_without_id", "<QueryScript>q</QueryScript>", DATABASE_ERR_QUERY_ID},
        Failure{"table_twice", "<Table><TableID>3</TableID><TableName>Again</TableName><Writeable>0</Writeable></Table>",
                DATABASE_ERR_TABLE_EXISTS},
        Failure{"name_with_digit", "<Table><TableID>8</TableID><TableName>8x</TableName><Writeable>0</Writeable></Table>",
                DATABASE_ERR_NAME_DIGIT},
        Failure{"row_value_out_of_place",
                SmallTable("<Writeable>0</Writeable>", "<Row>1</Row>"), DATABASE_ERR_COLUMN}),
    [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

// A column's rows are read by the type the column was made with, also when its DataType comes
// after some of them or is given twice: a number read for a text column was followed as a
// pointer, and a text column's rows before its DataType were read as numbers.
TEST_F(DatabaseXml, RowsAreReadByTheColumnsType) {
  // The column text goes between the Column tags; row1 and row2 are the expected cells as
  // formatted text. In each case the last DataType decides for both rows: 7x ends in an integer
  // column and reads as 7, while the 1 before the change to variable remains the text 1.
  struct Case {
    const char* name;
    const char* column;
    const char* row1;
    const char* row2;
  };
  const Case cases[] = {
      {"type_after_rows", "<ColumnName>s</ColumnName><Row>ab</Row><Row>cd</Row><DataType><string/></DataType>", "ab",
       "cd"},
      {"type_changed_between_rows",
       "<ColumnName>v</ColumnName><DataType><integer/></DataType><Row>1</Row><DataType><variable/></DataType>"
       "<Row>w</Row>",
       "1", "w"},
      {"text_then_number", "<ColumnName>n</ColumnName><DataType><string/></DataType><Row>7x</Row>"
                           "<DataType><integer/></DataType><Row>-3</Row>",
       "7", "-3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string table = SmallTable("<Writeable>0</Writeable>", std::string("<Column>") + c.column + "</Column>");
    ASSERT_EQ(database_load_xml_string(Document(table).c_str()), 0u);
    const database_table_t* t = database_find_table("T");
    ASSERT_NE(t, nullptr);
    // The name comes from the loaded column because the cases call theirs s, v and n.
    EXPECT_EQ(Cell("T", t->first_column->name, 1), c.row1);
    EXPECT_EQ(Cell("T", t->first_column->name, 2), c.row2);
    // The next case loads ID 9 and name T again, which would be refused as an existing table
    // without this deletion.
    EXPECT_EQ(database_delete_table(9, 1), 0u);
  }
}

TEST_F(DatabaseXml, ReserveRowsOnlyAfterWriteableAndWhenWriteable) {
  const std::string before = SmallTable("<ReserveRows>5</ReserveRows><Writeable>1</Writeable>", kOneColumn);
  ASSERT_EQ(database_load_xml_string(Document(before).c_str()), 0u);
  // Only the one filled row counts: the 5 reserve rows came before Writeable and were ignored.
  EXPECT_EQ(database_find_table("T")->capacity, 1u);
  EXPECT_EQ(database_delete_table(9, 1), 0u);
  const std::string readonly = SmallTable("<Writeable>false</Writeable><ReserveRows>0x10</ReserveRows>", kOneColumn);
  ASSERT_EQ(database_load_xml_string(Document(readonly).c_str()), 0u);
  // The order is right here, but a table that is not writeable gets no reserve rows either.
  EXPECT_EQ(database_find_table("T")->capacity, 1u);
  EXPECT_EQ(database_find_table("T")->writeable, 0);
  EXPECT_EQ(database_delete_table(9, 1), 0u);
  const std::string hex = SmallTable("<Writeable>true</Writeable><ReserveRows>0x10</ReserveRows>", kOneColumn);
  ASSERT_EQ(database_load_xml_string(Document(hex).c_str()), 0u);
  // 0x10 is read as 16, and 16 reserve rows plus one filled row make 17.
  EXPECT_EQ(database_find_table("T")->capacity, 17u);
}

// A table name whose text comes in pieces is taken once.
TEST_F(DatabaseXml, TableNameSplitByACommentIsTakenOnce) {
  const std::string split = "\n  <Table><TableID>9</TableID><TableName>Pa<!-- note -->ram</TableName>"
                            "<Writeable>0</Writeable>" + std::string(kOneColumn) + "</Table>";
  // The comment splits the text into Pa and ram, which must be joined to Param. Taking the first
  // piece once on its own and again with the whole would give PaParam, the name ruled out below.
  ASSERT_EQ(database_load_xml_string(Document(split).c_str()), 0u);
  EXPECT_NE(database_find_table("Param"), nullptr);
  EXPECT_EQ(database_find_table("PaParam"), nullptr);
}

TEST_F(DatabaseXml, InterpolatedTable) {
  const std::string curve = SmallTable(
      "<InterpolationMethod>Spline</InterpolationMethod><Writeable>0</Writeable>",
      "<Column><ColumnName>x</ColumnName><DataType><float/></DataType><Row>1</Row></Column>");
  ASSERT_EQ(database_load_xml_string(Document(curve).c_str()), 0u);
  const database_table_t* t = database_find_table("T");
  EXPECT_EQ(t->interpolation, 2u);
  // One row is loaded, no reserve rows are asked for and the table is read-only, so the second
  // place comes from the interpolation. The same shape without interpolation has a capacity of 1.
  EXPECT_EQ(t->capacity, 2u);
  EXPECT_EQ(Cell("T", "x", 1), "1");
}

// A table of many columns loads in time proportional to its size: each column and cell finds
// its column directly, not by walking the columns before it (the test's time-out catches a
// load that grows with the square of the columns).
TEST_F(DatabaseXml, WideTableLoads) {
  constexpr int kColumns = 100000;
  std::string columns;
  // A column with a five-digit number takes 95 characters and most numbers here have five digits,
  // so 96 per column avoids regrowing the string.
  columns.reserve(static_cast<size_t>(kColumns) * 96);
  for (int i = 1; i <= kColumns; ++i) {
    columns += "<Column><ColumnName>c" + std::to_string(i) + "</ColumnName><DataType><integer/></DataType><Row>" +
               std::to_string(i) + "</Row></Column>";
  }
  ASSERT_EQ(database_load_xml_string(Document(SmallTable("<Writeable>0</Writeable>", columns)).c_str()), 0u);
  const database_table_t* t = database_find_table("T");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->column_count, static_cast<uint32_t>(kColumns));
  EXPECT_EQ(Cell("T", "c1", 1), "1");
  EXPECT_EQ(Cell("T", "c100000", 1), "100000");
  database_column_t* last = t->first_column;
  // Takes 99999 steps along the list to the 100000th column. The null check ends the walk early if
  // the chain is too short, and the next pointer must then be null, so the list has no extra
  // entries.
  for (int i = 1; i < kColumns && last != nullptr; ++i) last = last->next;
  ASSERT_NE(last, nullptr);
  EXPECT_STREQ(last->name, "c100000");
  EXPECT_EQ(last->next, nullptr);
}

TEST_F(DatabaseXml, MalformedDocumentsAndEmptyText) {
  vemtic::test::TempRoot queue_root;
  vemtic::test::MessageStore store;
  EXPECT_EQ(database_load_xml_string(nullptr), DATABASE_ERR_EMPTY_DOCUMENT);
  EXPECT_EQ(database_load_xml_string(""), DATABASE_ERR_EMPTY_DOCUMENT);
  EXPECT_EQ(database_load_xml_string("<Database>\n<Table>\n</Database>"), DATABASE_ERR_XML);
  const std::vector<msg_record_t> records = store.Records();
  ASSERT_FALSE(records.empty());
  const msg_record_t r = records[0];
  EXPECT_EQ(r.code, DATABASE_ERR_XML);
  EXPECT_EQ(vemtic::test::MessageStore::Info(r, 0), 3u);
  EXPECT_EQ(vemtic::test::MessageStore::Info(r, 1), 10u);  // mismatched end tag
  // XML 1.0 forbids character number 0 even as a reference, so the parser refuses it before it can
  // cut a cell's text short.
  EXPECT_EQ(database_load_xml_string("<Database><Row>&#0;</Row></Database>"), DATABASE_ERR_XML);
}

// A file written by the system's own XML writer, with the CRC it ran while writing.
TEST_F(DatabaseXml, WriterOutputLoads) {
  const std::string path = dir_ / "written.xml";
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  output_stream_t* out = output_stream_for_file(file);
  // Each write up to the Table end tag receives this running value, so the CRC grows in the same
  // order as the file.
  uint32_t crc = crc32_init();
  const char* attribute[] = {"VersionCompatible"};
  const char* value[] = {"1"};
  EXPECT_EQ(xml_write_element_with_attributes(out, "Database", nullptr, 1, attribute, value, &crc, XML_ELEMENT_START), 0u);
  EXPECT_EQ(xml_write_element(out, "Table", nullptr, &crc, XML_ELEMENT_START), 0u);
  EXPECT_EQ(xml_write_element(out, "TableID", "12", &crc, XML_ELEMENT_WHOLE), 0u);
  EXPECT_EQ(xml_write_element(out, "TableName", "Texts", &crc, XML_ELEMENT_WHOLE), 0u);
  EXPECT_EQ(xml_write_element(out, "Writeable", "true", &crc, XML_ELEMENT_WHOLE), 0u);
  EXPECT_EQ(xml_write_element(out, "Column", nullptr, &crc, XML_ELEMENT_START), 0u);
  EXPECT_EQ(xml_write_element(out, "ColumnName", "Text", &crc, XML_ELEMENT_WHOLE), 0u);
  EXPECT_EQ(xml_write_element(out, "DataType", nullptr, &crc, XML_ELEMENT_START), 0u);
  EXPECT_EQ(xml_write_element(out, "string", nullptr, &crc, XML_ELEMENT_WHOLE), 0u);
  EXPECT_EQ(xml_write_element(out, "DataType", nullptr, &crc, XML_ELEMENT_END), 0u);
  // Contains the characters XML must escape as well as two-byte UTF-8 letters; the cell must give
  // back exactly these bytes.
  EXPECT_EQ(xml_write_element(out, "Row", "<\"Gr\xC3\xBC\xC3\x9F\" & 'bye'>", &crc, XML_ELEMENT_WHOLE), 0u);
  EXPECT_EQ(xml_write_element(out, "Column", nullptr, &crc, XML_ELEMENT_END), 0u);
  EXPECT_EQ(xml_write_element(out, "Table", nullptr, &crc, XML_ELEMENT_END), 0u);
  char hex[16];
  // Printed in lower case without leading zeros, unlike WithChecksum's eight upper-case digits, so
  // the loader has to compare values and not text.
  std::snprintf(hex, sizeof hex, "%x", crc32_close(crc));
  // The Checksum element gets a separate variable, because the CRC cannot include the element that
  // holds it.
  uint32_t unused = 0;
  EXPECT_EQ(xml_write_element(out, "Checksum", hex, &unused, XML_ELEMENT_WHOLE), 0u);
  // The final comparison uses the CRC after this call, so it holds only if the Database end tag
  // leaves the running value as it was when the checksum was printed.
  EXPECT_EQ(xml_write_element(out, "Database", nullptr, &crc, XML_ELEMENT_END), 0u);
  // The stream goes first because it writes to the file; closing the file then flushes the last
  // bytes before the loader opens it by path.
  output_stream_close(out);
  std::fclose(file);
  uint32_t checksum = 0;
  ASSERT_EQ(database_load_xml_file(path.c_str(), &checksum), 0u);
  EXPECT_EQ(checksum, crc32_close(crc));
  EXPECT_EQ(Cell("Texts", "Text", 1), "<\"Gr\xC3\xBC\xC3\x9F\" & 'bye'>");
}

TEST_F(DatabaseXml, SourceVersionCheck) {
  const std::string a = Write("<D><Version>00014</Version><Checksum>8C42F478</Checksum></D>");
  // Matches although the texts differ: 00014 and 14 are the same number, and the checksum's letter
  // case does not count.
  const std::string same = Write("<P><SourceVersion>14</SourceVersion><SourceChecksum>8c42f478</SourceChecksum></P>");
  const std::string other = Write("<P><SourceVersion>15</SourceVersion><SourceChecksum>8c42f478</SourceChecksum></P>");
  const std::string twice = Write(
      "<P><SourceVersion>14</SourceVersion><SourceVersion>14</SourceVersion><SourceChecksum>8c42f478</SourceChecksum></P>");
  // Ten digits are refused although their value is also 14, so length matters as well as value.
  const std::string too_long = Write("<P><SourceVersion>0000000014</SourceVersion><SourceChecksum>8c42f478</SourceChecksum></P>");
  EXPECT_EQ(database_check_source_version(a.c_str(), same.c_str()), 1);
  EXPECT_EQ(database_check_source_version(a.c_str(), other.c_str()), 0);
  EXPECT_EQ(database_check_source_version(a.c_str(), twice.c_str()), 0);
  EXPECT_EQ(database_check_source_version(a.c_str(), too_long.c_str()), 0);
  // A file that cannot be opened counts as no match, the same 0 as a different version, so callers
  // cannot tell the two apart.
  EXPECT_EQ(database_check_source_version(a.c_str(), (dir_ / "none.xml").c_str()), 0);
}

}  // namespace
