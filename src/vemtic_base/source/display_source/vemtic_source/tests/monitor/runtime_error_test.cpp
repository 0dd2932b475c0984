// The runtime error record and screen, the variable adapter with its queue record, and the
// variable list for a host with its own variable interface.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display_source/GraphicController.h"
#include "display_std_lib/logging.h"
#include "monitor_test/monitor_fixture.h"
#include "ps_cairo_test/release_fontconfig.h"
#include "syscheck/sysstate.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/PSVars.h"
#include "vemtic_source/monitor_variables.h"
#include "vemtic_source/psonline_value_record.h"

using monitor_test::Emulation;
using monitor_test::Environment;

namespace {

// Checks two paths out of the interpreter: a runtime error that is stored, turned into text and
// put on the screen, and a variable change that reaches the master as a fixed-size record on a
// queue. The tests that need a running container build an Environment, then an Emulation on it,
// and call the handlers its container hands out. A string value does not travel in the record
// itself but behind a handle that decoding gives back, so the tests compare the number of handles
// in use before and after.
const auto* const kRelease = ::testing::AddGlobalTestEnvironment(new ReleaseFontconfig);

// Copies the four bytes instead of casting the pointer, because a byte buffer promises no
// alignment for uint32_t. The value is read in the machine's own byte order, and the caller must
// leave four readable bytes at offset.
uint32_t U32At(const uint8_t* bytes, size_t offset) {
  uint32_t value;
  std::memcpy(&value, bytes + offset, 4);
  return value;
}

TEST(RuntimeErrorRecord, EmptyMessageNamesTheCodeAndTheLastLineOfItsText) {
  Environment env;
  Emulation e(env);
  PostscriptRuntimeError record;
  EXPECT_EQ(record.Code(), 0u);
  // Without an error the position has all bits set rather than being 0, while the code is 0.
  EXPECT_EQ(record.Get().source_position, 0xFFFFFFFFu);
  record.SetPSRuntimeError(&e.Container(), 0x470000a1, "", "main.ps", 12);
  const auto error = record.Get();
  EXPECT_EQ(error.code, 0x470000a1u);
  // The prefix is 13 characters long: ten for the code as 0x and eight digits, three for the
  // separator. The comparison of the description below therefore starts at 13.
  EXPECT_EQ(error.text.substr(0, 13), "0x470000a1 - ");
  std::string description = ResolveErrorCode(0x470000a1);
  // The description's lines end in CR LF; the last line is shown without its line end.
  while (!description.empty() && (description.back() == '\n' || description.back() == '\r')) description.pop_back();
  // With a single-line description rfind gives npos, and npos + 1 wraps to 0, so the whole text
  // counts as the last line.
  std::string last = description.substr(description.rfind('\n') + 1);
  if (!last.empty() && last.back() == '\r') last.pop_back();
  EXPECT_EQ(error.text.substr(13), last);
  EXPECT_EQ(error.source_file, "main.ps");
  EXPECT_EQ(error.source_position, 12u);
  // The position is padded to six decimal digits, so 12 becomes 000012. Only this start is
  // compared; what follows the semicolon is left open.
  EXPECT_EQ(error.position_text.substr(0, 11), "tab=000012;");

  // A later error replaces the first.
  record.SetPSRuntimeError(&e.Container(), 0x47000017, "second", "", 3);
  // A message that is not empty is stored as it is, without the code in front.
  EXPECT_EQ(record.Get().text, "second");
  EXPECT_EQ(record.Get().code, 0x47000017u);
}

TEST(RuntimeErrorRecord, AdapterRecordsAndAnswersTheCode) {
  Environment env;
  Emulation e(env);
  PostScript::InterpretErrorCallbackHandler* handler = e.Container().GetInterpretErrorHandler();
  ASSERT_NE(handler, nullptr);
  // The handler answers with the code it was given and also leaves the error in the emulation's
  // own record, which the next lines read.
  EXPECT_EQ(handler->OnInterpretError(0x47000042, "stack overflow", "", 99), 0x47000042u);
  EXPECT_EQ(e.Private().RuntimeError().Get().text, "stack overflow");
  EXPECT_EQ(e.Private().RuntimeError().Get().source_position, 99u);
}

TEST(RuntimeErrorScreen, StackEntriesAreLabelledTopFirst) {
  Environment env;
  Emulation e(env);
  PostscriptRuntimeError::Snapshot error;
  error.code = 1;
  error.text = "bad";
  error.position_text = "tab=000001; op=0x0000 ()";
  error.call_stack_text = "a-> b-> c";
  error.stack_entries = {"top", "middle", "bottom"};
  ShowRuntimeError(e.Container(), error);
  EXPECT_EQ(sysstate_get(), SYSSTATE_ALERT);
  const auto items = vemtic::display::GraphicController::Of(e.Container())->GetDownloadItems();
  // The number in a stack label counts down from the depth: with three entries, index 0 is
  // labelled 3 and marked TOS, index 2 is labelled 1.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Runtime error", "bad"},          {"    position", "tab=000001; op=0x0000 ()"},
      {"    callstack", "a-> b-> c"},    {"    stack[3, TOS]", "top"},
      {"    stack[2]", "middle"},        {"    stack[1]", "bottom"}};
  // Must stop the test on a mismatch, since the loop indexes both lists with the size of items.
  ASSERT_EQ(items.size(), expected.size());
  for (size_t k = 0; k < items.size(); ++k) {
    EXPECT_EQ(items[k].section, expected[k].first);
    EXPECT_EQ(items[k].text, expected[k].second);
  }
}

