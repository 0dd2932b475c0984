// The diagnosis engine against the transmission control unit: blocking exchanges, polling of the
// variable list with its type rules, and the engine inside the controller's tasks.
#include <cstring>

#include "uds_fixture.h"

namespace uds_test {
namespace {

// Exercises the diagnosis engine against the fixture's test TCU, whose dids table supplies the
// answers and whose requests list records what the engine asked. Tests on this fixture call the
// engine directly and move time on themselves. Tests on DiagTasks run it inside controller tasks,
// where the main body first empties the line and then makes one polling step. The task bodies take
// no arguments, so the global world carries the switches in and the results out.
class DiagEngine : public UdsTest {
 protected:
  void SetUp() override {
    UdsTest::SetUp();
    tcu.dids[0x2061] = {0x01, 0x2C};
    tcu.dids[0x2201] = {0x00, 0x01, 0x86, 0xA0};
    tcu.dids[0x2103] = {0x0B, 0xB8};
    tcu.dids[0x2264] = {0x07};
    tcu.dids[0xF18C] = Bytes(18, 'N');
  }
  // Picks the single-identifier reads out of the recorded requests in the order they were sent,
  // repeats included. The two bytes are joined high byte first: 22 21 03 gives 0x2103.
  std::vector<uint16_t> ReadIdentifiers() const {
    std::vector<uint16_t> ids;
    for (const auto& r : tcu.requests)
      if (r.size() == 3 && r[0] == 0x22) ids.push_back(static_cast<uint16_t>(r[1] << 8 | r[2]));
    return ids;
  }
};

TEST_F(DiagEngine, BlockingReadBeforeTheFirstCyclicReadPollsTheLineItself) {
  // Ordinary frames on the line are taken and lost on the way to the answer.
  bus().Push(1, 0x0CF00400, {1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_EQ(raroda_GettingStarted(1, 2, nullptr), 0);
  EXPECT_EQ(ReadIdentifiers(), (std::vector<uint16_t>{0x2201}));
  T_TELEGRAM response;
  diagEngine__GetTelegramResponse(&response);
  // A positive answer carries the service plus 0x40, so 0x22 comes back as 0x62, then the
  // identifier, then the four data bytes set in SetUp.
  EXPECT_EQ(BytesOf(response), (Bytes{0x62, 0x22, 0x01, 0x00, 0x01, 0x86, 0xA0}));
  EXPECT_EQ(bus().Ring(1)->Size(), 0u);
}

TEST_F(DiagEngine, BlockingTelegramInUploadingMode) {
  diagEngine__SetDiagnosisEngineMode(DIAG_UPLOADING);
  EXPECT_EQ(strTpConfig.normal_cycle_ms, 1);
  tcu.negative[0x31] = 0x22;
  T_TELEGRAM request = Telegram({0x31, 0x01, 0xFF, 0x01});
  EXPECT_EQ(diagEngine__PutTelegram(&request), UDS_ERR_CONDITIONS);
  // A negative answer still completes the exchange: the state is ready again and the raw 7F
  // telegram can be fetched.
  EXPECT_EQ(z_DiagEngState, DIAG_ENG_READY);
  T_TELEGRAM response;
  diagEngine__GetTelegramResponse(&response);
  EXPECT_EQ(BytesOf(response), (Bytes{0x7F, 0x31, 0x22}));
  // A telegram the manager refuses ends the call at once.
  T_TELEGRAM empty{};
  EXPECT_EQ(diagEngine__PutTelegram(&empty), UDS_ERR_TP_REFUSED);
}

TEST_F(DiagEngine, LoopRefusesIdleAndUnknownModes) {
  EXPECT_EQ(diagEngine__Statemachine(), UDS_ERR_BUSY);
  diagEngine__SetDiagnosisEngineMode(static_cast<eDiagMainState>(5));
  uds_Scheduler__SetSchedulerMode(UDS_SCHED_CYCLIC);
  EXPECT_EQ(diagEngine__HandleDiagnosis(1), UDS_ERR_DIAG_STATE);
  EXPECT_EQ(diagEngine__GetDiagnosisEngineMode(), DIAG_IDLE);
  EXPECT_EQ(raroda_diag_handler(1), UDS_OK) << "outside diagnosis mode the handler does nothing";
  EXPECT_TRUE(Sent().empty());
}

TEST_F(DiagEngine, VariableNamesMustBePadded) {
  iec_size_t type = 0;
  uint16_t n3 = 0;
  EXPECT_EQ(raroda_diag_variable(1, "N3 Speed", &type, &n3), UDS_ERR_UNKNOWN_VAR);
  EXPECT_EQ(raroda_diag_variable(1, nullptr, &type, &n3), UDS_ERR_INV_PTR);
  // Names are compared over their full 14 characters: eight characters of text and six blanks find
  // row 19, a seventh blank finds nothing.
  EXPECT_EQ(diagEngine__GetDiagVarIndex("N3 Speed      "), 19);
  EXPECT_EQ(diagEngine__GetDiagVarIndex("N3 Speed       "), DIAG_NO_ROW);
  EXPECT_EQ(diagEngine__GetDiagVarIndex("Current AIM10 "), 9);
  EXPECT_EQ(diagEngine__IntroduceVariable("N3 Speed      ", &n3, nullptr), UDS_ERR_INV_PTR);
  EXPECT_EQ(diagEngine__GetDiagnosisEngineMode(), DIAG_IDLE) << "a missing type stops before polling starts";
  ASSERT_EQ(raroda_diag_variable(1, "N3 Speed      ", &type, &n3), UDS_OK);
  EXPECT_EQ(type, 4);
  EXPECT_EQ(z_DiagEngState, DIAG_ENG_POLLING);
  EXPECT_EQ(diagEngine__GetDiagnosisEngineMode(), DIAG_DIAGNOSIS);
  EXPECT_EQ(strTpConfig.normal_cycle_ms, 10);
  z_DiagEngState = DIAG_ENG_EXCHANGE;
  EXPECT_EQ(raroda_diag_variable(1, "N3 Speed      ", &type, &n3), UDS_ERR_DIAG_STATE);
}

// The main task of the controller: the cyclic reader (which fills the ring) and one polling step.
struct TaskWorld {
  bool poll = false;
  uint32_t last_poll = 0;
  int blocking_runs = 0;
  // Starts at a value that differs from the codes the tests expect, so a read that did not run
  // cannot pass as a result.
  uint32_t blocking_result = 0xFFFFFFFF;
  uint64_t blocking_ms = 0;
  bool blocking_in_main = false;
} world;

// Takes frames from the line until the status is 0, with a limit of 200 so that one activation
// ends even on a crowded line. The frame data is dropped here; the tests depend on the call
// itself.
void ReadLine() {
  kcg_int status = 0;
  uint32_t id = 0;
  uint8_t length = 0, data[8];
  for (int i = 0; i < 200; ++i) {
    raroda_can_receive(0, 1, &status, &id, &length, data);
    if (status == 0) break;
  }
}

// Runs one blocking read in downloading mode and returns the engine to idle. The run counter is
// raised last, so a count of 1 means that result and duration are in place.
void BlockingRead() {
  const uint64_t start = ctl_host::HostRuntime::Current()->NowMs();
  T_TELEGRAM response;
  diagEngine__SetDiagnosisEngineMode(DIAG_DOWNLOADING);
  world.blocking_result = diagEngine__GetDataIdentifier(0x2201, &response);
  diagEngine__SetDiagnosisEngineMode(DIAG_IDLE);
  world.blocking_ms = ctl_host::HostRuntime::Current()->NowMs() - start;
  ++world.blocking_runs;
}

// Reading comes before polling so that an answer already on the line can be used in the same
// cycle. The optional blocking read comes last, and while it waits this body cannot get back to
// ReadLine.
void MainBody() {
  ReadLine();
  if (world.poll) world.last_poll = raroda_diag_handler(1);
  if (world.blocking_in_main && world.blocking_runs == 0) BlockingRead();
}

void SlowBody() {
  if (world.blocking_runs == 0) BlockingRead();
}

class DiagTasks : public DiagEngine {
 protected:
  void SetUp() override {
    DiagEngine::SetUp();
    // world outlives a test, so counters and switches of the previous one must be wiped before the
    // main task exists.
    world = TaskWorld{};
    rt().CreateTask(0, "SCADE0", 15, nullptr, 31);
    rt().InstallBody(0, "main", MainBody);
  }
};

TEST_F(DiagTasks, PollingInTheMainTaskAlternatesTheAttachedRows) {
  uint16_t aim1 = 0;
  uint32_t hours = 0;
  iec_size_t type = 0;
  ASSERT_EQ(raroda_diag_variable(1, "Current AIM1  ", &type, &aim1), UDS_OK);
  ASSERT_EQ(raroda_diag_variable(1, "TCU Op. Hrs   ", &type, &hours), UDS_OK);
  EXPECT_EQ(type, 6);
  world.poll = true;
  rt().RunMainCycles(40);
  const auto ids = ReadIdentifiers();
  ASSERT_GE(ids.size(), 6u);
  // Two attached rows take turns: even positions ask for 0x2061, odd ones for 0x2201. The size
  // check above keeps the loop from passing on an empty list.
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], i % 2 == 0 ? 0x2061 : 0x2201) << i;
  EXPECT_EQ(aim1, 0x012C);
  EXPECT_EQ(hours, 100000u);
  EXPECT_EQ(world.last_poll, UDS_OK);
  EXPECT_EQ(bus().Ring(1)->Dropped(), 0u);
}

TEST_F(DiagTasks, TypeRulesOfTheStoredAnswers) {
  uint16_t n3 = 0xAAAA;
  char serial[18], supplier[32];
  uint8_t opmode = 0;
  std::memset(serial, '-', sizeof serial);
  std::memset(supplier, '-', sizeof supplier);
  iec_size_t type = 0;
  ASSERT_EQ(raroda_diag_variable(1, "N3 Speed      ", &type, &n3), UDS_OK);
  ASSERT_EQ(raroda_diag_variable(1, "ECU SerNr.    ", &type, serial), UDS_OK);
  ASSERT_EQ(raroda_diag_variable(1, "TCU Opmode    ", &type, &opmode), UDS_OK);
  EXPECT_EQ(type, 2);
  ASSERT_EQ(raroda_diag_variable(1, "SysSupIdent   ", &type, supplier), UDS_OK);
  EXPECT_EQ(type, 13);
  tcu.dids[0xF18C] = Bytes(17, 'N');     // one byte short of the row's 18
  tcu.dids[0xF18A] = Bytes(32, 'Z');
  world.poll = true;
  rt().RunMainCycles(60);
  EXPECT_EQ(n3, 0x0BB8);
  EXPECT_EQ(opmode, 7);
  EXPECT_EQ(std::string(serial, 18), std::string(18, '-')) << "a wrong length leaves the variable";
  EXPECT_EQ(std::string(supplier, 32), std::string(32, 'Z'));
  const auto ids = ReadIdentifiers();
  ASSERT_GE(ids.size(), 5u);
  // The reads follow the table's rows, not the order of attaching: N3 was attached first but is
  // read third. The fifth read begins the next round.
  EXPECT_EQ(std::vector<uint16_t>(ids.begin(), ids.begin() + 5),
            (std::vector<uint16_t>{0xF18A, 0xF18C, 0x2103, 0x2264, 0xF18A}))
      << "the short answer still marks its row done";
}

// A negative answer ends its row's turn like any answer: the poll goes on to the next row and
// comes back to it in the next round, and the variable keeps its value.
TEST_F(DiagTasks, NegativeAnswerEndsItsRowsTurnAndThePollGoesOn) {
  uint16_t n1 = 0, n3 = 0;
  iec_size_t type = 0;
  ASSERT_EQ(raroda_diag_variable(1, "N3 Speed      ", &type, &n3), UDS_OK);
  ASSERT_EQ(raroda_diag_variable(1, "N1 Speed      ", &type, &n1), UDS_OK);
  tcu.dids.erase(0x2102);  // the TCU answers 7F 22 31 for N1
  tcu.dids[0x2103] = {0x0B, 0xB8};
  world.poll = true;
  rt().RunMainCycles(40);
  const auto ids = ReadIdentifiers();
  ASSERT_GE(ids.size(), 4u);
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], i % 2 == 0 ? 0x2102 : 0x2103) << i;
  EXPECT_EQ(n1, 0);
  EXPECT_EQ(n3, 0x0BB8);
}

