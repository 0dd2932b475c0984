// The key state machine through the root player: repetitions, the automatic admission, the
// programming of a blank key and the namespace.
#include <gtest/gtest.h>

#include "immo_roots.h"

namespace immo_test {
namespace {

// Follows the key state machine through whole sessions: admission, programming, reloading, removal
// and their refusals. A test puts a key in the simulated device, sets the admitted user and the
// display in the run-time, and starts a reload by writing the namespace variable userid. It then
// runs enough frames and checks the recorded states, the messages, the namespace and the items
// left on the key. The order matters: the key must have been read, and any automatic admission
// must have ended, before a reload is requested.
TEST(Repetitions, CommandsCoverHalfASecondOfCycles) {
  // A frame takes 24 cycles and the count is rounded up to cover 500 ms. At 15 ms a frame is 360
  // ms, which gives 2; at 7 ms it is 168 ms, which gives 3; at 5 ms it is 120 ms, which gives 5.
  // At 2 ms it would take 11 frames of 48 ms, but the count stops at 10, which is also the result
  // for a cycle time of 0.
  struct Case { int32_t cycle_ms; uint32_t n; } cases[] = {{15, 2}, {7, 3}, {5, 5}, {2, 10}, {0, 10}};
  for (const Case& c : cases) {
    RootPlayer p;
    p.SetCycleMs(c.cycle_ms);
    EXPECT_EQ(get_minimal_packets_count(), c.n) << c.cycle_ms;
  }
}

class States : public ::testing::Test {
 protected:
  void SetUp() override {
    p.SetParameter("CXAntiTheftEnable", 1);
    p.SetRoot(root.Make());
    // The automatic admission goes to this display client. Tests that must keep it out set the
    // client to -1.
    p.rt().Operators().display_client = 7;
  }
  // Joins the recorded states and drops repeats in a row. The state is recorded once per cycle, so
  // one that is entered and left within a cycle does not appear.
  std::string Positions() const {
    std::string seen;
    std::string last;
    for (int r = 0; r < p.table().Rows(); ++r) {
      const std::string v = p.table().Value("pos", r);
      if (v != last) seen += (seen.empty() ? "" : " ") + v;
      last = v;
    }
    return seen;
  }
  RootPlayer p;
  ImmoRoot root{p};
};

TEST_F(States, OperatorKeyGivesTheAutomaticAdmissionAndSpendsACount) {
  root.device.Insert(immo_testing::OperatorKey(900, 4, 4242, 10));
  p.Run(24 * 40);
  // States 1 and 8 pass within the runs that enter 5 and 9.
  EXPECT_EQ(Positions().substr(0, 10), "0 5 9 10 1") << Positions();
  // The admission costs one count, from 10 to 9, and this is read from the key itself and not from
  // the module's copy.
  EXPECT_EQ(root.device.key()->items.at(10), 9);
  const auto admission = p.rt().Operators().granted.at(7);
  // The level granted is the key's priority.
  EXPECT_EQ(admission.first, 4u);
  bool set = false;
  for (const auto& put : p.rt().Messages().puts) set = set || (put.code == 0x69000005u && put.value1 == 4 && put.value2 == 900);
  EXPECT_TRUE(set);
}

TEST_F(States, KeyWithCountZeroGivesNoAdmission) {
  root.device.Insert(immo_testing::OperatorKey(900, 4, 4242, 0));
  p.Run(24 * 30);
  EXPECT_EQ(p.rt().Operators().granted.count(7), 0u);
  EXPECT_EQ(root.device.key()->items.at(10), 0);
}

TEST_F(States, FailedAdmissionQueryNeverGrants) {
  // Makes the admission query return an error. It must be treated as a refusal, and the key must
  // not pay a count for it.
  p.rt().Program(135, [](const ctl_host::Call&) -> std::optional<int64_t> { return -7; });
  root.device.Insert(immo_testing::OperatorKey(900, 4, 4242, 10));
  p.Run(24 * 40);
  EXPECT_EQ(p.rt().Operators().granted.count(7), 0u);
  EXPECT_EQ(root.device.key()->items.at(10), 10);  // no count taken
  EXPECT_EQ(Var("errno"), "100");
}

TEST_F(States, BlankKeyIsProgrammedForTheAdmittedUser) {
  // The user's level 5 equals the key's priority; a reload at another level is refused.
  p.rt().Operators().granted[7] = {5, 0x01020304u};
  root.device.Insert(immo_testing::BlankKey(901, 5));
  // Leaves time for the automatic admission to end on the blank key before the reload is asked
  // for.
  p.Run(24 * 20);
  // Write returns 2 when the variable takes the value and 1 when the name exists but the write is
  // refused.
  ASSERT_EQ(Write("userid", IEC_DWORD, 1), 2);
  p.Run(24 * 120);
  EXPECT_NE(Positions().find("5 6 9 10 1"), std::string::npos) << Positions();
  const auto& items = root.device.key()->items;
  EXPECT_EQ(items.at(0), 1);
  // The user id goes out lowest byte first: 0x01020304 puts 4 in item 1 and 1 in item 4.
  EXPECT_EQ(items.at(1), 4);
  EXPECT_EQ(items.at(4), 1);
  // Programming charges the key to 100 and the admission that follows takes one.
  EXPECT_EQ(items.at(10), 99);
  EXPECT_EQ(Var("errno"), "0");
}

TEST_F(States, ReloadRefusedWithoutAnAdmittedUser) {
  root.device.Insert(immo_testing::BlankKey(901, 5));
  p.Run(24 * 20);
  // The write itself is accepted. The refusal shows only in the message with value 6, while errno
  // stays 0 and no job is queued.
  ASSERT_EQ(Write("userid", IEC_DWORD, 1), 2);
  p.Run(2);
  EXPECT_EQ(Var("errno"), "0");
  EXPECT_EQ(Var("job.count"), "0");
  bool six = false;
  for (const auto& put : p.rt().Messages().puts) six = six || (put.code == 0x69000004u && put.value2 == 6);
  EXPECT_TRUE(six);
}

TEST(Namespace, ExactNamesSizesAndReadOnlyVariables) {
  RootPlayer p;
  p.SetParameter("CXAntiTheftEnable", 1);
  ImmoRoot root{p};
  p.SetRoot(root.Make());
  for (const char* n : {"valid", "userid", "keyid", "keypriority", "keycount", "progress", "keyreload", "position",
                        "errno", "keydata", "job.count", "job.id", "cmd.count", "cmd.id", "cmd.param3", "cmd.param2",
                        "cmd.param1", "cmd.param0", "debug"}) {
    EXPECT_NE(Var(n), "?") << n;
  }
  // Names must match in full and in case: a trailing blank or a bare prefix finds nothing.
  for (const char* n : {"Valid", "valid ", "USERID", "", "cmd"}) EXPECT_EQ(Var(n), "?") << n;
  // This variable is read-only. The next write is refused for its size, as userid wants a double
  // word.
  EXPECT_EQ(Write("keycount", IEC_DWORD, 5), 1);
  EXPECT_EQ(Write("userid", IEC_WORD, 5), 1);
  // The switch takes an integer too, but a negative value leaves it off.
  EXPECT_EQ(Write("debug", IEC_INT, -3), 2);
  EXPECT_EQ(Var("debug"), "0");
  EXPECT_EQ(Write("debug", IEC_BOOL, 1), 2);
  EXPECT_EQ(Var("debug"), "1");
  Write("debug", IEC_BOOL, 0);
  // A client reads them under the run-time's name for the namespace.
  p.Run(1);
  char text[16];
  iec_vars_t v{};
  ASSERT_EQ(iec_vars_check("immo.position", &v), 0);
  ASSERT_EQ(iec_vars_to_string(&v, text, sizeof text), 0);
  EXPECT_EQ(std::string(text), "0");
  // The run-time's lookup is just as strict about case as the module's own.
  EXPECT_NE(iec_vars_check("immo.Position", &v), 0);
}

}  // namespace
}  // namespace immo_test

