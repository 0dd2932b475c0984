// Supervision of the load-moment system's link against the load-moment system peer: presence,
// status value and alive counter from run-time memory at the peer's own pace, its faults, the
// blocking input and the second source.
#include <gtest/gtest.h>

#include "tele_roots.h"
#include "we_tele_plant.h"
#include "working_equipment/pkSIWEFunctionsTele.h"

namespace we_test {
namespace {

using Fault = we_testing::LoadMomentPeer::Fault;

struct LinkRoot {
  outC_VXRConnection op;
  we_testing::LoadMomentPeer peer;
  we_testing::LoadMomentCells cells;
  bool first = true;
  RootPlayer::Root Make() {
    return {[this] {
              Load(&op, VXRConnection_init, VXRConnection_reset);
              first = true;
            },
            [this](RootPlayer& p) {
              peer.Tick(p.ClockMs(), p.rt().Memory());
              auto& memory = p.rt().Memory();
              const bool present = memory.ReadByte(ctl_host::Area::X, 0, cells.presence) != 0;
              const int value = memory.ReadInt(ctl_host::Area::D, 0, cells.value);
              const int counter = memory.ReadInt(ctl_host::Area::D, 0, cells.counter);
              const int second = p.InInt("second");
              // The root's own first cycle reports the second source inactive.
              VXRConnection(!first && second != 0, second, present, value, counter, p.InBool("block"), &op);
              first = false;
              p.Record("clock", static_cast<int32_t>(p.ClockMs()));
              p.Record("present", present);
              p.Record("counter", counter);
              p.Record("sel", op.selected);
              p.Record("src", op.source_active);
              p.Record("lm", op.lm_active);
            }};
  }
};

// The first row at or after `from` whose column holds the value, or -1.
int FirstRow(const RootPlayer& p, const char* column, const char* value, int from = 0) {
  for (int row : p.table().RowsWhere(column, value))
    if (row >= from) return row;
  return -1;
}

constexpr int kStartMs = 1005;  // the peer comes up in cycle 67

TEST(LoadMomentLink, ASoundSystemStaysTheSourceThroughTheCounterWrap) {
  RootPlayer p;
  LinkRoot root;
  root.peer.StartAt(kStartMs);
  root.peer.SetValue(3);
  p.SetRoot(root.Make());
  p.Run(4000);  // 60 s: 24 pulses, the counter wraps twice
  EXPECT_EQ(FirstRow(p, "lm", "1"), kStartMs / 15);
  EXPECT_EQ(FirstRow(p, "lm", "0", kStartMs / 15), -1);
  EXPECT_EQ(p.table().Value("sel", 3999), "3");
  EXPECT_EQ(p.table().Value("src", 3999), "1");
  EXPECT_EQ(p.table().Value("sel", 10), "0");
}

TEST(LoadMomentLink, PresenceAlreadyThereAtStartGivesNoSourceUntilItDropsAndRises) {
  RootPlayer p;
  LinkRoot root;
  root.peer.StartAt(0);
  root.peer.FaultAt(Fault::kPresenceDropped, 1500, 1800);
  p.SetRoot(root.Make());
  p.Run(300);
  EXPECT_EQ(FirstRow(p, "src", "1"), 1800 / 15);
  EXPECT_EQ(p.table().Value("present", 0), "1");
}

// The time from the first faulty step of the peer to the end of the source, in ms; -1 if it never
// ended.
int EndAfterFault(Fault fault, int fault_ms, bool block = false) {
  RootPlayer p;
  LinkRoot root;
  root.peer.StartAt(kStartMs);
  root.peer.FaultAt(fault, fault_ms);
  p.SetRoot(root.Make());
  p.script().Set("block", 0, block);
  p.Run(2000);
  const int start = FirstRow(p, "lm", "1");
  EXPECT_EQ(start, kStartMs / 15);
  const int end = FirstRow(p, "lm", "0", start);
  if (end < 0) return -1;
  return std::stoi(p.table().Value("clock", end)) - fault_ms;
}

TEST(LoadMomentLink, AFailingAliveCounterEndsTheSourceWithinOnePulse) {
  // The peer's steps fall at 1005 + 2500 k; its faults begin with the step at 6005, the second one.
  // Checks run 2505 ms after the source began and every 2520 ms after: the second at 6030.
  struct Case {
    Fault fault;
    int ends_after;
  } cases[] = {{Fault::kStuck, 25}, {Fault::kSkipping, 25}, {Fault::kCountingUp, 25}, {Fault::kOneLate, 25}};
  for (const Case& c : cases) EXPECT_EQ(EndAfterFault(c.fault, 6005), c.ends_after) << static_cast<int>(c.fault);
  // A stuck counter from the start: the first check already fails.
  EXPECT_EQ(EndAfterFault(Fault::kStuck, kStartMs + 2500), 3510 - 3505);
}

TEST(LoadMomentLink, ANonZeroValueForTwoAndAHalfSecondsEndsTheSourceOnlyWhileBlocked) {
  // 5010 ms: cycle 334.
  EXPECT_EQ(EndAfterFault(Fault::kValueNonZero, 5010, false), -1);
  // The value fault needs the blocking input on for more than 2.5 s: from the start here.
  EXPECT_EQ(EndAfterFault(Fault::kValueNonZero, 5010, true), 0);
  EXPECT_EQ(EndAfterFault(Fault::kPresenceDropped, 5010), 0);
}

TEST(LoadMomentLink, BlockingSelectsZeroWhateverTheSource) {
  RootPlayer p;
  LinkRoot root;
  root.peer.StartAt(kStartMs);
  root.peer.SetValue(3);
  p.SetRoot(root.Make());
  p.script().Set("block", 100, 1).Set("block", 120, 0);
  p.Run(140);
  EXPECT_EQ(p.table().Column("sel", 99, 3), "3 0 0");
  EXPECT_EQ(p.table().Column("lm", 99, 3), "1 1 1");
  EXPECT_EQ(p.table().Value("sel", 120), "3");
}

TEST(LoadMomentLink, TheSecondSourceOnlyWhileTheLoadMomentSystemIsAbsent) {
  RootPlayer p;
  LinkRoot root;
  root.peer.StartAt(3000);  // the load-moment system comes up at cycle 200
  p.SetRoot(root.Make());
  // Second source rises at cycle 10, goes at 100, rises again at 150; the load-moment system's
  // presence at 200 ends it, and with the second source active the system is not taken either.
  p.script().Set("second", 10, 5).Set("second", 100, 0).Set("second", 150, 6);
  p.Run(260);
  EXPECT_EQ(p.table().Column("sel", 9, 3), "0 5 5");
  EXPECT_EQ(p.table().Value("lm", 50), "0");
  EXPECT_EQ(p.table().Value("src", 100), "0");
  EXPECT_EQ(p.table().Value("sel", 150), "6");
  EXPECT_EQ(p.table().Column("src", 199, 2), "1 0");
  EXPECT_EQ(p.table().Value("lm", 259), "0");
  EXPECT_EQ(p.table().Value("sel", 259), "0");
}

TEST(LoadMomentLink, ASecondSourceRisingWhileTheSystemIsPresentIsNotTaken) {
  RootPlayer q;
  LinkRoot present;
  present.peer.StartAt(kStartMs);
  q.SetRoot(present.Make());
  q.script().Set("second", 100, 5);
  q.Run(200);
  EXPECT_EQ(q.table().Value("src", 199), "0");
}

}  // namespace
}  // namespace we_test
