// The PS-online variable list, writes and queries: the exchanges of the list (MC, MR, MV, MA,
// MF), storing received values into the project's variables and external storage, the
// pending writes and queries, and the queue of external variables.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <sstream>
#include <vector>

#include "display_osal/display_osal.h"
#include "display_std_lib/clock.h"
#include "display_std_lib/logging.h"
#include "ps_cairo_test/release_fontconfig.h"
#include "syscheck/errorcode.h"
#include "terminal_fixture.h"
#include "vemtic_engine/PSTab.h"
#include "vemtic_engine/PSVars.h"
#include "vemtic_engine/TargetRuntime.h"
#include "vemtic_engine/psd.h"
#include "vemtic_source/psonline.h"
#include "vemtic_source/psonline_messages.h"

using terminal_test::Feed;
using terminal_test::Screen;

namespace {

const auto* const kRelease = ::testing::AddGlobalTestEnvironment(new ReleaseFontconfig);

std::vector<int32_t> g_pauses;
void RecordPause(int32_t ms) { g_pauses.push_back(ms); }

std::vector<std::string> g_called;
void Called(uint32_t valid, const char* text, uintptr_t argument) {
  g_called.push_back(std::to_string(valid) + ":" + text + ":" + std::to_string(argument));
}

struct Terminal : psonline {
  using psonline::psonline;
  void testsys_login() override { ++logins; }
  int logins = 0;
};

std::vector<uint32_t> Codes(const std::vector<msg_record_t>& records) {
  std::vector<uint32_t> codes;
  for (const auto& r : records) codes.push_back(r.code);
  return codes;
}

class PsOnlineListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    psonline::set_pause(RecordPause);
    g_pauses.clear();
    g_called.clear();
    term_.set_checksum_mode(kPsoChecksumNone);
    ASSERT_EQ(screen_.container->SetPSTab(&table_), 0u);
    vars_ = screen_.container->GetRuntimeVariables();
    ASSERT_NE(vars_, nullptr);
  }
  void TearDown() override { psonline::set_pause(nullptr); }
  int Declare(const char* name, uint32_t type, uint32_t scope = PSVAR_SCOPE_GLOBAL) {
    int index = -1;
    EXPECT_EQ(vars_->Add(name, &index), 0u);
    vars_->SetScope(index, scope, false);
    vars_->DeclareType(index, type);
    return index;
  }
  std::string Take() {
    std::string text = out_.str();
    out_.str("");
    return text;
  }
  // A list of a (Integer), b (String), c (Boolean) defined at the master.
  void DefineThree() {
    a_ = Declare("a", PSVAR_INTEGER);
    Declare("local", PSVAR_INTEGER, PSVAR_SCOPE_SCREEN);
    b_ = Declare("b", PSVAR_STRING);
    c_ = Declare("c", PSVAR_BOOLEAN);
    ASSERT_EQ(term_.newCPSVars(), 0u);
    term_.txreq_defcompllist();
    ASSERT_EQ(Take(), "\x1bMCa\tb\tc\r");
  }
  CPSTab table_{1024};
  Screen screen_;
  std::istringstream in_;
  std::ostringstream out_;
  Terminal term_{&in_, &out_, nullptr, screen_.container.get()};
  CPSVars* vars_ = nullptr;
  int a_ = -1, b_ = -1, c_ = -1;
};