TEST_F(DiagTasks, BlockingExchangeFromALowerPriorityTaskGetsItsAnswerThroughTheRing) {
  rt().CreateTask(3, "SCADE3", 200, nullptr, 29);
  rt().InstallBody(3, "slow", SlowBody);
  rt().AdvanceMs(250);
  EXPECT_EQ(world.blocking_runs, 1);
  EXPECT_EQ(world.blocking_result, UDS_OK);
  EXPECT_LT(world.blocking_ms, 50u);
  EXPECT_EQ(ReadIdentifiers(), (std::vector<uint16_t>{0x2201}));
  EXPECT_FALSE(raroda_direct_poll);
  EXPECT_GT(rt().Task(0).activations, 15u) << "the main task kept its cycle while the slow task waited";
}

TEST_F(DiagTasks, BlockingExchangeInsideTheMainTaskStarvesUntilP2) {
  world.blocking_in_main = true;
  rt().AdvanceMs(300);
  // The only reader of the line is the body that is waiting, so the read ends by its own time
  // limit after a single request.
  EXPECT_EQ(world.blocking_runs, 1);
  EXPECT_EQ(world.blocking_result, UDS_ERR_TIMEOUT) << "the answer waits in the line while the reader waits for it";
  EXPECT_EQ(ReadIdentifiers(), (std::vector<uint16_t>{0x2201}));
}

