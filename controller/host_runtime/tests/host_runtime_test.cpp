// The host run-time's services, called through the core table and the linked functions as the
// module calls them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ctl_host/host_runtime.h"
#include "ctl_host/machine_data.h"
#include "ctl_host/temp_dir.h"

namespace {

using ctl_host::Area;
using ctl_host::Call;
using ctl_host::HostRuntime;
using ctl_rt::SlotOf;
namespace slot = ctl_rt::slot;

using ctl_host::TempDir;

// Checks the simulated run-time by calling it the way a module does, through slots of the core
// table or linked functions, and then reading the outcome from the run-time object. Each fixture
// test gets a fresh directory, run-time and table pointer, so created tasks, queued frames and
// programmed answers do not carry over. Task bodies are plain functions without arguments, so they
// report through file-level globals that a test must reset before it advances the clock. Time
// passes only through advancing, waiting or busy reads. The grid and power-cycle tests use no
// fixture because they build their own objects.
class Runtime : public ::testing::Test {
 protected:
  TempDir dir_;
  // The order of the members matters: the directory must exist before the run-time is given its
  // path, the table pointer needs the finished run-time, and destruction in reverse order ends the
  // run-time before its directory.
  HostRuntime rt_{HostRuntime::Options{dir_.path()}};
  const ma_appif_core_t* core_ = &rt_.CoreTable();
};

// ---- tasks and clock ------------------------------------------------------------------------------

std::vector<std::string>* g_trace = nullptr;
// The event task is given this byte's address, so a plain assignment between two advances is
// enough to change its trigger level.
uint8_t g_trigger = 0;
// The trace functions write through g_trace without a null check, so a test must point it at a
// live vector before any of these bodies can run.
void TraceA() { g_trace->push_back("A"); }
void TraceB() { g_trace->push_back("B"); }
void TraceC() {
  g_trace->push_back("C");
  g_trigger = 1;  // a higher-priority task sets the trigger of a lower one
}
void TraceD() { g_trace->push_back("D"); }

// Four tasks cover the three ways an activation is decided: periods of 10, 5 and 20 ms, and a
// trigger byte for the task with period 0. The last argument of the create call is the priority,
// and a larger number runs first. The bodies only append a letter, so the trace shows both which
// tasks ran and in what order.
TEST_F(Runtime, TasksRunByPeriodTriggerEdgeAndPriority) {
  std::vector<std::string> trace;
  g_trace = &trace;
  g_trigger = 0;
  auto create = SlotOf<slot::kTaskCreate>(core_);
  auto body = SlotOf<slot::kTaskBodyInstall>(core_);
  create(0, "slow", 0, 10, nullptr, 5);
  create(1, "fast", 0, 5, nullptr, 9);
  create(2, "setter", 0, 20, nullptr, 7);
  create(3, "event", 0, 0, &g_trigger, 6);
  ASSERT_EQ(body(0, "a", TraceA), 0);
  ASSERT_EQ(body(1, "b", TraceB), 0);
  ASSERT_EQ(body(2, "c", TraceC), 0);
  ASSERT_EQ(body(3, "d", TraceD), 0);

  // A periodic task is first due in the first millisecond, not after one whole period, so all
  // three periodic tasks run at t = 1.
  rt_.AdvanceMs(1);
  // Priority 9, 7, then 6 (triggered by 7 within the same millisecond), then 5.
  EXPECT_EQ(trace, (std::vector<std::string>{"B", "C", "D", "A"}));
  trace.clear();
  rt_.AdvanceMs(20);  // up to t = 21
  // The fast task runs at 6, 11, 16 and 21, the slow one at 11 and 21, and the setter at 21. By
  // millisecond that gives B, then B A, then B, then B C A.
  EXPECT_EQ(trace, (std::vector<std::string>{"B", "B", "A", "B", "B", "C", "A"}));
  // The trigger stayed set: no new edge, no new activation.
  EXPECT_EQ(rt_.Task(3).activations, 1u);
  g_trigger = 0;
  // The run-time has to see the trigger low for a millisecond before it can see a rising edge.
  // Without this step, setting the byte to 0 and back to 1 would go unnoticed and the count would
  // stay at 1.
  rt_.AdvanceMs(1);
  g_trigger = 1;
  rt_.AdvanceMs(1);
  EXPECT_EQ(rt_.Task(3).activations, 2u);
  // The vector is local to this test, so the global must not keep pointing at it afterwards.
  g_trace = nullptr;
}

TEST_F(Runtime, BodyOfAnUncreatedTaskIsRefused) {
  // Number 2 can be created, as the previous test does, but has not been here. Number 7 is refused
  // by the create call too, so it fails for its number and not just for a missing create.
  EXPECT_NE(SlotOf<slot::kTaskBodyInstall>(core_)(2, "x", TraceA), 0);
  EXPECT_NE(SlotOf<slot::kTaskBodyInstall>(core_)(7, "x", TraceA), 0);
  EXPECT_EQ(SlotOf<slot::kTaskCreate>(core_)(7, "x", 0, 5, nullptr, 1), -1);
}

int32_t g_cycle_seen = -1;
// A body has no parameters, so it reaches the run-time through Current(). The cycle time has to be
// read from inside the task, because the same slot answers 0 outside one.
void ReadCycle() { g_cycle_seen = SlotOf<slot::kTaskCycleMs>(&HostRuntime::Current()->CoreTable())(); }

TEST_F(Runtime, ClocksFollowTheSimulatedMillisecond) {
  SlotOf<slot::kTaskCreate>(core_)(0, "t", 0, 15, nullptr, 1);
  SlotOf<slot::kTaskBodyInstall>(core_)(0, "t", ReadCycle);
  // The task with period 15 runs within this span and leaves its cycle time in g_cycle_seen, while
  // all the clocks move by the same 1234 ms.
  rt_.AdvanceMs(1234);
  EXPECT_EQ(SlotOf<slot::kRealTimeClockMs>(core_)(), 1234u);
  EXPECT_EQ(SlotOf<slot::kProcessTimeMs>(core_)(), 1234u);
  EXPECT_EQ(SlotOf<slot::kMicroseconds>(core_)(), 1234000u);
  EXPECT_EQ(g_cycle_seen, 15);
  EXPECT_EQ(SlotOf<slot::kTaskCycleMs>(core_)(), 0);  // outside any task
  // The calendar starts at 1592352000 and counts whole seconds, so 1234 ms add 1.
  EXPECT_EQ(SlotOf<slot::kCalendarSeconds>(core_)(0), 1592352000u + 1u);
  // Waiting moves the clock instead of sleeping.
  EXPECT_EQ(sysClkRateGet(), 1000);
  // At 1000 ticks per second a delay of 500 ticks is 500 ms, which takes the clock from 1234 to
  // 1734.
  EXPECT_EQ(taskDelay(500), 0);
  EXPECT_EQ(rt_.NowMs(), 1734u);
}

// A low-priority task that polls the clock until 5 ms have passed, and a high-priority one that
// counts its activations.
int g_high_runs = 0;
void CountHigh() { ++g_high_runs; }
// The loop ends only because reading the clock moves it. With a clock that stands still between
// advances, the difference would stay 0 and the body would never return, so the busy clock must be
// set before this body runs.
void PollFiveMs() {
  auto clock = SlotOf<slot::kMicroseconds>(&HostRuntime::Current()->CoreTable());
  const uint64_t start = clock();
  while (clock() - start < 5000) {
  }
}
// Has no exit of its own, so only an exception thrown from inside the clock read can end it.
void PollForever() {
  auto clock = SlotOf<slot::kMicroseconds>(&HostRuntime::Current()->CoreTable());
  for (;;) clock();
}

TEST_F(Runtime, BusyClockMovesWithEveryReadAndLetsHigherPrioritiesRun) {
  g_high_runs = 0;
  SlotOf<slot::kTaskCreate>(core_)(0, "high", 0, 1, nullptr, 9);
  SlotOf<slot::kTaskCreate>(core_)(3, "low", 0, 100, nullptr, 2);
  SlotOf<slot::kTaskBodyInstall>(core_)(0, "h", CountHigh);
  SlotOf<slot::kTaskBodyInstall>(core_)(3, "l", PollFiveMs);
  // Must come before the advance that starts the polling body, since that is what makes its clock
  // reads move time.
  rt_.SetBusyClock(50, 1000);
  rt_.AdvanceMs(1);  // both due: high first, then low polls for 5 ms
  // The low task starts at 1 ms and polls for 5000 microseconds, so a single advance of 1 ms ends
  // at 6 ms. The high task ran at 1 and again at 2, 3, 4, 5 and 6, which makes six activations.
  EXPECT_EQ(rt_.NowMs(), 6u);
  EXPECT_EQ(g_high_runs, 6) << "one activation per millisecond while the low task polled";
  const int before = g_high_runs;
  EXPECT_EQ(taskDelay(3), 0);  // outside any task: only the clock moves
  // The high task has a period of 1 ms and would have been due three times during this delay. A
  // wait made outside a task moves the clock from 6 to 9 without running anything.
  EXPECT_EQ(g_high_runs, before);
  EXPECT_EQ(rt_.NowMs(), 9u);
}

TEST_F(Runtime, WatchdogStopsARunawayActivation) {
  SlotOf<slot::kTaskCreate>(core_)(3, "low", 0, 100, nullptr, 2);
  SlotOf<slot::kTaskBodyInstall>(core_)(3, "l", PollForever);
  // The second argument is the limit for one activation. The polling body never returns, so
  // without the limit the advance below would not return either.
  rt_.SetBusyClock(100, 250);
  // A catch block is used so that the fields of the exception can be checked as well as its type:
  // which task was stopped, and 251 ms for a limit of 250.
  try {
    rt_.AdvanceMs(1);
    ADD_FAILURE() << "the activation was not stopped";
  } catch (const HostRuntime::WatchdogExpired& e) {
    EXPECT_EQ(e.task, 3);
    EXPECT_EQ(e.ms, 251u);
  }
}

TEST_F(Runtime, UserTimeSetsTheSimulatedCalendarOnly) {
  const time_t host_before = std::time(nullptr);
  EXPECT_EQ(usertime_set_date("2024-2-29"), 0);
  EXPECT_EQ(usertime_set_time("13:14:15"), 0);
  // Date and time are set by two separate calls, and this one value has to contain both. It is
  // taken apart with gmtime_r, so the time zone of the host does not shift the result.
  const time_t set = static_cast<time_t>(SlotOf<slot::kCalendarSeconds>(core_)(0));
  struct tm t {};
  gmtime_r(&set, &t);
  EXPECT_EQ(t.tm_year + 1900, 2024);
  EXPECT_EQ(t.tm_mon + 1, 2);
  EXPECT_EQ(t.tm_mday, 29);
  EXPECT_EQ(t.tm_hour, 13);
  EXPECT_EQ(t.tm_min, 14);
  EXPECT_EQ(t.tm_sec, 15);
  rt_.AdvanceMs(2000);
  EXPECT_EQ(SlotOf<slot::kCalendarSeconds>(core_)(0), static_cast<uint32_t>(set) + 2);
  // Setting the simulated date must leave the host's own clock alone. The five seconds leave room
  // for a slow test run.
  EXPECT_LE(std::labs(std::time(nullptr) - host_before), 5);

  // Covers a leap day in a year without one, a month past 12, a missing field, text that is no
  // number, and characters left over after a complete date.
  for (const char* bad : {"2023-2-29", "2024-13-1", "2024-1", "x", "2024-1-1junk"})
    EXPECT_NE(usertime_set_date(bad), 0) << bad;
  for (const char* bad : {"24:00:00", "1:60:0", "1:2", ""}) EXPECT_NE(usertime_set_time(bad), 0) << bad;
  EXPECT_NE(usertime_set_time(nullptr), 0);
}

// ---- call log and programmed results ----------------------------------------------------------------

TEST_F(Runtime, EveryCallIsLoggedAndCanBeAnsweredByTheTest) {
  // 3 is the number of the task-create slot. The rule sees every such call: a value returned here
  // becomes the result of the call, while nullopt hands the call on to the run-time.
  rt_.Program(3, [](const Call& c) -> std::optional<int64_t> {
    if (c.Text(1) == "refused") return 42;
    return std::nullopt;
  });
  EXPECT_EQ(SlotOf<slot::kTaskCreate>(core_)(1, "refused", 0, 5, nullptr, 3), 42);
  EXPECT_FALSE(rt_.Task(1).created);  // a programmed answer skips the run-time's own work
  EXPECT_EQ(SlotOf<slot::kTaskCreate>(core_)(1, "fine", 0, 5, nullptr, 3), 0);
  EXPECT_TRUE(rt_.Task(1).created);

  // Linked functions have no slot number, so they are programmed and looked up in the log by name.
  rt_.Program("iec_vars_get_data", [](const Call&) -> std::optional<int64_t> { return 9; });
  void* data = nullptr;
  EXPECT_EQ(iec_vars_get_data("MXTriggerEventTask", &data, nullptr), 9);
  // The programmed 9 replaces the whole look-up, so the output pointer is never written and keeps
  // its null.
  EXPECT_EQ(data, nullptr);

  const auto creates = rt_.CallsTo(3);
  // The answered call and the one passed on are both logged, with the result the caller got.
  // Arguments are counted from 0, so Int(3) is the period of 5.
  ASSERT_EQ(creates.size(), 2u);
  EXPECT_EQ(creates[0].Int(0), 1);
  EXPECT_EQ(creates[0].Text(1), "refused");
  EXPECT_EQ(creates[0].Int(3), 5);
  EXPECT_EQ(creates[0].result, 42);
  ASSERT_EQ(rt_.CallsTo("iec_vars_get_data").size(), 1u);
  EXPECT_EQ(rt_.CallsTo("iec_vars_get_data")[0].Text(0), "MXTriggerEventTask");

  // The log is emptied first, because switching recording off is not shown to remove entries, and
  // earlier calls would make the empty check fail.
  rt_.ClearCalls();
  rt_.SetRecording(false);
  SlotOf<slot::kRealTimeClockMs>(core_)();
  EXPECT_TRUE(rt_.Calls().empty());
}

// ---- messages -------------------------------------------------------------------------------------

TEST_F(Runtime, MessagesRaiseClearAndAcknowledgeEntriesOfTheOwnList) {
  auto put = SlotOf<slot::kMessagePut>(core_);
  const uint32_t own = SlotOf<slot::kOwnMessageOwner>(core_)();
  // The fifth argument selects the action: 0 raises, 1 clears and 8 acknowledges. The last two are
  // the values stored with the entry. A clear or an acknowledgement finds its entry by code, so
  // these four puts leave two entries.
  put(0x8500A38A, 0x80000000, 0x5000000, 0x4000, 0, 57, 120);
  put(0x8500A39D, 0x80000000, 0x5000000, 0xA000, 0, 1, 2);
  put(0x8500A38A, 0x80000000, 0x5000000, 0x4000, 1, 58, 121);  // cleared with new values
  put(0x8500A39D, 0x80000000, 0x5000000, 0xA000, 8, 0, 0);     // acknowledged

  int32_t w[5];
  ASSERT_EQ(SlotOf<slot::kMessageListState>(core_)(own, &w[0], &w[1], &w[2], &w[3], &w[4]), 0);
  EXPECT_EQ(w[0], 2);  // total
  EXPECT_EQ(w[1], 1);  // acknowledged, still active
  EXPECT_EQ(w[2], 1);  // cleared
  EXPECT_EQ(w[3], 0);
  EXPECT_EQ(w[4], 1);

  uint32_t class_word = 0, owner = 0, code = 0, further = 0;
  // This slot answers the other way round from the list state: nonzero means an entry was found
  // and 0 means the index is past the end. Outputs that are not wanted are passed as null.
  ASSERT_NE(SlotOf<slot::kMessageListEntry>(core_)(0, &class_word, &owner, nullptr, nullptr, &code, &further, nullptr),
            0);
  EXPECT_EQ(code, 0x8500A38Au);
  EXPECT_EQ(owner, own);
  // The put's 0x80000000, 0x5000000 and 0x4000 together make 0x85004000, and the clear adds bit
  // 0x1.
  EXPECT_EQ(class_word, 0x85004001u);
  // 58 came with the clear and has replaced the 57 of the raise.
  EXPECT_EQ(further, 58u);
  EXPECT_EQ(SlotOf<slot::kMessageListEntry>(core_)(2, &class_word, &owner, nullptr, nullptr, &code, &further, nullptr),
            0);

  // Line lists by name.
  uint32_t can1 = 0;
  EXPECT_EQ(SlotOf<slot::kMessageLineHandle>(core_)(&can1, "CAN1"), 0);
  EXPECT_NE(SlotOf<slot::kMessageLineHandle>(core_)(&can1, "CAN9"), 0);
  // Added straight to the list because puts go to the module's own owner. After the two entries
  // above it has index 2, which the acknowledgement below uses.
  rt_.Messages().entries.push_back({0x1234, 0x90003000, can1, 0, 0});
  EXPECT_EQ(SlotOf<slot::kMessageAcknowledge>(core_)(can1, 2), 0);
  // An acknowledgement is recorded as bit 0x8 of the class word, next to the 0x1 that marks a
  // cleared entry.
  EXPECT_EQ(rt_.Messages().entries[2].class_word & 0x8u, 0x8u);
  EXPECT_NE(SlotOf<slot::kMessageAcknowledge>(core_)(can1, 0), 0);  // an entry of another owner
  EXPECT_NE(SlotOf<slot::kMessageListState>(core_)(0xBAD, &w[0], &w[1], &w[2], &w[3], &w[4]), 0);
}

TEST_F(Runtime, BoundedMessageListDropsItsOldestEntriesAndLogsNoPuts) {
  auto put = SlotOf<slot::kMessagePut>(core_);
  put(1, 0x80000000, 0, 0xA000, 0, 0, 0);
  rt_.Messages().Bound(3);
  // Taken after Bound, so it is the storage of the bounded list. The same capacity at the end
  // shows that the later puts did not make it grow.
  const size_t capacity = rt_.Messages().entries.capacity();
  for (uint32_t code = 2; code <= 6; ++code) {
    put(code, 0x80000000, 0, 0xA000, 0, code, 0);
    put(code, 0x80000000, 0, 0xA000, 1, code, 0);
  }
  // The existing entry of code 6 is already cleared, so this raise adds a second one instead of
  // reopening it. The list held 4, 5 and 6; the new entry pushes out 4 and leaves 5, the cleared 6
  // and the new 6.
  put(6, 0x80000000, 0, 0xA000, 0, 60, 0);  // a new raise of code 6 after its clear
  const auto& entries = rt_.Messages().entries;
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].code, 5u);
  EXPECT_EQ(entries[1].code, 6u);
  EXPECT_EQ(entries[1].class_word & 0x1u, 0x1u);  // cleared
  EXPECT_EQ(entries[2].value1, 60u);
  EXPECT_EQ(entries.capacity(), capacity);  // no storage of its own per put
  EXPECT_TRUE(rt_.Messages().puts.empty());
  // The count goes on although the puts themselves are not kept: one before the bound, ten in the
  // loop and one after it make 12.
  EXPECT_EQ(rt_.Messages().put_count, 12u);
}