TEST_F(PsOnlineListsTest, DefineReadAndPollTheList) {
  DefineThree();
  EXPECT_EQ(term_.defined_count(), 3u);
  EXPECT_FALSE(term_.changed());
  // No page erased since the count was saved: the read waits.
  Feed(term_, "\x1bmc\r");
  EXPECT_TRUE(term_.deferred_read());
  EXPECT_EQ(Take(), "");
  term_.txreq_readlist();
  EXPECT_EQ(Take(), "\x1bMR\r");
  Feed(term_, "\x1bmr-17\thello \x10I world\t1\r");
  EXPECT_EQ(vars_->GetInteger(a_), -17);
  EXPECT_STREQ(vars_->GetString(b_), "hello \t world");
  EXPECT_EQ(vars_->GetInteger(c_), 1);
  EXPECT_EQ(term_.list_state(), kListExchanging);
  EXPECT_EQ(Take(), "\x1bMV\r");
  // Changed values: "!" is the next entry; the second step leaves the defined entries.
  Feed(term_, "\x1bmv!hi\t\"0\r");
  EXPECT_STREQ(vars_->GetString(b_), "hi");
  EXPECT_EQ(vars_->GetInteger(c_), 1);
  EXPECT_EQ(Codes(screen_.messages->Records()), (std::vector<uint32_t>{kPsoBadPosition, kPsoBadPosition}));
  EXPECT_EQ(g_pauses, (std::vector<int32_t>{50, 5}));
  EXPECT_EQ(Take(), "\x1bMV\r");
  // A single empty field carries no value; the poll goes on.
  Feed(term_, "\x1bmv\r");
  EXPECT_EQ(Take(), "\x1bMV\r");
  Feed(term_, "\x1bmv 42\r");
  EXPECT_EQ(vars_->GetInteger(a_), 42);
  EXPECT_EQ(Take(), "\x1bMV\r");
  EXPECT_TRUE(Codes(screen_.messages->Records()).empty());
}

// A value from the master that the variable did not hold yet ends a frame's wait at once (as
// input does), so that the page shows it without waiting out the frame time; values that are
// there already, and answers without values, leave the frames paced.
TEST_F(PsOnlineListsTest, NewValuesFromTheMasterWakeTheWaitingFrame) {
  DefineThree();
  PsByteCodeInterpreter* interpreter = screen_.container->GetInterpreter();
  ASSERT_NE(interpreter, nullptr);
  semaphore* wake = interpreter->GetWakeSemaphore();
  // Taken as the frame wait takes it: several wake-ups count as one.
  auto woken = [wake] {
    const bool any = semTake(wake, 0) == 0;
    while (semTake(wake, 0) == 0) {
    }
    return any;
  };
  woken();
  term_.txreq_readlist();
  ASSERT_EQ(Take(), "\x1bMR\r");
  Feed(term_, "\x1bmr5\tx\t0\r");
  EXPECT_TRUE(woken());
  ASSERT_EQ(Take(), "\x1bMV\r");
  const struct {
    const char* answer;
    bool wakes;
  } cases[] = {
      {"\x1bmv 5\t!x\t!0\r", false},  // every value as it is
      {"\x1bmv\r", false},              // no value
      {"\x1bmv 6\r", true},             // a
      {"\x1bmv!y\r", true},             // b
      {"\x1bmv\"1\r", true},            // c
      {"\x1bmv\"1\r", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer + 1);
    Feed(term_, c.answer);
    EXPECT_EQ(woken(), c.wakes);
    EXPECT_EQ(Take(), "\x1bMV\r");
  }
  EXPECT_EQ(vars_->GetInteger(a_), 6);
  EXPECT_STREQ(vars_->GetString(b_), "y");
  EXPECT_EQ(vars_->GetInteger(c_), 1);
}

// A global declared without a type cannot take the master's values: the master hears of it (a
// report of priority error, which the cycle sends as ER) and the log says it, once per variable;
// the typed variables beside it take theirs and the poll goes on.
TEST_F(PsOnlineListsTest, AValueForAGlobalWithoutTypeIsReportedOnce) {
  a_ = Declare("a", PSVAR_INTEGER);
  const int untyped = Declare("u", PSVAR_NONE);
  ASSERT_EQ(term_.newCPSVars(), 0u);
  term_.txreq_defcompllist();
  ASSERT_EQ(Take(), "\x1bMCa\tu\r");
  vemtic::log::Capture log;
  term_.txreq_readlist();
  Take();
  Feed(term_, "\x1bmr5\t7\r");
  EXPECT_EQ(vars_->GetInteger(a_), 5);
  EXPECT_EQ(vars_->GetDeclaredType(untyped), static_cast<uint32_t>(PSVAR_NONE));
  EXPECT_EQ(Take(), "\x1bMV\r");
  Feed(term_, "\x1bmv 6\t!8\r");
  EXPECT_EQ(vars_->GetInteger(a_), 6);
  EXPECT_EQ(Take(), "\x1bMV\r");
  Feed(term_, "\x1bmv!9\r");
  EXPECT_EQ(Take(), "\x1bMV\r");
  const auto records = screen_.messages->Records();
  ASSERT_EQ(Codes(records), (std::vector<uint32_t>{PS_ERR_WRONG_TYPE}));
  EXPECT_EQ(records[0].flags & 0xF000u, MSG_PRIORITY_ERROR);
  EXPECT_EQ(log.Count(vemtic::log::Severity::error, "Value from Master u not applied"), 1u);
}

