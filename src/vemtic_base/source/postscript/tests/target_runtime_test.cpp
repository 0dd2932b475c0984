#include "TargetRuntime.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine_fixture.h"
#include "ps_errors.h"

using PostScript::GenericValue;
using PostScript::GenericValueArray;
using PostScript::GenericValueType;

namespace {

struct Recorder : PostScript::DatabaseCallbackHandler {
  uint32_t OnSqlSelectEncountered(uint32_t id, const char* table, const char* columns, const char* condition,
                                  const char* result_name) override {
    calls.push_back(std::to_string(id) + "|" + table + "|" + columns + "|" + condition + "|" + result_name);
    return answer;
  }
  std::vector<std::string> calls;
  uint32_t answer = 0;
};

struct QueryFixture {
  QueryFixture() {
    open = Add("open");
    fixed = Add("fixed");
    scalar = Add("scalar");
    vars.GetEntry(scalar)->type = PSVAR_INTEGER;
    EXPECT_EQ(TargetRuntime::CreateArray(open, 0, &vars), 0u);
    EXPECT_EQ(TargetRuntime::CreateArray(fixed, 3, &vars), 0u);
  }
  int Add(const char* name) {
    int index = -1;
    vars.Add(name, &index);
    return index;
  }
  uint32_t State(int variable) { return TargetRuntime::SqlState(variable, &vars); }
  CPSVars vars;
  TargetRuntime target;
  Recorder handler;
  int open = -1, fixed = -1, scalar = -1;
};

TEST(SqlQueries, SelectMarksPendingAndNamesTheResult) {
  QueryFixture f;
  EXPECT_EQ(TargetRuntime::SqlSelect(f.open, "T", "a", "b>1", &f.handler, &f.vars, &f.target), 0u);
  EXPECT_EQ(f.handler.calls, std::vector<std::string>{"0|T|a|b>1|S0"});
  EXPECT_EQ(f.State(f.open), PS_QUERY_PENDING);
  EXPECT_EQ(f.target.GetResultName(f.open), "S0");
}

TEST(SqlQueries, RefusedSelects) {
  QueryFixture f;
  // A constant array is no query target; its state stays.
  EXPECT_EQ(TargetRuntime::SqlSelect(f.fixed, "T", "a", "", &f.handler, &f.vars, &f.target), 0x4B000088u);
  EXPECT_EQ(f.State(f.fixed), PS_QUERY_DONE);
  // Without a handler nothing happens.
  EXPECT_EQ(TargetRuntime::SqlSelect(f.open, "T", "a", "", nullptr, &f.vars, &f.target), 0u);
  EXPECT_EQ(f.State(f.open), PS_QUERY_DONE);
  // A handler that refuses marks the query failed.
  f.handler.answer = 0x440000F0;
  EXPECT_EQ(TargetRuntime::SqlSelect(f.open, "T", "a", "", &f.handler, &f.vars, &f.target), 0x440000F0u);
  EXPECT_EQ(f.State(f.open), PS_QUERY_FAILED);
  EXPECT_EQ(TargetRuntime::SqlSelect(f.open, "T", "a", "", &f.handler, nullptr, &f.target), 0x470000F5u);
  EXPECT_EQ(TargetRuntime::SqlState(f.scalar, &f.vars), 0x470000DDu);
  EXPECT_EQ(TargetRuntime::SqlState(f.open, nullptr), 0x470000F5u);
}

TEST(SqlQueries, FailedAnswerKeepsElementsAndDoesNotStopTheBatch) {
  QueryFixture f;
  const int second = f.Add("second");
  TargetRuntime::CreateArray(second, -1, &f.vars);
  f.vars.SetArrayElement(f.open, 0, GenericValue::Integer(4), 1);
  TargetRuntime::SqlSelect(f.open, "T", "a", "", &f.handler, &f.vars, &f.target);
  TargetRuntime::SqlSelect(second, "T", "a", "", &f.handler, &f.vars, &f.target);
  ASSERT_EQ(f.target.PostQueryRequest({0, "", static_cast<uint32_t>(f.scalar)}), 0u);  // not an array
  ASSERT_EQ(f.target.PostQueryRequest({0, "", static_cast<uint32_t>(f.open)}), 0u);
  ASSERT_EQ(f.target.PostQueryRequest({1, "<not a table", static_cast<uint32_t>(second)}), 0u);
  EXPECT_NE(f.target.ProcessQueryResults(&f.vars), 0u);
  EXPECT_EQ(f.target.PendingCount(), 0u);
  EXPECT_EQ(f.State(f.open), PS_QUERY_FAILED);
  EXPECT_EQ(f.vars.GetArrayElement(f.open, 0), GenericValue::Integer(4));
  EXPECT_EQ(f.State(second), PS_QUERY_FAILED);  // nothing is left pending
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
  poster.join();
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
  EXPECT_NE(TargetRuntime::SetArrayElement(f.fixed, 3, GenericValue::Integer(1), &f.vars), 0u);   // past the end
  EXPECT_EQ(TargetRuntime::GetArrayElement(f.fixed, 1, nullptr).GetErrorCode(), 0x470000F5u);

  const int copy = f.Add("copy");
  EXPECT_EQ(TargetRuntime::CopyArrayVariable(f.fixed, copy, &f.vars), 0u);
  EXPECT_EQ(TargetRuntime::GetArrayElement(copy, 1, &f.vars), GenericValue::Integer(7));
  EXPECT_EQ(TargetRuntime::CopyArrayVariable(copy, copy, &f.vars), 0u);
  const int stored = f.Add("stored");
  EXPECT_EQ(TargetRuntime::StoreArray(stored, f.fixed, &f.vars), 0u);
  EXPECT_EQ(TargetRuntime::ArrayLength(stored, &f.vars), 3u);
  EXPECT_EQ(TargetRuntime::StoreArray(stored, f.scalar, &f.vars), 0x47000017u);
  EXPECT_EQ(TargetRuntime::ArrayLength(f.open, &f.vars), 0u);
  EXPECT_EQ(TargetRuntime::CreateArray(copy, 100001, &f.vars), 0x47000016u);
  EXPECT_EQ(TargetRuntime::CreateArray(copy, 1, nullptr), 0x470000F5u);
  EXPECT_EQ(TargetRuntime::ArrayLength(copy, nullptr), 0u);
}

}  // namespace