// ---- correction values -------------------------------------------------------------------------------

lzs_mem_t IntHolder(int32_t v) {
  lzs_mem_t h{};
  // The integer goes into the first four bytes of the holder; whatever else it has stays zero from
  // the initialisation above.
  ctl_rt::StoreU32(h.bytes, static_cast<uint32_t>(v));
  return h;
}

TEST_F(Runtime, CorrectionValuesTakeTheirDefaultAndRefuseValuesOutOfRange) {
  const lzs_mem_t def = IntHolder(10), min = IntHolder(0), max = IntHolder(100);
  // Configuring takes a pointer to the cell, while writing takes the cell's number. Both mean cell
  // 74 of bank 1 here, so the pointer must come from the run-time's own memory.
  uint8_t* cell = rt_.Memory().Cell(Area::D, 1, 74);
  // Type 7 is used for integers held in the D area. The cell takes the default of 10 at once,
  // before any write.
  ASSERT_EQ(SlotOf<slot::kCorrectionConfigure>(core_)(7, cell, &def, &min, &max, 0x8000), 0);
  EXPECT_EQ(rt_.Memory().ReadInt(Area::D, 1, 74), 10);

  const lzs_mem_t ok = IntHolder(55), high = IntHolder(101);
  EXPECT_EQ(SlotOf<slot::kCorrectionWrite>(core_)(74, 7, &ok, 0), 0);
  EXPECT_EQ(rt_.Memory().ReadInt(Area::D, 1, 74), 55);
  // 101 is one above the configured maximum of 100. A refused write is not cut down to the limit;
  // the cell keeps its 55.
  EXPECT_NE(SlotOf<slot::kCorrectionWrite>(core_)(74, 7, &high, 0), 0);
  EXPECT_EQ(rt_.Memory().ReadInt(Area::D, 1, 74), 55);
  // Configuring again keeps the stored value.
  ASSERT_EQ(SlotOf<slot::kCorrectionConfigure>(core_)(7, cell, &def, &min, &max, 0x8000), 0);
  EXPECT_EQ(rt_.Memory().ReadInt(Area::D, 1, 74), 55);

  // A boolean lives in the X area; wrong areas, types and cells are refused.
  lzs_mem_t on{};
  on.bytes[0] = 1;
  // Type 1 is the boolean, and its number counts cells of the X area, so no pointer to the cell is
  // needed to find it.
  EXPECT_EQ(SlotOf<slot::kCorrectionWrite>(core_)(128, 1, &on, 0), 0);
  EXPECT_EQ(rt_.Memory().ReadByte(Area::X, 1, 128), 1);
  EXPECT_NE(SlotOf<slot::kCorrectionConfigure>(core_)(1, cell, &on, &on, &on, 0x8000), 0);    // a D cell for a bool
  EXPECT_NE(SlotOf<slot::kCorrectionConfigure>(core_)(7, &on, &def, &min, &max, 0x8000), 0);  // not run-time memory
  // Cell numbers 0 and 2049 lie outside the range a write accepts, and type 3 in the last check is
  // not a type it accepts.
  EXPECT_NE(SlotOf<slot::kCorrectionWrite>(core_)(0, 7, &ok, 0), 0);
  EXPECT_NE(SlotOf<slot::kCorrectionWrite>(core_)(2049, 7, &ok, 0), 0);
  EXPECT_NE(SlotOf<slot::kCorrectionWrite>(core_)(5, 3, &ok, 0), 0);
}

