/*
 * Tests how array variables are filled by SQL queries, and the array operators of TargetRuntime. A
 * select goes to a callback handler and marks its variable pending; answers are posted to a queue,
 * and ProcessQueryResults later drains that queue into the variables and sets each query to done
 * or failed. The fixtures share one variable table, one target and one recording handler per test.
 * The answer tests add a table database, which has to be open before an answer with a real table
 * is processed.
 */
#include "vemtic_engine/TargetRuntime.h"

#include <gtest/gtest.h>

#include "database/database.h"

#include <thread>

#include "engine_fixture.h"
#include "vemtic_engine/ps_errors.h"

using PostScript::GenericValue;
using PostScript::GenericValueArray;
using PostScript::GenericValueType;

namespace {

// Stands in for the host side of a select: it stores the arguments as one joined text and returns
// whatever the test put into answer, where 0 accepts the query.
struct Recorder : PostScript::DatabaseCallbackHandler {
  uint32_t OnSqlSelectEncountered(uint32_t id, const char* table, const char* columns, const char* condition,
                                  const char* result_name) override {
    calls.push_back(std::to_string(id) + "|" + table + "|" + columns + "|" + condition + "|" + result_name);
    return answer;
  }
  std::vector<std::string> calls;
  uint32_t answer = 0;
};

// Sets up three kinds of variable: an array created with length 0 that can take query results, an
// array of constant length 3, and a plain integer. The variables are added in this order to an
// empty table, so open has index 0 and its result table is called S0.
struct QueryFixture {
  QueryFixture() {
    open = Add("open");
    fixed = Add("fixed");
    scalar = Add("scalar");
    // The type is set directly in the entry, so that the array and query calls have a non-array
    // variable to refuse.
    vars.GetEntry(scalar)->type = PSVAR_INTEGER;
    EXPECT_EQ(TargetRuntime::CreateArray(open, 0, &vars), 0u);
    EXPECT_EQ(TargetRuntime::CreateArray(fixed, 3, &vars), 0u);
  }
  int Add(const char* name) {
    int index = -1;
    vars.Add(name, &index);
    return index;
  }
  // The result is either a PS_QUERY state or an error code, for example 0x470000DD for a variable
  // that is no array.
  uint32_t State(int variable) { return TargetRuntime::SqlState(variable, &vars); }
  CPSVars vars;
  TargetRuntime target;
  Recorder handler;
  int open = -1, fixed = -1, scalar = -1;
};

TEST(SqlQueries, SelectMarksPendingAndNamesTheResult) {
  QueryFixture f;
  EXPECT_EQ(TargetRuntime::SqlSelect(f.open, "T", "a", "b>1", &f.handler, &f.vars, &f.target), 0u);
  // One select makes exactly one handler call. The last field is the result name, formed from S
  // and the variable's index, here 0.
  EXPECT_EQ(f.handler.calls, std::vector<std::string>{"0|T|a|b>1|S0"});
  EXPECT_EQ(f.State(f.open), PS_QUERY_PENDING);
  EXPECT_EQ(f.target.GetResultName(f.open), "S0");
}

TEST(SqlQueries, RefusedSelects) {
  QueryFixture f;
  // A constant array is no query target; its state stays.
  EXPECT_EQ(TargetRuntime::SqlSelect(f.fixed, "T", "a", "", &f.handler, &f.vars, &f.target), 0x4B000088u);
  // An array that was never queried already reads as done, so done alone does not prove that an
  // answer arrived.
  EXPECT_EQ(f.State(f.fixed), PS_QUERY_DONE);
  // Without a handler nothing happens.
  EXPECT_EQ(TargetRuntime::SqlSelect(f.open, "T", "a", "", nullptr, &f.vars, &f.target), 0u);
  EXPECT_EQ(f.State(f.open), PS_QUERY_DONE);
  // A handler that refuses marks the query failed.
  f.handler.answer = 0x440000F0;
  // The handler's own code is passed back unchanged to the caller of the select.
  EXPECT_EQ(TargetRuntime::SqlSelect(f.open, "T", "a", "", &f.handler, &f.vars, &f.target), 0x440000F0u);
  EXPECT_EQ(f.State(f.open), PS_QUERY_FAILED);
  // The handler still refuses here, yet the code is the one for a missing variable table, so that
  // check wins over the handler's answer.
  EXPECT_EQ(TargetRuntime::SqlSelect(f.open, "T", "a", "", &f.handler, nullptr, &f.target), 0x470000F5u);
  EXPECT_EQ(TargetRuntime::SqlState(f.scalar, &f.vars), 0x470000DDu);
  EXPECT_EQ(TargetRuntime::SqlState(f.open, nullptr), 0x470000F5u);
}

// One batch holds three bad answers: one for a scalar, one with flag 0 for open, and one with
// broken XML for second. The first must not keep the later two from being handled, or their
// queries would stay pending for good.
TEST(SqlQueries, FailedAnswerKeepsElementsAndDoesNotStopTheBatch) {
  QueryFixture f;
  const int second = f.Add("second");
  TargetRuntime::CreateArray(second, -1, &f.vars);
  f.vars.SetArrayElement(f.open, 0, GenericValue::Integer(4), 1);
  TargetRuntime::SqlSelect(f.open, "T", "a", "", &f.handler, &f.vars, &f.target);
  TargetRuntime::SqlSelect(second, "T", "a", "", &f.handler, &f.vars, &f.target);
  // Posting accepts an answer for any of these variables; the mismatch only shows up when the
  // batch is processed.
  ASSERT_EQ(f.target.PostQueryRequest({0, "", static_cast<uint32_t>(f.scalar)}), 0u);  // not an array
  ASSERT_EQ(f.target.PostQueryRequest({0, "", static_cast<uint32_t>(f.open)}), 0u);
  ASSERT_EQ(f.target.PostQueryRequest({1, "<not a table", static_cast<uint32_t>(second)}), 0u);
  EXPECT_NE(f.target.ProcessQueryResults(&f.vars), 0u);
  EXPECT_EQ(f.target.PendingCount(), 0u);
  EXPECT_EQ(f.State(f.open), PS_QUERY_FAILED);
  // The element stored before the select survives, because a failed answer changes the state but
  // not the contents.
  EXPECT_EQ(f.vars.GetArrayElement(f.open, 0), GenericValue::Integer(4));
  EXPECT_EQ(f.State(second), PS_QUERY_FAILED);  // nothing is left pending
  // The batch was used up by the call before, errors included, so a second call finds an empty
  // queue and reports success.
  EXPECT_EQ(f.target.ProcessQueryResults(&f.vars), 0u);
  EXPECT_EQ(f.target.ProcessQueryResults(nullptr), 0x470000F5u);
}

TEST(SqlQueries, BusyAnswerLockIsRetriedNextFrame) {
  QueryFixture f;
  TargetRuntime::SqlSelect(f.open, "T", "a", "", &f.handler, &f.vars, &f.target);
  f.target.PostQueryRequest({0, "", static_cast<uint32_t>(f.open)});
  // Another thread holds the answer lock while posting a large batch.
  std::atomic<bool> posting{true};
  std::thread poster([&] {
    for (int k = 0; k < 2000; ++k) f.target.PostQueryRequest({0, "", static_cast<uint32_t>(f.open)});
    posting = false;
  });
  while (posting) EXPECT_EQ(f.target.ProcessQueryResults(&f.vars), 0u);
  // The flag is cleared after the last post, so all 2000 answers are queued or already processed
  // by now. Joining first means nobody competes for the lock, and the one call below must drain
  // what is left.
  poster.join();
  // An answer with flag 0 marks its query failed but is no processing error, so the call still
  // returns 0.
  EXPECT_EQ(f.target.ProcessQueryResults(&f.vars), 0u);
  EXPECT_EQ(f.target.PendingCount(), 0u);
  EXPECT_EQ(f.State(f.open), PS_QUERY_FAILED);
}

TEST(ArrayVariables, Operators) {
  QueryFixture f;
  EXPECT_EQ(TargetRuntime::ArrayLength(f.fixed, &f.vars), 3u);
  EXPECT_EQ(TargetRuntime::SetArrayElement(f.fixed, 1, GenericValue::Integer(7), &f.vars), 0u);
  EXPECT_EQ(TargetRuntime::GetArrayElement(f.fixed, 1, &f.vars), GenericValue::Integer(7));
  EXPECT_NE(TargetRuntime::SetArrayElement(f.fixed, 1, GenericValue::String("x"), &f.vars), 0u);  // type check
  // Valid indexes of an array of length 3 are 0 to 2.
  EXPECT_NE(TargetRuntime::SetArrayElement(f.fixed, 3, GenericValue::Integer(1), &f.vars), 0u);   // past the end
  // A read has no separate status; the error code travels inside the returned value.
  EXPECT_EQ(TargetRuntime::GetArrayElement(f.fixed, 1, nullptr).GetErrorCode(), 0x470000F5u);

  const int copy = f.Add("copy");
  EXPECT_EQ(TargetRuntime::CopyArrayVariable(f.fixed, copy, &f.vars), 0u);
  EXPECT_EQ(TargetRuntime::GetArrayElement(copy, 1, &f.vars), GenericValue::Integer(7));
  // Copying an array onto itself is accepted and succeeds.
  EXPECT_EQ(TargetRuntime::CopyArrayVariable(copy, copy, &f.vars), 0u);
  const int stored = f.Add("stored");
  EXPECT_EQ(TargetRuntime::StoreArray(stored, f.fixed, &f.vars), 0u);
  EXPECT_EQ(TargetRuntime::ArrayLength(stored, &f.vars), 3u);
  EXPECT_EQ(TargetRuntime::StoreArray(stored, f.scalar, &f.vars), 0x47000017u);
  EXPECT_EQ(TargetRuntime::ArrayLength(f.open, &f.vars), 0u);
  EXPECT_EQ(TargetRuntime::CreateArray(copy, 100001, &f.vars), 0x47000016u);
  EXPECT_EQ(TargetRuntime::CreateArray(copy, 1, nullptr), 0x470000F5u);
  // A missing variable table gives length 0 here rather than an error code, since the result is a
  // plain count.
  EXPECT_EQ(TargetRuntime::ArrayLength(copy, nullptr), 0u);
}

}  // namespace

