/*
 * Implements the array and query operations that a program performs on its variables. A select
 * marks an array variable as pending and passes the query to a handler; the answer arrives later
 * through PostQueryRequest, possibly on another thread. ProcessQueryResults then collects the
 * waiting answers, loads each into its variable and marks it done or failed. The variable's index
 * serves as the query id throughout, and result_names_ keeps the name that belongs to it.
 */
#include "vemtic_engine/TargetRuntime.h"

#include <atomic>
#include <cstdio>
#include <stdexcept>

#include "display_std_lib/logging.h"
#include "syscheck/errorcode.h"
#include "vemtic_engine/ps_errors.h"
#include "vemtic_engine/ps_runtime_host.h"

using PostScript::GenericValue;
using PostScript::GenericValueArray;

namespace {
// Posting an answer may wait longer than processing, which simply tries again on its next call.
constexpr int kPostWaitMs = 100;
constexpr int kProcessWaitMs = 10;

std::atomic<TargetRuntime::SelectSender> g_select_sender{nullptr};

// Index 12 gives "S12". The longest case, "S-2147483648", needs 13 bytes with its terminator and
// fits the buffer.
std::string ResultName(int32_t id) {
  char name[16];
  std::snprintf(name, sizeof name, "S%d", id);
  return name;
}

// The value must hold an array. The state is set in the caller's copy, and only writing the whole
// array back makes it visible in the table.
void StoreState(CPSVars* variables, int32_t index, GenericValue& value, uint32_t state) {
  value.GetArray().SetQueryState(state);
  variables->SetArray(index, value);
}
}  // namespace

void TargetRuntime::SetSelectSender(SelectSender sender) { g_select_sender.store(sender); }

uint32_t TargetRuntime::TargetDatabaseCallbackHandler::OnSqlSelectEncountered(uint32_t query_id, const char* table,
                                                                              const char* columns,
                                                                              const char* condition, const char*) {
  // The terminal side forms the result name ("S%d" with the id) itself.
  SelectSender sender = g_select_sender.load();
  // Without a sender the query goes nowhere and the caller gets this code in place of a sender's
  // answer.
  if (!sender) return kPsoFieldCount;
  return sender(query_id, table, columns, condition);
}

TargetRuntime::TargetRuntime() : lock_(semBCreate(0, 1)) {}
TargetRuntime::~TargetRuntime() { semDelete(lock_); }

// Queues a copy of the request. If the lock is not free within 100 ms, the answer is not queued
// and the non-zero result of semTake goes back to the caller.
errorcode_t TargetRuntime::PostQueryRequest(const QueryRequest& request) {
  const int rc = semTake(lock_, kPostWaitMs);
  if (rc != 0) return static_cast<errorcode_t>(rc);
  try {
    pending_.push_back(request);
  } catch (const std::bad_alloc&) {
    // The lock must be given back on this path too, or later posts would time out and PendingCount
    // would block for ever.
    semGive(lock_);
    return PS_ERR_OUT_OF_MEMORY;
  }
  semGive(lock_);
  return 0;
}

size_t TargetRuntime::PendingCount() {
  semTake(lock_, -1);
  const size_t n = pending_.size();
  semGive(lock_);
  return n;
}

std::string TargetRuntime::GetResultName(int32_t id) const {
  auto it = result_names_.find(id);
  return it == result_names_.end() ? std::string() : it->second;
}

