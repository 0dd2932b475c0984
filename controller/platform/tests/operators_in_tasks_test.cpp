// Operators run inside the host run-time's tasks: their time comes from the
// calling task's cycle as the run-time reports it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "operators/math_functions.h"
#include "operators/timers.h"
#include "platform/qtx_messages.h"
#include "platform/qtx_values.h"
#include "runtime_fixture.h"

namespace {

struct TaskState {
  outC_sysTimer0_5 wave;
  outC_TON_ValidatedFunctions ton;
  outC_OnDelay on_delay;
  outC_msg_put_QTX_Lib message;
  std::string wave_trace, ton_trace, on_delay_trace;
};

TaskState g_state;

void ResetState() {
  g_state = TaskState{};
  sysTimer0_5_reset(&g_state.wave);
  TON_reset_ValidatedFunctions(&g_state.ton);
  OnDelay_reset(&g_state.on_delay);
  msg_put_reset_QTX_Lib(&g_state.message);
}

void Body() {
  sysTimer0_5(&g_state.wave);
  TON_ValidatedFunctions(true, 2, &g_state.ton);
  OnDelay(true, 2, &g_state.on_delay);
  // The wave raises and clears a message each phase.
  msg_put_QTX_Lib(g_state.wave.out, 0x600, group_applicat_QTX_Lib, subgroup_applicat_service_QTX_Lib,
                  priority_04_info_QTX_Lib, 1.0f, 2.0f, &g_state.message);
  g_state.wave_trace += g_state.wave.out ? '1' : '0';
  g_state.ton_trace += g_state.ton.out ? '1' : '0';
  g_state.on_delay_trace += g_state.on_delay.out ? '1' : '0';
}

class OperatorsInTasksTest : public ctl_test::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    ResetState();
  }
};

TEST_F(OperatorsInTasksTest, MainTaskCycleOf15ms) {
  rt().CreateTask(0, "SCADE0", 15, nullptr, 31);
  rt().InstallBody(0, "SCADE0 top level", Body);
  rt().RunMainCycles(33 + 34 + 34);
  EXPECT_EQ(g_state.wave_trace, std::string(33, '0') + std::string(34, '1') + std::string(34, '0'));
  EXPECT_EQ(g_state.ton_trace, std::string(101, '1'));  // 15 ms > 2 ms at once
  EXPECT_EQ(g_state.on_delay_trace, "0" + std::string(100, '1'));
  // One raise and one clear, each from the main task, 510 ms apart.
  const std::vector<ctl_host::Call> puts = rt().CallsTo(8);
  ASSERT_EQ(puts.size(), 2u);
  EXPECT_EQ(puts[0].Int(4), 0);
  EXPECT_EQ(puts[1].Int(4), 1);
  EXPECT_EQ(puts[0].task, 0);
  EXPECT_EQ(puts[1].time_ms - puts[0].time_ms, 510u);
}

TEST_F(OperatorsInTasksTest, TriggeredTaskWithCycleTime0) {
  static const uint8_t kAlwaysTrue = 1;
  rt().CreateTask(1, "SCADE1", 0, &kAlwaysTrue, 31);
  rt().InstallBody(1, "SCADE1 top level", Body);
  for (int i = 0; i < 5; ++i) rt().RunTaskOnce(1);
  // The run-time reports 0: TON never advances, OnDelay still counts 1 ms per cycle.
  EXPECT_EQ(g_state.ton_trace, "00000");
  EXPECT_EQ(g_state.on_delay_trace, "00111");  // 1 ms per cycle, true above 2 ms
  EXPECT_EQ(g_state.wave_trace, "00000");
}

std::vector<kcg_int> g_us_steps;
kcg_int g_last_us = 0;

void MeasureBody() {
  const kcg_int now = ReadReal_us_QTX_Lib();
  g_us_steps.push_back(qtx_lib_elapsed_us(now, g_last_us));
  g_last_us = now;
}

TEST_F(OperatorsInTasksTest, MicrosecondStepsAcrossTheWrap) {
  // The count wraps to 0 about 3.5 cycles in.
  rt().SetMicroOffset((1ull << 31) - 50000);
  g_us_steps.clear();
  g_last_us = ReadReal_us_QTX_Lib();
  rt().CreateTask(0, "SCADE0", 15, nullptr, 31);
  rt().InstallBody(0, "SCADE0 top level", MeasureBody);
  rt().RunMainCycles(8);
  ASSERT_EQ(g_us_steps.size(), 8u);
  EXPECT_LT(g_last_us, 1000000);  // after the wrap
  for (size_t i = 1; i < g_us_steps.size(); ++i) EXPECT_EQ(g_us_steps[i], 15000) << i;
}

TEST_F(OperatorsInTasksTest, TrigonometryThroughTheRuntimesTables) {
  rt().LookupTables()[5000] = [](const float* x, int) { return x[0] == 45.0f ? 0.7071f : -9.0f; };
  rt().LookupTables()[5001] = [](const float* x, int) { return x[0] == 0.5f ? 30.0f : -9.0f; };
  outC_Sin_Trigonometrie s;
  Sin_init_Trigonometrie(&s);
  Sin_Trigonometrie(-135.0f, false, &s);
  EXPECT_FLOAT_EQ(s.out, -0.7071f);
  EXPECT_EQ(s.lut.status, 0);
  outC_ArcCos_Trigonometrie c;
  ArcCos_init_Trigonometrie(&c);
  ArcCos_Trigonometrie(-0.5f, false, &c);
  EXPECT_FLOAT_EQ(c.out, 120.0f);
  EXPECT_EQ(c.lookup_flag, 0);  // this run-time leaves the first auxiliary word 0
  const std::vector<ctl_host::Call> calls = rt().CallsTo(101);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Int(0), 5000);
  EXPECT_DOUBLE_EQ(calls[0].Real(1), 45.0);
}

}  // namespace