// ---- CAN ------------------------------------------------------------------------------------------

TEST_F(Runtime, CanFramesQueuePerLine) {
  rt_.Can().Push(1, 0x18FEF100, {1, 2, 3});
  rt_.Can().Push(1, 0x0CF00400, {9});
  rt_.Can().Push(2, 0x123, {});
  // The flag starts at 7, a value the slot does not produce, so both the 1 for a received frame
  // and the 0 for an empty queue must really have been written.
  uint32_t id = 0, flag = 7;
  can_message_t frame{};
  auto receive = SlotOf<slot::kCanReceive>(core_);
  EXPECT_NE(receive(1, &id, &frame, &flag), 0);
  EXPECT_EQ(id, 0x18FEF100u);
  EXPECT_EQ(frame.length, 3);
  EXPECT_EQ(frame.data[2], 3);
  EXPECT_EQ(flag, 1u);
  EXPECT_NE(receive(1, &id, &frame, &flag), 0);
  EXPECT_EQ(id, 0x0CF00400u);
  EXPECT_EQ(receive(1, &id, &frame, &flag), 0);
  EXPECT_EQ(flag, 0u);
  EXPECT_EQ(receive(3, &id, &frame, &flag), 0);

  can_message_t out{};
  out.flags = 17;
  out.length = 2;
  out.data[0] = 0xAB;
  EXPECT_EQ(SlotOf<slot::kCanSend>(core_)(2, 0x18EAFF00, &out), 0);
  ASSERT_EQ(rt_.Can().SentOn(2).size(), 1u);
  EXPECT_EQ(rt_.Can().SentOn(2)[0].id, 0x18EAFF00u);
  EXPECT_EQ(rt_.Can().SentOn(2)[0].message.data[0], 0xAB);

  // The key is the line and the module number that the call passes first. Of the three values, the
  // first becomes the result of the call and the other two its state and error words.
  rt_.Can().modules[{1, 33}] = {5, 0x81, 0x02};
  uint32_t state = 0, error = 0;
  EXPECT_EQ(SlotOf<slot::kCanModuleState>(core_)(1, 33, 1, 0, &state, &error), 5);
  EXPECT_EQ(state, 0x81u);
  EXPECT_EQ(error, 0x02u);
}