// ---- the 96-byte record ----

TEST(PsOnlineRecord, LayoutIsByteExactAndHandlesAreUsedOnce) {
  psonline_value_record record;
  EXPECT_TRUE(psonline_record_set_name(&record, "speed"));
  record.type = kPsOnlineString;
  record.text = "fast";
  record.has_text = true;
  record.real_value = 2.5;
  record.inline_value = -3;
  // Taken as a starting value, because handles left over from elsewhere would make a fixed count
  // wrong.
  const size_t before = psonline_record_handles_in_use();
  uint8_t bytes[kPsOnlineRecordSize];
  ASSERT_EQ(psonline_record_encode(record, bytes), 0u);
  // The offsets checked here fill the record: a zero word at 0, the name from 4 up to 68, the type
  // at 68, the integer at 72, the text handle at 76, the double at 80 and two zero words at 88 and
  // 92.
  EXPECT_EQ(U32At(bytes, 0), 0u);
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 4), "speed");
  EXPECT_EQ(U32At(bytes, 68), 3u);
  EXPECT_EQ(static_cast<int32_t>(U32At(bytes, 72)), -3);
  EXPECT_NE(U32At(bytes, 76), 0u);
  double real = 0;
  std::memcpy(&real, bytes + 80, 8);
  EXPECT_EQ(real, 2.5);
  EXPECT_EQ(U32At(bytes, 88), 0u);
  EXPECT_EQ(U32At(bytes, 92), 0u);
  EXPECT_EQ(psonline_record_handles_in_use(), before + 1);

  psonline_value_record back;
  ASSERT_EQ(psonline_record_decode(bytes, sizeof bytes, &back), 0u);
  EXPECT_STREQ(back.name, "speed");
  EXPECT_EQ(back.text, "fast");
  EXPECT_TRUE(back.has_text);
  // Decoding took the text and released its handle, so the count is back where it was before
  // encoding.
  EXPECT_EQ(psonline_record_handles_in_use(), before);
  // The same bytes again: the handle is gone, the text is not handed out twice.
  ASSERT_EQ(psonline_record_decode(bytes, sizeof bytes, &back), 0u);
  // The first decode left has_text true in this same object, so a repeated decode has to clear it
  // and still succeed.
  EXPECT_FALSE(back.has_text);
  EXPECT_EQ(psonline_record_decode(bytes, 95, &back), 0x4700002du);
}

TEST(PsOnlineRecord, NamesOf64CharactersDoNotFit) {
  psonline_value_record record;
  // 63 characters and the terminating zero fill the 64-byte name field exactly.
  EXPECT_TRUE(psonline_record_set_name(&record, std::string(63, 'n').c_str()));
  EXPECT_EQ(std::strlen(record.name), 63u);
  EXPECT_FALSE(psonline_record_set_name(&record, std::string(64, 'n').c_str()));
  EXPECT_EQ(std::strlen(record.name), 63u);
}

// ---- variable changes for the master ----

struct PsOnlineQueue {
  // Each message holds one record. Four slots are just enough for the four changes of the type
  // test, and the fifth change in the full-queue test finds no room.
  mqd_t q = msgQCreate("/qid_psonline_send", 4, 96, 0);
  ~PsOnlineQueue() { mq_close(q); }
  // A timeout of 0 keeps the receive from waiting, so the loop ends once the queue is empty.
  // Decoding also releases the text handles, which the handle count in the full-queue test relies
  // on.
  std::vector<psonline_value_record> Drain() {
    std::vector<psonline_value_record> out;
    uint8_t bytes[kPsOnlineRecordSize];
    int n;
    while ((n = msgQReceive(q, bytes, sizeof bytes, 0)) > 0) {
      psonline_value_record r;
      if (psonline_record_decode(bytes, static_cast<size_t>(n), &r) == 0) out.push_back(r);
    }
    return out;
  }
};