// Answers are taken in arrival order. One answer that cannot be used marks its own query
// failed; the others of the batch are still delivered, so no query is left pending for ever.
errorcode_t TargetRuntime::ProcessQueryResults(CPSVars* variables) {
  if (!variables) return PS_ERR_BAD_VARIABLE;
  // A busy lock is no error: the answers wait for the next frame.
  if (semTake(lock_, kProcessWaitMs) != 0) return 0;
  std::vector<QueryRequest> answers;
  // Swapping moves the batch out in one step, so new answers can be posted while this one is
  // loaded without the lock.
  answers.swap(pending_);
  semGive(lock_);

  errorcode_t first_error = 0;
  for (const QueryRequest& answer : answers) {
    const int32_t index = static_cast<int32_t>(answer.id);
    GenericValue value = variables->GetValue(index);
    // The program may have given the variable another value since the select, so the type is
    // checked again before the answer is stored.
    if (value.GetType() != PostScript::GenericValueType::Array || !value.GetArray().IsDynamic()) {
      VLOGF_WARN("query answer for variable %d: not an open array, answer dropped", index);
      // Only the first error is kept: if the second of three answers fails, the third is still
      // loaded and the second's code is returned.
      if (!first_error) first_error = kNotDynamicArray;
      continue;
    }
    // Kind 0 reports a query that failed at the other end. The variable is marked, but this does
    // not count as an error of the batch.
    if (answer.kind == 0) {
      StoreState(variables, index, value, PS_QUERY_FAILED);
      continue;
    }
    // emplace keeps a name recorded by the select and adds an empty one only if the index has
    // none.
    auto named = result_names_.emplace(index, std::string()).first;
    // The answer is loaded into a copy: a failed load leaves the previous elements.
    GenericValueArray loaded(value.GetArray());
    const errorcode_t rc = LoadQueryResult(answer.text.c_str(), named->second.c_str(), loaded);
    if (rc != 0) {
      VLOGF_WARN("query answer for variable %d not loaded: rc=0x%.8x", index, rc);
      StoreState(variables, index, value, PS_QUERY_FAILED);
      if (!first_error) first_error = rc;
      continue;
    }
    value.SetArray(loaded);
    // Elements and state go into the table with a single write, so the new elements do not appear
    // there under the old state.
    StoreState(variables, index, value, PS_QUERY_DONE);
  }
  return first_error;
}

errorcode_t TargetRuntime::LoadQueryResult(const char* text, const char* name, GenericValueArray& target) {
  return ps_tables_load_answer(text ? text : "", name ? name : "", target);
}

namespace {
// The select with the table taken from a host under its lock, or (without a host) the table
// given. The table may change or be replaced while the handler runs, so it is looked up again
// afterwards and a refused query marks the variable's value as it is then.
errorcode_t SelectQuery(int32_t variable, const char* table, const char* columns, const char* condition,
                        PostScript::DatabaseCallbackHandler* handler, PsRuntimeHost* host, CPSVars* variables,
                        std::map<int32_t, std::string>* result_names) {
  const std::string result_name = ResultName(variable);
  {
    // The hold ends with this block, before the handler is called, so a slow handler does not keep
    // others from the table.
    PsVariableTableHold hold(host, -1);
    if (host) variables = host->GetRuntimeVariables();
    if (!variables) return PS_ERR_BAD_VARIABLE;
    GenericValue value = variables->GetValue(variable);
    if (value.GetType() != PostScript::GenericValueType::Array || !value.GetArray().IsDynamic()) {
      return kNotDynamicArray;
    }
    // Without a handler the select succeeds without effect: the variable is checked but not marked
    // pending, since no answer would come.
    if (!handler) return 0;
    // Marked before the handler runs; doing it afterwards could overwrite the state of an answer
    // that had already been processed.
    StoreState(variables, variable, value, PS_QUERY_PENDING);
  }
  if (result_names) result_names->emplace(variable, result_name);
  const uint32_t rc = handler->OnSqlSelectEncountered(static_cast<uint32_t>(variable), table, columns, condition,
                                                      result_name.c_str());
  if (rc != 0) {
    PsVariableTableHold hold(host, -1);
    if (host) variables = host->GetRuntimeVariables();
    GenericValue value = variables ? variables->GetValue(variable) : GenericValue();
    if (value.GetType() == PostScript::GenericValueType::Array && value.GetArray().IsDynamic()) {
      StoreState(variables, variable, value, PS_QUERY_FAILED);
    }
    return rc;
  }
  return 0;
}
}  // namespace