namespace immo_test {
namespace {

immo_cmd_tag Cmd(uint8_t id) {
  immo_cmd_tag c{};
  c.id = id;
  return c;
}

// No cycle runs here, so nothing but the calls below fills or empties the queues.
TEST(Queues, HoldFiveJobsAndFiftyCommands) {
  RootPlayer p;
  ImmoRoot root{p};
  p.SetRoot(root.Make());
  for (int i = 0; i < IMMO_JOBS; ++i) EXPECT_EQ(job_buffer_add_job(IMMO_JOB_MATCH), 1);
  EXPECT_EQ(job_buffer_add_job(IMMO_JOB_MATCH), 0);
  // Deleting reports whether there was a job to delete, so an empty queue gives 0.
  EXPECT_EQ(job_buffer_del_job(), 1);
  job_buffer_del_jobs_all();
  EXPECT_EQ(job_buffer_del_job(), 0);
  EXPECT_EQ(cmd_buffer_add_command_count(Cmd(IMMO_CMD_READ), 49), 1);
  // A result of 0 does not mean that nothing was queued: the queue holds 49, takes one of the
  // three and is then full at 50.
  EXPECT_EQ(cmd_buffer_add_command_count(Cmd(IMMO_CMD_WRITE), 3), 0);  // one fits, the rest is cut
  EXPECT_EQ(cmd_buffer_add_command_count(Cmd(IMMO_CMD_WRITE), 0), 0);
  EXPECT_EQ(cmd_buffer_del_command(), 1);
  cmd_buffer_del_commands_all();
  EXPECT_EQ(cmd_buffer_del_command(), 0);
}

TEST_F(States, RemoveAllWinsOverRemoveInOneCall) {
  // Without a display no automatic admission puts jobs of its own in the queue.
  p.rt().Operators().display_client = -1;
  root.device.Insert(immo_testing::OperatorKey(900, 4, 4242, 0));
  p.Run(24 * 3);
  int32_t busy, status, index;
  // Both rising edges in one call: only the remove-all job is queued, the remove edge is spent.
  immo_immobiliser_functions(1, 1, 0, &busy, &status, &index);
  EXPECT_EQ(immo_get_state(), IMMO_DELETE_ALL);
  EXPECT_EQ(busy, 1);
  // The inputs are still high, which is no new edge. A second job would send further remove-all
  // commands and break the count of 2 below.
  immo_immobiliser_functions(1, 1, 0, &busy, &status, &index);
  p.Run(24 * 10);
  EXPECT_NE(immo_get_state(), IMMO_DELETE_ALL);  // done once the device is idle again
  int remove_all = 0, remove = 0;
  for (const auto& c : root.device.commands) {
    remove_all += c[0] == IMMO_CMD_REMOVE_ALL;
    remove += c[0] == IMMO_CMD_REMOVE;
  }
  EXPECT_EQ(remove_all, 2);  // n = 2 at 15 ms
  EXPECT_EQ(remove, 0);
}

// No key is there to take a command, yet the job must not stay queued for the next key. After the
// two calls the queue is empty, the state is still 0 and the removal is reported.
TEST_F(States, RemoveAllIsTakenInStateZeroWithoutAKey) {
  p.Run(24 * 3);
  ASSERT_EQ(Var("valid"), "0");
  int32_t busy, status, index;
  immo_immobiliser_functions(1, 0, 0, &busy, &status, &index);
  immo_immobiliser_functions(0, 0, 0, &busy, &status, &index);
  EXPECT_EQ(Var("job.count"), "0");
  EXPECT_EQ(immo_get_state(), IMMO_WAIT_DETECTED);
  bool removed = false;
  for (const auto& put : p.rt().Messages().puts) removed = removed || put.code == 0x69000002u;
  EXPECT_TRUE(removed);
}

TEST_F(States, OperatorKeyIsReloadedForItsOwnUser) {
  p.rt().Operators().display_client = -1;  // no automatic admission in the way
  root.device.Insert(immo_testing::OperatorKey(902, 5, 0x0A0B0C0Du, 3));
  p.Run(24 * 60);  // the background read learns the key's user
  ASSERT_EQ(Var("userid"), std::to_string(0x0A0B0C0Du));
  p.rt().Operators().display_client = 7;
  // Level and user id both equal the key's, so this reload is allowed.
  p.rt().Operators().granted[7] = {5, 0x0A0B0C0Du};
  ASSERT_EQ(Write("userid", IEC_DWORD, 1), 2);
  p.Run(24 * 40);
  // State 7 stands where a blank key goes through 6: the key already has a user and is recharged,
  // not programmed.
  EXPECT_NE(Positions().find("5 7 9 10"), std::string::npos) << Positions();
  // Recharged to 100 less this admission, and the display's first automatic admission took one.
  EXPECT_EQ(root.device.key()->items.at(10), 98);
}

TEST_F(States, ReloadOfAnotherUsersKeyIsRefused) {
  p.rt().Operators().display_client = -1;
  root.device.Insert(immo_testing::OperatorKey(902, 5, 11, 3));
  p.Run(24 * 60);
  p.rt().Operators().display_client = 7;
  // The level is the same and only the user differs, 12 against the key's 11, so the refusal can
  // come from the user alone.
  p.rt().Operators().granted[7] = {5, 12};
  ASSERT_EQ(Var("errno"), "0");
  Write("userid", IEC_DWORD, 1);
  EXPECT_EQ(Var("errno"), "0");  // the write waits in the mailbox for the main task's next link call
  p.Run(1);
  EXPECT_EQ(Var("errno"), "2");
  EXPECT_EQ(Var("job.count"), "0");
}

TEST_F(States, ACountTheKeyDoesNotTakeWithdrawsTheAdmission) {
  // The key ignores writes of its count: the count read back equals the old one.
  root.device.Insert(immo_testing::OperatorKey(903, 6, 55, 10));
  root.device.ignore_count_writes = true;
  // The display already has level 2 and the key would raise it to 6, so a withdrawal can be told
  // from never having been granted.
  p.rt().Operators().granted[7] = {2, 55};
  // Reason 9 is reported only as a trace message, so the switch must be on before the run.
  Write("debug", IEC_BOOL, 1);
  p.Run(24 * 60);
  Write("debug", IEC_BOOL, 0);
  // A count that reads back as written leads from 9 to 10; here it leads to 11.
  EXPECT_NE(Positions().find("9 11"), std::string::npos) << Positions();
  EXPECT_EQ(p.rt().Operators().granted.at(7).first, 2u);  // back to the level saved before
  bool withdrawn = false;
  for (const auto& put : p.rt().Messages().puts) withdrawn = withdrawn || (put.code == 0x0FFFu && put.value2 == 9);
  EXPECT_TRUE(withdrawn);
}

// From 200 the admission does not write 199: the count is cut to 100.
TEST_F(States, ACountAboveAHundredIsWrittenAsAHundred) {
  root.device.Insert(immo_testing::OperatorKey(904, 4, 56, 200));
  p.Run(24 * 60);
  EXPECT_EQ(root.device.key()->items.at(10), 100);
}

TEST_F(States, OperatorKeyDetectedIsReportedOnce) {
  p.rt().Operators().display_client = -1;
  root.device.Insert(immo_testing::OperatorKey(905, 4, 57, 3));
  // These 9600 cycles are 144 s. The same key is read again and again, and only the first read may
  // report it.
  p.Run(24 * 400);  // several background reads
  int detected = 0;
  for (const auto& put : p.rt().Messages().puts) detected += put.code == 0x69000006u;
  EXPECT_EQ(detected, 1);
}

// At 5 ms the key gets its layout and user id. At 2 ms the programming must not even begin: items
// 0 and 4 keep the blank key's 0 and the refusal is traced with reason 12.
TEST(Programming, FiveMillisecondCyclesKeepTheSequenceWholeTwoAreRefused) {
  struct Case { int32_t cycle_ms; bool programmed; } cases[] = {{5, true}, {2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cycle_ms);
    RootPlayer p;
    p.SetParameter("CXAntiTheftEnable", 1);
    p.SetCycleMs(c.cycle_ms);
    ImmoRoot root{p};
    p.SetRoot(root.Make());
    p.rt().Operators().display_client = 7;
    p.rt().Operators().granted[7] = {5, 0x01020304u};
    root.device.Insert(immo_testing::BlankKey(906, 5));
    p.Run(24 * 20);
    // Switched on before the request, since the refusal is looked for among the trace messages.
    Write("debug", IEC_BOOL, 1);
    Write("userid", IEC_DWORD, 1);
    p.Run(24 * 200);
    Write("debug", IEC_BOOL, 0);
    EXPECT_EQ(root.device.key()->items.at(0), c.programmed ? 1 : 0);
    EXPECT_EQ(root.device.key()->items.at(4), c.programmed ? 1 : 0);
    bool refused = false;
    for (const auto& put : p.rt().Messages().puts) refused = refused || (put.code == 0x0FFFu && put.value2 == 12);
    EXPECT_EQ(refused, !c.programmed);
  }
}

TEST_F(States, AKeyCutOffMidProgrammingReadsBlankAndProgramsAgain) {
  p.rt().Operators().granted[7] = {5, 0x01020304u};
  root.device.Insert(immo_testing::BlankKey(907, 5));
  p.Run(24 * 20);
  Write("userid", IEC_DWORD, 1);
  // Steps cycle by cycle to stop soon after the writing begins; the bound of 60 frames keeps a
  // failure from looping for ever.
  for (int i = 0; i < 24 * 60 && immo_get_state() != IMMO_WRITE_ID; ++i) p.Run(1);
  p.Run(24 * 8);  // some items written
  ASSERT_EQ(immo_get_state(), IMMO_WRITE_ID);
  // A copy is needed, because Pull clears the key that the device's reference points to.
  const immo_testing::Key cut = *root.device.key();
  root.device.Pull();
  p.Run(24 * 4);
  EXPECT_EQ(cut.items.at(0), 0);  // the layout goes last
  root.device.Insert(cut);
  p.Run(24 * 20);
  // The layout item is still 0, so the half-written key counts as blank and is offered for
  // programming again.
  EXPECT_EQ(Var("keyreload"), "1");
  Write("userid", IEC_DWORD, 1);
  p.Run(24 * 120);
  EXPECT_EQ(root.device.key()->items.at(0), 1);
  EXPECT_EQ(root.device.key()->items.at(1), 4);
}

// The clock starts 450 ms before its 32-bit wrap, about 30 cycles, so the 72 cycles of the first
// run cross it. Inserting and pulling the key must both still show afterwards.
TEST_F(States, TheSnapshotFollowsTheMillisecondClockAcrossItsWrap) {
  p.SetClockOffsetMs(0xFFFFFFFFu - 15 * 30);
  root.device.Insert(immo_testing::OperatorKey(908, 4, 58, 0));
  p.Run(24 * 3);
  EXPECT_EQ(Var("keyid"), "908");
  root.device.Pull();
  p.Run(24 * 3);
  EXPECT_EQ(Var("keyid"), "0");
}

}  // namespace
}  // namespace immo_test