TEST_F(Runtime, CanRingDropsFramesBeyondItsCapacity) {
  rt_.Can().SetRingCapacity(3);
  // Identifiers 0x100 to 0x104 are pushed into room for three. The ring keeps the oldest and drops
  // the arrivals, here 0x103 and 0x104, unlike the bounded message list, which gives up its oldest
  // entries.
  for (uint8_t i = 0; i < 5; ++i) rt_.Can().Push(1, 0x100 + i, {i});
  EXPECT_EQ(rt_.Can().Ring(1)->Size(), 3u);
  EXPECT_EQ(rt_.Can().Ring(1)->Dropped(), 2u);
  uint32_t id = 0, flag = 0;
  can_message_t frame{};
  for (uint32_t expected : {0x100u, 0x101u, 0x102u}) {
    EXPECT_NE(SlotOf<slot::kCanReceive>(core_)(1, &id, &frame, &flag), 0);
    EXPECT_EQ(id, expected);
  }
  EXPECT_EQ(SlotOf<slot::kCanReceive>(core_)(1, &id, &frame, &flag), 0);
}

// A peer that answers every frame it sees 2.5 ms later with the frame's first byte plus one.
class EchoPeer : public ctl_host::CanPeer {
 public:
  // Runs inside the send call with the simulated send time. The answer is scheduled relative to
  // that time and not pushed, so the module can receive it only once the clock has got there. For
  // a frame sent at 10000 the answer is due at 12500.
  void OnSent(ctl_host::CanBus& bus, int line, const ctl_host::CanFrame& frame, uint64_t time_us) override {
    seen.push_back(time_us);
    bus.Schedule(line, time_us + 2500, ctl_host::MakeFrame(0x18FF0001, {uint8_t(frame.message.data[0] + 1)}));
  }
  std::vector<uint64_t> seen;
};

TEST_F(Runtime, CanPeersSeeSentFramesAtTheirTimeAndAnswerLater) {
  EchoPeer peer;
  rt_.Can().AddPeer(2, &peer);
  // Moves off time 0 first, so that the time the peer sees proves the frame was stamped with the
  // current clock.
  rt_.AdvanceMs(10);
  can_message_t out{};
  out.length = 1;
  out.data[0] = 41;
  ASSERT_EQ(SlotOf<slot::kCanSend>(core_)(2, 0x18EF0021, &out), 0);
  ASSERT_EQ(SlotOf<slot::kCanSend>(core_)(1, 0x18EF0021, &out), 0);  // another line: the peer does not see it
  ASSERT_EQ(peer.seen.size(), 1u);
  EXPECT_EQ(peer.seen[0], 10000u);
  uint32_t id = 0, flag = 0;
  can_message_t in{};
  rt_.AdvanceMs(2);
  // The clock stands at 12 ms, half a millisecond before the answer is due. The next advance
  // passes 12.5 ms, and the frame arrives with 41 + 1 = 42.
  EXPECT_EQ(SlotOf<slot::kCanReceive>(core_)(2, &id, &in, &flag), 0);  // due at 12.5 ms
  rt_.AdvanceMs(1);
  ASSERT_NE(SlotOf<slot::kCanReceive>(core_)(2, &id, &in, &flag), 0);
  EXPECT_EQ(id, 0x18FF0001u);
  EXPECT_EQ(in.data[0], 42);
}

TEST_F(Runtime, CanCaptureWritesSocketCanRecordsWithSimulatedTimes) {
  const std::string path = dir_.path() + "/bus.pcap";
  ASSERT_TRUE(rt_.Can().StartCapture(path));
  rt_.AdvanceMs(1500);
  rt_.Can().Push(1, 0x18FEEE00, {1, 2, 3});
  // Capturing has to end before the file is read back, so that the record is completely written.
  rt_.Can().StopCapture();
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A pcap file header of 24 bytes, one record header of 16 and one SocketCAN frame of 16.
  ASSERT_EQ(bytes.size(), 24u + 16u + 16u);
  EXPECT_EQ(bytes[20], 227);                      // link type
  EXPECT_EQ(bytes[24], 1);                         // seconds
  // The push at 1500 ms is stored as 1 second and 500000 microseconds. Only the low 16 bits of the
  // microseconds are compared, read with the low byte first.
  EXPECT_EQ(bytes[28] | bytes[29] << 8, 500000 & 0xFFFF);
  const std::vector<uint8_t> can(bytes.begin() + 40, bytes.end());
  // The identifier is stored with its high byte first and with the extended-frame flag set, so
  // 0x18FEEE00 becomes 98 FE EE 00. The length and three filler bytes follow, then the data padded
  // to eight bytes.
  EXPECT_EQ(can, (std::vector<uint8_t>{0x98, 0xFE, 0xEE, 0x00, 3, 0, 0, 0, 1, 2, 3, 0, 0, 0, 0, 0}));
}

// ---- look-ups, scripts, remote access ---------------------------------------------------------------

TEST_F(Runtime, LookUpTablesScriptsAndFlags) {
  // The function checks n, so a slot that passed the wrong number of inputs would give -1 and not
  // the expected product.
  rt_.LookupTables()[4000] = [](const float* x, int n) { return n == 1 ? x[0] * 2.0f : -1.0f; };
  rt_.LookupTables()[5001] = [](const float* x, int n) { return n == 3 ? x[0] + x[1] + x[2] : -1.0f; };
  float y = 0;
  uint32_t a1 = 9, a2 = 9;
  EXPECT_EQ(SlotOf<slot::kLookup1>(core_)(4000, &y, &a1, &a2, 1.5f), 0);
  EXPECT_EQ(y, 3.0f);
  EXPECT_EQ(SlotOf<slot::kLookup3>(core_)(5001, &y, &a1, &a2, 1.0f, 2.0f, 3.0f), 0);
  EXPECT_EQ(y, 6.0f);
  y = 42;
  // No table 4001 was entered. The refusal must leave the output alone, which is why y is set to
  // 42 beforehand.
  EXPECT_NE(SlotOf<slot::kLookup2>(core_)(4001, &y, &a1, &a2, 1.0f, 2.0f), 0);
  EXPECT_EQ(y, 42.0f);

  // The second argument of the call is 1 to start the script and 0 to poll it. With these values
  // the start and the first poll report state 1, and the second poll reports the final state 4
  // with result 77.
  rt_.Scripts()[3] = ctl_host::DatabaseScript{2, 4, 77};
  int32_t state = -1, result = -1;
  auto script = SlotOf<slot::kDatabaseScript>(core_);
  EXPECT_EQ(script(3, 1, &state, &result), 0);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(script(3, 0, &state, &result), 0);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(script(3, 0, &state, &result), 0);
  EXPECT_EQ(state, 4);
  EXPECT_EQ(result, 77);
  EXPECT_NE(script(8, 1, &state, &result), 0);

  EXPECT_EQ(SlotOf<slot::kRemoteAccessGet>(core_)(), 0u);
  SlotOf<slot::kRemoteAccessSet>(core_)(1);
  EXPECT_EQ(SlotOf<slot::kRemoteAccessGet>(core_)(), 1u);
}