// Works on the table given by the caller, which must stay valid during the handler call.
// SqlSelectOnHost asks the host for its table each time, so there the table may be replaced
// meanwhile.
errorcode_t TargetRuntime::SqlSelect(int32_t variable, const char* table, const char* columns, const char* condition,
                                     PostScript::DatabaseCallbackHandler* handler, CPSVars* variables,
                                     TargetRuntime* target) {
  return SelectQuery(variable, table, columns, condition, handler, nullptr, variables,
                     target ? &target->result_names_ : nullptr);
}

errorcode_t TargetRuntime::SqlSelectOnHost(int32_t variable, const char* table, const char* columns,
                                           const char* condition, PostScript::DatabaseCallbackHandler* handler,
                                           PsRuntimeHost* host, TargetRuntime* target) {
  if (!host) return PS_ERR_BAD_VARIABLE;
  return SelectQuery(variable, table, columns, condition, handler, host, nullptr,
                     target ? &target->result_names_ : nullptr);
}

// Error codes come back through the same return value as the query state.
uint32_t TargetRuntime::SqlState(int32_t variable, CPSVars* variables) {
  if (!variables) return PS_ERR_BAD_VARIABLE;
  if (variables->GetType(variable) != PSVAR_ARRAY) return kNotAnArray;
  return variables->GetArrayValue(variable).GetArray().GetQueryState();
}

// Only the upper limit is checked: 100000 is accepted and 100001 refused, while 0 and negative
// lengths pass on purpose because they ask for the dynamic array that a select requires.
errorcode_t TargetRuntime::CreateArray(int32_t variable, int32_t length, CPSVars* variables) {
  if (!variables) return PS_ERR_BAD_VARIABLE;
  // A constant array holds at most 100000 elements; a longer one is refused rather than
  // silently made open-ended.
  if (length > static_cast<int32_t>(PostScript::MAX_ALLOWED_CONSTANT_ARRAY_LENGHT)) return PS_ERR_BAD_OPERAND;
  GenericValue value(length);  // below 1: open-ended and dynamic, a query target
  return variables->SetArrayReporting(variable, value);
}

errorcode_t TargetRuntime::CopyArrayVariable(int32_t source, int32_t target, CPSVars* variables) {
  if (!variables) return PS_ERR_BAD_VARIABLE;
  // Copying a variable onto itself would change nothing, so the table is not touched.
  if (source == target) return 0;
  const GenericValue value = variables->GetArrayValue(source);
  variables->SetArray(target, value);
  return 0;
}

// A missing table also gives 0, so the result does not distinguish it from an empty array.
uint32_t TargetRuntime::ArrayLength(int32_t variable, CPSVars* variables) {
  if (!variables) return 0;
  return variables->GetArrayValue(variable).GetArray().Size();
}

GenericValue TargetRuntime::GetArrayElement(int32_t variable, int32_t index, CPSVars* variables) {
  // The return type has no separate error code, so the failure travels inside the value.
  if (!variables) return GenericValue::Error(PS_ERR_BAD_VARIABLE);
  return variables->GetArrayElement(variable, index);
}

errorcode_t TargetRuntime::SetArrayElement(int32_t variable, int32_t index, const GenericValue& value,
                                           CPSVars* variables) {
  if (!variables) return PS_ERR_BAD_VARIABLE;
  return variables->SetArrayElement(variable, index, value, 1);
}

// Unlike CopyArrayVariable, this refuses a source that holds no array and passes on the result of
// the write.
errorcode_t TargetRuntime::StoreArray(int32_t target, int32_t source, CPSVars* variables) {
  if (!variables) return PS_ERR_BAD_VARIABLE;
  const GenericValue value = variables->GetArrayValue(source);
  if (value.GetType() != PostScript::GenericValueType::Array) return PS_ERR_WRONG_TYPE;
  return variables->SetArrayReporting(target, value);
}