namespace {

// One answer of the master: a table in Database XML whose first column has the given type.
std::string Answer(const std::string& name, const std::string& type, const std::vector<std::string>& rows,
                   int table_id = 700) {
  // Row texts go in unescaped, so a caller must write markup characters as entities, as in "a
  // &amp; b".
  std::string cells;
  for (const std::string& r : rows) cells += "<Row>" + r + "</Row>";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Database><Version>0001499</Version>"
         "<Table><TableID>" + std::to_string(table_id) + "</TableID><TableName>" + name +
         "</TableName><Writeable>true</Writeable>"
         "<Column><ColumnName>c1</ColumnName><DataType><" + type + "/></DataType>" + cells +
         "</Column></Table></Database>\n";
}

// A query fixture over a fresh table database.
struct AnswerFixture : QueryFixture {
  // The base fixture has already made the variables. The database is destroyed before it is opened
  // so that no S0 table from an earlier test is left, and the select then puts open into the
  // pending state that a delivered answer ends.
  AnswerFixture() {
    EXPECT_EQ(database_destroy(), 0u);
    EXPECT_EQ(ps_tables_open(), 0u);
    EXPECT_EQ(TargetRuntime::SqlSelect(open, "T", "c1", "", &handler, &vars, &target), 0u);
  }
  ~AnswerFixture() { ps_tables_close(); }
  // Posts one answer with flag 1 for open and processes it at once, so the returned code is that
  // of this answer, provided nothing else was queued before.
  errorcode_t Deliver(const std::string& text) {
    EXPECT_EQ(target.PostQueryRequest({1, text, static_cast<uint32_t>(open)}), 0u);
    return target.ProcessQueryResults(&vars);
  }
  std::vector<GenericValue> Elements() {
    std::vector<GenericValue> out;
    for (uint32_t k = 0; k < TargetRuntime::ArrayLength(open, &vars); ++k) {
      out.push_back(vars.GetArrayValue(open).GetArray().At(k));
    }
    return out;
  }
};

TEST(QueryAnswers, ColumnOneBecomesTheArray) {
  struct Case {
    const char* type;
    std::vector<std::string> rows;
    std::vector<GenericValue> elements;
  };
  // Unsigned columns arrive as plain integers, "0" counts as false beside the word "true", and
  // entities are decoded. The last case has no rows: the query still ends as done, with an empty
  // array.
  const Case cases[] = {
      {"float", {"1.5", "-2", "1e3"}, {GenericValue::Real(1.5f), GenericValue::Real(-2.0f), GenericValue::Real(1000.0f)}},
      {"integer", {"4", "-7"}, {GenericValue::Integer(4), GenericValue::Integer(-7)}},
      {"uinteger", {"9"}, {GenericValue::Integer(9)}},
      {"bool", {"true", "0"}, {GenericValue::Boolean(true), GenericValue::Boolean(false)}},
      {"string", {"a &amp; b", "x"}, {GenericValue::String("a & b"), GenericValue::String("x")}},
      {"integer", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // A new fixture per case is needed because every case delivers a table named S0 with the same
    // id.
    AnswerFixture f;
    EXPECT_EQ(f.Deliver(Answer("S0", c.type, c.rows)), 0u);
    EXPECT_EQ(f.State(f.open), PS_QUERY_DONE);
    EXPECT_EQ(f.Elements(), c.elements);
  }
}

// Both answers wait in the queue when it is processed. The later one wins completely: the array
// holds only 8 and table S0 has one row, not four from adding the rows together.
TEST(QueryAnswers, SecondAnswerOfAFrameReplacesTheFirst) {
  AnswerFixture f;
  f.target.PostQueryRequest({1, Answer("S0", "float", {"1", "2", "3"}), static_cast<uint32_t>(f.open)});
  f.target.PostQueryRequest({1, Answer("S0", "float", {"8"}), static_cast<uint32_t>(f.open)});
  EXPECT_EQ(f.target.ProcessQueryResults(&f.vars), 0u);
  EXPECT_EQ(f.Elements(), std::vector<GenericValue>{GenericValue::Real(8.0f)});
  EXPECT_EQ(f.State(f.open), PS_QUERY_DONE);
  EXPECT_EQ(database_get_row_count("S0"), 1u);
}

TEST(QueryAnswers, UnusableAnswersMarkOnlyTheirQueryFailed) {
  AnswerFixture f;
  EXPECT_EQ(f.Deliver(Answer("S0", "integer", {"5"})), 0u);
  // Not XML, a table under another name, then a good answer for a second query in one batch.
  const int second = f.Add("second");
  TargetRuntime::CreateArray(second, 0, &f.vars);
  TargetRuntime::SqlSelect(second, "T", "c1", "", &f.handler, &f.vars, &f.target);
  f.target.PostQueryRequest({1, "<Database", static_cast<uint32_t>(f.open)});
  f.target.PostQueryRequest({1, Answer("S" + std::to_string(second), "integer", {"6"}, 701), static_cast<uint32_t>(second)});
  // The code of the broken first answer is returned although the second one succeeded, so a caller
  // has to look at the states to learn which query failed.
  EXPECT_EQ(f.target.ProcessQueryResults(&f.vars), 0x450001BFu);
  EXPECT_EQ(f.State(f.open), PS_QUERY_FAILED);
  EXPECT_EQ(f.Elements(), std::vector<GenericValue>{GenericValue::Integer(5)});  // kept
  EXPECT_EQ(f.State(second), PS_QUERY_DONE);
  EXPECT_EQ(TargetRuntime::GetArrayElement(second, 0, &f.vars), GenericValue::Integer(6));

  // The query is still failed from the batch above. Selecting again makes it pending, so that the
  // failed state checked at the end comes from the wrongly named table.
  TargetRuntime::SqlSelect(f.open, "T", "c1", "", &f.handler, &f.vars, &f.target);
  // The XML itself is well formed, but the table is called Other while the query expects S0, which
  // gives a different code than unreadable text does.
  EXPECT_EQ(f.Deliver(Answer("Other", "integer", {"1"}, 702)), 0x450001D2u);
  EXPECT_EQ(f.State(f.open), PS_QUERY_FAILED);
}

}  // namespace
