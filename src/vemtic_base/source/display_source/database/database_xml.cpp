/*
 * Loads database tables, columns, cells and queries from an XML document by parsing it twice with
 * one set of element handlers. The first pass creates the tables, columns and queries and counts
 * the rows; the second, run once the cells are allocated, fills in the row values. The parser
 * callbacks pass each start tag, end tag and piece of text to Dispatch, which finds the handler by
 * element name. All handlers share one LoadContext, so the order of elements within a table
 * matters. Entry points load from a checksummed file or from a string in memory, and a separate
 * check compares the version and checksum of two files.
 */
#include "database/database_xml.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "database/database.h"
#include "libparsifal/xml_parser.h"
#include "message_component/msg_put.h"
#include "syscheck/errorcode.h"
#include "utilities/string_util.h"
#include "xml/xml_readers.h"

namespace {

enum Event { kStart = 0, kEnd = 1, kText = 2 };

// State shared by all handlers for both passes. It is not reset between passes: the start or end
// handlers of TableID, Table and Column put the fields back to their defaults, so a new field
// needs its reset there.
struct LoadContext {
  // 1 while tables, columns and queries are created and rows counted, 2 while cells are written.
  int pass = 1;
  // Name from the latest start or end tag. There is no stack, so after a child closes it is not
  // set back to the parent's name.
  std::string element;
  xml_item_vector_t* attributes = nullptr;
  xml_text_buffer_t a{};  // character data of the current element
  xml_text_buffer_t b{};  // table name, then column name
  xml_text_buffer_t c{};  // foreign column name
  // The handler's own error code. The parser callbacks can only answer stop or go on, so Run
  // fetches the cause from here.
  errorcode_t handler_error = 0;
  int32_t table_id = 0;
  int32_t table_version = 0;
  int writeable = 0;
  int primary_key = 0;
  int monotony = 0;
  uint32_t data_type = 0;
  uint32_t interpolation = 0;
  int32_t foreign_table_id = 0;
  // Counted from 1 within the table, because OnColumn increments it at the start tag. Both passes
  // count alike, which is how the second finds the column the first created.
  uint32_t column_number = 0;
  uint32_t row_counter = 0;
  // Row count of column 1, which the other columns of the table must match and which sizes the
  // cell allocation.
  uint32_t first_column_rows = 0;
  uint32_t reserve_rows = 0;
  uint32_t read = 0;
  uint32_t write = 0;
  uint32_t query_id = 0;
};

void Clear(xml_text_buffer_t* t) { xml_text_buffer_set_length(t, 0); }
bool Empty(const xml_text_buffer_t* t) { return t->length == 0; }

// The text of a buffer, NUL-terminated; null when it cannot be produced.
const char* Text(xml_text_buffer_t* t) { return xml_text_buffer_text(t); }

// Exact and case-sensitive: "True", "yes" or text with surrounding blanks count as false.
bool IsTrue(const char* text) { return std::strcmp(text, "true") == 0 || std::strcmp(text, "1") == 0; }

// Handlers of one element: (event, context) -> 0 or an error that stops the load.
using Handler = errorcode_t (*)(int event, LoadContext* ctx);

errorcode_t Ignore(int, LoadContext*) { return 0; }

// The common form "start clears A; end needs a text": returns the text at the end tag, or
// null with *rc set (or 0 for other events).
const char* EndText(int event, LoadContext* ctx, errorcode_t empty_code, errorcode_t* rc) {
  *rc = 0;
  // Text collected since earlier tags, such as indentation, would otherwise become part of this
  // element's value.
  if (event == kStart) Clear(&ctx->a);
  if (event != kEnd) return nullptr;
  if (Empty(&ctx->a)) {
    *rc = empty_code;
    return nullptr;
  }
  const char* text = Text(&ctx->a);
  if (text == nullptr) *rc = DATABASE_ERR_TEXT;
  return text;
}

// Refuses a document whose VersionCompatible is above 1: "2" stops the load, while "1", a missing
// attribute or a value that is not a number (read as 0) lets it go on.
errorcode_t OnDatabase(int event, LoadContext* ctx) {
  if (ctx->pass != 1 || event != kStart || ctx->attributes == nullptr) return 0;
  for (int32_t i = 0; i < ctx->attributes->length; ++i) {
    const auto* a = static_cast<const xml_attribute_t*>(xml_item_vector_get(ctx->attributes, i));
    if (std::strcmp(a->qualified_name, "VersionCompatible") == 0 && std::strtol(a->value, nullptr, 10) > 1) {
      return DATABASE_ERR_NEWER_READER;
    }
  }
  return 0;
}

errorcode_t OnVersion(int event, LoadContext* ctx) {
  if (ctx->pass != 1) return 0;
  if (event == kStart) Clear(&ctx->a);
  if (event == kText) {
    const char* text = Text(&ctx->a);
    if (text == nullptr) return DATABASE_ERR_TEXT;
    // Five characters at most plus a terminator: strncpy writes none when the text is five or
    // longer, so the sixth zeroed byte ends the string.
    char version[6] = {};
    std::strncpy(version, text, 5);
    database_set_version(version);
  }
  return 0;
}

errorcode_t OnTable(int event, LoadContext* ctx) {
  if (ctx->pass != 1) return 0;
  if (event == kStart) {
    Clear(&ctx->b);
    ctx->column_number = 0;
    ctx->row_counter = 0;
    ctx->first_column_rows = 0;
    ctx->reserve_rows = 0;
    ctx->table_version = 0;
  } else if (event == kEnd) {
    // Waits for the end tag because the row count is known only after the columns. With 3 rows in
    // the first column and ReserveRows 10, 13 rows are allocated. The cells must exist before the
    // second pass sets them.
    return database_alloc_cells(ctx->table_id, ctx->first_column_rows + ctx->reserve_rows);
  }
  return 0;
}

// Runs in both passes, since OnRow needs the table id and fresh column numbers in the second,
// where OnTable does nothing. Its resets mean that TableVersion, InterpolationMethod, Writeable
// and the columns take effect only when they follow TableID.
errorcode_t OnTableId(int event, LoadContext* ctx) {
  if (event == kStart) {
    ctx->column_number = 0;
    ctx->row_counter = 0;
    ctx->first_column_rows = 0;
    ctx->reserve_rows = 0;
    ctx->table_version = 0;
  }
  errorcode_t rc;
  const char* text = EndText(event, ctx, DATABASE_ERR_EMPTY_TEXT, &rc);
  if (text == nullptr) return rc;
  ctx->table_id = static_cast<int32_t>(string_to_uint_decimal(text));
  // OnTableName does not clear A at its start tag, so the id must be removed here or it would
  // become the front of the table name.
  Clear(&ctx->a);
  ctx->writeable = 0;
  ctx->interpolation = 0;
  return 0;
}

errorcode_t OnTableName(int event, LoadContext* ctx) {
  if (ctx->pass != 1 || event != kText) return 0;
  // Text A holds everything delivered since it was last cleared, so the name is A as it stands
  // now: a name whose text comes in pieces (split by a comment or by the parser's input chunks)
  // is not taken twice.
  Clear(&ctx->b);
  return xml_text_buffer_append(&ctx->b, ctx->a.text, ctx->a.length) != nullptr ? 0 : DATABASE_ERR_TEXT_GROW;
}

errorcode_t OnTableVersion(int event, LoadContext* ctx) {
  if (ctx->pass != 1) return 0;
  errorcode_t rc;
  const char* text = EndText(event, ctx, DATABASE_ERR_EMPTY_TEXT, &rc);
  if (text == nullptr) return rc;
  ctx->table_version = static_cast<int32_t>(std::strtol(text, nullptr, 10));
  Clear(&ctx->a);
  return 0;
}

// Creates the table at this end tag, so the name, version and interpolation method must already
// have been read. Values that come later in the table do not reach the created table. It must also
// precede the columns, whose start tag clears the table name from B.
errorcode_t OnWriteable(int event, LoadContext* ctx) {
  if (ctx->pass != 1) return 0;
  errorcode_t rc;
  const char* text = EndText(event, ctx, DATABASE_ERR_EMPTY_TEXT, &rc);
  if (text == nullptr) return rc;
  ctx->writeable = IsTrue(text) ? 1 : 0;
  Clear(&ctx->a);
  const char* name = Text(&ctx->b);
  if (name == nullptr) return DATABASE_ERR_TEXT;
  return database_create_table(ctx->table_id, Empty(&ctx->b) ? nullptr : name, ctx->writeable, ctx->interpolation, 0,
                               0, ctx->table_version);
}

errorcode_t OnReserveRows(int event, LoadContext* ctx) {
  if (ctx->pass != 1) return 0;
  errorcode_t rc;
  const char* text = EndText(event, ctx, DATABASE_ERR_EMPTY_TEXT, &rc);
  if (text == nullptr) return rc;
  // Counts only for a writeable table. TableID sets writeable to 0, so ReserveRows has to come
  // after Writeable to have an effect.
  if (ctx->writeable) ctx->reserve_rows = string_to_uint(text);
  Clear(&ctx->a);
  return 0;
}

// Accepts exactly three names; another text stops the load instead of falling back to no
// interpolation.
errorcode_t OnInterpolationMethod(int event, LoadContext* ctx) {
  if (ctx->pass != 1) return 0;
  errorcode_t rc;
  const char* text = EndText(event, ctx, DATABASE_ERR_EMPTY_TEXT, &rc);
  if (text == nullptr) return rc;
  if (std::strcmp(text, "None") == 0) {
    ctx->interpolation = 0;
  } else if (std::strcmp(text, "Linear") == 0) {
    ctx->interpolation = 1;
  } else if (std::strcmp(text, "Spline") == 0) {
    ctx->interpolation = 2;
  } else {
    return DATABASE_ERR_INTERPOLATION;
  }
  Clear(&ctx->a);
  return 0;
}

// The start tag resets the column state in both passes so that rows are numbered afresh. The end
// tag adds the column in the first pass only, when its name, type, flags and row count have all
// been read.
errorcode_t OnColumn(int event, LoadContext* ctx) {
  if (event == kStart) {
    ctx->primary_key = 0;
    ctx->monotony = 0;
    ctx->data_type = 0;
    ctx->foreign_table_id = 0;
    ctx->row_counter = 0;
    ctx->read = 0;
    ctx->write = 0;
    Clear(&ctx->b);
    Clear(&ctx->c);
    ++ctx->column_number;
    return 0;
  }
  if (ctx->pass != 1 || event != kEnd) return 0;
  if (ctx->column_number == 1) {
    ctx->first_column_rows = ctx->row_counter;
  } else if (ctx->row_counter != ctx->first_column_rows) {
    return DATABASE_ERR_ROW_COUNT;
  }
  const char* name = Text(&ctx->b);
  const char* foreign = Text(&ctx->c);
  if (name == nullptr || foreign == nullptr) return DATABASE_ERR_TEXT;
  return database_add_column(ctx->table_id, Empty(&ctx->b) ? nullptr : name, ctx->primary_key, ctx->monotony,
                             static_cast<database_datatype_t>(ctx->data_type), ctx->foreign_table_id,
                             Empty(&ctx->c) ? nullptr : foreign, ctx->read, ctx->write);
}

// Adds the element's text to a name buffer at the end tag. The buffer is emptied by the column's
// start tag, not here, so these elements belong inside a Column.
errorcode_t AppendName(int event, LoadContext* ctx, xml_text_buffer_t* to) {
  if (ctx->pass != 1) return 0;
  errorcode_t rc;
  const char* text = EndText(event, ctx, DATABASE_ERR_EMPTY_VALUE, &rc);
  if (text == nullptr) return rc;
  return xml_text_buffer_append(to, text, ctx->a.length) != nullptr ? 0 : DATABASE_ERR_TEXT_GROW;
}

errorcode_t OnColumnName(int event, LoadContext* ctx) { return AppendName(event, ctx, &ctx->b); }
errorcode_t OnForeignColumnName(int event, LoadContext* ctx) { return AppendName(event, ctx, &ctx->c); }

// Stores a true/false element into the given context field, in the first pass only, as the column
// is created then.
errorcode_t Flag(int event, LoadContext* ctx, int* flag) {
  if (ctx->pass != 1) return 0;
  errorcode_t rc;
  const char* text = EndText(event, ctx, DATABASE_ERR_EMPTY_TEXT, &rc);
  if (text == nullptr) return rc;
  *flag = IsTrue(text) ? 1 : 0;
  Clear(&ctx->a);
  return 0;
}

errorcode_t OnPrimaryKey(int event, LoadContext* ctx) { return Flag(event, ctx, &ctx->primary_key); }
errorcode_t OnMonotony(int event, LoadContext* ctx) { return Flag(event, ctx, &ctx->monotony); }

// The value of a row text by the column's type (texts are copied by the database).
database_value_t RowValue(uint32_t type, const char* text) {
  switch (type) {
    case DB_TYPE_BOOL:
      return IsTrue(text) ? 1 : 0;
    case DB_TYPE_UINT32:
      return string_to_uint(text);
    case DB_TYPE_INT32:
      // The step through uint32_t keeps a negative number to 32 bits: "-1" becomes 0xFFFFFFFF and
      // is not sign-extended if the cell value is wider.
      return static_cast<uint32_t>(static_cast<int32_t>(std::strtol(text, nullptr, 10)));
    case DB_TYPE_FLOAT: {
      const float f = std::strtof(text, nullptr);
      uint32_t word;
      // Stores the bit pattern, not the rounded number: "1.0" becomes 0x3F800000.
      std::memcpy(&word, &f, sizeof word);
      return word;
    }
    case DB_TYPE_STRING:
    case DB_TYPE_VARIABLE:
      // The result points into the caller's text buffer, so that buffer must stay unchanged until
      // the cell has been set.
      return reinterpret_cast<database_value_t>(text);
    default:
      return 0;
  }
}

// The first pass only counts rows; the second also writes them. An empty Row is allowed, unlike
// other elements that need a text: it gives an empty string, or 0 for a number.
errorcode_t OnRow(int event, LoadContext* ctx) {
  if (event == kStart) {
    if (ctx->pass == 2) Clear(&ctx->a);
    return 0;
  }
  if (event != kEnd) return 0;
  // Incremented before use, so the first row of a column is row 1 in database_set_cell.
  ++ctx->row_counter;
  if (ctx->pass != 2) return 0;
  const char* text = Text(&ctx->a);
  if (text == nullptr) return DATABASE_ERR_TEXT;
  // The value is read by the type the column was made with: the first pass took the column's
  // last DataType, which may come after some of its rows. The type seen so far in this pass could
  // differ, and a number taken for a text would be followed as a pointer.
  database_datatype_t type = DB_TYPE_INT32;
  if (const errorcode_t info = database_get_column_info(ctx->table_id, ctx->column_number, nullptr, &type, nullptr, nullptr);
      info != 0) {
    return info;
  }
  const errorcode_t rc = database_set_cell(ctx->table_id, ctx->column_number, ctx->row_counter, RowValue(type, text));
  // Must follow database_set_cell, because for text columns the value is a pointer into A.
  Clear(&ctx->a);
  return rc;
}

// Each data type is an empty-bodied element of its own, such as float. The template gives each one
// a plain function that fits the Handler pointer in the keyword table.
template <uint32_t Type>
errorcode_t OnType(int event, LoadContext* ctx) {
  if (event == kEnd) ctx->data_type = Type;
  return 0;
}

errorcode_t OnForeignTableId(int event, LoadContext* ctx) {
  errorcode_t rc;
  const char* text = EndText(event, ctx, DATABASE_ERR_EMPTY_TEXT, &rc);
  if (text == nullptr) return rc;
  ctx->foreign_table_id = static_cast<int32_t>(std::strtol(text, nullptr, 10));
  Clear(&ctx->a);
  return 0;
}

// Stores a decimal number into the given context field in the first pass; an empty element is an
// error.
errorcode_t Unsigned(int event, LoadContext* ctx, uint32_t* out) {
  if (ctx->pass != 1) return 0;
  errorcode_t rc;
  const char* text = EndText(event, ctx, DATABASE_ERR_EMPTY_VALUE, &rc);
  if (text == nullptr) return rc;
  *out = string_to_uint_decimal(text);
  return 0;
}

errorcode_t OnWrite(int event, LoadContext* ctx) { return Unsigned(event, ctx, &ctx->write); }
errorcode_t OnRead(int event, LoadContext* ctx) { return Unsigned(event, ctx, &ctx->read); }
errorcode_t OnQueryId(int event, LoadContext* ctx) { return Unsigned(event, ctx, &ctx->query_id); }

// Registers its script under query id 0, the id that OnQueryScript refuses for ordinary queries.
errorcode_t OnOnInit(int event, LoadContext* ctx) {
  if (ctx->pass != 1) return 0;
  errorcode_t rc;
  const char* text = EndText(event, ctx, DATABASE_ERR_EMPTY_VALUE, &rc);
  if (text == nullptr) return rc;
  return database_add_query(text, 0);
}

errorcode_t OnQueryScript(int event, LoadContext* ctx) {
  if (ctx->pass != 1) return 0;
  errorcode_t rc;
  const char* text = EndText(event, ctx, DATABASE_ERR_EMPTY_VALUE, &rc);
  if (text == nullptr) return rc;
  if (ctx->query_id == 0) return DATABASE_ERR_QUERY_ID;
  rc = database_add_query(text, ctx->query_id);
  // Each script uses up its id: a second QueryScript without a new QueryID before it fails with
  // DATABASE_ERR_QUERY_ID.
  ctx->query_id = 0;
  return rc;
}

struct Keyword {
  const char* name;
  Handler handler;
};

// Matched by the full name as written, case included, and without regard to the parent element.
// Entries with Ignore behave just like names missing from the table.
const Keyword kKeywords[] = {
    {"Database", OnDatabase},
    {"Version", OnVersion},
    {"Table", OnTable},
    {"TableID", OnTableId},
    {"TableName", OnTableName},
    {"TableVersion", OnTableVersion},
    {"Writeable", OnWriteable},
    {"ReserveRows", OnReserveRows},
    {"Interpolation", Ignore},
    {"InterpolationMethod", OnInterpolationMethod},
    {"ExtrapolationMethod", Ignore},
    {"Column", OnColumn},
    {"ColumnName", OnColumnName},
    {"PrimaryKey", OnPrimaryKey},
    {"Row", OnRow},
    {"DataType", Ignore},
    {"bool", OnType<DB_TYPE_BOOL>},
    {"integer", OnType<DB_TYPE_INT32>},
    {"uinteger", OnType<DB_TYPE_UINT32>},
    {"float", OnType<DB_TYPE_FLOAT>},
    {"string", OnType<DB_TYPE_STRING>},
    {"variable", OnType<DB_TYPE_VARIABLE>},
    {"ForeignTableID", OnForeignTableId},
    {"ForeignColumnName", OnForeignColumnName},
    {"AdjustLimit", Ignore},
    {"Limit", Ignore},
    {"LowerLimit", Ignore},
    {"UpperLimit", Ignore},
    {"PriorityLevel", Ignore},
    {"Write", OnWrite},
    {"Read", OnRead},
    {"Monotony", OnMonotony},
    {"Unit", Ignore},
    {"OnInit", OnOnInit},
    {"QueryID", OnQueryId},
    {"QueryScript", OnQueryScript},
};

// Returns 1 to make the parser stop and keeps the handler's code in handler_error; returns 0 to go
// on.
int Dispatch(LoadContext* ctx, int event) {
  const char* name = ctx->element.c_str();
  for (const Keyword& k : kKeywords) {
    if (k.name[0] != name[0] || std::strcmp(k.name, name) != 0) continue;
    const errorcode_t rc = k.handler(event, ctx);
    if (rc != 0) {
      ctx->handler_error = rc;
      return 1;
    }
    return 0;
  }
  return 0;  // elements that are not in the table are passed over
}

int OnStart(void* user, const char*, const char*, const char* qname, xml_item_vector_t* attributes) {
  auto* ctx = static_cast<LoadContext*>(user);
  ctx->element = qname;
  ctx->attributes = attributes;
  const int rc = Dispatch(ctx, kStart);
  ctx->attributes = nullptr;  // valid only while the start tag is handled
  return rc;
}

int OnEnd(void* user, const char*, const char*, const char* qname) {
  auto* ctx = static_cast<LoadContext*>(user);
  ctx->element = qname;
  return Dispatch(ctx, kEnd);
}

// Appends before dispatching, so a text handler sees everything collected so far and not just the
// latest piece.
int OnCharacters(void* user, const char* text, int length) {
  auto* ctx = static_cast<LoadContext*>(user);
  if (xml_text_buffer_append(&ctx->a, text, length) == nullptr) {
    ctx->handler_error = DATABASE_ERR_TEXT_GROW;
    return 1;
  }
  return Dispatch(ctx, kText);
}

struct MemoryReader {
  const char* text;
  size_t length;
  size_t position;
};

// Input source over a string. It reports the end together with the last bytes: 10 bytes read
// through a buffer of 4 arrive as 4, 4 and 2, with results 0, 0 and 1. Position never exceeds
// length, so the subtraction cannot wrap.
int ReadMemory(char* buffer, int size, int* got, void* input) {
  auto* m = static_cast<MemoryReader*>(input);
  size_t n = m->length - m->position;
  if (n > static_cast<size_t>(size)) n = static_cast<size_t>(size);
  std::memcpy(buffer, m->text + m->position, n);
  m->position += n;
  *got = static_cast<int>(n);
  return m->position >= m->length ? 1 : 0;
}

// Owns the parser and the text buffers for one load. The parser holds a pointer to ctx_, so a
// Loader must stay where it was built and not be copied. Check ready() before Run, which uses the
// parser without testing it.
class Loader {
 public:
  Loader() {
    xml_text_buffer_init(&ctx_.a, 256, 256);
    xml_text_buffer_init(&ctx_.b, 256, 256);
    xml_text_buffer_init(&ctx_.c, 256, 256);
    parser_ = xml_parser_create(nullptr);
    if (parser_ != nullptr) {
      parser_->user_data = &ctx_;
      parser_->on_start_element = OnStart;
      parser_->on_end_element = OnEnd;
      parser_->on_characters = OnCharacters;
    }
  }
  ~Loader() {
    xml_parser_free(parser_);
    xml_text_buffer_release(&ctx_.a);
    xml_text_buffer_release(&ctx_.b);
    xml_text_buffer_release(&ctx_.c);
  }
  bool ready() const { return parser_ != nullptr; }