TEST_F(DiagEngine, SecurityChangeDuringPollingTakesOverOnceTheExchangeEnds) {
  uint16_t n3 = 0;
  iec_size_t type = 0;
  ASSERT_EQ(raroda_diag_variable(1, "N3 Speed      ", &type, &n3), UDS_OK);
  // Steps the poll by 1 ms at a time, at most 200 times, and stops with an answer ready but not
  // yet collected, so that the security change meets an open exchange.
  for (int i = 0; i < 200 && uds_ServMan__GetState() != SM_READY; ++i) {
    rt().Wait(1);
    raroda_diag_handler(1);
  }
  ASSERT_EQ(uds_ServMan__GetState(), SM_READY);
  rt().ArmWatchdog();
  EXPECT_EQ(diagEngine__ActivateSecurity(1), UDS_OK);
  EXPECT_EQ(tcu.requests.back(), (Bytes{0x10, 0x02}));
  EXPECT_TRUE(secEngine__IsSecuritySet(1));
}

TEST_F(DiagEngine, WaitForDiagnosisIdleDropsAReadyResponse) {
  diagEngine__SetDiagnosisEngineMode(DIAG_DIAGNOSIS);
  ASSERT_EQ(diagEngine__ReadDataIdentifier(0x2103), UDS_OK);
  // Drives scheduler and service manager by hand, 10 ms a step, instead of through the handler, so
  // that the ready answer stays uncollected.
  for (int i = 0; i < 4 && uds_ServMan__GetState() != SM_READY; ++i) {
    rt().Wait(10);
    uds_Scheduler__WaitForNextCycle();
    uds_ServMan__Cyclic(uds_Scheduler__GetCurTimeslice());
  }
  ASSERT_EQ(uds_ServMan__GetState(), SM_READY);
  diagEngine__WaitForDiagnosisIdle();
  EXPECT_EQ(uds_ServMan__GetState(), SM_IDLE);
  EXPECT_EQ(diagEngine__StartupCommunication(), UDS_OK);
}

}  // namespace
}  // namespace uds_test