TEST(VariableAdapter, ChangesBecomeQueueRecordsByType) {
  Environment env;
  Emulation e(env);
  PostScript::VariableCallbackHandler* handler = e.Container().GetVariableHandler();
  ASSERT_NE(handler, nullptr);
  PsOnlineQueue queue;
  handler->OnVariableChanged("flag", PostScript::GenericValue::Boolean(true));
  handler->OnVariableChanged("count", PostScript::GenericValue::Integer(-7));
  handler->OnVariableChanged("speed", PostScript::GenericValue::Real(1.5f));
  handler->OnVariableChanged("title", PostScript::GenericValue::String("hello"));
  auto records = queue.Drain();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].type, 4u);
  EXPECT_EQ(records[0].inline_value, 1);
  EXPECT_EQ(records[1].type, 1u);
  EXPECT_EQ(records[1].inline_value, -7);
  EXPECT_EQ(records[2].type, 2u);
  // 1.5 has an exact float form, so widening it to double allows a plain comparison.
  EXPECT_EQ(records[2].real_value, 1.5);
  EXPECT_EQ(records[3].type, 3u);
  EXPECT_EQ(records[3].text, "hello");

  // Values the master cannot read and names that do not fit are not sent.
  handler->OnVariableChanged("list", PostScript::GenericValue::NewArray());
  handler->OnVariableChanged(std::string(64, 'n').c_str(), PostScript::GenericValue::Integer(1));
  EXPECT_TRUE(queue.Drain().empty());
}

TEST(VariableAdapter, FullQueueLosesTheChangeWithAMessage) {
  Environment env;
  Emulation e(env);
  PostScript::VariableCallbackHandler* handler = e.Container().GetVariableHandler();
  PsOnlineQueue queue;
  const size_t before = psonline_record_handles_in_use();
  for (int k = 0; k < 5; ++k) handler->OnVariableChanged("t", PostScript::GenericValue::String("x"));
  bool reported = false;
  for (const msg_record_t& r : env.messages->Records()) reported = reported || r.code == 0x4400013c;
  EXPECT_TRUE(reported);
  EXPECT_EQ(queue.Drain().size(), 4u);
  // Four handles come back through Drain; the count only matches if the change that was not queued
  // gave up its handle too.
  EXPECT_EQ(psonline_record_handles_in_use(), before);
}

// ---- variable names for the host ----

TEST(VariableTransfer, NamesEachFollowedByALineFeed) {
  // Declared ahead of the emulation so that it is destroyed after it, as the emulation is given a
  // pointer to it.
  struct Access : PostScript::VariableAccessCallbackHandler {
    std::vector<std::string> texts;
    void OnVariableAccess(const char* name, const PostScript::GenericValue&) override { texts.emplace_back(name); }
  } access;
  Environment env;
  Emulation e(env);
  CPSTab table;
  CPSVars& vars = *table.GetVars();
  for (const char* name : {"a", "hidden", "b"}) {
    int k = -1;
    vars.Add(name, &k);
    vars.SetType(k, PSVAR_INTEGER);
    // The variable named hidden gets scope 9 and the others 3; only the names with scope 3 turn up
    // in the result.
    vars.SetScope(k, std::string(name) == "hidden" ? 9 : 3, false);
  }
  e.Container().SetPSTab(&table);
  e.Private().SetCallbackHandler(&access);
  EXPECT_EQ(monitor_transfer_variable_names(e.Container()), 0u);
  EXPECT_TRUE(access.texts.empty());  // only with the external-variable flag
  e.Container().SetExternalVariableInterface(1);
  EXPECT_EQ(monitor_transfer_variable_names(e.Container()), 0u);
  // All names arrive joined in the name argument of a single call, not in one call per variable.
  ASSERT_EQ(access.texts.size(), 1u);
  EXPECT_EQ(access.texts[0], "a\nb\n");
  e.Container().RemoveCallbackHandler(PostScript::CallbackHandlerKind::VariableAccess);
  // The table is destroyed before the emulation, so the container must let go of it here.
  e.Container().SetPSTab(nullptr);
}

}  // namespace