  // Both passes; rewind is called before the second.
  template <typename Rewind>
  errorcode_t Run(xml_input_source_t source, void* input, Rewind rewind) {
    for (int pass = 1; pass <= 2; ++pass) {
      if (pass == 2) rewind();
      ctx_.pass = pass;
      ctx_.handler_error = 0;
      // A result of 1 means the whole document was parsed.
      if (xml_parser_parse(parser_, source, input, nullptr) == 1) continue;
      const bool by_handler = parser_->error_code == XML_PARSER_ERR_ABORTED;
      const errorcode_t code = by_handler ? DATABASE_ERR_ABORTED : DATABASE_ERR_XML;
      const uint32_t detail = by_handler ? ctx_.handler_error : static_cast<uint32_t>(parser_->error_code);
      msg_put_info(code, MSG_PRIORITY_ERROR, 0, static_cast<uint32_t>(xml_parser_line(parser_)), detail);
      return code;
    }
    return 0;
  }

 private:
  LoadContext ctx_;
  xml_parser_t* parser_ = nullptr;
};

}  // namespace

extern "C" {

// Compares the computed checksum with the one stored in the file before anything is loaded, so a
// mismatch or a missing checksum leaves the database untouched. The file is closed on every path
// once opened.
errorcode_t database_load_xml_file(const char* path, uint32_t* checksum) {
  FILE* file = path != nullptr ? std::fopen(path, "rb") : nullptr;
  if (file == nullptr) return DATABASE_ERR_FILE_OPEN;
  uint32_t computed = 0, stored = 0;
  int found = 0;
  errorcode_t rc = xml_file_checksum(file, &computed, &stored, &found, "Checksum");
  if (rc == 0 && found == 0) rc = DATABASE_ERR_NO_CHECKSUM;
  if (rc == 0 && computed != stored) rc = DATABASE_ERR_CHECKSUM;
  if (rc == 0) {
    // Written as soon as the checksums agree, so the caller gets it even when the parse below
    // fails.
    if (checksum != nullptr) *checksum = computed;
    // The checksum scan has read from the file, and the first pass must begin at its start.
    std::rewind(file);
    Loader loader;
    rc = loader.ready() ? loader.Run(xml_file_input, file, [file] { std::rewind(file); }) : DATABASE_ERR_PARSER;
  }
  std::fclose(file);
  return rc;
}

// Loads from memory without a checksum test. The text is read in place, not copied, and must stay
// valid until the call returns.
errorcode_t database_load_xml_string(const char* text) {
  if (text == nullptr || text[0] == '\0') return DATABASE_ERR_EMPTY_DOCUMENT;
  MemoryReader reader{text, std::strlen(text), 0};
  Loader loader;
  if (!loader.ready()) return DATABASE_ERR_PARSER;
  return loader.Run(ReadMemory, &reader, [&reader] { reader.position = 0; });
}

// Returns 1 when the Version and Checksum of the first file equal the SourceVersion and
// SourceChecksum of the second. A null path, a file that cannot be opened, a read error or an
// element that does not occur exactly once gives 0, the same as a difference.
int database_check_source_version(const char* path_a, const char* path_b) {
  struct Wanted {
    const char* path;
    const char* element;
    // The order of the entries matters: the comparisons below pick them by index, 0 with 2 and 1
    // with 3.
    char text[10];
  } wanted[] = {{path_a, "Version", {}}, {path_a, "Checksum", {}}, {path_b, "SourceVersion", {}},
                {path_b, "SourceChecksum", {}}};
  for (Wanted& w : wanted) {
    // Opened anew for each element, so every search starts at the beginning of the file.
    FILE* file = w.path != nullptr ? std::fopen(w.path, "rb") : nullptr;
    if (file == nullptr) return 0;
    uint32_t count = 0;
    const errorcode_t rc = xml_file_element_text(file, w.element, w.text, sizeof w.text, &count);
    std::fclose(file);
    if (rc != 0 || count != 1) return 0;
  }
  // Compared as numbers, not as text: "07" equals "7", and "12.5" equals "12" because strtoul
  // stops at the point.
  const bool versions = std::strtoul(wanted[0].text, nullptr, 10) == std::strtoul(wanted[2].text, nullptr, 10);
  const bool checksums = string_hex_to_uint(wanted[1].text, 8) == string_hex_to_uint(wanted[3].text, 8);
  return versions && checksums ? 1 : 0;
}

}  // extern "C"