// The master's values reach the project's table only while no other thread holds it (the PS
// task reads it meanwhile).
TEST_F(PsOnlineListsTest, ValuesFromTheMasterWaitWhileAnotherThreadHoldsTheTable) {
  DefineThree();
  term_.txreq_readlist();
  ASSERT_EQ(Take(), "\x1bMR\r");
  std::promise<void> held, release;
  std::thread holder([&] {
    const bool taken = screen_.container->TakeVariableTableLock(0) == 0;
    EXPECT_TRUE(taken);
    held.set_value();
    release.get_future().wait();
    if (taken) screen_.container->GiveVariableTableLock();
  });
  held.get_future().wait();
  std::atomic<bool> stored{false};
  std::thread feeder([&] {
    Feed(term_, "\x1bmr5\tx\t0\r");
    stored = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(stored.load());
  release.set_value();
  feeder.join();
  holder.join();
  EXPECT_EQ(vars_->GetInteger(a_), 5);
  EXPECT_STREQ(vars_->GetString(b_), "x");
}

TEST_F(PsOnlineListsTest, RefusedAndUnrequestedAnswers) {
  DefineThree();
  for (int i = 1; i <= 12; ++i) {
    term_.txreq_defcompllist();
    Feed(term_, "\x1bmc\x07");
    EXPECT_EQ(term_.list_state(), kListBroken);
  }
  EXPECT_EQ(g_pauses, std::vector<int32_t>(10, 1000));
  EXPECT_EQ(term_.logins, 2);
  Feed(term_, "\x1bmc\r");  // not outstanding any more
  EXPECT_EQ(term_.mc_refusals(), 0u);
  EXPECT_EQ(term_.list_state(), kListBroken);
  const auto records = screen_.messages->Records();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records[0].code, kPsoRefused);
  EXPECT_EQ(vemtic::test::MessageStore::Info(records[0], 1), static_cast<uint32_t>('C'));
  // A negative ma marks the append refused.
  Take();
  term_.txreq_appendlist();
  EXPECT_EQ(Take(), "\x1bMCa\tb\tc\r") << "nothing new: the whole list";
  Declare("d", PSVAR_REAL);
  ASSERT_TRUE(term_.CheckIfNewVariableAvail());
  ASSERT_EQ(term_.appendCPSVars(), 0u);
  EXPECT_EQ(term_.list_count(), 4u);
  term_.txreq_appendlist();
  EXPECT_EQ(Take(), "\x1bMAd\r");
  Feed(term_, "\x1bma\r");
  EXPECT_EQ(term_.list_state(), kListExchanging);
}

TEST_F(PsOnlineListsTest, SequenceMismatchOfAnAnswerIsReported) {
  DefineThree();
  term_.set_sequence_mode(true);
  term_.set_sequence_counter(7);
  term_.txreq_readlist();
  EXPECT_EQ(Take(), "\x1bMR\t7\r");
  Feed(term_, "\x1bmr5\tx\t0\t8\r");
  EXPECT_EQ(vars_->GetInteger(a_), 0);
  EXPECT_EQ(Codes(screen_.messages->Records()), (std::vector<uint32_t>{kPsoSequence, kPsoHandlerResult}));
}

TEST_F(PsOnlineListsTest, RestartFreezesAndReleasesTheList) {
  DefineThree();
  term_.restart_lists(1);
  EXPECT_EQ(term_.list_state(), kListFrozen);
  EXPECT_EQ(term_.list_count(), 0u);
  term_.txreq_defcompllist();
  term_.txreq_updatelist();
  EXPECT_EQ(Take(), "");
  psonline_list_entry entry{};
  entry.index = a_;
  char text[] = "5";
  EXPECT_EQ(term_.store_list_value(entry, text), kPsoFrozen);
  term_.restart_lists(0);
  EXPECT_EQ(term_.list_state(), kListBroken);
  EXPECT_EQ(term_.store_list_value(entry, text), 0u);
  EXPECT_EQ(vars_->GetInteger(a_), 5);
}

TEST_F(PsOnlineListsTest, ForcedVariables) {
  DefineThree();
  term_.txreq_getforcelist();
  EXPECT_EQ(Take(), "\x1bMF\r");
  Feed(term_, "\x1bmf1\tother.name\r");
  EXPECT_EQ(vars_->GetForceList(), std::vector<std::string>{"other.name"});
  term_.txreq_getforcelist();
  Feed(term_, "\x1bmf0\t0\t0\t1\r");
  EXPECT_EQ(Codes(screen_.messages->Records()), std::vector<uint32_t>{kPsoHandlerResult});
}

TEST_F(PsOnlineListsTest, ExternalValuesByType) {
  int32_t word = 7;
  float real = 0;
  char text[kPsoStringStorage] = {};
  const struct {
    const char* in;
    uint32_t type;
    void* address;
    const char* expected;
  } cases[] = {
      {"1", kPsOnlineBoolean, &word, "1"},  {"yes", kPsOnlineBoolean, &word, "0"},
      {"-42", kPsOnlineInteger, &word, "-42"}, {"2.5", kPsOnlineReal, &real, "2.5"},
      {"abc", kPsOnlineString, text, "abc"},
  };
  for (const auto& c : cases) {
    term_.store_external_value(c.in, c.address, c.type);
    std::string got = c.address == &word ? std::to_string(word)
                      : c.address == &real ? (std::ostringstream() << real).str()
                                           : std::string(text);
    EXPECT_EQ(got, c.expected) << c.in;
  }
  const std::string long_text(1000, 'z');
  term_.store_external_value(long_text.c_str(), text, kPsOnlineString);
  EXPECT_EQ(std::strlen(text), kPsoStringStorage - 1);
}

TEST_F(PsOnlineListsTest, WritesAndTheirAnswers) {
  psonline_value_record r;
  psonline_record_set_name(&r, "speed");
  r.type = kPsOnlineReal;
  r.real_value = 2.5;
  r.callback = Called;
  ASSERT_EQ(term_.write_value(r), 0u);
  EXPECT_EQ(Take(), "\x1bMSspeed\t2.50000\r");
  term_.txreq_config();
  Feed(term_, "\x1b" "cfoversize\t1\r");
  ASSERT_EQ(term_.oversize(), 1);
  Take();
  ASSERT_EQ(term_.write_value(r), 0u);
  EXPECT_EQ(Take(), "\x1bMSspeed\t2\r");
  Feed(term_, "\x1bmsspeed\r");
  EXPECT_EQ(g_called, std::vector<std::string>{"1:speed:0"});
  Feed(term_, "\x1bmsspeed\x07");  // the second write is dropped without callback
  EXPECT_EQ(g_called.size(), 1u);
  Feed(term_, "\x1bmsspeed\r");
  EXPECT_EQ(Codes(screen_.messages->Records()), (std::vector<uint32_t>{kPsoNoWrite, kPsoHandlerResult}));
  // The login stops the value polling.
  term_.set_list_state(kListExchanging);
  psonline_value_record login;
  psonline_record_set_name(&login, "client.0.login");
  login.type = kPsOnlineString;
  login.has_text = true;
  login.text = "code";
  ASSERT_EQ(term_.write_value(login), 0u);
  EXPECT_EQ(Take(), "\x1bMSclient.0.login\tcode\r");
  EXPECT_EQ(term_.list_state(), kListDefining);
  // A value that would break the framing is not sent.
  login.text = "a\tb";
  EXPECT_NE(term_.write_value(login), 0u);
  EXPECT_EQ(Take(), "");
}

TEST_F(PsOnlineListsTest, QueriesRepeatUntilAnswered) {
  vemtic::ManualClock clock(1'000'000'000);
  vemtic::ScopedClock scoped(clock);
  int32_t value = 0;
  ASSERT_EQ(term_.add_query("engine.rpm", kPsOnlineInteger, &value, Called, 3), 0u);
  ASSERT_EQ(term_.add_query("engine.rpm", kPsOnlineInteger, &value, Called, 3), 0u);
  term_.txreq_query();
  EXPECT_EQ(Take(), "\x1bMOengine.rpm\r");
  clock.AdvanceMs(4000);
  term_.txreq_query();
  EXPECT_EQ(Take(), "");
  clock.AdvanceMs(1);
  term_.txreq_query();
  EXPECT_EQ(Take(), "\x1bMOengine.rpm\r");
  EXPECT_EQ(Codes(screen_.messages->Records()), std::vector<uint32_t>{kPsoQueryRepeated});
  Feed(term_, "\x1bmoengine.rpm\t1500\r");
  EXPECT_EQ(value, 1500);
  EXPECT_EQ(g_called, std::vector<std::string>{"1:engine.rpm:3"});
  Feed(term_, "\x1bmoengine.rpm\t1\r");
  EXPECT_EQ(Codes(screen_.messages->Records()), std::vector<uint32_t>{kPsoHandlerResult});
  // A select keeps its whole name and answers through its callback with the text.
  const std::string select = "?SELECT " + std::string(80, 'c');
  ASSERT_EQ(term_.add_query(select.c_str(), kPsOnlineString, nullptr, Called, 9), 0u);
  term_.txreq_query();
  EXPECT_EQ(Take(), "\x1bMO" + select + "\r");
  Feed(term_, "\x1bmo" + select.substr(0, 63) + "\t<t>\x10I</t>\r");
  EXPECT_EQ(g_called.back(), "1:<t>\t</t>:9");
}

// A name one byte too long for the list is refused with a code that logs and messages can name.
TEST_F(PsOnlineListsTest, TooLongNameIsRefusedWithANamedCode) {
  int32_t storage = 0;
  EXPECT_EQ(term_.add_list_entry(std::string(63, 'n').c_str(), kPsOnlineInteger, &storage, -1), 0u);
  const errorcode_t rc = term_.add_list_entry(std::string(64, 'n').c_str(), kPsOnlineInteger, &storage, -1);
  EXPECT_EQ(rc, 0x4b000044u);
  EXPECT_STREQ(errorcode_name(rc), "kPsoNameTooLong");
  EXPECT_EQ(errorcode_priority(rc), MSG_PRIORITY_ERROR);
  EXPECT_EQ(term_.list_count(), 1u);
}

TEST_F(PsOnlineListsTest, ExternalVariablesThroughTheirQueue) {
  term_.open_queues();
  // The queues share the user's queue memory (ulimit -q) with every other program.
  if (!term_.queues_open()) GTEST_SKIP() << "no room for the PS-online queues in the queue memory";
  int32_t storage = 0;
  ASSERT_EQ(term_.register_external_variable("ext.one", kPsOnlineInteger, &storage, Called), 0u);
  ASSERT_EQ(term_.register_external_variable("ext.one", kPsOnlineInteger, &storage, Called), 0u);
  EXPECT_EQ(term_.register_external_variable(std::string(64, 'n').c_str(), 1, &storage, nullptr), kPsoNameTooLong);
  EXPECT_EQ(term_.register_external_variable("ext.two", 1, nullptr, nullptr), kPsoNoAddress);
  term_.CheckandAddExternal();
  ASSERT_EQ(term_.list_count(), 1u);
  EXPECT_EQ(term_.list_entry(0).external, 1);
  EXPECT_EQ(term_.list_entry(0).index, -1);
  EXPECT_EQ(psonline_record_handles_in_use(), 0u);
  term_.txreq_defcompllist();
  EXPECT_EQ(Take(), "\x1bMCext.one\r");
  term_.txreq_readlist();
  Feed(term_, "\x1bmr77\r");
  EXPECT_EQ(storage, 77);
  EXPECT_EQ(g_called, std::vector<std::string>{"1:ext.one:0"});
}

}  // namespace

namespace {

// Another thread holds the list lock: a frame is not handled without it, and a restart for a
// removed table freezes the list all the same.
TEST_F(PsOnlineListsTest, LockNotHadDropsTheFrameAndStillFreezes) {
  DefineThree();
  std::atomic<bool> held{false}, release{false};
  std::thread holder([&] {
    std::lock_guard<std::recursive_timed_mutex> hold(term_.lock_for_test());
    held = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  term_.txreq_readlist();
  Feed(term_, "\x1bmr5\tx\t1\r");
  EXPECT_EQ(vars_->GetInteger(a_), 0);
  const auto records = screen_.messages->Records();
  ASSERT_EQ(Codes(records), std::vector<uint32_t>{kPsoHandlerResult});
  EXPECT_EQ(vemtic::test::MessageStore::Info(records[0], 0), 0xFFFFFFFFu);
  term_.restart_lists(1);
  EXPECT_EQ(term_.list_state(), kListFrozen);
  release = true;
  holder.join();
}

// A queued record whose handles are no longer in the table is dropped and reported.
TEST_F(PsOnlineListsTest, RecordWithUnknownHandlesIsDropped) {
  term_.open_queues();
  if (!term_.queues_open()) GTEST_SKIP() << "no room for the PS-online queues in the queue memory";
  psonline_value_record r;
  psonline_record_set_name(&r, "lost");
  r.type = kPsOnlineString;
  r.has_text = true;
  r.text = "gone";
  uint8_t bytes[kPsOnlineRecordSize];
  ASSERT_EQ(psonline_record_encode(r, bytes), 0u);
  psonline_value_record taken;
  ASSERT_EQ(psonline_record_decode(bytes, sizeof bytes, &taken), 0u);  // the handle is used up
  const mqd_t queue = msgQCreate("/qid_psonline_send", 100, kPsOnlineRecordSize, 0);
  ASSERT_NE(queue, 0);
  ASSERT_EQ(msgQSend(queue, bytes, sizeof bytes, 5, 0), 0);
  mq_close(queue);
  screen_.messages->Records();
  term_.txreq_writeonce();
  EXPECT_EQ(Take(), "");
  EXPECT_EQ(Codes(screen_.messages->Records()), std::vector<uint32_t>{kPsoQueueSend});
}

}  // namespace

namespace {

// A select of the project goes out as a query named by its parts and comes back to the
// target runtime: the text with kind 1, a refusal with kind 0.
TEST_F(PsOnlineListsTest, ProjectSelectsTravelAsQueries) {
  psonline_register_terminal(&term_);
  TargetRuntime::SetSelectSender(&psonline_select_sender);
  TargetRuntime::TargetDatabaseCallbackHandler handler;
  ASSERT_EQ(handler.OnSqlSelectEncountered(4, "parts", "a,b", "x=1", ""), 0u);
  ASSERT_EQ(handler.OnSqlSelectEncountered(5, "more", "c", "y=2", ""), 0u);
  term_.txreq_query();
  const std::string first = "?SELECT a,b\vFROM parts\vINTO S4\vWHERE x=1";
  const std::string second = "?SELECT c\vFROM more\vINTO S5\vWHERE y=2";
  EXPECT_EQ(Take(), "\x1bMO" + first + "\r\x1bMO" + second + "\r");
  Feed(term_, "\x1bmo" + first + "\t<table/>\r");
  Feed(term_, "\x1bmo" + second + "\x07");
  EXPECT_EQ(screen_.container->GetTargetRuntime()->PendingCount(), 2u);
  psonline_register_terminal(nullptr);
  TargetRuntime::SetSelectSender(nullptr);
  EXPECT_EQ(psonline_select_sender(6, "t", "c", "w"), kPsoFieldCount);
}

}  // namespace
