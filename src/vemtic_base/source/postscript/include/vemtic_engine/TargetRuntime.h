#pragma once
// Table queries of an HMI project and the array variables they fill. sqlselect hands a query
// to the Database handler (by default the terminal side sends it to the master); the answer
// comes back later on another thread as one table in Database XML, waits here, and at the
// next frame boundary is loaded into the table database and copied into the target array.
// The array operators of the interpreter (array, def, length, get, put, store) are thin
// checks around the variable table and live here too.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "PSVars.h"
#include "display_osal/display_osal.h"
#include "ps_callbacks.h"
#include "ps_types.h"

class PsRuntimeHost;

// Query states of a target array.
constexpr uint32_t PS_QUERY_DONE = 0;
constexpr uint32_t PS_QUERY_PENDING = 1;
constexpr uint32_t PS_QUERY_FAILED = 2;

class TargetRuntime {
 public:
  struct QueryRequest {
    QueryRequest() = default;
    QueryRequest(uint32_t kind, std::string text, uint32_t id) : kind(kind), text(std::move(text)), id(id) {}
    uint32_t kind = 0;  // 0: the query failed
    std::string text;   // the answer: one table in Database XML
    uint32_t id = 0;    // the index of the target array variable
  };

  // The container's default Database handler: sends the select to the master through the
  // terminal side (installed with SetSelectSender).
  class TargetDatabaseCallbackHandler : public PostScript::DatabaseCallbackHandler {
   public:
    uint32_t OnSqlSelectEncountered(uint32_t query_id, const char* table, const char* columns,
                                    const char* condition, const char* result_name) override;
  };
  // The terminal side's sender of selects; while none is installed the default handler
  // answers kPsoFieldCount (no link to the master). One for the process: the display has one
  // link to the master, whichever container asks.
  using SelectSender = errorcode_t (*)(uint32_t query_id, const char* table, const char* columns,
                                       const char* condition);
  static void SetSelectSender(SelectSender sender);

  TargetRuntime();
  ~TargetRuntime();
  TargetRuntime(const TargetRuntime&) = delete;
  TargetRuntime& operator=(const TargetRuntime&) = delete;

  // Called on the thread that receives the master's answers.
  errorcode_t PostQueryRequest(const QueryRequest& request);
  // Called at each frame boundary on the PS task thread.
  errorcode_t ProcessQueryResults(CPSVars* variables);
  size_t PendingCount();
  // The result-table name recorded for a query id; empty when none.
  std::string GetResultName(int32_t id) const;

  static errorcode_t LoadQueryResult(const char* text, const char* name, PostScript::GenericValueArray& target);
  static errorcode_t SqlSelect(int32_t variable, const char* table, const char* columns, const char* condition,
                               PostScript::DatabaseCallbackHandler* handler, CPSVars* variables,
                               TargetRuntime* target);
  // The same on the host's runtime variable table, which the host's threads share: the table is
  // read and written under the host's variable-table lock, and the lock is given back while the
  // handler runs (a host handler may wait for a thread of its own that uses the table).
  static errorcode_t SqlSelectOnHost(int32_t variable, const char* table, const char* columns,
                                     const char* condition, PostScript::DatabaseCallbackHandler* handler,
                                     PsRuntimeHost* host, TargetRuntime* target);
  static uint32_t SqlState(int32_t variable, CPSVars* variables);
  static errorcode_t CreateArray(int32_t variable, int32_t length, CPSVars* variables);
  static errorcode_t CopyArrayVariable(int32_t source, int32_t target, CPSVars* variables);
  static uint32_t ArrayLength(int32_t variable, CPSVars* variables);
  static PostScript::GenericValue GetArrayElement(int32_t variable, int32_t index, CPSVars* variables);
  static errorcode_t SetArrayElement(int32_t variable, int32_t index, const PostScript::GenericValue& value,
                                     CPSVars* variables);
  static errorcode_t StoreArray(int32_t target, int32_t source, CPSVars* variables);

 private:
  semaphore* lock_;
  std::vector<QueryRequest> pending_;
  std::map<int32_t, std::string> result_names_;
};

// The engine's use of the table database (one implementation per build: with or without the
// table database library).
errorcode_t ps_tables_open();
void ps_tables_close();
// Loads an answer table under name (replacing a table of that name) and copies column 1 of
// its rows into target.
errorcode_t ps_tables_load_answer(const char* text, const char* name, PostScript::GenericValueArray& target);
