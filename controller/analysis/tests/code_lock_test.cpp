// The anti-theft code lock through the player with its retained cells: first cycle, held
// confirmation, counters, blanking, switching the lock off and on, no code instead of 0000, the
// lock-out after wrong entries in a row over power cycles, and no code in the observables.
#include <cstring>

#include "analysis/opImmoCodeLock.h"
#include "analysis_roots.h"
#include "ctl/parameters.h"
#include "ctl/task_frame.h"
#include "ctl_host/host_runtime.h"
#include "platform/qtx_values.h"
#include "task_roots/task_roots.h"

namespace analysis_test {
namespace {

struct LockRoot {
  outC_opImmoCodeLock op;
  kcg_bool sound = kcg_true;
  RootPlayer::Root Make() {
    return {[this] {
              sound = (AnalysisRecordsCheck() & 4) == 0;
              Load(&op, opImmoCodeLock_init, opImmoCodeLock_reset);
            },
            [this](RootPlayer& p) {
              opImmoCodeLock(RetainRead_Int_QTX_Lib(CL_CELL_CODE), RetainRead_Int_QTX_Lib(CL_CELL_WRONG_TOTAL),
                             RetainRead_Int_QTX_Lib(CL_CELL_WRONG_IN_A_ROW), p.InInt("entered"), p.InBool("ok"),
                             sound, &op);
              if (op.code_valid) RetainWrite_Int_QTX_Lib(CL_CELL_CODE, op.valid_code);
              RetainWrite_Int_QTX_Lib(CL_CELL_WRONG_TOTAL, op.wrong_total);
              RetainWrite_Int_QTX_Lib(CL_CELL_WRONG_IN_A_ROW, op.wrong_in_a_row);
              p.Record("unl", op.unlocked != 0);
              p.Record("tot", op.wrong_total);
              p.Record("row", op.wrong_in_a_row);
              p.Record("shown", op.displayed_code);
              p.Record("out", op.locked_out != 0);
            }};
  }
};

class CodeLock : public ::testing::Test {
 protected:
  void SetUp() override {
    opImmoCodeLock_SetLockout(nullptr);
    p.SetParameter("CXAntiThCodeLock", 1);
    p.OnPowerUp([this](ctl_host::HostRuntime&) {
      if (stored_) RetainWrite_Int_QTX_Lib(CL_CELL_CODE, *stored_);
    });
  }
  void Start(int32_t code) {
    stored_code_ = code;
    stored_ = &stored_code_;
    RetainWrite_Int_QTX_Lib(CL_CELL_CODE, code);
    stored_ = nullptr;
    p.SetRoot(root.Make());
  }
  // A press of the confirmation from `cycle` for `cycles` cycles with the code entered.
  void Press(int cycle, int code, int cycles = 1) {
    p.script().Set("entered", cycle, code).Set("ok", cycle, 1).Set("ok", cycle + cycles, 0);
  }
  std::string Col(const char* c, int first, int count = 1) const { return p.table().Column(c, first, count); }