// The grid value by a search over the whole axis: what the bucket index must find, bit for bit.
float PlainGridValue(const std::vector<std::vector<float>>& axes, const std::vector<float>& values,
                     const float* inputs) {
  const int n = static_cast<int>(axes.size());
  // Room for three axes, so n must not exceed 3. An axis skipped by the checks below keeps index 0
  // and weight 0, which selects its first point.
  size_t index[3] = {0, 0, 0};
  float weight[3] = {0, 0, 0};
  for (int k = 0; k < n; ++k) {
    const std::vector<float>& axis = axes[k];
    const float x = inputs[k];
    // Written as a negated comparison so that a NaN, for which every comparison is false, also
    // ends up at the first point and does not reach the search.
    if (!(x > axis.front()) || axis.size() == 1) continue;
    // An input at or past the last point is held there with weight 0. This also guarantees that
    // the search below finds a greater point, so upper is a valid index of at least 1.
    if (x >= axis.back()) {
      index[k] = axis.size() - 1;
      continue;
    }
    const size_t upper = static_cast<size_t>(std::upper_bound(axis.begin(), axis.end(), x) - axis.begin());
    index[k] = upper - 1;
    // The share of the way to the upper point: on an axis of 0 and 10, an input of 2.5 gives 0.25,
    // and the values 0 and 100 then mix to 25.
    weight[k] = (x - axis[upper - 1]) / (axis[upper] - axis[upper - 1]);
  }
  // Starting from positive zero matters for the bitwise comparison: a lone table value of -0.0
  // added to it gives +0.0.
  double sum = 0.0;
  // Each bit of corner picks the lower or the upper neighbour on one axis, so three axes have
  // eight corners.
  for (int corner = 0; corner < (1 << n); ++corner) {
    double w = 1.0;
    size_t flat = 0;
    for (int k = 0; k < n; ++k) {
      const bool up = (corner >> k) & 1;
      w *= up ? weight[k] : 1.0f - weight[k];
      // Values are laid out with the last axis running fastest. For an input held at the last
      // point of an axis, the upper neighbour would be outside the grid.
      flat = flat * axes[k].size() + index[k] + (up ? 1 : 0);
    }
    // Corners without weight must be skipped and not just added as zero, because their flat index
    // can lie outside the values.
    if (w != 0.0) sum += w * values[flat];
  }
  return static_cast<float>(sum);
}