namespace immo_test {
namespace {

// The trace message of a reason: code 0x0FFF, value 1 the state, value 2 the reason.
bool Traced(RootPlayer& p, uint32_t state, uint32_t reason) {
  for (const auto& put : p.rt().Messages().puts) {
    if (put.code == 0x0FFFu && put.value1 == state && put.value2 == reason) return true;
  }
  return false;
}

TEST(Traces, ReasonsOfTheStatesWithTheSwitchOn) {
  struct Case {
    const char* name;
    uint32_t state, reason;
    void (*scenario)(RootPlayer&, ImmoRoot&);
  } cases[] = {
      {"invalid data in state 1", 1, 1,
       [](RootPlayer& p, ImmoRoot& r) {
         // Five of the six frames run here are bad, so the data are invalid for long enough to be
         // noticed in state 1.
         r.device.bad_crc = 5;
         p.Run(24 * 6);
       }},
      {"key removed in state 1", 1, 2,
       [](RootPlayer& p, ImmoRoot& r) {
         r.device.Pull();
         p.Run(24 * 3);
       }},
      {"reload at another level", 5, 5,
       [](RootPlayer& p, ImmoRoot&) {
         // The user holds level 4 and the key has priority 5, so the reload is refused in state 5.
         p.rt().Operators().granted[7] = {4, 99};
         Write("userid", IEC_DWORD, 1);
         p.Run(24 * 20);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RootPlayer p;
    p.SetParameter("CXAntiTheftEnable", 1);
    ImmoRoot root{p};
    p.SetRoot(root.Make());
    p.rt().Operators().display_client = 7;
    root.device.Insert(immo_testing::BlankKey(910, 5));
    p.Run(24 * 10);  // past the automatic admission, which a blank key ends
    // Switched on only now, so that reasons traced while the key was first read cannot satisfy the
    // check.
    ASSERT_EQ(Write("debug", IEC_BOOL, 1), 2);
    c.scenario(p, root);
    Write("debug", IEC_BOOL, 0);
    EXPECT_TRUE(Traced(p, c.state, c.reason));
  }
}

// Pulls the key as the removal case above does, but expects no trace message. This relies on the
// earlier tests having switched the trace off again.
TEST(Traces, NoneWithTheSwitchOff) {
  RootPlayer p;
  p.SetParameter("CXAntiTheftEnable", 1);
  ImmoRoot root{p};
  p.SetRoot(root.Make());
  root.device.Insert(immo_testing::BlankKey(910, 5));
  p.Run(24 * 3);
  root.device.Pull();
  p.Run(24 * 3);
  for (const auto& put : p.rt().Messages().puts) EXPECT_NE(put.code, 0x0FFFu);
}

TEST(PowerCycle, AModuleRestartMidProgrammingLeavesABlankKeyThatProgramsAgain) {
  RootPlayer p;
  p.SetParameter("CXAntiTheftEnable", 1);
  ImmoRoot root{p};
  // The display and its user are set on power-up so that they are there again after the restart
  // below.
  p.OnPowerUp([](ctl_host::HostRuntime& rt) {
    rt.Operators().display_client = 7;
    rt.Operators().granted[7] = {5, 0x01020304u};
  });
  p.SetRoot(root.Make());
  root.device.Insert(immo_testing::BlankKey(911, 5));
  p.Run(24 * 20);
  Write("userid", IEC_DWORD, 1);
  for (int i = 0; i < 24 * 60 && immo_get_state() != IMMO_WRITE_ID; ++i) p.Run(1);
  p.Run(24 * 8);
  ASSERT_EQ(immo_get_state(), IMMO_WRITE_ID);
  // Only the module's side restarts. The device and its key belong to the root object, so the
  // items written so far stay on the key.
  p.PowerCycle();
  EXPECT_EQ(root.device.key()->items.at(0), 0);
  p.Run(24 * 60);
  EXPECT_EQ(Var("keyreload"), "1");
  // The programming is asked for again after the restart, and it must write the whole sequence,
  // the layout included.
  Write("userid", IEC_DWORD, 1);
  p.Run(24 * 120);
  EXPECT_EQ(root.device.key()->items.at(0), 1);
  EXPECT_EQ(root.device.key()->items.at(1), 4);
}

}  // namespace
}  // namespace immo_test