  RootPlayer p;
  LockRoot root;
  int32_t stored_code_ = 0;
  const int32_t* stored_ = nullptr;
};

TEST_F(CodeLock, RightEntryUnlocksButNotInTheFirstCycle) {
  Start(4711);
  p.script().Set("entered", 0, 4711).Set("ok", 0, 1).Set("ok", 1, 0);  // held from the first cycle
  Press(5, 4711);
  p.Run(8);
  EXPECT_EQ(Col("unl", 0, 5), "0 0 0 0 0");
  EXPECT_EQ(Col("unl", 5, 3), "1 1 1");
  EXPECT_EQ(Col("tot", 7), "0");
}

TEST_F(CodeLock, HeldConfirmIsOneEntryAndRightResetsTheRowNotTheTotal) {
  Start(1234);
  Press(2, 1111, 10);  // held for ten cycles: one wrong entry
  Press(15, 2222);
  Press(20, 1234);
  p.Run(25);
  EXPECT_EQ(Col("tot", 11), "1");
  EXPECT_EQ(Col("row", 11), "1");
  EXPECT_EQ(Col("tot", 16) + "/" + Col("row", 16), "2/2");
  EXPECT_EQ(Col("tot", 21) + "/" + Col("row", 21), "2/0");
  EXPECT_EQ(Col("unl", 21), "1");
}

TEST_F(CodeLock, DisplayedCodeIsBlankWhileConfirmingAnd150msAfter) {
  Start(1234);
  p.script().Set("entered", 1, 1200);
  Press(3, 1234, 2);  // 15 ms cycles: held in 3 and 4, released in 5
  p.Run(20);
  EXPECT_EQ(Col("shown", 2), "1200");
  EXPECT_EQ(Col("shown", 3, 2), "0 0");
  // 150 ms after the release: ten cycles of 15 ms, then the entered code again.
  EXPECT_EQ(Col("shown", 5, 10), "0 0 0 0 0 0 0 0 0 0");
  EXPECT_EQ(Col("shown", 15), "1234");
}

TEST_F(CodeLock, SwitchingTheLockOffUnlocksAndOnLocksAgain) {
  Start(1234);
  Press(2, 1234);
  p.Run(4);
  EXPECT_EQ(Col("unl", 3), "1");
  p.SetParameter("CXAntiThCodeLock", 0);
  p.Run(2);
  EXPECT_EQ(Col("unl", 5), "1");
  p.SetParameter("CXAntiThCodeLock", 1);
  p.Run(2);
  EXPECT_EQ(Col("unl", 7), "0");
}

TEST(CodeLockStored, AnInvalidStoredCodeIsNoCodeNeverZero) {
  for (int32_t code : {-1, 10000, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(code);
    RootPlayer q;
    LockRoot r;
    q.SetParameter("CXAntiThCodeLock", 1);
    RetainWrite_Int_QTX_Lib(CL_CELL_CODE, code);
    q.SetRoot(r.Make());
    q.script().Set("entered", 2, 0).Set("ok", 2, 1).Set("ok", 3, 0);
    q.Run(5);
    EXPECT_EQ(q.table().Column("unl", 0, 5), "0 0 0 0 0");
    EXPECT_EQ(q.table().Value("tot", 4), "1");  // 0000 is a wrong entry
    EXPECT_EQ(RetainRead_Int_QTX_Lib(CL_CELL_CODE), code) << "nothing written back";
    // One message says there is no code, and carries no value.
    int puts = 0;
    for (const auto& m : q.rt().Messages().puts)
      if (m.code == CL_MSG_NO_CODE && m.transition == 0) {
        ++puts;
        EXPECT_EQ(m.value1, 0u);
        EXPECT_EQ(m.value2, 0u);
      }
    EXPECT_EQ(puts, 1);
  }
}

TEST_F(CodeLock, ARefusedRecordIsNoCode) {
  Start(1234);
  p.Run(1);
  // A flipped bit in the code's retain copy: the record is refused at the next start.
  uint8_t* copy = p.rt().Memory().RetainCell(ctl_host::Area::D, 2, CL_CELL_CODE);
  ASSERT_NE(copy, nullptr);
  copy[0] ^= 0x01;
  p.PowerCycle();
  Press(p.cycle() + 2, 1234);
  p.Run(5);
  EXPECT_EQ(p.table().Value("unl", p.cycle() - 1), "0") << "a refused record is no code";
  EXPECT_EQ(RetainRead_Int_QTX_Lib(CL_CELL_CODE), -1);
}

TEST_F(CodeLock, LockOutAfterThreeWrongInARowDoublesAndSurvivesARestart) {
  cl_lockout_setting_t short_lockout{3, 300, 1000};  // 20, 40 cycles (capped at 66)
  opImmoCodeLock_SetLockout(&short_lockout);
  Start(1234);
  Press(2, 1);
  Press(4, 2);
  Press(6, 3);   // third wrong in a row: 300 ms lock-out from here
  Press(9, 1234);  // ignored
  p.Run(12);
  EXPECT_EQ(Col("row", 11), "3");
  EXPECT_EQ(Col("unl", 11), "0");
  EXPECT_EQ(Col("out", 7), "1");
  EXPECT_EQ(Col("tot", 11), "3");
  // A restart starts the wait again.
  p.PowerCycle();
  const int c = p.cycle();
  Press(c + 5, 1234);
  p.Run(10);
  EXPECT_EQ(Col("unl", c + 9), "0");
  EXPECT_EQ(Col("row", c + 9), "3");
  // After 300 ms a wrong entry makes four: 600 ms.
  Press(c + 30, 5);
  p.Run(40);
  EXPECT_EQ(Col("row", c + 32), "4");
  EXPECT_EQ(Col("out", c + 32), "1");
  EXPECT_EQ(opImmoCodeLock_LockoutMs(4), 600);
  EXPECT_EQ(opImmoCodeLock_LockoutMs(9), 1000);
  // Past it, the right code unlocks and clears the row.
  Press(c + 80, 1234);
  p.Run(50);
  EXPECT_EQ(Col("unl", c + 81), "1");
  EXPECT_EQ(Col("row", c + 81) + "/" + Col("tot", c + 81), "0/4");
  opImmoCodeLock_SetLockout(nullptr);
  EXPECT_EQ(opImmoCodeLock_LockoutMs(3), 30000);
  EXPECT_EQ(opImmoCodeLock_LockoutMs(4), 60000);
  EXPECT_EQ(opImmoCodeLock_LockoutMs(100), 900000);
}

TEST_F(CodeLock, NoCodeAmongTheObservables) {
  Start(4711);
  p.Run(2);
  observables_init();
  const uintptr_t lock_from = reinterpret_cast<uintptr_t>(&root.op);
  const uintptr_t lock_to = lock_from + sizeof root.op;
  const uintptr_t cell = reinterpret_cast<uintptr_t>(ctl_rt::CellAt(lzs_D_mem, 2, CL_CELL_CODE));
  const uintptr_t bound = observables[0].type;
  int walked = 0;
  for (uintptr_t i = 1; i < bound && i < OBS_TABLE_SLOTS; ++i) {
    const uintptr_t at = observables[i].address;
    EXPECT_FALSE(at >= lock_from && at < lock_to) << "observable " << i;
    EXPECT_FALSE(at + 4 > cell && at < cell + 4) << "observable " << i;
    ++walked;
  }
  EXPECT_GT(walked, 1000);
}

}  // namespace
}  // namespace analysis_test