// Comparing bit patterns tells -0.0 from 0.0, which the float comparison treats as equal. The copy
// through memcpy reads the bits without breaking the aliasing rules.
uint32_t Bits(float v) {
  uint32_t b = 0;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// Inputs that test an axis: every point and its two float neighbours, points between, random
// values over the span and a little beyond, the far outside, and the non-finite ones.
constexpr float kInf = std::numeric_limits<float>::infinity();

// An axis of three points yields 7 fixed values, 9 from the points and their neighbours, 2 in
// between and 2000 random ones, 2018 in all.
std::vector<float> Probes(const std::vector<float>& axis, std::mt19937& rng) {
  std::vector<float> probes = {std::numeric_limits<float>::quiet_NaN(), kInf, -kInf, -0.0f, 0.0f, 3e38f, -3e38f};
  for (size_t i = 0; i < axis.size(); ++i) {
    // The neighbouring floats test the exact place where an input changes from one cell to the
    // next.
    probes.insert(probes.end(), {axis[i], std::nextafter(axis[i], kInf), std::nextafter(axis[i], -kInf)});
    if (i > 0) probes.push_back(axis[i - 1] * 0.63f + axis[i] * 0.37f);
  }
  std::uniform_real_distribution<float> share(-0.01f, 1.01f);
  for (int i = 0; i < 2000; ++i) {
    const float t = share(rng);
    // Both ends are weighted separately, because their difference would overflow for the axis from
    // -3e38 to 3e38.
    probes.push_back(axis.front() * (1.0f - t) + axis.back() * t);
  }
  return probes;
}

TEST(GridTable, TheAxisIndexFindsTheSameCellAsASearchOfTheWholeAxis) {
  constexpr double kRad = 3.14159265358979323846 / 180.0;
  std::vector<float> even, sines, tangents, clustered;
  for (int i = 0; i <= 900; ++i) {
    even.push_back(static_cast<float>(i / 10.0));
    sines.push_back(static_cast<float>(std::sin(i / 10.0 * kRad)));
    // Stops at 89.9 degrees, since the tangent has no finite value at 90.
    if (i < 900) tangents.push_back(static_cast<float>(std::tan(i / 10.0 * kRad)));
  }
  tangents.push_back(1e7f);  // one far point: nearly the whole axis in the first bucket
  std::mt19937 rng(11);
  float at = -50.0f;
  for (int i = 0; i < 300; ++i) {
    // In every run of 50 points, 45 are 0.001 to 0.007 apart and the other 5 are 1 to 900 apart,
    // so a bucket can hold many points or none.
    const float next = at + (i % 50 < 45 ? 1e-3f * static_cast<float>(rng() % 7 + 1) : static_cast<float>(rng() % 900 + 1));
    // Keeps the axis strictly rising even if float rounding were to swallow a small step.
    at = next > at ? next : std::nextafter(at, kInf);
    clustered.push_back(at);
  }
  const float one = 1.0f;
  struct Case {
    const char* what;
    std::vector<std::vector<float>> axes;
  } cases[] = {
      {"even tenths", {even}},
      {"sines", {sines}},
      {"tangents", {tangents}},
      {"clusters and gaps", {clustered}},
      {"two points", {{-2.0f, 5.0f}}},
      {"one point", {{3.0f}}},
      {"neighbouring floats", {{one, std::nextafter(one, 2.0f), std::nextafter(std::nextafter(one, 2.0f), 2.0f)}}},
      {"a span beyond the float range", {{-3e38f, 0.0f, 3e38f}}},
      {"tiny numbers", {{1e-44f, 2e-44f, 1e-40f, 1e-38f}}},
      {"two axes", {clustered, {0.0f, 0.5f, 0.75f, 10.0f}}},
      {"three axes", {{0.0f, 1.0f, 4.0f}, sines, {-1.0f, 1.0f}}},
  };
  for (const Case& c : cases) {
    size_t size = 1;
    // One value per grid point: the case with 300 and 4 points needs 1200.
    for (const auto& axis : c.axes) size *= axis.size();
    std::vector<float> values(size);
    for (float& v : values) v = std::uniform_real_distribution<float>(-1000.0f, 1000.0f)(rng);
    values[0] = -0.0f;  // a negative zero at the start stays what the plain sum makes of it
    const ctl_host::GridTable table(c.axes, values);
    std::vector<std::vector<float>> probes;
    for (const auto& axis : c.axes) probes.push_back(Probes(axis, rng));
    int mismatches = 0;
    for (size_t i = 0; i < probes[0].size(); ++i) {
      float in[3] = {0, 0, 0};
      // 7919 is prime and larger than each of the probe lists, so the first axis goes through each
      // of its probes exactly once. The other axes step by a multiple of it, which mixes points
      // near a cell border with unrelated inputs.
      for (size_t k = 0; k < c.axes.size(); ++k) in[k] = probes[k][(i * (k + 1) * 7919) % probes[k].size()];
      if (Bits(table.At(in, static_cast<int>(c.axes.size()))) != Bits(PlainGridValue(c.axes, values, in))) {
        // Prints the first three mismatches of a case and only counts the rest, so a broken index
        // does not flood the output.
        if (++mismatches <= 3) ADD_FAILURE() << c.what << " at " << in[0] << " " << in[1] << " " << in[2];
      }
    }
    EXPECT_EQ(mismatches, 0) << c.what;
  }
}

TEST_F(Runtime, GridTablesAndTestFunctionsShareTheTableNumbers) {
  ctl_host::MachineData data;
  // Each table has one axis of two points, so the expected answers are simple: 2.5 of 10 between 0
  // and 100 is 25, halfway between 5 and 7 is 6, and halfway between 1 and 3 is 2.
  data.Parse("table 4100\naxis 0 10\nvalues 0 100\ntable 70000\naxis 0 1\nvalues 5 7\n"
             "table -3\naxis 0 1\nvalues 1 3\n");
  data.Install(rt_);
  const auto look_up = [&](int32_t table, float x, float* y) {
    return SlotOf<slot::kLookup1>(core_)(table, y, nullptr, nullptr, x);
  };
  float y = 0;
  // Numbers outside the index are served as well as those inside.
  struct Case {
    int32_t table;
    float x, y;
  } cases[] = {{4100, 2.5f, 25.0f}, {70000, 0.5f, 6.0f}, {-3, 0.5f, 2.0f}};
  for (const Case& c : cases) {
    ASSERT_EQ(look_up(c.table, c.x, &y), 0) << c.table;
    EXPECT_EQ(y, c.y) << c.table;
  }
  // The grid's function answers as the grid does.
  const float in[1] = {2.5f};
  EXPECT_EQ(rt_.LookupTables()[4100](in, 1), 25.0f);
  // A function put in place of a grid answers from then on; an empty one reads as missing.
  rt_.LookupTables()[4100] = [](const float* x, int) { return -x[0]; };
  ASSERT_EQ(look_up(4100, 2.5f, &y), 0);
  EXPECT_EQ(y, -2.5f);
  // The entry still exists but has no function to call, and the slot must report the table as
  // missing instead of calling it.
  rt_.LookupTables()[4100] = nullptr;
  EXPECT_NE(look_up(4100, 2.5f, &y), 0);
  // Installing the data set again brings the grid back.
  data.Install(rt_);
  ASSERT_EQ(look_up(4100, 2.5f, &y), 0);
  EXPECT_EQ(y, 25.0f);
  // A rule of a test answers the slot while nothing is recorded, and the grid is left alone.
  rt_.SetRecording(false);
  // 101 is the number of the one-input look-up slot. The rule must be asked even with recording
  // off, and for other tables it returns nullopt so that their grids still answer.
  rt_.Program(101, [](const Call& c) -> std::optional<int64_t> {
    return c.Int(0) == 4100 ? std::optional<int64_t>(-7) : std::nullopt;
  });
  EXPECT_EQ(look_up(4100, 2.5f, &y), -7);
  EXPECT_EQ(look_up(70000, 1.0f, &y), 0);
  EXPECT_EQ(y, 7.0f);
  // Without this the rule would go on answering -7 for table 4100, and the check after the removal
  // would pass for the wrong reason.
  rt_.ClearProgram();
  // A copy of the tables serves on its own.
  const ctl_host::LookupRegistry copy = rt_.LookupTables();
  // Removed tables are missing, by number or all at once.
  EXPECT_EQ(rt_.LookupTables().erase(4100), 1u);
  EXPECT_NE(look_up(4100, 2.5f, &y), 0);
  EXPECT_EQ(rt_.LookupTables().count(70000), 1u);
  rt_.LookupTables().clear();
  for (const Case& c : cases) EXPECT_NE(look_up(c.table, c.x, &y), 0) << c.table;
  EXPECT_TRUE(rt_.LookupTables().empty());
  // The copy was made before the removals and still has the three tables, so it shares no entries
  // with the registry that was cleared.
  for (const Case& c : cases) {
    const float x[1] = {c.x};
    ASSERT_TRUE(copy.Evaluate(c.table, x, 1, &y)) << c.table;
    EXPECT_EQ(y, c.y) << c.table;
  }
}

// ---- variables and database ---------------------------------------------------------------------------

int32_t TcuLookup(const char* name, iec_vars_t* var) {
  // Static because the caller keeps a pointer to it after the function has returned.
  static uint8_t value = 3;
  // The name arrives without its namespace, as gear and not tcu.gear. A nonzero result means the
  // variable is unknown.
  if (std::strcmp(name, "gear") != 0) return -1;
  var->data = &value;
  var->kind = IEC_BYTE;
  var->size = 1;
  return 0;
}

TEST_F(Runtime, VariablesNamespacesAndTextConversions) {
  rt_.Vars().DefineText("boot.ident", "4711");
  rt_.Vars().DefineReal("systemmonitor.power-supply-voltage", 24.5f);
  void* data = nullptr;
  uint32_t word = 0;
  ASSERT_EQ(iec_vars_get_data("boot.ident", &data, &word), 0);
  EXPECT_STREQ(static_cast<const char*>(data), "4711");
  ASSERT_EQ(iec_vars_get_data("systemmonitor.power-supply-voltage", &data, &word), 0);
  EXPECT_EQ(ctl_rt::LoadReal(data), 24.5f);
  EXPECT_NE(iec_vars_get_data("nothing.here", &data, &word), 0);

  // Asked before the namespace is registered, so this name must be refused here and found right
  // after.
  EXPECT_NE(iec_vars_check("tcu.gear", nullptr), 0);
  ASSERT_EQ(iec_vars_register_namespace("tcu", TcuLookup, 0), 0);
  iec_vars_t var{};
  ASSERT_EQ(iec_vars_check("tcu.gear", &var), 0);
  EXPECT_EQ(var.kind, IEC_BYTE);
  EXPECT_NE(iec_vars_check("tcu.other", &var), 0);

  // Round trips through text, and refusals that leave the value as it was.
  struct Case {
    iec_size_t kind;
    const char* text;
    bool accepted;
    // The text read back after the attempt. The storage starts as zeros, so a refused text must
    // read back as 0, which shows that nothing was partly written.
    const char* back;
  } const cases[] = {
      {IEC_BOOL, "TRUE", true, "1"},     {IEC_BOOL, "2", false, "0"},
      {IEC_SINT, "-128", true, "-128"},  {IEC_SINT, "128", false, "0"},
      {IEC_WORD, "65535", true, "65535"}, {IEC_DINT, "-2147483648", true, "-2147483648"},
      {IEC_DINT, "12x", false, "0"},     {IEC_REAL, "2.5", true, "2.5"},
      {IEC_DWORD, "4294967295", true, "4294967295"}, {IEC_DWORD, "-1", false, "0"},
  };
  for (const Case& c : cases) {
    uint8_t storage[4] = {0, 0, 0, 0};
    iec_vars_t v{storage, c.kind, 4, 0};
    EXPECT_EQ(iec_vars_string_to_iec(c.text, &v, -1, 0) == 0, c.accepted) << c.text;
    char text[31];
    ASSERT_EQ(iec_vars_to_string(&v, text, sizeof text), 0);
    EXPECT_STREQ(text, c.back) << c.text;
  }
  // Four bytes hold abc and its terminator. The text abcd would need a fifth, so it is refused as
  // a whole and the old text stays.
  char small[4];
  iec_vars_t text_var{small, IEC_STRING, sizeof small, 0};
  EXPECT_EQ(iec_vars_string_to_iec("abc", &text_var, -1, 0), 0);
  EXPECT_NE(iec_vars_string_to_iec("abcd", &text_var, -1, 0), 0);
  EXPECT_STREQ(small, "abc");
}

TEST_F(Runtime, DatabaseTablesCellsAndCellVariables) {
  auto& db = rt_.Db();
  const int32_t id = db.AddTable("DriverPrValues",
                                 {{"Key", IEC_DINT}, {"Name", IEC_STRING}, {"VarValue", IEC_STRING}}, 3);
  // Columns and rows are counted from 1, and the column comes before the row.
  db.SetInt(id, 1, 1, 3);
  db.SetText(id, 2, 1, "cab.fan");
  EXPECT_EQ(database_get_table_id("DriverPrValues"), id);
  EXPECT_LT(database_get_table_id("Missing"), 0);
  uint32_t columns = 0, rows = 0, r1 = 9, r2 = 9;
  ASSERT_EQ(database_get_table_info("DriverPrValues", &columns, &rows, &r1, &r2), 0);
  EXPECT_EQ(columns, 3u);
  EXPECT_EQ(rows, 3u);
  const char* name = nullptr;
  iec_size_t kind = 0;
  ASSERT_EQ(database_get_column_info(id, 2, &name, &kind, &r1, &r2), 0);
  EXPECT_STREQ(name, "Name");
  EXPECT_EQ(kind, IEC_STRING);
  EXPECT_NE(database_get_column_info(id, 4, &name, &kind, &r1, &r2), 0);

  const lzs_mem_t* key = database_get_value(id, 1, 1);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(ctl_rt::LoadS32(key->bytes), 3);
  EXPECT_EQ(database_get_value(id, 1, 2), nullptr);  // missing cell
  EXPECT_EQ(database_get_value(id, 1, 4), nullptr);  // beyond the table
  EXPECT_STREQ(ctl_rt::HolderText(database_get_value(id, 2, 1)), "cab.fan");

  lzs_mem_t text{};
  // A holder carries text as a pointer, so the characters must stay alive until the call that
  // reads them is done.
  ctl_rt::SetHolderPointer(&text, "cab.light");
  EXPECT_EQ(database_set_value(id, 2, 2, text, -1), 0);
  EXPECT_EQ(db.TextAt(id, 2, 2), "cab.light");
  EXPECT_NE(database_set_value(id, 2, 9, text, -1), 0);
  const std::string too_long(200, 'x');
  ctl_rt::SetHolderPointer(&text, too_long.c_str());
  // A text of 200 characters is more than a cell takes. It is refused and not shortened, and the
  // cell keeps what it had.
  EXPECT_NE(database_set_value(id, 2, 2, text, -1), 0);
  EXPECT_EQ(db.TextAt(id, 2, 2), "cab.light");

  // The value cell of row n is a variable of its own.
  iec_vars_t var{};
  // The name is made of the database prefix, the table, the column and the row. Writing to the
  // variable that is found changes the cell itself.
  ASSERT_EQ(iec_vars_check("database.DriverPrValues.VarValue.2", &var), 0);
  ASSERT_EQ(iec_vars_string_to_iec("17", &var, -1, 0), 0);
  EXPECT_EQ(db.TextAt(id, 3, 2), "17");
  EXPECT_NE(iec_vars_check("database.DriverPrValues.VarValue.4", &var), 0);
  EXPECT_NE(iec_vars_check("database.DriverPrValues.Key.1", &var), 0);  // not a text column
}

// The names the module looks up in its cycles, long ones among them: each finds exactly its own
// variable or cell, and a name that is only close to one is refused.
TEST_F(Runtime, VariableNamesFindTheirOwnVariableOrCellOnly) {
  auto& db = rt_.Db();
  const int32_t values = db.AddTable("DriverPrValues", {{"Key", IEC_DINT}, {"VarValue", IEC_STRING}}, 3);
  const int32_t driver = db.AddTable("Driver", {{"Var", IEC_STRING}}, 2);
  // The table's own name contains a dot, so a cell name cannot simply be split from the front: the
  // row and column have to be taken from its end.
  const int32_t dotted = db.AddTable("Cab.Profiles", {{"Name", IEC_STRING}}, 2);
  uint32_t seat = 0, height = 0, short_name = 0;
  // This name is the beginning of the next one, so a look-up that compares only part of a name
  // would mix up the two.
  rt_.Vars().Bind("profile.driver.comfort.seat", IEC_DINT, &seat, 4);
  rt_.Vars().Bind("profile.driver.comfort.seat.height", IEC_DINT, &height, 4);
  rt_.Vars().Bind("drv.v1", IEC_DINT, &short_name, 4);
  ASSERT_EQ(iec_vars_register_namespace("transmissioncontrolunit", TcuLookup, 0), 0);

  struct Case {
    const char* name;
    const void* variable;  // the storage found, or nullptr for a cell or a refusal
    int32_t table;         // the cell found (-1: none)
    uint32_t column, row;
  } const cases[] = {
      {"profile.driver.comfort.seat", &seat, -1, 0, 0},
      {"profile.driver.comfort.seat.height", &height, -1, 0, 0},
      {"drv.v1", &short_name, -1, 0, 0},
      {"profile.driver.comfort.sea", nullptr, -1, 0, 0},
      {"profile.driver.comfort.seat.heigh", nullptr, -1, 0, 0},
      {"profile.driver.comfort.seat.height.x", nullptr, -1, 0, 0},
      {"drv.v", nullptr, -1, 0, 0},
      {"transmissioncontrolunit.gear.x", nullptr, -1, 0, 0},
      {"transmissioncontrolunit.gea", nullptr, -1, 0, 0},
      {"transmissioncontrolunitx.gear", nullptr, -1, 0, 0},
      {"database.DriverPrValues.VarValue.1", nullptr, values, 2, 1},
      {"database.DriverPrValues.VarValue.3", nullptr, values, 2, 3},
      {"database.Driver.Var.2", nullptr, driver, 1, 2},
      {"database.Cab.Profiles.Name.2", nullptr, dotted, 1, 2},
      {"database.DriverPrValues.VarValue.0", nullptr, -1, 0, 0},
      {"database.DriverPrValues.VarValue.4", nullptr, -1, 0, 0},
      {"database.DriverPrValues.VarValue.2147483648", nullptr, -1, 0, 0},
      {"database.DriverPrValues.VarValue.", nullptr, -1, 0, 0},
      {"database.DriverPrValues.VarValue.1x", nullptr, -1, 0, 0},
      {"database.DriverPrValues.VarValue", nullptr, -1, 0, 0},
      {"database.VarValue.1", nullptr, -1, 0, 0},
      {"database..VarValue.1", nullptr, -1, 0, 0},
      {"database.DriverPrValues..1", nullptr, -1, 0, 0},
      {"database..1", nullptr, -1, 0, 0},
      {"database.", nullptr, -1, 0, 0},
      {"database.Missing.VarValue.1", nullptr, -1, 0, 0},
      {"database.DriverPrValue.VarValue.1", nullptr, -1, 0, 0},
      {"database.DriverPrValuesX.VarValue.1", nullptr, -1, 0, 0},
      {"database.DriverPrValues.Missing.1", nullptr, -1, 0, 0},
      {"database.DriverPrValues.VarVal.1", nullptr, -1, 0, 0},
      {"database.Driver.VarValue.1", nullptr, -1, 0, 0},
      {"database.DriverPrValues.Key.1", nullptr, -1, 0, 0},  // not a text column
      {"Database.DriverPrValues.VarValue.1", nullptr, -1, 0, 0},
  };
  for (const Case& c : cases) {
    iec_vars_t var{};
    // A case with neither a storage address nor a table is a refusal, and both look-up functions
    // have to agree on that.
    const bool found = c.variable != nullptr || c.table >= 0;
    ASSERT_EQ(iec_vars_check(c.name, &var) == 0, found) << c.name;
    void* data = nullptr;
    uint32_t word = 0;
    ASSERT_EQ(iec_vars_get_data(c.name, &data, &word) == 0, found) << c.name;
    if (!found) continue;
    EXPECT_EQ(data, var.data) << c.name;
    EXPECT_EQ(word, static_cast<uint32_t>(var.kind)) << c.name;
    if (c.variable != nullptr) {
      EXPECT_EQ(var.data, c.variable) << c.name;
      continue;
    }
    // Written through the variable, the text lands in that cell of that table.
    EXPECT_EQ(var.kind, IEC_STRING) << c.name;
    // The cell's own name serves as the text, so every cell gets a different one and a write to
    // the wrong cell would show.
    ASSERT_EQ(iec_vars_string_to_iec(c.name, &var, -1, 0), 0) << c.name;
    EXPECT_EQ(db.TextAt(c.table, c.column, c.row), c.name);
  }
  iec_vars_t var{};
  ASSERT_EQ(iec_vars_check("transmissioncontrolunit.gear", &var), 0);
  EXPECT_EQ(var.kind, IEC_BYTE);
  EXPECT_EQ(rt_.Vars().Data(std::string("profile.driver.comfort.seat")), &seat);
  EXPECT_EQ(rt_.Vars().Data("profile.driver.comfort.seat.height"), &height);
  EXPECT_EQ(rt_.Vars().Data(nullptr), nullptr);
}

// ---- files --------------------------------------------------------------------------------------------

TEST_F(Runtime, FilesStayInsideTheirRoot) {
  auto open = SlotOf<slot::kFileOpen>(core_);
  auto close = SlotOf<slot::kFileClose>(core_);
  // The device in front of the colon becomes a directory below the root, which is created when
  // needed: CF2:/raroda.cnf ends up as CF2/raroda.cnf there.
  void* f = open("CF2:/raroda.cnf", "w");
  ASSERT_NE(f, nullptr);
  std::fputs("x", static_cast<FILE*>(f));
  EXPECT_EQ(close(f), 0);
  struct stat st {};
  EXPECT_EQ(::stat((dir_.path() + "/CF2/raroda.cnf").c_str(), &st), 0);

  for (const char* escape : {"CF2:/../../etc/passwd", "../x", "/a/../../x", "", "CF2:", "a/:b/c"})
    EXPECT_EQ(open(escape, "r"), nullptr) << escape;
  // The mode is checked as well as the path, so extra characters after a valid r are refused even
  // though the file exists.
  EXPECT_EQ(open("CF2:/raroda.cnf", "r; rm"), nullptr);
  EXPECT_EQ(open(nullptr, "r"), nullptr);
  EXPECT_EQ(open("CF2:/raroda.cnf", nullptr), nullptr);
  int not_a_file = 0;
  // The address of a plain int is not a stream, so the handle has to be recognised by comparing it
  // and not by looking inside it.
  EXPECT_NE(close(&not_a_file), 0);  // only handles the run-time gave out are closed
  EXPECT_NE(close(nullptr), 0);

  // Relies on the CF2 directory made by the open call above, since an ofstream does not create
  // directories.
  for (const char* n : {"a.s37", "b.s37", "c.txt"}) std::ofstream(dir_.path() + "/CF2/" + n) << "x";
  struct Seen {
    std::vector<std::string> names;
  } seen;
  uint32_t count = 0, word = 0;
  // The callback is a plain function pointer and its lambda cannot capture, so the list of names
  // travels through the user pointer. Only the two .s37 files match; c.txt and raroda.cnf do not.
  ASSERT_EQ(filetools_dirx("CF2:/*.s37", "", &count, 0, &word, &seen,
                           [](void* user, const char* name) -> int32_t {
                             static_cast<Seen*>(user)->names.push_back(name);
                             return 0;
                           }),
            0);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(seen.names, (std::vector<std::string>{"a.s37", "b.s37"}));
  EXPECT_NE(filetools_dirx("CF2:/../*", "", &count, 0, &word, &seen, nullptr), 0);
}


// ---- power cycle ------------------------------------------------------------------------------------

// Cells written as the retained writes do: the value in bank 2 and its two guard copies.
void WriteRetained(HostRuntime& rt, Area area, int cell, uint32_t value) {
  rt.Memory().WriteWord(area, 2, cell, value);
  ctl_rt::StoreU32(rt.Memory().RetainCell(area, 2, cell), value);
  // The second copy is inverted, so 77 is kept as 0xFFFFFFB2 and a cell is accepted only if both
  // copies agree.
  ctl_rt::StoreU32(rt.Memory().InvertedCell(area, 2, cell), ~value);
}

TEST(PowerCycle, RetainBankComesBackFromItsCopiesAndADisagreeingCellIsRefused) {
  TempDir dir;
  // Holds the saved bank outside the block below, so it outlives the first run-time. The second
  // one starts only after the first is gone, as after a real loss of power.
  auto image = std::make_shared<ctl_host::NonVolatileImage>();
  {
    HostRuntime rt{HostRuntime::Options{dir.path()}};
    WriteRetained(rt, Area::D, 5, 123456);
    WriteRetained(rt, Area::D, 6, 0xFFFFFFFFu);
    WriteRetained(rt, Area::D, 7, 77);
    rt.Memory().WriteByte(Area::X, 2, 9, 1);  // one byte, as a bool's retained write leaves it
    rt.Memory().RetainCell(Area::X, 2, 9)[0] = 1;
    // The inverse of the byte 1. Only one byte of each copy is written, so the check of an X cell
    // must not compare a whole word.
    rt.Memory().InvertedCell(Area::X, 2, 9)[0] = 0xFE;
    // Spoils the inverted copy only. The plain copy still holds 77, but without a matching partner
    // it must not be trusted.
    rt.Memory().InvertedCell(Area::D, 2, 7)[3] ^= 0x01;  // a guard copy that lost a bit
    rt.Memory().WriteInt(Area::D, 2, 8, 99);             // written past the retained writes
    rt.Memory().WriteInt(Area::D, 0, 5, 42);             // process data does not survive
    *image = rt.Memory().SaveNonVolatile();
  }
  HostRuntime::Options options{dir.path()};
  options.non_volatile = image;
  HostRuntime rt{options};
  EXPECT_EQ(rt.Memory().ReadInt(Area::D, 2, 5), 123456);
  EXPECT_EQ(rt.Memory().ReadWord(Area::D, 2, 6), 0xFFFFFFFFu);
  EXPECT_EQ(rt.Memory().ReadByte(Area::X, 2, 9), 1);
  // A cell whose copies disagree comes back as 0, not as the 77 of the copy that is still intact.
  EXPECT_EQ(rt.Memory().ReadInt(Area::D, 2, 7), 0);
  // The 99 never reached the copies, and the bank is rebuilt from them, so it is lost.
  EXPECT_EQ(rt.Memory().ReadInt(Area::D, 2, 8), 0);
  EXPECT_EQ(rt.Memory().ReadInt(Area::D, 0, 5), 0);
  // Only the damaged cell is reported; cell 8, which has no copies of its value, leaves no entry.
  EXPECT_EQ(rt.PowerUpLog(), std::vector<std::string>{"retain D 7 refused"});
  // The copies stay as they were, so the next power cycle sees the same.
  EXPECT_EQ(ctl_rt::LoadU32(rt.Memory().RetainCell(Area::D, 2, 7)), 77u);
}

}  // namespace
